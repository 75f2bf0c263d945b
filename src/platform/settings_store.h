#pragma once

#include <QString>
#include <optional>

// The key-value store that survives restarts (the signed-in user name lives under "username").
namespace SettingsStore {

std::optional<QString> value(const QString &key);
// False when the store exists but cannot be read; a missing store reads as empty.
bool readable();
// False when the store could not be written.
bool setValue(const QString &key, const QString &value);
bool remove(const QString &key);

// Tests keep the store in a file of their own, and can make it refuse writes.
void useFile(const QString &iniPath);
void setFailWritesForTesting(bool fail);
void setFailReadsForTesting(bool fail);

} // namespace SettingsStore
