#include "folders.h"

#include <QDir>
#include <QStandardPaths>
#include <optional>

namespace Folders {

namespace {
std::optional<QString> &downloadsOverride()
{
    static std::optional<QString> path;
    return path;
}
} // namespace

QString appData()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString downloads()
{
    if (downloadsOverride())
        return *downloadsOverride();
    // The folder keeps the system's own separators; the save routes join file names with "/".
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

void setDownloadsForTesting(const QString &path)
{
    downloadsOverride() = path;
}

void clearDownloadsOverride()
{
    downloadsOverride().reset();
}

} // namespace Folders
