/*
 * Serves "now" from the system clock or from one shared pinned moment, which moves only through
 * advance() until unpin() restores the system clock.
 */
#include "clock.h"

#include <optional>

namespace Clock {

namespace {
std::optional<QDateTime> &pinned()
{
    static std::optional<QDateTime> moment;
    return moment;
}
} // namespace

QDateTime now()
{
    return pinned() ? *pinned() : QDateTime::currentDateTime();
}

qint64 msecsSinceEpoch()
{
    return now().toMSecsSinceEpoch();
}

void pin(const QDateTime &moment)
{
    pinned() = moment;
}

void advance(qint64 msecs)
{
    if (pinned())
        pinned() = pinned()->addMSecs(msecs);
}

void unpin()
{
    pinned().reset();
}

} // namespace Clock
