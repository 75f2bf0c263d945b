#include "font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

namespace {

// Reading the font configuration needs no application object. On Linux Qt draws text through
// fontconfig, loaded with Qt's own libraries; its set-up is looked up there rather than linked,
// and skipped when it is not found (another font back end, or a platform without it).
void readFontConfiguration()
{
#if defined(Q_OS_LINUX)
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        init();
#endif
}

} // namespace

FontWarmUp::FontWarmUp()
{
    std::future<bool> go = m_go.get_future();
    m_thread = std::thread([go = std::move(go)]() mutable {
        readFontConfiguration();
        // Listing the fonts needs the application object; the main thread says when it exists.
        if (go.get())
            QFontDatabase::families();
    });
}

FontWarmUp::~FontWarmUp()
{
    release(false);
    join();
}

void FontWarmUp::release(bool list)
{
    if (m_released)
        return;
    m_released = true;
    m_go.set_value(list);
}

void FontWarmUp::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

FontWarmUp::Listing::Listing(FontWarmUp &warmUp)
    : m_warmUp(warmUp)
{
    m_warmUp.release(true);
}

FontWarmUp::Listing::~Listing()
{
    m_warmUp.join();
}
