#pragma once

#include <QString>
#include <optional>

class QWidget;

// Where the reports' workbooks go. Each export streams its file through a temporary file beside
// the target (StreamedExport::write), which replaces the target only once complete, so a failed
// write never leaves half a file behind (nor destroys the earlier one).
namespace SaveRoutes {

// Downloads route: Downloads folder + "/" + baseName + ".xlsx", replaced silently; the folder is
// made when it is missing. Nothing, and the reason in `whyNot`, when there is no Downloads folder
// or it cannot be made.
std::optional<QString> downloadsTarget(const QString &baseName, QString *whyNot = nullptr);

// Downloads-and-open route: Downloads folder + "/" + fileName with its folders made; nothing, and
// why, when that fails. The caller opens the written file with openWithSystem.
std::optional<QString> downloadsForOpeningTarget(const QString &fileName, QString *whyNot = nullptr);
// Opens a written file with its associated application; a failure is ignored.
void openWithSystem(const QString &path);

// Save-as route: the save dialog ("Save Excel file", "Files (*.xlsx)", the suggested name cut to
// 259 characters); exactly the path chosen (a name typed without ".xlsx" stays without it), or
// nothing when it was cancelled.
std::optional<QString> saveAsTarget(QWidget *parent, const QString &suggestedName);

} // namespace SaveRoutes
