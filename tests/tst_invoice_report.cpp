// The invoice report: its filter and export rules, the list of panels read a page at a time,
// closing and exporting.
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/invoice_report.h"
#include "database/background.h"
#include "database/busy_wait.h"
#include "database/day_columns.h"
#include "database/db_helper.h"
#include "export/workbook_stream.h"
#include "pages/invoice_report_page.h"
#include "pages/invoice_rows.h"
#include "pages/paged_rows.h"
#include "platform/folders.h"
#include "platform/print_dialog.h"
#include "support/pdf_reader.h"
#include "support/workers_held.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"

#include <QCalendarWidget>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

using namespace invoicereport;

namespace {

// One invoice line as addInvoice writes it; the name is a QVariant so a test can store a null
// product name, and no amount is held because addInvoice computes it.
struct Line {
    QVariant name;
    double qty;
    double price;
};

// Inserts one invoice head, then its lines, and returns the head's id so callers can point lines
// and later updates at it. The status column is written only when `status` is valid; an invalid
// QVariant leaves it to the table's default, which the filter rows treat as open. Each line's
// amount is qty × price, so {"Samosa", 2, 15} stores 30.
qint64 addInvoice(const QString &no, const QVariant &date, double total, const QList<Line> &lines = {},
                  const QVariant &status = QVariant())
{
    Values values = {
        {QStringLiteral("invoice_no"), no}, {QStringLiteral("date"), date}, {QStringLiteral("total_amount"), total}};
    if (status.isValid())
        values.append({QStringLiteral("status"), status});
    // The head goes in first because its id becomes the invoice_id of every line written below.
    const qint64 id = DBHelper::insertInto(QStringLiteral("invoices"), values);
    for (const Line &l : lines)
        DBHelper::insertInto(QStringLiteral("invoice_items"), {{QStringLiteral("invoice_id"), id},
                                                               {QStringLiteral("product_name"), l.name},
                                                               {QStringLiteral("qty"), l.qty},
                                                               {QStringLiteral("price"), l.price},
                                                               {QStringLiteral("amount"), l.qty * l.price}});
    return id;
}

// The page in a window, loaded.
struct Report {
    // The report under test; every lookup below searches its children.
    InvoiceReportPage *page = nullptr;
    // The Navigator that TestEnv::window shows the page in, used to read the notifications it
    // shows.
    Navigator *window = nullptr;

    // Waits until the first load has finished, so each test starts from a loaded list; on timeout
    // QTRY_VERIFY records a failure and the constructor returns early.
    explicit Report(TestEnv &env)
    {
        page = new InvoiceReportPage;
        window = env.window(page);
        QTRY_VERIFY(!page->isLoading());
    }
    // Found by object name, so a view with another name makes this null.
    PanelListView *list() const { return page->findChild<PanelListView *>(QStringLiteral("invoiceList")); }
    DateBox *box(const QString &label) const
    {
        // Returns the first date box whose label matches exactly, such as "From" or "To", or
        // nullptr when none does.
        for (DateBox *b : page->findChildren<DateBox *>())
            if (b->label() == label)
                return b;
        return nullptr;
    }
    // Buttons are looked up by name in the page, for example "Refresh", "Clear Filter" or "Export
    // to Excel".
    QToolButton *button(const QString &name) const { return namedChild<QToolButton>(page, name); }
    // Waits until no read of the list is under way (a date pick or "Clear Filter" reads the rows
    // for the new days on a worker).
    bool settled() const
    {
        // Polls for up to ten seconds: true once isReading() is false, false on timeout.
        return QTest::qWaitFor([this] { return !page->isReading(); }, 10000);
    }
    // The panel headers, once the list has settled (a short list is read whole with its count).
    QStringList titles() const
    {
        // The result of settled() is dropped here: on timeout the rows counted so far are returned
        // and the compare that follows fails instead.
        settled();
        QStringList out;
        // One entry per model row in display order, so the list comes back newest first.
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out << list()->model()->index(r, 0).data(PanelListView::TitleRole).toString();
        return out;
    }
    bool showsNoInvoices() const
    {
        // The label is found by its exact text; it counts only when it is visible while the list
        // is hidden, and with no such label the answer is false.
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == QLatin1String("No invoices found"))
                return l->isVisible() && !list()->isVisible();
        return false;
    }
    void pick(const QString &label, const QDate &day)
    {
        // From here on every picker answers `day` without showing a dialog, until another handler
        // replaces this one.
        DatePicker::setTestHandler([day](const DatePicker::Request &) { return day; });
        // Clicking the box opens the picker; the pick starts a read for the new days, which
        // settled() then waits out.
        QTest::mouseClick(box(label), Qt::LeftButton);
        settled();
    }
    // The header texts of `row` once its page has been read (the view asks for it as it paints).
    QString titleAt(int row) const
    {
        const QModelIndex index = list()->model()->index(row, 0);
        // Empty text until the row's page has been read, which is why callers wait with
        // QTRY_COMPARE or QTRY_VERIFY before comparing.
        return index.data(PanelListView::TitleRole).toString();
    }
    void clickHeader(int row)
    {
        // headerRect is in viewport coordinates, so the click goes to the viewport at the centre
        // of that row's header.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->headerRect(row).center());
    }
};

// A long list: 2,500 bills over a hundred days, ids 1 to 2500 across three blocks of 1024 ids;
// every 7th closed, every 97th dated in a form whose day cannot be read, every 211th undated, and
// 0, 1 or 2 lines each.
struct Bill {
    // 0 until seedLongList reads back the id the database gave this number.
    qint64 id;
    // "INV-1000" up to "INV-3499", one per bill in seeding order.
    QString no;
    // The stored text: dd/MM/yyyy with an AM time, an ISO form whose day the report cannot read,
    // or empty.
    QString date;
    // True when the stored status is "close".
    bool closed;
    // From 10 to 22 (10 + i % 13), whole values, so the list's subtitle ends in ".00".
    double total;
    // How many invoice_items rows the bill gets: 0, 1 or 2 (i % 3).
    int lines;
};

// Writes `rows` (all naming the same columns) with a few statements of many rows each: a
// statement per row would cost a round trip each on a server.
void insertRows(const QString &table, const QList<Values> &rows)
{
    // Five hundred rows per statement: the 2,500 heads take five INSERTs, and the 2,499 lines (i %
    // 3 summed over 2,500 bills) take five more, the last holding 499.
    constexpr qsizetype kPerStatement = 500;
    for (qsizetype at = 0; at < rows.size(); at += kPerStatement) {
        QStringList columns;
        QStringList tuples;
        QVariantList params;
        for (qsizetype r = at; r < std::min(rows.size(), at + kPerStatement); ++r) {
            // The columns DayColumns::derived gives for this row go after the row's own, so they
            // are written in the same statement.
            const Values values = rows[r] + DayColumns::derived(table, rows[r]);
            QStringList marks;
            for (const auto &[column, value] : values) {
                // Column names are taken from the first row of each batch only, which is why every
                // row must name the same columns in the same order, derived ones included.
                if (r == at)
                    columns << column;
                marks << QStringLiteral("?");
                // Each value is bound as a parameter, one "?" per cell, in the same row-by-row
                // order as the tuples.
                params << value;
            }
            tuples << QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        DBHelper::exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
                           + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ")
                           + tuples.join(QStringLiteral(", ")),
                       params);
    }
}

