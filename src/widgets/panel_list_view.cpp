/*
 * Shows a model's rows as a vertical list of cards painted straight from the model, with at most
 * one row opened into a real widget: a PanelFrame holding a body from the factory, laid over that
 * row's place in the viewport. Every row is kRowHeight high except the open one, which is
 * m_openHeight, so positions are computed rather than stored. Positions are 64-bit pixels, and the
 * scroll bar counts in steps of m_scale pixels once the list outgrows its int range. Structural
 * model changes close the panel before they happen and call relayout after, which resizes the
 * scroll bar and moves the frame.
 */
#include "panel_list_view.h"

#include "accessible_table.h"
#include "icon_font.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <limits>

namespace {

const QColor kCardBorder(0xE0, 0xE0, 0xE0);
const QColor kCardHover(0xF5, 0xF6, 0xFC);
const QColor kTitle(0x21, 0x21, 0x21);
const QColor kSubtitle(0x28, 0x35, 0x93);

QRect cardRect(const QRect &cell)
{
    // Insets the card 2 pixels at each side and kGap above and below, so a 78-pixel cell gives a
    // 68-pixel card, exactly kHeaderHeight.
    return cell.adjusted(2, PanelListView::kGap, -2, -PanelListView::kGap);
}

void paintCard(QPainter *p, const QRect &card, bool hover, bool focus)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A soft shadow under a white card.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 18));
    // The shadow is the card's own shape moved 1.5 pixels down, showing only along the bottom
    // edge.
    p->drawRoundedRect(QRectF(card).translated(0, 1.5), 8, 8);
    p->setBrush(hover ? kCardHover : QColor(Qt::white));
    p->setPen(QPen(focus ? QColor(0x3F, 0x51, 0xB5) : kCardBorder, focus ? 1.5 : 1));
    // The half-pixel inset keeps the antialiased border inside the card's rectangle.
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->restore();
}

void paintHeader(QPainter *p, const QRect &header, const QFont &base, const QString &title, const QString &subtitle,
                 bool open)
{
    p->save();
    // The right 56 pixels stay free for the arrow, drawn 28 wide from 44 pixels in from the right
    // edge. With a 68-pixel header the text box is 48 high: title in the upper 24, subtitle in the
    // lower 24.
    const QRect text = header.adjusted(18, 10, -56, -10);
    QFont titleFont = base;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    QFont subFont = base;
    subFont.setPixelSize(14);
    const int half = text.height() / 2;
    p->setFont(titleFont);
    p->setPen(kTitle);
    p->drawText(QRect(text.left(), text.top(), text.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, text.width()));
    p->setFont(subFont);
    p->setPen(kSubtitle);
    p->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half),
                Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    const QIcon arrow = IconFont::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                       QColor(0x61, 0x61, 0x61), 28);
    arrow.paint(p, QRect(header.right() - 44, header.center().y() - 14, 28, 28));
    p->restore();
}

// Puts `widget` and everything in it right after `first` in their window's tab chain, in the
// order they had. New widgets join the end of the chain, and the toolkit only reorders widgets
// that take focus: those that do not take it for the move.
void chainAfter(QWidget *first, QWidget *widget)
{
    QList<QPair<QWidget *, Qt::FocusPolicy>> moving{{widget, widget->focusPolicy()}};
    // One walk round the whole chain, back to `widget`, collects its descendants in the order the
    // chain already has them.
    for (QWidget *w = widget->nextInFocusChain(); w != widget; w = w->nextInFocusChain()) {
        if (widget->isAncestorOf(w))
            moving.append({w, w->focusPolicy()});
    }
    for (const auto &[w, policy] : moving) {
        if (policy == Qt::NoFocus)
            w->setFocusPolicy(Qt::TabFocus);
    }
    QWidget *previous = first;
    for (const auto &[w, policy] : moving) {
        // Each call puts `w` right after `previous`, so the chain becomes first, widget, then its
        // descendants in turn.
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // The old policies come back, so widgets that took no focus before still take none.
    for (const auto &[w, policy] : moving)
        w->setFocusPolicy(policy);
}

} // namespace

