// The monthly balance sheet: the month rule, exact sums, the reads, the screen and its workbook.
#include "support/test_env.h"
#include "support/workers_held.h"
#include "support/xlsx_reader.h"

#include "core/balance_sheet.h"
#include "core/clock.h"
#include "core/numtext.h"
#include "database/background.h"
#include "database/balance_store.h"
#include "database/db_helper.h"
#include "pages/balance_sheet_page.h"
#include "platform/folders.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <memory>
#include <utility>

using balance::YearMonth;

namespace {

// Inserts one invoice row and returns what DBHelper::insertInto returns, which a later test uses
// as the row id. Date and total are QVariants so a test can store an empty text or a null. When no
// number is given, a generated "INV-n" keeps invoice_no distinct for every call.
qint64 addInvoice(const QVariant &date, const QVariant &total, const QString &status = QStringLiteral("open"),
                  const QString &no = QString())
{
    // Static and never reset, so generated numbers keep rising across all test functions of the
    // run even though each test gets a new environment.
    static int counter = 0;
    // The status is stored as given; the month tests store "close" as well as "open" to show both
    // kinds count alike.
    return DBHelper::insertInto(
        QStringLiteral("invoices"),
        {{QStringLiteral("invoice_no"), no.isEmpty() ? QStringLiteral("INV-%1").arg(++counter) : no},
         {QStringLiteral("date"), date},
         {QStringLiteral("total_amount"), total},
         {QStringLiteral("status"), status}});
}

// Inserts one expense with fixed defaults for type, spender and reference. The entry_date is
// always the same text, which the opening test expects in the expense table's last column.
qint64 addExpense(const QVariant &expenseDate, const QVariant &amount, const QString &type = QStringLiteral("Milk"),
                  const QString &by = QStringLiteral("Ramesh"), const QString &reference = QStringLiteral("R-1"))
{
    return DBHelper::insertExpense({{QStringLiteral("expense_type"), type},
                                    {QStringLiteral("expense_by"), by},
                                    {QStringLiteral("amount"), amount},
                                    {QStringLiteral("reference_no"), reference},
                                    {QStringLiteral("expense_date"), expenseDate},
                                    {QStringLiteral("entry_date"), QStringLiteral("05/03/2025")}});
}

// Display texts of one column, top row first, read through the table's model; an empty model gives
// an empty list.
QStringList column(QTableView *table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        texts << table->model()->index(r, column).data().toString();
    return texts;
}

// Horizontal header texts, left to right, as the model reports them.
QStringList headings(QTableView *table)
{
    QStringList texts;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        texts << table->model()->headerData(c, Qt::Horizontal).toString();
    return texts;
}

// The one sheet of a saved balance sheet, each row as 7 texts (cells left empty read as "").
// Every cell written must be a text cell.
QList<QStringList> savedRows(const QString &path)
{
    QString error;
    // On a failed read the error text is logged and the result is empty, so any comparison against
    // expected rows fails rather than passing vacuously.
    const auto book = xlsx::readFile(path, &error);
    if (!book) {
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(error));
        return {};
    }
    // Exactly one sheet, named "Sheet1", is accepted; any other set of sheet names also yields an
    // empty result.
    if (book->sheetNames() != QStringList{QStringLiteral("Sheet1")}) {
        qWarning("sheets: %s", qPrintable(book->sheetNames().join(',')));
        return {};
    }
    const xlsx::Sheet &sheet = book->sheets.first();
    // All cells are checked before any row is built, so a single numeric cell makes the whole
    // result empty.
    for (const xlsx::Cell &c : sheet.cells) {
        if (!c.isText()) {
            qWarning("cell %d,%d is not text", c.row, c.column);
            return {};
        }
    }
    QList<QStringList> rows;
    // Rows come back in sheet order; a blank row, such as the one before the totals, stays an
    // empty list and so matches the {} entries in the expected tables.
    for (const QVariantList &row : sheet.rows()) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << v.toString();
        // A blank row stays empty; others are padded to the seven columns.
        while (!texts.isEmpty() && texts.size() < 7)
            texts << QString();
        rows << texts;
    }
    return rows;
}

// The seven headings of the workbook's first row: three invoice columns, then four expense
// columns, in this order.
const QStringList kHeader = {"Invoice No", "Invoice Date",   "Invoice Amount", "Expense Type",
                             "Expense By", "Expense Amount", "Expense Date"};

} // namespace

// Each test function runs between init and cleanup with its own environment. Window tests go
// through open, choose, refresh and download, which all wait for the page's pending read before
// returning.
class TestBalanceSheet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Rules without a window.
    void monthOfStored_data();
    void monthOfStored();
    void moneySum_data();
    void moneySum();
    void daysOf_spanTheWholeMonth();
    void workbookRows_putInvoicesBesideExpenses();
    void yearChoices_areThisYearAndNineBefore();

    // The reads.
    void readMonth_equalsSelectingFromWholeTables();
    void readMonth_judgesRowsOfUnknownDayByTheirText();
    void readMonth_asksTheDayIndexes();

    // The screen.
    void opening_showsThisMonthWithChoosersAndTabs();
    void month_countsByDateTextOnly();
    void summary_colours_data();
    void summary_colours();
    void exactSums_onScreenAndInFile();
    void emptyMonth_showsZerosAndWritesTotalsOnly();
    void export_threeInvoicesOneExpense();
    void export_namedByMonthAndReplacesEarlierFile();
    void failedLoad_keepsFiguresAndWritesNoFile();
    void totalsBeyondTheReals_areRefusedWithAMessage();
    void keyboard_reachesEveryControlByName();
    void cancelledExport_leavesNoFile();
    void exportOutlivesTheScreen_andNamesTheFile();
    void loadFinishingAfterTheScreenWasLeft_isDropped();

