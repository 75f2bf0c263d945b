#include "dated_report_page.h"

#include "core/clock.h"
#include "export/save_routes.h"
#include "widgets/date_box.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"
#include "widgets/progress_ring.h"
#include "widgets/report_filter.h"
#include "widgets/title_bar.h"

#include <QAbstractListModel>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// The shown rows as panel headers, read from the page.
class DatedReportPage::ListModel : public QAbstractListModel {
public:
    explicit ListModel(DatedReportPage *page)
        : QAbstractListModel(page)
        , m_page(page)
    {
    }

    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_page->m_rows; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_page->m_rows)
            return {};
        switch (role) {
        case PanelListView::TitleRole: return m_page->panelTitle(index.row());
        case PanelListView::SubtitleRole: return m_page->panelSubtitle(index.row());
        case Qt::AccessibleTextRole:
            return m_page->panelTitle(index.row()) + QStringLiteral(", ") + m_page->panelSubtitle(index.row());
        default: return {};
        }
    }

private:
    DatedReportPage *m_page;
};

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
    , m_model(new ListModel(this))
    , m_loads(new Background(this))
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
    m_list->setModel(m_model);
    m_list->setBodyFactory([this](int row) { return buildPanel(row); });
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
    // The report's own lists are gone by now: the view lets go of the model before it could ask.
    m_model->beginChange();
    m_rows = 0;
    m_model->endChange();
    m_list->setModel(nullptr);
}

bool DatedReportPage::isReading() const
{
    // The first load is queued behind the screen's first paint: reading from creation on.
    return m_loads->isBusy() || (m_loading && m_loadError.isEmpty());
}

bool DatedReportPage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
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

void DatedReportPage::changeLists(const std::function<void()> &change)
{
    m_model->beginChange();
    change();
    m_rows = shownRows();
    m_model->endChange();
}

void DatedReportPage::beginLoad()
{
    m_loading = true;
    showState();
}

void DatedReportPage::loadSucceeded()
{
    m_loadError.clear();
    m_loading = false;
    m_loaded = true;
    m_from->setDate(m_days.from);
    m_to->setDate(m_days.to);
    showState();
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
    if (m_loading || !m_loaded)
        return;
    changeLists([this] { refilter(); });
    showState();
}

void DatedReportPage::showState()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_progressPage);
        return;
    }
    m_body->setCurrentWidget(m_contentPage);
    m_listStack->setCurrentWidget(m_rows == 0 ? static_cast<QWidget *>(m_empty) : m_list);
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
