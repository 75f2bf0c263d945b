#include "private_files.h"

#include <QDir>
#include <QFile>

namespace PrivateFiles {

namespace {
constexpr QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
} // namespace

bool makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, kFolder);
    return true;
}

void tighten(const QString &path)
{
    if (QFile::exists(path))
        QFile::setPermissions(path, kFile);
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

} // namespace PrivateFiles