std::vector<Bill> seedLongList()
{
    std::vector<Bill> bills;
    QList<Values> heads;
    for (int i = 0; i < 2500; ++i) {
        // i / 25 puts 25 bills on each day: bills 0 to 24 on 1 January, 2,475 to 2,499 on 10
        // April, a hundred days in all.
        const QDate day = QDate(2025, 1, 1).addDays(i / 25);
        // Hours run 01 to 11 (1 + i % 11) and minutes 00 to 59 (i % 60), always AM; i = 26 gives
        // "02/01/2025 05:26 AM".
        QString date =
            day.toString(QStringLiteral("dd/MM/yyyy"))
            + QStringLiteral(" %1:%2 AM").arg(1 + i % 11, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // The ISO form is tested first, so a bill that met both rules would keep an ISO date
        // rather than none; i = 5 gets "2025-01-01 10:00", i = 7 no date at all.
        if (i % 97 == 5)
            date = day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00");
        else if (i % 211 == 7)
            date.clear();
        // Closed when i % 7 == 3, so INV-1003 is closed; with no bound 2,133 bills are listed,
        // since 357 closed and 12 undated bills drop out and two of them are both.
        bills.push_back({0, QStringLiteral("INV-%1").arg(1000 + i), date, i % 7 == 3, 10.0 + i % 13, i % 3});
        const Bill &b = bills.back();
        heads.append({{QStringLiteral("invoice_no"), b.no},
                      {QStringLiteral("date"), b.date},
                      {QStringLiteral("total_amount"), b.total},
                      {QStringLiteral("status"), b.closed ? QStringLiteral("close") : QStringLiteral("open")}});
    }
    // All heads go in before any line, since the lines need the heads' ids.
    insertRows(QStringLiteral("invoices"), heads);
    // The ids the database gave, by number.
    QHash<QString, qint64> ids;
    // Ids are read back by invoice number instead of being assumed to follow insertion order.
    for (const Record &row : DBHelper::select(QStringLiteral("SELECT id, invoice_no FROM invoices")))
        ids.insert(row.value(QStringLiteral("invoice_no")).toString(), row.value(QStringLiteral("id")).toLongLong());
    QList<Values> lines;
    for (size_t i = 0; i < bills.size(); ++i) {
        Bill &b = bills[i];
        b.id = ids.value(b.no);
        for (int k = 0; k < b.lines; ++k)
            lines.append({{QStringLiteral("invoice_id"), b.id},
                          {QStringLiteral("product_name"), QStringLiteral("Item %1-%2").arg(i).arg(k)},
                          {QStringLiteral("qty"), double(1 + k)},
                          {QStringLiteral("price"), 5.0},
                          {QStringLiteral("amount"), double(1 + k) * 5.0}});
    }
    // Lines are written only after every bill's id is known, since each line names its invoice_id.
    insertRows(QStringLiteral("invoice_items"), lines);
    return bills;
}

// The bills the report lists by its rule, newest first: not closed, a date, and, with a bound
// set, a readable day within the bounds.
std::vector<Bill> listedBills(const std::vector<Bill> &bills, const QDate &from = {}, const QDate &to = {})
{
    std::vector<Bill> out;
    // Walking backwards gives newest first, the report's order, with the last seeded bill at the
    // front.
    for (auto it = bills.rbegin(); it != bills.rend(); ++it) {
        // Closed and undated bills drop out whether or not a bound is set.
        if (it->closed || it->date.isEmpty())
            continue;
        if (from.isValid() || to.isValid()) {
            // The day is read only when a bound is set: unbounded, an ISO-dated bill still counts;
            // with either bound it drops out, as the "unreadable day" rows of filterRule also
            // require.
            const auto day = dates::dayFromStored(it->date);
            if (!day || (from.isValid() && *day < from) || (to.isValid() && *day > to))
                continue;
        }
        out.push_back(*it);
    }
    return out;
}

QString titleOf(const Bill &b)
{
    // The header text of a bill without a counter, such as "Invoice: INV-1000   |   Date:
    // 01/01/2025 01:00 AM".
    return QStringLiteral("Invoice: ") + b.no + QStringLiteral("   |   Date: ") + b.date;
}

QString invoiceDate(int day, int month, const QString &time)
{
    // Builds a 2025 date in the stored form with day and month zero-padded: invoiceDate(4, 3,
    // "10:00 AM") gives "04/03/2025 10:00 AM".
    return QStringLiteral("%1/%2/2025 %3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(time);
}

} // namespace

// Each private slot is one QtTest function; a slot with a _data twin runs once per row that twin
// adds with QTest::newRow, reading the row through QFETCH.
class TestInvoiceReport : public QObject {
    Q_OBJECT
private slots:
    // Rules, on a database without a window.
    void filterRule_data();
    void filterRule();
    void exportRows_repeatInvoiceOnEveryLine();

    // A list of several pages.
    void longList_countsWhatTheRuleListsAndReadsOnlyWhatItShows();
    void longList_scrollsToAnyPlaceAcrossBlocks_data();
    void longList_scrollsToAnyPlaceAcrossBlocks();
    void longList_dayFilterGivesExactlyItsRows_data();
    void longList_dayFilterGivesExactlyItsRows();
    void longList_closingMidListKeepsOrderCountAndPlace();
    void longList_exportHoldsExactlyTheListedRowsInOrder();

    // The screen.
    void listsOpenInvoicesNewestFirstWithTheirHeaders();
    void dayFilter_data();
    void dayFilter();
    void pickers_offerTheCenturyAndPreselectBoundOrToday();
    void cancelledPick_changesNothing();
    void panel_showsLinesAndOnlyOneIsOpen();
    void printAgain_printsSavedInvoiceAndWritesNothing();
    void closingOnlyShownInvoice_leavesNoInvoicesFound();
    void closeThatFails_keepsTheListAndSaysNothing();
    void failedLoad_keepsTheLastListAndFeedsNoExport();
    void failedFirstLoad_keepsTheIndicatorAndFeedsNoExport();
    void exportWhileLoading_writesNothing();
    void cancelledExport_leavesNoFile();
    void exportOutlivesTheScreen_readingOnItsOwnConnection();
    void programClosingDuringAnExport_leavesNoFile();
    void exportShowsRowsWrittenOfRowsToWrite();
    void exportBeyondOneSheet_isRefusedNamingTheLimit();
    void loadFinishingAfterTheScreenWasLeft_isDropped();
    void supersededLoad_isStoppedAndTheNextOneShows();
    void datePickerDialog_keepsDaysInRange();

    // Export.
    void export_writesShownInvoicesWithTheirLines();
    void export_withNothingShownHoldsTheHeaderOnly();
    void export_withoutDownloadsFolderSaysNothing();

    // Bills of several counters.
    void counters_namedInHeaderAndExportOnlyWhenTwoExist_data();
    void counters_namedInHeaderAndExportOnlyWhenTwoExist();
};

void TestInvoiceReport::filterRule_data()
{
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("shown");

    // An invalid QDate means no bound: filterRule assigns only the bounds that are valid.
    const QDate none;
    const QDate d5(2025, 3, 5), d6(2025, 3, 6), d4(2025, 3, 4);
    // The late-evening rows tie the day to the date part of the text: 11:59 PM on 5 March is still
    // 5 March, inside a one-day range of 5 March and before a From of 6 March.
    QTest::newRow("open, no bounds") << QVariant("05/03/2025 11:59 PM") << "open" << none << none << true;
    QTest::newRow("late evening inside one-day range") << QVariant("05/03/2025 11:59 PM") << "open" << d5 << d5 << true;
    QTest::newRow("late evening before next day") << QVariant("05/03/2025 11:59 PM") << "open" << d6 << none << false;
    // Both bounds take the whole day: midnight on the From day and 11:59 PM on the To day are
    // listed, midnight of the next day is not.
    QTest::newRow("from bound is inclusive") << QVariant("05/03/2025 12:00 AM") << "open" << d5 << none << true;
    QTest::newRow("to bound is inclusive") << QVariant("05/03/2025 11:59 PM") << "open" << none << d5 << true;
    QTest::newRow("after to bound") << QVariant("06/03/2025 12:00 AM") << "open" << none << d5 << false;
    QTest::newRow("before from bound") << QVariant("04/03/2025 11:59 PM") << "open" << d5 << none << false;
    // From after To is an empty range: nothing is listed, the bounds are not swapped.
    QTest::newRow("from after to") << QVariant("05/03/2025 10:00 AM") << "open" << d6 << d4 << false;
    QTest::newRow("closed") << QVariant("05/03/2025 10:00 AM") << "close" << none << none << false;
    // Status is compared exactly: "Close" with a capital leaves the bill listed, and a null status
    // counts as open.
    QTest::newRow("only exact close closes") << QVariant("05/03/2025 10:00 AM") << "Close" << none << none << true;
    QTest::newRow("null status is open") << QVariant("05/03/2025 10:00 AM") << QString() << none << none << true;
    // An empty date and a missing date both keep a bill out, even with no bound.
    QTest::newRow("empty date") << QVariant("") << "open" << none << none << false;
    QTest::newRow("missing date") << QVariant() << "open" << none << none << false;
    // One-digit day, month and hour ("5/3/2025 9:00 AM") still read as 5 March.
    QTest::newRow("short digits read") << QVariant("5/3/2025 9:00 AM") << "open" << d5 << d5 << true;
    // An ISO-style date is listed with no bound but dropped once any bound is set, because its day
    // cannot be read; 31 February likewise has no day to compare.
    QTest::newRow("unreadable day, no bounds") << QVariant("2025-03-05 10:00") << "open" << none << none << true;
    QTest::newRow("unreadable day, a bound") << QVariant("2025-03-05 10:00") << "open" << d4 << none << false;
    QTest::newRow("impossible day, a bound") << QVariant("31/02/2025 10:00 AM") << "open" << none << d6 << false;
}

void TestInvoiceReport::filterRule()
{
    QFETCH(QVariant, date);
    QFETCH(QString, status);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, shown);
    TestEnv env;
    // Neighbours on either side with the same day, so the bill is found among others of its block.
    addInvoice(QStringLiteral("INV-1"), QStringLiteral("05/03/2025 09:00 AM"), 10, {}, QStringLiteral("close"));
    // A null QString in the row becomes an invalid QVariant, so addInvoice writes no status for
    // this bill.
    addInvoice(QStringLiteral("INV-2"), date, 10, {}, status.isNull() ? QVariant() : QVariant(status));
    addInvoice(QStringLiteral("INV-3"), QStringLiteral("05/03/2025 09:00 AM"), 10, {}, QStringLiteral("close"));
    InvoiceRows::Days days;
    if (from.isValid())
        days.from = from;
    if (to.isValid())
        days.to = to;
    // The rule is read straight from the database, with no page: open() takes a snapshot, and its
    // count() and its rows(db, 0, 10) must agree on one bill or none.
    const auto snapshot = InvoiceRows::source(days)->open(DBHelper::database());
    QCOMPARE(snapshot->count(), shown ? 1 : 0);
    const Records rows = snapshot->rows(DBHelper::database(), 0, 10);
    QCOMPARE(rows.size(), shown ? 1 : 0);
    if (shown)
        QCOMPARE(rows.first().value(QStringLiteral("invoice_no")).toString(), QStringLiteral("INV-2"));
}

