#include "save_routes.h"

#include "core/private_files.h"
#include "platform/folders.h"
#include "platform/opener.h"
#include "platform/save_dialog.h"
#include "workbook.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtGlobal>
#include <exception>

namespace SaveRoutes {

std::optional<QString> writeFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return QStringLiteral("No file name");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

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

std::optional<QString> toDownloads(const QString &baseName, const QByteArray &bytes)
{
    const std::optional<QString> target = downloadsTarget(baseName);
    if (!target)
        return std::nullopt;
    const QString path = *target;
    if (writeFile(path, bytes))
        return std::nullopt;
    // Written: the caller's message follows even if something removes the file right away.
    return path;
}

std::optional<QString> saveAsTarget(QWidget *parent, const QString &suggestedName)
{
    SaveDialog::Request request;
    request.title = QStringLiteral("Save Excel file");
    request.suggestedName = suggestedName.left(259);
    request.filter = QStringLiteral("Files (*.xlsx)");
    return SaveDialog::getSaveFileName(parent, request);
}

SaveAsResult saveAs(QWidget *parent, const QString &suggestedName, const QByteArray &bytes)
{
    const std::optional<QString> chosen = saveAsTarget(parent, suggestedName);
    SaveAsResult result;
    if (!chosen) {
        result.outcome = SaveAsResult::Cancelled;
        return result;
    }
    // Exactly the path the dialog gave: a name typed without ".xlsx" is saved without it.
    if (const std::optional<QString> error = writeFile(*chosen, bytes)) {
        result.outcome = SaveAsResult::Failed;
        result.error = *error;
        return result;
    }
    result.outcome = SaveAsResult::Saved;
    result.path = *chosen;
    return result;
}

SaveAsResult saveAsReported(QWidget *parent, const QString &suggestedName, const std::function<Workbook()> &build,
                            const std::function<void(const QString &)> &show)
{
    SaveAsResult result;
    try {
        const QByteArray bytes = build().encode();
        result = saveAs(parent, suggestedName, bytes);
    } catch (const std::exception &e) {
        result.outcome = SaveAsResult::Failed;
        result.error = QString::fromUtf8(e.what());
    }
    switch (result.outcome) {
    case SaveAsResult::Cancelled: break;
    case SaveAsResult::Saved: show(QStringLiteral("File saved: ") + result.path); break;
    case SaveAsResult::Failed:
        qWarning().noquote() << QStringLiteral("Error saving Excel: ") + result.error;
        show(QStringLiteral("Failed to save file!"));
        break;
    }
    return result;
}

std::optional<QString> toDownloadsForOpening(const QString &fileName, const QByteArray &bytes)
{
    const std::optional<QString> target = downloadsForOpeningTarget(fileName);
    if (!target)
        return std::nullopt;
    const QString path = *target;
    if (writeFile(path, bytes))
        return std::nullopt;
    return path;
}

void openWithSystem(const QString &path)
{
    Opener::open(QUrl::fromLocalFile(path));
}

} // namespace SaveRoutes
