/*
 * Shows question and message boxes and folder and file choosers. Each first hands its request to a
 * test handler when one is set, returning that answer without showing anything. The handlers live
 * in one process-wide struct, filled by the setters and emptied together by clearTestHandlers. An
 * empty std::function means the real Qt dialog runs.
 */
#include "dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace Dialogs {

namespace {
struct Handlers {
    std::function<bool(const Request &)> confirm;
    std::function<void(const Request &)> inform;
    std::function<std::optional<QString>(const Request &)> folder;
    std::function<std::optional<QString>(const Request &)> file;
};
// A function-local static, so the handlers exist on first use whatever order statics are
// initialised in.
Handlers &handlers()
{
    static Handlers h;
    return h;
}
} // namespace

bool confirm(QWidget *parent, const Request &request)
{
    if (handlers().confirm)
        return handlers().confirm(request);
    QMessageBox box(QMessageBox::Question, request.title, request.text, QMessageBox::Yes | QMessageBox::No, parent);
    // Plain text, so a title or message holding markup is shown as written.
    box.setTextFormat(Qt::PlainText);
    // No is the default button, so pressing Enter declines the question.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void inform(QWidget *parent, const Request &request)
{
    if (handlers().inform) {
        handlers().inform(request);
        return;
    }
    QMessageBox box(QMessageBox::Information, request.title, request.text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<QString> chooseFolder(QWidget *parent, const Request &request)
{
    if (handlers().folder)
        return handlers().folder(request);
    const QString folder = QFileDialog::getExistingDirectory(parent, request.title, request.startPath);
    // Qt returns an empty path when the chooser is cancelled, which is mapped here to nullopt.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> chooseFile(QWidget *parent, const Request &request)
{
    if (handlers().file)
        return handlers().file(request);
    const QString file = QFileDialog::getOpenFileName(parent, request.title, request.startPath,
                                                      QStringLiteral("Database copies (*.db);;All files (*)"));
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void setConfirmHandler(std::function<bool(const Request &)> h)
{
    handlers().confirm = std::move(h);
}

void setInformHandler(std::function<void(const Request &)> h)
{
    handlers().inform = std::move(h);
}

void setChooseFolderHandler(std::function<std::optional<QString>(const Request &)> h)
{
    handlers().folder = std::move(h);
}

void setChooseFileHandler(std::function<std::optional<QString>(const Request &)> h)
{
    handlers().file = std::move(h);
}

void clearTestHandlers()
{
    // Assigning a fresh Handlers empties all four at once.
    handlers() = Handlers{};
}

} // namespace Dialogs