void TestInvoiceReport::exportRows_repeatInvoiceOnEveryLine()
{
    // The export header has seven columns in this order; the counter column is added only in the
    // counters test.
    QCOMPARE(exportHeader(), (ReportRow{QStringLiteral("Invoice No"), QStringLiteral("Date"),
                                        QStringLiteral("Total Amount"), QStringLiteral("Item"), QStringLiteral("Qty"),
                                        QStringLiteral("Price"), QStringLiteral("Amount")}));
    const QString no = QStringLiteral("INV-7");
    const QString date = QStringLiteral("05/03/2025 02:07 PM");
    // One row per line in the order given, each repeating the invoice's number, date and total;
    // the line with a null name keeps a null QString in its Item column.
    const QList<ReportRow> rows =
        exportRows(no, date, 95.0,
                   {{QStringLiteral("Tea"), 2, 10, 20}, {QString(), 1, 45, 45}, {QStringLiteral("Vada"), 3, 10, 30}});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (ReportRow{no, date, 95.0, QStringLiteral("Tea"), 2.0, 10.0, 20.0}));
    QCOMPARE(rows[1], (ReportRow{no, date, 95.0, QString(), 1.0, 45.0, 45.0}));
    QCOMPARE(rows[2], (ReportRow{no, date, 95.0, QStringLiteral("Vada"), 3.0, 10.0, 30.0}));
    // Without lines: "-" and integer zeros.
    QCOMPARE(exportRows(no, date, 0.0, {}),
             (QList<ReportRow>{{no, date, 0.0, QStringLiteral("-"), qint64(0), qint64(0), qint64(0)}}));
}

void TestInvoiceReport::longList_countsWhatTheRuleListsAndReadsOnlyWhatItShows()
{
    TestEnv env;
    // The rule's list, newest first; its size is the row count the view must show without reading
    // every row.
    const std::vector<Bill> expected = listedBills(seedLongList());
    Report r(env);
    PanelListView *list = r.list();
    // The whole count from the first frame, and a scroll bar that reaches the last row.
    QCOMPARE(list->model()->rowCount(), int(expected.size()));
    QCOMPARE(r.page->shownCount(), int(expected.size()));
    const int rowHeight = PanelListView::kRowHeight;
    // The scroll range plus one viewport equals every row at kRowHeight, so the bar reaches the
    // last row while most rows are still unread.
    QCOMPARE(list->verticalScrollBar()->maximum() + list->viewport()->height(), int(expected.size()) * rowHeight);
    QCOMPARE(r.titleAt(0), titleOf(expected.front()));
    // After the first frames no more than two pages have been read, so counting the list did not
    // read it whole.
    QTest::qWait(50); // the first frames are painted
    const PagedRows *rows = r.page->pagedRows();
    QVERIFY2(rows->rowsRead() <= 2 * PagedRows::kPageRows, qPrintable(QString::number(rows->rowsRead())));

    // At the end: the oldest listed bill, read without the rows between.
    list->scrollToBottom();
    const int last = int(expected.size()) - 1;
    // The last row shows the oldest listed bill once its page arrives; QTRY_COMPARE waits for that
    // read.
    QTRY_COMPARE(r.titleAt(last), titleOf(expected.back()));
    // The subtitle shows the total with a rupee sign and two decimals; the seeded totals are
    // whole, so "%1.00" matches.
    QCOMPARE(list->model()->index(last, 0).data(PanelListView::SubtitleRole).toString(),
             QStringLiteral("Total: ₹%1.00").arg(expected.back().total));
    // Reaching the end reads no more than four pages in all, so the rows in between are skipped,
    // and no more than kKeptPages pages are held.
    QVERIFY2(rows->rowsRead() <= 4 * PagedRows::kPageRows, qPrintable(QString::number(rows->rowsRead())));
    QVERIFY(rows->pagesHeld() <= PagedRows::kKeptPages);

    // Its panel opens with its lines.
    r.clickHeader(last);
    QTRY_COMPARE(list->openRow(), last);
    // The opened panel's lines table has exactly as many rows as that bill has lines: 0, 1 or 2.
    QCOMPARE(list->openBody()->findChild<QTableView *>()->model()->rowCount(), expected.back().lines);
}

void TestInvoiceReport::longList_scrollsToAnyPlaceAcrossBlocks_data()
{
    // Where in the list to look: the first listed bill with an id below `below`, moved by `offset`.
    QTest::addColumn<qint64>("below");
    QTest::addColumn<int>("offset");
    // 1 << 30 is above every id, so find_if stops at row 0; the second row starts one page further
    // down.
    QTest::newRow("top") << qint64(1 << 30) << 0;
    QTest::newRow("second page") << qint64(1 << 30) << PagedRows::kPageRows;
    // The first listed bill with an id under 2048 starts the middle block; the row one before it
    // is the last of the newest block.
    QTest::newRow("last of the newest block") << qint64(2048) << -1;
    QTest::newRow("first of the middle block") << qint64(2048) << 0;
    QTest::newRow("first of the oldest block") << qint64(1024) << 0;
    // No id is below 0, so find_if returns end(); the offset of -1 then gives the last row.
    QTest::newRow("bottom") << qint64(0) << -1;
}

void TestInvoiceReport::longList_scrollsToAnyPlaceAcrossBlocks()
{
    QFETCH(qint64, below);
    QFETCH(int, offset);
    TestEnv env;
    const std::vector<Bill> expected = listedBills(seedLongList());
    // Searches the newest-first list for the first bill whose id is below `below`.
    const auto at = std::find_if(expected.begin(), expected.end(), [below](const Bill &b) { return b.id < below; });
    const int row = int(at - expected.begin()) + offset;
    // Guards the offsets: a position before the top or past the bottom fails here rather than in
    // scrollTo.
    QVERIFY(row >= 0 && row < int(expected.size()));
    Report r(env);
    r.list()->scrollTo(r.list()->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
    // The row and its neighbours, which may lie in another page or block.
    for (int k = std::max(0, row - 1); k <= std::min(int(expected.size()) - 1, row + 1); ++k)
        QTRY_COMPARE(r.titleAt(k), titleOf(expected[size_t(k)]));
    // Reaching any place, even across blocks, must not need every row read.
    QVERIFY(r.page->pagedRows()->rowsRead() < qint64(expected.size()));
}

void TestInvoiceReport::longList_dayFilterGivesExactlyItsRows_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("from a day on, across two blocks") << QDate(2025, 2, 20) << QDate();
    QTest::newRow("up to a day") << QDate() << QDate(2025, 1, 30);
    QTest::newRow("a month inside") << QDate(2025, 2, 1) << QDate(2025, 2, 28);
    // From after To: the list must be empty and show "No invoices found".
    QTest::newRow("from after to") << QDate(2025, 3, 1) << QDate(2025, 2, 1);
}

void TestInvoiceReport::longList_dayFilterGivesExactlyItsRows()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    TestEnv env;
    const std::vector<Bill> bills = seedLongList();
    // Built with the same bounds the picks below set, so both sides apply one rule.
    const std::vector<Bill> expected = listedBills(bills, from, to);
    Report r(env);
    // From is picked before To, and each pick waits for its read before the next one.
    if (from.isValid())
        r.pick(QStringLiteral("From"), from);
    if (to.isValid())
        r.pick(QStringLiteral("To"), to);
    QCOMPARE(r.list()->model()->rowCount(), int(expected.size()));
    // The "No invoices found" label shows exactly when the rule lists nothing.
    QCOMPARE(r.showsNoInvoices(), expected.empty());
    // Every position, page after page, holds the bill the rule puts there.
    for (int k = 0; k < int(expected.size()); ++k) {
        // A row whose page is still unread shows empty text; waiting only then keeps the loop from
        // waiting on rows already read.
        if (r.titleAt(k).isEmpty())
            QTRY_VERIFY(!r.titleAt(k).isEmpty());
        QCOMPARE(r.titleAt(k), titleOf(expected[size_t(k)]));
    }
    // Walking every row still leaves no more than kKeptPages pages held, so earlier pages are let
    // go as the walk moves on.
    QVERIFY(r.page->pagedRows()->pagesHeld() <= PagedRows::kKeptPages);

    // Cleared, the list counts every listed bill again, unreadable days included.
    QTest::mouseClick(r.button(QStringLiteral("Clear Filter")), Qt::LeftButton);
    QVERIFY(r.settled());
    QCOMPARE(r.list()->model()->rowCount(), int(listedBills(bills).size()));
}

