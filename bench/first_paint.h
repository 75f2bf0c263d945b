#pragma once

// Shared by the start-up benchmark's child processes: prints "painted" on standard output once the
// first paint of a chosen widget has been delivered (the window system's flush follows in the same
// pass), then ends the program.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <functional>

class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(QObject *)> wanted)
        : m_wanted(std::move(wanted))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && m_wanted(watched)) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    std::function<bool(QObject *)> m_wanted;
    bool m_seen = false;
};