private:
    // Builds the page in a window and returns only after its first read has finished.
    void open();
    // Picks an entry by keyboard and waits for the read the choice starts.
    void choose(QComboBox *box, const QString &text);
    // Clicks and waits until what the click started (a read, a file) has finished.
    void download();
    // Clicks Refresh and waits for the new read.
    void refresh();

    // Owns the environment of one test; its window and data go with it.
    std::unique_ptr<TestEnv> m_env;
    // Not deleted here: the page is given to the environment's window, and cleanup only clears
    // this pointer.
    BalanceSheetPage *m_page = nullptr;
};

void TestBalanceSheet::init()
{
    // A new environment per test is what lets the tests assert exact row counts from only the rows
    // they add themselves.
    m_env = std::make_unique<TestEnv>();
}

void TestBalanceSheet::cleanup()
{
    // Cleared before the environment goes, since the page is destroyed with the environment's
    // window and the pointer would otherwise dangle.
    m_page = nullptr;
    m_env.reset();
}

void TestBalanceSheet::open()
{
    // The page is handed straight to the window; the window is sized so the page lays out as on
    // screen.
    m_page = new BalanceSheetPage;
    Navigator *nav = m_env->window(m_page);
    nav->resize(1100, 760);
    // A window that is not exposed is only logged; the test goes on and the later checks decide.
    if (!QTest::qWaitForWindowExposed(nav))
        qWarning("window not exposed");
    // The first read runs in the background; tests read figures right after open, so they rely on
    // this wait of up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending(), 20000);
}

void TestBalanceSheet::download()
{
    m_page->downloadButton()->click();
    // Both flags are awaited because a download may first read the month again. In the failed-load
    // test the figures change from March's to April's only through a download.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending() && !m_page->isExporting(), 20000);
}

void TestBalanceSheet::refresh()
{
    m_page->refreshButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending(), 20000);
}

// Each arrow press moves one entry, Down toward a higher index and Up toward a lower one. Every
// entry passed on the way becomes current in turn, and the final wait covers the read of the last.
// A text the box lacks fails the QVERIFY, which returns from this helper only; the failure is
// still recorded.
void TestBalanceSheet::choose(QComboBox *box, const QString &text)
{
    // As the operator does it: focus the chooser and pick the entry by keyboard.
    box->setFocus();
    const int index = box->findText(text);
    QVERIFY(index >= 0);
    while (box->currentIndex() != index) {
        QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    QCOMPARE(box->currentText(), text);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending(), 20000);
}

void TestBalanceSheet::monthOfStored_data()
{
    // Per the rows below: the day, month and year are digit runs split by slashes, leading zeros
    // allowed and anything allowed after the year. The text must start with a digit, the day must
    // exist in that month, a run too large for a number gives no month, and only ASCII digits
    // count.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year"); // 0: no month
    QTest::addColumn<int>("month");
    QTest::newRow("invoice moment") << "05/03/2025 02:30 PM" << 2025 << 3;
    QTest::newRow("plain day") << "31/12/2024" << 2024 << 12;
    QTest::newRow("one-digit day and month") << "5/3/2025 11:59 PM" << 2025 << 3;
    QTest::newRow("leading zeros") << "005/003/2025" << 2025 << 3;
    QTest::newRow("tail straight after the year") << "01/04/2025abc" << 2025 << 4;
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("leading blank") << " 05/03/2025" << 0 << 0;
    QTest::newRow("ISO form") << "2025-03-05T14:07:09" << 0 << 0;
    QTest::newRow("dashes") << "05-03-2025" << 0 << 0;
    QTest::newRow("no year") << "05/03/" << 0 << 0;
    QTest::newRow("no such day") << "31/02/2025" << 0 << 0;
    QTest::newRow("month 13") << "01/13/2025" << 0 << 0;
    QTest::newRow("day 0") << "00/03/2025" << 0 << 0;
    // The run of twenty nines overflows any integer; the rule must give no month here rather than
    // a wrapped value.
    QTest::newRow("huge run") << "99999999999999999999/03/2025" << 0 << 0;
    QTest::newRow("other digits") << "٠٥/٠٣/٢٠٢٥" << 0 << 0;
}

// The expected value is a YearMonth, or nullopt when the row's year is 0. For the row of other
// digits the UTF-8 form is several bytes per digit, and the byte reader must reject it too.
void TestBalanceSheet::monthOfStored()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    QFETCH(int, month);
    const auto expected = year ? std::optional<YearMonth>(YearMonth{year, month}) : std::nullopt;
    QCOMPARE(balance::monthOfStored(QStringView(text)), expected);
    // The readers work on the database's UTF-8 bytes; both forms agree.
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(balance::monthOfStored(QByteArrayView(utf8)), expected);
}

void TestBalanceSheet::moneySum_data()
{
    // shownIncome and shownNet use numtext::plain and fileNet uses numtext::twoDecimals. For
    // example, 0.125 + 0.125 - 0.0005 shows as "0.2495" but is written as "0.25", and a net of
    // -250.5 is written as "-250.50".
    QTest::addColumn<QList<double>>("income");
    QTest::addColumn<QList<double>>("expenses");
    QTest::addColumn<QString>("shownIncome");
    QTest::addColumn<QString>("shownNet");
    QTest::addColumn<QString>("fileNet");
    // 10.1 + 20.2 + 30.3 added as doubles is not 60.6, as exactSums checks, yet the collector's
    // total must print as exactly "60.6".
    QTest::newRow("tenths that drift") << QList<double>{10.1, 20.2, 30.3} << QList<double>{} << "60.6"
                                       << "60.6"
                                       << "60.60";
    QTest::newRow("net of tenths") << QList<double>{0.3} << QList<double>{0.1} << "0.3"
                                   << "0.2"
                                   << "0.20";
    QTest::newRow("loss") << QList<double>{100} << QList<double>{350.5} << "100.0"
                          << "-250.5"
                          << "-250.50";
    QTest::newRow("equal") << QList<double>{12.7, 0.2} << QList<double>{12.9} << "12.9"
                           << "0.0"
                           << "0.00";
    QTest::newRow("more than two decimals") << QList<double>{0.125, 0.125} << QList<double>{0.0005} << "0.25"
                                            << "0.2495"
                                            << "0.25";
    QTest::newRow("negative amounts") << QList<double>{-0.1, -0.2} << QList<double>{} << "-0.3"
                                      << "-0.3"
                                      << "-0.30";
    // A hundred thousand amounts of 0.01 must total exactly "1000.0", and less 0.01 of expenses
    // the net is "999.99". Any drift in the running sum would show in these texts.
    QList<double> cents(100000, 0.01);
    QTest::newRow("a hundred thousand paise") << cents << QList<double>{0.01} << "1000.0"
                                              << "999.99"
                                              << "999.99";
}

