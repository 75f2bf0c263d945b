// The purchase screen: collecting lines, and the purchase stored as one document with its stock.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "database/db_helper.h"
#include "database/purchase_store.h"
#include "pages/purchase_page.h"
#include "pages/raw_material_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace {

// Inserts one materials row through DBHelper with the given name, starting stock and unit, and
// returns its id so later checks can read that row's stock back.
qint64 addMaterial(const QString &name, double qty, const QString &unit)
{
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("unit"), unit}});
}

// Reads the stored stock of one material as a double. The selectOne result is dereferenced without
// a check, so the id must belong to an existing material.
double stockOf(qint64 id)
{
    return DBHelper::selectOne(QStringLiteral("SELECT qty FROM materials WHERE id = ?"), {id})->value("qty").toDouble();
}

// Every stored purchase in id order, so index 0 is the one stored first.
Records purchases()
{
    return DBHelper::select(QStringLiteral("SELECT * FROM purchases ORDER BY id"));
}

// Every stored purchase line in id order, which is the order the lines were written, so expected
// rows can be matched by position.
Records items()
{
    return DBHelper::select(QStringLiteral("SELECT * FROM purchase_items ORDER BY id"));
}

} // namespace

// Each test seeds materials first and then calls open(), because the page reads the materials
// table when it is built. The helpers drive the line dialog the way a user would, with keys and
// clicks.
class TestPurchase : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and before every data row, so each row starts
    // from a fresh environment and database.
    void init();
    // The page and window pointers are cleared before the environment goes, so they never outlive
    // the window that the environment made.
    void cleanup();

    void twoLinesOfOneMaterial_storeBothAndRaiseStockOnce();
    void submit_withoutSupplierOrLinesStoresNothing_data();
    void submit_withoutSupplierOrLinesStoresNothing();
    void lineDialog_offersOnlyTypedMatchesAndNeedsAPick();
    void lineDialog_readsQuantityLeniently_data();
    void lineDialog_readsQuantityLeniently();
    void stockChangedSinceLoading_isAddedTo();
    void failedSubmit_storesNothingKeepsLinesAndRetriesOnce();
    void stockThatWouldNotBeFinite_refusesWholePurchase();
    void store_keepsAnEmptyContactAsText();
    void store_addsAsExactDecimals_data();
    void store_addsAsExactDecimals();
    void tenthsThroughTheScreen_storedAndShownAsTyped();

private:
    // Shows the page in a window and waits until its materials list holds as many rows as the
    // materials table, so suggestions can be offered before any typing.
    void open();
    // Opens the line dialog, picks the suggestion for `typed` and adds it with `qty`.
    void addLine(const QString &typed, const QString &qty);
    // Expects the line dialog to be open. Down moves onto the first suggestion for the typed text
    // and Return picks it; without Down, Return would have nothing highlighted to accept.
    void pick(const QString &typed);
    // The messages the window has shown so far, which is how success and failure of a submit are
    // seen.
    QStringList notes() const { return TestEnv::notifications(m_window); }
    // Display text of one cell of the page's lines table; column 1 holds the quantity as the
    // screen formats it.
    QString cell(int row, int column) const
    {
        return m_page->table()->model()->index(row, column).data().toString();
    }

    // Owns the database and window set-up for one test; it is reset in cleanup.
    std::unique_ptr<TestEnv> m_env;
    // Null until open() runs; tests that use the page must call open() first.
    PurchasePage *m_page = nullptr;
    Navigator *m_window = nullptr;
};

void TestPurchase::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestPurchase::cleanup()
{
    m_page = nullptr;
    m_window = nullptr;
    m_env.reset();
}

void TestPurchase::open()
{
    m_page = new PurchasePage;
    m_window = m_env->window(m_page);
    // Only a warning here; if the window never shows, the key and mouse steps that follow fail on
    // their own.
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("window not exposed");
    // QTRY_COMPARE retries because the page may finish loading materials after it is shown.
    QTRY_COMPARE(m_page->materials().size(),
                 DBHelper::selectOne(QStringLiteral("SELECT count(*) AS n FROM materials"))->value("n").toInt());
}

