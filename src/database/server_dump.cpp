/*
 * Runs the PostgreSQL client programs pg_dump and pg_restore as child processes to make and verify
 * custom-format backups of the server, and lists the dumps a folder holds. run() finds a program,
 * passes the connection through PG* environment variables, and turns a missing program, a crash or
 * a non-zero exit into one line of text. dumpInto writes to a private .part file and has check()
 * read its table of contents back. It then syncs the file and renames it to its final name,
 * removing the part on any failure. list() parses the file names to sort the dumps newest first.
 */
#include "server_dump.h"

#include "core/private_files.h"
#include "platform/files/file_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>

namespace ServerDump {

namespace {

// The pattern in list() spells these out again, so a change here must also be made there.
const QString kPrefix = QStringLiteral("canteen_server-");
const QString kSuffix = QStringLiteral(".dump");

struct Programs {
    QString dump;
    QString restore;
};

// Guards the test paths, which setProgramsForTesting writes while run() on a worker may be reading
// them.
QMutex &programsMutex()
{
    static QMutex m;
    return m;
}

Programs &testPrograms()
{
    static Programs p;
    return p;
}

// The client program `name`: on the PATH, else the newest one Debian's server packages keep.
QString findProgram(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
#ifdef Q_OS_LINUX
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Folder names are compared as numbers, highest first: with folders 15 and 16, 16/bin is tried
    // first. A name that is not a number counts as 0 and comes last.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : found) {
        const QString candidate = versions.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
#endif
    return QString();
}

// A path set by setProgramsForTesting wins, and any name other than pg_dump reads the restore
// slot. The lock is released before the search, so the disk is not searched while it is held.
QString program(const QString &name)
{
    {
        QMutexLocker lock(&programsMutex());
        const Programs &p = testPrograms();
        const QString &given = name == QLatin1String("pg_dump") ? p.dump : p.restore;
        if (!given.isEmpty())
            return given;
    }
    return findProgram(name);
}

// The last lines a program wrote to its error output, on one line.
QString lastWords(const QByteArray &errors)
{
    QStringList lines;
    for (const QString &l : QString::fromLocal8Bit(errors).split(QLatin1Char('\n'))) {
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    }
    // Keeps at most the last three non-blank lines: with five, mid(2) gives lines three to five;
    // with two, mid(0) keeps both.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(QLatin1Char(' '));
}

struct Ran {
    QString error; // empty when it ran and exited with 0
    QByteArray output;
};

Ran run(const QString &name, const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString path = program(name);
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        return {name
                    + QStringLiteral(" was not found on this PC: install the PostgreSQL client programs "
                                     "(Debian: postgresql-client)"),
                {}};
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(path);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(30000))
        return {name + QStringLiteral(" could not be started: ") + process.errorString(), {}};
    // With no input to read, a program that asks for some sees end of file at once instead of
    // waiting.
    process.closeWriteChannel();
    // No time limit, because a dump takes as long as the database needs. The output is read only
    // after the exit.
    process.waitForFinished(-1);
    const QByteArray errors = process.readAllStandardError();
    // A crash is reported without its error output; only a normal exit with a non-zero code
    // carries the last words.
    if (process.exitStatus() != QProcess::NormalExit)
        return {name + QStringLiteral(" stopped before it finished"), {}};
    if (process.exitCode() != 0) {
        const QString words = lastWords(errors);
        return {name + QStringLiteral(" failed (exit code ") + QString::number(process.exitCode())
                    + (words.isEmpty() ? QStringLiteral(")") : QStringLiteral("): ") + words),
                {}};
    }
    return {QString(), process.readAllStandardOutput()};
}

QProcessEnvironment environmentFor(const ServerAddress &a)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the fields that are set are put in. The rest keep whatever the user's own environment
    // holds, since env starts from the system environment.
    if (!a.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), a.host);
    if (a.port > 0)
        env.insert(QStringLiteral("PGPORT"), QString::number(a.port));
    if (!a.dbname.isEmpty())
        env.insert(QStringLiteral("PGDATABASE"), a.dbname);
    if (!a.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), a.user);
    if (!a.service.isEmpty())
        env.insert(QStringLiteral("PGSERVICE"), a.service);
    // A server that does not answer makes the program fail after 10 seconds of trying to connect.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    // Names the backup's session to the server, so it can be told apart from the program's other
    // connections.
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("bresnova-canteen-backup"));
    return env;
}

} // namespace

QString fileNameFor(const QDateTime &at)
{
    // The fields are zero-padded and most significant first, so the names sort by time as plain
    // text, which list() relies on.
    return kPrefix + at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + kSuffix;
}

