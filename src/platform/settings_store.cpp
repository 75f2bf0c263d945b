#include "settings_store.h"

#include "core/private_files.h"
#include "platform/files/file_sync.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <filesystem>
#include <functional>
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

// Where the store is a file of its own (an INI file); elsewhere (the Windows registry) the
// system keeps each value whole by itself.
bool fileBacked(const QSettings &s)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    Q_UNUSED(s);
    return true;
#else
    return s.format() == QSettings::IniFormat;
#endif
}

Written failed(const QString &why)
{
    return {QStringLiteral("The settings could not be saved: ") + why};
}

// Why a write into `folder` failed, as far as the disk tells.
QString causeIn(const QString &folder)
{
    if (PrivateFiles::diskFull(folder))
        return QStringLiteral("the disk is full");
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("the folder ") + QDir::toNativeSeparators(folder) + QStringLiteral(" cannot be written");
    return QStringLiteral("the file could not be written in ") + QDir::toNativeSeparators(folder);
}

bool replace(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    return !ec;
}

// Every value of `current`, changed by `edit`, written to a new file beside it that then takes
// its name: the old file stays whole until the new one is complete and on the disk.
Written replaceFile(QSettings &current, const std::function<void(QSettings &)> &edit)
{
    const QString path = current.fileName();
    const QString folder = QFileInfo(path).absolutePath();
    if (PrivateFiles::readOnly(path))
        return failed(QStringLiteral("the file ") + QDir::toNativeSeparators(path) + QStringLiteral(" is read-only"));
    if (const QString why = PrivateFiles::createMissingFolders(folder); !why.isEmpty())
        return failed(why);

    // A name of its own each time, made owner-only before anything is written into it.
    QString temp;
    {
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        file.setAutoRemove(false);
        if (!file.open())
            return failed(causeIn(folder));
        temp = file.fileName();
    }
    const auto discard = [&temp](const QString &why) {
        QFile::remove(temp);
        return failed(why);
    };
    QSettings::Status status = QSettings::NoError;
    {
        QSettings next(temp, QSettings::IniFormat);
        for (const QString &key : current.allKeys())
            next.setValue(key, current.value(key));
        edit(next);
        next.sync();
        status = next.status();
    }
    if (failWrites()) {
        // What a disk that fills up half-way through leaves behind.
        QFile::resize(temp, QFileInfo(temp).size() / 2);
        return discard(QStringLiteral("the disk is full"));
    }
    PrivateFiles::tighten(temp);
    // A disk that reports a full disk only when the data is flushed is caught here, before the
    // old file is given up.
    if (status != QSettings::NoError || !FileSync::toDisk(temp))
        return discard(causeIn(folder));

    // Settings read the file again only when its size or time has changed: a file written twice
    // within the same millisecond gets a later time.
    const QDateTime before = QFileInfo(path).lastModified().toUTC();
    const QDateTime written = QFileInfo(temp).lastModified().toUTC();
    if (before.isValid() && written <= before) {
        QFile file(temp);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(before.addMSecs(1), QFileDevice::FileModificationTime);
    }
    if (!replace(temp, path))
        return discard(QStringLiteral("the file ") + QDir::toNativeSeparators(path)
                       + QStringLiteral(" cannot be replaced"));
    FileSync::toDisk(folder);
    return {};
}

Written change(const std::function<void(QSettings &)> &edit)
{
    auto s = open();
    if (fileBacked(*s))
        return replaceFile(*s, edit);
    if (failWrites())
        return failed(QStringLiteral("the disk is full"));
    edit(*s);
    s->sync();
    return s->status() == QSettings::NoError ? Written{} : failed(QStringLiteral("the store refused the change"));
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

Written setValue(const QString &key, const QString &value)
{
    return change([&](QSettings &s) { s.setValue(key, value); });
}

Written remove(const QString &key)
{
    return change([&](QSettings &s) { s.remove(key); });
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
