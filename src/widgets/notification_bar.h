#pragma once

#include <QLabel>
#include <QQueue>
#include <QStringList>
#include <QTimer>

// A short text at the bottom of the window for 4 seconds; later texts wait their turn.
class NotificationBar : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShowMs = 4000;

    explicit NotificationBar(QWidget *parent);

    void post(const QString &text);
    // Every text posted so far, in order (shown, showing or waiting).
    const QStringList &history() const { return m_history; }
    bool isShowing() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNext();
    void place();

    QQueue<QString> m_waiting;
    QStringList m_history;
    QTimer m_timer;
};
