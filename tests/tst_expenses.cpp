// The expense list, its search and its dialog, through the real screen.
#include "support/engine_statements.h"
#include "support/test_env.h"

#include "core/clock.h"
#include "core/expense_rules.h"
#include "database/db_helper.h"
#include "pages/expenses_page.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <memory>

namespace {

// Inserts one expense row directly through DBHelper, bypassing the screen, and returns the id that
// insertExpense gives it. The amount is a QVariant so callers can pass an int or a double, and the
// two date texts may be empty strings.
qint64 addExpense(const QString &type, const QString &by, const QVariant &amount, const QString &reference,
                  const QString &expenseDate, const QString &entryDate)
{
    // The keys are the expenses column names, the same ones the tests later read back from
    // stored() rows.
    return DBHelper::insertExpense({{QStringLiteral("expense_type"), type},
                                    {QStringLiteral("expense_by"), by},
                                    {QStringLiteral("amount"), amount},
                                    {QStringLiteral("reference_no"), reference},
                                    {QStringLiteral("expense_date"), expenseDate},
                                    {QStringLiteral("entry_date"), entryDate}});
}

// Returns every expenses row ordered by id, oldest first. This is the reverse of the screen's
// newest-first order, so rows[0] is always the earliest insert.
Records stored()
{
    return DBHelper::select(QStringLiteral("SELECT * FROM expenses ORDER BY id"));
}

// Reads the model's display data rather than the painted widget, so it checks the text the table
// model produces, such as the rupee-formatted amount.
QString cell(QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

// Collects one column top to bottom in the model's row order; with no rows it returns an empty
// list.
QStringList column(QTableView *table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        texts << cell(table, r, column);
    return texts;
}

// Select-all followed by Backspace clears the field through key events, so the edit reacts as if
// the user erased it, before the new text is typed.
void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

// Each slot works on a fresh environment and reaches the page only through open(), its dialog
// accessors and real mouse or key events.
class TestExpenses : public QObject {
    Q_OBJECT
private slots:
    // A new TestEnv per test means the expenses table starts empty; the add test relies on this
    // when it counts exactly one row after a single save.
    void init();
    // m_page is cleared before the environment goes, because the page lives inside the window the
    // environment built and is never deleted here.
    void cleanup();

    void list_showsNewestFirstWithHeadings();
    void add_storesTextsAsTypedAndReadsAmount_data();
    void add_storesTextsAsTypedAndReadsAmount();
    void edit_keepsExpenseDateAndStampsEntryDate();
    void edit_pickedDayShowsAtOnceAndIsStored();
    void search_data();
    void search();
    void search_onScreenAndReloadShowsAll();
    void delete_removesRowAtOnce();
    void save_pressedTwiceStoresOnce();
    void cancel_escapeAndClickOutside_changeNothing();
    void failedWrite_keepsDialogOpen();
    void keyboard_reachesEveryControlByName();

private:
    // Builds the page, shows it in the environment's window and returns it; every test calls this
    // after inserting its rows, so the list loads them on creation.
    ExpensesPage *open();
    // Clicks the pencil (remove false) or the bin (remove true) in the Actions cell of the given
    // table row.
    void clickAction(int row, bool remove);

    std::unique_ptr<TestEnv> m_env;
    ExpensesPage *m_page = nullptr;
};

void TestExpenses::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestExpenses::cleanup()
{
    m_page = nullptr;
    m_env.reset();
}

ExpensesPage *TestExpenses::open()
{
    m_page = new ExpensesPage;
    Navigator *nav = m_env->window(m_page);
    // A fixed size keeps the column layout stable, so visualRect and the button rectangles the
    // clicks aim at come out the same on each run.
    nav->resize(1100, 700);
    // Geometry and childAt only mean something once the window is exposed; if it is not, the test
    // only warns and carries on.
    if (!QTest::qWaitForWindowExposed(nav))
        qWarning("window not exposed");
    return m_page;
}

void TestExpenses::clickAction(int row, bool remove)
{
    QTableView *table = m_page->table();
    // The Actions cell's rectangle in viewport coordinates; the page's static helpers derive the
    // pencil and bin areas from it.
    const QRect cellRect = table->visualRect(table->model()->index(row, ExpensesPage::ActionsColumn));
    const QRect button = remove ? ExpensesPage::deleteButtonRect(cellRect) : ExpensesPage::editButtonRect(cellRect);
    // A real click lands on whatever is there: the painted icon, or the current row's button.
    QWidget *target = table->viewport()->childAt(button.center());
    // If a real widget sits under the point, which is the current row's button, it gets the click
    // in its own coordinates; otherwise the viewport gets it at the painted icon.
    if (target)
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(table->viewport(), button.center()));
    else
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());
}

