#include "dated_report_page.h"

#include "core/clock.h"
#include "export/save_routes.h"
#include "paged_rows.h"
#include "widgets/date_box.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"
#include "widgets/progress_ring.h"
#include "widgets/report_filter.h"
#include "widgets/title_bar.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

DatedReportPage::DatedReportPage(const Texts &texts, QWidget *parent)
    : QWidget(parent)
    , m_texts(texts)
    , m_body(new QStackedWidget(this))
    , m_progressPage(new QWidget)
    , m_contentPage(new QWidget)
    , m_listStack(new QStackedWidget)
    , m_from(new DateBox(QStringLiteral("From")))
    , m_to(new DateBox(QStringLiteral("To")))
    , m_clear(new QToolButton)
    , m_list(new PanelListView)
    , m_empty(new QLabel(texts.empty))
    , m_rows(new PagedRows(
          1,
          [this](const Record &row, int, int role) -> QVariant {
              switch (role) {
              case PanelListView::TitleRole: return panelTitle(row);
              case PanelListView::SubtitleRole: return panelSubtitle(row);
              case Qt::AccessibleTextRole: return panelTitle(row) + QStringLiteral(", ") + panelSubtitle(row);
              default: return {};
              }
          },
          this))
    , m_exportProgress(new ExportProgress)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new TitleBar(texts.title, this, false, this);
    QToolButton *exportButton = title->addAction(QStringLiteral("download"), texts.exportAction);
    QToolButton *refreshButton = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(exportButton, &QToolButton::clicked, this, [this] { exportShown(); });
    connect(refreshButton, &QToolButton::clicked, this, [this] { reload(); });
    layout->addWidget(title);
    layout->addWidget(m_exportProgress);
    layout->addWidget(m_body, 1);

    auto *progressLayout = new QVBoxLayout(m_progressPage);
    auto *ring = new ProgressRing(48);
    ring->setAccessibleName(QStringLiteral("Loading"));
    progressLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_progressPage);

    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(4, 0, 4, 0);
    content->setSpacing(10);
    content->addLayout(reportFilterRow(m_from, m_to, m_clear));
    connect(m_from, &DateBox::clicked, this, &DatedReportPage::_pickFromDate);
    connect(m_to, &DateBox::clicked, this, &DatedReportPage::_pickToDate);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_days = {};
        _applyFilter();
    });

    m_list->setObjectName(texts.listName);
    m_list->setAccessibleName(texts.listLabel);
    m_list->setModel(m_rows);
    // A row not read yet has nothing to open.
    m_list->setBodyFactory([this](int row) -> QWidget * {
        const Record *read = m_rows->row(row);
        return read ? buildPanel(*read) : nullptr;
    });
    connect(m_rows, &PagedRows::replacing, m_list, &PanelListView::closePanel);
    connect(m_rows, &PagedRows::loaded, this, &DatedReportPage::loadSucceeded);
    connect(m_rows, &PagedRows::loadFailed, this, &DatedReportPage::loadFailed);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    content->addWidget(m_listStack, 1);
    m_body->addWidget(m_contentPage);

    m_body->setCurrentWidget(m_progressPage);
    // The screen shows its progress indicator first; the rows are read right after. An export
    // of this report still running from an earlier visit shows in the strip again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            reload();
            ReportExport::resume(this, m_exportProgress);
        },
        Qt::QueuedConnection);
}

DatedReportPage::~DatedReportPage()
{
    // The report's own part is gone by now: the view lets go of the rows before it could ask
    // for their texts.
    m_list->setModel(nullptr);
}

bool DatedReportPage::isReading() const
{
    // The first load is queued behind the screen's first paint: reading from creation on.
    return m_rows->isLoading() || (m_loading && m_loadError.isEmpty());
}

bool DatedReportPage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
}

int DatedReportPage::shownCount() const
{
    return int(m_rows->count());
}

std::shared_ptr<const PagedSnapshot> DatedReportPage::shownSnapshot() const
{
    return m_rows->snapshot();
}

