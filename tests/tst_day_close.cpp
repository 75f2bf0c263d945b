// The day close: one day's exact figures, its single stored close, the slip and the workbooks.
#include "support/fake_receipt_printer.h"
#include "support/pdf_reader.h"
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "core/bill.h"
#include "core/clock.h"
#include "core/day_close.h"
#include "core/money_sum.h"
#include "database/background.h"
#include "database/balance_store.h"
#include "database/day_close_store.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/invoice_store.h"
#include "database/schema.h"
#include "pages/day_close_page.h"
#include "platform/dialogs.h"
#include "platform/print_dialog.h"
#include "printing/receipt_printer.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>
#include <memory>

using namespace dayclose;

namespace {

// Dates in the test strings are day first (dd/MM/yyyy), so "05/03/2025" is this day and
// "04/03/2025" the day before it.
const QDate kToday(2025, 3, 5); // the test clock's day

// Returns the new product's id, which sell() needs for its bill line; the default stock of 1000 is
// well above the few units any test sells.
qint64 addProduct(const QString &name, double qty = 1000, double price = 10)
{
    return DBHelper::insertProduct({{"product_name", name}, {"qty", qty}, {"price", price}});
}

// A bill as the counter saves it: lines and stock in one transaction.
qint64 sell(qint64 product, const QString &name, qint64 qty, double price, const QString &date,
            const QString &counter = QString())
{
    // The counter is static, so it keeps running across tests and calls: INV-1, INV-2 and so on,
    // with no invoice number repeated in the process.
    static int number = 0;
    bill::Bill b;
    // The line amount is price times qty as a real; for example 3 × 0.1 gives 0.30000000000000004,
    // which the day figures must still report as exactly 0.30.
    b.add({product, name, qty, price, price * double(qty)});
    // save() returns a result whose id is the new invoice row's id.
    return InvoiceStore::save(b, QStringLiteral("INV-%1").arg(++number), date, counter).id;
}

// A bill row alone, with any total (amounts the bill screen would not make).
qint64 addBill(const QString &date, double total, const QString &counter = QString())
{
    // A counter separate from sell()'s, and with the "B-" prefix, so these bill numbers never meet
    // the "INV-" ones.
    static int number = 0;
    Values v{{"invoice_no", QStringLiteral("B-%1").arg(++number)}, {"date", date}, {"total_amount", total}};
    // The counter column is written only for a named counter; an empty name leaves it unset, which
    // is how a bill saved without a counter is modelled.
    if (!counter.isEmpty())
        v.append({QStringLiteral("counter"), counter});
    // The bill row is written with no bill lines and no stock change, so such bills add to the
    // bill count and sales total but never to the products section.
    return DBHelper::insertInto(QStringLiteral("invoices"), v);
}

// Expense and entry date are both set to the given day; each expense is recorded as spent by the
// same person with a fixed reference.
void addExpense(const QString &day, double amount, const QString &type = QStringLiteral("Milk"))
{
    DBHelper::insertExpense({{"expense_type", type},
                             {"expense_by", "Ramesh"},
                             {"amount", amount},
                             {"reference_no", "R-1"},
                             {"expense_date", day},
                             {"entry_date", day}});
}

// Counts the stored closes across all days; the tests use it to show that a refused close or an X
// print stored nothing.
qint64 closesStored()
{
    return DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM day_closes"))->value("n").toLongLong();
}

// Reads the display text of column c, row by row in the model's order, so a section can be
// compared as a list.
QStringList column(QTableView *table, int c)
{
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, c).data().toString();
    return out;
}

// A file that cannot be opened yields an empty array, so the following PDF text checks fail
// instead of the test stopping on an error.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, calling init() before it and cleanup() after it; a
// slot ending in _data supplies the rows for the slot of the same name.
class TestDayClose : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Figures without a window.
    void figures_sumExactlyWhereBinaryFloatingPointDrifts();
    void countersGrouped_data();
    void countersGrouped();
    void figures_sectionsOfTheDay();
    void monthOfDayTotals_equalsBalanceSheetIncome();
    void readDay_asksTheDayIndexes();

    // The close.
    void closingTwice_isRefusedEvenFromAnotherCounter();
    void dayWithoutBills_closesWithZeros();
    void upgradeFromVersionThree_addsTheCloseTablesAndEmptyLevels();

    // The screen.
    void screen_billsAfterTheCloseAreShownBesideTheUnchangedClose();
    void screen_secondCloseOfTheDayIsRefusedWithAClearMessage();
    void screen_xPrintStoresNothingAndPrintsTextOnAnEightyMillimetreSlip();
    void screen_slipGoesToTheReceiptPrinterWhenTheCounterUsesOne();
    void screen_earlierDayFromThePicker();
    void screen_exportsTheDayAndTheMonthOfCloses();

