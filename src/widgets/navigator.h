#pragma once

#include <QWidget>

class QStackedLayout;
class NotificationBar;

// The one top-level window: a stack of screens plus the notification bar.
// replace swaps the screen on top; stack lays a new screen over the current one, and closing it
// shows the one below unchanged.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);

    // The navigator that holds a widget, or null.
    static Navigator *of(const QWidget *widget);

    void stack(QWidget *screen);
    // Removes `current` (normally the top) and puts `next` in its place.
    void replace(QWidget *current, QWidget *next);
    // Removes a screen from the stack; the one below shows again. Does nothing if it is not held.
    void close(QWidget *screen);
    using QWidget::close;
    // The operator closes a screen (its back arrow, Esc): the screen is asked first with a close
    // event and stays when it ignores it (a bill it would lose, say). True when it was closed.
    bool dismiss(QWidget *screen);

    QWidget *top() const;
    int depth() const;
    bool holds(const QWidget *screen) const;

    void notify(const QString &text);
    NotificationBar *notifications() const { return m_bar; }

signals:
    void topChanged(QWidget *screen);

protected:
    // Closing the window asks every screen, top first; one that ignores it keeps the window open.
    void closeEvent(QCloseEvent *event) override;

private:
    void remove(QWidget *screen);

    QStackedLayout *m_stack;
    NotificationBar *m_bar;
};

// Shows a notification in the window that holds `from` (does nothing outside a window).
void notify(const QWidget *from, const QString &text);
