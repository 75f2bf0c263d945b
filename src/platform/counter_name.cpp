/*
 * Resolves this PC's counter name from one settings key, trimming on read and on write, so blank
 * text falls back to the host name.
 */
#include "counter_name.h"

#include <QSysInfo>

namespace CounterName {

namespace {
const QString kKey = QStringLiteral("counter/name");
} // namespace

QString fallback()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Counter") : host;
}

QString current()
{
    // A missing key reads as empty, as does a value of only spaces.
    const QString stored = SettingsStore::value(kKey).value_or(QString()).trimmed();
    return stored.isEmpty() ? fallback() : stored;
}

SettingsStore::Written set(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? SettingsStore::remove(kKey) : SettingsStore::setValue(kKey, trimmed);
}

} // namespace CounterName