void TestExpenses::list_showsNewestFirstWithHeadings()
{
    addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120, QStringLiteral("REF-1"),
               QStringLiteral("01/03/2025"), QStringLiteral("01/03/2025"));
    addExpense(QStringLiteral("Gas"), QStringLiteral("Priya"), 1800.5, QStringLiteral("REF-2"),
               QStringLiteral("02/03/2025"), QStringLiteral("03/03/2025"));
    // The rows were inserted as id 1 then id 2, so newest first puts id 2, Gas, on top.
    open();
    QTableView *table = m_page->table();
    QStringList headings;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headings << table->model()->headerData(c, Qt::Horizontal).toString();
    // Seven headings, with Actions last; ExpensesPage::ActionsColumn must index that column for
    // clickAction to work.
    QCOMPARE(headings, (QStringList{"ID", "Type", "By", "Amount", "Reference No", "Expense Date", "Actions"}));
    QCOMPARE(column(table, ExpensesPage::TypeColumn), (QStringList{"Gas", "Milk"}));
    QCOMPARE(column(table, ExpensesPage::IdColumn), (QStringList{"2", "1"}));
    // An integer amount is a real like any other: 120 shows as ₹120.0.
    QCOMPARE(column(table, ExpensesPage::AmountColumn), (QStringList{"₹1800.5", "₹120.0"}));
    // This column shows the expense date, not the entry date; the two differ for the Gas row.
    QCOMPARE(column(table, ExpensesPage::DateColumn), (QStringList{"02/03/2025", "01/03/2025"}));
}

void TestExpenses::add_storesTextsAsTypedAndReadsAmount_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("storedAmount");
    QTest::addColumn<QString>("shownAmount");
    // Each row gives the typed type and amount, the double expected in the database, and the
    // expected table text: " 45.5 " is read as 45.5 and shown as ₹45.5.
    QTest::newRow("blanks around a fraction") << "Milk" << " 45.5 " << 45.5 << "₹45.5";
    QTest::newRow("letters give 0") << "Milk" << "abc" << 0.0 << "₹0.0";
    QTest::newRow("empty gives 0, empty type kept") << "" << "" << 0.0 << "₹0.0";
    // A value that overflows a double is stored as 0, not as infinity.
    QTest::newRow("beyond the reals gives 0") << "Gas" << "1e999" << 0.0 << "₹0.0";
    // Sign and exponent are honoured: -1.25e2 is -125 and shows as ₹-125.0.
    QTest::newRow("negative and exponent") << "Refund" << "-1.25e2" << -125.0 << "₹-125.0";
    QTest::newRow("type not trimmed") << "  Petty cash " << "10" << 10.0 << "₹10.0";
}

