#pragma once

#include <QAbstractButton>
#include <QDate>
#include <optional>

// An outlined box with a floating label ("From") that shows a day as "dd/MM/yyyy", or "-" when
// none is set. Clicking it (or Space/Enter) emits clicked(); the screen opens its picker.
// The accessible name is the label; text() is what the box shows.
class DateBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit DateBox(const QString &label, QWidget *parent = nullptr);

    void setDate(const std::optional<QDate> &day);
    std::optional<QDate> date() const { return m_day; }
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_label;
    std::optional<QDate> m_day;
    bool m_hover = false;
};
