// The daily ingredient issue: entry rules, the submit's stock check as one document, the date
// the screen books with, and its tables.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "core/clock.h"
#include "core/ingredient_issue.h"
#include "database/db_helper.h"
#include "pages/ingredients_page.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <cmath>
#include <limits>

namespace {

QToolButton *reloadButton(QWidget *window)
{
    // The Reload tool button is found by its name on the window, not on the page.
    return namedChild<QToolButton>(window, QStringLiteral("Reload"));
}

qint64 addMaterial(const QString &name, double qty, const QString &unit = QStringLiteral("kg"))
{
    // Returns the id of the new materials row. The unit defaults to kg.
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("unit"), unit}});
}

double stockOf(qint64 id)
{
    // The result is dereferenced directly, so the id must exist.
    return DBHelper::selectOne(QStringLiteral("SELECT qty FROM materials WHERE id = ?"), {id})
        ->value(QStringLiteral("qty"))
        .toDouble();
}

// Every ingredients row as "name qty unit date", in stored order.
QStringList issued()
{
    // Quantities go through QString::number with its default six significant digits, so 10.0 reads
    // "10" and 0.1 reads "0.1", matching the plain strings in the data rows.
    QStringList out;
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT * FROM ingredients ORDER BY id")))
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(textOf(r, QStringLiteral("item_name")), QString::number(r.value(QStringLiteral("qty")).toDouble()),
                        textOf(r, QStringLiteral("unit")), textOf(r, QStringLiteral("date")));
    return out;
}

QStringList column(const QTableView *table, int col)
{
    // Reads each row's display data in one column, as text.
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, col).data().toString();
    return out;
}

QStringList headings(const QTableView *table)
{
    // Reads the horizontal header text of every column.
    QStringList out;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        out << table->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

struct Screen {
    // The page is created here and handed to env.window, which wraps it in the Navigator.
    IngredientsPage *page = new IngredientsPage;
    Navigator *window;

    explicit Screen(TestEnv &env)
        : window(env.window(page))
    {
        // The material list arrives right after the screen is shown.
        QTest::qWait(0);
        // Lets queued events run, so tests can count on the loaded material list being there.
        QCoreApplication::processEvents();
    }
    QLineEdit *ingredient() const { return page->ingredientField()->edit(); }
    QLineEdit *qty() const { return page->qtyField()->edit(); }

    // Types into the ingredient field and picks the `row`th suggestion with the keyboard.
    void pick(const QString &typed, int row = 0)
    {
        // Waits until the suggestions have loaded; typing earlier would offer nothing.
        QTRY_VERIFY(!page->ingredientField()->items().isEmpty());
        ingredient()->setFocus();
        QTest::keyClicks(ingredient(), typed);
        // Down is pressed row+1 times, so the default row 0 takes one press and row 1 takes two.
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(ingredient(), Qt::Key_Down);
        QTest::keyClick(ingredient(), Qt::Key_Return);
    }
    void add(const QString &qtyText)
    {
        QTest::keyClicks(qty(), qtyText);
        // The line is added with the Add button, by mouse.
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
    }
    void submit() { QTest::mouseClick(page->submitButton(), Qt::LeftButton); }
    // Returns the notification texts shown in the window so far, in order.
    QStringList notes() const { return TestEnv::notifications(window); }
};

} // namespace

class TestIngredients : public QObject {
    Q_OBJECT
private slots:
    void stockTally_data();
    void stockTally();
    void submit_checksEachLineAgainstWhatIsLeft_data();
    void submit_checksEachLineAgainstWhatIsLeft();
    void invalidQty_isRefusedAndEntryEmptied_data();
    void invalidQty_isRefusedAndEntryEmptied();
    void unpickedOrOverwrittenName_isRefused();
    void suggestions_ignoreCaseInListOrderAndNothingWhenEmpty();
    void storedStock_isWhatIsCheckedAndLowered();
    void lineWithoutMatchingMaterial_isWrittenWithoutStock();
    void failureMidSubmit_writesNothingAndKeepsLines();
    void screenOpenedBeforeMidnight_booksItsOwnDay();
    void quantities_showTwoDecimals();
    void layout_pendingSectionOnlyWhileLinesWait();
};