void TestExpenses::add_storesTextsAsTypedAndReadsAmount()
{
    QFETCH(QString, type);
    QFETCH(QString, amount);
    QFETCH(double, storedAmount);
    QFETCH(QString, shownAmount);
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    ExpenseDialog *dialog = m_page->dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->title(), QStringLiteral("Add Expense"));
    QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Add"));
    // An added expense starts on the test clock's today, and the same day is later stored as both
    // dates.
    QCOMPARE(dialog->dateLine(), QStringLiteral("Expense Date: 05/03/2025"));
    QTest::keyClicks(dialog->typeInput(), type);
    // A leading blank here and a trailing blank in the reference prove that texts are stored as
    // typed, without trimming.
    QTest::keyClicks(dialog->byInput(), QStringLiteral(" Ramesh"));
    QTest::keyClicks(dialog->amountInput(), amount);
    QTest::keyClicks(dialog->referenceInput(), QStringLiteral("cash-001 "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // A successful save closes the dialog, and the page then reports no dialog.
    QVERIFY(!m_page->dialog());

    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    const Record &row = rows[0];
    QCOMPARE(row.value(QStringLiteral("expense_type")).toString(), type);
    QCOMPARE(row.value(QStringLiteral("expense_by")).toString(), QStringLiteral(" Ramesh"));
    QCOMPARE(row.value(QStringLiteral("reference_no")).toString(), QStringLiteral("cash-001 "));
    QCOMPARE(row.value(QStringLiteral("amount")).toDouble(), storedAmount);
    QCOMPARE(row.value(QStringLiteral("expense_date")).toString(), QStringLiteral("05/03/2025"));
    QCOMPARE(row.value(QStringLiteral("entry_date")).toString(), QStringLiteral("05/03/2025"));
    // With a single row, row 0 of the table is the new expense.
    QCOMPARE(cell(m_page->table(), 0, ExpensesPage::AmountColumn), shownAmount);
    QCOMPARE(cell(m_page->table(), 0, ExpensesPage::TypeColumn), type);
}

void TestExpenses::edit_keepsExpenseDateAndStampsEntryDate()
{
    // The Rent row is older, so the newest-first list puts Milk at row 0; Rent's untouched entry
    // date is checked at the end.
    addExpense(QStringLiteral("Rent"), QStringLiteral("Owner"), 85000, QStringLiteral("R-9"),
               QStringLiteral("10/02/2025"), QStringLiteral("11/02/2025"));
    const qint64 id = addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120.0, QStringLiteral("REF-7"),
                                 QStringLiteral("14/02/2025"), QStringLiteral("14/02/2025"));
    open();
    QList<DatePicker::Request> asked;
    // The handler records each calendar request and returns an empty optional, which the dialog
    // treats as a cancelled pick.
    DatePicker::setTestHandler([&asked](const DatePicker::Request &r) {
        asked << r;
        return std::optional<QDate>();
    });
    clickAction(0, /*remove=*/false);
    ExpenseDialog *dialog = m_page->dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Edit Expense"));
    QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Update"));
    QCOMPARE(dialog->typeInput()->text(), QStringLiteral("Milk"));
    QCOMPARE(dialog->byInput()->text(), QStringLiteral("Ramesh"));
    // The amount field shows the stored real with one decimal, the same way the table does.
    QCOMPARE(dialog->amountInput()->text(), QStringLiteral("120.0"));
    QCOMPARE(dialog->referenceInput()->text(), QStringLiteral("REF-7"));
    QCOMPARE(dialog->dateLine(), QStringLiteral("Expense Date: 14/02/2025"));
    // The calendar offers 2000 to 2100 from the row's day; cancelling it changes nothing.
    QTest::mouseClick(dialog->calendarButton(), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    // The picker is offered a range from 2000-01-01 to 2100-01-01 and opens on the row's own
    // expense date.
    QCOMPARE(asked[0].first, QDate(2000, 1, 1));
    QCOMPARE(asked[0].last, QDate(2100, 1, 1));
    QCOMPARE(asked[0].initial, QDate(2025, 2, 14));
    QCOMPARE(dialog->dateLine(), QStringLiteral("Expense Date: 14/02/2025"));

    retype(dialog->typeInput(), QStringLiteral("Milk and curd"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog());
    const Records rows = stored();
    QCOMPARE(rows.size(), 2);
    // stored() orders by id, so the edited Milk row is rows[1] and keeps its id, which shows an
    // update rather than a new insert.
    QCOMPARE(rows[1].value(QStringLiteral("id")).toLongLong(), id);
    QCOMPARE(rows[1].value(QStringLiteral("expense_type")).toString(), QStringLiteral("Milk and curd"));
    QCOMPARE(rows[1].value(QStringLiteral("amount")).toDouble(), 120.0);
    QCOMPARE(rows[1].value(QStringLiteral("expense_date")).toString(), QStringLiteral("14/02/2025"));
    // An update keeps the expense date but restamps the entry date with today.
    QCOMPARE(rows[1].value(QStringLiteral("entry_date")).toString(), QStringLiteral("05/03/2025"));
    // The other expense is untouched.
    QCOMPARE(rows[0].value(QStringLiteral("entry_date")).toString(), QStringLiteral("11/02/2025"));
    QCOMPARE(cell(m_page->table(), 0, ExpensesPage::TypeColumn), QStringLiteral("Milk and curd"));
}

void TestExpenses::edit_pickedDayShowsAtOnceAndIsStored()
{
    // Both date texts are empty, which is the case under test.
    addExpense(QStringLiteral("Gas"), QStringLiteral("Priya"), 1800, QStringLiteral("G-1"), QString(), QString());
    open();
    // Editing a row without an expense date starts on today.
    clickAction(0, /*remove=*/false);
    ExpenseDialog *dialog = m_page->dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->dateLine(), QStringLiteral("Expense Date: 05/03/2025"));
    // From here the calendar returns a fixed day, as if the user had picked it.
    DatePicker::setTestHandler([](const DatePicker::Request &) { return std::optional<QDate>(QDate(2025, 1, 9)); });
    QTest::mouseClick(dialog->calendarButton(), Qt::LeftButton);
    // The dialog's date line changes as soon as the pick returns, before anything is saved.
    QCOMPARE(dialog->dateLine(), QStringLiteral("Expense Date: 09/01/2025"));
    // The calendar button stays enabled after a pick, so the user can choose again.
    QVERIFY(dialog->calendarButton()->isEnabled());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    const Records rows = stored();
    QCOMPARE(rows[0].value(QStringLiteral("expense_date")).toString(), QStringLiteral("09/01/2025"));
    QCOMPARE(rows[0].value(QStringLiteral("entry_date")).toString(), QStringLiteral("05/03/2025"));
    QCOMPARE(cell(m_page->table(), 0, ExpensesPage::DateColumn), QStringLiteral("09/01/2025"));
}

void TestExpenses::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("references");
    // Rows, newest first: R3 Milk/Ramesh/m-3, R2 Petty cash/Lakshmi/p-2, R1 Vegetables/Imran/cash-001.
    QTest::newRow("capitals find reference and type") << "CASH" << QStringList{"p-2", "cash-001"};
    QTest::newRow("person") << "ramesh" << QStringList{"m-3"};
    // The search text is not trimmed, so the trailing blank matches nothing: "Petty cash" ends the
    // text and "cash-001" has a dash after "cash".
    QTest::newRow("not trimmed") << "cash " << QStringList{};
    // An inner blank is kept as part of the pattern, so "y c" matches across the words of "Petty
    // cash".
    QTest::newRow("inner blank kept") << "y c" << QStringList{"p-2"};
    QTest::newRow("empty shows all") << "" << QStringList{"m-3", "p-2", "cash-001"};
    QTest::newRow("no match") << "rent" << QStringList{};
}

