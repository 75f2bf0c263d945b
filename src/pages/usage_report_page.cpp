/*
 * Shows, for a chosen span of days, each material's expected use against what was issued, with the
 * difference and a mark for differences beyond a tolerance percentage, and saves it as an Excel
 * file. The constructor builds a filter row, a busy page and a content page, then queues
 * _loadData, which reads usage::Inputs on a Background worker. A successful read stores the
 * inputs, and rebuild() turns them into a usage::Report at the current tolerance, fills the table
 * model and the note on recipe-less products, then calls showState() to pick the visible page.
 * Changing the tolerance only re-runs rebuild() on the stored inputs, with no new read.
 * _downloadExcel writes a snapshot of the last built report on a worker through ReportExport.
 */
#include "usage_report_page.h"

#include "core/clock.h"
#include "core/dates.h"
#include "database/background.h"
#include "database/recipe_store.h"
#include "export/save_routes.h"
#include "export/workbook_stream.h"
#include "platform/settings_store.h"
#include "report_export.h"
#include "widgets/date_box.h"
#include "widgets/export_progress.h"
#include "widgets/field_limits.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"
#include "widgets/record_table_model.h"
#include "widgets/report_filter.h"
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Settings key for the tolerance: read once in the constructor and written by _applyTolerance when
// the value changes.
const QString kToleranceKey = QStringLiteral("usage/tolerance");

// A row of the report as the table takes it.
Record recordOf(const usage::Row &row)
{
    // The keys must match the field keys given to the RecordTableModel in the constructor.
    // Quantities are stored as formatted text here, while the export writes the raw numbers from
    // usage::Row.
    Record r;
    r.insert(QStringLiteral("material"), row.material);
    r.insert(QStringLiteral("unit"), row.unit);
    r.insert(QStringLiteral("expected"), recipe::qtyText(row.expected));
    r.insert(QStringLiteral("issued"), recipe::qtyText(row.issued));
    r.insert(QStringLiteral("difference"), recipe::qtyText(row.difference));
    r.insert(QStringLiteral("percent"), usage::percentText(row));
    r.insert(QStringLiteral("mark"), usage::markText(row.mark));
    return r;
}

QString daysText(const QDate &from, const QDate &to)
{
    // One day is shown alone; a span becomes "A to B". Only the export's first row uses this text.
    return from == to ? dates::formatDay(from) : dates::formatDay(from) + QStringLiteral(" to ") + dates::formatDay(to);
}

} // namespace