void TestPurchase::pick(const QString &typed)
{
    QLineEdit *field = m_page->materialField()->edit();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
}

void TestPurchase::addLine(const QString &typed, const QString &qty)
{
    // The dialog must be open and visible before typing. A negative pickedIndex would mean no
    // suggestion was accepted, and the Add button below would then refuse the line.
    QTest::mouseClick(m_page->addItemButton(), Qt::LeftButton);
    QVERIFY(m_page->lineDialog() && m_page->lineDialog()->isVisible());
    pick(typed);
    QVERIFY(m_page->materialField()->pickedIndex() >= 0);
    QTest::keyClicks(m_page->quantityField()->edit(), qty);
    QTest::mouseClick(m_page->lineAddButton(), Qt::LeftButton);
    // A line that was accepted closes the dialog, so lineDialog() returns null.
    QVERIFY(!m_page->lineDialog());
}

void TestPurchase::twoLinesOfOneMaterial_storeBothAndRaiseStockOnce()
{
    // Starting stocks of 10 and 4 make the expected totals below easy to trace.
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    const qint64 milk = addMaterial(QStringLiteral("Milk"), 4, QStringLiteral("L"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), QStringLiteral("Patil Wholesale"));
    // The second Rice line is found through "RICE", so matching ignores case, and both lines
    // resolve to the same material id.
    addLine(QStringLiteral("ric"), QStringLiteral("5"));
    addLine(QStringLiteral("RICE"), QStringLiteral("3"));
    addLine(QStringLiteral("mil"), QStringLiteral("0.5"));
    // Two lines of one material stay two rows and are not merged into one.
    QCOMPARE(m_page->table()->model()->rowCount(), 3);
    QCOMPARE(m_page->table()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Qty"));
    QCOMPARE(cell(0, 0), QStringLiteral("Rice"));
    // The screen shows the quantity 5 with two decimals.
    QCOMPARE(cell(0, 1), QStringLiteral("5.00"));
    QCOMPARE(cell(0, 2), QStringLiteral("kg"));
    QCOMPARE(cell(2, 1), QStringLiteral("0.50"));
    QVERIFY(purchases().isEmpty()); // nothing is stored before the submit

    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // Exactly one message, the success text, is shown after the press.
    QCOMPARE(notes(), QStringList{QStringLiteral("Purchase saved successfully!")});
    const Records p = purchases();
    QCOMPARE(p.size(), 1);
    QCOMPARE(p[0].value("supplier_name").toString(), QStringLiteral("Patil Wholesale"));
    // An empty contact is stored as empty text; the date is the day of submission.
    QVERIFY(!p[0].value("contact_no").isNull());
    QCOMPARE(p[0].value("contact_no").toString(), QString());
    QCOMPARE(p[0].value("date").toString(), QStringLiteral("05/03/2025"));
    const Records lines = items();
    QCOMPARE(lines.size(), 3);
    // Every line points at the single purchase row just stored.
    for (const Record &line : lines)
        QCOMPARE(line.value("purchase_id"), p[0].value("id"));
    QCOMPARE(lines[0].value("material_id").toLongLong(), rice);
    QCOMPARE(lines[0].value("qty").toDouble(), 5.0);
    QCOMPARE(lines[0].value("unit").toString(), QStringLiteral("kg"));
    QCOMPARE(lines[1].value("qty").toDouble(), 3.0);
    QCOMPARE(lines[2].value("qty").toDouble(), 0.5);
    // 10 + 5 + 3 = 18: both Rice lines land on the same stock row, and each is added once.
    QCOMPARE(stockOf(rice), 18.0);
    // 4 + 0.5 = 4.5 for Milk.
    QCOMPARE(stockOf(milk), 4.5);

    // The screen starts over from the stored stock, and a second press stores nothing more.
    QCOMPARE(m_page->table()->model()->rowCount(), 0);
    QCOMPARE(m_page->supplierField()->text(), QString());
    QCOMPARE(m_page->contactField()->text(), QString());
    // The page lists materials newest first, so the last entry is Rice, inserted first. Its
    // reloaded stock of 18 shows the page read the stock back after storing.
    QCOMPARE(textOf(m_page->materials().last(), QStringLiteral("material")), QStringLiteral("Rice"));
    QCOMPARE(m_page->materials().last().value("qty").toDouble(), 18.0);
    // The cleared screen has no supplier and no lines, so this press stores nothing and shows no
    // second message.
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(purchases().size(), 1);
    QCOMPARE(notes().size(), 1);
}

// Each row types a supplier, optionally adds one Rice line of 2, and says whether a purchase is
// expected.
void TestPurchase::submit_withoutSupplierOrLinesStoresNothing_data()
{
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<bool>("stored");
    QTest::newRow("no lines") << "Patil" << false << false;
    QTest::newRow("no supplier") << "" << true << false;
    // Three spaces are not trimmed to nothing; the purchase is stored with the supplier exactly as
    // typed.
    QTest::newRow("blanks count as a name") << "   " << true << true;
}

void TestPurchase::submit_withoutSupplierOrLinesStoresNothing()
{
    QFETCH(QString, supplier);
    QFETCH(bool, withLine);
    QFETCH(bool, stored);
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), supplier);
    // A contact is always typed, so a stored row can be checked for it and a refused one for
    // keeping it on screen.
    QTest::keyClicks(m_page->contactField()->edit(), QStringLiteral("98220 00000"));
    if (withLine)
        addLine(QStringLiteral("Rice"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(purchases().size(), stored ? 1 : 0);
    // A stored purchase raises stock 10 + 2 = 12; a refused one leaves it at 10.
    QCOMPARE(stockOf(rice), stored ? 12.0 : 10.0);
    if (stored) {
        QCOMPARE(purchases()[0].value("supplier_name").toString(), supplier);
        QCOMPARE(purchases()[0].value("contact_no").toString(), QStringLiteral("98220 00000"));
        QCOMPARE(notes(), QStringList{QStringLiteral("Purchase saved successfully!")});
    } else {
        // A refused submit shows no message and keeps the typed supplier and any line, so the user
        // can complete the form.
        QCOMPARE(notes(), QStringList());
        QCOMPARE(m_page->supplierField()->text(), supplier);
        QCOMPARE(m_page->lines().size(), withLine ? 1 : 0);
    }
}

void TestPurchase::lineDialog_offersOnlyTypedMatchesAndNeedsAPick()
{
    // Two names starting with R and one without it, so the offered list can be seen narrowing.
    addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Rava"), 10, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Milk"), 10, QStringLiteral("L"));
    open();
    QTest::mouseClick(m_page->addItemButton(), Qt::LeftButton);
    QCOMPARE(m_page->lineDialog()->windowTitle(), QStringLiteral("Add Purchase Item"));
    SuggestionField *field = m_page->materialField();
    QCOMPARE(field->edit()->accessibleName(), QStringLiteral("Material"));
    // Empty: nothing on offer, not even with Down.
    QCOMPARE(field->offered(), QStringList());
    QTest::keyClick(field->edit(), Qt::Key_Down);
    // Down on an empty field does not open the suggestion list.
    QVERIFY(!field->isListOpen());
    QTest::keyClicks(field->edit(), QStringLiteral("R"));
    QCOMPARE(field->offered(), (QStringList{"Rava", "Rice"})); // in the loaded order, newest first
    QTest::keyClicks(field->edit(), QStringLiteral("i"));
    // With "Ri" typed, Rava drops out and only Rice is left.
    QCOMPARE(field->offered(), QStringList{"Rice"});

    // Typed in full but not picked: "Add" does nothing and the dialog stays.
    QTest::keyClicks(m_page->quantityField()->edit(), QStringLiteral("2"));
    // setText puts in the full name without going through the suggestion list, so nothing counts
    // as picked.
    field->edit()->setText(QStringLiteral("Rice"));
    QTest::mouseClick(m_page->lineAddButton(), Qt::LeftButton);
    // The dialog stays open and no line is added, even though the text names an existing material
    // and a quantity was typed.
    QVERIFY(m_page->lineDialog() && m_page->lineDialog()->isVisible());
    QVERIFY(m_page->lines().isEmpty());

    // Picked, then edited: the pick is dropped.
    field->clear();
    pick(QStringLiteral("mil"));
    QCOMPARE(field->pickedText(), QStringLiteral("Milk"));
    // Typing after the pick changes the text to "Milkk", and the pick is no longer held.
    QTest::keyClicks(field->edit(), QStringLiteral("k"));
    QTest::mouseClick(m_page->lineAddButton(), Qt::LeftButton);
    QVERIFY(m_page->lines().isEmpty());

    // Picked, but no quantity: nothing either.
    field->clear();
    pick(QStringLiteral("mil"));
    // The quantity typed earlier is removed, so only the empty-quantity rule is under test.
    m_page->quantityField()->edit()->clear();
    QTest::mouseClick(m_page->lineAddButton(), Qt::LeftButton);
    QVERIFY(m_page->lineDialog());
    QVERIFY(m_page->lines().isEmpty());

    // Cancel adds nothing; the next opening starts empty.
    QTest::mouseClick(m_page->lineCancelButton(), Qt::LeftButton);
    QVERIFY(!m_page->lineDialog());
    // Reopening shows a blank material, no pick and a blank quantity, so nothing from the
    // cancelled dialog carries over.
    QTest::mouseClick(m_page->addItemButton(), Qt::LeftButton);
    QCOMPARE(m_page->materialField()->edit()->text(), QString());
    QCOMPARE(m_page->materialField()->pickedIndex(), -1);
    QCOMPARE(m_page->quantityField()->text(), QString());
    QVERIFY(m_page->lines().isEmpty());
}