void TestIngredients::stockTally_data()
{
    using O = ingredientissue::Outcome;
    // Stock stored for material 7, the quantity of each line, the outcome expected for each line,
    // and what is left after the last written line.
    QTest::addColumn<double>("stored");
    QTest::addColumn<QList<double>>("lines");
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<double>("left");
    const double inf = std::numeric_limits<double>::infinity();
    // Taking exactly what is stored is allowed and leaves 0.
    QTest::newRow("exact") << 10.0 << QList<double>{10} << QList<int>{int(O::Written)} << 0.0;
    QTest::newRow("over") << 10.0 << QList<double>{10.5} << QList<int>{int(O::Short)} << 10.0;
    // 6 of 10 leaves 4; then 5 is more than 4, so it is Short and the remainder stays 4.
    QTest::newRow("second short") << 10.0 << QList<double>{6, 5} << QList<int>{int(O::Written), int(O::Short)} << 4.0;
    QTest::newRow("refused one does not count")
        << 10.0 << QList<double>{3, 8, 4} << QList<int>{int(O::Written), int(O::Short), int(O::Written)} << 3.0;
    // An infinite stock gives NotFinite, and since no line is written, the remainder stays as
    // stored.
    QTest::newRow("stock not finite") << inf << QList<double>{1} << QList<int>{int(O::NotFinite)} << inf;
    // With stock below zero, any positive quantity is Short.
    QTest::newRow("negative stock") << -1.0 << QList<double>{0.5} << QList<int>{int(O::Short)} << -1.0;
    // Still Short, not NotFinite, even though subtracting 1e308 from -1.7e308 in doubles would run
    // past the largest double.
    QTest::newRow("far below zero is short") << -1.7e308 << QList<double>{1e308} << QList<int>{int(O::Short)}
                                             << -1.7e308;
    // Exact decimals: in reals the second line finds 0.19999999999999998 left and is refused.
    QTest::newRow("0.1 then 0.2 of 0.3") << 0.3 << QList<double>{0.1, 0.2}
                                         << QList<int>{int(O::Written), int(O::Written)} << 0.0;
    QTest::newRow("1.1 three times of 3.3")
        << 3.3 << QList<double>{1.1, 1.1, 1.1} << QList<int>(3, int(O::Written)) << 0.0;
    // After 0.1 and 0.2, exactly 0 of 0.3 is left, so even 1e-15 more is Short.
    QTest::newRow("more than what is exactly left")
        << 0.3 << QList<double>{0.1, 0.2, 1e-15} << QList<int>{int(O::Written), int(O::Written), int(O::Short)} << 0.0;
}

void TestIngredients::stockTally()
{
    QFETCH(double, stored);
    QFETCH(QList<double>, lines);
    QFETCH(QList<int>, outcomes);
    QFETCH(double, left);
    ingredientissue::StockTally tally;
    // A second material alongside shows that the tally keeps them apart.
    QCOMPARE(tally.take(99, 1.0, 1.0).outcome, ingredientissue::Outcome::Written);
    QList<int> got;
    double last = stored;
    for (double qty : lines) {
        // Later reads may give anything: what the earlier lines left decides.
        const auto check = tally.take(7, got.isEmpty() ? stored : -1000.0, qty);
        got << int(check.outcome);
        if (check.outcome == ingredientissue::Outcome::Written)
            last = check.remainder;
    }
    QCOMPARE(got, outcomes);
    QCOMPARE(exactText(last), exactText(left));
    // 50.0 is passed, but material 99 has nothing left, so 0.5 is Short. This shows its remainder
    // was kept apart from material 7's.
    QCOMPARE(tally.take(99, 50.0, 0.5).outcome, ingredientissue::Outcome::Short);
}

