#pragma once

#include <QString>

namespace Folders {

// The per-user application data folder the platform gives the program.
QString appData();
// The user's Downloads folder; empty when the platform has none.
QString downloads();

// Tests point Downloads at a folder of their own (an empty text means "no Downloads folder").
void setDownloadsForTesting(const QString &path);
void clearDownloadsOverride();

} // namespace Folders
