#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The system's save-file dialog.
namespace SaveDialog {

struct Request {
    QString title;
    QString suggestedName;
    QString filter; // e.g. "Files (*.xlsx)"
};

// The chosen path exactly as the operator gave it, or nothing when cancelled.
std::optional<QString> getSaveFileName(QWidget *parent, const Request &request);

// Tests answer the dialog without showing it.
void setTestHandler(std::function<std::optional<QString>(const Request &)> handler);
void clearTestHandler();

} // namespace SaveDialog