// Each row gives the typed quantity, the value kept in the line and the two-decimal text the table
// shows.
void TestPurchase::lineDialog_readsQuantityLeniently_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fraction") << "0.5" << 0.5 << "0.50";
    // Text that is not a number is not refused; it becomes 0.
    QTest::newRow("letters give 0") << "abc" << 0.0 << "0.00";
    QTest::newRow("blanks only give 0") << "  " << 0.0 << "0.00";
    QTest::newRow("zero accepted") << "0" << 0.0 << "0.00";
    // Negative quantities are kept, so a line can lower the stock; row "-2" ends at 10 - 2 = 8.
    QTest::newRow("negative accepted") << "-2" << -2.0 << "-2.00";
    // 1.125 is exact in binary, so 1.13 shows halves rounding away from zero; round-half-to-even
    // would give 1.12. The surrounding spaces are ignored.
    QTest::newRow("half rounds away from zero") << " 1.125 " << 1.125 << "1.13";
}

void TestPurchase::lineDialog_readsQuantityLeniently()
{
    QFETCH(QString, typed);
    QFETCH(double, qty);
    QFETCH(QString, shown);
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), QStringLiteral("Patil"));
    addLine(QStringLiteral("Rice"), typed);
    QCOMPARE(m_page->lines().size(), 1);
    // The line keeps the parsed value, not the two-decimal text shown.
    QCOMPARE(m_page->lines()[0].qty, qty);
    QCOMPARE(cell(0, 1), shown);
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(items().size(), 1);
    QCOMPARE(items()[0].value("qty").toDouble(), qty);
    // The stored stock is the starting 10 plus the line's quantity, including 0 and negative
    // values.
    QCOMPARE(stockOf(rice), 10.0 + qty);
}

