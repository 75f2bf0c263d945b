#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <functional>

// The "Actions" cell of a long table: a pencil ("Edit") and a bin ("Delete") painted in every row,
// clicks on them reported by row, so the table needs no widget per row.
class RowActionsDelegate : public QStyledItemDelegate {
public:
    RowActionsDelegate(std::function<void(int)> onEdit, std::function<void(int)> onDelete, QObject *parent);

    // Where the two buttons sit in a cell: side by side, centred.
    static QRect editRect(const QRect &cell);
    static QRect deleteRect(const QRect &cell);
    static QColor editColour() { return QColor(0x19, 0x76, 0xD2); }
    static QColor deleteColour() { return QColor(0xD3, 0x2F, 0x2F); }
    // The side of one button.
    static constexpr int kButtonSize = 32;

    // A row whose buttons are real widgets laid over its cell (for the keyboard and screen
    // readers): its icons are left to them. -1 for none.
    void setCoveredRow(std::function<int()> coveredRow) { m_coveredRow = std::move(coveredRow); }
    // A faint wash of the button's colour under the mouse.
    void setHoverWash(bool on) { m_hoverWash = on; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    std::function<void(int)> m_onEdit;
    std::function<void(int)> m_onDelete;
    std::function<int()> m_coveredRow;
    bool m_hoverWash = false;
};