void TestBalanceSheet::moneySum()
{
    QFETCH(QList<double>, income);
    QFETCH(QList<double>, expenses);
    QFETCH(QString, shownIncome);
    QFETCH(QString, shownNet);
    QFETCH(QString, fileNet);
    // Every record is dated inside the collector's month, so every amount offered counts toward
    // the totals.
    balance::MonthCollector collector(YearMonth{2025, 3});
    for (double amount : income)
        collector.offerInvoice({{QStringLiteral("date"), QStringLiteral("05/03/2025 10:00 AM")},
                                {QStringLiteral("total_amount"), amount}});
    for (double amount : expenses)
        collector.offerExpense(
            {{QStringLiteral("expense_date"), QStringLiteral("05/03/2025")}, {QStringLiteral("amount"), amount}});
    const balance::BalanceMonth month = collector.finish();
    QCOMPARE(numtext::plain(month.totalIncome), shownIncome);
    QCOMPARE(numtext::plain(month.netBalance), shownNet);
    QCOMPARE(numtext::twoDecimals(month.netBalance), fileNet);
    // None of these rows comes near the double range, so the finiteness check must hold for each.
    QVERIFY(month.totalsAreFinite());
}

// Invoice i and expense i share row i. Where expenses run out, the expense cells are "", "", "0",
// "". A double 250.0 and an integer 40 both print as "250.0" and "40.0", a null amount as "0", and
// a null spender as "". Then come a blank row and the totals row, with two decimals and the rupee
// sign before the net.
void TestBalanceSheet::workbookRows_putInvoicesBesideExpenses()
{
    balance::BalanceMonth month;
    month.month = {2025, 3};
    month.invoices = {{{"invoice_no", "INV-1"}, {"date", "01/03/2025 09:00 AM"}, {"total_amount", 250.0}},
                      {{"invoice_no", "INV-2"}, {"date", "02/03/2025 09:00 AM"}, {"total_amount", qlonglong(40)}},
                      {{"invoice_no", "INV-3"}, {"date", "03/03/2025 09:00 AM"}, {"total_amount", QVariant()}}};
    month.expenses = {
        {{"expense_type", "Gas"}, {"expense_by", QVariant()}, {"amount", 12.5}, {"expense_date", "04/03/2025"}}};
    month.totalIncome = 290;
    month.totalExpenses = 12.5;
    month.netBalance = 277.5;
    const QList<QStringList> rows = balance::workbookRows(month);
    const QList<QStringList> expected = {
        kHeader,
        {"INV-1", "01/03/2025 09:00 AM", "250.0", "Gas", "", "12.5", "04/03/2025"},
        {"INV-2", "02/03/2025 09:00 AM", "40.0", "", "", "0", ""},
        {"INV-3", "03/03/2025 09:00 AM", "0", "", "", "0", ""},
        {},
        {"TOTAL INCOME", "", "290.00", "TOTAL EXPENSES", "", "12.50", "NET BALANCE: ₹277.50"}};
    QCOMPARE(rows, expected);
    // The month is not zero-padded, so March gives "_3_", not "_03_". The saved files in the
    // window tests carry this base name plus ".xlsx".
    QCOMPARE(balance::workbookBaseName(YearMonth{2025, 3}), QStringLiteral("balance_sheet_3_2025"));
    QCOMPARE(balance::workbookBaseName(YearMonth{2024, 11}), QStringLiteral("balance_sheet_11_2024"));
}

void TestBalanceSheet::yearChoices_areThisYearAndNineBefore()
{
    // The given year first, then the nine before it, newest first; the page's year chooser shows
    // this same list.
    QCOMPARE(balance::yearChoices(2025), (QList<int>{2025, 2024, 2023, 2022, 2021, 2020, 2019, 2018, 2017, 2016}));
    QCOMPARE(balance::monthNames().size(), 12);
    QCOMPARE(balance::monthNames().first(), QStringLiteral("January"));
    QCOMPARE(balance::monthNames().last(), QStringLiteral("December"));
}

void TestBalanceSheet::daysOf_spanTheWholeMonth()
{
    // Leap February, a 31-day month and the turn of a year.
    const struct {
        YearMonth month;
        QDate first, last;
    } cases[] = {{{2024, 2}, {2024, 2, 1}, {2024, 2, 29}},
                 {{2025, 2}, {2025, 2, 1}, {2025, 2, 28}},
                 {{2025, 12}, {2025, 12, 1}, {2025, 12, 31}},
                 {{2025, 4}, {2025, 4, 1}, {2025, 4, 30}}};
    for (const auto &c : cases) {
        // daysOf yields the first and last day of the month as Julian day numbers, both inclusive,
        // so February 2024 ends on the 29th.
        const auto [first, last] = balance::daysOf(c.month);
        QCOMPARE(QDate::fromJulianDay(first), c.first);
        QCOMPARE(QDate::fromJulianDay(last), c.last);
    }
}

