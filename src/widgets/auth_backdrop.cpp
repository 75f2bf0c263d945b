/*
 * Builds the sign-in backdrop: a banner label and a scroll area side by side at a 2:3 stretch. The
 * scroll area holds a fixed-width rounded card, centred between stretches, which screens fill
 * through cardLayout(). paintEvent draws the background behind both: either the gradient over the
 * whole widget, or the gradient on the left two fifths and a flat fill on the rest, as
 * gradientBehindCard chooses.
 */
#include "auth_backdrop.h"

#include "soft_shadow.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QLinearGradient blueGreen(const QRectF &rect)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, QColor(0x0D, 0x2B, 0x4E));
    g.setColorAt(1.0, QColor(0x0B, 0x5D, 0x5B));
    return g;
}
} // namespace

AuthBackdrop::AuthBackdrop(int cardWidth, bool gradientBehindCard, QWidget *parent)
    : QWidget(parent)
    , m_card(new QWidget)
    , m_cardLayout(new QVBoxLayout(m_card))
    , m_gradientBehindCard(gradientBehindCard)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *banner = new QLabel(QStringLiteral("BRESNOVA\nINVOICE"), this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("color: white; font-size: 42px; font-weight: bold; letter-spacing: 2px;"));
    layout->addWidget(banner, 2);

    // The card scrolls when the window is shorter than the form.
    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its fields take the focus and scroll it into view
    scroll->setObjectName(QStringLiteral("cardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Transparent so that the background painted by this widget shows through the scroll area and
    // the card's holder.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#cardScroll, QWidget#cardHolder { background: transparent; }"));
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("cardHolder"));
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above and below centre the card vertically whenever the window is taller
    // than the form.
    holderLayout->addStretch(1);
    holderLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 3);

    m_card->setObjectName(QStringLiteral("card"));
    m_card->setFixedWidth(cardWidth);
    // Without this attribute a plain QWidget does not draw its style-sheet background and rounded
    // corners.
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("QWidget#card { background: rgba(255,255,255,230); border-radius: 16px; }"));
    addSoftShadow(m_card, 16, 18, QColor(0, 0, 0, 50), 6);
    m_cardLayout->setContentsMargins(32, 32, 32, 28);
    m_cardLayout->setSpacing(16);
}

void AuthBackdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF all = rect();
    if (m_gradientBehindCard) {
        p.fillRect(all, blueGreen(all));
        return;
    }
    // Two fifths is the banner's share of the 2:3 stretch. For example, at 1000 px wide the
    // gradient covers x 0 to 400 and the flat fill covers 400 to 1000.
    const QRectF left(0, 0, width() * 2.0 / 5.0, height());
    p.fillRect(left, blueGreen(left));
    p.fillRect(QRectF(left.right(), 0, width() - left.width(), height()), QColor(0xEC, 0xEF, 0xF1));
}
