#include "purchase_report_page.h"

#include "core/clock.h"
#include "database/db_helper.h"
#include "database/purchase_store.h"
#include "export/save_routes.h"
#include "export/workbook.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/icon_font.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"
#include "widgets/progress_ring.h"
#include "widgets/title_bar.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace purchasereport;

// The shown purchases as card headers; rows are positions in the shown list.
class PurchaseReportListModel : public QAbstractListModel {
public:
    PurchaseReportListModel(const Report &report, const std::vector<int> &shown, QObject *parent)
        : QAbstractListModel(parent)
        , m_report(report)
        , m_shown(shown)
    {
    }

    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= m_shown.size())
            return {};
        const Purchase &p = m_report.purchases[size_t(m_shown[size_t(index.row())])];
        switch (role) {
        case PanelListView::TitleRole: return cardTitle(p);
        case PanelListView::SubtitleRole: return cardDate(p);
        case Qt::AccessibleTextRole: return cardTitle(p) + QStringLiteral(", ") + cardDate(p);
        default: return {};
        }
    }

private:
    const Report &m_report;
    const std::vector<int> &m_shown;
};

namespace {

// One purchase's lines as its card's table shows them.
class LineTableModel : public QAbstractTableModel {
public:
    LineTableModel(const Report &report, const Purchase &purchase, QObject *parent)
        : QAbstractTableModel(parent)
        , m_report(report)
        , m_purchase(purchase)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_purchase.lineCount);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_purchase.lineCount)
            return {};
        if (role == Qt::TextAlignmentRole)
            return int(index.column() == 1 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const Line &line = m_report.line(m_purchase, index.row());
        switch (index.column()) {
        case 0: return shownMaterial(line);
        case 1: return shownQty(line);
        default: return shownUnit(line);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return QStringList{QStringLiteral("Material"), QStringLiteral("Qty"), QStringLiteral("Unit")}.value(section);
        if (role == Qt::TextAlignmentRole)
            return int(section == 1 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

private:
    const Report &m_report;
    // A copy: the card outlives nothing, but a reload must never leave it pointing into freed rows.
    const Purchase m_purchase;
};

} // namespace

PurchaseReportPage::PurchaseReportPage(QWidget *parent)
    : QWidget(parent)
    , m_body(new QStackedWidget(this))
    , m_progressPage(new QWidget)
    , m_contentPage(new QWidget)
    , m_listStack(new QStackedWidget)
    , m_from(new DateBox(QStringLiteral("From")))
    , m_to(new DateBox(QStringLiteral("To")))
    , m_clear(new QToolButton)
    , m_list(new PanelListView)
    , m_empty(new QLabel(QStringLiteral("No purchases found")))
    , m_model(new PurchaseReportListModel(m_report, m_shown, this))
{
    setObjectName(QStringLiteral("purchaseReportPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new TitleBar(QStringLiteral("Purchase Report"), this, false, this);
    QToolButton *download = title->addAction(QStringLiteral("download"), QStringLiteral("Download Excel"));
    QToolButton *refresh = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(download, &QToolButton::clicked, this, &PurchaseReportPage::_downloadExcel);
    connect(refresh, &QToolButton::clicked, this, &PurchaseReportPage::_load);
    layout->addWidget(title);
    layout->addWidget(m_body, 1);

    auto *progressLayout = new QVBoxLayout(m_progressPage);
    auto *ring = new ProgressRing(48);
    ring->setAccessibleName(QStringLiteral("Loading"));
    progressLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_progressPage);

    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(4, 0, 4, 0);
    content->setSpacing(10);
    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(16);
    filterRow->addWidget(m_from, 1);
    filterRow->addWidget(m_to, 1);
    m_clear->setIcon(IconFont::icon(QStringLiteral("clear"), QColor(0x42, 0x42, 0x42), 24));
    m_clear->setIconSize(QSize(24, 24));
    m_clear->setFixedSize(44, 44);
    m_clear->setToolTip(QStringLiteral("Clear Filter"));
    m_clear->setAccessibleName(QStringLiteral("Clear Filter"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; }"
                                          "QToolButton:hover, QToolButton:focus { background: #E8EAF6; }"));
    filterRow->addWidget(m_clear, 0, Qt::AlignBottom);
    content->addLayout(filterRow);
    connect(m_from, &DateBox::clicked, this, &PurchaseReportPage::_pickFromDate);
    connect(m_to, &DateBox::clicked, this, &PurchaseReportPage::_pickToDate);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_filter = {};
        _applyFilter();
    });

    m_list->setObjectName(QStringLiteral("purchaseList"));
    m_list->setAccessibleName(QStringLiteral("Purchases"));
    m_list->setModel(m_model);
    m_list->setBodyFactory([this](int row) { return _buildCard(row); });
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    content->addWidget(m_listStack, 1);
    m_body->addWidget(m_contentPage);

    m_body->setCurrentWidget(m_progressPage);
    // The progress indicator shows first; the purchases are read right after.
    QMetaObject::invokeMethod(this, &PurchaseReportPage::_load, Qt::QueuedConnection);
}