UsageReportPage::UsageReportPage(QWidget *parent)
    : QWidget(parent)
    , m_from(Clock::now().date())
    , m_to(m_from)
    , m_loads(new Background(this))
    , m_exportProgress(new ExportProgress)
    , m_body(new QStackedWidget(this))
    , m_progressPage(new QWidget)
    , m_contentPage(new QWidget)
    , m_fromBox(new DateBox(QStringLiteral("From")))
    , m_toBox(new DateBox(QStringLiteral("To")))
    , m_toleranceField(new LabeledField(QStringLiteral("Tolerance (%)")))
    , m_table(new QTableView)
    , m_empty(new QLabel(QStringLiteral("Nothing was produced or issued on these days")))
    , m_withoutRecipe(new QLabel)
{
    // A stored value that usage::toleranceFromText rejects is ignored, and m_tolerance keeps its
    // initial value.
    if (const std::optional<QString> stored = SettingsStore::value(kToleranceKey)) {
        if (const std::optional<double> t = usage::toleranceFromText(*stored))
            m_tolerance = *t;
    }
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // This column order fixes the indices used below: 0 Material stretches, 1 Unit, 2 to 5 the
    // four figures, 6 the tolerance mark.
    m_model = new RecordTableModel(
        {RecordTableModel::field(QStringLiteral("Material"), QStringLiteral("material")),
         RecordTableModel::field(QStringLiteral("Unit"), QStringLiteral("unit")),
         RecordTableModel::field(QStringLiteral("Expected"), QStringLiteral("expected"), right),
         RecordTableModel::field(QStringLiteral("Issued"), QStringLiteral("issued"), right),
         RecordTableModel::field(QStringLiteral("Difference"), QStringLiteral("difference"), right),
         RecordTableModel::field(QStringLiteral("Difference %"), QStringLiteral("percent"), right),
         RecordTableModel::field(QStringLiteral("Beyond tolerance"), QStringLiteral("mark"))},
        this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new TitleBar(QStringLiteral("Usage"), this, false, this);
    m_download = title->addAction(QStringLiteral("download"), QStringLiteral("Download Excel"));
    QToolButton *refresh = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(m_download, &QToolButton::clicked, this, &UsageReportPage::_downloadExcel);
    connect(refresh, &QToolButton::clicked, this, &UsageReportPage::_loadData);
    layout->addWidget(title);
    layout->addWidget(m_exportProgress);

    auto *filter = new QHBoxLayout;
    filter->setContentsMargins(4, 0, 4, 0);
    auto *clear = new QToolButton;
    // The `clear` button is handed to the shared filter row, and its click is connected further
    // down to reset the days to today.
    filter->addLayout(reportFilterRow(m_fromBox, m_toBox, clear), 1);
    FieldLimits::apply(m_toleranceField->edit(), FieldLimits::kNumber);
    m_toleranceField->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_toleranceField->setText(QString::number(m_tolerance));
    m_toleranceField->setFixedWidth(160);
    filter->addWidget(m_toleranceField, 0, Qt::AlignBottom);
    layout->addLayout(filter);
    layout->addWidget(m_body, 1);

    auto *progressLayout = new QVBoxLayout(m_progressPage);
    auto *ring = new ProgressRing(48);
    ring->setAccessibleName(QStringLiteral("Loading"));
    progressLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_progressPage);

    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(4, 0, 4, 8);
    content->setSpacing(10);
    m_table->setObjectName(QStringLiteral("usageTable"));
    m_table->setAccessibleName(QStringLiteral("Usage"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(38);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setColumnWidth(1, 70);
    // Expected, Issued, Difference and Difference % share one fixed width.
    for (int c = 2; c < 6; ++c)
        m_table->setColumnWidth(c, 115);
    m_table->setColumnWidth(6, 140);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView#usageTable { background: white; alternate-background-color: #F5F6FB; border: 1px solid #DADCE8;"
        " border-radius: 8px; font-size: 14px; selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
        "QTableView#usageTable::item { padding: 0 10px; }"
        "QTableView#usageTable QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
        " font-size: 14px; border: none; border-bottom: 1px solid #C5CAE9; padding: 8px 10px; }"));
    // The object name lets showState() find this inner stack, which switches between the table and
    // the empty message.
    auto *stack = new QStackedWidget;
    stack->setObjectName(QStringLiteral("usageStack"));
    stack->addWidget(m_table);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    stack->addWidget(m_empty);
    content->addWidget(stack, 1);
    m_withoutRecipe->setTextFormat(Qt::PlainText);
    m_withoutRecipe->setWordWrap(true);
    m_withoutRecipe->setStyleSheet(QStringLiteral("color: #B71C1C; font-size: 14px;"));
    // The note can take focus so that a keyboard user can reach its text.
    m_withoutRecipe->setFocusPolicy(Qt::TabFocus);
    content->addWidget(m_withoutRecipe);
    m_body->addWidget(m_contentPage);

    // A From day later than To moves To up to it: with To on the 5th, picking the 8th gives
    // setDays(8th, 8th).
    connect(m_fromBox, &DateBox::clicked, this, [this] {
        pickReportDay(this, m_fromBox, m_from, QStringLiteral("Select From date"),
                      [this](const QDate &day) { setDays(day, std::max(day, m_to)); });
    });
    // A To day earlier than From moves From back to it, the mirror of the From picker.
    connect(m_toBox, &DateBox::clicked, this, [this] {
        pickReportDay(this, m_toBox, m_to, QStringLiteral("Select To date"),
                      [this](const QDate &day) { setDays(std::min(day, m_from), day); });
    });
    // Back to today alone.
    connect(clear, &QToolButton::clicked, this, [this] {
        const QDate today = Clock::now().date();
        setDays(today, today);
    });
    // editingFinished fires on Enter or when focus leaves the field, so the report is not rebuilt
    // on every keystroke.
    connect(m_toleranceField->edit(), &QLineEdit::editingFinished, this, &UsageReportPage::_applyTolerance);

    m_fromBox->setDate(m_from);
    m_toBox->setDate(m_to);
    // The busy page stays until the first read ends.
    m_body->setCurrentWidget(m_progressPage);
    // The screen shows first; the days are read right after. An export still running from an
    // earlier visit shows in the strip again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _loadData();
            ReportExport::resume(this, m_exportProgress);
        },
        Qt::QueuedConnection);
}

