#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class Workbook;

// The three ways a finished workbook reaches the disk. Every write goes to a temporary file
// beside the target that replaces it only once complete, so a failed write never leaves half a
// file behind (nor destroys the earlier one).
namespace SaveRoutes {

// Downloads folder + "/" + baseName + ".xlsx", replaced silently; a missing folder is made.
// The full path on success, nothing when there is no folder or the write fails.
std::optional<QString> toDownloads(const QString &baseName, const QByteArray &bytes);

// The save dialog ("Save Excel file", "Files (*.xlsx)"); the bytes go to exactly the chosen path.
struct SaveAsResult {
    enum Outcome { Cancelled, Saved, Failed } outcome = Cancelled;
    QString path;  // when Saved
    QString error; // when Failed
};
SaveAsResult saveAs(QWidget *parent, const QString &suggestedName, const QByteArray &bytes);

// The Save-as route as the report screens use it: builds the workbook (which may throw), asks
// for the path and writes. `show` receives "File saved: " + path on success and
// "Failed to save file!" on any failure, which also writes "Error saving Excel: " + the error's
// text to the diagnostic console. A cancelled dialog writes and shows nothing.
SaveAsResult saveAsReported(QWidget *parent, const QString &suggestedName, const std::function<Workbook()> &build,
                            const std::function<void(const QString &)> &show);

// Downloads folder + "/" + fileName, creating missing folders; the path once written, else nothing.
std::optional<QString> toDownloadsForOpening(const QString &fileName, const QByteArray &bytes);
// Opens a written file with its associated application; a failure is ignored.
void openWithSystem(const QString &path);

// The paths the routes write to, for exports that stream their workbook (see StreamedExport):
// Downloads folder + "/" + baseName + ".xlsx", the folder made when it is missing; nothing, and
// the reason in `whyNot`, when there is no Downloads folder or it cannot be made;
std::optional<QString> downloadsTarget(const QString &baseName, QString *whyNot = nullptr);
// Downloads folder + "/" + fileName with its folders made; nothing, and why, when that fails.
std::optional<QString> downloadsForOpeningTarget(const QString &fileName, QString *whyNot = nullptr);

// The save dialog of the Save-as route alone: the path chosen, nothing when it was cancelled.
std::optional<QString> saveAsTarget(QWidget *parent, const QString &suggestedName);

// Writes the bytes to exactly `path` through a temporary file beside it; the error text on failure.
std::optional<QString> writeFile(const QString &path, const QByteArray &bytes);

} // namespace SaveRoutes