namespace {

// The month as it is defined, without any index: every row of the table read in stored order,
// kept when the month rule finds the month in its date text; the columns the screen shows.
Records wholeTableMonth(const QString &table, const QString &columns, const QString &dateColumn, YearMonth month)
{
    Records rows;
    QSqlQuery q(DBHelper::database());
    q.setForwardOnly(true);
    // Ordered by id, because readMonth's rows must come back in stored order and QCOMPARE on lists
    // is order-sensitive.
    if (!q.exec(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table
                + QStringLiteral(" ORDER BY id")))
        qWarning("%s", qPrintable(q.lastError().text()));
    while (q.next()) {
        const QSqlRecord r = q.record();
        // A null date becomes an empty string here, which has no month, so null and empty dates
        // both drop out.
        if (balance::monthOfStored(r.value(dateColumn).toString()) != month)
            continue;
        Record row;
        for (int c = 0; c < r.count(); ++c)
            row.insert(r.fieldName(c), r.isNull(c) ? QVariant() : r.value(c));
        rows.append(row);
    }
    return rows;
}

// Text of one column from each record, in record order, through textOf.
QStringList numbersOf(const Records &rows, const QString &column)
{
    QStringList out;
    for (const Record &r : rows)
        out << textOf(r, column);
    return out;
}

} // namespace

void TestBalanceSheet::readMonth_equalsSelectingFromWholeTables()
{
    // Dates in every form the rule meets, months interleaved, ids out of date order.
    const QList<QVariant> dates = {QStringLiteral("05/03/2025 02:30 PM"),
                                   QStringLiteral("5/3/2025 09:00 AM"),
                                   QStringLiteral("28/02/2025 11:00 PM"),
                                   QStringLiteral(""),
                                   QVariant(),
                                   QStringLiteral("1/4/2025"),
                                   QStringLiteral("31/03/2025 11:59 PM"),
                                   QStringLiteral("31/02/2025"),
                                   QStringLiteral("07/03/2024 10:00 AM"),
                                   QStringLiteral("15/03/2025 01:00 PM")};
    // Ten dates and a stride of 7, which shares no factor with 10, give each round every date once
    // in a shuffled order. For example, round 0 with i = 1 takes index 7, the impossible 31/02.
    // Every fourth invoice is stored as closed.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < dates.size(); ++i)
            addInvoice(dates[(i * 7 + round) % dates.size()], 10.1 * (i + 1),
                       i % 4 == 0 ? QStringLiteral("close") : QStringLiteral("open"));
    }
    // An explicit low id after higher ones, as an import might write: it knows nothing of the day
    // column, so the row has none.
    DBHelper::exec(QStringLiteral("INSERT INTO invoices (id, invoice_no, date, total_amount) VALUES (-5, 'OLD', "
                                  "'09/03/2025 08:00 AM', 7)"));
    // A stride of 3 also visits all ten dates once. Four of them (indexes 0, 1, 6 and 9) fall in
    // March 2025, hence 4 March expenses.
    for (int i = 0; i < dates.size(); ++i)
        addExpense(dates[(i * 3) % dates.size()], 2.5 * i);

    const QSqlDatabase db = DBHelper::database();
    // The five months include March 2025 with many rows and May 2025 with none, so an empty month
    // is compared too.
    for (const YearMonth month :
         {YearMonth{2025, 3}, YearMonth{2025, 2}, YearMonth{2025, 4}, YearMonth{2024, 3}, YearMonth{2025, 5}}) {
        const balance::BalanceMonth read = BalanceStore::readMonth(db, month);
        const Records invoices =
            wholeTableMonth(QStringLiteral("invoices"), QStringLiteral("invoice_no, date, total_amount"),
                            QStringLiteral("date"), month);
        const Records expenses =
            wholeTableMonth(QStringLiteral("expenses"),
                            QStringLiteral("expense_type, expense_by, amount, reference_no, expense_date, entry_date"),
                            QStringLiteral("expense_date"), month);
        // The rows and their order must equal the whole-table selection exactly.
        QCOMPARE(read.invoices, invoices);
        QCOMPARE(read.expenses, expenses);
        // The totals are checked by feeding a new collector exactly the rows selected by hand.
        // readMonth must arrive at the same doubles.
        balance::MonthCollector again(month);
        for (const Record &r : invoices)
            again.offerInvoice(r);
        for (const Record &r : expenses)
            again.offerExpense(r);
        const balance::BalanceMonth expected = again.finish();
        QCOMPARE(read.totalIncome, expected.totalIncome);
        QCOMPARE(read.totalExpenses, expected.totalExpenses);
        QCOMPARE(read.netBalance, expected.netBalance);
    }
    // March 2025 by hand: two-digit, one-digit and end-of-month dates, closed ones included, and
    // the imported row first in stored order.
    const balance::BalanceMonth march = BalanceStore::readMonth(db, YearMonth{2025, 3});
    // Four March dates times three rounds gives 12, plus the imported "OLD" row.
    QCOMPARE(march.invoices.size(), 3 * 4 + 1);
    // The imported row has id -5, the lowest, so it comes first in stored order.
    QCOMPARE(march.invoices.first().value(QStringLiteral("invoice_no")).toString(), QStringLiteral("OLD"));
    QCOMPARE(march.expenses.size(), 4);
}

