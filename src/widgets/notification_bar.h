#pragma once

#include <QLabel>
#include <QQueue>
#include <QStringList>
#include <QTimer>

// A short text at the bottom of the window for 4 seconds. The newest text is the news: a text
// raised by a later action replaces the one shown (and any still waiting) at once, so a quick
// retry never shows the earlier attempt's message. Texts raised by one and the same action (in one
// turn of the event loop, such as one refusal per line of a submitted list) are shown in turn.
class NotificationBar : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShowMs = 4000;

    explicit NotificationBar(QWidget *parent);

    void post(const QString &text);
    // Posts `text` unless it is showing or waiting already (said by the screen a moment ago).
    void postOnce(const QString &text);
    // Every text posted so far, in order (shown, showing or waiting).
    const QStringList &history() const { return m_history; }
    bool isShowing() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNext();
    void place();

    QQueue<QString> m_waiting;
    // Set from a text's post until control returns to the event loop: the action that raised it.
    bool m_sameAction = false;
    QStringList m_history;
    QTimer m_timer;
};
