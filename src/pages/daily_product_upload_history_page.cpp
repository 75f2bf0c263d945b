/*
 * Lists the production entries in a list view whose rows a paged model reads on a worker, with a
 * delegate painting each entry and a date-range picker narrowing what is read. The constructor
 * builds the filter header, a busy bar and a stack holding the empty text and the list, then
 * starts the first read. _fetchHistory shows the busy bar and hands the current range to the
 * model. The model's loaded signal hides the bar, scrolls to the top and chooses the empty text or
 * the list; a failed load only hides the bar. Choosing a range in the picker stores it, shows it
 * in two labels and reads again.
 */
#include "daily_product_upload_history_page.h"

#include "core/clock.h"
#include "core/upload_history.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "history_rows.h"
#include "widgets/date_pickers.h"
#include "widgets/icon_font.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <vector>

namespace {

// The height of every entry, returned by the delegate's sizeHint: the title sits at top+10 to 34,
// the quantity at 34 to 54 and the date at 54 to 74, leaving 10 px above the divider.
constexpr int kEntryHeight = 84;
// Roles above Qt::UserRole so they never collide with Qt's own; these carry the entry's two lower
// lines.
constexpr int QtyRole = Qt::UserRole + 1;
constexpr int DateRole = Qt::UserRole + 2;

} // namespace

namespace {
// The whole entry as one text, which data() reads to build what a screen reader hears.
constexpr int EntryTextRole = Qt::UserRole + 3;
} // namespace

// The history as the list shows it, read page by page; texts are made when a row is drawn. A
// screen reader hears each entry with its position.
class UploadHistoryModel : public PagedRows {
public:
    // Passes show as the function that turns a read record into a role's value.
    explicit UploadHistoryModel(QObject *parent)
        : PagedRows(1, &UploadHistoryModel::show, parent)
    {
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Every role but the accessible text is answered by the paged base as usual.
        if (role != Qt::AccessibleTextRole)
            return PagedRows::data(index, role);
        const QVariant text = PagedRows::data(index, EntryTextRole);
        // With no entry text from the base, no accessible text is given, rather than a position
        // with nothing after it.
        if (!text.isValid())
            return {};
        // For example, the row at index 4 reads "5. " followed by its name, quantity and date.
        return QString::number(index.row() + 1) + QStringLiteral(". ") + text.toString();
    }

private:
    // Takes the name, quantity and date fields from the record; the column argument is not used,
    // and any other role gets an empty QVariant.
    static QVariant show(const Record &row, int, int role)
    {
        const QString name = row.value(QStringLiteral("product_name")).toString();
        const QVariant qty = row.value(QStringLiteral("qty_added"));
        const QString date = row.value(QStringLiteral("date")).toString();
        switch (role) {
        case Qt::DisplayRole: return name;
        case QtyRole: return uploadhistory::qtyAddedText(qty);
        case DateRole: return uploadhistory::dateText(date);
        case EntryTextRole:
            return name + QStringLiteral(", ") + uploadhistory::qtyAddedText(qty) + QStringLiteral(", ")
                   + uploadhistory::dateText(date);
        default: return {};
        }
    }
};

namespace {

// One entry: the position in a circle, the product as title, quantity and moment below, a divider.
class HistoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Saved here and restored at the end, so the pens, brushes and fonts set below do not leak
        // into the next entry.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, QColor(0xF5, 0xF6, 0xFC));