private:
    // Builds the page in a window and returns only after its first load, so the figures are ready
    // to read.
    void open();
    // Prints go to PDF files in the test's home; the list holds each one's path.
    QStringList m_printed;
    // Replaced for every test and released in cleanup().
    std::unique_ptr<TestEnv> m_env;
    // Not owned here: open() hands the page to the environment's window.
    DayClosePage *m_page = nullptr;
};

void TestDayClose::init()
{
    // A fresh environment for each test, so the close counts start from what that test wrote.
    m_env = std::make_unique<TestEnv>();
    // The stored session is who the screen records as closing the day, as the "Closed by" status
    // checks below show.
    m_env->storeSession(QStringLiteral("asha"));
    m_printed.clear();
    // Each print is accepted and redirected to a numbered PDF (slip-0.pdf, slip-1.pdf, …); the
    // path is recorded before returning, so m_printed.size() equals the number of prints.
    PrintDialog::setTestDialog([this](QPrinter &printer) {
        const QString path = m_env->home() + QStringLiteral("/slip-%1.pdf").arg(m_printed.size());
        m_printed << path;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    // Every confirmation is answered yes, so pressing Close goes ahead without a person at the
    // screen.
    Dialogs::setConfirmHandler([](const Dialogs::Request &) { return true; });
}

void TestDayClose::cleanup()
{
    // The page pointer is cleared before the environment that holds its window is released.
    m_page = nullptr;
    m_env.reset();
}

void TestDayClose::open()
{
    m_page = new DayClosePage;
    Navigator *nav = m_env->window(m_page);
    nav->resize(1200, 800);
    // A window that is not exposed only gives a warning; the test still goes on.
    if (!QTest::qWaitForWindowExposed(nav))
        qWarning("window not exposed");
    // The page loads in the background; tests read figures only after loadPending() turns false,
    // waiting up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending(), 20000);
}

void TestDayClose::figures_sumExactlyWhereBinaryFloatingPointDrifts()
{
    // 0.1 + 0.2 per bill, a thousand times over: adding reals drifts off 300.00.
    const qint64 tea = addProduct(QStringLiteral("Tea"));
    // 1000 bills of 0.1 and 1000 of 0.2 make exactly 300.00.
    for (int i = 0; i < 1000; ++i) {
        addBill(QStringLiteral("05/03/2025 09:00 AM"), 0.1);
        addBill(QStringLiteral("05/03/2025 09:01 AM"), 0.2);
    }
    double drifting = 0;
    for (int i = 0; i < 1000; ++i)
        drifting = drifting + 0.1 + 0.2;
    QVERIFY(drifting != 300.0); // the fault the exact sum avoids
    // One real sale of 3 × 0.1 adds the 2001st bill and the only product line, since addBill()
    // writes no lines.
    sell(tea, QStringLiteral("Tea"), 3, 0.1, QStringLiteral("05/03/2025 10:00 AM"));
    addExpense(QStringLiteral("05/03/2025"), 0.1);
    addExpense(QStringLiteral("05/03/2025"), 0.2);

    // Traced: bills 2000 + 1 = 2001; total 300.00 + 0.30 = 300.30; expenses 0.1 + 0.2 = 0.30; net
    // 300.30 − 0.30 = 300.00.
    const DayFigures f = DayCloseStore::readFigures(DBHelper::database(), kToday);
    QCOMPARE(f.bills, qint64(2001));
    QCOMPARE(f.total, 300.3);
    QCOMPARE(f.expensesTotal, 0.3);
    QCOMPARE(f.net, 300.0);
    QCOMPARE(f.products, (QList<Line>{{QStringLiteral("Tea"), 3, 0.3, QString()}}));
    // money() gives the rupee sign and two decimals.
    QCOMPARE(money(f.total), QStringLiteral("₹300.30"));
}

void TestDayClose::countersGrouped_data()
{
    QTest::addColumn<QStringList>("counters"); // one bill of 10 each; empty: saved without a name
    QTest::addColumn<QStringList>("shown");    // "name bills total"
    // Only one distinct name among the bills gives no counter section, even with an unnamed bill
    // present.
    QTest::newRow("one counter: no grouping") << QStringList{"Front", "Front", ""} << QStringList{};
    QTest::newRow("no names: no grouping") << QStringList{"", ""} << QStringList{};
    // The named counters come in name order here (Back before Front, although Front's total is
    // larger), and the unnamed bill is grouped under noCounterName().
    QTest::newRow("two counters, unnamed bills last")
        << QStringList{"", "Front", "Back", "Front"}
        << QStringList{"Back 1 10", "Front 2 20", noCounterName() + QStringLiteral(" 1 10")};
}

void TestDayClose::countersGrouped()
{
    QFETCH(QStringList, counters);
    QFETCH(QStringList, shown);
    for (const QString &c : counters)
        addBill(QStringLiteral("05/03/2025 11:00 AM"), 10, c);
    // A bill of the next day, under a name of its own, must neither add a counter nor be counted
    // in this day's bills.
    addBill(QStringLiteral("06/03/2025 11:00 AM"), 10, QStringLiteral("Other day")); // not this day
    const DayFigures f = DayCloseStore::readFigures(DBHelper::database(), kToday);
    QStringList got;
    for (const Line &l : f.counters)
        got << QStringLiteral("%1 %2 %3").arg(l.name, quantity(l.qty), quantity(l.amount));
    QCOMPARE(got, shown);
    QCOMPARE(f.bills, qint64(counters.size()));
}

void TestDayClose::figures_sectionsOfTheDay()
{
    const qint64 tea = addProduct(QStringLiteral("Tea"));
    const qint64 samosa = addProduct(QStringLiteral("Samosa"));
    // The bills are saved out of time order, and 01:15 PM must rank after 09:05 AM, so first and
    // last bill go by time of day, not by insert order or text order.
    sell(tea, QStringLiteral("Tea"), 2, 10, QStringLiteral("05/03/2025 01:15 PM"));
    sell(samosa, QStringLiteral("Samosa"), 1, 15, QStringLiteral("05/03/2025 09:05 AM"));
    sell(tea, QStringLiteral("Tea"), 1, 10, QStringLiteral("05/03/2025 11:59 PM"));
    sell(samosa, QStringLiteral("Samosa"), 9, 15, QStringLiteral("04/03/2025 10:00 AM")); // the day before
    DBHelper::insertHistory(tea, 40); // stamped with the pinned clock: this day
    // One purchase on the day with two items of 1 L each; the purchases section shows it under the
    // supplier name with 2.
    const qint64 purchase = DBHelper::insertPurchase({{"supplier_name", "Metro"}, {"date", "05/03/2025"}});
    const qint64 milk = DBHelper::insertMaterial({{"material", "Milk"}, {"qty", 10.0}, {"unit", "L"}});
    for (int i = 0; i < 2; ++i)
        DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", milk}, {"qty", 1.0}, {"unit", "L"}});
    // Ingredient quantities 0.1 and 0.2 must sum to exactly 0.3, keeping their unit.
    for (double q : {0.1, 0.2})
        DBHelper::insertIngredient({{"item_name", "Milk"}, {"qty", q}, {"unit", "L"}, {"date", "05/03/2025"}});
    addExpense(QStringLiteral("05/03/2025"), 50, QStringLiteral("Gas"));

    const DayFigures f = DayCloseStore::readFigures(DBHelper::database(), kToday);
    QCOMPARE(f.bills, qint64(3));
    // Sales: 2 × 10 + 15 + 10 = 45 over 3 bills, so the average is 15.
    QCOMPARE(f.total, 45.0);
    QCOMPARE(f.average(), 15.0);
    QCOMPARE(f.firstBill, QStringLiteral("09:05 AM"));
    QCOMPARE(f.lastBill, QStringLiteral("11:59 PM"));
    // Largest amount first.
    QCOMPARE(f.products,
             (QList<Line>{{QStringLiteral("Tea"), 3, 30, QString()}, {QStringLiteral("Samosa"), 1, 15, QString()}}));
    // Production is read from the history entry, with no amount.
    QCOMPARE(f.production, (QList<Line>{{QStringLiteral("Tea"), 40, 0, QString()}}));
    QCOMPARE(f.purchases, (QList<Line>{{QStringLiteral("Metro"), 2, 0, QString()}}));
    QCOMPARE(f.ingredients, (QList<Line>{{QStringLiteral("Milk"), 0.3, 0, QStringLiteral("L")}}));
    // For an expense line, the name is the expense type, the amount is in amount, and the last
    // field is who spent it.
    QCOMPARE(f.expenses, (QList<Line>{{QStringLiteral("Gas"), 0, 50, QStringLiteral("Ramesh")}}));
    // Net is sales minus expenses only: 45 − 50 = −5; purchases do not enter it.
    QCOMPARE(f.net, -5.0);
}

void TestDayClose::monthOfDayTotals_equalsBalanceSheetIncome()
{
    // Amounts whose running real sum drifts, closed bills (the balance sheet counts them too), one
    // bill whose day column was never written, and bills of the months around.
    const double amounts[] = {10.1, 20.2, 30.3, 0.1, 0.2, 99.99, 1234.56};
    // n walks the seven amounts in turn, so each amount recurs all through the month.
    int n = 0;
    for (int day = 1; day <= 31; ++day) {
        // Day d gets 1 + d % 3 bills, from one to three, stamped 01:00 PM, 02:00 PM and so on.
        for (int i = 0; i < 1 + day % 3; ++i)
            addBill(QStringLiteral("%1/03/2025 0%2:00 PM").arg(day, 2, 10, QLatin1Char('0')).arg(1 + i),
                    amounts[n++ % 7]);
    }
    // Every fifth bill is marked closed; the day totals must count these as the balance sheet
    // does.
    DBHelper::exec(QStringLiteral("UPDATE invoices SET status = 'close' WHERE id % 5 = 0"));
    const qint64 undated = addBill(QStringLiteral("17/03/2025 08:00 AM"), 0.7);
    // With its day column cleared, this bill must still be found for the 17th by the day figures
    // and the month.
    DBHelper::exec(QStringLiteral("UPDATE invoices SET day = NULL WHERE id = ?"), {undated});
    // Bills at 11 PM on 28 February and at midnight on 1 April sit just outside March and must
    // fall into neither total.
    addBill(QStringLiteral("28/02/2025 11:00 PM"), 5);
    addBill(QStringLiteral("01/04/2025 12:00 AM"), 7);

    QSqlDatabase db = DBHelper::database();
    MoneySum days;
    for (QDate d(2025, 3, 1); d.month() == 3; d = d.addDays(1))
        days.add(DayCloseStore::readFigures(db, d).total);
    const balance::BalanceMonth month = BalanceStore::readMonth(db, {2025, 3});
    QCOMPARE(days.value(), month.totalIncome);
    // 17 % 3 = 2 gives 3 loop bills on the 17th, plus the bill with no day column: 4.
    QCOMPARE(DayCloseStore::readFigures(db, QDate(2025, 3, 17)).bills, qint64(1 + 17 % 3 + 1));
}

void TestDayClose::readDay_asksTheDayIndexes()
{
    // Opens the database, creating its schema, before any plan is asked for.
    DBHelper::database();
    for (const QString &sql : DayCloseStore::dayStatements()) {
        // The day is passed as its Julian day number, the same form used for the day key in
        // day_closes.
        const QString plan = queryPlan(sql, {kToday.toJulianDay()});
        // Fails on any day statement whose plan reads a whole table, showing the statement and its
        // plan.
        QVERIFY2(!planReadsATableWhole(plan), qPrintable(sql + QStringLiteral(" -> ") + plan));
    }
}

void TestDayClose::closingTwice_isRefusedEvenFromAnotherCounter()
{
    addBill(QStringLiteral("05/03/2025 10:00 AM"), 25);
    QSqlDatabase db = DBHelper::database();
    // The first close of the day succeeds and carries the figures it took: the single bill of 25.
    const Closed first =
        DayCloseStore::close(db, kToday, QStringLiteral("asha"), QStringLiteral("Front"), Clock::now());
    QCOMPARE(first.figures.total, 25.0);

    // A second counter: its own connection to the same database.
    const QString name = QStringLiteral("second-counter");
    {
        // A second named connection to the same file plays another counter.
        DBHelper::engine()->open(name, Engine::Role::Main, DBHelper::databasePath());
        QSqlDatabase other = QSqlDatabase::database(name);
        // Both the first connection and the new one must be refused.
        for (const QSqlDatabase &c : {db, other}) {
            try {
                DayCloseStore::close(c, kToday, QStringLiteral("ravi"), QStringLiteral("Back"), Clock::now());
                QFAIL("closed twice");
            } catch (const DayCloseStore::AlreadyClosed &e) {
                // The message names the first closer and the time of the first close, which is the
                // test clock's Clock::now().
                QCOMPARE(e.text(),
                         QStringLiteral("Failed: 05/03/2025 was already closed by asha at 05/03/2025 02:07 PM; a day "
                                        "is closed only once"));
            }
        }
        // The key itself refuses a second record of the day, whoever writes it.
        QSqlQuery raw(other);
        QVERIFY(!raw.exec(
            QStringLiteral("INSERT INTO day_closes (day, closed_by) VALUES (%1, 'x')").arg(kToday.toJulianDay())));
        // The handle is closed and goes out of scope before removeDatabase(); Qt warns when a
        // connection is removed while a handle to it is still in use.
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    QCOMPARE(closesStored(), qint64(1));
    // The refused attempts left the first closer's record as it was.
    QCOMPARE(DayCloseStore::readClose(db, kToday)->closedBy, QStringLiteral("asha"));
}

void TestDayClose::dayWithoutBills_closesWithZeros()
{
    // A bill on the day before must not leak into this day's close.
    addBill(QStringLiteral("04/03/2025 10:00 AM"), 25); // another day's
    const Closed c =
        DayCloseStore::close(DBHelper::database(), kToday, QStringLiteral("asha"), QString(), Clock::now());
    QCOMPARE(c.figures.bills, qint64(0));
    QCOMPARE(c.figures.total, 0.0);
    // With no bills the average is 0, not a division by zero.
    QCOMPARE(c.figures.average(), 0.0);
    const auto stored = DayCloseStore::readClose(DBHelper::database(), kToday);
    QVERIFY(stored);
    // The stored close reads back with exactly the figures the close returned, and with the close
    // time it was given.
    QCOMPARE(stored->figures, c.figures);
    QCOMPARE(stored->closedAt, Clock::now());
}

void TestDayClose::upgradeFromVersionThree_addsTheCloseTablesAndEmptyLevels()
{
    // One product and one material exist before the columns are dropped, so the upgrade must add
    // reorder_level to rows already present.
    addProduct(QStringLiteral("Tea"));
    DBHelper::insertMaterial({{"material", "Milk"}, {"qty", 10.0}, {"unit", "L"}});
    DBHelper::exec(QStringLiteral("DROP TABLE day_close_lines"));
    DBHelper::exec(QStringLiteral("DROP TABLE day_closes"));
    DBHelper::exec(QStringLiteral("ALTER TABLE products DROP COLUMN reorder_level"));
    DBHelper::exec(QStringLiteral("ALTER TABLE materials DROP COLUMN reorder_level"));
    {
        QSqlDatabase db = DBHelper::database();
        // The inner scope ends this handle before the connection is closed for testing.
        DBHelper::engine()->setSchemaVersion(db, 3);
    }
    DBHelper::closeForTesting(); // the next start finds version 3

    QSqlDatabase db = DBHelper::database();
    // Reopening runs the upgrade up to the current schema version.
    QCOMPARE(Schema::versionOf(db), Schema::kVersion);
    for (const char *table : {"products", "materials"}) {
        const Records rows = DBHelper::select(QStringLiteral("SELECT reorder_level FROM ") + QLatin1String(table));
        QCOMPARE(rows.size(), 1);
        // Rows that already existed get no level: NULL.
        QVERIFY(rows.first().value("reorder_level").isNull());
    }
    // The close tables recreated by the upgrade accept a close.
    DayCloseStore::close(db, kToday, QStringLiteral("asha"), QString(), Clock::now());
    QCOMPARE(closesStored(), qint64(1));
}

void TestDayClose::screen_billsAfterTheCloseAreShownBesideTheUnchangedClose()
{
    const qint64 tea = addProduct(QStringLiteral("Tea"));
    // Sales are 2 × 10.5 + 10.5 = 31.50; with the expense of 40, net is 31.50 − 40 = −8.50.
    sell(tea, QStringLiteral("Tea"), 2, 10.5, QStringLiteral("05/03/2025 09:00 AM"), QStringLiteral("Front"));
    sell(tea, QStringLiteral("Tea"), 1, 10.5, QStringLiteral("05/03/2025 10:00 AM"), QStringLiteral("Front"));
    addExpense(QStringLiteral("05/03/2025"), 40);
    open();
    QCOMPARE(m_page->day(), kToday);
    QCOMPARE(m_page->figure("Bills")->text(), QStringLiteral("2"));
    QCOMPARE(m_page->figure("Net")->text(), QStringLiteral("₹-8.50"));
    QVERIFY(m_page->closeButton()->isEnabled());

    QTest::mouseClick(m_page->closeButton(), Qt::LeftButton);
    // Waits until the reload after the close has finished and the shown day carries a stored
    // close.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending() && m_page->shown() && m_page->shown()->close, 20000);
    QCOMPARE(closesStored(), qint64(1));
    QCOMPARE(m_printed.size(), 1); // closing prints the slip
    QVERIFY(PdfReader::textLines(fileBytes(m_printed.first())).contains(QStringLiteral("DAY CLOSE")));
    QVERIFY(!m_page->closeButton()->isEnabled());
    // Once closed, the print button reprints the close's slip.
    QCOMPARE(m_page->printButton()->text(), QStringLiteral("Print Again"));
    QVERIFY(m_page->statusLabel()->text().contains(QStringLiteral("Closed by asha")));
    QVERIFY(m_page->statusLabel()->text().contains(QStringLiteral("snapshot")));

    // A bill saved later that day: the close keeps its figures, the bill is counted beside it.
    sell(tea, QStringLiteral("Tea"), 4, 10.5, QStringLiteral("05/03/2025 08:00 PM"), QStringLiteral("Front"));
    m_page->refreshButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending(), 20000);
    // The close's figures stay on screen unchanged: 2 bills, 31.50, and Tea 3 in the products
    // section's quantity column.
    QCOMPARE(m_page->figure("Bills")->text(), QStringLiteral("2"));
    QCOMPARE(m_page->figure("Sales Total")->text(), QStringLiteral("₹31.50"));
    QCOMPARE(column(m_page->section("Products sold"), 1), QStringList{"3"});
    QVERIFY(m_page->afterLabel()->isVisible());
    // The later bill is reported only in the after-close label.
    QCOMPARE(m_page->afterLabel()->text(), QStringLiteral("1 bills after the close, total ₹42.00"));
    const auto stored = DayCloseStore::readClose(DBHelper::database(), kToday);
    QCOMPARE(stored->figures.bills, qint64(2));
    QCOMPARE(stored->figures.total, 31.5);
}

void TestDayClose::screen_secondCloseOfTheDayIsRefusedWithAClearMessage()
{
    addBill(QStringLiteral("05/03/2025 10:00 AM"), 25);
    open();
    QVERIFY(m_page->closeButton()->isEnabled());
    // Another counter closes the day while this screen still shows it open.
    DayCloseStore::close(DBHelper::database(), kToday, QStringLiteral("ravi"), QStringLiteral("Back"), Clock::now());
    // The click attempts the close anyway, and the store refuses it.
    QTest::mouseClick(m_page->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending() && m_page->shown() && m_page->shown()->close, 20000);
    QTRY_VERIFY(TestEnv::notifications(Navigator::of(m_page))
                    .contains(QStringLiteral("Failed: 05/03/2025 was already closed by ravi at 05/03/2025 02:07 PM; a "
                                             "day is closed only once")));
    QCOMPARE(closesStored(), qint64(1));
    // A refused close prints no slip.
    QVERIFY(m_printed.isEmpty());
    QVERIFY(!m_page->closeButton()->isEnabled());
    // After the refusal the page reloads and shows the other counter's close.
    QVERIFY(m_page->statusLabel()->text().contains(QStringLiteral("Closed by ravi on Back")));
}

void TestDayClose::screen_xPrintStoresNothingAndPrintsTextOnAnEightyMillimetreSlip()
{
    const qint64 tea = addProduct(QStringLiteral("Masala Tea"));
    sell(tea, QStringLiteral("Masala Tea"), 3, 12, QStringLiteral("05/03/2025 09:30 AM"));
    open();
    // Before the day is closed the print button is the X print, with the same accessible name.
    QCOMPARE(m_page->printButton()->text(), QStringLiteral("X Print"));
    QCOMPARE(m_page->printButton()->accessibleName(), QStringLiteral("X Print"));
    m_page->printButton()->setFocus();
    // Space on the focused button presses it, the path a keyboard user takes.
    QTest::keyClick(m_page->printButton(), Qt::Key_Space);
    QTRY_COMPARE(m_printed.size(), 1);
    // An X print leaves no close stored.
    QCOMPARE(closesStored(), qint64(0));
    const QByteArray pdf = fileBytes(m_printed.first());
    const PdfReader::Pages pages = PdfReader::pages(pdf);
    QCOMPARE(pages.count, 1);
    // 80 mm is 80 / 25.4 × 72 ≈ 226.77 PDF points wide.
    QVERIFY(qAbs(pages.firstSize.width() - 226.77) < 0.5);
    const QStringList lines = PdfReader::textLines(pdf);
    for (const QString &expected :
         {QStringLiteral("X REPORT (NOT CLOSED)"), QStringLiteral("Day 05/03/2025"), QStringLiteral("Bills 1"),
          QStringLiteral("Sales total ₹36.00"), QStringLiteral("Masala Tea x 3 ₹36.00"), QStringLiteral("NET ₹36.00")})
        QVERIFY2(lines.contains(expected), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(!PdfReader::fonts(pdf).isEmpty()); // text, not a picture
}

void TestDayClose::screen_slipGoesToTheReceiptPrinterWhenTheCounterUsesOne()
{
    const qint64 tea = addProduct(QStringLiteral("Masala Tea"));
    sell(tea, QStringLiteral("Masala Tea"), 3, 12.5, QStringLiteral("05/03/2025 09:30 AM"));
    // A local fake receipt printer; its 32 matches the 32-column rows checked below.
    FakeReceiptPrinter printer(32);
    ReceiptPrinter::Settings settings;
    // Direct printing to the fake printer's host and port, on 58 mm paper.
    settings.direct = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = printer.port();
    settings.paperMm = 58;
    settings.openDrawer = true; // a bill's drawer: the slip must not open it
    QVERIFY(ReceiptPrinter::save(settings).ok());
    open();
    // With direct printing saved, Print sends the slip to the receipt printer instead of the print
    // dialog.
    QTest::mouseClick(m_page->printButton(), Qt::LeftButton);

    PrintedPage page;
    // The partial cut command marks the slip as finished, so the wait ends only once the whole
    // slip has arrived.
    QTRY_VERIFY((page = printer.pageFrom(0)).commands.contains(QStringLiteral("cut partial")));
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QVERIFY(m_printed.isEmpty()); // not through the print dialog
    QCOMPARE(closesStored(), qint64(0));
    // Label on the left, figure on the right edge of 32 columns, money with its paise.
    const auto row = [](const QString &left, const QString &right) {
        // Pads the middle so that the right text ends at column 32; for example "Bills" (5) and
        // "1" (1) get 26 spaces between them.
        return left + QString(32 - left.size() - right.size(), QLatin1Char(' ')) + right;
    };
    for (const QString &expected : {row(QStringLiteral("Bills"), QStringLiteral("1")),
                                    row(QStringLiteral("Sales total"), QStringLiteral("Rs.37.50")),
                                    row(QStringLiteral("NET"), QStringLiteral("Rs.37.50"))})
        QVERIFY2(page.lines.contains(expected), qPrintable(page.text()));
    QVERIFY(page.pictures.isEmpty());
    // No pulse command is sent: the slip does not open the drawer, even though openDrawer is set.
    QVERIFY(page.commands.filter(QStringLiteral("pulse")).isEmpty());
}

void TestDayClose::screen_earlierDayFromThePicker()
{
    addBill(QStringLiteral("03/03/2025 10:00 AM"), 12.5);
    // 3 March is closed at 10 PM of that day, a time the status line must show later.
    DayCloseStore::close(DBHelper::database(), QDate(2025, 3, 3), QStringLiteral("asha"), QString(),
                         QDateTime(QDate(2025, 3, 3), QTime(22, 0)));
    open();
    // The page opens on today, which has no bills.
    QCOMPARE(m_page->figure("Bills")->text(), QStringLiteral("0"));
    DatePicker::setTestHandler([](const DatePicker::Request &r) {
        // The stub picks 3 March only when the request's last date is today; any other request is
        // cancelled.
        return r.last == kToday ? std::optional<QDate>(QDate(2025, 3, 3)) : std::nullopt;
    });
    m_page->dayBox()->setFocus();
    // Space on the focused day box opens the date picker.
    QTest::keyClick(m_page->dayBox(), Qt::Key_Space);
    QTRY_COMPARE(m_page->day(), QDate(2025, 3, 3));
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->loadPending(), 20000);
    QCOMPARE(m_page->dayBox()->date(), std::optional<QDate>(QDate(2025, 3, 3)));
    QCOMPARE(m_page->figure("Sales Total")->text(), QStringLiteral("₹12.50"));
    QVERIFY(m_page->statusLabel()->text().contains(QStringLiteral("03/03/2025 10:00 PM")));
    // The 3 March close covers all of that day's bills, so no after-close label is shown.
    QVERIFY(!m_page->afterLabel()->isVisible());
}

void TestDayClose::screen_exportsTheDayAndTheMonthOfCloses()
{
    // 0.1 + 0.2 must appear in the month sheet as exactly 0.30.
    addBill(QStringLiteral("03/03/2025 10:00 AM"), 0.1);
    addBill(QStringLiteral("03/03/2025 11:00 AM"), 0.2);
    addBill(QStringLiteral("05/03/2025 10:00 AM"), 20);
    addExpense(QStringLiteral("05/03/2025"), 5);
    QSqlDatabase db = DBHelper::database();
    DayCloseStore::close(db, QDate(2025, 3, 3), QStringLiteral("asha"), QStringLiteral("Front"), Clock::now());
    DayCloseStore::close(db, kToday, QStringLiteral("ravi"), QString(), Clock::now());
    DayCloseStore::close(db, QDate(2025, 4, 1), QStringLiteral("ravi"), QString(), Clock::now()); // another month
    open();

    m_page->downloadButton()->click();
    // Exports run in the background; the files are read only after isExporting() turns false.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isExporting(), 20000);
    // The day workbook is named after the page's day in year-month-day form.
    const QList<QStringList> day = xlsx::firstSheetTexts(m_env->downloads() + QStringLiteral("/day_close_2025-03-05.xlsx"));
    QVERIFY(day.contains(QStringList{"Sales total", "20.00"}));
    QVERIFY(day.contains(QStringList{"Closed by", "ravi"}));
    QVERIFY(day.contains(QStringList{"Expense", "By", "Amount"}));
    QVERIFY(day.contains(QStringList{"Milk", "Ramesh", "5.00"}));

    m_page->monthButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isExporting(), 20000);
    // The month workbook is named with the month, then the year.
    const QList<QStringList> month = xlsx::firstSheetTexts(m_env->downloads() + QStringLiteral("/day_closes_3_2025.xlsx"));
    // A header, the two March closes and a total row make 4; the April close is left out.
    QCOMPARE(month.size(), 4);
    QCOMPARE(month[0].mid(0, 5), (QStringList{"Day", "Bills", "Sales Total", "Expenses", "Net"}));
    // Each close row carries its figures, then who closed the day and on which counter.
    QCOMPARE(month[1].mid(0, 7), (QStringList{"03/03/2025", "2", "0.30", "0.00", "0.30", "asha", "Front"}));
    QCOMPARE(month[2].mid(0, 5), (QStringList{"05/03/2025", "1", "20.00", "5.00", "15.00"}));
    // Totals: bills 2 + 1 = 3, sales 0.30 + 20.00 = 20.30, expenses 5.00, net 0.30 + 15.00 =
    // 15.30.
    QCOMPARE(month[3], (QStringList{"TOTAL", "3", "20.30", "5.00", "15.30"}));
}

CANTEEN_TEST_MAIN(TestDayClose)
#include "tst_day_close.moc"
