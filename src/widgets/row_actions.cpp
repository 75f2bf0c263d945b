/*
 * Paints an edit icon and a delete icon in each cell of an actions column, and turns left-button
 * releases on them into row callbacks, so no per-row widgets are needed. paint and editorEvent
 * both place the buttons through editRect and deleteRect, so a click lands on what was drawn. A
 * row returned by the covered-row function gets only its background painted, leaving its icons to
 * the widgets laid over it.
 */
#include "row_actions.h"

#include "icon_font.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kGap = 8;
} // namespace

RowActionsDelegate::RowActionsDelegate(std::function<void(int)> onEdit, std::function<void(int)> onDelete,
                                       QObject *parent)
    : QStyledItemDelegate(parent)
    , m_onEdit(std::move(onEdit))
    , m_onDelete(std::move(onDelete))
{
}

QRect RowActionsDelegate::editRect(const QRect &cell)
{
    // The pair is 32 + 8 + 32 = 72 px wide and centred. In a cell whose centre x is 100, edit
    // spans 64 to 95 and delete starts at 104.
    const int width = 2 * kButtonSize + kGap;
    const int left = cell.center().x() - width / 2;
    return QRect(left, cell.center().y() - kButtonSize / 2, kButtonSize, kButtonSize);
}

QRect RowActionsDelegate::deleteRect(const QRect &cell)
{
    return editRect(cell).translated(kButtonSize + kGap, 0);
}

void RowActionsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // The base item is drawn only for its background and selection. The model's text is dropped
    // and the focus frame removed before drawing.
    base.text.clear();
    base.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    if (m_coveredRow && index.row() == m_coveredRow())
        return;

    painter->save();
    // When the wash is off, or the cell is not hovered, the cursor is not read and the point is
    // (-1, -1) instead.
    const QPoint mouse = m_hoverWash && (option.state & QStyle::State_MouseOver) && widget
                             ? widget->mapFromGlobal(QCursor::pos())
                             : QPoint(-1, -1);
    const auto button = [&](const QRect &rect, const QString &icon, const QColor &colour) {
        if (rect.contains(mouse)) {
            QColor wash = colour;
            wash.setAlpha(30);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(wash);
            painter->drawEllipse(rect);
        }
        // The 20 px icon goes into the 32 px button inset by 6 px on each side, which leaves
        // exactly a 20 px square.
        IconFont::icon(icon, colour, 20).paint(painter, rect.adjusted(6, 6, -6, -6));
    };
    button(editRect(option.rect), QStringLiteral("edit"), editColour());
    button(deleteRect(option.rect), QStringLiteral("delete"), deleteColour());
    painter->restore();
}

bool RowActionsDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Acts only on release of the left button. Returning true marks the event as handled by this
    // delegate; anything else is left to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (editRect(option.rect).contains(at)) {
        m_onEdit(index.row());
        return true;
    }
    if (deleteRect(option.rect).contains(at)) {
        m_onDelete(index.row());
        return true;
    }
    return false;
}
