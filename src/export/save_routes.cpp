#include "save_routes.h"

#include "core/private_files.h"
#include "platform/folders.h"
#include "platform/opener.h"
#include "platform/save_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace SaveRoutes {

namespace {
// The user's Downloads folder, made when it is missing: it is the user's standard folder, and an
// export that wrote nowhere would be lost. Missing folders are made private to the user; one
// that exists is left as it is. Empty, with the reason in `whyNot`, when there is none.
QString downloadsFolder(const QString &under, QString *whyNot)
{
    const QString folder = Folders::downloads();
    if (folder.isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("There is no Downloads folder to save into");
        return QString();
    }
    const QString made = under.isEmpty() ? folder : QFileInfo(folder + QLatin1Char('/') + under).absolutePath();
    if (const QString why = PrivateFiles::createMissingFolders(made); !why.isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("The Downloads folder cannot be made: ") + why;
        return QString();
    }
    return folder;
}
} // namespace

std::optional<QString> downloadsTarget(const QString &baseName, QString *whyNot)
{
    const QString folder = downloadsFolder(QString(), whyNot);
    if (folder.isEmpty())
        return std::nullopt;
    return folder + QLatin1Char('/') + baseName + QStringLiteral(".xlsx");
}

std::optional<QString> downloadsForOpeningTarget(const QString &fileName, QString *whyNot)
{
    const QString folder = downloadsFolder(fileName, whyNot);
    if (folder.isEmpty())
        return std::nullopt;
    return folder + QLatin1Char('/') + fileName;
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
