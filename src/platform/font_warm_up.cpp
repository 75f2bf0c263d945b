#include "font_warm_up.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#if defined(CANTEEN_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace {

const QString kGenericSans = QStringLiteral("Sans Serif");

// Reads the font configuration (no application object needed) and answers which installed family
// it gives for the generic sans-serif name; empty where Qt does not draw text through fontconfig.
QString readFontConfiguration()
{
    QString family;
#if defined(CANTEEN_FONTCONFIG)
    if (!FcInit())
        return family;
    // The pattern Qt's own fallback search starts from for this name.
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = kGenericSans.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *found = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found)
            family = QString::fromUtf8(reinterpret_cast<const char *>(found));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
#endif
    return family;
}

} // namespace

FontWarmUp::FontWarmUp()
{
    std::promise<QString> sansSerif;
    m_sansSerif = sansSerif.get_future();
    std::future<bool> go = m_go.get_future();
    m_thread = std::thread([sansSerif = std::move(sansSerif), go = std::move(go)]() mutable {
        sansSerif.set_value(readFontConfiguration());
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
    QFont font = QGuiApplication::font();
    if (font.families().value(0) == kGenericSans && m_warmUp.m_sansSerif.valid()) {
        // Read on the other thread while the application object was being made.
        const QString family = m_warmUp.m_sansSerif.get();
        if (!family.isEmpty()) {
            font.setFamilies({family});
            QGuiApplication::setFont(font);
        }
    }
    m_warmUp.release(true);
}

FontWarmUp::Listing::~Listing()
{
    m_warmUp.join();
}