// Calls expenses::filter on in-memory records, with no database or screen; the expected lists show
// that matches keep their input order.
void TestExpenses::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, references);
    const Records all = {
        {{"id", 3}, {"expense_type", "Milk"}, {"expense_by", "Ramesh"}, {"reference_no", "m-3"}},
        {{"id", 2}, {"expense_type", "Petty cash"}, {"expense_by", "Lakshmi"}, {"reference_no", "p-2"}},
        {{"id", 1}, {"expense_type", "Vegetables"}, {"expense_by", "Imran"}, {"reference_no", "cash-001"}},
    };
    QStringList found;
    for (const Record &r : expenses::filter(all, search))
        found << textOf(r, QStringLiteral("reference_no"));
    QCOMPARE(found, references);
}

void TestExpenses::search_onScreenAndReloadShowsAll()
{
    addExpense(QStringLiteral("Vegetables"), QStringLiteral("Imran"), 300, QStringLiteral("cash-001"),
               QStringLiteral("01/03/2025"), QStringLiteral("01/03/2025"));
    addExpense(QStringLiteral("Petty cash"), QStringLiteral("Lakshmi"), 50, QStringLiteral("p-2"),
               QStringLiteral("02/03/2025"), QStringLiteral("02/03/2025"));
    addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120, QStringLiteral("m-3"),
               QStringLiteral("03/03/2025"), QStringLiteral("03/03/2025"));
    open();
    // The list filters while the user types, with no button press.
    QTest::keyClicks(m_page->searchInput(), QStringLiteral("CASH"));
    QCOMPARE(column(m_page->table(), ExpensesPage::ReferenceColumn), (QStringList{"p-2", "cash-001"}));

    // After an add the list shows every expense though the search still holds its text ...
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QTest::keyClicks(m_page->dialog()->typeInput(), QStringLiteral("Gas"));
    QTest::keyClicks(m_page->dialog()->referenceInput(), QStringLiteral("g-4"));
    QTest::mouseClick(m_page->dialog()->saveButton(), Qt::LeftButton);
    QCOMPARE(m_page->searchInput()->text(), QStringLiteral("CASH"));
    // The saved g-4 is the newest and comes first, and the rows "CASH" had hidden are back.
    QCOMPARE(column(m_page->table(), ExpensesPage::ReferenceColumn), (QStringList{"g-4", "m-3", "p-2", "cash-001"}));
    // ... until the search is edited again.
    QTest::keyClick(m_page->searchInput(), Qt::Key_Backspace);
    // Backspace leaves "CAS", which matches the same two rows as "CASH".
    QCOMPARE(column(m_page->table(), ExpensesPage::ReferenceColumn), (QStringList{"p-2", "cash-001"}));
}