PurchaseReportPage::~PurchaseReportPage()
{
    // The view lets go of the model before the lists it reads are gone.
    m_list->setModel(nullptr);
}

void PurchaseReportPage::_load()
{
    m_loading = true;
    _showState();
    if (isVisible())
        m_body->repaint();
    // The old rows go first, so that a reload never holds two copies of the history.
    m_list->closePanel();
    m_model->beginChange();
    m_shown.clear();
    m_report = {};
    m_model->endChange();
    m_loadError.clear();
    try {
        m_report = PurchaseStore::loadReport(DBHelper::database());
    } catch (const DbError &e) {
        m_report = {};
        m_loadError = e.text();
        notify(this, QStringLiteral("Failed: ") + m_loadError);
    }
    m_loading = false;
    _applyFilter();
}

void PurchaseReportPage::_applyFilter()
{
    m_from->setDate(m_filter.from);
    m_to->setDate(m_filter.to);
    if (m_loading)
        return;
    m_list->closePanel();
    m_model->beginChange();
    m_shown = shownPurchases(m_report, m_filter);
    m_model->endChange();
    _showState();
}

void PurchaseReportPage::_showState()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_progressPage);
        return;
    }
    m_body->setCurrentWidget(m_contentPage);
    m_listStack->setCurrentWidget(m_shown.empty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void PurchaseReportPage::_pickFromDate()
{
    // Disabled while its dialog is open, so that a second click cannot open another.
    m_from->setEnabled(false);
    const auto day =
        DatePicker::pick(this, {QDate(2000, 1, 1), QDate(2100, 1, 1), m_filter.from.value_or(Clock::now().date()),
                                QStringLiteral("Select From date")});
    m_from->setEnabled(true);
    if (!day)
        return;
    m_filter.from = *day;
    _applyFilter();
}

void PurchaseReportPage::_pickToDate()
{
    m_to->setEnabled(false);
    const auto day =
        DatePicker::pick(this, {QDate(2000, 1, 1), QDate(2100, 1, 1), m_filter.to.value_or(Clock::now().date()),
                                QStringLiteral("Select To date")});
    m_to->setEnabled(true);
    if (!day)
        return;
    m_filter.to = *day;
    _applyFilter();
}

QWidget *PurchaseReportPage::_buildCard(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return nullptr;
    const Purchase &purchase = m_report.purchases[size_t(m_shown[size_t(row)])];

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 10, 0, 4);
    layout->setSpacing(8);
    auto *table = new QTableView(body);
    table->setObjectName(QStringLiteral("purchaseLines"));
    table->setAccessibleName(QStringLiteral("Purchase lines"));
    table->setModel(new LineTableModel(m_report, purchase, table));
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(34);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    table->setColumnWidth(1, 140);
    table->setColumnWidth(2, 140);
    // Names keep some room: narrower than that, the table scrolls sideways inside the card.
    header->setMinimumSectionSize(100);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setStyleSheet(
        QStringLiteral("QTableView { border: 1px solid #E0E0E0; border-radius: 4px; font-size: 14px; }"
                       "QHeaderView::section { background: #F5F5F5; border: none; border-bottom: 1px solid #E0E0E0;"
                       " padding: 6px 10px; font-weight: bold; color: #424242; }"
                       "QTableView::item { padding-left: 10px; padding-right: 10px; border: none; }"));
    // The whole table shows: the list around it scrolls, not the table. Room for the sideways
    // scroll bar only while the card is too narrow for the columns.
    const int rowsHeight = header->sizeHint().height() + int(purchase.lineCount) * 34 + 2;
    table->setFixedHeight(rowsHeight);
    connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, body, [this, table, rowsHeight](int, int max) {
        const int height = rowsHeight + (max > 0 ? table->horizontalScrollBar()->sizeHint().height() : 0);
        if (table->height() != height) {
            table->setFixedHeight(height);
            m_list->updateOpenHeight();
        }
    });
    layout->addWidget(table);
    return body;
}

void PurchaseReportPage::_downloadExcel()
{
    if (m_loading)
        return;
    // What failed to load is not a report: a file of it would pass for an empty one.
    if (!m_loadError.isEmpty()) {
        notify(this, QStringLiteral("Failed: ") + m_loadError);
        return;
    }
    QByteArray bytes;
    try {
        Workbook workbook;
        Sheet &sheet = workbook.sheet(workbook.defaultSheetName());
        const auto textRow = [](const QStringList &texts) {
            CellRow row;
            row.reserve(texts.size());
            for (const QString &t : texts)
                row.append(t);
            return row;
        };
        sheet.appendRow(textRow(exportHeader()));
        for (int i : m_shown) {
            for (const QStringList &texts : exportRows(m_report, m_report.purchases[size_t(i)]))
                sheet.appendRow(textRow(texts));
        }
        bytes = workbook.encode();
    } catch (const std::exception &e) {
        notify(this, QStringLiteral("Failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The Downloads route says nothing either way; the file is there or it is not.
    SaveRoutes::toDownloads(QStringLiteral("purchase_report_") + QString::number(Clock::msecsSinceEpoch()), bytes);
}