QTableView *DatedReportPage::linesTable(QWidget *body, QAbstractItemModel *model, const QString &name,
                                        const QString &label, int rows)
{
    constexpr int kRowHeight = 34;
    auto *table = new QTableView(body);
    table->setObjectName(name);
    table->setAccessibleName(label);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    for (int c = 1; c < model->columnCount(); ++c)
        table->setColumnWidth(c, 140);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setStyleSheet(
        QStringLiteral("QTableView { border: 1px solid #E0E0E0; border-radius: 4px; font-size: 14px; }"
                       "QHeaderView::section { background: #F5F5F5; border: none; border-bottom: 1px solid #E0E0E0;"
                       " padding: 6px 10px; font-weight: bold; color: #424242; }"
                       "QTableView::item { padding-left: 10px; padding-right: 10px; border: none; }"));
    table->setFixedHeight(header->sizeHint().height() + rows * kRowHeight + 2);
    return table;
}

void DatedReportPage::loadRows()
{
    m_loading = true;
    showState();
    read(true);
}

void DatedReportPage::read(bool keepPlace)
{
    qint64 first = 0;
    int visible = PagedRows::kPageRows;
    m_scrollTo = 0;
    if (keepPlace && m_rows->count() > 0) {
        // The rows in view now are read with the count, so the list comes back where it was.
        const int rowHeight = PanelListView::kRowHeight;
        first = std::max(0, m_list->rowAt(0));
        visible = m_list->viewport()->height() / rowHeight + 2;
        m_scrollTo = m_list->verticalScrollBar()->value();
    }
    m_rows->load(source(m_days), first, visible);
}

void DatedReportPage::loadSucceeded()
{
    m_loadError.clear();
    m_loading = false;
    m_loaded = true;
    m_from->setDate(m_days.from);
    m_to->setDate(m_days.to);
    showState();
    // Panels are closed after a load, so rows have their one height and the place maps back.
    m_list->doItemsLayout();
    m_list->verticalScrollBar()->setValue(m_scrollTo);
}

void DatedReportPage::loadFailed(const QString &error)
{
    // The list as last loaded stays on screen; it feeds no file until a load works again.
    m_loadError = error;
    if (m_texts.sayLoadFailure)
        notify(this, QStringLiteral("Failed: ") + error);
    if (m_loaded || !m_texts.indicatorUntilLoaded) {
        m_loading = false;
        showState();
    }
}

void DatedReportPage::_applyFilter()
{
    m_from->setDate(m_days.from);
    m_to->setDate(m_days.to);
    // The rows for these days replace the list when they are in, from its top; a load under way
    // is replaced by this one.
    read(false);
}

void DatedReportPage::showState()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_progressPage);
        return;
    }
    m_body->setCurrentWidget(m_contentPage);
    m_listStack->setCurrentWidget(m_rows->count() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
}

void DatedReportPage::_pickFromDate()
{
    pickDay(m_from, m_days.from, QStringLiteral("Select From date"));
}

void DatedReportPage::_pickToDate()
{
    pickDay(m_to, m_days.to, QStringLiteral("Select To date"));
}

void DatedReportPage::pickDay(DateBox *box, std::optional<QDate> &day, const QString &title)
{
    // `day` is a member of this page, and the picker never answers once the page is gone.
    pickReportDay(this, box, day, title, [this, &day](const QDate &picked) {
        day = picked;
        _applyFilter();
    });
}

void DatedReportPage::exportToDownloads(const QString &baseName, const QString &saved, ReportExport::Work work)
{
    // A list that is loading or failed to load is never written out as if it were the report.
    if (isReading()) {
        notify(this, m_texts.stillLoading);
        return;
    }
    if (!m_loadError.isEmpty()) {
        notify(this, QStringLiteral("Failed: ") + m_loadError);
        return;
    }
    if (!m_rows->snapshot())
        return; // nothing was ever read: there is no list to write
    if (isExporting())
        return; // the running export's strip shows; one at a time
    QString whyNot;
    const auto target = SaveRoutes::downloadsTarget(baseName + QString::number(Clock::msecsSinceEpoch()), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    ReportExport::Messages messages;
    messages.saved = saved;
    ReportExport::start(this, m_exportProgress, *target, messages, std::move(work));
}
