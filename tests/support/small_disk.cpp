/*
 * Gives a test a folder whose file system can be filled completely. On Linux the constructor
 * mounts a size-limited tmpfs there, fill() grows one file until writes fail, free() deletes that
 * file, and the destructor detaches the mount. Elsewhere nothing is mounted, so fill() always
 * returns false.
 */
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace {
QString fillerOf(const QString &folder)
{
    return folder + QStringLiteral("/filler");
}
} // namespace

SmallDisk::SmallDisk(const QString &folder, int kib)
    : m_folder(folder)
{
#ifdef Q_OS_LINUX
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
    // Mounting needs privilege. If it fails, m_mounted stays false and the folder remains an
    // ordinary directory.
    m_mounted =
        ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        == 0;
#else
    Q_UNUSED(kib);
#endif
}

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
}

bool SmallDisk::fill()
{
    if (!m_mounted)
        return false;
    QFile filler(fillerOf(m_folder));
    // Unbuffered makes each write reach the file system at once, so a refused write shows up here
    // as a short count.
    if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Big pieces first, then single bytes, until the file system refuses.
    for (qint64 piece : {qint64(4096), qint64(1)}) {
        const QByteArray bytes(piece, 'x');
        while (filler.write(bytes) == piece) {
        }
    }
    filler.close();
    return QStorageInfo(m_folder).bytesAvailable() == 0;
}

void SmallDisk::free()
{
    QFile::remove(fillerOf(m_folder));
}
