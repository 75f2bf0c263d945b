/*
 * Runs a text field with a floating suggestion list. Each edit refilters the names through
 * namematch::matching into m_matches, which holds positions in m_names and feeds the string model
 * shown by the list. On first open the list is reparented to the field's window and placed below
 * the edit in window coordinates, and the window is watched for resizes. Keys reach the list
 * through the event filter on the edit, because the list never takes focus. pickRow sets m_picked
 * from a list row, while edits, clear and setItems reset it to -1.
 */
#include "suggestion_field.h"

#include "core/name_match.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>

namespace {

constexpr int kVisibleRows = 6;

// Roomy rows with the highlighted one in the indigo of the theme.
class SuggestionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A row is the style's height plus 16, and at least 36 px. For example, a 20 px default
        // row becomes 36 and a 24 px one becomes 40.
        size.setHeight(qMax(size.height() + 16, 36));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const bool current = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (current)
            painter->fillRect(option.rect, QColor(0x3F, 0x51, 0xB5));
        else if (hovered)
            painter->fillRect(option.rect, QColor(0xE8, 0xEA, 0xF6));
        painter->setPen(current ? Qt::white : QColor(0x21, 0x21, 0x21));
        painter->setFont(option.font);
        // The text is elided on the right inside 12 px of padding on each side, so a long name is
        // cut with an ellipsis rather than overflowing the row.
        const QRect text = option.rect.adjusted(12, 0, -12, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

SuggestionField::SuggestionField(const QString &label, QWidget *parent)
    : LabeledField(label, parent)
    , m_model(new QStringListModel(this))
{
    // The list is created without a parent. openList reparents it to the window so it can float
    // over sibling widgets. The QPointer reads null if the window deletes the list first.
    auto *list = new QListView;
    m_list = list;
    list->setObjectName(QStringLiteral("suggestionList"));
    list->setAccessibleName(label + QStringLiteral(" suggestions"));
    list->setModel(m_model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    // Focus stays in the field: the list is driven from the field's keys and by the mouse.
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAttribute(Qt::WA_StyledBackground);
    list->setMouseTracking(true);
    list->setItemDelegate(new SuggestionDelegate(list));
    list->setStyleSheet(QStringLiteral("QListView#suggestionList { background: white; border: 1px solid #C5CAE9; "
                                       "border-radius: 4px; outline: none; }"));
    list->hide();
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) { pickRow(index.row()); });

    edit()->installEventFilter(this);
    connect(edit(), &QLineEdit::textEdited, this, [this] {
        // What is shown must be what is used: any edit drops the earlier pick.
        m_picked = -1;
        // Refiltering comes first so that openList sees the new matches, and it closes the list
        // when none remain.
        refilter();
        openList();
    });
}

// If the window has already destroyed the list, the QPointer reads null and deleting null does
// nothing.
SuggestionField::~SuggestionField()
{
    // The list lives in the window, not in this widget: release it with the field.
    delete m_list.data();
}

void SuggestionField::setItems(const QStringList &names)
{
    m_names = names;
    m_picked = -1;
    refilter();
    // An open list is closed when the new names match nothing; otherwise it is resized for the new
    // count.
    if (isListOpen()) {
        if (m_matches.isEmpty())
            closeList();
        else
            placeList();
    }
}

QString SuggestionField::pickedText() const
{
    // The range check keeps a stale pick index from reading outside the names.
    return m_picked >= 0 && m_picked < m_names.size() ? m_names.at(m_picked) : QString();
}

void SuggestionField::clear()
{
    m_picked = -1;
    // QLineEdit::clear does not emit textEdited, so the offers are refiltered here explicitly for
    // the empty text.
    edit()->clear();
    closeList();
    refilter();
}

QStringList SuggestionField::offered() const
{
    QStringList out;
    out.reserve(m_matches.size());
    for (int i : m_matches)
        out << m_names.at(i);
    return out;
}

bool SuggestionField::isListOpen() const
{
    return m_list && m_list->isVisible();
}

void SuggestionField::setEmptyOffersAll(bool all)
{
    m_emptyOffersAll = all;
    refilter();
    if (isListOpen() && m_matches.isEmpty())
        closeList();
}

void SuggestionField::refilter()
{
    // With empty text and m_emptyOffersAll off, nothing is offered; in every other case namematch
    // decides, empty text included.
    if (!m_emptyOffersAll && edit()->text().isEmpty())
        m_matches.clear();
    else
        m_matches = namematch::matching(m_names, edit()->text());
    m_model->setStringList(offered());
    if (m_list)
        m_list->setCurrentIndex(QModelIndex());
}

void SuggestionField::openList()
{
    // No list, no matches or a hidden edit all lead to closing instead of opening.
    if (!m_list || m_matches.isEmpty() || !edit()->isVisible()) {
        closeList();
        return;
    }
    QWidget *host = window();
    // A field that is its own window has no other window to float the list in.
    if (host == this)
        return;
    // When the field ends up in another window, the filter on the old window is removed and the
    // list is reparented, so only one window is watched at a time.
    if (m_host != host) {
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        m_list->setParent(host);
        host->installEventFilter(this);
    }
    placeList();
    m_list->show();
    // Raising keeps the list above sibling widgets added to the window after it.
    m_list->raise();
}

void SuggestionField::closeList()
{
    if (m_list)
        m_list->hide();
}

void SuggestionField::placeList()
{
    if (!m_list || !m_host)
        return;
    // The point is 2 px below the edit, mapped into window coordinates because the list is a child
    // of the window.
    const QPoint below = edit()->mapTo(m_host, QPoint(0, edit()->height() + 2));
    const int rowHeight = qMax(m_list->sizeHintForRow(0), 20);
    const int rows = qMin(int(m_matches.size()), kVisibleRows);
    // Example: with 36 px rows, 10 matches and a 1 px frame, the height is 6 × 36 + 2 + 2 = 220
    // px. It is then cut to the space left below the field minus 4, but never below one row plus
    // 4.
    int height = rows * rowHeight + 2 * m_list->frameWidth() + 2;
    // Keep the list inside the window; it scrolls when it is cut short.
    height = qMin(height, qMax(m_host->height() - below.y() - 4, rowHeight + 4));
    m_list->setGeometry(below.x(), below.y(), edit()->width(), height);
}

void SuggestionField::moveHighlight(int step)
{
    if (!isListOpen()) {
        openList();
        if (!isListOpen())
            return;
    }
    const int count = m_model->rowCount();
    const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    // With nothing highlighted, Down starts at the top and Up at the bottom. After that the
    // highlight stops at either end instead of wrapping. With 4 rows, Up from none goes to row 3,
    // and Down from row 3 stays at row 3.
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : qBound(0, current + step, count - 1);
    const QModelIndex index = m_model->index(next);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

void SuggestionField::pickRow(int row)
{
    // The row is a position in the list, translated through m_matches into a position in m_names.
    if (row < 0 || row >= m_matches.size())
        return;
    const int index = m_matches.at(row);
    const QString name = m_names.at(index);
    edit()->setText(name); // not an edit by the operator: the pick stays
    m_picked = index;
    closeList();
    // The offers are refiltered after closing, so they fit the picked name's text the next time
    // the list opens.
    refilter();
    emit picked(index, name);
}

bool SuggestionField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit()) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            // Down is always consumed and opens a closed list. Up, Enter and Escape are consumed
            // only while the list is open; otherwise they reach the edit as usual.
            case Qt::Key_Down: moveHighlight(1); return true;
            case Qt::Key_Up:
                if (isListOpen()) {
                    moveHighlight(-1);
                    return true;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (isListOpen() && m_list->currentIndex().isValid()) {
                    pickRow(m_list->currentIndex().row());
                    return true;
                }
                break;
            case Qt::Key_Escape:
                if (isListOpen()) {
                    closeList();
                    return true;
                }
                break;
            default: break;
            }
            break;
        }
        case QEvent::MouseButtonPress:
            // A click on the field reopens a list that was closed with Escape.
            if (!isListOpen())
                openList();
            break;
        case QEvent::FocusIn: openList(); break;
        case QEvent::FocusOut:
        // Losing focus or being hidden closes the list. Clicking the list does not take focus from
        // the edit, because the list has NoFocus.
        case QEvent::Hide: closeList(); break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isListOpen())
                placeList();
            break;
        default: break;
        }
    } else if (watched == m_host && event->type() == QEvent::Resize && isListOpen()) {
        placeList();
    }
    // Events not consumed above are handed to the base class filter.
    return LabeledField::eventFilter(watched, event);
}