// The open panel: its header painted as on a closed card, its body below. Clicking the header closes it.
class PanelFrame : public QWidget {
public:
    // The frame is a child of the viewport, so placeFrame positions it in viewport coordinates.
    PanelFrame(PanelListView *view, QWidget *body, QString title, QString subtitle)
        : QWidget(view->viewport())
        , m_view(view)
        , m_body(body)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
    {
        setAutoFillBackground(false);
        setMouseTracking(true);
        auto *layout = new QVBoxLayout(this);
        // Left and right margins are the card's 2-pixel side inset plus the header text's 18. The
        // top margin skips the gap and the painted header, so the body begins under the header's
        // line; the bottom margin is the gap plus 8.
        layout->setContentsMargins(2 + 18, PanelListView::kGap + PanelListView::kHeaderHeight, 2 + 18,
                                   PanelListView::kGap + 8);
        layout->setSpacing(0);
        body->setParent(this);
        layout->addWidget(body);
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
    }
    QWidget *body() const { return m_body; }
    // The layout's size hint includes its margins: a body asking for 200 pixels gives 200 + 73 +
    // 13 = 286.
    int wantedHeight() const { return layout()->sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect card = cardRect(rect());
        paintCard(&p, card, false, false);
        const QRect header(card.topLeft(), QSize(card.width(), PanelListView::kHeaderHeight));
        // The tint is inset 1 pixel so the card's border stays visible round the header.
        if (m_hoverHeader)
            p.fillRect(header.adjusted(1, 1, -1, 0), kCardHover);
        paintHeader(&p, header, font(), m_title, m_subtitle, true);
        p.setPen(QColor(0xEE, 0xEE, 0xEE));
        p.drawLine(header.left() + 12, header.bottom(), header.right() - 12, header.bottom());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Repaints only when the pointer crosses the header's edge, not on every move.
        const bool over = inHeader(event->position().toPoint());
        if (over != m_hoverHeader) {
            m_hoverHeader = over;
            setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        m_hoverHeader = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && inHeader(event->position().toPoint()))
            m_view->closePanel();
    }

private:
    // Everything above y 73 counts as header, the gap above the card included.
    bool inHeader(const QPoint &pos) const { return pos.y() < PanelListView::kGap + PanelListView::kHeaderHeight; }

    PanelListView *m_view;
    QWidget *m_body;
    QString m_title;
    QString m_subtitle;
    bool m_hoverHeader = false;
};

PanelListView::PanelListView(QWidget *parent)
    : QAbstractItemView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // updateGeometries sets this step again, divided by m_scale.
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Arrows move between panels; Tab leaves the list (into an open panel, then on).
    setTabKeyNavigation(false);
    setStyleSheet(QStringLiteral("PanelListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    // Selection is off, so a click only opens or closes the row's panel.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { togglePanel(index.row()); });
}

void PanelListView::setModel(QAbstractItemModel *newModel)
{
    if (model()) {
        // Every connection from the old model to this view goes, so its later signals no longer
        // close or relayout this view.
        disconnect(model(), nullptr, this, nullptr);
        // Closed while the old model is still set, so the relayout that follows counts the old
        // model's rows.
        closePanel();
    }
    // A hover row number would refer to the old model's rows.
    m_hoverRow = -1;
    QAbstractItemView::setModel(newModel);
    if (!newModel) {
        // With no model, rowCount is 0, so the scroll range falls to 0.
        relayout();
        return;
    }
    // Rows move under the open panel on any structural change: close it first.
    connect(newModel, &QAbstractItemModel::modelAboutToBeReset, this, &PanelListView::closePanel);
    connect(newModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &PanelListView::closePanel);
    connect(newModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &PanelListView::closePanel);
    connect(newModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &PanelListView::closePanel);
    // The list's height follows the count; nothing else is kept per row to bring up to date.
    connect(newModel, &QAbstractItemModel::modelReset, this, &PanelListView::relayout);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &PanelListView::relayout);
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &PanelListView::relayout);
    connect(newModel, &QAbstractItemModel::rowsInserted, this, &PanelListView::relayout);
    // A screen reader sees each header with an action that opens or closes its panel, and the
    // open panel's contents inside its row.
    AccessibleTable::Options options;
    options.activate = [this](int row) { togglePanel(row); };
    options.expanded = [this](int row) { return row == m_openRow; };
    options.laidOver = [this](int row, int) {
        // Only the open row reports a widget laid over its cell, and only while the frame exists.
        return row == m_openRow && m_frame ? QList<QWidget *>{m_frame} : QList<QWidget *>{};
    };
    AccessibleTable::install(this, options);
    relayout();
}

int PanelListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

qint64 PanelListView::rowTop(int row) const
{
    // Rows above and including the open one sit at plain multiples of 78. With row 2 open at 300
    // pixels, row 5 starts at 5 × 78 + (300 − 78) = 612.
    qint64 top = qint64(row) * kRowHeight;
    if (m_openRow >= 0 && row > m_openRow)
        top += m_openHeight - kRowHeight;
    return top;
}

qint64 PanelListView::totalHeight() const
{
    // The top of the row one past the end: 10 rows with row 2 open at 300 give 780 + 222 = 1002.
    return rowTop(rowCount());
}

int PanelListView::rowHeight(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return row == m_openRow ? m_openHeight : kRowHeight;
}

int PanelListView::rowAtContent(qint64 y) const
{
    if (y < 0)
        return -1;
    // Rows up to the open one divide evenly. With row 2 open at 300 pixels (from 156 to 456), y
    // 400 first gives 5; being past row 2 it is checked against 456 and lands in row 2. y 500
    // gives 2 + 1 + 44 / 78 = row 3.
    qint64 row = y / kRowHeight;
    if (m_openRow >= 0 && row > m_openRow) {
        const qint64 below = rowTop(m_openRow) + m_openHeight;
        row = y < below ? m_openRow : m_openRow + 1 + (y - below) / kRowHeight;
    }
    // Past the last row, and for an empty model, the answer is -1.
    return row < rowCount() ? int(row) : -1;
}

int PanelListView::rowAt(int y) const
{
    return rowAtContent(offset() + y);
}

qint64 PanelListView::offset() const
{
    const qint64 maxOffset = std::max<qint64>(0, totalHeight() - viewport()->height());
    // Capped because the bar's range and setOffset round up, which can reach up to m_scale − 1
    // pixels past the end.
    return std::min(qint64(verticalScrollBar()->value()) * m_scale, maxOffset);
}

int PanelListView::verticalOffset() const
{
    // The base class works in int; the offset past that is held at the int maximum.
    return int(std::min<qint64>(offset(), std::numeric_limits<int>::max()));
}

void PanelListView::setOffset(qint64 pixels)
{
    // Rounded up, so that a row placed at the top is not cut off above by the bar's coarser steps.
    verticalScrollBar()->setValue(int((std::max<qint64>(0, pixels) + m_scale - 1) / m_scale));
}

QRect PanelListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.row() >= rowCount())
        return {};
    // Rows far outside the viewport are kept at the edge of what an int holds comfortably.
    constexpr qint64 kFar = std::numeric_limits<int>::max() / 4;
    // Viewport-relative top. The clamp keeps the int conversion, and adding a row's height, within
    // range for rows millions of pixels away.
    const qint64 y = std::clamp<qint64>(rowTop(index.row()) - offset(), -kFar, kFar);
    return QRect(0, int(y), viewport()->width(), rowHeight(index.row()));
}

QModelIndex PanelListView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    // A point left or right of the viewport hits no row.
    return row < 0 || point.x() < 0 || point.x() >= viewport()->width() ? QModelIndex()
                                                                        : model()->index(row, 0, rootIndex());
}

void PanelListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.row() >= rowCount())
        return;
    const qint64 top = rowTop(index.row());
    const qint64 height = rowHeight(index.row());
    const qint64 view = viewport()->height();
    const qint64 now = offset();
    qint64 to = now;
    switch (hint) {
    // The offset is clamped at both ends later: below by setOffset, above by offset().
    case PositionAtTop: to = top; break;
    case PositionAtBottom: to = top + height - view; break;
    // A 78-pixel row in a 500-pixel view starts 211 pixels below the view's top.
    case PositionAtCenter: to = top - (view - height) / 2; break;
    // A row above the view, or taller than it, comes to the top. One cut off below moves up just
    // enough: view 500, now 550, row from 1000 to 1078 gives 578.
    case EnsureVisible:
        if (top < now || height > view)
            to = top;
        else if (top + height > now + view)
            to = top + height - view;
        break;
    }
    if (to != now)
        setOffset(to);
}

QModelIndex PanelListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no row chosen yet the keyboard starts from the first row in view.
    if (!current.isValid())
        return model()->index(std::max(0, rowAt(0)), 0, rootIndex());
    // Counted in closed rows, at least one: a 500-pixel viewport pages by 6.
    const int page = std::max(1, viewport()->height() / kRowHeight);
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: --row; break;
    case MoveDown:
    case MoveNext: ++row; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    default: break;
    }
    // The clamp keeps Up on row 0 and PageDown at most on the last row.
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

void PanelListView::updateGeometries()
{
    const qint64 total = totalHeight();
    const qint64 view = viewport()->height();
    const qint64 maxOffset = std::max<qint64>(0, total - view);
    // The bar counts in steps of an int: past that, one step stands for several pixels.
    constexpr qint64 kBarLimit = std::numeric_limits<int>::max() / 2;
    // Read while m_scale is still the old one, so the same pixel position is set again under the
    // new scale.
    const qint64 keep = offset();
    // A maxOffset of 3,000,000,000 gives a scale of 3 and a bar range of 1,000,000,000 steps.
    m_scale = maxOffset <= kBarLimit ? 1 : (maxOffset + kBarLimit - 1) / kBarLimit;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int((maxOffset + m_scale - 1) / m_scale));
    bar->setPageStep(int(std::max<qint64>(1, view / m_scale)));
    bar->setSingleStep(int(std::max<qint64>(1, 24 / m_scale)));
    // When the list has shrunk, the kept position is pulled back to the new end.
    bar->setValue(int(std::min(keep, maxOffset) / m_scale));
    QAbstractItemView::updateGeometries();
    // The open row may have moved with the height or the count, and the frame follows it.
    placeFrame();
    viewport()->update();
}

void PanelListView::relayout()
{
    if (m_hoverRow >= rowCount())
        m_hoverRow = -1;
    updateGeometries();
}

// The base scroll is not called, so the frame is moved here from the new offset.
void PanelListView::scrollContentsBy(int, int)
{
    // Everything in view is painted anew: there are only a handful of cards on screen.
    placeFrame();
    viewport()->update();
}

void PanelListView::placeFrame()
{
    if (!m_frame)
        return;
    // m_frame is only non-null while m_openRow names a row, as openPanel and forgetOpenPanel set
    // both together.
    const QRect cell = visualRect(model()->index(m_openRow, 0, rootIndex()));
    // Far off screen it waits just outside the viewport, where it costs nothing to draw.
    const int top = std::clamp(cell.top(), -cell.height() - 1, viewport()->height() + 1);
    m_frame->setGeometry(0, top, viewport()->width(), cell.height());
}

void PanelListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter p(viewport());
    const QRect area = event->rect();
    // Painting starts at the first row the exposed area touches; -1 means the area lies below
    // every row.
    const int first = rowAt(area.top());
    if (first < 0)
        return;
    const int count = rowCount();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    for (int row = first; row < count; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect cell = visualRect(index);
        // Model data is read only for rows the area reaches.
        if (cell.top() > area.bottom())
            break;
        if (row == m_openRow)
            continue; // the open panel paints itself
        const QRect card = cardRect(cell);
        // The focus border shows only while the view has focus, on the current row.
        paintCard(&p, card, row == m_hoverRow, focused && current.row() == row);
        paintHeader(&p, QRect(card.topLeft(), QSize(card.width(), kHeaderHeight)), font(),
                    index.data(TitleRole).toString(), index.data(SubtitleRole).toString(), false);
    }
}

