#include "file_sync.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FileSync {

bool toDisk(const QString &path)
{
#ifdef Q_OS_WIN
    // NTFS journals a rename itself, and a folder cannot be flushed there.
    if (QFileInfo(path).isDir())
        return true;
    // Write access is what FlushFileBuffers needs; ReadWrite neither truncates nor creates.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
#else
    // Read-only is enough for fsync, and also opens a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

} // namespace FileSync