void TestIngredients::submit_checksEachLineAgainstWhatIsLeft_data()
{
    // Sugar's stock, the quantity typed for each line, Sugar's stock after submitting, the
    // quantities expected in the ingredients table, and the count of refusal notes.
    QTest::addColumn<double>("stock");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("stockAfter");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("refusals");
    QTest::newRow("all of it") << 10.0 << QStringList{"10"} << 0.0 << QStringList{"10"} << 0;
    QTest::newRow("more than there is") << 10.0 << QStringList{"10.5"} << 10.0 << QStringList{} << 1;
    QTest::newRow("second line short") << 10.0 << QStringList{"6", "5"} << 4.0 << QStringList{"6"} << 1;
    QTest::newRow("one refused between two") << 10.0 << QStringList{"3", "8", "4"} << 3.0 << QStringList{"3", "4"} << 1;
    // Worked out as exact decimals, as the operator reckons: in reals each of these refuses a
    // line or leaves a crumb such as 0.19999999999999998 behind.
    QTest::newRow("0.1 then 0.2 of 0.3") << 0.3 << QStringList{"0.1", "0.2"} << 0.0 << QStringList{"0.1", "0.2"} << 0;
    QTest::newRow("0.3 less 0.1 leaves 0.2") << 0.3 << QStringList{"0.1"} << 0.2 << QStringList{"0.1"} << 0;
    QTest::newRow("0.7 of 0.7") << 0.7 << QStringList{"0.7"} << 0.0 << QStringList{"0.7"} << 0;
    QTest::newRow("1.1 three times of 3.3")
        << 3.3 << QStringList{"1.1", "1.1", "1.1"} << 0.0 << QStringList{"1.1", "1.1", "1.1"} << 0;
    // Ten lines of 0.1 use up 1.0 exactly.
    QTest::newRow("many small lines") << 1.0 << QStringList(10, "0.1") << 0.0 << QStringList(10, "0.1") << 0;
    // An eleventh 0.1 finds nothing left and is the only one refused.
    QTest::newRow("one small line too many") << 1.0 << QStringList(11, "0.1") << 0.0 << QStringList(10, "0.1") << 1;
    QTest::newRow("a drifted stock is the stock meant")
        << 0.1 + 0.2 << QStringList{"0.3"} << 0.0 << QStringList{"0.3"} << 0;
}

void TestIngredients::submit_checksEachLineAgainstWhatIsLeft()
{
    QFETCH(double, stock);
    QFETCH(QStringList, lines);
    QFETCH(double, stockAfter);
    QFETCH(QStringList, written);
    QFETCH(int, refusals);
    TestEnv env;
    const qint64 sugar = addMaterial(QStringLiteral("Sugar"), stock);
    // Salt is a second material whose 2.0 must stay untouched, showing that only the picked
    // material is lowered.
    const qint64 salt = addMaterial(QStringLiteral("Salt"), 2.0);
    Screen s(env);
    for (const QString &qty : lines) {
        // "sug" matches Sugar only, so the first offer is always Sugar.
        s.pick(QStringLiteral("sug"));
        s.add(qty);
    }
    // Every line waits in the pending list before the submit.
    QCOMPARE(s.page->pending().size(), lines.size());
    s.submit();

    QStringList expected;
    for (const QString &qty : written)
        expected << QStringLiteral("Sugar %1 kg 05/03/2025").arg(qty);
    QCOMPARE(issued(), expected);
    QCOMPARE(exactText(stockOf(sugar)), exactText(stockAfter));
    QCOMPARE(stockOf(salt), 2.0);
    // One note per refused line, all with the same text.
    QCOMPARE(s.notes(), QStringList(refusals, QStringLiteral("Not enough stock for Sugar")));
    // Refused lines leave the list with the others; the saved table shows what was written.
    QVERIFY(s.page->pending().isEmpty());
    QVERIFY(!s.page->pendingSection()->isVisible());
    // Waits until the saved table shows one Sugar row for each line written.
    QTRY_COMPARE(column(s.page->savedTable(), 0), QStringList(written.size(), QStringLiteral("Sugar")));
}

