#include "soft_shadow.h"

#include <QPainter>
#include <QRegion>

void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
                     qreal dropY)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRect outer = rect.adjusted(-spread, -spread + dropY, spread, spread + dropY).toAlignedRect();
    painter.setClipRegion(QRegion(outer).subtracted(QRegion(rect.adjusted(radius, radius, -radius, -radius).toRect())),
                          Qt::IntersectClip);
    for (int i = spread; i >= 1; --i) {
        QColor c = colour;
        c.setAlphaF(colour.alphaF() * (1.0 - qreal(i) / qreal(spread + 1)) / qreal(spread) * 2.0);
        painter.setBrush(c);
        painter.drawRoundedRect(rect.adjusted(-i, -i + dropY, i, i + dropY), radius + i, radius + i);
    }
    painter.restore();
}
