/*
 * Shows the system's save dialog for a Request, or lets a test handler answer in its place. The
 * handler is one function-local static that all three functions share, so once set it answers
 * every call until it is cleared.
 */
#include "save_dialog.h"

#include <QFileDialog>

namespace SaveDialog {

namespace {
std::function<std::optional<QString>(const Request &)> &handler()
{
    static std::function<std::optional<QString>(const Request &)> h;
    return h;
}
} // namespace

std::optional<QString> getSaveFileName(QWidget *parent, const Request &request)
{
    if (handler())
        return handler()(request);
    QFileDialog dialog(parent, request.title, QString(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The name is taken exactly as typed: no extension is added.
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(request.suggestedName.left(259));
    // An accepted dialog with no file selected still reads as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void setTestHandler(std::function<std::optional<QString>(const Request &)> h)
{
    handler() = std::move(h);
}

void clearTestHandler()
{
    handler() = nullptr;
}

} // namespace SaveDialog
