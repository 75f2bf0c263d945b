#pragma once

#include <QList>
#include <QUrl>
#include <functional>

// Opening a web address in the browser or a file with its associated application.
namespace Opener {

// False when nothing on the system can open it.
bool open(const QUrl &url);

// Tests record what would be opened instead of starting other programs.
void setTestHandler(std::function<bool(const QUrl &)> handler);
void clearTestHandler();

} // namespace Opener
