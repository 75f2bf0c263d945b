/*
 * Shows one day's sales figures and, for a closed day, the close stored for it. The chosen day is
 * read on a worker into m_shown. showDay then redraws every label, button and table from m_shown,
 * m_day, the worker's busy state and m_closing, so each step that changes one of these calls it
 * again. Closing writes through DayCloseStore on the calling thread, shows the returned close at
 * once, then rereads the day to count the bills saved after it. Slips print from the stored close
 * or from the figures so far. The Excel exports run through ReportExport, one at a time.
 */
#include "day_close_page.h"

#include "balance_sheet_page.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/background.h"
#include "database/day_close_store.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "export/save_routes.h"
#include "platform/counter_name.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "printing/day_slip.h"
#include "printing/receipt.h"
#include "report_export.h"
#include "widgets/card.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/padded_cell_delegate.h"
#include "widgets/record_table_model.h"
#include "widgets/title_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace dayclose;

namespace {

// Each heading is both the label drawn above its table and the key section() finds that table by.
// addSection, showDay's fill and the counters check all use these same constants, so the visible
// text and the lookup key cannot drift apart.
const QString kProducts = QStringLiteral("Products sold");
const QString kCounters = QStringLiteral("Bills per counter");
const QString kProduction = QStringLiteral("Production");
const QString kPurchases = QStringLiteral("Purchases");
const QString kIngredients = QStringLiteral("Ingredients issued");
const QString kExpenses = QStringLiteral("Expenses");

// Turns day lines into table records under the four keys name, qty and amount and unit. Each
// section's columns pick only the keys they name, so Production, for example, never shows amount
// or unit. qty and amount pass through quantity() and money() before they are stored; name and
// unit go in as they are.
Records recordsOf(const QList<Line> &lines)
{
    Records out;
    for (const Line &l : lines)
        out.append(Record{{QStringLiteral("name"), l.name},
                          {QStringLiteral("qty"), quantity(l.qty)},
                          {QStringLiteral("amount"), money(l.amount)},
                          {QStringLiteral("unit"), l.unit}});
    return out;
}

} // namespace

