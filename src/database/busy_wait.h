#pragma once

#include <QSqlDatabase>
#include <functional>

// How a statement waits for a lock another program holds on the database: it retries for a
// while, and the program is told when such a wait starts so that it can show a busy cursor
// instead of a window that looks frozen.
namespace BusyWait {

// Called on the waiting thread when a statement starts waiting for a lock.
void setIndicator(std::function<void()> indicator);
// How long a statement waits before giving up (5 s unless tests shorten it).
void setLimitMs(int ms);
int limitMs();

// Puts the wait on a freshly opened connection.
void install(QSqlDatabase &db);

// While one lives, a statement on this thread that meets another program's lock gives up at once
// instead of waiting, so that the caller can wait somewhere that keeps the window alive. Covers
// connections opened while it lives, and every connection where the program's own wait is in place.
class GiveUpAtOnce {
public:
    GiveUpAtOnce();
    ~GiveUpAtOnce();
    GiveUpAtOnce(const GiveUpAtOnce &) = delete;
    GiveUpAtOnce &operator=(const GiveUpAtOnce &) = delete;
};
bool givingUpAtOnce();

} // namespace BusyWait
