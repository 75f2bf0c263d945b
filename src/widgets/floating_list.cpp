/*
 * Builds a floating list: a QListView inside a widget whose layout margins leave room for a shadow
 * painted behind it, fed by a flat model of row texts and one highlighted index. The owner calls
 * setRows on each change; the model resets the view only when the texts differ, and otherwise
 * repaints just the rows losing and gaining the highlight. A click is reported as the clicked
 * row's text.
 */
#include "floating_list.h"

#include "soft_shadow.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
const QColor kHighlight(0xBB, 0xDE, 0xFB); // 0xFFBBDEFB
constexpr int kRowPadX = 12;
constexpr int kRowPadY = 8;

// Rows painted by hand: plain text, elided, padded, coloured by the model.
class HighlightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Background and font come from the model's roles, so the highlighted look needs no selection
    // state; save and restore keep this painter's pen and font from leaking into the view's other
    // painting.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        painter->setFont(index.data(Qt::FontRole).value<QFont>());
        painter->setPen(QColor(0x21, 0x21, 0x21));
        const QRect text = option.rect.adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Measured in bold for every row, so highlighted and plain rows are the same height, which
        // setUniformItemSizes relies on.
        QFont bold = option.font;
        bold.setBold(true);
        return QSize(option.rect.width(), QFontMetrics(bold).height() + 2 * kRowPadY);
    }
};
} // namespace

class HighlightListModel : public QAbstractListModel {
public:
    explicit HighlightListModel(QObject *parent)
        : QAbstractListModel(parent)
    {
    }

    void set(const QStringList &rows, int highlight, const QFont &font)
    {
        m_font = font;
        m_bold = font;
        m_bold.setBold(true);
        // Equal lists share their data after a pick or Escape, so this compare is cheap.
        if (rows != m_rows) {
            beginResetModel();
            m_rows = rows;
            m_highlight = highlight;
            endResetModel();
            return;
        }
        // Same rows: only the old and the new highlighted row repaint, an index of -1 or past the
        // end is skipped, and an unchanged highlight repaints just that row.
        const int old = m_highlight;
        m_highlight = highlight;
        for (int row : {old, highlight}) {
            if (row >= 0 && row < m_rows.size())
                emit dataChanged(index(row), index(row));
        }
    }

    int highlight() const { return m_highlight; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const bool highlighted = index.row() == m_highlight;
        switch (role) {
        case Qt::DisplayRole:
        // The row text is also what a screen reader reads.
        case Qt::AccessibleTextRole: return m_rows[index.row()];
        case Qt::BackgroundRole: return highlighted ? kHighlight : QColor(Qt::white);
        case Qt::FontRole: return highlighted ? m_bold : m_font;
        default: return {};
        }
    }

private:
    QStringList m_rows;
    int m_highlight = -1;
    QFont m_font;
    QFont m_bold;
};

FloatingList::FloatingList(QWidget *parent)
    : QWidget(parent)
    , m_view(new QListView(this))
    , m_model(new HighlightListModel(this))
{
    auto *layout = new QVBoxLayout(this);
    // Margins equal to kShadow leave the band that paintEvent fills with the shadow.
    layout->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
    layout->addWidget(m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new HighlightDelegate(m_view));
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No focus and no selection keep keystrokes with the owner, which moves the highlight itself
    // through setRows.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    // Plain palette rather than a style sheet: the list repaints on every keystroke.
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_view->setPalette(palette);
    m_view->setCursor(Qt::PointingHandCursor);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) { emit clicked(index.data().toString()); });
}

void FloatingList::setRows(const QStringList &rows, int highlight, const QFont &font)
{
    m_model->set(rows, highlight, font);
}

int FloatingList::rowCount() const
{
    return m_model->rowCount();
}

int FloatingList::rowHeight() const
{
    // With no row laid out there is nothing to measure, so the delegate's height is worked out
    // from the view's font: a 20 px bold line gives 36 px.
    const int hint = m_view->sizeHintForRow(0);
    if (hint > 0)
        return hint;
    QFont bold = m_view->font();
    bold.setBold(true);
    return QFontMetrics(bold).height() + 2 * kRowPadY;
}

void FloatingList::placeList(const QRect &list)
{
    // Grows the rectangle by kShadow on each side: a list at (100, 50) sized 200×300 puts this
    // widget at (90, 40) sized 220×320.
    setGeometry(list.adjusted(-kShadow, -kShadow, kShadow, kShadow));
}

void FloatingList::showHighlight()
{
    if (m_model->highlight() >= 0)
        m_view->scrollTo(m_model->index(m_model->highlight()), QAbstractItemView::EnsureVisible);
}

void FloatingList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF inner = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // Only the shadow is drawn here, around the inner rectangle where the view sits; the view
    // paints its rows on top.
    paintSoftShadow(painter, inner, 4, kShadow - 2, QColor(0, 0, 0, 110), 3);
}
