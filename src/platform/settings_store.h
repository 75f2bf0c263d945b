#pragma once

#include <QString>
#include <optional>

// The key-value store that survives restarts (the signed-in user name lives under "username").
// A change writes the whole store anew beside the old file and renames it into place, so a write
// that fails (a full disk) leaves the old file as it was.
namespace SettingsStore {

// What a write gives back: empty `error` when stored, else what failed in the operator's words.
struct Written {
    QString error;
    bool ok() const { return error.isEmpty(); }
    explicit operator bool() const { return ok(); }
};

std::optional<QString> value(const QString &key);
// False when the store exists but cannot be read; a missing store reads as empty.
bool readable();
Written setValue(const QString &key, const QString &value);
Written remove(const QString &key);

// Tests keep the store in a file of their own, and can make its writes fail half-way as on a
// full disk, or its reads fail.
void useFile(const QString &iniPath);
void setFailWritesForTesting(bool fail);
void setFailReadsForTesting(bool fail);

} // namespace SettingsStore