void PanelListView::updateRow(int row)
{
    if (row >= 0 && row < rowCount())
        viewport()->update(visualRect(model()->index(row, 0, rootIndex())));
}

void PanelListView::setHoverRow(int row)
{
    if (row == m_hoverRow)
        return;
    // The old and the new row are both repainted; updateRow ignores -1.
    updateRow(m_hoverRow);
    m_hoverRow = row;
    updateRow(row);
}

void PanelListView::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractItemView::mouseMoveEvent(event);
    // A point on no row gives an invalid index, row -1, which clears the hover.
    setHoverRow(indexAt(event->position().toPoint()).row());
}

bool PanelListView::viewportEvent(QEvent *event)
{
    // Leaving the viewport also clears it, since no mouse move reports the exit.
    if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
        setHoverRow(-1);
    return QAbstractItemView::viewportEvent(event);
}

void PanelListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    updateRow(previous.row());
    updateRow(current.row());
    // A screen reader hears which row the keyboard is on, by its number among the table's children.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(AccessibleTable::childIndex(this, current));
        QAccessible::updateAccessibility(&event);
    }
}

QWidget *PanelListView::openBody() const
{
    return m_frame ? m_frame->body() : nullptr;
}

void PanelListView::openPanel(int row)
{
    if (!model() || row < 0 || row >= rowCount())
        return;
    // Opening the row that is already open leaves its panel as it is.
    if (row == m_openRow)
        return;
    // The old panel goes before the new body is built, even when the factory then returns null and
    // nothing opens.
    closePanel();
    QWidget *body = m_factory ? m_factory(row) : nullptr;
    if (!body)
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    m_frame = new PanelFrame(this, body, index.data(TitleRole).toString(), index.data(SubtitleRole).toString());
    // Tab from the list goes into the open panel first, then on to what follows the list.
    chainAfter(this, m_frame);
    m_openRow = row;
    // The closed height keeps rowTop consistent until updateOpenHeight measures the frame's
    // layout, then relayouts and places the frame.
    m_openHeight = kRowHeight;
    updateOpenHeight();
    m_frame->show();
    // The row becomes current and scrolls into view; a panel taller than the view shows from its
    // top.
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    emit panelOpened(row);
}

void PanelListView::closePanel()
{
    // Returns early when nothing is open, so the model signals wired to it can fire freely.
    if (m_openRow < 0)
        return;
    forgetOpenPanel();
    relayout();
    emit panelClosed();
}

void PanelListView::forgetOpenPanel()
{
    m_openRow = -1;
    m_openHeight = kRowHeight;
    if (m_frame) {
        // Hidden now, so it disappears from the viewport at once.
        m_frame->hide();
        // A click on the frame's header reaches here from inside the frame's own
        // mouseReleaseEvent, so it is deleted only once control returns to the event loop.
        m_frame->deleteLater();
        m_frame = nullptr;
    }
}

void PanelListView::togglePanel(int row)
{
    if (row == m_openRow)
        closePanel();
    else
        openPanel(row);
}

void PanelListView::updateOpenHeight()
{
    if (m_openRow < 0 || !m_frame)
        return;
    // Never shorter than a closed row: a body wanting no height still gets 78 pixels.
    m_openHeight = std::max(m_frame->wantedHeight(), kRowHeight);
    relayout();
}

QRect PanelListView::headerRect(int row) const
{
    if (!model())
        return {};
    // The same card and header geometry that paintEvent and PanelFrame paint.
    const QRect card = cardRect(visualRect(model()->index(row, 0, rootIndex())));
    return QRect(card.topLeft(), QSize(card.width(), kHeaderHeight));
}

void PanelListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // Return, Enter and Space open or close the current row. Other keys, and any key with no
    // current row, go to the base, which moves through moveCursor.
    if (current.isValid()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        togglePanel(current.row());
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}
