#include "purchase_report_page.h"

#include "core/clock.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/purchase_store.h"
#include "export/save_routes.h"
#include "export/workbook_stream.h"
#include "widgets/date_box.h"
#include "widgets/export_progress.h"
#include "widgets/icon_font.h"
#include "widgets/report_filter.h"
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
#include <algorithm>
#include <stdexcept>

using namespace purchasereport;

// The shown purchases as card headers; rows are positions in the shown list.
class PurchaseReportListModel : public QAbstractListModel {
public:
    PurchaseReportListModel(const std::shared_ptr<const Report> &report, const std::vector<int> &shown,
                            QObject *parent)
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
        const Purchase &p = m_report->purchases[size_t(m_shown[size_t(index.row())])];
        switch (role) {
        case PanelListView::TitleRole: return cardTitle(p);
        case PanelListView::SubtitleRole: return cardDate(p);
        case Qt::AccessibleTextRole: return cardTitle(p) + QStringLiteral(", ") + cardDate(p);
        default: return {};
        }
    }

private:
    const std::shared_ptr<const Report> &m_report;
    const std::vector<int> &m_shown;
};

namespace {

// One purchase's lines as its card's table shows them.
class LineTableModel : public QAbstractTableModel {
public:
    LineTableModel(std::shared_ptr<const Report> report, const Purchase &purchase, QObject *parent)
        : QAbstractTableModel(parent)
        , m_report(std::move(report))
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
        const Line &line = m_report->line(m_purchase, index.row());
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
    // Shared: a reload must never leave an open card pointing into freed rows.
    const std::shared_ptr<const Report> m_report;
    const Purchase m_purchase;
};

} // namespace

PurchaseReportPage::PurchaseReportPage(QWidget *parent)
    : QWidget(parent)
    , m_report(std::make_shared<const Report>())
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
    , m_loads(new Background(this))
    , m_exports(new Background(this))
    , m_exportProgress(new ExportProgress)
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
    layout->addWidget(m_exportProgress);
    layout->addWidget(m_body, 1);
    connect(m_exportProgress, &ExportProgress::cancelRequested, this, [this] {
        m_exports->cancel();
        m_exportProgress->end();
        notify(this, QStringLiteral("Export cancelled"));
    });
    m_exports->setProgressHandler(
        [this](qint64 written, qint64 total) { m_exportProgress->setProgress(written, total); });

    auto *progressLayout = new QVBoxLayout(m_progressPage);
    auto *ring = new ProgressRing(48);
    ring->setAccessibleName(QStringLiteral("Loading"));
    progressLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_progressPage);

    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(4, 0, 4, 0);
    content->setSpacing(10);
    content->addLayout(reportFilterRow(m_from, m_to, m_clear));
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

bool PurchaseReportPage::isExporting() const
{
    return m_exports->isBusy();
}

void PurchaseReportPage::_load()
{
    m_loading = true;
    _showState();
    // The old rows go first, so that a reload never holds two copies of the history (an export
    // under way keeps its own).
    m_list->closePanel();
    m_model->beginChange();
    m_shown.clear();
    m_report = std::make_shared<const Report>();
    m_model->endChange();
    m_loadError.clear();
    // Read on a worker thread: years of purchases take longer than a window may stand still.
    m_loads->start<std::shared_ptr<const Report>>(
        [](BackgroundJob &job) { return std::make_shared<const Report>(PurchaseStore::loadReport(job.db())); },
        [this](std::shared_ptr<const Report> report) {
            m_model->beginChange();
            m_report = std::move(report);
            m_model->endChange();
            m_loading = false;
            _applyFilter();
        },
        [this](const QString &error) {
            m_loadError = error;
            notify(this, QStringLiteral("Failed: ") + m_loadError);
            m_loading = false;
            _applyFilter();
        });
}

void PurchaseReportPage::_applyFilter()
{
    m_from->setDate(m_filter.from);
    m_to->setDate(m_filter.to);
    if (m_loading)
        return;
    m_list->closePanel();
    m_model->beginChange();
    m_shown = shownPurchases(*m_report, m_filter);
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
    pickReportDay(this, m_from, m_filter.from, QStringLiteral("Select From date"), [this](const QDate &day) {
        m_filter.from = day;
        _applyFilter();
    });
}

void PurchaseReportPage::_pickToDate()
{
    pickReportDay(this, m_to, m_filter.to, QStringLiteral("Select To date"), [this](const QDate &day) {
        m_filter.to = day;
        _applyFilter();
    });
}

QWidget *PurchaseReportPage::_buildCard(int row)
{
    if (row < 0 || size_t(row) >= m_shown.size())
        return nullptr;
    const Purchase &purchase = m_report->purchases[size_t(m_shown[size_t(row)])];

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

void PurchaseReportPage::writeExport(const Report &report, const std::vector<int> &shown, const QString &path,
                                     BackgroundJob &job)
{
    job.checkCancelled();
    // Rows to write, counted first: an export that cannot fit in a sheet is refused before
    // anything is written. A purchase without lines still takes one row.
    qint64 total = 1;
    for (int i : shown)
        total += std::max<qint64>(report.purchases[size_t(i)].lineCount, 1);
    if (total > WorkbookStream::rowLimit())
        throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
    job.progress(0, total, true);
    StreamedExport::write(path, [&](WorkbookStream &book) {
        const auto textRow = [&book](const QStringList &texts) {
            try {
                for (qsizetype c = 0; c < texts.size(); ++c)
                    book.text(int(c), texts.at(c));
                book.endRow();
            } catch (const std::runtime_error &e) {
                // A cell the workbook cannot hold is said; only the file's own write stays silent.
                throw std::runtime_error(std::string("Failed: ") + e.what());
            }
        };
        textRow(exportHeader());
        qint64 written = 1;
        for (int i : shown) {
            job.checkCancelled();
            for (const QStringList &texts : exportRows(report, report.purchases[size_t(i)])) {
                textRow(texts);
                ++written;
            }
            job.progress(written, total);
        }
        job.progress(written, total, true);
        job.checkCancelled();
    });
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
    if (m_exports->isBusy())
        return; // the running export's strip shows; one at a time
    QString whyNot;
    const auto target = SaveRoutes::downloadsTarget(
        QStringLiteral("purchase_report_") + QString::number(Clock::msecsSinceEpoch()), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    m_exportProgress->begin();
    const QString path = *target;
    // The purchases as shown now; a reload meanwhile replaces the screen's report, not this one.
    m_exports->start<bool>(
        [report = m_report, shown = m_shown, path](BackgroundJob &job) {
            writeExport(*report, shown, path, job);
            return true;
        },
        [this](bool) {
            // The Downloads route says nothing either way; the file is there or it is not.
            m_exportProgress->end();
        },
        [this](const QString &error) {
            m_exportProgress->end();
            // A file that could not be written ends the export without a message; a refusal says why.
            if (error.startsWith(QLatin1String("Failed: ")))
                notify(this, error);
        });
}
