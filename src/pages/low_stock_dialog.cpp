/*
 * Builds and runs the low-stock dialog: a table of materials at or below their reorder level, read
 * off the window thread, with print and export of what was read. openFor creates the dialog, opens
 * it and starts load. load runs ReorderStore::lowMaterials on the Background worker and hands the
 * rows to show or the error text to fail. Both end by emitting loaded and by setting whether Print
 * and Export are enabled. m_rows holds the last good read and is the only data _print and _export
 * use, so nothing goes out before a read succeeds. The date is taken once, at construction, and is
 * used for the read, the hint, the slip and the file name.
 */
#include "low_stock_dialog.h"

#include "core/clock.h"
#include "core/dates.h"
#include "database/background.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/reorder_store.h"
#include "export/save_routes.h"
#include "printing/day_slip.h"
#include "printing/receipt.h"
#include "report_export.h"
#include "widgets/accessible_table.h"
#include "widgets/export_progress.h"
#include "widgets/flat_button.h"
#include "widgets/navigator.h"
#include "widgets/padded_cell_delegate.h"
#include "widgets/record_table_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The list's cells are kept as the record's fields, one per column.
QString fieldName(int column)
{
    // Column 2 gives "c2". show() stores each cell under the same name, so the model's fields and
    // the record keys stay matched only while both go through this function.
    return QStringLiteral("c%1").arg(column);
}

QList<RecordTableModel::Column> columns()
{
    QList<RecordTableModel::Column> out;
    const QStringList headers = lowstock::headers();
    for (int c = 0; c < headers.size(); ++c) {
        // Columns 1, 3 and 4 are right-aligned as figures and the rest are left-aligned. These
        // indexes follow the order of lowstock::headers(), so a change to that order needs this
        // test changed too.
        const bool number = c == 1 || c == 3 || c == 4;
        out.append(RecordTableModel::field(headers.at(c), fieldName(c),
                                           number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
    }
    return out;
}


} // namespace

LowStockDialog *LowStockDialog::openFor(QWidget *opener)
{
    // The dialog is parented to the opener's top-level window, so it covers the whole window
    // rather than just the opener widget.
    auto *dialog = new LowStockDialog(opener->window());
    // Every way of closing ends here. Close emits cancelled, finish hands the keyboard back to the
    // opener, and deleteLater frees the dialog once the signal has returned.
    connect(dialog, &WindowDialog::cancelled, dialog, [dialog, opener] {
        dialog->finish(opener);
        dialog->deleteLater();
    });
    // The dialog is open before the read starts, so "Reading…" is on screen while the worker runs.
    dialog->open(opener);
    dialog->load();
    return dialog;
}

LowStockDialog::LowStockDialog(QWidget *window)
    : WindowDialog(QStringLiteral("Low stock"), window)
    , m_today(Clock::now().date())
    , m_loads(new Background(this))
    , m_status(new QLabel(card()))
    , m_table(new QTableView(card()))
    , m_model(new RecordTableModel(columns(), this))
    , m_progress(new ExportProgress(card()))
    , m_print(new QPushButton(QStringLiteral("Print"), card()))
    , m_export(new QPushButton(QStringLiteral("Export"), card()))
    , m_close(new QPushButton(QStringLiteral("Close"), card()))
{
    setObjectName(QStringLiteral("lowStockDialog"));
    QVBoxLayout *layout = cardLayout();
    auto *hint = new QLabel(QStringLiteral("Materials at or below their reorder level, with what was bought of each "
                                           "since %1 (the last 30 days).")
                                .arg(dates::formatDay(lowstock::boughtFrom(m_today))),
                            card());
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #616161; font-size: 13px;"));
    layout->addWidget(hint);

    // Plain text, because fail() puts database error text here as it came.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: #424242; font-size: 14px;"));
    layout->addWidget(m_status);

    m_table->setObjectName(QStringLiteral("lowStockRows"));
    m_table->setAccessibleName(QStringLiteral("Low stock"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new PaddedCellDelegate(10, m_table));
    AccessibleTable::install(m_table);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(34);
    m_table->setMinimumHeight(260);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The name column takes whatever the fixed 720-pixel card leaves after the four fixed columns.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setColumnWidth(1, 100);
    m_table->setColumnWidth(2, 70);
    m_table->setColumnWidth(3, 120);
    m_table->setColumnWidth(4, 190);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView#lowStockRows { border: 1px solid #E0E0E0; border-radius: 4px; font-size: 14px;"
        " alternate-background-color: #F5F6FB; selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
        "QTableView#lowStockRows QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
        " border: none; padding: 6px 10px; }"));
    layout->addWidget(m_table, 1);
    layout->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    makeFlatButton(m_print);
    m_print->setToolTip(QStringLiteral("Print the list"));
    makeFlatButton(m_export);
    m_export->setToolTip(QStringLiteral("Export the list to Downloads"));
    buttons->addWidget(m_print);
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    m_close->setProperty("raised", true);
    m_close->setAccessibleName(m_close->text());
    m_close->setAutoDefault(false);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setMinimumSize(96, 36);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    card()->setFixedWidth(720);

    setTabChain({m_table, m_print, m_export, m_close});
    connect(m_print, &QPushButton::clicked, this, &LowStockDialog::_print);
    connect(m_export, &QPushButton::clicked, this, &LowStockDialog::_export);
    // Close goes through cancelled, the same path openFor connects to finish and delete the
    // dialog.
    connect(m_close, &QPushButton::clicked, this, &WindowDialog::cancelled);
    // Both buttons stay off until show() has rows.
    m_print->setEnabled(false);
    m_export->setEnabled(false);
}

