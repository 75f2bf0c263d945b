#pragma once

// Shared by the benchmarks: point the program at a generated database file, measure time and
// the process's peak memory.
#include "database/db_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace bench {

// Makes DBHelper open `path` (a file made by gen_history): a scratch home whose database is a
// link to it. Call after the application's names are set. False when the file is missing.
inline bool useDatabaseFile(const QString &path)
{
    static QTemporaryDir home;
    const QFileInfo file(path);
    if (!file.exists() || !home.isValid())
        return false;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    DBHelper::closeForTesting();
    const QString target = DBHelper::databasePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::link(file.absoluteFilePath(), target);
}

// Peak resident memory of the whole process so far, in MiB (VmHWM, else getrusage).
inline double peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

template <typename F> double millis(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The best of `runs` timings (the least disturbed by other work on the machine).
template <typename F> double bestOf(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millis(f));
    return *std::min_element(times.begin(), times.end());
}

} // namespace bench