void TestInvoiceReport::longList_closingMidListKeepsOrderCountAndPlace()
{
    TestEnv env;
    const std::vector<Bill> expected = listedBills(seedLongList());
    Report r(env);
    PanelListView *list = r.list();
    // Row 1,500 lies well past the first pages; putting it at the top lets rowAt(0) show later
    // that the view kept its place.
    const int row = 1500;
    list->scrollTo(list->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    QTRY_COMPARE(r.titleAt(row), titleOf(expected[row]));
    r.clickHeader(row);
    QTRY_COMPARE(list->openRow(), row);
    QPushButton *close = nullptr;
    // The close button is found by its text; if there were several, the last one found would be
    // clicked.
    for (QPushButton *b : list->openBody()->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Close Invoice"))
            close = b;
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing reloads the list, so the checks below wait for that load to end.
    QTRY_VERIFY(!r.page->isLoading());
    QVERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice closed successfully")));

    // One fewer, the next older bill in its place, and the list still where it was.
    QCOMPARE(list->model()->rowCount(), int(expected.size()) - 1);
    // rowAt(0) still being 1,500 means the view did not jump after the reload.
    QCOMPARE(list->rowAt(0), row);
    // Every bill after the closed one moves up by one: what was at 1,501 now sits at 1,500.
    QCOMPARE(r.titleAt(row), titleOf(expected[row + 1]));
    QCOMPARE(r.titleAt(row + 1), titleOf(expected[row + 2]));
    QTRY_COMPARE(r.titleAt(row - 1), titleOf(expected[row - 1])); // the page before, read when asked
    // The close was stored: the bill's status is now exactly "close".
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT status FROM invoices WHERE id = ?"), {expected[row].id})
                 ->value(QStringLiteral("status"))
                 .toString(),
             QStringLiteral("close"));
    list->scrollToBottom();
    // The last index is now size - 2, and it still holds the oldest listed bill.
    QTRY_COMPARE(r.titleAt(int(expected.size()) - 2), titleOf(expected.back()));
}

void TestInvoiceReport::longList_exportHoldsExactlyTheListedRowsInOrder()
{
    TestEnv env;
    // From 20 January on; ISO-dated and undated bills drop out because a bound is set.
    const std::vector<Bill> expected = listedBills(seedLongList(), QDate(2025, 1, 20), QDate());
    Report r(env);
    r.pick(QStringLiteral("From"), QDate(2025, 1, 20));
    // Saved after the list was read: not in the file, which holds what the list showed.
    addInvoice(QStringLiteral("INV-LATE"), QStringLiteral("20/04/2025 10:00 AM"), 5, {{QStringLiteral("Tea"), 1, 5}});
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));
    // Exactly one file: the export wrote no second copy and no leftover under another name.
    const QStringList files = QDir(env.downloads()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const auto book = xlsx::readFile(env.downloads() + QLatin1Char('/') + files.first());
    QVERIFY(book);
    const QList<QVariantList> rows = book->sheet(QStringLiteral("Invoice Report"))->rows();

    // The header first; the reader gives numbers back as doubles.
    QList<QVariantList> want{{"Invoice No", "Date", "Total Amount", "Item", "Qty", "Price", "Amount"}};
    for (const Bill &b : expected) {
        // A bill without lines still takes one row, with "-" and zero Qty, Price and Amount.
        if (b.lines == 0)
            want.append({b.no, b.date, b.total, "-", 0.0, 0.0, 0.0});
        for (int k = 0; k < b.lines; ++k)
            want.append({b.no, b.date, b.total, QStringLiteral("Item %1-%2").arg(b.no.mid(4).toInt() - 1000).arg(k),
                         double(1 + k), 5.0, 5.0 * (1 + k)});
    }
    // Sizes are compared first, so a missing or extra row is reported as a count rather than as a
    // shifted row.
    QCOMPARE(rows.size(), want.size());
    for (qsizetype k = 0; k < rows.size(); ++k)
        QCOMPARE(rows[k], want[k]);
}

void TestInvoiceReport::listsOpenInvoicesNewestFirstWithTheirHeaders()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), QStringLiteral("01/03/2025 09:15 AM"), 1234.5);
    // INV-2 is closed and INV-4 has no date, so only INV-३ and INV-1 are listed.
    addInvoice(QStringLiteral("INV-2"), QStringLiteral("02/03/2025 10:00 AM"), 40, {}, QStringLiteral("close"));
    // A number with a non-ASCII character must pass into the header unchanged.
    addInvoice(QStringLiteral("INV-३"), QStringLiteral("03/03/2025 02:07 PM"), 0.125);
    addInvoice(QStringLiteral("INV-4"), QVariant(), 10);
    Report r(env);
    // Newest first: the 3 March invoice above the 1 March one.
    QCOMPARE(r.titles(), (QStringList{QStringLiteral("Invoice: INV-३   |   Date: 03/03/2025 02:07 PM"),
                                      QStringLiteral("Invoice: INV-1   |   Date: 01/03/2025 09:15 AM")}));
    QAbstractItemModel *m = r.list()->model();
    // Totals show with two decimals: 0.125 appears as 0.13 and 1234.5 as 1234.50.
    QCOMPARE(m->index(0, 0).data(PanelListView::SubtitleRole).toString(), QStringLiteral("Total: ₹0.13"));
    QCOMPARE(m->index(1, 0).data(PanelListView::SubtitleRole).toString(), QStringLiteral("Total: ₹1234.50"));
    // Bounds that are not set show "-".
    QCOMPARE(r.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
    QCOMPARE(r.box(QStringLiteral("To"))->text(), QStringLiteral("-"));
    QCOMPARE(r.page->shownCount(), 2);

    // A new invoice shows after a refresh.
    addInvoice(QStringLiteral("INV-5"), QStringLiteral("04/03/2025 08:00 AM"), 5);
    // Without a refresh the added invoice is not picked up: titles() still counts two.
    QCOMPARE(r.titles().size(), 2);
    QTest::mouseClick(r.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_COMPARE(r.titles().size(), 3);
    // After the refresh the new invoice, dated 4 March, is the newest and comes first.
    QVERIFY(r.titles().first().contains(QLatin1String("INV-5")));
}

void TestInvoiceReport::dayFilter_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("shown");
    // INV-1 is 4 March 11:59 PM, INV-2 5 March 11:59 PM and INV-3 6 March 12:00 AM: a one-day
    // range of 5 March keeps INV-2's last minute and leaves out the midnight that starts 6 March.
    QTest::newRow("one day keeps its last minute") << QDate(2025, 3, 5) << QDate(2025, 3, 5) << QStringList{"INV-2"};
    QTest::newRow("next day onwards") << QDate(2025, 3, 6) << QDate() << QStringList{"INV-3"};
    QTest::newRow("up to a day") << QDate() << QDate(2025, 3, 5) << QStringList{"INV-2", "INV-1"};
    QTest::newRow("from after to shows nothing") << QDate(2025, 3, 10) << QDate(2025, 3, 1) << QStringList{};
}

void TestInvoiceReport::dayFilter()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, shown);
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(4, 3, QStringLiteral("11:59 PM")), 10);
    addInvoice(QStringLiteral("INV-2"), invoiceDate(5, 3, QStringLiteral("11:59 PM")), 20);
    addInvoice(QStringLiteral("INV-3"), invoiceDate(6, 3, QStringLiteral("12:00 AM")), 30);
    Report r(env);
    if (from.isValid())
        r.pick(QStringLiteral("From"), from);
    if (to.isValid())
        r.pick(QStringLiteral("To"), to);
    // Each box shows its set bound as dd/MM/yyyy, or "-" when not set.
    QCOMPARE(r.box(QStringLiteral("From"))->text(), from.isValid() ? from.toString(QStringLiteral("dd/MM/yyyy")) : "-");
    QCOMPARE(r.box(QStringLiteral("To"))->text(), to.isValid() ? to.toString(QStringLiteral("dd/MM/yyyy")) : "-");
    QStringList numbers;
    for (const QString &t : r.titles())
        numbers << t.section(QLatin1Char(' '), 1, 1);
    QCOMPARE(numbers, shown);
    QCOMPARE(r.showsNoInvoices(), shown.isEmpty());

    // Clearing brings every open invoice back.
    QTest::mouseClick(r.button(QStringLiteral("Clear Filter")), Qt::LeftButton);
    // Clearing drops both bounds: all three invoices show again and From reads "-".
    QCOMPARE(r.titles().size(), 3);
    QCOMPARE(r.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
    QVERIFY(!r.showsNoInvoices());
}