void TestIngredients::invalidQty_isRefusedAndEntryEmptied_data()
{
    QTest::addColumn<QString>("qty");
    QTest::newRow("letters") << "abc";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-2";
    QTest::newRow("not a number") << "NaN";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    // 1e999 is beyond the double range.
    QTest::newRow("too large") << "1e999";
}

void TestIngredients::invalidQty_isRefusedAndEntryEmptied()
{
    QFETCH(QString, qty);
    TestEnv env;
    const qint64 sugar = addMaterial(QStringLiteral("Sugar"), 10.0);
    Screen s(env);
    s.pick(QStringLiteral("Sugar"));
    // Picking a suggestion shows the material's unit next to the quantity.
    QCOMPARE(s.page->unitLabel()->text(), QStringLiteral("kg"));
    s.add(qty);
    // Exactly one note for the refused line.
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Please enter valid ingredient and qty")});
    QVERIFY(s.page->pending().isEmpty());
    QCOMPARE(s.ingredient()->text(), QString());
    QCOMPARE(s.qty()->text(), QString());
    // The refusal empties the name, the quantity and the unit label.
    QCOMPARE(s.page->unitLabel()->text(), QString());

    // The pick went with the refusal: a valid quantity alone is refused too.
    s.add(QStringLiteral("2"));
    // A second note: with the pick gone, the valid quantity 2 is refused as well.
    QCOMPARE(s.notes().size(), 2);
    QVERIFY(s.page->pending().isEmpty());
    QCOMPARE(stockOf(sugar), 10.0);
}

void TestIngredients::unpickedOrOverwrittenName_isRefused()
{
    TestEnv env;
    const qint64 sugar = addMaterial(QStringLiteral("Sugar"), 10.0);
    addMaterial(QStringLiteral("Salt"), 10.0);
    Screen s(env);
    // Waits until both materials are offered, so the typed name could match one.
    QTRY_COMPARE(s.page->ingredientField()->items().size(), 2);

    // Typed in full, never picked.
    QTest::keyClicks(s.ingredient(), QStringLiteral("Sugar"));
    // The name typed in full without picking is still refused: one note.
    s.add(QStringLiteral("1"));
    QCOMPARE(s.notes().size(), 1);

    // Picked, then overwritten with another name: what the field shows is what would be
    // booked, so the earlier pick is dropped and nothing is booked.
    s.pick(QStringLiteral("Sugar"));
    QCOMPARE(s.page->unitLabel()->text(), QStringLiteral("kg"));
    // Typing over the selection replaces the picked name. The unit label empties at once (checked
    // next), showing the pick is dropped.
    s.ingredient()->selectAll();
    QTest::keyClicks(s.ingredient(), QStringLiteral("Salt"));
    QCOMPARE(s.page->unitLabel()->text(), QString());
    s.add(QStringLiteral("1"));
    // Both refusals give the same note text.
    QCOMPARE(s.notes(), QStringList(2, QStringLiteral("Please enter valid ingredient and qty")));
    QVERIFY(s.page->pending().isEmpty());
    QCOMPARE(stockOf(sugar), 10.0);
}

