#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Message boxes and folder/file choosers, each answerable by tests without showing anything.
namespace Dialogs {

struct Request {
    QString title;
    QString text;      // the question or message
    QString startPath; // choosers: where to start
};

// A yes/no question; true when the operator says yes.
bool confirm(QWidget *parent, const Request &request);
// A message with a single "OK".
void inform(QWidget *parent, const Request &request);
// A folder, or nothing when cancelled.
std::optional<QString> chooseFolder(QWidget *parent, const Request &request);
// An existing file to open, or nothing when cancelled.
std::optional<QString> chooseFile(QWidget *parent, const Request &request);

// Tests answer instead of the operator. An unset handler shows the real dialog.
void setConfirmHandler(std::function<bool(const Request &)> handler);
void setInformHandler(std::function<void(const Request &)> handler);
void setChooseFolderHandler(std::function<std::optional<QString>(const Request &)> handler);
void setChooseFileHandler(std::function<std::optional<QString>(const Request &)> handler);
void clearTestHandlers();

} // namespace Dialogs
