#include "raise_request.h"

#include "core/private_files.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QWidget>

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

namespace RaiseRequest {

bool listen(const QString &path, QObject *owner, std::function<void()> raise)
{
    if (!PrivateFiles::createEmptyIfMissing(path))
        return false;
    PrivateFiles::tighten(path);
    auto *watcher = new QFileSystemWatcher(owner);
    if (!watcher->addPath(path)) {
        delete watcher;
        return false;
    }
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, [watcher, path, raise = std::move(raise)] {
        // A file removed is no longer watched and asks nothing: made again, so the next start is heard.
        if (!QFile::exists(path)) {
            if (PrivateFiles::createEmptyIfMissing(path)) {
                PrivateFiles::tighten(path);
                watcher->addPath(path);
            }
            return;
        }
        if (!watcher->files().contains(path))
            watcher->addPath(path);
        raise();
    });
    return true;
}

bool send(const QString &path)
{
#ifdef Q_OS_WIN
    // The program just started is the one the operator launched, so it may hand the right to
    // take the foreground to the copy that is already running.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    QFile file(path);
    // Only a file the running copy made: a missing one means nobody is listening.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        return false;
    return file.write("1", 1) == 1;
}

void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace RaiseRequest