void TestIngredients::suggestions_ignoreCaseInListOrderAndNothingWhenEmpty()
{
    TestEnv env;
    // The list is newest first: Sugar, Brown SUGAR, Salt.
    addMaterial(QStringLiteral("Salt"), 5.0);
    addMaterial(QStringLiteral("Brown SUGAR"), 5.0, QStringLiteral("g"));
    addMaterial(QStringLiteral("Sugar"), 5.0);
    Screen s(env);
    SuggestionField *field = s.page->ingredientField();
    QTRY_COMPARE(field->items().size(), 3);
    s.ingredient()->setFocus();
    // Focus alone with an empty field offers nothing.
    QCOMPARE(field->offered(), QStringList());
    QTest::keyClicks(s.ingredient(), QStringLiteral("su"));
    // "su" matches "Brown SUGAR" in the middle of the name and in another case, so matching
    // ignores case and is not limited to the start. The order follows the material list, newest
    // first.
    QCOMPARE(field->offered(), (QStringList{QStringLiteral("Sugar"), QStringLiteral("Brown SUGAR")}));
    QTest::keyClick(s.ingredient(), Qt::Key_Backspace);
    QTest::keyClick(s.ingredient(), Qt::Key_Backspace);
    // With both characters deleted, nothing is offered and the list is closed.
    QCOMPARE(field->offered(), QStringList());
    QVERIFY(!field->isListOpen());

    // The second offer carries its own unit.
    s.pick(QStringLiteral("su"), 1);
    // The second offer, picked with two Down presses, fills in its own name.
    QCOMPARE(s.ingredient()->text(), QStringLiteral("Brown SUGAR"));
    QCOMPARE(s.page->unitLabel()->text(), QStringLiteral("g"));
}

void TestIngredients::storedStock_isWhatIsCheckedAndLowered()
{
    TestEnv env;
    const qint64 sugar = addMaterial(QStringLiteral("Sugar"), 10.0);
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10.0);
    Screen s(env);
    s.pick(QStringLiteral("Sugar"));
    s.add(QStringLiteral("5"));
    s.pick(QStringLiteral("Rice"));
    s.add(QStringLiteral("15"));

    // After the screen loaded: Sugar used elsewhere down to 3, Rice bought up to 20.
    DBHelper::updateMaterialQty(sugar, 3.0);
    DBHelper::updateMaterialQty(rice, 20.0);
    s.submit();

    // Sugar's 5 is checked against the stored 3 and refused. Rice's 15 is checked against the
    // stored 20 and written, leaving 5. The check goes by stock at submit time, not by what the
    // screen loaded.
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Not enough stock for Sugar")});
    QCOMPARE(stockOf(sugar), 3.0);
    QCOMPARE(stockOf(rice), 5.0);
    QCOMPARE(issued(), QStringList{QStringLiteral("Rice 15 kg 05/03/2025")});
}

void TestIngredients::lineWithoutMatchingMaterial_isWrittenWithoutStock()
{
    TestEnv env;
    const qint64 sugar = addMaterial(QStringLiteral("Sugar"), 1.0);
    const qint64 oil = addMaterial(QStringLiteral("Oil"), 1.0, QStringLiteral("l"));
    Screen s(env);
    s.pick(QStringLiteral("Sugar"));
    s.add(QStringLiteral("5"));
    s.pick(QStringLiteral("Oil"));
    s.add(QStringLiteral("7"));
    // Sugar is now counted in grams and Oil was renamed: neither matches name and unit.
    DBHelper::updateMaterial(sugar, {{QStringLiteral("unit"), QStringLiteral("g")}});
    DBHelper::updateMaterial(oil, {{QStringLiteral("material"), QStringLiteral("Groundnut Oil")}});
    s.submit();
    // No refusals. Both lines are written with the name and unit they were queued with, and
    // neither material's stock changes.
    QCOMPARE(s.notes(), QStringList());
    QCOMPARE(issued(), (QStringList{QStringLiteral("Sugar 5 kg 05/03/2025"), QStringLiteral("Oil 7 l 05/03/2025")}));
    QCOMPARE(stockOf(sugar), 1.0);
    QCOMPARE(stockOf(oil), 1.0);
}

