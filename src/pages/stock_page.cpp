#include "stock_page.h"

#include "core/numtext.h"
#include "core/reorder.h"
#include "core/stock_line.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/server_events.h"
#include "export/save_routes.h"
#include "export/workbook_stream.h"
#include "report_export.h"
#include "widgets/accessible_table.h"
#include "widgets/card.h"
#include "widgets/export_progress.h"
#include "widgets/icon_font.h"
#include "widgets/live_rows.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace {

enum Column { IdColumn, ProductColumn, QtyColumn, PriceColumn, ValueColumn, ActionsColumn, ColumnCount };
static_assert(ActionsColumn == StockPage::ActionsColumn);

const QColor kDeleteColour(0xD3, 0x2F, 0x2F);
constexpr int kDeleteSize = 34;

QString headingOf(int column)
{
    static const QStringList headings = {QStringLiteral("ID"),    QStringLiteral("Product"), QStringLiteral("Qty"),
                                         QStringLiteral("Price"), QStringLiteral("Value"),   QStringLiteral("Actions")};
    return headings.value(column);
}

// Whole numbers go out as integers; one too large for that stays a (whole) real.
Cell wholeCell(double whole)
{
    if (std::isfinite(whole) && std::fabs(whole) < 9.0e18)
        return qint64(whole);
    return whole;
}

// Cells without the item view's own focus frame: the focus mark is the current row's Delete button.
class StockCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// Paints each row's Delete button in the Actions column and reports clicks on it, so a reload
// builds no widget per row. The current row's button carries the focus mark while the table has
// focus: Space or Delete then presses it.
class DeleteButtonDelegate : public StockCellDelegate {
public:
    DeleteButtonDelegate(QTableView *view, std::function<void(int)> onDelete)
        : StockCellDelegate(view)
        , m_view(view)
        , m_onDelete(std::move(onDelete))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

        const QRect button = StockPage::deleteButtonRect(option.rect);
        const bool hover = (option.state & QStyle::State_MouseOver) && widget
                           && button.contains(widget->mapFromGlobal(QCursor::pos()));
        const bool focus = m_view->hasFocus() && m_view->currentIndex().row() == index.row();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (hover || focus) {
            painter->setPen(focus ? QPen(kDeleteColour, 2) : Qt::NoPen);
            painter->setBrush(QColor(0xFD, 0xEC, 0xEA));
            painter->drawEllipse(QRectF(button).adjusted(1, 1, -1, -1));
        }
        IconFont::icon(QStringLiteral("delete"), kDeleteColour, 22).paint(painter, button.adjusted(6, 6, -6, -6));
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !StockPage::deleteButtonRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        m_onDelete(index.row());
        return true;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && StockPage::deleteButtonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), view);
            return true;
        }
        return StockCellDelegate::helpEvent(event, view, option, index);
    }

private:
    QTableView *m_view;
    std::function<void(int)> m_onDelete;
};

// The stock table as the keyboard sees it: the current cell is always a row's Delete button.
// Tab and Shift+Tab walk the rows' buttons and leave the table after the last (first) one; the
// arrows move between rows; Space or Delete presses the current row's button.
class StockTableView : public QTableView {
public:
    StockTableView(std::function<void(int)> onDelete, QWidget *parent)
        : QTableView(parent)
        , m_onDelete(std::move(onDelete))
    {
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (!model())
            return {};
        const int rows = model()->rowCount();
        const QModelIndex current = currentIndex();
        const auto at = [this, rows](int row) {
            return row >= 0 && row < rows ? model()->index(row, ActionsColumn) : QModelIndex();
        };
        switch (action) {
        case MoveNext: return at(current.isValid() ? current.row() + 1 : 0);
        case MovePrevious: return at(current.isValid() ? current.row() - 1 : rows - 1);
        case MoveLeft:
        case MoveRight: return current.isValid() ? at(current.row()) : QModelIndex();
        default: {
            const QModelIndex moved = QTableView::moveCursor(action, modifiers);
            return moved.isValid() ? at(moved.row()) : moved;
        }
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Coming in by Tab lands on the first row's button, by Shift+Tab on the last one's.
        if (model() && model()->rowCount() > 0 && event->reason() != Qt::MouseFocusReason) {
            const int row = event->reason() == Qt::BacktabFocusReason ? model()->rowCount() - 1 : 0;
            if (!currentIndex().isValid() || event->reason() == Qt::TabFocusReason
                || event->reason() == Qt::BacktabFocusReason)
                selectionModel()->setCurrentIndex(model()->index(row, ActionsColumn), QItemSelectionModel::NoUpdate);
        }
        QTableView::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QTableView::focusOutEvent(event);
        viewport()->update();
    }

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        if (current.isValid() && current.column() != ActionsColumn) {
            // A click elsewhere in a row makes that row's button the current one.
            QMetaObject::invokeMethod(
                this,
                [this, row = current.row()] {
                    if (model() && row < model()->rowCount())
                        selectionModel()->setCurrentIndex(model()->index(row, ActionsColumn),
                                                          QItemSelectionModel::NoUpdate);
                },
                Qt::QueuedConnection);
        }
        QTableView::currentChanged(current, previous);
        if (model()) {
            if (previous.isValid())
                update(model()->index(previous.row(), ActionsColumn));
            if (current.isValid())
                update(model()->index(current.row(), ActionsColumn));
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Delete)
            && event->modifiers() == Qt::NoModifier) {
            m_onDelete(current.row());
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    std::function<void(int)> m_onDelete;
};

} // namespace