void TestInvoiceReport::pickers_offerTheCenturyAndPreselectBoundOrToday()
{
    TestEnv env;
    Report r(env);
    QList<DatePicker::Request> asked;
    // The handler records every request and answers 10 February each time, so the first From pick
    // sets that bound.
    DatePicker::setTestHandler([&](const DatePicker::Request &req) {
        asked << req;
        return std::optional<QDate>(QDate(2025, 2, 10));
    });
    QTest::mouseClick(r.box(QStringLiteral("From")), Qt::LeftButton);
    QTest::mouseClick(r.box(QStringLiteral("From")), Qt::LeftButton);
    QTest::mouseClick(r.box(QStringLiteral("To")), Qt::LeftButton);
    // Three clicks, three requests: each click opens the picker once.
    QCOMPARE(asked.size(), 3);
    for (const auto &req : asked) {
        // Every request offers the same range, 1 January 2000 to 1 January 2100, whichever bound
        // it is for.
        QCOMPARE(req.first, QDate(2000, 1, 1));
        QCOMPARE(req.last, QDate(2100, 1, 1));
    }
    QCOMPARE(asked[0].initial, QDate(2025, 3, 5));  // today on the pinned clock
    QCOMPARE(asked[1].initial, QDate(2025, 2, 10)); // the bound now set
    QCOMPARE(asked[2].initial, QDate(2025, 3, 5));  // the other bound is still unset
}

void TestInvoiceReport::cancelledPick_changesNothing()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(4, 3, QStringLiteral("10:00 AM")), 10);
    Report r(env);
    r.pick(QStringLiteral("To"), QDate(2025, 3, 4));
    // An empty optional is how this handler cancels: the set To bound and the unset From bound
    // must both stay as they were.
    DatePicker::setTestHandler([](const DatePicker::Request &) { return std::optional<QDate>(); });
    QTest::mouseClick(r.box(QStringLiteral("To")), Qt::LeftButton);
    QTest::mouseClick(r.box(QStringLiteral("From")), Qt::LeftButton);
    QCOMPARE(r.box(QStringLiteral("To"))->text(), QStringLiteral("04/03/2025"));
    QCOMPARE(r.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
    // INV-1 on 4 March falls inside To 4 March, so its one row stays listed.
    QCOMPARE(r.titles().size(), 1);
}

void TestInvoiceReport::panel_showsLinesAndOnlyOneIsOpen()
{
    TestEnv env;
    // INV-1, the older invoice, has two lines, the second without a name; INV-2 has one.
    addInvoice(QStringLiteral("INV-1"), invoiceDate(4, 3, QStringLiteral("10:00 AM")), 75,
               {{QStringLiteral("Samosa"), 2, 15}, {QVariant(), 1, 45}});
    addInvoice(QStringLiteral("INV-2"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 12.5,
               {{QStringLiteral("Tea"), 1, 12.5}});
    Report r(env);
    PanelListView *list = r.list();
    // -1 means no panel is open after loading.
    QCOMPARE(list->openRow(), -1);

    // Row 1 is INV-1, the older invoice, since the list is newest first.
    r.clickHeader(1);
    QTRY_COMPARE(list->openRow(), 1);
    auto *table = list->openBody()->findChild<QTableView *>();
    QVERIFY(table);
    QAbstractItemModel *m = table->model();
    QStringList headings;
    for (int c = 0; c < m->columnCount(); ++c)
        headings << m->headerData(c, Qt::Horizontal).toString();
    // The lines table has its own four columns; number, date and total stay in the header.
    QCOMPARE(headings, (QStringList{"Item", "Qty", "Price", "Amount"}));
    QCOMPARE(m->rowCount(), 2);
    auto cell = [m](int row, int col) { return m->index(row, col).data().toString(); };
    QCOMPARE(cell(0, 0), QStringLiteral("Samosa"));
    QCOMPARE(cell(0, 1), QStringLiteral("2.0")); // a stored 2 shows as 2.0
    // Prices and amounts show with a rupee sign and two decimals.
    QCOMPARE(cell(0, 2), QStringLiteral("₹15.00"));
    QCOMPARE(cell(0, 3), QStringLiteral("₹30.00"));
    QCOMPARE(cell(1, 0), QString()); // a missing name shows as empty text
    QCOMPARE(cell(1, 3), QStringLiteral("₹45.00"));
    // The whole panel is on screen, lines included.
    QVERIFY(list->rowHeight(1) >= PanelListView::kHeaderHeight + table->height());
    QVERIFY(table->isVisible());

    // Opening the other closes this one; only one panel widget exists.
    r.clickHeader(0);
    QTRY_COMPARE(list->openRow(), 0);
    // Opening row 0 shrinks row 1 back to the closed height.
    QCOMPARE(list->rowHeight(1), PanelListView::kRowHeight);
    // QTRY because the previous panel's table goes only once the event loop runs; after that one
    // table is left in the viewport.
    QTRY_COMPARE(list->viewport()->findChildren<QTableView *>().size(), 1);
    // The one table left belongs to INV-2, whose only line is Tea.
    QCOMPARE(list->openBody()->findChild<QTableView *>()->model()->index(0, 0).data().toString(),
             QStringLiteral("Tea"));

    // Enter on the current panel closes it again.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->openRow(), -1);
}

void TestInvoiceReport::printAgain_printsSavedInvoiceAndWritesNothing()
{
    TestEnv env;
    // The user row supplies the business name and location that head the printout.
    DBHelper::insertUser({{QStringLiteral("business_name"), QStringLiteral("Sunrise Canteen")},
                          {QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("pw")},
                          {QStringLiteral("location"), QStringLiteral("MG Road")}});
    // Markup in an item name must come out as the same literal characters, on screen and on paper,
    // not as formatting.
    const QString markup = QStringLiteral("<b>Tea</b> &lt;");
    addInvoice(QStringLiteral("INV-1741083600000"), invoiceDate(4, 3, QStringLiteral("10:00 AM")), 75.5,
               {{QStringLiteral("Samosa"), 2, 15}, {markup, 1, 45.5}});
    addInvoice(QStringLiteral("INV-1741170000000"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 12.5,
               {{QStringLiteral("Coffee"), 1, 12.5}});
    DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Samosa")},
                             {QStringLiteral("qty"), 10.0},
                             {QStringLiteral("price"), 15.0}});
    // Lists every column of every row of the four tables as "table.column=value" text; the same
    // list before and after shows that printing again changes no stored data.
    const auto snapshot = [] {
        QStringList rows;
        for (const QString &table : {QStringLiteral("invoices"), QStringLiteral("invoice_items"),
                                     QStringLiteral("products"), QStringLiteral("users")}) {
            for (const Record &row : DBHelper::select(QStringLiteral("SELECT * FROM ") + table))
                for (auto it = row.cbegin(); it != row.cend(); ++it)
                    rows << table + QLatin1Char('.') + it.key() + QLatin1Char('=') + it.value().toString();
        }
        return rows;
    };
    const QStringList before = snapshot();

    // The dialog's answers in turn: print to a file, cancel, print to a folder that is not there.
    QStringList jobs;
    QString printTo;
    // The dialog hook records each job's document name; it answers as cancelled while printTo is
    // empty, and otherwise sends the job to a PDF at printTo.
    PrintDialog::setTestDialog([&](QPrinter &printer) {
        jobs << printer.docName();
        if (printTo.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printTo);
        return true;
    });

    Report r(env);
    // Row 1 is the older invoice, INV-1741083600000, with the markup line.
    r.clickHeader(1); // the older invoice
    QTRY_COMPARE(r.list()->openRow(), 1);
    // Row 1 of its lines table holds the markup name as plain text.
    QCOMPARE(r.list()->openBody()->findChild<QTableView *>()->model()->index(1, 0).data().toString(), markup);
    QPushButton *again = namedChild<QPushButton>(r.list()->openBody(), QStringLiteral("Print Again"));
    QVERIFY(again);
    QCOMPARE(again->text(), QStringLiteral("Print Again"));

    printTo = env.home() + QStringLiteral("/again.pdf");
    QTest::mouseClick(again, Qt::LeftButton);
    // One job so far, named "Document".
    QCOMPARE(jobs, QStringList{QStringLiteral("Document")});
    QFile file(printTo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList text = PdfReader::textLines(file.readAll());
    // Quantities print without decimals and amounts as whole rupees, so Samosa at 2 × 15 prints
    // "₹30".
    const QStringList expected{QStringLiteral("Sunrise Canteen"),
                               QStringLiteral("MG Road"),
                               QStringLiteral("Invoice"),
                               QStringLiteral("Invoice: INV-1741083600000"),
                               QStringLiteral("Date: 04/03/2025 10:00 AM"),
                               QStringLiteral("Item Qty Amt"),
                               QStringLiteral("Samosa 2 ₹30"),
                               markup + QStringLiteral(" 1 ₹45"),
                               QStringLiteral("TOTAL ₹75"),
                               QStringLiteral("Thank you! Visit again.")};
    QCOMPARE(text, expected);
    // A print that succeeds shows no notification.
    QVERIFY(TestEnv::notifications(r.window).isEmpty());

    // Cancelled: nothing said. A printer that cannot open: said, never taken for a cancel.
    printTo.clear();
    QTest::mouseClick(again, Qt::LeftButton);
    QVERIFY(TestEnv::notifications(r.window).isEmpty());
    // A file inside a folder that does not exist makes the printer fail to open.
    printTo = env.home() + QStringLiteral("/no such folder/again.pdf");
    QTest::mouseClick(again, Qt::LeftButton);
    const QStringList notes = TestEnv::notifications(r.window);
    QCOMPARE(notes.size(), 1);
    // "Failed: " is eight characters, so a longer note carries a reason after it.
    QVERIFY2(notes.first().startsWith(QStringLiteral("Failed: ")) && notes.first().size() > 8,
             qPrintable(notes.first()));
    // After the failure the button stays enabled, and all three clicks reached the dialog, the
    // cancelled one included.
    QVERIFY(again->isEnabled());
    QCOMPARE(jobs.size(), 3);

    // The stored data is unchanged after all three attempts.
    QCOMPARE(snapshot(), before);
}

void TestInvoiceReport::closingOnlyShownInvoice_leavesNoInvoicesFound()
{
    TestEnv env;
    const qint64 id = addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
                                 {{QStringLiteral("Tea"), 2, 15}});
    // INV-2 is dated 1 March, before the From bound picked next, so only INV-1 is listed.
    addInvoice(QStringLiteral("INV-2"), invoiceDate(1, 3, QStringLiteral("10:00 AM")), 30);
    Report r(env);
    r.pick(QStringLiteral("From"), QDate(2025, 3, 5));
    QCOMPARE(r.titles().size(), 1);
    r.clickHeader(0);
    QTRY_VERIFY(r.list()->openBody());
    QPushButton *close = nullptr;
    for (QPushButton *b : r.list()->openBody()->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Close Invoice"))
            close = b;
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing the one shown invoice empties the list, so the "No invoices found" label replaces
    // it.
    QTRY_VERIFY(r.showsNoInvoices());
    QVERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice closed successfully")));
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT status FROM invoices WHERE id = ?"), {id})
                 ->value("status")
                 .toString(),
             QStringLiteral("close"));
    // The bound survives the reload, and the closed invoice stays hidden without it.
    QCOMPARE(r.box(QStringLiteral("From"))->text(), QStringLiteral("05/03/2025"));
    QTest::mouseClick(r.button(QStringLiteral("Clear Filter")), Qt::LeftButton);
    QCOMPARE(r.titles().size(), 1);
    QVERIFY(r.titles().first().contains(QLatin1String("INV-2")));
}

