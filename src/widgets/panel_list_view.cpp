#include "panel_list_view.h"

#include "accessible_table.h"
#include "icon_font.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const QColor kCardBorder(0xE0, 0xE0, 0xE0);
const QColor kCardHover(0xF5, 0xF6, 0xFC);
const QColor kTitle(0x21, 0x21, 0x21);
const QColor kSubtitle(0x28, 0x35, 0x93);

QRect cardRect(const QRect &cell)
{
    return cell.adjusted(2, PanelListView::kGap, -2, -PanelListView::kGap);
}

void paintCard(QPainter *p, const QRect &card, bool hover, bool focus)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A soft shadow under a white card.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 18));
    p->drawRoundedRect(QRectF(card).translated(0, 1.5), 8, 8);
    p->setBrush(hover ? kCardHover : QColor(Qt::white));
    p->setPen(QPen(focus ? QColor(0x3F, 0x51, 0xB5) : kCardBorder, focus ? 1.5 : 1));
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->restore();
}

void paintHeader(QPainter *p, const QRect &header, const QFont &base, const QString &title, const QString &subtitle,
                 bool open)
{
    p->save();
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

class PanelHeaderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect card = cardRect(option.rect);
        const bool hover = option.state & QStyle::State_MouseOver;
        const bool focus = option.state & QStyle::State_HasFocus;
        paintCard(p, card, hover, focus);
        paintHeader(p, QRect(card.topLeft(), QSize(card.width(), PanelListView::kHeaderHeight)), option.font,
                    index.data(PanelListView::TitleRole).toString(), index.data(PanelListView::SubtitleRole).toString(),
                    false);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, PanelListView::kHeaderHeight + 2 * PanelListView::kGap};
    }
};

} // namespace

// The open panel: its header painted as on a closed card, its body below. Clicking the header closes it.
class PanelFrame : public QWidget {
public:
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
        layout->setContentsMargins(2 + 18, PanelListView::kGap + PanelListView::kHeaderHeight, 2 + 18,
                                   PanelListView::kGap + 8);
        layout->setSpacing(0);
        body->setParent(this);
        layout->addWidget(body);
        setAccessibleName(m_title);
        setAccessibleDescription(m_subtitle);
    }
    QWidget *body() const { return m_body; }
    int wantedHeight() const { return layout()->sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect card = cardRect(rect());
        paintCard(&p, card, false, false);
        const QRect header(card.topLeft(), QSize(card.width(), PanelListView::kHeaderHeight));
        if (m_hoverHeader)
            p.fillRect(header.adjusted(1, 1, -1, 0), kCardHover);
        paintHeader(&p, header, font(), m_title, m_subtitle, true);
        p.setPen(QColor(0xEE, 0xEE, 0xEE));
        p.drawLine(header.left() + 12, header.bottom(), header.right() - 12, header.bottom());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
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
    bool inHeader(const QPoint &pos) const { return pos.y() < PanelListView::kGap + PanelListView::kHeaderHeight; }

    PanelListView *m_view;
    QWidget *m_body;
    QString m_title;
    QString m_subtitle;
    bool m_hoverHeader = false;
};

PanelListView::PanelListView(QWidget *parent)
    : QTableView(parent)
{
    setItemDelegate(new PanelHeaderDelegate(this));
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // Fixed row heights: the view never asks a million rows for their size.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kHeaderHeight + 2 * kGap);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // Arrows move between panels; Tab leaves the list (into an open panel, then on).
    setTabKeyNavigation(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { togglePanel(index.row()); });
}

void PanelListView::setModel(QAbstractItemModel *newModel)
{
    if (model()) {
        disconnect(model(), nullptr, this, nullptr);
        closePanel();
    }
    QTableView::setModel(newModel);
    if (!newModel)
        return;
    // Rows move under the open panel on any structural change: close it first.
    connect(newModel, &QAbstractItemModel::modelAboutToBeReset, this, &PanelListView::closePanel);
    connect(newModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &PanelListView::closePanel);
    connect(newModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &PanelListView::closePanel);
    connect(newModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &PanelListView::closePanel);
    // A screen reader sees each header with an action that opens or closes its panel, and the
    // open panel's contents inside its row.
    AccessibleTable::Options options;
    options.activate = [this](int row) { togglePanel(row); };
    options.expanded = [this](int row) { return row == m_openRow; };
    AccessibleTable::install(this, options);
}

QWidget *PanelListView::openBody() const
{
    return m_frame ? m_frame->body() : nullptr;
}

void PanelListView::openPanel(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    if (row == m_openRow)
        return;
    closePanel();
    QWidget *body = m_factory ? m_factory(row) : nullptr;
    if (!body)
        return;
    const QModelIndex index = model()->index(row, 0);
    m_frame = new PanelFrame(this, body, index.data(TitleRole).toString(), index.data(SubtitleRole).toString());
    m_openRow = row;
    setIndexWidget(index, m_frame);
    updateOpenHeight();
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    emit panelOpened(row);
}

void PanelListView::closePanel()
{
    if (m_openRow < 0)
        return;
    const int row = m_openRow;
    forgetOpenPanel();
    if (model() && row < model()->rowCount()) {
        setIndexWidget(model()->index(row, 0), nullptr);
        setRowHeight(row, verticalHeader()->defaultSectionSize());
    }
    emit panelClosed();
}

void PanelListView::forgetOpenPanel()
{
    m_openRow = -1;
    if (m_frame) {
        m_frame->hide();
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
    setRowHeight(m_openRow, std::max(m_frame->wantedHeight(), verticalHeader()->defaultSectionSize()));
}

QRect PanelListView::headerRect(int row) const
{
    if (!model())
        return {};
    const QRect card = cardRect(visualRect(model()->index(row, 0)));
    return QRect(card.topLeft(), QSize(card.width(), kHeaderHeight));
}

void PanelListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        togglePanel(current.row());
        return;
    }
    QTableView::keyPressEvent(event);
}