void TestBalanceSheet::readMonth_judgesRowsOfUnknownDayByTheirText()
{
    // Rows written by raw statements that fill no day column, mixed with rows saved by the
    // program; the day of a saved row is then cleared as an older writer would leave it.
    addInvoice(QStringLiteral("10/03/2025 10:00 AM"), 1.0, QStringLiteral("open"), QStringLiteral("SAVED"));
    // The program's insert fills the day, and the UPDATE below clears it again for this one row.
    const qint64 cleared =
        addInvoice(QStringLiteral("11/03/2025 10:00 AM"), 2.0, QStringLiteral("open"), QStringLiteral("CLEARED"));
    DBHelper::exec(QStringLiteral("UPDATE invoices SET day = NULL WHERE id = %1").arg(cleared));
    // Five raw rows: one in March with one-digit day and month, one in April, and three that match
    // no month (empty, a day that does not exist, and text not starting with a digit).
    for (const auto &[no, date] : {std::pair{"RAW-MARCH", "3/3/2025 07:00 PM"},
                                   {"RAW-APRIL", "03/04/2025 07:00 PM"},
                                   {"RAW-EMPTY", ""},
                                   {"RAW-NO-DAY", "30/02/2025"},
                                   {"RAW-WORDS", "March 2025"}})
        DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('%1', '%2', 4)")
                           .arg(QLatin1String(no), QLatin1String(date)));
    DBHelper::exec(QStringLiteral("INSERT INTO expenses (expense_type, amount, expense_date) VALUES ('RAW', 8, "
                                  "'31/03/2025'), ('APRIL', 9, '1/4/2025')"));
    addExpense(QStringLiteral("02/03/2025"), 16.0, QStringLiteral("SAVED"));
    // The five raw invoices plus the cleared one are the six rows without a day.
    QCOMPARE(
        DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM invoices WHERE day IS NULL"))->value("n").toInt(),
        6);

    const balance::BalanceMonth march = BalanceStore::readMonth(DBHelper::database(), YearMonth{2025, 3});
    // Rows without a day are still judged by their text and keep stored order. March income is 1 +
    // 2 + 4 = 7.
    QCOMPARE(numbersOf(march.invoices, QStringLiteral("invoice_no")), (QStringList{"SAVED", "CLEARED", "RAW-MARCH"}));
    QCOMPARE(march.totalIncome, 7.0);
    // The raw expense dated 31/03 counts, so March expenses are 8 + 16 = 24; the one dated 1/4
    // goes to April.
    QCOMPARE(numbersOf(march.expenses, QStringLiteral("expense_type")), (QStringList{"RAW", "SAVED"}));
    QCOMPARE(march.totalExpenses, 24.0);
    const balance::BalanceMonth april = BalanceStore::readMonth(DBHelper::database(), YearMonth{2025, 4});
    QCOMPARE(numbersOf(april.invoices, QStringLiteral("invoice_no")), QStringList{"RAW-APRIL"});
    QCOMPARE(numbersOf(april.expenses, QStringLiteral("expense_type")), QStringList{"APRIL"});
}

void TestBalanceSheet::readMonth_asksTheDayIndexes()
{
    // A month costs what it holds: every statement is answered from an index on the day, never
    // by walking a whole table.
    addInvoice(QStringLiteral("10/03/2025 10:00 AM"), 1.0);
    addExpense(QStringLiteral("02/03/2025"), 16.0);
    // Each statement gets one bound value per '?' it contains, counting up from 2460000, before
    // its plan is asked for.
    for (const QString &sql : BalanceStore::monthStatements()) {
        QVariantList params;
        for (qsizetype i = 0; i < sql.count(QLatin1Char('?')); ++i)
            params << 2460000 + int(i);
        const QString plan = queryPlan(sql, params);
        // Fails when the plan reads a table whole, and shows the statement and its plan.
        QVERIFY2(!planReadsATableWhole(plan), qPrintable(sql + QLatin1String(" -> ") + plan));
        // Each statement's plan must also name one of the two day indexes.
        QVERIFY2(plan.contains(QLatin1String("invoices_by_day")) || plan.contains(QLatin1String("expenses_by_day")),
                 qPrintable(sql + QLatin1String(" -> ") + plan));
    }
}

void TestBalanceSheet::opening_showsThisMonthWithChoosersAndTabs()
{
    addInvoice(QStringLiteral("04/03/2025 01:15 PM"), 240.0, QStringLiteral("open"), QStringLiteral("INV-100"));
    addExpense(QStringLiteral("03/03/2025"), 120.0, QStringLiteral("Milk"), QStringLiteral("Ramesh"),
               QStringLiteral("m-1"));
    // By these expectations the page opens on March 2025, the month the environment takes as now.
    open();
    QCOMPARE(m_page->selected(), (YearMonth{2025, 3}));
    QCOMPARE(m_page->monthChooser()->count(), 12);
    QCOMPARE(m_page->monthChooser()->currentText(), QStringLiteral("March"));
    QStringList years;
    for (int i = 0; i < m_page->yearChooser()->count(); ++i)
        years << m_page->yearChooser()->itemText(i);
    // The year chooser offers the list that yearChoices gives for the current year.
    QCOMPARE(years, (QStringList{"2025", "2024", "2023", "2022", "2021", "2020", "2019", "2018", "2017", "2016"}));
    QCOMPARE(m_page->yearChooser()->currentText(), QStringLiteral("2025"));

    QCOMPARE(m_page->tabs()->count(), 2);
    QCOMPARE(m_page->tabs()->tabText(0), QStringLiteral("Invoices (Income)"));
    QCOMPARE(m_page->tabs()->tabText(1), QStringLiteral("Expenses (Outgoing)"));
    QCOMPARE(m_page->tabs()->currentIndex(), 0);
    QCOMPARE(headings(m_page->invoiceTable()), (QStringList{"Invoice No", "Date", "Total Amount"}));
    QCOMPARE(headings(m_page->expenseTable()),
             (QStringList{"Type", "By", "Amount", "Reference No", "Expense Date", "Entry Date"}));
    QCOMPARE(column(m_page->invoiceTable(), 0), QStringList{"INV-100"});
    QCOMPARE(column(m_page->invoiceTable(), 1), QStringList{"04/03/2025 01:15 PM"});
    // On screen an amount is the rupee sign followed by the plain form, "₹240.0".
    QCOMPARE(column(m_page->invoiceTable(), 2), QStringList{"₹240.0"});
    QCOMPARE(column(m_page->expenseTable(), 2), QStringList{"₹120.0"});
    QCOMPARE(column(m_page->expenseTable(), 5), QStringList{"05/03/2025"});
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹240.0"));
    QCOMPARE(m_page->expensesValue()->text(), QStringLiteral("₹120.0"));
    // Net is 240 - 120, shown in the same form.
    QCOMPARE(m_page->netValue()->text(), QStringLiteral("₹120.0"));
}