void TestIngredients::failureMidSubmit_writesNothingAndKeepsLines()
{
    TestEnv env;
    const qint64 sugar = addMaterial(QStringLiteral("Sugar"), 10.0);
    const qint64 salt = addMaterial(QStringLiteral("Salt"), 10.0);
    Screen s(env);
    s.pick(QStringLiteral("Sugar"));
    s.add(QStringLiteral("4"));
    s.pick(QStringLiteral("Salt"));
    s.add(QStringLiteral("3"));
    // The first stock change goes through before the missing table is met.
    DBHelper::exec(QStringLiteral("ALTER TABLE ingredients RENAME TO ingredients_away"));
    s.submit();

    QCOMPARE(s.notes().size(), 1);
    // A single note beginning "Failed: " and naming the ingredients table.
    QVERIFY2(s.notes().first().startsWith(QStringLiteral("Failed: ")), qPrintable(s.notes().first()));
    QVERIFY(s.notes().first().contains(QStringLiteral("ingredients")));
    // Sugar is back at 10, so the stock change made before the failure was undone along with the
    // rest.
    QCOMPARE(stockOf(sugar), 10.0);
    QCOMPARE(stockOf(salt), 10.0);
    // Both lines stay queued, with their section shown and the submit still enabled, so the same
    // submit can be tried again.
    QCOMPARE(s.page->pending().size(), 2);
    QVERIFY(s.page->pendingSection()->isVisible());
    QVERIFY(s.page->submitButton()->isEnabled());

    // Once the table is back, the same lines are written once each.
    DBHelper::exec(QStringLiteral("ALTER TABLE ingredients_away RENAME TO ingredients"));
    s.submit();
    // Each line is written once, leaving Sugar at 10 − 4 = 6 and Salt at 10 − 3 = 7.
    QCOMPARE(issued(), (QStringList{QStringLiteral("Sugar 4 kg 05/03/2025"), QStringLiteral("Salt 3 kg 05/03/2025")}));
    QCOMPARE(stockOf(sugar), 6.0);
    QCOMPARE(stockOf(salt), 7.0);
    // A further submit, however it is reached, has nothing left to write.
    QVERIFY(QMetaObject::invokeMethod(s.page, "_finalSubmit"));
    QCOMPARE(issued().size(), 2);
    QCOMPARE(stockOf(sugar), 6.0);
}

void TestIngredients::screenOpenedBeforeMidnight_booksItsOwnDay()
{
    TestEnv env;
    // The clock is pinned 30 seconds before midnight on 5 March.
    Clock::pin(QDateTime(QDate(2025, 3, 5), QTime(23, 59, 30)));
    addMaterial(QStringLiteral("Sugar"), 10.0);
    // A row dated 6 March is already there, so the saved table can show whether it goes by the
    // opening day or the current one.
    DBHelper::insertIngredient({{QStringLiteral("item_name"), QStringLiteral("Tea")},
                                {QStringLiteral("qty"), 1.0},
                                {QStringLiteral("unit"), QStringLiteral("kg")},
                                {QStringLiteral("date"), QStringLiteral("06/03/2025")}});
    Screen s(env);
    // Advancing 60 seconds crosses midnight to 00:00:30 on 6 March.
    Clock::advance(60 * 1000);
    QCOMPARE(Clock::now().date(), QDate(2025, 3, 6));
    QVERIFY(s.page->findChildren<QLabel *>().size() > 0);
    bool heading = false;
    for (QLabel *l : s.page->findChildren<QLabel *>())
        heading = heading || l->text() == QLatin1String("Today: 05/03/2025");
    // The heading still shows the day the screen was opened.
    QVERIFY(heading);

    s.pick(QStringLiteral("Sugar"));
    s.add(QStringLiteral("2"));
    s.submit();
    // The new line is booked with 05/03/2025, not the current date.
    QCOMPARE(issued().last(), QStringLiteral("Sugar 2 kg 05/03/2025"));
    // Refreshed after midnight, the saved table still shows the day the screen was opened.
    QTest::mouseClick(reloadButton(s.window), Qt::LeftButton);
    // Only Sugar is shown; Tea, dated 6 March, is left out.
    QTRY_COMPARE(column(s.page->savedTable(), 0), QStringList{QStringLiteral("Sugar")});
}

