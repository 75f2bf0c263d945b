#include "soft_shadow.h"

#include <QEvent>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <cmath>

void paintSoftShadowLayers(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
                           qreal dropY)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRect outer = rect.adjusted(-spread, -spread + dropY, spread, spread + dropY).toAlignedRect();
    // Nothing under the card itself, which may be translucent.
    QPainterPath ring;
    ring.addRect(QRectF(outer));
    QPainterPath card;
    card.addRoundedRect(rect, radius, radius);
    painter.setClipPath(ring.subtracted(card), Qt::IntersectClip);
    for (int i = spread; i >= 1; --i) {
        QColor c = colour;
        c.setAlphaF(colour.alphaF() * (1.0 - qreal(i) / qreal(spread + 1)) / qreal(spread) * 2.0);
        painter.setBrush(c);
        painter.drawRoundedRect(rect.adjusted(-i, -i + dropY, i, i + dropY), radius + i, radius + i);
    }
    painter.restore();
}

namespace {

bool isWhole(qreal v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

} // namespace

void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
                     qreal dropY)
{
    // Along a straight edge every slice of the shadow is the same, so it is drawn once for a small
    // card - four corners around a one-pixel middle - and the pieces are placed around the real
    // one, the middle slices stretched along its edges: a few image copies instead of rasterising
    // every layer over the whole card. Only for whole-pixel rectangles on a plain device, where the
    // pieces meet exactly; anything else is drawn layer by layer.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int corner = int(std::ceil(radius)) + 2; // past the rounding of the card and of every layer
    const int pad = spread + int(std::ceil(std::abs(dropY))) + 1;
    const bool sliceable = painter.transform().isIdentity() && isWhole(dpr) && isWhole(rect.x())
                           && isWhole(rect.y()) && isWhole(rect.width()) && isWhole(rect.height())
                           && rect.width() >= 2 * corner + 1 && rect.height() >= 2 * corner + 1;
    if (!sliceable) {
        paintSoftShadowLayers(painter, rect, radius, spread, colour, dropY);
        return;
    }

    const int model = 2 * corner + 1;
    const int side = model + 2 * pad;
    struct Key {
        qreal radius;
        int spread;
        QRgb colour;
        qreal dropY;
        qreal dpr;
        bool operator==(const Key &) const = default;
    };
    struct Cached {
        Key key;
        QImage image;
    };
    static QList<Cached> cache; // a handful of looks in the whole program
    const Key key{radius, spread, colour.rgba(), dropY, dpr};
    QImage image;
    for (const Cached &c : std::as_const(cache)) {
        if (c.key == key)
            image = c.image;
    }
    if (image.isNull()) {
        // Laid up at 16 bits a channel, so the faint layers do not lose a step each on the way.
        QImage deep(QSize(side, side) * dpr, QImage::Format_RGBA64_Premultiplied);
        deep.setDevicePixelRatio(dpr);
        deep.fill(Qt::transparent);
        QPainter p(&deep);
        paintSoftShadowLayers(p, QRectF(pad, pad, model, model), radius, spread, colour, dropY);
        p.end();
        image = deep.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        cache.append({key, image});
    }

    // Logical edges of the pieces: outer edge, end of the corner, start of the far corner, far edge.
    const qreal xs[4] = {rect.left() - pad, rect.left() + corner, rect.right() - corner, rect.right() + pad};
    const qreal ys[4] = {rect.top() - pad, rect.top() + corner, rect.bottom() - corner, rect.bottom() + pad};
    const qreal ms[4] = {0, qreal(pad + corner), qreal(pad + corner + 1), qreal(side)};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue; // inside the card: nothing there
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF source(QPointF(ms[col], ms[row]) * dpr, QPointF(ms[col + 1], ms[row + 1]) * dpr);
            painter.drawImage(target, image, source);
        }
    }
}

namespace {
class ShadowBehind : public QWidget {
public:
    ShadowBehind(QWidget *card, qreal radius, int spread, const QColor &colour, qreal dropY)
        : m_card(card)
        , m_radius(radius)
        , m_spread(spread)
        , m_colour(colour)
        , m_dropY(dropY)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        card->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_card) {
            switch (event->type()) {
            case QEvent::ParentChange:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
                follow();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int margin = m_spread + int(std::ceil(std::abs(m_dropY)));
        paintSoftShadow(painter, QRectF(rect().adjusted(margin, margin, -margin, -margin)), m_radius, m_spread,
                        m_colour, m_dropY);
    }

private:
    void follow()
    {
        QWidget *parent = m_card->parentWidget();
        // A splitter would take any new child for one of its panes.
        if (!parent || parent->inherits("QSplitter")) {
            hide();
            return;
        }
        if (parentWidget() != parent)
            setParent(parent);
        const int margin = m_spread + int(std::ceil(std::abs(m_dropY)));
        setGeometry(m_card->geometry().adjusted(-margin, -margin, margin, margin));
        if (m_following)
            return;
        // Restacking sends the card a z-order change; do not answer it with another.
        m_following = true;
        stackUnder(m_card);
        m_following = false;
        setVisible(m_card->isVisible());
    }

    QWidget *m_card;
    qreal m_radius;
    int m_spread;
    QColor m_colour;
    qreal m_dropY;
    bool m_following = false;
};
} // namespace

void addSoftShadow(QWidget *card, qreal radius, int spread, const QColor &colour, qreal dropY)
{
    // Owned by the card, so it goes when the card goes wherever it is parented meanwhile.
    auto *shadow = new ShadowBehind(card, radius, spread, colour, dropY);
    QObject::connect(card, &QObject::destroyed, shadow, [shadow] { delete shadow; });
}
