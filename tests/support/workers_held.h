#pragma once

#include "database/background.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

// Keeps every background worker busy until released, so that work started meanwhile waits in the
// queue: a test can cancel it, or leave its screen, before the work has run a single step. For
// work that reads nothing from the file (an export of rows already loaded), where holding the
// file with a lock would not hold it back.
class WorkersHeld {
public:
    WorkersHeld()
        : m_count(Background::pool()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            Background::pool()->start([gate = m_gate, started = m_started] {
                started->release();
                gate->acquire();
            });
        m_started->acquire(m_count);
    }
    ~WorkersHeld() { release(); }
    WorkersHeld(const WorkersHeld &) = delete;
    WorkersHeld &operator=(const WorkersHeld &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate->release(m_count);
    }

private:
    int m_count;
    bool m_released = false;
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
};
