#include "private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <filesystem>

namespace PrivateFiles {

namespace {
constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kEveryBit = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                         | QFile::ExeOther;
// Less than this left on a disk counts as full: SQLite and the settings write whole pages.
constexpr qint64 kNearlyFull = 1024 * 1024;

// Changes the permissions only where narrowing takes something away; a file of someone else's
// is never touched, and one made read-only keeps its missing write bit.
void narrow(const QString &path, bool folder)
{
    const QFile::Permissions now = QFile::permissions(path) & kEveryBit;
    const QFile::Permissions wanted = narrowed(now, folder);
    if (wanted != now)
        QFile::setPermissions(path, wanted);
}
} // namespace

QFile::Permissions narrowed(QFile::Permissions current, bool folder)
{
    return current & (folder ? kFolder : kFile);
}

QString createMissingFolders(const QString &path)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(target).isDir())
        return QString();
    // From the top down, so that each folder made is made private, not only the last one.
    QStringList missing;
    for (QString p = target; !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (QFileInfo(p).path() == p)
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (QDir().mkdir(folder, kFolder) || QFileInfo(folder).isDir())
            continue; // made, or made meanwhile by another copy
        const QString above = QFileInfo(folder).path();
        for (const QString &p : {folder, above}) {
            if (QFileInfo::exists(p) && !QFileInfo(p).isDir())
                return QDir::toNativeSeparators(p) + QStringLiteral(" is a file, not a folder");
        }
        if (diskFull(folder))
            return QStringLiteral("the disk is full");
        return QStringLiteral("the folder ") + QDir::toNativeSeparators(above) + QStringLiteral(" cannot be written");
    }
    if (!QFileInfo(target).isDir())
        return QDir::toNativeSeparators(target) + QStringLiteral(" is a file, not a folder");
    return QString();
}

QString createFolder(const QString &path)
{
    const QString error = createMissingFolders(path);
    if (error.isEmpty())
        narrow(path, true);
    return error;
}

bool makeFolder(const QString &path)
{
    return createFolder(path).isEmpty();
}

void tighten(const QString &path)
{
    if (QFile::exists(path))
        narrow(path, QFileInfo(path).isDir());
}

void tightenDatabase(const QString &path)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        tighten(path + QLatin1String(suffix));
}

bool createEmptyIfMissing(const QString &path)
{
    if (QFile::exists(path))
        return true;
    QFile file(path);
    // NewOnly: should another copy create the file at this very moment, theirs stays.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFile))
        return QFile::exists(path);
    return true;
}

bool readOnly(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // The owner's write bit says what the owner wants, also to a user (root) whom the system
    // would let write anyway.
    return !(info.permissions() & QFile::WriteOwner) || !info.isWritable();
}

bool diskFull(const QString &path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const QStorageInfo disk(existing);
    return disk.isValid() && disk.isReady() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kNearlyFull;
}

bool replace(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    return !ec;
}

} // namespace PrivateFiles