QString check(const QString &path)
{
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return QStringLiteral("the dump is empty or missing");
    const Ran listed =
        run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), path}, QProcessEnvironment::systemEnvironment());
    if (!listed.error.isEmpty())
        return QStringLiteral("the dump does not read back: ") + listed.error;
    // "3345; 0 16390 TABLE DATA public invoices postgres": the bills are in it.
    static const QRegularExpression bills(QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA \\S+ invoices "),
                                          QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at each listed entry. A table of contents with no data entry
    // for a table named invoices, in any schema, is refused.
    if (!bills.match(QString::fromUtf8(listed.output)).hasMatch())
        return QStringLiteral("the dump holds no bills table: it is not a whole canteen database");
    return QString();
}

Backup::Result dumpInto(const QString &folder, const ServerAddress &address, const QDateTime &at)
{
    const QString dir = QDir(folder).absolutePath();
    if (!QFileInfo(dir).isDir())
        return {QStringLiteral("The folder ") + QDir::toNativeSeparators(dir) + QStringLiteral(" does not exist"),
                QString(), QString()};
    // A name of its own: a second dump in the same second does not replace the first.
    const QString stem = dir + QLatin1Char('/') + fileNameFor(at);
    QString target = stem;
    // If the stem exists, stem-2.dump is tried, then stem-3.dump, and so on until a name is free.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem.chopped(kSuffix.size()) + QLatin1Char('-') + QString::number(n) + kSuffix;
    // The dump goes into a file that is the owner's alone before the first byte (the dump program
    // keeps the mode of a file it truncates), and takes its name once it reads back whole; a
    // ".part" left by a crash is removed at the next start.
    const QString part = target + QStringLiteral(".part");
    // Removed first, so the part is made anew and not taken over from an earlier attempt.
    QFile::remove(part);
    if (!PrivateFiles::createEmptyIfMissing(part))
        return {QStringLiteral("Cannot write ") + QDir::toNativeSeparators(part), QString(), QString()};
    const auto fail = [&part](const QString &error) {
        QFile::remove(part);
        return Backup::Result{error, QString(), QString()};
    };
    // --no-password makes pg_dump fail instead of waiting for a password to be typed. The lock
    // timeout makes it give up after 60 seconds when a table cannot be locked.
    const Ran dumped = run(QStringLiteral("pg_dump"),
                           {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                            QStringLiteral("--lock-wait-timeout=60000"), QStringLiteral("--file=") + part},
                           environmentFor(address));
    if (!dumped.error.isEmpty())
        return fail(dumped.error);
    if (const QString bad = check(part); !bad.isEmpty())
        return fail(QStringLiteral("The backup of the server is not usable: ") + bad);
    // Synced before the rename, so after a power loss the final name never points at bytes that
    // never reached the disk.
    if (!FileSync::toDisk(part))
        return fail(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(part) + QStringLiteral(" to the disk"));
    if (!PrivateFiles::replace(part, target))
        return fail(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target));
    // The result is not checked, because the dump is already in place under its final name.
    FileSync::toDisk(dir);
    return {QString(), target, QString()};
}

QList<Backup::Copy> list(const QString &folder, const QDate &today)
{
    static const QRegularExpression name(
        QStringLiteral("^canteen_server-((\\d{4}-\\d{2}-\\d{2})-\\d{6})(-(\\d+))?\\.dump$"));
    struct Found {
        QString when; // yyyy-MM-dd-HHmmss
        int n;        // the second dump of that second is 2
        Backup::Copy copy;
    };
    QList<Found> found;
    // The wildcard lets through any name with this prefix and suffix; the pattern then keeps only
    // the exact forms.
    for (const QFileInfo &file : QDir(folder).entryInfoList({kPrefix + QStringLiteral("*") + kSuffix}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file.fileName());
        if (!m.hasMatch())
            continue;
        Backup::Copy c;
        c.path = file.absoluteFilePath();
        c.date = QDate::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd"));
        c.size = file.size();
        c.afterToday = c.date > today;
        // A name without a -n suffix counts as 1, so it sorts after the -2 and -3 dumps of the
        // same second.
        found.append({m.captured(1), m.captured(4).isEmpty() ? 1 : m.captured(4).toInt(), c});
    }
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return a.when != b.when ? a.when > b.when : a.n > b.n; });
    QList<Backup::Copy> copies;
    for (const Found &f : std::as_const(found))
        copies.append(f.copy);
    return copies;
}

void setProgramsForTesting(const QString &dump, const QString &restore)
{
    QMutexLocker lock(&programsMutex());
    // Both slots are replaced together; empty strings make program() search the PATH and the disk
    // again.
    testPrograms() = {dump, restore};
}

} // namespace ServerDump
