/*
 * Draws a spinner: a pale full ring with a 100-degree arc on top. A 30 ms timer turns the arc 12
 * degrees per tick and runs only between the show and hide events.
 */
#include "busy_indicator.h"

#include <QPainter>

BusyIndicator::BusyIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Loading"));
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(QPen(QColor(0xC5, 0xCA, 0xE9), 4));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(0x3F, 0x51, 0xB5), 4, Qt::SolidLine, Qt::RoundCap));
    // QPainter angles are in sixteenths of a degree, and positive values turn counter-clockwise.
    // Negating m_angle makes the arc turn clockwise as the angle grows.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