void LowStockDialog::load()
{
    m_status->setText(QStringLiteral("Reading…"));
    // The job captures only the date, by value, so the worker reads nothing of the dialog itself.
    m_loads->start<QList<lowstock::Row>>(
        [today = m_today](BackgroundJob &job) { return ReorderStore::lowMaterials(job.db(), today); },
        [this](QList<lowstock::Row> rows) { show(rows); },
        [this](const QString &error) { fail(error); });
}

void LowStockDialog::show(const QList<lowstock::Row> &rows)
{
    // The typed rows are kept for printing and exporting, while the model gets only their text
    // cells.
    m_rows = rows;
    Records records;
    records.reserve(rows.size());
    for (const lowstock::Row &row : rows) {
        const QStringList cells = lowstock::cells(row);
        Record record;
        for (int c = 0; c < cells.size(); ++c)
            record.insert(fieldName(c), cells.at(c));
        records.append(record);
    }
    m_model->setRecords(std::move(records));
    // An empty read still counts as success and leaves Print and Export on. One row gives "1
    // material at …" and three rows give "3 materials at …".
    m_status->setText(rows.isEmpty() ? QStringLiteral("No material is at or below its reorder level")
                                     : QStringLiteral("%1 %2 at or below the reorder level")
                                           .arg(rows.size())
                                           .arg(rows.size() == 1 ? QStringLiteral("material")
                                                                 : QStringLiteral("materials")));
    // The accessible name follows the text, so a screen reader announces the new count or failure.
    m_status->setAccessibleName(m_status->text());
    m_print->setEnabled(true);
    m_export->setEnabled(true);
    emit loaded();
}

void LowStockDialog::fail(const QString &error)
{
    // Clearing the rows makes rows() report none and makes _print and _export return at once.
    m_rows.reset();
    m_model->setRecords({});
    m_status->setText(QStringLiteral("Failed: ") + error);
    m_status->setAccessibleName(m_status->text());
    m_print->setEnabled(false);
    m_export->setEnabled(false);
    notify(this, m_status->text());
    emit loaded();
}

void LowStockDialog::_print()
{
    // Nothing to print until a read has succeeded.
    if (!m_rows)
        return;
    const QString business = Receipt::businessNameFor(DBHelper::headingProfile());
    const auto lines = lowstock::slipLines(business, *m_rows, m_today, Clock::now());
    // Printing failures arrive as std::runtime_error and are shown to the operator instead of
    // leaving this slot.
    try {
        DaySlip::print(this, lines, QStringLiteral("Low stock"));
    } catch (const std::runtime_error &e) {
        notify(this, QStringLiteral("Failed: ") + QString::fromUtf8(e.what()));
    }
}

void LowStockDialog::_export()
{
    // Only one export runs per dialog. A second press while one is running does nothing.
    if (!m_rows || ReportExport::running(this))
        return;
    QString whyNot;
    // When no file in Downloads can be chosen, whyNot carries the reason shown below.
    const auto target = SaveRoutes::downloadsTarget(lowstock::workbookBaseName(m_today), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    // The rows are converted here, on the window thread, and the job lambda keeps its own copy, so
    // the worker never reads m_rows.
    const QList<QStringList> rows = lowstock::workbookRows(*m_rows);
    ReportExport::start(this, m_progress, *target, {QStringLiteral("Low stock list saved in %1"), false, {}},
                        [rows](BackgroundJob &job, const QString &path) { ReportExport::writeTextRows(job, path, rows); });
}
