#pragma once

#include <QString>

// The canteen's files hold account names, password hashes and mobile numbers: its folders are
// open to their owner only (0700) and its files readable and writable by their owner only (0600).
namespace PrivateFiles {

// Creates the folder (and its parents) if needed and narrows it to its owner.
bool makeFolder(const QString &path);
// Narrows an existing file to its owner; a missing file is left missing.
void tighten(const QString &path);
// The database file and whatever journal SQLite keeps beside it.
void tightenDatabase(const QString &path);
// Creates an empty owner-only file where none exists; an existing file is left untouched.
bool createEmptyIfMissing(const QString &path);

} // namespace PrivateFiles
