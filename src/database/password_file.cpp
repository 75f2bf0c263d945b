/*
 * Writes one login's password into the PostgreSQL password file and reports, as a message, why it
 * could not. It takes the file from PGPASSFILE or a per-platform default, and on Unix refuses a
 * file that group or others can reach. Each line holds host, port, dbname, user and password,
 * split by colons, with backslash escapes. store reads the old lines, withLogin places the new
 * line and drops the old one for the same login, and the result goes to a private temporary file
 * that is synced and then renamed over the original.
 */
#include "password_file.h"

#include "core/private_files.h"
#include "platform/files/file_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>

namespace PasswordFile {

namespace {

// Host, port, dbname and user: the fields before the password on each login line.
constexpr int kLoginFields = 4;

QStringList keyOf(const Login &login)
{
    // A blank field becomes the wildcard "*"; a value that is literally "*" is escaped to "\*"
    // instead, so the two never compare equal.
    const auto field = [](const QString &v) { return v.trimmed().isEmpty() ? QStringLiteral("*") : escaped(v); };
    return {field(login.host), field(login.port), field(login.dbname), field(login.user)};
}

// The first four fields as written (escapes kept), so that a bare "*" and an escaped one differ.
QStringList writtenKey(const QString &line)
{
    QStringList fields;
    QString current;
    // Stops once four fields are closed, so colons in the password are never split; a line with
    // fewer than four separators yields fewer fields.
    for (qsizetype i = 0; i < line.size() && fields.size() < kLoginFields; ++i) {
        const QChar c = line.at(i);
        // A backslash and the following character stay together, so an escaped colon does not end
        // a field; a lone trailing backslash is kept as text.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            current += c;
            current += line.at(++i);
        } else if (c == QLatin1Char(':')) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    return fields;
}

bool isLoginLine(const QString &line)
{
    const QString t = line.trimmed();
    // Blank lines, '#' comments and lines with too few fields pass through withLogin unchanged.
    return !t.isEmpty() && !t.startsWith(QLatin1Char('#')) && writtenKey(line).size() == kLoginFields;
}

// Whether the client library could pick `line` for a connection that `key` also names: every
// field equal, or a wildcard on either side.
bool overlaps(const QStringList &lineKey, const QStringList &key)
{
    for (int i = 0; i < kLoginFields; ++i) {
        const QString &a = lineKey.at(i);
        const QString &b = key.at(i);
        // Example: the line key "*:5432:db:u" overlaps "host:5432:db:u", but "h2:5432:db:u" does
        // not.
        if (a != b && a != QLatin1String("*") && b != QLatin1String("*"))
            return false;
    }
    return true;
}

} // namespace

QString path()
{
    const QByteArray given = qgetenv("PGPASSFILE");
    if (!given.isEmpty())
        return QString::fromLocal8Bit(given);
#ifdef Q_OS_WIN
    return QDir(QString::fromLocal8Bit(qgetenv("APPDATA"))).filePath(QStringLiteral("postgresql/pgpass.conf"));
#else
    return QDir::home().filePath(QStringLiteral(".pgpass"));
#endif
}

QString refusal()
{
#ifndef Q_OS_WIN
    // On Windows the check is skipped and nothing is refused.
    const QString file = path();
    const QFileInfo info(file);
    // A missing file is no reason to refuse; store then creates it.
    if (!info.isFile())
        return QString();
    const QFile::Permissions open =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Any group or other bit refuses: a mode of 0640 is refused, while 0600 passes.
    if (info.permissions() & open)
        return QStringLiteral("The password file ") + QDir::toNativeSeparators(file)
               + QStringLiteral(" can be read by other users, so it is not used. Make it private "
                                "(chmod 600) and change the passwords it holds.");
#endif
    return QString();
}

QString escaped(const QString &field)
{
    // Only a whole field of "*" is escaped this way; a "*" inside a longer value stays as it is.
    if (field == QLatin1String("*"))
        return QStringLiteral("\\*");
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        // Example: "a:b\c" becomes "a\:b\\c".
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString lineFor(const Login &login, const QString &password)
{
    return keyOf(login).join(QLatin1Char(':')) + QLatin1Char(':') + escaped(password);
}

QStringList withLogin(const QStringList &lines, const Login &login, const QString &password)
{
    const QStringList key = keyOf(login);
    QStringList out;
    bool placed = false;
    for (const QString &line : lines) {
        if (isLoginLine(line)) {
            const QStringList lineKey = writtenKey(line);
            // The new line takes the place of the first line that could also match, so it comes
            // before every other candidate; it is placed once only.
            if (!placed && overlaps(lineKey, key)) {
                out << lineFor(login, password);
                placed = true;
            }
            if (lineKey == key)
                continue; // the old password for this very login
        }
        out << line;
    }
    // With no overlapping line, or an empty file, the new line is appended at the end.
    if (!placed)
        out << lineFor(login, password);
    return out;
}

QString store(const Login &login, const QString &password)
{
    if (const QString why = refusal(); !why.isEmpty())
        return why;
    // A link (a dotfiles folder) keeps pointing at the file it names; that file is replaced.
    QString file = path();
    // Only a link whose target resolves is followed; a dangling link keeps its own path.
    if (QFileInfo(file).isSymLink() && !QFileInfo(file).canonicalFilePath().isEmpty())
        file = QFileInfo(file).canonicalFilePath();
    const QString shown = QDir::toNativeSeparators(file);
    QStringList lines;
    if (QFileInfo::exists(file)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("The password file ") + shown + QStringLiteral(" cannot be read: ")
                   + in.errorString();
        const QString text = QString::fromUtf8(in.readAll());
        // The empty element left by a final newline is dropped, and '\r' is chopped so lines from
        // CRLF files compare equal.
        lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString &l : lines) {
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        }
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (const QString why = PrivateFiles::createMissingFolders(folder); !why.isEmpty())
        return QStringLiteral("The folder ") + QDir::toNativeSeparators(folder) + QStringLiteral(" cannot be made: ")
               + why;
    // Written whole beside it, the owner's alone from the start, then renamed into place: a crash
    // or a full disk leaves the old file as it was.
    const QString part = file + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("The password file ") + shown + QStringLiteral(" cannot be written: ")
               + out.errorString();
    const QByteArray bytes = (withLogin(lines, login, password).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    QString error;
    // The first failure is recorded, and the later sync and rename steps are skipped.
    if (out.write(bytes) != bytes.size() || !out.flush())
        error = out.errorString();
    out.close();
    if (error.isEmpty() && !FileSync::toDisk(part))
        error = QStringLiteral("it did not reach the disk");
    if (error.isEmpty() && !PrivateFiles::replace(part, file))
        error = QStringLiteral("it cannot be replaced");
    if (!error.isEmpty()) {
        // Deleting the temporary file on failure leaves only the old password file behind.
        QFile::remove(part);
        return QStringLiteral("The password file ") + shown + QStringLiteral(" cannot be written: ") + error;
    }
    // The result is not checked: the new file is already in place, and success is still reported.
    FileSync::toDisk(folder);
    return QString();
}

} // namespace PasswordFile
