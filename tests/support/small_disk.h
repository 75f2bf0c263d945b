#pragma once

#include <QString>

// A full disk as the program meets it: a tiny file system of its own (a size-limited tmpfs)
// mounted on a test's folder, which the test can fill to the last byte and free again. Mounting
// needs the right to (root on Linux); where it is missing, valid() is false and the test skips.
class SmallDisk {
public:
    // Mounts a file system of `kib` KiB on `folder` (made if missing).
    explicit SmallDisk(const QString &folder, int kib = 256);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool valid() const { return m_mounted; }
    QString path() const { return m_folder; }
    // Takes every byte still free; true when the disk is full afterwards.
    bool fill();
    // Gives back what fill() took.
    void free();

private:
    QString m_folder;
    bool m_mounted = false;
};