void TestInvoiceReport::closeThatFails_keepsTheListAndSaysNothing()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30);
    // From here every UPDATE on invoices is refused, so closing cannot store the new status.
    refuseChanges(QStringLiteral("invoices"), QStringLiteral("UPDATE"));
    Report r(env);
    r.clickHeader(0);
    QTRY_VERIFY(r.list()->openBody());
    // Every button with the text "Close Invoice" in the open panel is clicked.
    for (QPushButton *b : r.list()->openBody()->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Close Invoice"))
            QTest::mouseClick(b, Qt::LeftButton);
    // The list keeps its row, the panel stays open and no success note is shown.
    QCOMPARE(r.titles().size(), 1);
    QCOMPARE(r.list()->openRow(), 0);
    QVERIFY(!TestEnv::notifications(r.window).contains(QStringLiteral("Invoice closed successfully")));
}

void TestInvoiceReport::failedLoad_keepsTheLastListAndFeedsNoExport()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
               {{QStringLiteral("Tea"), 1, 30}});
    Report r(env);
    // With the table renamed away, the next reload's read fails.
    DBHelper::exec(QStringLiteral("ALTER TABLE invoices RENAME TO invoices_away"));
    QTest::mouseClick(r.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_VERIFY(!r.page->isLoading());
    // The list as last loaded stays, and nothing claims the reload worked.
    QCOMPARE(r.titles().size(), 1);
    QVERIFY(r.list()->isVisible());
    QVERIFY(TestEnv::notifications(r.window).isEmpty());

    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    // Lets any worker finish and post its result, so the folder check below sees everything
    // written; hidden files are listed too, so a temporary file would also show.
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QStringList said = TestEnv::notifications(r.window);
    QCOMPARE(said.size(), 1);
    // The export's own read fails too, and its note names the missing table.
    QVERIFY2(said.first().startsWith(QLatin1String("Failed: ")) && said.first().contains(QLatin1String("invoices")),
             qPrintable(said.first()));

    // With the table back, a refresh and an export work again, writing one file.
    DBHelper::exec(QStringLiteral("ALTER TABLE invoices_away RENAME TO invoices"));
    QTest::mouseClick(r.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_VERIFY(!r.page->isLoading());
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files).size(), 1);
}

void TestInvoiceReport::failedFirstLoad_keepsTheIndicatorAndFeedsNoExport()
{
    TestEnv env;
    // The table is gone before the page is built, so its very first load fails.
    DBHelper::exec(QStringLiteral("ALTER TABLE invoices RENAME TO invoices_away"));
    auto *page = new InvoiceReportPage;
    Navigator *window = env.window(page);
    // Reading has stopped, yet isLoading() stays true: after a failed first load the loading
    // indicator stays.
    QTRY_VERIFY(!page->isReading());
    QVERIFY(page->isLoading());
    QToolButton *exportButton = namedChild<QToolButton>(page, QStringLiteral("Export to Excel"));
    QVERIFY(exportButton);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestEnv::notifications(window).size(), 1);
    QVERIFY(TestEnv::notifications(window).first().startsWith(QLatin1String("Failed: ")));
}

void TestInvoiceReport::exportWhileLoading_writesNothing()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30);
    Report r(env);
    // The window's own connection holds the file, so the reload waits for it.
    holdDatabaseFile();
    QTest::mouseClick(r.button(QStringLiteral("Refresh")), Qt::LeftButton);
    // The reload is still waiting for the database file when Export is clicked.
    QVERIFY(r.page->isLoading());
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    releaseDatabaseFile();
    QTRY_VERIFY(!r.page->isLoading());
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Only the wait note is shown: no export ran and no failure is reported.
    QCOMPARE(TestEnv::notifications(r.window),
             QStringList{QStringLiteral("Please wait: the invoices are still loading")});
}

