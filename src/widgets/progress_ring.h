#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A circular progress indicator without a known end: an arc that turns while it is shown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 40, const QColor &color = QColor(0x3F, 0x51, 0xB5), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool isTurning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_color;
    QTimer m_timer;
    int m_step = 0;
};
