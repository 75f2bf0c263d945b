#include "raw_material_page.h"

#include "core/clock.h"
#include "core/numtext.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/ingredient_store.h"
#include "export/save_routes.h"
#include "export/workbook_stream.h"
#include "history_rows.h"
#include "paged_rows.h"
#include "report_export.h"
#include "widgets/export_progress.h"
#include "widgets/icon_font.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

// A table over one of the loaded lists; every cell is already text.
class HistoryTableModel : public QAbstractTableModel {
public:
    HistoryTableModel(QStringList headings, std::function<int()> count, std::function<QString(int, int)> cell,
                      QObject *parent)
        : QAbstractTableModel(parent)
        , m_headings(std::move(headings))
        , m_count(std::move(count))
        , m_cell(std::move(cell))
    {
    }

    void reload()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count(); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_headings.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_count() || index.column() >= m_headings.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_cell(index.row(), index.column());
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headings.size())
            return m_headings.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList m_headings;
    std::function<int()> m_count;
    std::function<QString(int, int)> m_cell;
};

// The ingredient issues, read page by page as the table scrolls; every cell is the stored value's
// text (quantities as plain number text).
class IngredientRowsModel : public PagedRows {
public:
    explicit IngredientRowsModel(QObject *parent)
        : PagedRows(4, &IngredientRowsModel::show, parent)
    {
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList headings = {QStringLiteral("Date"), QStringLiteral("Material"),
                                             QStringLiteral("Quantity"), QStringLiteral("Unit")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings.size())
            return headings.at(section);
        return PagedRows::headerData(section, orientation, role);
    }

    static materialhistory::IngredientRow rowOf(const Record &r)
    {
        return {r.value(QStringLiteral("date")).toString(), r.value(QStringLiteral("item_name")).toString(),
                numtext::plain(r.value(QStringLiteral("qty"))), r.value(QStringLiteral("unit")).toString()};
    }

private:
    static QVariant show(const Record &r, int column, int role)
    {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        return materialhistory::ingredientCells(rowOf(r)).value(column);
    }
};

namespace {

QTableView *historyTable(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *table = new QTableView(parent);
    table->setModel(model);
    table->setAccessibleName(name);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of from cell to cell.
    table->setTabKeyNavigation(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->hide();
    // Equal rows: the view lays out any number of rows without measuring each.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(38);
    table->setFrameShape(QFrame::NoFrame);
    table->setStyleSheet(
        QStringLiteral("QTableView { background: white; alternate-background-color: #F5F6FB; font-size: 14px; }"
                       "QTableView::item { padding: 0 12px; border-bottom: 1px solid #ECEDF3; }"
                       "QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold; font-size: 14px;"
                       " padding: 8px 12px; border: none; }"));
    QHeaderView *header = table->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(120);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // At least as wide as the window; narrower than the columns need, it scrolls sideways.
    header->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

QPushButton *downloadButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Download Excel"), parent);
    button->setProperty("raised", true);
    button->setIcon(IconFont::icon(QStringLiteral("download"), Qt::white, 20));
    button->setIconSize(QSize(20, 20));
    button->setAccessibleName(button->text());
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    return button;
}

QWidget *tabPage(QPushButton *button, QTableView *table, QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(button, 0, Qt::AlignRight);
    layout->addWidget(table, 1);
    return page;
}

} // namespace

RawMaterialPage::RawMaterialPage(QWidget *parent)
    : QWidget(parent)
    , m_history(std::make_shared<const materialhistory::History>())
    , m_tabs(new QTabWidget(this))
    , m_materialsModel(new HistoryTableModel(
          {QStringLiteral("Material"), QStringLiteral("Quantity"), QStringLiteral("Unit")},
          [this] { return int(m_history->materials.size()); },
          [this](int row, int column) {
              return materialhistory::materialCells(m_history->materials.at(row)).at(column);
          },
          this))
    , m_ingredientsModel(new IngredientRowsModel(this))
    , m_busy(new QProgressBar(this))
    , m_loads(new Background(this))
    , m_exportProgress(new ExportProgress(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new TitleBar(QStringLiteral("Raw Material & Ingredients History"), this, false, this);
    connect(title->addAction(QStringLiteral("refresh"), QStringLiteral("Reload")), &QToolButton::clicked, this,
            &RawMaterialPage::_loadAll);
    layout->addWidget(title);
    // A thin busy bar while the lists are read in the background.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(4);
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    m_busy->hide();
    layout->addWidget(m_busy);
    layout->addWidget(m_exportProgress);

    m_tabs->setAccessibleName(QStringLiteral("Materials and Ingredients"));
    m_tabs->setDocumentMode(true);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 10px 22px; font-size: 14px; color: #424242; }"
                                         "QTabBar::tab:selected { color: #283593; font-weight: bold;"
                                         " border-bottom: 3px solid #3F51B5; }"));
    m_tabs->addTab(_buildMaterialsTab(), QStringLiteral("Materials Report"));
    m_tabs->addTab(_buildIngredientsTab(), QStringLiteral("Ingredients History"));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs, 1);

    connect(m_ingredientsModel, &PagedRows::loaded, this, [this] { partLoaded(std::nullopt); });
    connect(m_ingredientsModel, &PagedRows::loadFailed, this, [this](const QString &error) { partLoaded(error); });

    // The screen is up before the lists are read. An export still running from an earlier visit
    // shows in the strip again.
    QTimer::singleShot(0, this, [this] {
        _loadAll();
        ReportExport::resume(this, m_exportProgress);
    });
}

