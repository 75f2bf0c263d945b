#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

// Icons drawn from the Material Icons font, named by their ligature names ("shopping_cart").
namespace IconFont {

QFont font(int pixelSize);
// The icon's code point in the font, or 0 for a name the program does not know. Drawing the one
// code point skips shaping the name through the font's large ligature table, which is most of
// what an icon costs at start-up.
char16_t codePoint(QStringView name);
QStringList knownNames();
// What is drawn for the name: its code point when known, else the ligature name itself.
QString glyphText(const QString &name);
QIcon icon(const QString &name, const QColor &color = QColor(0x42, 0x42, 0x42), int size = 24);

} // namespace IconFont
