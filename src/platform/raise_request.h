#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// A second start of the program asks the copy already running on the same data folder to bring
// its window to the front. The request is a change to a file beside the database: the running
// copy watches it, the second start writes to it. Its contents are never read, so nothing but
// that can be asked, and the file lives in the owner-only data folder. A file left behind by a
// copy that was killed is simply watched again by the next one.
namespace RaiseRequest {

// The running copy: calls `raise` whenever another start asks, for as long as `owner` lives.
// Creates the file (owner-only) when it is missing. False when it cannot be watched.
bool listen(const QString &path, QObject *owner, std::function<void()> raise);
// A second start: asks the running copy. False when there is no file to write to.
bool send(const QString &path);
// Brings `window` to the front: out of the minimised state, raised and given the focus, and a
// message box open over it raised too.
void bringToFront(QWidget *window);

} // namespace RaiseRequest