QWidget *RawMaterialPage::_buildMaterialsTab()
{
    auto *page = new QWidget;
    m_materialsDownload = downloadButton(page);
    m_materialsTable = historyTable(m_materialsModel, QStringLiteral("Materials Report"), page);
    connect(m_materialsDownload, &QPushButton::clicked, this, &RawMaterialPage::_downloadMaterialsExcel);
    return tabPage(m_materialsDownload, m_materialsTable, page);
}

QWidget *RawMaterialPage::_buildIngredientsTab()
{
    auto *page = new QWidget;
    m_ingredientsDownload = downloadButton(page);
    m_ingredientsTable = historyTable(m_ingredientsModel, QStringLiteral("Ingredients History"), page);
    connect(m_ingredientsDownload, &QPushButton::clicked, this, &RawMaterialPage::_downloadIngredientsExcel);
    return tabPage(m_ingredientsDownload, m_ingredientsTable, page);
}

bool RawMaterialPage::isLoading() const
{
    return m_partsLoading > 0;
}

bool RawMaterialPage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
}

void RawMaterialPage::_loadAll()
{
    m_busy->show();
    // Both lists are read on workers: the materials whole (a catalogue), the ingredient issues
    // as a count and the rows the table shows, the rest as it scrolls.
    m_partsLoading = 2;
    m_partError.reset();
    m_loads->start<std::shared_ptr<const materialhistory::History>>(
        [](BackgroundJob &job) {
            auto history = std::make_shared<materialhistory::History>();
            history->materials = IngredientStore::loadMaterials(job.db());
            return std::shared_ptr<const materialhistory::History>(std::move(history));
        },
        [this](std::shared_ptr<const materialhistory::History> loaded) {
            m_loadedMaterials = std::move(loaded);
            partLoaded(std::nullopt);
        },
        [this](const QString &error) { partLoaded(error); });
    m_ingredientsModel->load(HistoryRows::ingredients());
}

void RawMaterialPage::partLoaded(const std::optional<QString> &error)
{
    if (m_partsLoading == 0)
        return;
    if (error && !m_partError)
        m_partError = error;
    if (--m_partsLoading > 0)
        return;
    m_busy->hide();
    ++m_loadsFinished;
    if (m_partError) {
        // Not reported; the tables keep what they showed, but no file is made from them.
        m_loadError = m_partError;
        ++m_loadsFailed;
        return;
    }
    m_history = std::move(m_loadedMaterials);
    m_loadError.reset();
    m_materialsModel->reload();
    materialhistory::reportCounts(m_history->materials.size(), m_ingredientsModel->count());
}

