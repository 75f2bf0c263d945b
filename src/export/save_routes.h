#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QWidget;

// The three ways a finished workbook reaches the disk.
namespace SaveRoutes {

// Downloads folder + "/" + baseName + ".xlsx", replaced silently; the folder is not created.
// The full path on success, nothing when there is no folder or the write fails.
std::optional<QString> toDownloads(const QString &baseName, const QByteArray &bytes);

// The save dialog ("Save Excel file", "Files (*.xlsx)"); the bytes go to exactly the chosen path.
struct SaveAsResult {
    enum Outcome { Cancelled, Saved, Failed } outcome = Cancelled;
    QString path;  // when Saved
    QString error; // when Failed
};
SaveAsResult saveAs(QWidget *parent, const QString &suggestedName, const QByteArray &bytes);

// Downloads folder + "/" + fileName, creating missing folders; the path once written, else nothing.
std::optional<QString> toDownloadsForOpening(const QString &fileName, const QByteArray &bytes);
// Opens a written file with its associated application; a failure is ignored.
void openWithSystem(const QString &path);

} // namespace SaveRoutes