void TestInvoiceReport::cancelledExport_leavesNoFile()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
               {{QStringLiteral("Tea"), 1, 30}});
    Report r(env);
    // The export's reads wait on the window's own connection until it lets go.
    holdDatabaseFile();
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    // The export is under way with its reads held up, so its progress strip is visible with a
    // Cancel button.
    QVERIFY(r.page->isExporting());
    auto *strip = r.page->findChild<ExportProgress *>();
    QVERIFY(strip && strip->isVisible());
    QPushButton *cancel = namedChild<QPushButton>(strip, QStringLiteral("Cancel"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Cancel takes effect at once, before the held reads are let go: no longer exporting and the
    // strip hidden.
    QVERIFY(!r.page->isExporting());
    QVERIFY(!strip->isVisible());
    releaseDatabaseFile();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // Even after the workers finish, no file is left, and the only note is the cancel.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestEnv::notifications(r.window), QStringList{QStringLiteral("Export cancelled")});
}

void TestInvoiceReport::exportOutlivesTheScreen_readingOnItsOwnConnection()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
               {{QStringLiteral("Tea"), 1, 10}, {QStringLiteral("Vada"), 2, 10}});
    Report r(env);
    {
        // The export waits in the queue until the workers are let go; the screen goes first.
        WorkersHeld held;
        // While held, the export only waits in the queue.
        QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
        QVERIFY(r.page->isExporting());
        // The page is swapped out and its deferred delete run at once, so the page is gone before
        // the export's worker runs.
        r.window->replace(r.page, new QLabel(QStringLiteral("Elsewhere")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // The file name is "invoice_report_" plus Clock::msecsSinceEpoch(), so with the test clock the
    // exact path is known in advance.
    const QString path = env.downloads() + QStringLiteral("/invoice_report_")
                         + QString::number(Clock::msecsSinceEpoch()) + QStringLiteral(".xlsx");
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    // The note appears on the window, since the page that asked for the export is gone.
    QCOMPARE(TestEnv::notifications(r.window), QStringList{QStringLiteral("File saved: ") + path});
    const auto book = xlsx::readFile(path);
    QVERIFY(book);
    const QList<QVariantList> rows = book->sheet(QStringLiteral("Invoice Report"))->rows();
    // The header plus two lines; the last row's Item column (index 3) is the second line, Vada.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2].value(3), QVariant(QStringLiteral("Vada")));
}

void TestInvoiceReport::programClosingDuringAnExport_leavesNoFile()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
               {{QStringLiteral("Tea"), 1, 30}});
    // A window of the test's own, closed as the program closes its window on the way out.
    auto *window = new Navigator;
    auto *page = new InvoiceReportPage;
    // The page is stacked on a Navigator the test owns rather than one from TestEnv, so the test
    // can delete the window itself.
    window->stack(page);
    window->show();
    QTRY_VERIFY(!page->isLoading());
    {
        WorkersHeld held;
        QTest::mouseClick(namedChild<QToolButton>(page, QStringLiteral("Export to Excel")), Qt::LeftButton);
        QVERIFY(page->isExporting());
        // The page must log this warning as its export stops; if it is missing QtTest fails the
        // function, and if it appears it is not reported as unexpected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Export stopped as the window closed")));
        // The window is deleted while the export is still held back.
        delete window;
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // Nothing half-written is left, under its own name or a temporary one.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestInvoiceReport::exportShowsRowsWrittenOfRowsToWrite()
{
    TestEnv env;
    // Three invoices on one day, each with two lines of 15.
    for (int i = 0; i < 3; ++i)
        addInvoice(QStringLiteral("INV-%1").arg(i), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
                   {{QStringLiteral("Tea"), 1, 15}, {QStringLiteral("Vada"), 1, 15}});
    Report r(env);
    auto *strip = r.page->findChild<ExportProgress *>();
    QStringList seen;
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    // Polls the strip every few milliseconds while exporting, keeping each new text once.
    while (r.page->isExporting()) {
        if (seen.isEmpty() || seen.last() != strip->text())
            seen << strip->text();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    seen << strip->text(); // the last report may come with the end of the export
    QTRY_VERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));
    // The header and six lines: the last report names every row.
    QVERIFY2(seen.contains(QStringLiteral("Exporting: 7 of 7 rows written")), qPrintable(seen.join(" / ")));
}

void TestInvoiceReport::exportBeyondOneSheet_isRefusedNamingTheLimit()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(4, 3, QStringLiteral("10:00 AM")), 30,
               {{QStringLiteral("Tea"), 1, 15}, {QStringLiteral("Vada"), 1, 15}});
    addInvoice(QStringLiteral("INV-2"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30,
               {{QStringLiteral("Tea"), 1, 15}, {QStringLiteral("Vada"), 1, 15}});
    // INV-3 has no lines, so it takes one "-" row.
    addInvoice(QStringLiteral("INV-3"), invoiceDate(5, 3, QStringLiteral("11:00 AM")), 0);
    Report r(env);
    // A sheet of four rows: the header and six rows do not fit.
    WorkbookStream::setRowLimitForTesting(4);
    // The export is refused: no file, not even a temporary one, and a single note naming the
    // four-row limit.
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(!r.page->isExporting());
    Background::waitForIdle();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestEnv::notifications(r.window),
             QStringList{QStringLiteral("Failed: the export needs more than 4 rows, the most one sheet holds. "
                                        "Narrow the days and export again.")});
    // Narrowed to one day, the same export fits.
    r.pick(QStringLiteral("From"), QDate(2025, 3, 5));
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(!r.page->isExporting());
    // The limit is reset before the checks below, since a failed QCOMPARE returns from the
    // function and would skip a later reset.
    WorkbookStream::setRowLimitForTesting(0);
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files).size(), 1);
    QVERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));
}

void TestInvoiceReport::loadFinishingAfterTheScreenWasLeft_isDropped()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 30);
    // Reads kept out wait far longer than this test, unless they are stopped.
    BusyWait::setLimitMs(60000);
    holdDatabaseFile();
    auto *page = new InvoiceReportPage;
    Navigator *window = env.window(page);
    QTest::qWait(20); // the load is under way, waiting for the file
    QVERIFY(page->isLoading());
    // serverReadsWaiting() has a value only when running on a server; elsewhere these checks are
    // skipped.
    if (serverReadsWaiting())
        QTRY_COMPARE(serverReadsWaiting()->size(), 1);
    auto *next = new QLabel(QStringLiteral("Elsewhere"));
    window->replace(page, next);
    // Runs the page's deferred delete now rather than at some later event loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The read is stopped where it waits, not left to run for nobody.
    if (serverReadsWaiting())
        QTRY_COMPARE(serverReadsWaiting(), QList<qint64>());
    releaseDatabaseFile();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // The label is still on top and nothing was said: the dropped load neither brought the page
    // back nor reported.
    QCOMPARE(window->top(), next);
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

void TestInvoiceReport::supersededLoad_isStoppedAndTheNextOneShows()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(4, 3, QStringLiteral("10:00 AM")), 10);
    addInvoice(QStringLiteral("INV-2"), invoiceDate(5, 3, QStringLiteral("10:00 AM")), 20);
    Report r(env);
    // Reads kept out wait far longer than this test, unless they are stopped.
    BusyWait::setLimitMs(60000);
    holdDatabaseFile();
    QTest::mouseClick(r.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QVERIFY(r.page->isLoading());
    // Each look at the server is a fresh reading: take one and judge that, never two.
    QList<qint64> waiting;
    const auto look = [&waiting] {
        waiting = serverReadsWaiting().value_or(QList<qint64>());
        return waiting;
    };
    qint64 first = -1;
    // Read ids are only seen on a server; elsewhere the test checks just the outcome.
    if (TestEnv::onServer()) {
        QTRY_COMPARE(look().size(), 1);
        first = waiting.first();
    }
    // A narrower list asked for while the first still waits: only the new read is left waiting.
    DatePicker::setTestHandler([](const DatePicker::Request &) { return QDate(2025, 3, 5); });
    QTest::mouseClick(r.box(QStringLiteral("From")), Qt::LeftButton);
    if (TestEnv::onServer())
        QTRY_VERIFY2(look().size() == 1 && waiting.first() != first,
                     qPrintable(QStringLiteral("waiting: %1").arg(waiting.size())));
    releaseDatabaseFile();
    QTRY_VERIFY(!r.page->isLoading());
    QCOMPARE(r.titles().size(), 1);
    // Once the file is let go, only the narrower read shows: INV-2 alone.
    QVERIFY(r.titles().first().contains(QLatin1String("INV-2")));
    // The stopped read's failure is nobody's news.
    QVERIFY(TestEnv::notifications(r.window).isEmpty());
}

void TestInvoiceReport::datePickerDialog_keepsDaysInRange()
{
    TestEnv env;
    // An initial day before the first allowed day is moved to that first day, and the calendar's
    // limits are the request's first and last days.
    DatePickerDialog early({QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(1990, 5, 5)});
    QCOMPARE(early.selectedDate(), QDate(2000, 1, 1));
    QCOMPARE(early.calendar()->minimumDate(), QDate(2000, 1, 1));
    QCOMPARE(early.calendar()->maximumDate(), QDate(2100, 1, 1));
    DatePickerDialog today({QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(2025, 3, 5)});
    // An initial day inside the range is kept as it is.
    QCOMPARE(today.selectedDate(), QDate(2025, 3, 5));
}