void TestPurchase::stockChangedSinceLoading_isAddedTo()
{
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), QStringLiteral("Patil"));
    addLine(QStringLiteral("Rice"), QStringLiteral("5"));
    // Someone sets the stock elsewhere after this screen loaded it.
    DBHelper::updateMaterialQty(rice, 50);
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // 55 = 50 + 5: the line is added to the stock stored at submit time, not to the 10 the page
    // loaded, which would have given 15.
    QCOMPARE(stockOf(rice), 55.0);
}

void TestPurchase::failedSubmit_storesNothingKeepsLinesAndRetriesOnce()
{
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    const qint64 milk = addMaterial(QStringLiteral("Milk"), 4, QStringLiteral("L"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), QStringLiteral("Gokul Dairy"));
    QTest::keyClicks(m_page->contactField()->edit(), QStringLiteral("98765"));
    addLine(QStringLiteral("Rice"), QStringLiteral("5"));
    addLine(QStringLiteral("Milk"), QStringLiteral("3"));
    // The purchase row goes in, the first line cannot.
    DBHelper::exec(QStringLiteral("ALTER TABLE purchase_items RENAME TO purchase_items_away"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);

    // One message, prefixed "Failed: " and naming the missing table.
    QCOMPARE(notes().size(), 1);
    QVERIFY2(notes().first().startsWith(QStringLiteral("Failed: ")), qPrintable(notes().first()));
    QVERIFY2(notes().first().contains(QStringLiteral("purchase_items")), qPrintable(notes().first()));
    // The purchase row written before the failure is gone too, so the purchase and its lines are
    // stored together or not at all.
    QVERIFY(purchases().isEmpty());
    QCOMPARE(stockOf(rice), 10.0);
    QCOMPARE(stockOf(milk), 4.0);
    QCOMPARE(m_page->supplierField()->text(), QStringLiteral("Gokul Dairy"));
    QCOMPARE(m_page->contactField()->text(), QStringLiteral("98765"));
    QCOMPARE(m_page->lines().size(), 2);
    QCOMPARE(m_page->table()->model()->rowCount(), 2);
    // Both buttons stay usable and the form stays filled, so the same purchase can be sent again.
    QVERIFY(m_page->submitButton()->isEnabled());
    QVERIFY(m_page->addItemButton()->isEnabled());

    DBHelper::exec(QStringLiteral("ALTER TABLE purchase_items_away RENAME TO purchase_items"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // last() is used because the failure message from the first press is still in the list.
    QCOMPARE(notes().last(), QStringLiteral("Purchase saved successfully!"));
    QCOMPARE(purchases().size(), 1);
    // Two lines, not four, and stocks 15 = 10 + 5 and 7 = 4 + 3: the failed attempt left nothing
    // behind to double up.
    QCOMPARE(items().size(), 2);
    QCOMPARE(stockOf(rice), 15.0);
    QCOMPARE(stockOf(milk), 7.0);
}

void TestPurchase::stockThatWouldNotBeFinite_refusesWholePurchase()
{
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10, QStringLiteral("kg"));
    // A stock of 1e308 plus a line of 1e308 is beyond the largest double, so the sum would be
    // infinite.
    const qint64 ghee = addMaterial(QStringLiteral("Ghee"), 1e308, QStringLiteral("kg"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), QStringLiteral("Patil"));
    addLine(QStringLiteral("Rice"), QStringLiteral("5"));
    addLine(QStringLiteral("Ghee"), QStringLiteral("1e308"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The refusal names the material whose stock would overflow.
    QCOMPARE(notes(), QStringList{QStringLiteral("Failed: The stock of Ghee would not be a finite number")});
    QVERIFY(purchases().isEmpty());
    // The Rice line comes first and would fit, yet it is not stored either: the whole purchase is
    // refused.
    QVERIFY(items().isEmpty());
    QCOMPARE(stockOf(rice), 10.0);
    QCOMPARE(stockOf(ghee), 1e308);
    // Both lines remain on the screen after the refusal.
    QCOMPARE(m_page->lines().size(), 2);
}

// Calls PurchaseStore::save directly, with no screen, passing supplier, contact, date text and
// lines.
void TestPurchase::store_keepsAnEmptyContactAsText()
{
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 1, QStringLiteral("kg"));
    // A text that was never set is still stored as empty text, not as a missing value.
    PurchaseStore::save(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"),
                        {{rice, QStringLiteral("Rice"), QStringLiteral("kg"), 2.0}});
    const Records p = purchases();
    QCOMPARE(p.size(), 1);
    QVERIFY(!p[0].value("contact_no").isNull());
    // 1 + 2 = 3: saving also raises the stock.
    QCOMPARE(stockOf(rice), 3.0);
}

// Each row gives a starting stock, the line quantities and the stock expected when the sums are
// done as decimals.
void TestPurchase::store_addsAsExactDecimals_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<QList<double>>("lines");
    QTest::addColumn<double>("stockAfter");
    // In reals: 0.30000000000000004, 3.3000000000000003, -2.7755575615628914e-17, 0.9999999999999999.
    QTest::newRow("0.1 + 0.2 on nothing") << 0.0 << QList<double>{0.1, 0.2} << 0.3;
    QTest::newRow("1.1 three times") << 0.0 << QList<double>{1.1, 1.1, 1.1} << 3.3;
    // 0.3 - 0.1 - 0.2 must be exactly zero, not the tiny negative that real arithmetic gives.
    QTest::newRow("0.3 less 0.1 and 0.2 sent back") << 0.3 << QList<double>{-0.1, -0.2} << 0.0;
    QTest::newRow("0.7 of 0.7 sent back") << 0.7 << QList<double>{-0.7} << 0.0;
    QTest::newRow("0.1 onto 0.7") << 0.7 << QList<double>{0.1} << 0.8;
    // Ten lines of 0.1 each; added as reals they come to 0.9999999999999999 instead of 1.
    QTest::newRow("many small lines") << 0.0 << QList<double>(10, 0.1) << 1.0;
    // The starting stock is 0.30000000000000004; expecting exactly 0.6 means the store reads it as
    // 0.3 before adding 0.3.
    QTest::newRow("a drifted stock is the stock meant") << 0.1 + 0.2 << QList<double>{0.3} << 0.6;
}

void TestPurchase::store_addsAsExactDecimals()
{
    QFETCH(double, stock);
    QFETCH(QList<double>, lines);
    QFETCH(double, stockAfter);
    const qint64 flour = addMaterial(QStringLiteral("Flour"), stock, QStringLiteral("kg"));
    // Every line is for the one Flour material, so the whole sum lands on one stock row.
    QList<PurchaseStore::Line> purchase;
    for (double qty : lines)
        purchase.append({flour, QStringLiteral("Flour"), QStringLiteral("kg"), qty});
    PurchaseStore::save(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"), purchase);
    // Compared as exact text, because QCOMPARE on doubles is fuzzy and would pass a last-bit
    // drift.
    QCOMPARE(exactText(stockOf(flour)), exactText(stockAfter));
    // Each line is kept as it was typed.
    const Records stored = items();
    QCOMPARE(stored.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(exactText(stored[i].value("qty")), exactText(lines[i]));
}

void TestPurchase::tenthsThroughTheScreen_storedAndShownAsTyped()
{
    // Rice starts at zero, so its final stock is just the sum of the two lines.
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 0, QStringLiteral("kg"));
    // Left by an earlier version that summed in reals.
    addMaterial(QStringLiteral("Salt"), 0.1 + 0.2, QStringLiteral("kg"));
    open();
    QTest::keyClicks(m_page->supplierField()->edit(), QStringLiteral("Patil"));
    addLine(QStringLiteral("Rice"), QStringLiteral("0.1"));
    addLine(QStringLiteral("Rice"), QStringLiteral("0.2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(notes(), QStringList{QStringLiteral("Purchase saved successfully!")});
    QCOMPARE(exactText(stockOf(rice)), QStringLiteral("0.3"));
    // The page's reloaded list puts the oldest material last, which is Rice, and it shows the same
    // exact 0.3.
    QCOMPARE(exactText(m_page->materials().last().value("qty")), QStringLiteral("0.3"));

    // The history lists each stock as the operator reckons it, the old drifted one as well.
    auto *history = new RawMaterialPage;
    m_env->window(history);
    QTRY_COMPARE_WITH_TIMEOUT(history->loadsFinished(), 1, 20000);
    QAbstractItemModel *model = history->materialsTable()->model();
    // Newest first, so Salt, inserted second, is in row 0.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Salt"));
    // Salt's stored 0.30000000000000004 is shown as 0.3.
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("0.3"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Rice"));
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("0.3"));
}

CANTEEN_TEST_MAIN(TestPurchase)
#include "tst_purchase.moc"
