#include "soft_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <cmath>

void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, int spread, const QColor &colour,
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
