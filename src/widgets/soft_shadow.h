#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// A soft drop shadow around `rect`, drawn as a few translucent rounded rectangles: cheap enough to
// repaint on every keystroke, unlike a blur effect over a whole card. Only the ring around the
// rectangle is painted; what lies under it is covered by the rectangle's own content anyway.
void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
                     qreal dropY);

// The same shadow rasterised layer by layer over the whole ring, for any rectangle and transform:
// what paintSoftShadow does when its pieces would not meet on whole pixels.
void paintSoftShadowLayers(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
                           qreal dropY);

class QWidget;

// Gives `card` that shadow: a transparent widget behind it follows its geometry and paints the
// ring, so nothing is re-rendered offscreen when something inside the card repaints (a blur
// effect renders and blurs the whole card again on every keystroke in it).
void addSoftShadow(QWidget *card, qreal radius, int spread, const QColor &colour, qreal dropY);