// The product list as the stock report shows it, one StockLine per row.
class StockTableModel : public LiveRowsModel {
public:
    using LiveRowsModel::LiveRowsModel;

    void setLines(QList<StockLine> lines)
    {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    // A newer reading, taken in row by row: the view keeps its place.
    void mergeLines(const QList<StockLine> &lines)
    {
        mergeRows(m_lines, lines, [](const StockLine &l) { return l.id; },
                  [](const StockLine &a, const StockLine &b) {
                      return a.name == b.name && a.wholeQty == b.wholeQty && a.price == b.price && a.value == b.value;
                  });
    }
    const StockLine &line(int row) const { return m_lines.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        const StockLine &l = m_lines.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (index.column()) {
            case IdColumn: return QString::number(l.id);
            case ProductColumn: return l.low ? l.name + QStringLiteral("  ! ") + reorder::markText() : l.name;
            case QtyColumn: return l.wholeQtyText();
            case PriceColumn: return numtext::moneyTwo(l.price);
            case ValueColumn: return numtext::moneyTwo(l.value);
            default: return {};
            }
        }
        if (role == Qt::TextAlignmentRole) {
            if (index.column() == ProductColumn)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            if (index.column() == ActionsColumn)
                return int(Qt::AlignCenter);
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        // At or below the reorder level: a red mark with its words, not the colour alone.
        if (index.column() == ProductColumn && l.low) {
            if (role == Qt::ForegroundRole)
                return QColor(0xC6, 0x28, 0x28);
            if (role == Qt::AccessibleDescriptionRole)
                return reorder::markText();
        }
        if (role == Qt::ForegroundRole && index.column() >= QtyColumn && index.column() <= ValueColumn) {
            const double v = index.column() == QtyColumn     ? l.wholeQty
                             : index.column() == PriceColumn ? l.price
                                                             : l.value;
            if (v < 0)
                return QColor(0xC6, 0x28, 0x28);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return headingOf(section);
        if (role == Qt::TextAlignmentRole)
            return section == ProductColumn   ? int(Qt::AlignLeft | Qt::AlignVCenter)
                   : section == ActionsColumn ? int(Qt::AlignCenter)
                                              : int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

private:
    QList<StockLine> m_lines;
};

StockPage::StockPage(QWidget *parent)
    : QWidget(parent)
    , m_body(new QStackedWidget(this))
    , m_progress(new QProgressBar(this))
    , m_empty(new QLabel(QStringLiteral("No products available"), this))
    , m_card(makeCard(QStringLiteral("stockCard"), this))
    , m_table(new StockTableView([this](int row) { _deleteRow(row); }, m_card))
    , m_model(new StockTableModel(this))
    , m_loads(new Background(this))
    , m_exportProgress(new ExportProgress(this))
    , m_live(new ChangeWatch({QStringLiteral("products")}, [this] { readStock(true); }, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new TitleBar(QStringLiteral("Stock Report"), this, false, this);
    connect(title->addAction(QStringLiteral("refresh"), QStringLiteral("Reload")), &QToolButton::clicked, this,
            &StockPage::_loadStock);
    connect(title->addAction(QStringLiteral("download"), QStringLiteral("Download Excel")), &QToolButton::clicked, this,
            &StockPage::_exportToExcel);
    layout->addWidget(title);
    layout->addWidget(m_exportProgress);
    layout->addWidget(m_body, 1);

    // Loading: a busy bar in the middle.
    auto *loadingPage = new QWidget(m_body);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(220, 6);
    m_progress->setAccessibleName(QStringLiteral("Loading"));
    loadingLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_body->addWidget(loadingPage);

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: #616161; font-size: 16px;"));
    m_body->addWidget(m_empty);

    // The table on a card, centred and at most 800 wide.
    auto *tablePage = new QWidget(m_body);
    auto *centre = new QHBoxLayout(tablePage);
    centre->setContentsMargins(16, 16, 16, 16);
    centre->addStretch(1);
    m_card->setMaximumWidth(800);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->addWidget(m_table);
    // The card grows down to its rows' height; what is left stays empty below it.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card, 1);
    column->addStretch(0);
    centre->addLayout(column, 100);
    centre->addStretch(1);
    m_body->addWidget(tablePage);

    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Stock"));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
    // Tab goes from one row's Delete button to the next instead of walking the cells.
    m_table->setTabKeyNavigation(true);
    m_table->setMouseTracking(true);
    m_table->setItemDelegate(new StockCellDelegate(m_table));
    m_table->setItemDelegateForColumn(ActionsColumn,
                                      new DeleteButtonDelegate(m_table, [this](int row) { _deleteRow(row); }));
    // A screen reader finds each row's Delete button, with the click's action.
    AccessibleTable::Options accessible;
    accessible.painted = {{ActionsColumn, QStringLiteral("Delete"), &StockPage::deleteButtonRect,
                           [this](int row) { _deleteRow(row); }}};
    AccessibleTable::install(m_table, accessible);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(44);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(
        QStringLiteral("QTableView { background: white; alternate-background-color: #F5F6FB; font-size: 14px; }"
                       "QTableView::item { padding: 0 12px; border-bottom: 1px solid #ECEDF3; }"
                       "QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold; font-size: 14px;"
                       " padding: 10px 12px; border: none; }"));
    QHeaderView *header = m_table->horizontalHeader();
    header->setMinimumSectionSize(64);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(ProductColumn, QHeaderView::Stretch);
    m_table->setColumnWidth(IdColumn, 72);
    m_table->setColumnWidth(QtyColumn, 96);
    m_table->setColumnWidth(PriceColumn, 130);
    m_table->setColumnWidth(ValueColumn, 140);
    m_table->setColumnWidth(ActionsColumn, 96);
    // Product names keep some room: below this the table scrolls sideways.
    m_table->setMinimumWidth(0);
    header->setStretchLastSection(false);

    showBody();
    // Loading starts once the screen is up, so the busy bar is seen first; an export still running
    // from an earlier visit shows in the strip again.
    QTimer::singleShot(0, this, [this] {
        _loadStock();
        ReportExport::resume(this, m_exportProgress);
    });
}

bool StockPage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
}

bool StockPage::isReading() const
{
    // The first load is queued behind the screen's first paint: reading from creation on.
    return m_loads->isBusy() || (m_loading && m_loadError.isEmpty());
}

void StockPage::_loadStock()
{
    readStock(false);
}

void StockPage::readStock(bool live)
{
    // The same rows as getProducts, read on a worker thread's own connection.
    m_loads->start<Records>(
        [](BackgroundJob &job) { return DBHelper::selectOn(job.db(), QStringLiteral("SELECT * FROM products ORDER BY id DESC")); },
        [this, live](Records rows) {
            m_loadError.clear();
            m_products = std::move(rows);
            m_loading = false;
            QList<StockLine> lines;
            lines.reserve(m_products.size());
            for (const Record &product : std::as_const(m_products))
                lines.append(StockLine::fromRecord(product));
            if (live && m_model->rowCount() > 0) {
                // Another counter's change: the figures change under the operator's eyes, who
                // keeps the row, the scroll position and the focus mark.
                m_model->mergeLines(lines);
                fitCardToRows();
                showBody();
                return;
            }
            // A keyboard user keeps their place: after a delete, the row that took its place.
            const int current = m_table->currentIndex().row();
            m_model->setLines(std::move(lines));
            if (current >= 0 && m_model->rowCount() > 0)
                m_table->selectionModel()->setCurrentIndex(
                    m_model->index(std::min(current, m_model->rowCount() - 1), ActionsColumn),
                    QItemSelectionModel::NoUpdate);
            fitCardToRows();
            showBody();
        },
        [this](const QString &error) {
            // Nothing is shown for a failed load: the list stays as it was, and a first load
            // keeps its indicator rather than claim there are no products.
            m_loadError = error;
        });
}

void StockPage::fitCardToRows()
{
    // A short list gets a short card; a long one fills the area and scrolls.
    const int margins = m_card->layout()->contentsMargins().top() + m_card->layout()->contentsMargins().bottom();
    m_table->ensurePolished();
    const int rows = m_model->rowCount() * m_table->verticalHeader()->defaultSectionSize();
    const int header = m_table->horizontalHeader()->sizeHint().height();
    const int scrollBar = m_table->horizontalScrollBar()->sizeHint().height();
    m_card->setMaximumHeight(margins + header + rows + scrollBar + 4);
}

void StockPage::showBody()
{
    if (m_loading)
        m_body->setCurrentIndex(0);
    else if (m_products.isEmpty())
        m_body->setCurrentIndex(1);
    else
        m_body->setCurrentIndex(2);
}

QRect StockPage::deleteButtonRect(const QRect &cell)
{
    return QRect(cell.center().x() - kDeleteSize / 2 + 1, cell.center().y() - kDeleteSize / 2 + 1, kDeleteSize,
                 kDeleteSize);
}

void StockPage::_deleteRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        _deleteProduct(m_model->line(row).id);
}

void StockPage::_deleteProduct(qint64 id)
{
    try {
        DBHelper::deleteProduct(id);
    } catch (const DbError &) {
        // A failed delete leaves the list as it was and says nothing.
        return;
    }
    // The rows change with the reload: leave the press's handler first.
    QTimer::singleShot(0, this, &StockPage::_loadStock);
    notify(this, QStringLiteral("Product deleted"));
}

void StockPage::_exportToExcel()
{
    // Only a list that loaded is written out: never an empty file for one still loading or failed.
    if (isReading()) {
        notify(this, QStringLiteral("Please wait: the products are still loading"));
        return;
    }
    if (!m_loadError.isEmpty()) {
        notify(this, QStringLiteral("Failed: ") + m_loadError);
        return;
    }
    if (isExporting())
        return;
    QString whyNot;
    const std::optional<QString> target =
        SaveRoutes::downloadsForOpeningTarget(QStringLiteral("StockReport.xlsx"), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    // The rows as last loaded: no new query.
    QList<StockLine> lines;
    lines.reserve(m_products.size());
    for (const Record &product : std::as_const(m_products))
        lines.append(StockLine::fromRecord(product));
    ReportExport::Messages messages;
    messages.saved = QStringLiteral("Excel saved in %1");
    messages.afterSaved = SaveRoutes::openWithSystem;
    auto write = [lines = std::move(lines)](BackgroundJob &job, const QString &path) {
        const qint64 total = lines.size() + 1;
        if (total > WorkbookStream::rowLimit())
            throw std::runtime_error(StreamedExport::tooManyRowsMessage().toStdString());
        StreamedExport::write(path, [&](WorkbookStream &book) {
            book.useSheet(QStringLiteral("Stock Report"));
            book.appendRow({QStringLiteral("ID"), QStringLiteral("Product"), QStringLiteral("Qty"),
                            QStringLiteral("Price"), QStringLiteral("Value")});
            qint64 written = 1;
            for (const StockLine &line : lines) {
                job.checkCancelled();
                book.appendRow({line.id, line.name, wholeCell(line.wholeQty), line.price, line.value});
                job.progress(++written, total);
            }
            job.checkCancelled();
        });
    };
    ReportExport::start(this, m_exportProgress, *target, messages, std::move(write));
}