void TestExpenses::delete_removesRowAtOnce()
{
    addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120, QStringLiteral("m-1"),
               QStringLiteral("01/03/2025"), QStringLiteral("01/03/2025"));
    addExpense(QStringLiteral("Gas"), QStringLiteral("Priya"), 1800, QStringLiteral("g-2"),
               QStringLiteral("02/03/2025"), QStringLiteral("02/03/2025"));
    const qint64 water = addExpense(QStringLiteral("Water"), QStringLiteral("Imran"), 40, QStringLiteral("w-3"),
                                    QStringLiteral("03/03/2025"), QStringLiteral("03/03/2025"));
    open();
    // Kept to check afterwards that deleting showed no notification.
    Navigator *window = Navigator::of(m_page);
    clickAction(1, /*remove=*/true); // Gas, a painted bin
    // The Gas row goes without any confirmation step, and the list refreshes at once.
    QCOMPARE(column(m_page->table(), ExpensesPage::ReferenceColumn), (QStringList{"w-3", "m-1"}));
    clickAction(1, /*remove=*/true); // Milk, now under the current row's real bin
    QCOMPARE(column(m_page->table(), ExpensesPage::ReferenceColumn), (QStringList{"w-3"}));
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    // Only the Water row is left in the database, identified by the id insertExpense returned.
    QCOMPARE(rows[0].value(QStringLiteral("id")).toLongLong(), water);
    QVERIFY(!m_page->dialog());
    // A delete leaves the notification list empty.
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

