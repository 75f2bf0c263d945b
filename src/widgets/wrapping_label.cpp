#include "wrapping_label.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {
// The narrowest a label becomes: a few characters; beyond that its text wraps instead.
constexpr int kMinimumCharacters = 4;
} // namespace

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappingLabel::layOut(QTextLayout &layout, qreal width) const
{
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString text = this->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax<qreal>(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingLabel::marginsWidth() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right();
}

int WrappingLabel::marginsHeight() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    // One line when there is room for it.
    const QFontMetricsF metrics(font());
    QTextLayout layout;
    const qreal height = layOut(layout, 1e6);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = qMax(width, layout.lineAt(i).naturalTextWidth());
    return QSize(int(std::ceil(width)) + marginsWidth(),
                 int(std::ceil(qMax(height, metrics.height()))) + marginsHeight());
}

QSize WrappingLabel::minimumSizeHint() const
{
    // The height at a given width comes from heightForWidth; the minimum is one line, so that a
    // scroll area holding labels does not take them all at their narrowest (and tallest).
    const QFontMetricsF metrics(font());
    const int width = int(std::ceil(metrics.averageCharWidth() * kMinimumCharacters)) + marginsWidth();
    const QSize hint = sizeHint();
    return QSize(qMin(width, hint.width()), hint.height());
}

int WrappingLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    QTextLayout layout;
    const qreal height = layOut(layout, width - marginsWidth());
    return int(std::ceil(qMax(height, metrics.height()))) + marginsHeight();
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    QTextLayout layout;
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // On whole pixels, as a plain label draws: text between pixel rows looks blurred.
    layout.draw(&painter, QPointF(area.left(), std::round(top)));
}