bool UsageReportPage::isLoading() const
{
    // Only a running read counts; rebuild() runs on the window thread and is never reported here.
    return m_loads->isBusy();
}

bool UsageReportPage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
}

void UsageReportPage::setDays(const QDate &from, const QDate &to)
{
    // The days are put in order here as well, so From never ends up after To whatever a caller
    // passes.
    m_from = std::min(from, to);
    m_to = std::max(from, to);
    m_fromBox->setDate(m_from);
    m_toBox->setDate(m_to);
    _loadData();
}

void UsageReportPage::_loadData()
{
    // The days are copied so the worker lambda reads no member of the page.
    const QDate from = m_from;
    const QDate to = m_to;
    m_body->setCurrentWidget(m_progressPage);
    m_loads->start<std::shared_ptr<const usage::Inputs>>(
        [from, to](BackgroundJob &job) {
            // The callback lets a cancelled job stop partway through the read. The const shared
            // pointer lets the report and a running export share the inputs.
            return std::make_shared<const usage::Inputs>(
                RecipeStore::readUsage(job.db(), from, to, [&job] { job.checkCancelled(); }));
        },
        [this](std::shared_ptr<const usage::Inputs> inputs) {
            m_loadError.clear();
            m_inputs = std::move(inputs);
            // The new inputs are rebuilt at the tolerance in force now.
            rebuild();
        },
        [this](const QString &error) {
            // The report as last read stays; it feeds no file until a read works again.
            m_loadError = error;
            notify(this, QStringLiteral("Failed: ") + error);
            // m_inputs is left untouched, so a failed refresh keeps the earlier report on screen.
            showState();
        });
}

void UsageReportPage::_applyTolerance()
{
    // Text that usage::toleranceFromText rejects is replaced by the tolerance in use, so the field
    // never shows a value that is not applied.
    const std::optional<double> typed = usage::toleranceFromText(m_toleranceField->text());
    if (!typed) {
        notify(this, QStringLiteral("Please enter a tolerance of 0 or more"));
        m_toleranceField->setText(QString::number(m_tolerance));
        return;
    }
    // An unchanged value causes neither a settings write nor a rebuild.
    if (*typed == m_tolerance)
        return;
    m_tolerance = *typed;
    // The field is rewritten in QString::number form, so text that parses to 5 shows as "5" and
    // matches what is stored.
    m_toleranceField->setText(QString::number(m_tolerance));
    // A failed settings write is reported, but the new tolerance still applies to this screen.
    if (const SettingsStore::Written written = SettingsStore::setValue(kToleranceKey, QString::number(m_tolerance));
        !written)
        notify(this, QStringLiteral("Failed: ") + written.error);
    rebuild();
}

void UsageReportPage::rebuild()
{
    // Nothing has been read yet, so there is no report to build.
    if (!m_inputs) {
        showState();
        return;
    }
    // A new report replaces m_report. An export that already copied the old pointer keeps writing
    // the old report.
    m_report = std::make_shared<const usage::Report>(usage::build(*m_inputs, Decimal::fromDouble(m_tolerance)));
    Records rows;
    rows.reserve(m_report->rows.size());
    for (const usage::Row &row : m_report->rows)
        rows << recordOf(row);
    m_model->setRecords(std::move(rows));
    // The note is empty, and hidden below, when usage::build lists no product in withoutRecipe.
    const QString without = m_report->withoutRecipe.isEmpty()
                                ? QString()
                                : QStringLiteral("Produced without a recipe (not in Expected): ")
                                      + m_report->withoutRecipe.join(QStringLiteral(", "));
    m_withoutRecipe->setText(without);
    m_withoutRecipe->setAccessibleName(without);
    m_withoutRecipe->setVisible(!without.isEmpty());
    showState();
}

