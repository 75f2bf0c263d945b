#include "settings_store.h"

#include "core/private_files.h"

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
    auto s = !iniPath().isEmpty() ? std::make_unique<QSettings>(iniPath(), QSettings::IniFormat)
                                  : std::make_unique<QSettings>(QStringLiteral("Bresnova"), QStringLiteral("Canteen"));
    // The stored session names an account: the file is its owner's only, also when an earlier
    // version left it readable to everyone.
    PrivateFiles::tighten(s->fileName());
    return s;
}

// QSettings writes a new file through a rename, with the default permissions.
bool synced(QSettings &s)
{
    s.sync();
    PrivateFiles::tighten(s.fileName());
    return s.status() == QSettings::NoError;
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
    return synced(*s);
}

bool remove(const QString &key)
{
    if (failWrites())
        return false;
    auto s = open();
    s->remove(key);
    return synced(*s);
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