void TestExpenses::save_pressedTwiceStoresOnce()
{
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    ExpenseDialog *dialog = m_page->dialog();
    QTest::keyClicks(dialog->typeInput(), QStringLiteral("Milk"));
    QTest::keyClicks(dialog->amountInput(), QStringLiteral("56"));
    // A double press and Enter, all before the dialog could be seen closing.
    QPushButton *save = dialog->saveButton();
    QLineEdit *amount = dialog->amountInput();
    // Both clicks and the Enter run directly, one after another, with no event-loop turn between
    // them to hide the dialog; still only one row is stored.
    save->click();
    save->click();
    QTest::keyClick(amount, Qt::Key_Return);
    QCOMPARE(stored().size(), 1);
    QCOMPARE(m_page->table()->model()->rowCount(), 1);

    // The next opening saves again, once.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    // Each press of Add builds a new dialog object, not the one from the earlier save.
    QVERIFY(m_page->dialog() && m_page->dialog() != dialog);
    QTest::keyClicks(m_page->dialog()->typeInput(), QStringLiteral("Gas"));
    // Enter in the type field saves as well, even with amount and reference left empty.
    QTest::keyClick(m_page->dialog()->typeInput(), Qt::Key_Return);
    QCOMPARE(stored().size(), 2);
}

void TestExpenses::cancel_escapeAndClickOutside_changeNothing()
{
    addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120, QStringLiteral("m-1"),
               QStringLiteral("01/03/2025"), QStringLiteral("01/03/2025"));
    open();
    clickAction(0, /*remove=*/false);
    retype(m_page->dialog()->typeInput(), QStringLiteral("Changed"));
    // The Cancel button discards the retyped type.
    QTest::mouseClick(m_page->dialog()->cancelButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog());

    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QTest::keyClicks(m_page->dialog()->typeInput(), QStringLiteral("New"));
    // Escape closes the dialog and saves nothing.
    QTest::keyClick(m_page->dialog()->typeInput(), Qt::Key_Escape);
    QVERIFY(!m_page->dialog());

    // A click beside the dialog, through the window as the system delivers it, cancels too;
    // a click inside it does not.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    ExpenseDialog *dialog = m_page->dialog();
    QTest::keyClicks(dialog->typeInput(), QStringLiteral("Outside"));
    QWidget *top = m_page->window();
    // The point is 4 pixels inside the dialog's card, so this click must leave the dialog open.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, dialog->card()->mapTo(top, QPoint(4, 4)));
    QVERIFY(m_page->dialog());
    // A point near the window's corner lies outside the card; QTRY allows for the close happening
    // after the click has been handled.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!m_page->dialog());
    // Closing by an outside click leaves Add usable again.
    QVERIFY(m_page->addButton()->isEnabled());

    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("expense_type")).toString(), QStringLiteral("Milk"));
    // The Milk row's entry date is still the inserted one, so no cancelled edit restamped it.
    QCOMPARE(rows[0].value(QStringLiteral("entry_date")).toString(), QStringLiteral("01/03/2025"));
}

void TestExpenses::failedWrite_keepsDialogOpen()
{
    addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120, QStringLiteral("m-1"),
               QStringLiteral("01/03/2025"), QStringLiteral("01/03/2025"));
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    ExpenseDialog *dialog = m_page->dialog();
    QTest::keyClicks(dialog->typeInput(), QStringLiteral("Gas"));
    // Renaming the table makes every statement on expenses fail while the dialog is open.
    DBHelper::exec(QStringLiteral("ALTER TABLE expenses RENAME TO expenses_away"));
    // The expected message is whatever the engine itself reports for a plain select on the missing
    // table, so the check holds on each engine.
    const QString missing = EngineStatements::failureOf(QStringLiteral("SELECT * FROM expenses"));
    QVERIFY2(missing.contains(QLatin1String("expenses")), qPrintable(missing));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // On failure the same dialog stays open with its typed text and an enabled Save, ready for a
    // retry.
    QCOMPARE(m_page->dialog(), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->typeInput()->text(), QStringLiteral("Gas"));
    QVERIFY(dialog->saveButton()->isEnabled());
    // The table still shows only the one earlier row.
    QCOMPARE(m_page->table()->model()->rowCount(), 1);
    // Said in the database's words, as the other screens say it.
    // One line that names the table, not the statement the driver prepared.
    QCOMPARE(TestEnv::notifications(Navigator::of(m_page)), QStringList{QStringLiteral("Failed: ") + missing});

    // With the table restored, pressing Save again in the same dialog stores the expense and
    // closes the dialog.
    DBHelper::exec(QStringLiteral("ALTER TABLE expenses_away RENAME TO expenses"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog());
    QCOMPARE(stored().size(), 2);
    QCOMPARE(m_page->table()->model()->rowCount(), 2);
}