void UsageReportPage::showState()
{
    // The busy page returns only while a read runs and nothing has been read before. A refresh
    // over earlier inputs keeps the old figures on view.
    if (m_loads->isBusy() && !m_inputs) {
        m_body->setCurrentWidget(m_progressPage);
        return;
    }
    m_body->setCurrentWidget(m_contentPage);
    auto *stack = m_contentPage->findChild<QStackedWidget *>(QStringLiteral("usageStack"));
    // The message replaces the table only when there is no report or both lists are empty. A
    // report with only recipe-less products still shows the table together with its note.
    const bool empty = !m_report || (m_report->rows.isEmpty() && m_report->withoutRecipe.isEmpty());
    stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_table);
}

void UsageReportPage::_downloadExcel()
{
    // A report that is loading or failed to load is never written out as if it were current.
    if (m_loads->isBusy()) {
        // While a read runs, a download could write figures the read is about to replace.
        notify(this, QStringLiteral("Please wait for the report to load"));
        return;
    }
    if (!m_loadError.isEmpty()) {
        notify(this, QStringLiteral("Failed: ") + m_loadError);
        return;
    }
    // With no report yet, or an export already running for this page, the press does nothing and
    // shows no message.
    if (!m_report || isExporting())
        return;
    QString whyNot;
    // The current time in milliseconds goes into the file name, so each download gets its own
    // name.
    const auto target = SaveRoutes::downloadsTarget(
        QStringLiteral("UsageReport_") + QString::number(Clock::msecsSinceEpoch()), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    ReportExport::Messages messages;
    messages.saved = QStringLiteral("File saved: %1");
    // Everything the worker needs is copied here, so a later rebuild or day change cannot alter a
    // file being written.
    const std::shared_ptr<const usage::Report> report = m_report;
    const QString days = daysText(m_from, m_to);
    const double tolerance = m_tolerance;
    auto work = [report, days, tolerance](BackgroundJob &job, const QString &path) {
        StreamedExport::write(path, [&](WorkbookStream &book) {
            // Progress counts data rows and recipe-less names but not heading rows: 3 rows and 2
            // names give a total of 5.
            const qint64 total = report->rows.size() + report->withoutRecipe.size();
            qint64 done = 0;
            book.appendRow({QStringLiteral("Usage"), days});
            book.appendRow({QStringLiteral("Tolerance %"), tolerance});
            book.appendRow({QStringLiteral("Material"), QStringLiteral("Unit"), QStringLiteral("Expected"),
                            QStringLiteral("Issued"), QStringLiteral("Difference"), QStringLiteral("Difference %"),
                            QStringLiteral("Beyond tolerance")});
            for (const usage::Row &row : report->rows) {
                job.checkCancelled();
                CellRow cells{row.material, row.unit, row.expected.toDouble(), row.issued.toDouble(),
                              row.difference.toDouble()};
                // When usage::percent gives no value, the cell is written as an empty string to
                // keep the mark in its column.
                if (const std::optional<double> p = usage::percent(row))
                    cells << *p;
                else
                    cells << QString();
                cells << usage::markText(row.mark);
                book.appendRow(cells);
                job.progress(++done, total);
            }
            if (!report->withoutRecipe.isEmpty()) {
                // A blank row, then a heading, then one name per row; each name also advances the
                // progress count.
                book.appendRow({QString()});
                book.appendRow({QStringLiteral("Produced without a recipe")});
                for (const QString &name : report->withoutRecipe) {
                    book.appendRow({name});
                    job.progress(++done, total);
                }
            }
        });
    };
    ReportExport::start(this, m_exportProgress, *target, messages, std::move(work));
}
