#pragma once

#include <QDateTime>

// Every "now" of the program: invoice numbers, dates, file names. Tests pin it.
namespace Clock {

QDateTime now();
qint64 msecsSinceEpoch();

// Pins the clock to a moment; it then advances only by advance().
void pin(const QDateTime &moment);
void advance(qint64 msecs);
void unpin();

} // namespace Clock