void TestExpenses::keyboard_reachesEveryControlByName()
{
    addExpense(QStringLiteral("Milk"), QStringLiteral("Ramesh"), 120, QStringLiteral("m-1"),
               QStringLiteral("01/03/2025"), QStringLiteral("01/03/2025"));
    addExpense(QStringLiteral("Gas"), QStringLiteral("Priya"), 1800, QStringLiteral("g-2"),
               QStringLiteral("02/03/2025"), QStringLiteral("02/03/2025"));
    open();
    m_page->searchInput()->setFocus();
    // Focus may arrive after the call returns, so the check waits for it.
    QTRY_VERIFY(m_page->searchInput()->hasFocus());
    QCOMPARE(m_page->searchInput()->accessibleName(), QStringLiteral("Search by type, person, or ref no."));
    QStringList names;
    // Four Tabs from the search field reach Add, the table, then the current row's Edit and Delete
    // buttons.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names << QApplication::focusWidget()->accessibleName();
    }
    QCOMPARE(names, (QStringList{"Add Expense", "Expenses", "Edit", "Delete"}));
    QCOMPARE(m_page->editButton()->toolTip(), QStringLiteral("Edit"));
    QCOMPARE(m_page->deleteButton()->toolTip(), QStringLiteral("Delete"));

    // Down to the second row, then its pencil with Space.
    m_page->table()->setFocus();
    // Newest first puts Gas on row 0 and Milk on row 1, so Down makes Milk the current row.
    QTest::keyClick(m_page->table(), Qt::Key_Down);
    // The Edit button that Tab reaches acts on the current row, which is why the dialog opens on
    // Milk.
    QTest::keyClick(m_page->table(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_page->editButton());
    QTest::keyClick(m_page->editButton(), Qt::Key_Space);
    ExpenseDialog *dialog = m_page->dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->typeInput()->text(), QStringLiteral("Milk"));
    // The dialog puts focus on the type field when it opens.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->typeInput());
    // Tab goes round the dialog's controls, each named by its label.
    names.clear();
    // Seven Tabs visit every dialog control once and wrap back to the type field, which the next
    // check confirms.
    for (int i = 0; i < 7; ++i) {
        names << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(names, (QStringList{"Expense Type", "Expense By", "Amount", "Reference No.", "Select Expense Date",
                                 "Cancel", "Update"}));
    QCOMPARE(QApplication::focusWidget(), dialog->typeInput());
    QCOMPARE(dialog->calendarButton()->toolTip(), QStringLiteral("Select Expense Date"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!m_page->dialog());

    // The bin by keyboard deletes the current row.
    m_page->table()->setFocus();
    // Two Tabs from the table reach Delete; the current row is still Milk, so only g-2 is left.
    QTest::keyClick(m_page->table(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_page->deleteButton());
    QTest::keyClick(m_page->deleteButton(), Qt::Key_Space);
    QCOMPARE(column(m_page->table(), ExpensesPage::ReferenceColumn), (QStringList{"g-2"}));
}

CANTEEN_TEST_MAIN(TestExpenses)
#include "tst_expenses.moc"
