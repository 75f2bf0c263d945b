#pragma once

#include <QString>

// Making what was written reach the disk, the one call that differs between systems. Qt Core
// only, so the database layer can use it without the rest of the platform layer.
namespace FileSync {

// Flushes the file (or, where the system allows it, the folder: a rename in it is then durable)
// at `path` to the disk. False when it could not be opened or flushed.
bool toDisk(const QString &path);

} // namespace FileSync