        // A 40 px circle, 12 px in from the left and centred on the row's middle.
        const QRect circle(r.left() + 12, r.center().y() - 20, 40, 40);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xC5, 0xCA, 0xE9));
        p->drawEllipse(circle);
        QFont numberFont = option.font;
        // From position 10000 on, five digits are drawn at 11 px instead of 15 so they fit inside
        // the 40 px circle.
        numberFont.setPixelSize(index.row() + 1 >= 10000 ? 11 : 15);
        numberFont.setBold(true);
        p->setFont(numberFont);
        p->setPen(QColor(0x1A, 0x23, 0x7E));
        p->drawText(circle, Qt::AlignCenter, QString::number(index.row() + 1));

        // The text column starts 18 px right of the circle and keeps 12 px free at the right edge.
        const int left = circle.right() + 18;
        const int width = r.right() - left - 12;
        QFont title = option.font;
        title.setPixelSize(16);
        title.setBold(true);
        p->setFont(title);
        p->setPen(QColor(0x21, 0x21, 0x21));
        // A long product name is cut with an ellipsis at the column's width rather than running
        // past it.
        p->drawText(QRect(left, r.top() + 10, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        QFont sub = option.font;
        sub.setPixelSize(14);
        p->setFont(sub);
        p->setPen(QColor(0x61, 0x61, 0x61));
        p->drawText(QRect(left, r.top() + 34, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(QtyRole).toString());
        p->drawText(QRect(left, r.top() + 54, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(DateRole).toString());

        // The light divider along the entry's bottom edge.
        p->setPen(QColor(0xE0, 0xE0, 0xE0));
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {300, kEntryHeight}; }
};

} // namespace

DailyProductUploadHistoryPage::DailyProductUploadHistoryPage(QWidget *parent)
    : QWidget(parent)
    , m_filterButton(new QPushButton(QStringLiteral("Filter by Date")))
    , m_fromLabel(new QLabel)
    , m_toLabel(new QLabel)
    , m_listStack(new QStackedWidget)
    , m_list(new QListView)
    , m_empty(new QLabel(QStringLiteral("No history found")))
    , m_model(new UploadHistoryModel(this))
    , m_busy(new QProgressBar)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    m_filterButton->setProperty("raised", true);
    m_filterButton->setIcon(IconFont::icon(QStringLiteral("date_range"), Qt::white, 20));
    m_filterButton->setIconSize(QSize(20, 20));
    m_filterButton->setCursor(Qt::PointingHandCursor);
    connect(m_filterButton, &QPushButton::clicked, this, &DailyProductUploadHistoryPage::_selectDateRange);
    header->addWidget(m_filterButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addStretch(1);
    auto *rangeLines = new QVBoxLayout;
    rangeLines->setSpacing(2);
    for (QLabel *label : {m_fromLabel, m_toLabel}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: #283593; font-size: 14px;"));
        label->hide();
        rangeLines->addWidget(label);
    }
    header->addLayout(rangeLines);
    layout->addLayout(header);
    layout->addSpacing(16);

    auto *heading = new QLabel(QStringLiteral("Daily Product Upload History"));
    QFont headingFont = heading->font();
    headingFont.setPointSize(20);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: #212121;"));
    layout->addWidget(heading);
    layout->addSpacing(8);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    layout->addWidget(divider);
    // A thin busy bar while the list is read in the background.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(4);
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    m_busy->hide();
    layout->addWidget(m_busy);

    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setAccessibleName(QStringLiteral("Daily Product Upload History"));
    m_list->setModel(m_model);
    // Parented to the list, so the delegate goes when the list does.
    m_list->setItemDelegate(new HistoryDelegate(m_list));
    // Equal rows: the view lays out any number of entries without asking each for its size.
    m_list->setUniformItemSizes(true);
    // The list only shows entries: nothing can be selected or edited.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse tracking lets the hover state reach the delegate, which fills the hovered entry.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    // The empty text is added first, so it is what the stack shows until the first load has
    // finished.
    m_listStack->addWidget(m_empty);
    m_listStack->addWidget(m_list);
    layout->addWidget(m_listStack, 1);

    connect(m_model, &PagedRows::loaded, this, [this] {
        m_busy->hide();
        m_list->scrollToTop();
        // The cast gives both branches of the conditional the same type.
        m_listStack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
    });
    // The previous rows stay.
    connect(m_model, &PagedRows::loadFailed, this, [this] { m_busy->hide(); });
    // The first read starts here, while no range has been picked.
    _fetchHistory();
}

DailyProductUploadHistoryPage::~DailyProductUploadHistoryPage() = default;

QString DailyProductUploadHistoryPage::formatDate(const QString &iso)
{
    return uploadhistory::formatDate(iso);
}

// Answered by the model, which does the reading.
bool DailyProductUploadHistoryPage::isLoading() const
{
    return m_model->isLoading();
}

void DailyProductUploadHistoryPage::_fetchHistory()
{
    // The count and the first screen of rows, read on a worker; the rest as the list scrolls.
    m_busy->show();
    // Each call hands the model a new source for the current range; with no range picked it is
    // std::nullopt.
    m_model->load(HistoryRows::production(m_range));
}

void DailyProductUploadHistoryPage::_selectDateRange()
{
    // Carries 2020-01-01, today's date from Clock, no initial range and the picker's title.
    DateRangePicker::Request request{QDate(2020, 1, 1), Clock::now().date(), std::nullopt,
                                     QStringLiteral("Select date range")};
    // A range already picked is offered as the picker's starting choice.
    if (m_range)
        request.initial = DateRangePicker::Range{m_range->first, m_range->second};
    // Disabled while its picker is open, so that a second press cannot open another; the picker
    // does not hold the press itself.
    const bool hadFocus = m_filterButton->hasFocus();
    m_filterButton->setEnabled(false);
    // The picker answers once, through this callback, with the chosen range or nothing.
    DateRangePicker::open(this, request, [this, hadFocus](const std::optional<DateRangePicker::Range> &chosen) {
        m_filterButton->setEnabled(true);
        // Disabling the button took its focus away; it is handed back only if the button had it
        // when pressed.
        if (hadFocus)
            m_filterButton->setFocus(Qt::OtherFocusReason);
        // A cancelled picker leaves the range, the labels and the list as they were.
        if (!chosen)
            return;
        // The range is stored before the read, since _fetchHistory reads it; the labels appear the
        // first time a range is picked.
        m_range = std::make_pair(chosen->start, chosen->end);
        m_fromLabel->setText(QStringLiteral("From: ") + chosen->start.toString(QStringLiteral("yyyy-MM-dd")));
        m_toLabel->setText(QStringLiteral("To: ") + chosen->end.toString(QStringLiteral("yyyy-MM-dd")));
        m_fromLabel->show();
        m_toLabel->show();
        _fetchHistory();
    });
}
