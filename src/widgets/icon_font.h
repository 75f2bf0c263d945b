#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

// Icons drawn from the Material Icons font by their ligature names ("shopping_cart").
namespace IconFont {

QFont font(int pixelSize);
QIcon icon(const QString &name, const QColor &color = QColor(0x42, 0x42, 0x42), int size = 24);

} // namespace IconFont
