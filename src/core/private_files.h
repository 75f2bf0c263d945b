#pragma once

#include <QFile>
#include <QString>

// The canteen's files hold account names, password hashes and mobile numbers: its folders are
// open to their owner only (0700) and its files readable and writable by their owner only (0600).
// Narrowing only ever takes permissions away: a file its owner made read-only stays read-only.
namespace PrivateFiles {

// The permissions `current` is narrowed to: the owner's own bits of it, nothing added.
QFile::Permissions narrowed(QFile::Permissions current, bool folder);

// Creates every missing folder on the way to `path` (and `path` itself), each open to its owner
// only, whatever the process's umask; folders that exist are left as they are. Empty on
// success, else what stood in the way ("the disk is full").
QString createMissingFolders(const QString &path);
// createMissingFolders, then narrows `path` itself to its owner. Empty on success.
QString createFolder(const QString &path);
bool makeFolder(const QString &path);

// Narrows an existing file to its owner; a missing file is left missing.
void tighten(const QString &path);
// The database file and whatever journal SQLite keeps beside it.
void tightenDatabase(const QString &path);
// Creates an empty owner-only file where none exists; an existing file is left untouched.
bool createEmptyIfMissing(const QString &path);

// An existing file that must not be written: its owner took the write permission away, or this
// user may not write it.
bool readOnly(const QString &path);
// Whether the disk that holds `path` (or the nearest folder above it that exists) has next to
// no room left: what a write that failed there most likely ran into.
bool diskFull(const QString &path);

// Puts `from` in the place of `to` in one step, replacing a file there (QFile::rename refuses to).
bool replace(const QString &from, const QString &to);

} // namespace PrivateFiles
