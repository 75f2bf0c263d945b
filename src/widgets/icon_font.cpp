/*
 * Turns icon names into pictures from the bundled Material Icons font. A known name is found in a
 * sorted table to get its code point, and that one glyph is drawn from a raw copy of the font kept
 * per pixel size; an unknown name, or a glyph the raw font cannot supply, falls back to drawing
 * the name as text in the font registered with the font database, whose ligatures shape it.
 * Finished icons are cached by name, colour and size.
 */
#include "icon_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>

#include <algorithm>
#include <iterator>

namespace IconFont {

namespace {
constexpr auto kFontPath = ":/assets/fonts/MaterialIcons-Regular.ttf";

QString family()
{
    // Registered on first use only; if registration yields no family, the expected family name is
    // used instead.
    static const QString name = [] {
        const int id = QFontDatabase::addApplicationFont(QLatin1String(kFontPath));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.constFirst();
    }();
    return name;
}
// The font read straight from the program's resources: known icons never go through the font
// database, whose registration and look-up (fontconfig) were most of an icon's cost at start-up.
QRawFont rawFont(int pixelSize)
{
    // Parsing the font is the cost; other sizes are clones that share the parsed face.
    static const QRawFont base = [] {
        QFile file{QLatin1String(kFontPath)};
        // If the resource cannot be read the font is built from empty data and is invalid, and
        // drawGlyph then refuses every icon.
        return QRawFont(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), 24);
    }();
    // One entry per pixel size asked for, kept for the life of the program.
    static QHash<int, QRawFont> fonts;
    auto it = fonts.constFind(pixelSize);
    if (it == fonts.constEnd()) {
        QRawFont sized = base;
        sized.setPixelSize(pixelSize);
        it = fonts.insert(pixelSize, sized);
    }
    return *it;
}

// Lays the glyph out as drawing its text centred in the square would: the advance centred across,
// the line (ascent + descent) centred down.
bool drawGlyph(QPainter &p, int size, char16_t point)
{
    const QRawFont raw = rawFont(size);
    if (!raw.isValid())
        return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(point)));
    // Glyph 0 is the font's missing-glyph box, so a code point the font lacks falls back too.
    if (glyphs.size() != 1 || glyphs.first() == 0)
        return false;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    const qreal advance = advances.isEmpty() ? size : advances.first().x();
    const qreal line = raw.ascent() + raw.descent();
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions({QPointF(0, 0)});
    // Glyph positions are baselines, so the baseline goes one ascent below the centred line: size
    // 24, ascent 20, descent 4 draws at y 20, and an advance of 20 starts at x 2.
    p.drawGlyphRun(QPointF((size - advance) / 2, (size - line) / 2 + raw.ascent()), run);
    return true;
}

// One name and its code point; kPoints must stay sorted by name, because codePoint binary-searches
// it.
struct Entry {
    const char *name;
    char16_t point;
};

// Sorted by name. Every entry is checked against the font's own ligatures by the widget tests.
constexpr Entry kPoints[] = {
    {"account_balance", 0xe84f},
    {"add", 0xe145},
    {"arrow_back", 0xe5c4},
    {"article", 0xef42},
    {"assessment", 0xe85c},
    {"backup", 0xe864},
    {"badge", 0xea67},
    {"business", 0xe0af},
    {"calendar_today", 0xe935},
    {"check", 0xe5ca},
    {"chevron_left", 0xe5cb},
    {"chevron_right", 0xe5cc},
    {"clear", 0xe14c},
    {"close", 0xe5cd},
    {"date_range", 0xe916},
    {"delete", 0xe872},
    {"download", 0xf090},
    {"edit", 0xe3c9},
    {"email", 0xe0be},
    {"event_available", 0xe614},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"food_bank", 0xf1f2},
    {"history", 0xe889},
    {"inventory", 0xe179},
    {"layers", 0xe53b},
    {"location_on", 0xe0c8},
    {"lock", 0xe897},
    {"lock_reset", 0xeade},
    {"logout", 0xe9ba},
    {"money", 0xe57d},
    {"password", 0xf042},
    {"person", 0xe7fd},
    {"person_search", 0xf106},
    {"phone", 0xe0cd},
    {"print", 0xe8ad},
    {"receipt_long", 0xef6e},
    {"refresh", 0xe5d5},
    {"report", 0xe160},
    {"save", 0xe161},
    {"search", 0xe8b6},
    {"settings", 0xe8b8},
    {"shopping_bag", 0xf1cc},
    {"shopping_cart", 0xe8cc},
    {"upload", 0xf09b},
    {"warehouse", 0xebb8},

};
} // namespace

char16_t codePoint(QStringView name)
{
    const auto less = [](const Entry &e, QStringView n) { return QLatin1String(e.name) < n; };
    const auto *it = std::lower_bound(std::begin(kPoints), std::end(kPoints), name, less);
    // lower_bound finds the first entry not below the name; only an exact match counts, so a
    // prefix or an unlisted name gives 0.
    return it != std::end(kPoints) && QLatin1String(it->name) == name ? it->point : char16_t(0);
}

QStringList knownNames()
{
    QStringList names;
    for (const Entry &e : kPoints)
        names << QLatin1String(e.name);
    return names;
}

QString glyphText(const QString &name)
{
    const char16_t point = codePoint(name);
    // An unknown name is returned as is, for the font's ligatures to shape.
    return point ? QString(QChar(point)) : name;
}

QFont font(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    // Without merging, a character the icon font lacks is not drawn from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    static QHash<QString, QIcon> cache;
    // The key leaves out the device pixel ratio: an icon keeps the ratio current when it was first
    // drawn.
    const QString key =
        name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(color);
        const char16_t point = codePoint(name);
        // Text is drawn instead when the name is unknown or the raw glyph cannot be drawn.
        if (!point || !drawGlyph(p, size, point)) {
            p.setFont(font(size));
            p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyphText(name));
        }
    }
    QIcon result(pixmap);
    cache.insert(key, result);
    return result;
}

} // namespace IconFont
