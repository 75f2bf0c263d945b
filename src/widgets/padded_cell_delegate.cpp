/*
 * Draws item-view cells with their text inset by a fixed padding on both sides. The style paints
 * the cell background without text or focus frame, then the text is drawn by hand, elided, in the
 * narrowed rectangle.
 */
#include "padded_cell_delegate.h"

#include <QApplication>
#include <QPainter>

PaddedCellDelegate::PaddedCellDelegate(int padding, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_padding(padding)
{
}

void PaddedCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    const QString text = base.text;
    // With its text left in, the style would draw it a second time, at its own unpadded place.
    base.text.clear();
    base.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    const QRect area = option.rect.adjusted(m_padding, 0, -m_padding, 0);
    painter->save();
    painter->setFont(base.font);
    painter->setPen(
        base.palette.color((option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area, int(base.displayAlignment),
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize PaddedCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A padding of 8 asks for 16 more pixels of width than the base delegate; the height is
    // unchanged.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(2 * m_padding, 0);
}