void TestInvoiceReport::export_writesShownInvoicesWithTheirLines()
{
    TestEnv env;
    // INV-1 (3 March) and INV-5 (6 March, midnight) fall outside 4 to 5 March, and INV-3 is
    // closed, so only INV-2 and INV-4 are exported.
    addInvoice(QStringLiteral("INV-1"), invoiceDate(3, 3, QStringLiteral("09:00 AM")), 99,
               {{QStringLiteral("Too early"), 1, 99}});
    addInvoice(QStringLiteral("INV-2"), invoiceDate(4, 3, QStringLiteral("10:00 AM")), 75,
               {{QStringLiteral("Samosa"), 2, 15}, {QVariant(), 1, 15}, {QStringLiteral("Lassi"), 1, 30}});
    addInvoice(QStringLiteral("INV-3"), invoiceDate(4, 3, QStringLiteral("11:00 AM")), 40,
               {{QStringLiteral("Closed line"), 1, 40}}, QStringLiteral("close"));
    addInvoice(QStringLiteral("INV-4"), invoiceDate(5, 3, QStringLiteral("11:59 PM")), 0);
    addInvoice(QStringLiteral("INV-5"), invoiceDate(6, 3, QStringLiteral("12:00 AM")), 50,
               {{QStringLiteral("Too late"), 1, 50}});
    Report r(env);
    r.pick(QStringLiteral("From"), QDate(2025, 3, 4));
    r.pick(QStringLiteral("To"), QDate(2025, 3, 5));
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));

    const QString path = env.downloads() + QStringLiteral("/invoice_report_")
                         + QString::number(Clock::msecsSinceEpoch()) + QStringLiteral(".xlsx");
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // Exactly one file, hidden ones included: nothing temporary is left beside it.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QString error;
    const auto book = xlsx::readFile(path, &error);
    QVERIFY2(book, qPrintable(error));
    // The workbook has an empty Sheet1 before the report sheet.
    QCOMPARE(book->sheetNames(), (QStringList{"Sheet1", "Invoice Report"}));
    QVERIFY(book->sheet(QStringLiteral("Sheet1"))->isEmpty());
    const xlsx::Sheet *sheet = book->sheet(QStringLiteral("Invoice Report"));
    const QList<QVariantList> rows = sheet->rows();
    // Five rows: the header, INV-4's "-" row, and INV-2's three lines.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], (QVariantList{"Invoice No", "Date", "Total Amount", "Item", "Qty", "Price", "Amount"}));
    const QString d4 = invoiceDate(4, 3, QStringLiteral("10:00 AM"));
    // INV-4 comes first, being the newer of the two (5 March), and has no lines.
    QCOMPARE(rows[1], (QVariantList{"INV-4", invoiceDate(5, 3, QStringLiteral("11:59 PM")), 0.0, "-", 0.0, 0.0, 0.0}));
    QCOMPARE(rows[2], (QVariantList{"INV-2", d4, 75.0, "Samosa", 2.0, 15.0, 30.0}));
    // A line without a name has empty text in its Item cell.
    QVariantList unnamed = rows[3];
    QVERIFY(unnamed.value(3).toString().isEmpty());
    unnamed[3] = QVariant();
    QCOMPARE(unnamed, (QVariantList{"INV-2", d4, 75.0, QVariant(), 1.0, 15.0, 15.0}));
    QCOMPARE(rows[4], (QVariantList{"INV-2", d4, 75.0, "Lassi", 1.0, 30.0, 30.0}));
    // Texts are text cells (shared or inline), numbers numeric cells: the "-" is text, the zeros
    // and a stored 2 are numbers.
    QVERIFY(sheet->cell(1, 3)->isText());
    for (int c : {4, 5, 6})
        QVERIFY(sheet->cell(1, c)->isNumber());
    // (2, 4) is Samosa's Qty, stored as 2 and written as a number.
    QVERIFY(sheet->cell(2, 4)->isNumber());
    QCOMPARE(sheet->cell(2, 4)->value().toDouble(), 2.0);
    // The invoice number is a text cell and the total a numeric one.
    QVERIFY(sheet->cell(2, 0)->isText());
    QVERIFY(sheet->cell(2, 2)->isNumber());
}

void TestInvoiceReport::export_withNothingShownHoldsTheHeaderOnly()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(3, 3, QStringLiteral("09:00 AM")), 99, {}, QStringLiteral("close"));
    Report r(env);
    // The only invoice is closed, so the list shows "No invoices found".
    QVERIFY(r.showsNoInvoices());
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(!r.page->isExporting());
    const QStringList files = QDir(env.downloads()).entryList(QDir::Files);
    // A file is still written, holding the header row only.
    QCOMPARE(files.size(), 1);
    const auto book = xlsx::readFile(env.downloads() + QLatin1Char('/') + files.first());
    QVERIFY(book);
    QCOMPARE(book->sheet(QStringLiteral("Invoice Report"))->rowCount(), 1);
}

void TestInvoiceReport::export_withoutDownloadsFolderSaysNothing()
{
    TestEnv env;
    addInvoice(QStringLiteral("INV-1"), invoiceDate(3, 3, QStringLiteral("09:00 AM")), 99);
    Report r(env);
    // An empty downloads path leaves nowhere to write.
    Folders::setDownloadsForTesting(QString());
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    // Checked right after the click, with no wait: no file and no success note.
    QVERIFY(QDir(env.downloads()).entryList(QDir::Files).isEmpty());
    QVERIFY(!TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));
}

void TestInvoiceReport::counters_namedInHeaderAndExportOnlyWhenTwoExist_data()
{
    // The counters of INV-1 to INV-4 (null: saved before counters were named). INV-2 is closed:
    // not listed, but a bill that exists all the same.
    QTest::addColumn<QVariantList>("counters");
    QTest::addColumn<bool>("named");
    const QVariant none;
    // Counters are named only when bills carry at least two different non-empty names, closed
    // bills counted too: an empty name is not a counter, while a name seen only on closed INV-2
    // is.
    QTest::newRow("no bill names a counter") << QVariantList{none, none, none, none} << false;
    QTest::newRow("one counter beside older bills") << QVariantList{none, none, "Counter 1", "Counter 1"} << false;
    QTest::newRow("one counter and an empty name") << QVariantList{"", "Counter 1", none, "Counter 1"} << false;
    QTest::newRow("two counters beside an older bill")
        << QVariantList{none, "Counter 1", "Counter 2", "Counter 1"} << true;
    QTest::newRow("two counters, one only on a closed bill")
        << QVariantList{"Counter 1", "Counter 2", "Counter 1", "Counter 1"} << true;
}

void TestInvoiceReport::counters_namedInHeaderAndExportOnlyWhenTwoExist()
{
    QFETCH(QVariantList, counters);
    QFETCH(bool, named);
    TestEnv env;
    QStringList titles;
    QList<QVariantList> rows;
    for (int i = 0; i < int(counters.size()); ++i) {
        const QString no = QStringLiteral("INV-%1").arg(i + 1);
        // Bills fall on 3 to 6 March in number order, so INV-4 is the newest; prepending builds
        // the expected lists newest first.
        const QString date = invoiceDate(3 + i, 3, QStringLiteral("10:00 AM"));
        // INV-2 is the closed bill: its counter still counts, but it is neither listed nor
        // exported.
        const bool closed = i == 1;
        // Bill i + 1 has total 10 × (i + 1) and one Tea line of qty i + 1 at 10; INV-3 totals 30.
        const qint64 id = addInvoice(no, date, 10 * (i + 1), {{QStringLiteral("Tea"), double(i + 1), 10}},
                                     closed ? QVariant(QStringLiteral("close")) : QVariant());
        // The counter is set after the insert, through UPDATE, so a null or empty name is stored
        // as given.
        DBHelper::exec(QStringLiteral("UPDATE invoices SET counter = ? WHERE id = ?"), {counters[i], id});
        if (closed)
            continue;
        // Newest first; a bill without a name has none in its header and an empty cell.
        const QString counter = counters[i].toString();
        titles.prepend(QStringLiteral("Invoice: ") + no + QStringLiteral("   |   Date: ") + date
                       + (named && !counter.isEmpty() ? QStringLiteral("   |   Counter: ") + counter : QString()));
        QVariantList row{no, date, 10.0 * (i + 1), "Tea", double(i + 1), 10.0, 10.0 * (i + 1)};
        // When counters are named, every exported row gains a Counter cell, empty text for a bill
        // without one.
        if (named)
            row << counter;
        rows.prepend(row);
    }
    QVariantList header{"Invoice No", "Date", "Total Amount", "Item", "Qty", "Price", "Amount"};
    if (named)
        header << "Counter";
    rows.prepend(header);

    Report r(env);
    QCOMPARE(r.titles(), titles);
    QTest::mouseClick(r.button(QStringLiteral("Export to Excel")), Qt::LeftButton);
    QTRY_VERIFY(TestEnv::notifications(r.window).contains(QStringLiteral("Invoice report exported successfully")));
    const QStringList files = QDir(env.downloads()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QString error;
    const auto book = xlsx::readFile(env.downloads() + QLatin1Char('/') + files.first(), &error);
    QVERIFY2(book, qPrintable(error));
    QList<QVariantList> written = book->sheet(QStringLiteral("Invoice Report"))->rows();
    // An empty text is no cell at all in the file: read as empty text up to the header's width.
    for (QVariantList &row : written) {
        // Short rows are padded to the header's width with empty cells before the compare.
        while (row.size() < header.size())
            row.append(QVariant());
        for (QVariant &cell : row) {
            // Null cells become empty QStrings so they compare equal to the expected empty
            // counters.
            if (cell.isNull())
                cell = QString();
        }
    }
    QCOMPARE(written, rows);
}

CANTEEN_TEST_MAIN(TestInvoiceReport)
#include "tst_invoice_report.moc"
