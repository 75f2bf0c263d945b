#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// A soft drop shadow around `rect`, drawn as a few translucent rounded rectangles: cheap enough to
// repaint on every keystroke, unlike a blur effect over a whole card. Only the ring around the
// rectangle is painted; what lies under it is covered by the rectangle's own content anyway.
void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
                     qreal dropY);
