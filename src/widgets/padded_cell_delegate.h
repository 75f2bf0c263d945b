#pragma once

#include <QStyledItemDelegate>

// Table cells whose text keeps `padding` pixels from either side, so that it lines up with
// headings padded the same way and neighbouring columns never touch.
class PaddedCellDelegate : public QStyledItemDelegate {
public:
    explicit PaddedCellDelegate(int padding, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_padding;
};
