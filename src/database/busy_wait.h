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

} // namespace BusyWait