void TestBalanceSheet::month_countsByDateTextOnly()
{
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), 100.0, QStringLiteral("open"), QStringLiteral("A"));
    addInvoice(QStringLiteral("7/3/2025 09:05 AM"), 20.0, QStringLiteral("close"), QStringLiteral("B"));
    addInvoice(QStringLiteral(""), 1000.0, QStringLiteral("open"), QStringLiteral("EMPTY"));
    addInvoice(QVariant(), 1000.0, QStringLiteral("open"), QStringLiteral("NULL"));
    addInvoice(QStringLiteral("05/04/2025 02:30 PM"), 1.0, QStringLiteral("open"), QStringLiteral("APRIL"));
    addInvoice(QStringLiteral("05/03/2024 02:30 PM"), 2.0, QStringLiteral("open"), QStringLiteral("LAST YEAR"));
    addExpense(QStringLiteral("1/3/2025"), 30.0);
    addExpense(QStringLiteral(""), 500.0);
    addExpense(QVariant(), 500.0);
    open();
    // An empty or missing date counts nowhere; a closed invoice counts like an open one.
    QCOMPARE(column(m_page->invoiceTable(), 0), (QStringList{"A", "B"}));
    // Only A (100) and B (20) count; the empty-date and null-date invoices of 1000 each are left
    // out, so income is ₹120.0.
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹120.0"));
    QCOMPARE(m_page->expenseTable()->model()->rowCount(), 1);
    QCOMPARE(m_page->expensesValue()->text(), QStringLiteral("₹30.0"));

    // One Down press from March reaches April, and the choice starts a new read.
    choose(m_page->monthChooser(), QStringLiteral("April"));
    QCOMPARE(m_page->selected(), (YearMonth{2025, 4}));
    QCOMPARE(column(m_page->invoiceTable(), 0), QStringList{"APRIL"});
    QCOMPARE(m_page->expenseTable()->model()->rowCount(), 0);
    choose(m_page->monthChooser(), QStringLiteral("March"));
    // Back to March first, then the year, so the month is March 2024.
    choose(m_page->yearChooser(), QStringLiteral("2024"));
    QCOMPARE(column(m_page->invoiceTable(), 0), QStringList{"LAST YEAR"});

    // An invoice saved while the screen is open shows at the next choice.
    addInvoice(QStringLiteral("9/3/2024 10:00 AM"), 3.0, QStringLiteral("open"), QStringLiteral("LATE"));
    // Moving away to 2025 and back to 2024 makes two reads, and only the second sees LATE; income
    // is 2 + 3.
    choose(m_page->yearChooser(), QStringLiteral("2025"));
    choose(m_page->yearChooser(), QStringLiteral("2024"));
    QCOMPARE(column(m_page->invoiceTable(), 0), (QStringList{"LAST YEAR", "LATE"}));
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹5.0"));
}

void TestBalanceSheet::summary_colours_data()
{
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expenses");
    QTest::addColumn<QString>("net");
    QTest::addColumn<bool>("loss");
    // Only a negative net takes the loss colour; a net of exactly zero keeps the income colour.
    QTest::newRow("loss") << 100.0 << 350.5 << "₹-250.5" << true;
    QTest::newRow("even") << 350.5 << 350.5 << "₹0.0" << false;
    QTest::newRow("profit") << 400.0 << 0.5 << "₹399.5" << false;
}

void TestBalanceSheet::summary_colours()
{
    QFETCH(double, income);
    QFETCH(double, expenses);
    QFETCH(QString, net);
    QFETCH(bool, loss);
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), income);
    addExpense(QStringLiteral("06/03/2025"), expenses);
    open();
    QCOMPARE(m_page->netValue()->text(), net);
    auto colourOf = [](QLabel *label) {
        // Polishing first makes the style's palette apply before the colour is read.
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    };
    QCOMPARE(colourOf(m_page->netValue()), loss ? BalanceSheetPage::lossColour() : BalanceSheetPage::incomeColour());
    QCOMPARE(colourOf(m_page->incomeValue()), BalanceSheetPage::incomeColour());
    QCOMPARE(colourOf(m_page->expensesValue()), BalanceSheetPage::lossColour());
    // Only the loss row exports, to check that the file keeps the minus after the rupee sign, with
    // two decimals.
    if (loss) {
        download();
        const QList<QStringList> rows = savedRows(m_env->downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx"));
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last().last(), QStringLiteral("NET BALANCE: ₹-250.50"));
    }
}