void RawMaterialPage::_downloadMaterialsExcel()
{
    const std::shared_ptr<const materialhistory::History> history = m_history;
    _saveExcel(materialhistory::materialsFileName(Clock::now()),
               {history->materials.size() + 1,
                [history](BackgroundJob &, const std::function<void(const QStringList &)> &write) {
                    write(materialhistory::materialsHeader());
                    for (const materialhistory::MaterialRow &row : history->materials)
                        write(materialhistory::materialCells(row));
                }},
               m_materialsDownload);
}

void RawMaterialPage::_downloadIngredientsExcel()
{
    // What the table shows: the rows of its last load, read again on the export's worker in one
    // pass, up to the newest issue it counted.
    const auto snapshot = std::dynamic_pointer_cast<const HistoryRows::Snapshot>(m_ingredientsModel->snapshot());
    const qint64 count = snapshot ? snapshot->count() : 0;
    _saveExcel(materialhistory::ingredientsFileName(Clock::now()),
               {count + 1,
                [snapshot](BackgroundJob &job, const std::function<void(const QStringList &)> &write) {
                    write(materialhistory::ingredientsHeader());
                    if (!snapshot)
                        return;
                    qint64 n = 0;
                    snapshot->each(job.db(), [&](const Record &r) {
                        if ((++n & 0xFF) == 0)
                            job.checkCancelled();
                        write(materialhistory::ingredientCells(IngredientRowsModel::rowOf(r)));
                    });
                }},
               m_ingredientsDownload);
}

void RawMaterialPage::_saveExcel(const QString &suggestedName, ExportRows rows, QPushButton *button)
{
    // Lists still being read are not yet the report: no file is made from them.
    if (m_loads->isBusy()) {
        notify(this, QStringLiteral("Please wait: the lists are still loading"));
        return;
    }
    // The tables may still show lists read earlier, but they are not what the file holds now.
    if (m_loadError) {
        notify(this, QStringLiteral("The lists could not be %1: %2; nothing was exported")
                         .arg(m_loadsFinished > m_loadsFailed ? QStringLiteral("reloaded") : QStringLiteral("loaded"),
                              *m_loadError));
        return;
    }
    if (isExporting())
        return; // the running export's strip shows; one at a time
    // Pressed again while its dialog is open, the button must not start a second save.
    button->setEnabled(false);
    const std::optional<QString> chosen = SaveRoutes::saveAsTarget(this, suggestedName);
    button->setEnabled(true);
    if (!chosen)
        return; // cancelled: nothing written, nothing said
    ReportExport::Messages messages;
    messages.saved = QStringLiteral("File saved: %1");
    messages.saveAsRoute = true;
    // Exactly the path the dialog gave, written row by row on a worker.
    auto write = [rows = std::move(rows)](BackgroundJob &job, const QString &path) {
        if (path.isEmpty())
            throw std::runtime_error("No file name");
        job.checkCancelled();
        if (rows.count > WorkbookStream::rowLimit())
            throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
        job.progress(0, rows.count, true);
        StreamedExport::write(path, [&](WorkbookStream &book) {
            qint64 n = 0;
            rows.write(job, [&](const QStringList &texts) {
                for (qsizetype c = 0; c < texts.size(); ++c)
                    book.text(int(c), texts.at(c));
                book.endRow();
                job.progress(++n, rows.count);
            });
            // Fewer rows than counted: the list changed since (rows deleted by hand); the file
            // holds what is there.
            job.progress(n, n, true);
            job.checkCancelled();
        });
    };
    ReportExport::start(this, m_exportProgress, *chosen, messages, std::move(write));
}