void TestIngredients::quantities_showTwoDecimals()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 10.0);
    Screen s(env);
    s.pick(QStringLiteral("Sugar"));
    s.add(QStringLiteral("2.5"));
    s.pick(QStringLiteral("Sugar"));
    s.add(QStringLiteral("0.125"));
    // Pending quantities are shown with two decimals: 2.5 as "2.50" and 0.125 as "0.13".
    QCOMPARE(column(s.page->pendingTable(), 1), (QStringList{QStringLiteral("2.50"), QStringLiteral("0.13")}));
    s.submit();
    QTRY_COMPARE(column(s.page->savedTable(), 1), (QStringList{QStringLiteral("2.50"), QStringLiteral("0.13")}));
    // The third column holds each line's unit.
    QCOMPARE(column(s.page->savedTable(), 2), (QStringList{QStringLiteral("kg"), QStringLiteral("kg")}));
}

void TestIngredients::layout_pendingSectionOnlyWhileLinesWait()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 10.0);
    Screen s(env);
    // With no lines queued, the pending section and submit are hidden, while the saved table is
    // shown.
    QVERIFY(!s.page->pendingSection()->isVisible());
    QVERIFY(!s.page->submitButton()->isVisible());
    QVERIFY(s.page->savedTable()->isVisible());
    QCOMPARE(headings(s.page->savedTable()), (QStringList{"Item", "Qty", "Unit"}));
    QCOMPARE(headings(s.page->pendingTable()), (QStringList{"Item", "Qty", "Unit"}));
    bool savedHeading = false;
    for (QLabel *l : s.page->findChildren<QLabel *>())
        savedHeading = savedHeading || (l->isVisible() && l->text() == QStringLiteral("Today\u2019s Saved Ingredients:"));
    QVERIFY(savedHeading);

    // Reached and pressed by keyboard alone: pick, quantity, Enter, then Tab to the submit.
    s.pick(QStringLiteral("Sugar"));
    // Tab from the ingredient field must land on the quantity field.
    QTest::keyClick(s.ingredient(), Qt::Key_Tab);
    QVERIFY(s.qty()->hasFocus());
    QTest::keyClicks(s.qty(), QStringLiteral("1"));
    // Return in the quantity field adds the line, just as the Add button does.
    QTest::keyClick(s.qty(), Qt::Key_Return);
    QCOMPARE(s.page->pending().size(), 1);
    QVERIFY(s.page->pendingSection()->isVisible());
    QWidget *w = s.qty();
    // Tabs forward at most ten times, putting focus back on the current widget before each Tab,
    // until the submit button is reached.
    for (int i = 0; i < 10 && w != s.page->submitButton(); ++i) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
    }
    QCOMPARE(w, s.page->submitButton());
    // Space presses the focused submit button, writing the line.
    QTest::keyClick(w, Qt::Key_Space);
    QCOMPARE(issued().size(), 1);

    // Every button can take focus and is named as it reads.
    for (QAbstractButton *b : s.window->findChildren<QAbstractButton *>()) {
        // Only buttons that can be seen in the window are checked.
        if (!b->isVisibleTo(s.window))
            continue;
        QVERIFY2(b->focusPolicy() & Qt::TabFocus, qPrintable(b->accessibleName()));
        QVERIFY(!b->accessibleName().isEmpty());
        // The accessible name must equal the button text or start its tooltip, which covers
        // buttons whose text differs from their name.
        QVERIFY2(b->accessibleName() == b->text() || b->toolTip().startsWith(b->accessibleName()), qPrintable(b->accessibleName()));
    }
}

CANTEEN_TEST_MAIN(TestIngredients)
#include "tst_ingredients.moc"