// Builds the title actions, the day controls, the summary card and six section tables. It then
// shows zeros with a reading line and starts the first read, for today, which is where m_day
// starts.
DayClosePage::DayClosePage(QWidget *parent)
    : QWidget(parent)
    , m_day(Clock::now().date())
    , m_dayBox(new DateBox(QStringLiteral("Day"), this))
    , m_close(new QPushButton(QStringLiteral("Close Day"), this))
    , m_print(new QPushButton(QStringLiteral("X Print"), this))
    , m_status(new QLabel(this))
    , m_after(new QLabel(this))
    , m_loads(new Background(this))
    , m_exportProgress(new ExportProgress(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new TitleBar(QStringLiteral("Day Close"), this, false, this);
    // The three title actions are kept as members: showDay enables Download only when the day is
    // ready, and the tab order below starts with them.
    m_download = title->addAction(QStringLiteral("download"), QStringLiteral("Download Excel"));
    m_month = title->addAction(QStringLiteral("date_range"), QStringLiteral("Download Month of Closes"));
    m_refresh = title->addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"));
    connect(m_download, &QToolButton::clicked, this, &DayClosePage::_exportDay);
    connect(m_month, &QToolButton::clicked, this, &DayClosePage::_exportMonth);
    // Refresh runs the same read again for the day already chosen.
    connect(m_refresh, &QToolButton::clicked, this, &DayClosePage::_loadDay);
    layout->addWidget(title);
    layout->addWidget(m_exportProgress);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(4, 0, 4, 0);
    controls->setSpacing(12);
    m_dayBox->setDate(m_day);
    controls->addWidget(m_dayBox);
    connect(m_dayBox, &QAbstractButton::clicked, this, &DayClosePage::_pickDay);
    // The accessible name copies the first text. Print's name is set again by showDay each time
    // its text switches between "X Print" and "Print Again".
    for (QPushButton *b : {m_close, m_print}) {
        b->setMinimumHeight(40);
        b->setAccessibleName(b->text());
        controls->addWidget(b);
    }
    // The screen's one action that stores something, drawn as the main button.
    m_close->setProperty("raised", true);
    m_close->setToolTip(QStringLiteral("Store the day's figures as its close and print the day slip"));
    m_print->setMinimumWidth(120);
    m_print->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #3F51B5; color: #3F51B5; font-weight: bold; padding: 0 16px;"
        " border-radius: 6px; background: white; }"
        "QPushButton:hover { background: #E8EAF6; }"
        "QPushButton:focus { background: #E8EAF6; border: 2px solid #1A237E; }"
        "QPushButton:disabled { color: #9FA8DA; border-color: #C5CAE9; }"));
    m_print->setToolTip(QStringLiteral("Print the slip"));
    connect(m_close, &QPushButton::clicked, this, &DayClosePage::_closeDay);
    connect(m_print, &QPushButton::clicked, this, &DayClosePage::_printSlip);
    controls->addStretch(1);
    layout->addLayout(controls);

    // Plain text, so names and counter strings from the store are never read as rich text markup.
    for (QLabel *label : {m_status, m_after}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(label);
    }
    m_status->setObjectName(QStringLiteral("dayCloseStatus"));
    m_status->setStyleSheet(QStringLiteral("font-size: 14px; color: #283593;"));
    m_after->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: #C62828;"));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    // One sheet for all six tables, parsed once rather than per table.
    content->setStyleSheet(
        QStringLiteral("QTableView { background: white; alternate-background-color: #F5F6FC; font-size: 13px;"
                       " border: 1px solid #DADCE8; selection-background-color: #E3E6F8; selection-color: #1A1A1A; }"
                       "QHeaderView::section { background: #E8EAF6; color: #1A237E; font-weight: bold;"
                       " border: none; padding: 6px 10px; }"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(4, 0, 4, 8);
    contentLayout->setSpacing(12);

    // Seven figures side by side, one grid column each: headings in row 0, values in row 1.
    QFrame *card = makeCard(QStringLiteral("dayCloseSummary"), content);
    auto *summary = new QGridLayout(card);
    summary->setContentsMargins(16, 14, 16, 14);
    summary->setHorizontalSpacing(24);
    // These headings are also the keys showDay passes to figure(). A heading renamed here and not
    // there would leave figure() returning null, and showDay's set would then dereference that
    // null.
    const QStringList headings = {QStringLiteral("Bills"),        QStringLiteral("Sales Total"),
                                  QStringLiteral("Average Bill"), QStringLiteral("First Bill"),
                                  QStringLiteral("Last Bill"),    QStringLiteral("Expenses"),
                                  QStringLiteral("Net")};
    for (int i = 0; i < headings.size(); ++i) {
        auto *heading = new QLabel(headings[i], card);
        heading->setTextFormat(Qt::PlainText);
        heading->setAlignment(Qt::AlignCenter);
        heading->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: #424242;"));
        auto *value = new QLabel(card);
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: #1A237E;"));
        summary->addWidget(heading, 0, i);
        summary->addWidget(value, 1, i);
        // Only the value label is kept, paired with its heading so figure() can find it.
        m_figures.append({headings[i], value});
    }
    contentLayout->addWidget(card);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Each pair is a column's heading and the record key it shows. addSection aligns the first
    // column left and the rest right.
    const auto qtyAmount = QList<std::pair<QString, QString>>{{QStringLiteral("Product"), QStringLiteral("name")},
                                                              {QStringLiteral("Quantity"), QStringLiteral("qty")},
                                                              {QStringLiteral("Amount"), QStringLiteral("amount")}};
    // Six sections in a grid of three rows by two columns. The order of these calls sets both
    // their object names and their place in the tab order.
    addSection(grid, 0, 0, kProducts, qtyAmount);
    addSection(grid, 0, 1, kCounters,
               {{QStringLiteral("Counter"), QStringLiteral("name")},
                {QStringLiteral("Bills"), QStringLiteral("qty")},
                {QStringLiteral("Total"), QStringLiteral("amount")}});
    addSection(
        grid, 1, 0, kProduction,
        {{QStringLiteral("Product"), QStringLiteral("name")}, {QStringLiteral("Quantity"), QStringLiteral("qty")}});
    addSection(
        grid, 1, 1, kPurchases,
        {{QStringLiteral("Supplier"), QStringLiteral("name")}, {QStringLiteral("Lines"), QStringLiteral("qty")}});
    addSection(grid, 2, 0, kIngredients,
               {{QStringLiteral("Material"), QStringLiteral("name")},
                {QStringLiteral("Quantity"), QStringLiteral("qty")},
                {QStringLiteral("Unit"), QStringLiteral("unit")}});
    addSection(grid, 2, 1, kExpenses,
               {{QStringLiteral("Type"), QStringLiteral("name")},
                {QStringLiteral("By"), QStringLiteral("unit")},
                {QStringLiteral("Amount"), QStringLiteral("amount")}});
    contentLayout->addLayout(grid);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // Tab goes as the screen reads: title actions, the day, its buttons, then the sections.
    QWidget::setTabOrder(m_download, m_month);
    QWidget::setTabOrder(m_month, m_refresh);
    QWidget::setTabOrder(m_refresh, m_dayBox);
    QWidget::setTabOrder(m_dayBox, m_close);
    QWidget::setTabOrder(m_close, m_print);
    // The section tables follow Print in m_sections order, which is the order addSection was
    // called in.
    QWidget *previous = m_print;
    for (const auto &[name, table] : m_sections) {
        QWidget::setTabOrder(previous, table);
        previous = table;
    }

    // showDay runs before the read so the screen shows zeros, disabled buttons and the "Reading"
    // line at once; _loadDay then starts the read for today.
    showDay();
    _loadDay();
    // Queued, so ReportExport::resume gets this page and its progress strip only once the
    // constructor has returned and the event loop runs, with the page fully built.
    QMetaObject::invokeMethod(
        this, [this] { ReportExport::resume(this, m_exportProgress); }, Qt::QueuedConnection);
}

// Builds one heading and a read-only table inside a box and places the box at row and column of
// grid. It registers the table in m_sections under its heading and returns it; columns lists
// heading and record-key pairs.
QTableView *DayClosePage::addSection(QGridLayout *grid, int row, int column, const QString &heading,
                                     QList<std::pair<QString, QString>> columns)
{
    auto *box = new QWidget;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(4);
    auto *label = new QLabel(heading, box);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: #1A237E;"));
    boxLayout->addWidget(label);

    // Column 0, the name, is aligned left; every later column, numbers and unit alike, is aligned
    // right.
    QList<RecordTableModel::Column> modelColumns;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < columns.size(); ++i)
        modelColumns.append(RecordTableModel::field(columns[i].first, columns[i].second,
                                                    i == 0 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : right));
    auto *model = new RecordTableModel(modelColumns, box);
    auto *table = new QTableView(box);
    // The number is the count of sections added before this one, so Products sold is daySection0
    // and Expenses is daySection5.
    table->setObjectName(QStringLiteral("daySection%1").arg(m_sections.size()));
    table->setModel(model);
    table->setAccessibleName(heading);
    table->setItemDelegate(new PaddedCellDelegate(10, table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves past the table instead of through its cells, so the keyboard reaches each section
    // in turn.
    table->setTabKeyNavigation(false);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(30);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setHighlightSections(false);
    table->setMinimumHeight(150);
    boxLayout->addWidget(table);
    grid->addWidget(box, row, column);
    m_sections.append({heading, table});
    // Kept so showDay can hide the whole counters box, heading included, when the day has no
    // counter lines.
    if (heading == kCounters)
        m_counterBox = box;
    return table;
}

// Walks the seven heading and label pairs in order and returns the first match.
QLabel *DayClosePage::figure(const QString &heading) const
{
    for (const auto &[name, label] : m_figures)
        if (name == heading)
            return label;
    return nullptr;
}

// The same walk over the six section pairs.
QTableView *DayClosePage::section(const QString &heading) const
{
    for (const auto &[name, table] : m_sections)
        if (name == heading)
            return table;
    return nullptr;
}

// True while the read started by _loadDay is still running; showDay treats the screen as not ready
// then.
bool DayClosePage::loadPending() const
{
    return m_loads->isBusy();
}

// Both export slots return early while ReportExport reports an export running for this page.
bool DayClosePage::isExporting() const
{
    return ReportExport::running(this) != nullptr;
}

// Null while m_shown is empty, which is before the first successful read and right after _pickDay
// clears it.
const DayFigures *DayClosePage::figures() const
{
    if (!m_shown)
        return nullptr;
    return m_shown->close ? &m_shown->close->figures : &m_shown->now;
}

void DayClosePage::_loadDay()
{
    // Read on a worker: a day is found through the day indexes, but a busy disk or server must
    // not stand the window still. A newer choice of day replaces a read under way.
    m_loads->start<DayView>([day = m_day](BackgroundJob &job) { return DayCloseStore::readDay(job.db(), day); },
                            [this](DayView view) {
                                // Only a successful read replaces m_shown. The day was captured by
                                // value, so the result belongs to the day chosen when the read
                                // began, and showDay compares that day with m_day before it shows
                                // anything.
                                m_shown = std::move(view);
                                showDay();
                            },
                            [this](const QString &error) {
                                notify(this, QStringLiteral("Failed: ") + error);
                                // showDay runs first to reset the buttons and figures. The status
                                // line it wrote is then replaced with the error, and the
                                // accessible name follows the new text.
                                showDay();
                                // The figures shown before (if any) stay; the line says the read failed.
                                m_status->setText(QStringLiteral("The day could not be read: ") + error);
                                m_status->setAccessibleName(m_status->text());
                            });
    // With the read now under way, this showDay disables Close, Print and Download and shows
    // "Reading" with the day until the result arrives.
    showDay();
}

void DayClosePage::_pickDay()
{
    // Disabled so a second press cannot open another picker; the callback enables it again
    // whatever the answer.
    m_dayBox->setEnabled(false);
    // Days from 1 January 2000 up to today can be picked, with the current day preselected.
    DatePicker::open(this, {QDate(2000, 1, 1), Clock::now().date(), m_day, QStringLiteral("Select day")},
                     [this](const std::optional<QDate> &day) {
                         m_dayBox->setEnabled(true);
                         m_dayBox->setFocus();
                         // A cancelled picker, or the same day picked again, leaves everything as
                         // it was and starts no reread.
                         if (!day || *day == m_day)
                             return;
                         m_day = *day;
                         m_dayBox->setDate(m_day);
                         // Clearing the old view means figures(), shown(), closing, printing and
                         // the day export all see no day until the new read succeeds.
                         m_shown.reset();
                         _loadDay();
                     });
}

void DayClosePage::showDay()
{
    // The screen is ready only when a view for m_day is held and no read is running. For example,
    // just after 5 March is picked m_shown is empty, so ready is false, and every figure shows 0
    // or "-" until the read lands.
    const bool ready = m_shown && m_shown->now.day == m_day && !m_loads->isBusy();
    const DayFigures *f = ready ? figures() : nullptr;
    const bool closed = ready && m_shown->close.has_value();
    // Close stays off once a close is stored, since a day is closed once. It also stays off while
    // _closeDay waits between its question and the store's answer, and Print is off only during
    // that wait.
    m_close->setEnabled(ready && !closed && !m_closing);
    m_print->setEnabled(ready && !m_closing);
    m_print->setText(closed ? QStringLiteral("Print Again") : QStringLiteral("X Print"));
    m_print->setAccessibleName(m_print->text());
    m_print->setToolTip(closed ? QStringLiteral("Print the stored close again")
                               : QStringLiteral("Print the figures so far; nothing is stored"));
    m_download->setEnabled(ready);

    if (!ready) {
        m_status->setText(QStringLiteral("Reading ") + dates::formatDay(m_day) + QStringLiteral("…"));
        m_after->hide();
    } else if (closed) {
        const Closed &c = *m_shown->close;
        m_status->setText(QStringLiteral("Closed by %1%2 at %3. A close is a snapshot: these are the figures "
                                         "stored when the day was closed.")
                              .arg(c.closedBy.isEmpty() ? QStringLiteral("(no name)") : c.closedBy,
                                   c.counter.isEmpty() ? QString() : QStringLiteral(" on ") + c.counter,
                                   dates::formatInvoiceMoment(c.closedAt)));
        // For example, 3 bills totalling 450 after the close give "3 bills after the close, total
        // " followed by money(450); with 0 bills the line is hidden.
        m_after->setText(QStringLiteral("%1 bills after the close, total %2")
                             .arg(m_shown->billsAfter)
                             .arg(money(m_shown->totalAfter)));
        m_after->setAccessibleName(m_after->text());
        m_after->setVisible(m_shown->billsAfter > 0);
    } else {
        m_status->setText(QStringLiteral("Not closed: the figures so far."));
        m_after->hide();
    }
    m_status->setAccessibleName(m_status->text());

    // Each heading passed below is one of the seven given in the constructor, so figure() finds a
    // label for it.
    const auto set = [&](const QString &heading, const QString &text) {
        QLabel *label = figure(heading);
        label->setText(text);
        label->setAccessibleName(heading + QStringLiteral(": ") + text);
    };
    set(QStringLiteral("Bills"), f ? QString::number(f->bills) : QStringLiteral("0"));
    set(QStringLiteral("Sales Total"), money(f ? f->total : 0));
    set(QStringLiteral("Average Bill"), money(f ? f->average() : 0));
    set(QStringLiteral("First Bill"), f && !f->firstBill.isEmpty() ? f->firstBill : QStringLiteral("-"));
    set(QStringLiteral("Last Bill"), f && !f->lastBill.isEmpty() ? f->lastBill : QStringLiteral("-"));
    set(QStringLiteral("Expenses"), money(f ? f->expensesTotal : 0));
    // Net takes BalanceSheetPage's income colour for zero and above and its loss colour below
    // zero.
    const double net = f ? f->net : 0;
    set(QStringLiteral("Net"), money(net));
    figure(QStringLiteral("Net"))
        ->setStyleSheet(
            QStringLiteral("font-size: 19px; font-weight: bold; color: %1;")
                .arg((net >= 0 ? BalanceSheetPage::incomeColour() : BalanceSheetPage::lossColour()).name()));

    const auto fill = [&](const QString &heading, const QList<Line> &lines) {
        // The cast holds because every section model is the RecordTableModel built in addSection.
        static_cast<RecordTableModel *>(section(heading)->model())->setRecords(recordsOf(lines));
    };
    // With no figures each table is emptied, not left holding the previous day's rows.
    fill(kProducts, f ? f->products : QList<Line>());
    fill(kCounters, f ? f->counters : QList<Line>());
    fill(kProduction, f ? f->production : QList<Line>());
    fill(kPurchases, f ? f->purchases : QList<Line>());
    fill(kIngredients, f ? f->ingredients : QList<Line>());
    fill(kExpenses, f ? f->expenses : QList<Line>());
    // The counters box is hidden while the screen is not ready and for a day with no counter
    // lines.
    m_counterBox->setVisible(f && !f->counters.isEmpty());
}

void DayClosePage::_closeDay()
{
    // A second press while closing, no day loaded, or an already stored close ends here.
    if (m_closing || !m_shown || m_shown->close)
        return;
    const QString day = dates::formatDay(m_day);
    // Set before the question so showDay disables Close and Print while the question is open.
    m_closing = true;
    showDay();
    const bool yes = Dialogs::confirm(
        this, {QStringLiteral("Close Day"),
               QStringLiteral("Close %1? Its figures are stored as they are now and printed; a day is closed only "
                              "once. Bills saved later that day are shown beside the close.")
                   .arg(day),
               QString()});
    // A refusal clears the flag and redraws, leaving the day as it was.
    if (!yes) {
        m_closing = false;
        showDay();
        return;
    }
    std::optional<Closed> closed;
    try {
        // The closing user's name is the "username" setting, or empty when it is unset. The
        // counter name and the current moment are stored with it.
        closed = DayCloseStore::close(DBHelper::database(), m_day,
                                      SettingsStore::value(QStringLiteral("username")).value_or(QString()),
                                      CounterName::current(), Clock::now());
    } catch (const DayCloseStore::AlreadyClosed &e) {
        // The store's already-closed error text is shown as it is, without the "Failed: " prefix
        // given to database errors.
        notify(this, e.text());
    } catch (const DbError &e) {
        notify(this, QStringLiteral("Failed: ") + e.text());
    }
    m_closing = false;
    // After either error closed stays empty, and a fresh read shows whatever the store now holds
    // for the day.
    if (!closed) {
        _loadDay();
        return;
    }
    notify(this, QStringLiteral("Day closed: ") + day);
    // The returned close is shown at once as both now and close, so figures() and showDay's day
    // check work on the stored figures before the reread finishes.
    DayView view;
    view.now = closed->figures;
    view.close = closed;
    m_shown = view;
    showDay();
    // A print failure is only reported, because the close is already stored and Print Again can
    // print it.
    printLines(closed,
               QStringLiteral("Failed: The day is closed, but its slip was not printed (\"Print Again\" prints it): "));
    // The reread fetches the bills saved after the close, for the after line.
    _loadDay();
}

// Prints the stored close for a closed day, or else the figures so far; before a day is loaded it
// does nothing.
void DayClosePage::_printSlip()
{
    if (!m_shown)
        return;
    printLines(m_shown->close, QStringLiteral("Failed: "));
}

// Precondition: m_shown holds a view whenever close is empty, because the figures then come from
// m_shown->now. _printSlip checks this, and _closeDay always passes a close.
void DayClosePage::printLines(const std::optional<Closed> &close, const QString &failurePrefix)
{
    const DayFigures &f = close ? close->figures : m_shown->now;
    const QString business = Receipt::businessNameFor(DBHelper::headingProfile());
    // The slip lines are built from the heading profile's business name, the figures, the close if
    // there is one, and the current moment.
    const auto lines = slipLines(business, f, close, Clock::now());
    // Print is disabled while the slip prints. showDay below sets it back from the screen's state,
    // whether printing failed or not.
    m_print->setEnabled(false);
    try {
        DaySlip::print(this, lines);
    } catch (const std::runtime_error &e) {
        // A std::runtime_error from printing becomes a notice that starts with the caller's
        // prefix.
        notify(this, failurePrefix + QString::fromUtf8(e.what()));
    }
    showDay();
}

void DayClosePage::_exportDay()
{
    if (isExporting() || !m_shown)
        return;
    QString whyNot;
    // downloadsTarget returns no target, with whyNot filled in, when the file cannot be placed.
    const auto target = SaveRoutes::downloadsTarget(dayWorkbookBaseName(m_day), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    // The rows are built here from the shown view and copied into the job's lambda, so the worker
    // never reads m_shown.
    const QList<QStringList> rows = dayWorkbookRows(*m_shown);
    ReportExport::start(this, m_exportProgress, *target, {QStringLiteral("Day close saved in %1"), false, {}},
                        [rows](BackgroundJob &job, const QString &path) { ReportExport::writeTextRows(job, path, rows); });
}

void DayClosePage::_exportMonth()
{
    if (isExporting())
        return;
    // The month is the chosen day's month; any day in March gives March of that year.
    const balance::YearMonth month{m_day.year(), m_day.month()};
    QString whyNot;
    const auto target = SaveRoutes::downloadsTarget(monthWorkbookBaseName(month), &whyNot);
    if (!target) {
        notify(this, QStringLiteral("Failed: ") + whyNot);
        return;
    }
    ReportExport::start(this, m_exportProgress, *target, {QStringLiteral("Closes of the month saved in %1"), false, {}},
                        [month](BackgroundJob &job, const QString &path) {
                            QList<QStringList> rows;
                            try {
                                // The closes are read through the job's database connection, on
                                // the worker.
                                rows = monthWorkbookRows(DayCloseStore::readMonthCloses(job.db(), month));
                            } catch (const DbError &e) {
                                // A database error leaves the job as a std::runtime_error carrying
                                // "Failed: " and its text, and writeTextRows is never reached.
                                throw std::runtime_error((QStringLiteral("Failed: ") + e.text()).toStdString());
                            }
                            ReportExport::writeTextRows(job, path, rows);
                        });
}
