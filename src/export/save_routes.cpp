#include "save_routes.h"

#include "platform/folders.h"
#include "platform/opener.h"
#include "platform/save_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace SaveRoutes {

std::optional<QString> downloadsTarget(const QString &baseName)
{
    // "The path was found null or empty": no Downloads folder, nothing written.
    const QString folder = Folders::downloads();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder + QLatin1Char('/') + baseName + QStringLiteral(".xlsx");
}

std::optional<QString> downloadsForOpeningTarget(const QString &fileName)
{
    const QString folder = Folders::downloads();
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::nullopt;
    return path;
}

void openWithSystem(const QString &path)
{
    Opener::open(QUrl::fromLocalFile(path));
}

std::optional<QString> saveAsTarget(QWidget *parent, const QString &suggestedName)
{
    SaveDialog::Request request;
    request.title = QStringLiteral("Save Excel file");
    request.suggestedName = suggestedName.left(259);
    request.filter = QStringLiteral("Files (*.xlsx)");
    return SaveDialog::getSaveFileName(parent, request);
}

} // namespace SaveRoutes