void TestBalanceSheet::exactSums_onScreenAndInFile()
{
    for (double amount : {10.1, 20.2, 30.3})
        addInvoice(QStringLiteral("05/03/2025 02:30 PM"), amount);
    // Summed one after another the reals drift; the screen must not.
    QVERIFY(10.1 + 20.2 + 30.3 != 60.6);
    open();
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹60.6"));
    QCOMPARE(m_page->netValue()->text(), QStringLiteral("₹60.6"));
    download();
    const QList<QStringList> rows = savedRows(m_env->downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx"));
    // One header row, three invoice rows, the blank row and the totals row.
    QCOMPARE(rows.size(), 1 + 3 + 2);
    // A row's own amount is written in plain form, while the totals row has two decimals.
    QCOMPARE(rows[1][2], QStringLiteral("10.1"));
    QCOMPARE(rows.last(),
             (QStringList{"TOTAL INCOME", "", "60.60", "TOTAL EXPENSES", "", "0.00", "NET BALANCE: ₹60.60"}));
}

void TestBalanceSheet::emptyMonth_showsZerosAndWritesTotalsOnly()
{
    // The only invoice is in February, so the opening month, March, is empty.
    addInvoice(QStringLiteral("05/02/2025 02:30 PM"), 80.0);
    open();
    for (QLabel *value : {m_page->incomeValue(), m_page->expensesValue(), m_page->netValue()})
        QCOMPARE(value->text(), QStringLiteral("₹0.0"));
    QCOMPARE(m_page->invoiceTable()->model()->rowCount(), 0);
    QCOMPARE(m_page->expenseTable()->model()->rowCount(), 0);
    download();
    const QList<QStringList> rows = savedRows(m_env->downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx"));
    // With no rows the file still has the header, the blank row and a totals row of zeros.
    const QList<QStringList> expected = {
        kHeader, {}, {"TOTAL INCOME", "", "0.00", "TOTAL EXPENSES", "", "0.00", "NET BALANCE: ₹0.00"}};
    QCOMPARE(rows, expected);
}

void TestBalanceSheet::export_threeInvoicesOneExpense()
{
    addInvoice(QStringLiteral("01/03/2025 09:00 AM"), 250.0, QStringLiteral("open"), QStringLiteral("INV-1"));
    addInvoice(QStringLiteral("02/03/2025 09:00 AM"), 40.0, QStringLiteral("close"), QStringLiteral("INV-2"));
    // The date is written as stored, one-digit day and month included, and 12.25 keeps both its
    // decimals.
    addInvoice(QStringLiteral("3/3/2025 09:00 AM"), 12.25, QStringLiteral("open"), QStringLiteral("INV-3"));
    addExpense(QStringLiteral("04/03/2025"), 100.0, QStringLiteral("Gas"), QStringLiteral("Priya"));
    open();
    download();
    const QList<QStringList> rows = savedRows(m_env->downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx"));
    // Totals are 250 + 40 + 12.25 = 302.25 against 100 of expenses, so the net is 202.25.
    const QList<QStringList> expected = {
        kHeader,
        {"INV-1", "01/03/2025 09:00 AM", "250.0", "Gas", "Priya", "100.0", "04/03/2025"},
        {"INV-2", "02/03/2025 09:00 AM", "40.0", "", "", "0", ""},
        {"INV-3", "3/3/2025 09:00 AM", "12.25", "", "", "0", ""},
        {},
        {"TOTAL INCOME", "", "302.25", "TOTAL EXPENSES", "", "100.00", "NET BALANCE: ₹202.25"}};
    QCOMPARE(rows, expected);
    // No message of its own after saving.
    QVERIFY(TestEnv::notifications(Navigator::of(m_page)).isEmpty());
}

void TestBalanceSheet::export_namedByMonthAndReplacesEarlierFile()
{
    addInvoice(QStringLiteral("05/11/2024 02:30 PM"), 70.0, QStringLiteral("open"), QStringLiteral("NOV"));
    open();
    // From March, eight Down presses reach November; then the year is set to 2024. The file name
    // follows the selected month.
    choose(m_page->monthChooser(), QStringLiteral("November"));
    choose(m_page->yearChooser(), QStringLiteral("2024"));
    download();
    const QString path = m_env->downloads() + QStringLiteral("/balance_sheet_11_2024.xlsx");
    QCOMPARE(savedRows(path).value(1).value(0), QStringLiteral("NOV"));

    // A second export after a refresh replaces the file with the new figures.
    addInvoice(QStringLiteral("06/11/2024 02:30 PM"), 30.0, QStringLiteral("open"), QStringLiteral("NOV-2"));
    refresh();
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹100.0"));
    download();
    // The second export writes the same name, so the folder still holds only the one file.
    QCOMPARE(QDir(m_env->downloads()).entryList(QDir::Files), QStringList{"balance_sheet_11_2024.xlsx"});
    const QList<QStringList> rows = savedRows(path);
    // Now two invoice rows; the total is 70 + 30.
    QCOMPARE(rows.size(), 1 + 2 + 2);
    QCOMPARE(rows.last().value(2), QStringLiteral("100.00"));
}

void TestBalanceSheet::failedLoad_keepsFiguresAndWritesNoFile()
{
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), 100.0);
    addInvoice(QStringLiteral("05/04/2025 02:30 PM"), 5.0);
    open();
    Navigator *window = Navigator::of(m_page);
    // Renaming the table makes every later read of invoices fail until it is renamed back.
    DBHelper::exec(QStringLiteral("ALTER TABLE invoices RENAME TO invoices_away"));
    refresh();
    const QStringList shown = TestEnv::notifications(window);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("Failed: ")), qPrintable(shown.first()));
    // The failed read leaves the earlier figures on screen.
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹100.0"));

    // April cannot be read: March's figures stay, and no April file is written from them.
    choose(m_page->monthChooser(), QStringLiteral("April"));
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹100.0"));
    // The download reads April first, and that read fails. No file is written from March's figures
    // under April's name.
    download();
    QVERIFY(QDir(m_env->downloads()).entryList(QDir::Files).isEmpty());
    // At least one failure each for the refresh, the April choice and the download.
    QVERIFY(TestEnv::notifications(window).size() >= 3);

    DBHelper::exec(QStringLiteral("ALTER TABLE invoices_away RENAME TO invoices"));
    // With the table back, the download reads April (₹5.0) and then writes April's file.
    download();
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹5.0"));
    QCOMPARE(QDir(m_env->downloads()).entryList(QDir::Files), QStringList{"balance_sheet_4_2025.xlsx"});
}

