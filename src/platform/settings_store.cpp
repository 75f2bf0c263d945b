#include "settings_store.h"

#include <QSettings>
#include <memory>

namespace SettingsStore {

namespace {
QString &iniPath()
{
    static QString path;
    return path;
}
bool &failWrites()
{
    static bool fail = false;
    return fail;
}
bool &failReads()
{
    static bool fail = false;
    return fail;
}
std::unique_ptr<QSettings> open()
{
    if (!iniPath().isEmpty())
        return std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("Bresnova"), QStringLiteral("Canteen"));
}
} // namespace

bool readable()
{
    return !failReads() && open()->status() == QSettings::NoError;
}

std::optional<QString> value(const QString &key)
{
    if (failReads())
        return std::nullopt;
    auto s = open();
    const QVariant v = s->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool setValue(const QString &key, const QString &value)
{
    if (failWrites())
        return false;
    auto s = open();
    s->setValue(key, value);
    s->sync();
    return s->status() == QSettings::NoError;
}

bool remove(const QString &key)
{
    if (failWrites())
        return false;
    auto s = open();
    s->remove(key);
    s->sync();
    return s->status() == QSettings::NoError;
}

void useFile(const QString &path)
{
    iniPath() = path;
}

void setFailWritesForTesting(bool fail)
{
    failWrites() = fail;
}

void setFailReadsForTesting(bool fail)
{
    failReads() = fail;
}

} // namespace SettingsStore
