/*
 * Opens a URL through the desktop services, unless a test handler is set, in which case that
 * handler's answer is returned and nothing starts.
 */
#include "opener.h"

#include <QDesktopServices>

namespace Opener {

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> h;
    return h;
}
} // namespace

bool open(const QUrl &url)
{
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void setTestHandler(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}

void clearTestHandler()
{
    handler() = nullptr;
}

} // namespace Opener
