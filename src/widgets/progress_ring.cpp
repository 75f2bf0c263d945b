/*
 * Draws an animated loading ring. A 16 ms timer, running only while the widget is shown, advances
 * a step and repaints; each paint draws an arc whose start and length follow the step.
 */
#include "progress_ring.h"

#include <QPainter>
#include <QtMath>

ProgressRing::ProgressRing(int diameter, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(color)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Loading"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_step;
        update();
    });
}

QSize ProgressRing::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the diameter, at least 2 pixels; the box is inset half a stroke so
    // the pen stays inside the widget.
    const qreal stroke = qMax(2.0, m_diameter / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arc turns steadily while its length breathes between a short and a long sweep.
    const qreal turn = std::fmod(m_step * 6.0, 360.0);
    // The arc turns 6 degrees a step, once round in 60 steps. Its sweep grows from 40 degrees at
    // step 0 to 270 at step 75 and is back to 40 at step 150.
    const qreal sweep = 40.0 + 230.0 * (0.5 - 0.5 * qCos(m_step * M_PI / 75.0));
    // Angles are in sixteenths of a degree; the negative values draw clockwise.
    p.drawArc(box, int(-turn * 16), int(-sweep * 16));
}

void ProgressRing::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