void TestBalanceSheet::totalsBeyondTheReals_areRefusedWithAMessage()
{
    addInvoice(QStringLiteral("05/04/2025 02:30 PM"), 10.0);
    // Each amount alone is a finite double, but two of them add past the largest double.
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), 1.5e308);
    addInvoice(QStringLiteral("06/03/2025 02:30 PM"), 1.5e308);
    open();
    const QStringList shown = TestEnv::notifications(Navigator::of(m_page));
    QCOMPARE(shown, QStringList{QStringLiteral("Failed: The totals of this month are too large to show")});
    // A refused month shows zeros and an empty table, not a partial result.
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹0.0"));
    QCOMPARE(m_page->invoiceTable()->model()->rowCount(), 0);
    download();
    QVERIFY(QDir(m_env->downloads()).entryList(QDir::Files).isEmpty());
    // Another month reads as usual.
    choose(m_page->monthChooser(), QStringLiteral("April"));
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹10.0"));
}

void TestBalanceSheet::keyboard_reachesEveryControlByName()
{
    open();
    m_page->downloadButton()->setFocus();
    QTRY_VERIFY(m_page->downloadButton()->hasFocus());
    // Tab order from the Download button: five Tab presses must reach Refresh, Month, Year, the
    // tab bar and then the first tab's page. The tab bar is recorded as "tabs" in place of its
    // accessible name.
    QStringList names{QApplication::focusWidget()->accessibleName()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        names << (qobject_cast<QTabBar *>(focus) ? QStringLiteral("tabs") : focus->accessibleName());
    }
    QCOMPARE(names, (QStringList{"Download Excel", "Refresh", "Month", "Year", "tabs", "Invoices (Income)"}));
    QCOMPARE(m_page->downloadButton()->toolTip(), QStringLiteral("Download Excel"));
    QCOMPARE(m_page->refreshButton()->toolTip(), QStringLiteral("Refresh (F5)")); // the tooltip tells the key
    // The second tab by keyboard.
    auto *bar = m_page->tabs()->tabBar();
    bar->setFocus();
    // Right arrow on the focused tab bar selects the next tab, whose page carries the tab's text
    // as its accessible name.
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(m_page->tabs()->currentIndex(), 1);
    QCOMPARE(m_page->tabs()->currentWidget()->accessibleName(), QStringLiteral("Expenses (Outgoing)"));
}

void TestBalanceSheet::cancelledExport_leavesNoFile()
{
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), 100.0);
    open();
    // An earlier file of the month stays as it was.
    download();
    const QString path = m_env->downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx");
    const QList<QStringList> before = savedRows(path);
    // One header row, one invoice row, the blank row and the totals row.
    QCOMPARE(before.size(), 1 + 1 + 2);
    addInvoice(QStringLiteral("06/03/2025 02:30 PM"), 50.0);
    refresh();
    QCOMPARE(m_page->incomeValue()->text(), QStringLiteral("₹150.0"));
    auto *strip = m_page->findChild<ExportProgress *>();
    QVERIFY(strip);
    {
        // The export waits in the queue until the workers are let go.
        WorkersHeld held;
        m_page->downloadButton()->click();
        QVERIFY(m_page->isExporting());
        QVERIFY(strip->isVisible());
        QPushButton *cancel = namedChild<QPushButton>(strip, QStringLiteral("Cancel"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling clears the exporting flag and hides the progress strip at once, before any
        // worker has run.
        QVERIFY(!m_page->isExporting());
        QVERIFY(!strip->isVisible());
    }
    // Workers are let go when the scope closes; waiting for idle and then handling events lets the
    // cancelled job and its signals play out.
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // Hidden files are listed too, so no leftover file from the cancelled export may remain. The
    // earlier file must stay byte-for-byte the same in its rows.
    QCOMPARE(QDir(m_env->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{"balance_sheet_3_2025.xlsx"});
    QCOMPARE(savedRows(path), before);
    QCOMPARE(TestEnv::notifications(Navigator::of(m_page)), QStringList{QStringLiteral("Export cancelled")});
}

void TestBalanceSheet::exportOutlivesTheScreen_andNamesTheFile()
{
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), 100.0);
    open();
    Navigator *window = Navigator::of(m_page);
    {
        // The export waits in the queue until the workers are let go; the screen goes first.
        WorkersHeld held;
        m_page->downloadButton()->click();
        QVERIFY(m_page->isExporting());
        // The page is swapped out while its export is still queued.
        window->replace(m_page, new QLabel(QStringLiteral("Elsewhere")));
        // Delivers the pending deferred deletions so the page is really destroyed before the
        // export runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The page no longer exists, so the pointer must not be used again.
        m_page = nullptr;
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // The screen says nothing of its own on saving; once it is gone, the window says where.
    const QString path = m_env->downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx");
    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("File saved: ") + path});
    // The file is still written from the figures read before the page went.
    QCOMPARE(savedRows(path).value(1).value(2), QStringLiteral("100.0"));
}

void TestBalanceSheet::loadFinishingAfterTheScreenWasLeft_isDropped()
{
    addInvoice(QStringLiteral("05/03/2025 02:30 PM"), 100.0);
    // The first read waits on the window's own connection until it lets go.
    holdDatabaseFile();
    auto *page = new BalanceSheetPage;
    Navigator *window = m_env->window(page);
    // Twenty milliseconds lets the read start and block on the file.
    QTest::qWait(20); // the read is under way, waiting for the file
    QVERIFY(page->loadPending());
    auto *next = new QLabel(QStringLiteral("Elsewhere"));
    window->replace(page, next);
    // The page is destroyed while its read is still waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseDatabaseFile();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // The late result must not bring anything back into the window, and it must raise no message.
    QCOMPARE(window->top(), next);
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

CANTEEN_TEST_MAIN(TestBalanceSheet)
#include "tst_balance_sheet.moc"
