// The daily production entry: picking, the quantity rules, and stock with history written together.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "database/db_helper.h"
#include "pages/daily_product_upload.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QPushButton>

namespace {

// Every product gets price 10, because these tests only read and change stock.
qint64 addProduct(const QString &name, double qty)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), 10.0}});
}

// Reads the stored quantity back, so each check sees the database and not the screen.
double stockOf(qint64 id)
{
    return DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {id})
        ->value(QStringLiteral("qty"))
        .toDouble();
}

// History rows for one product, sorted by id, so index 0 is the first entry booked.
Records historyOf(qint64 id)
{
    return DBHelper::select(QStringLiteral("SELECT * FROM product_history WHERE product_id = ? ORDER BY id"), {id});
}

// Members are initialised in declaration order, so page is built before window passes it to
// env.window(). Declaring window first would hand it a page that does not exist yet.
struct Screen {
    DailyProductUpload *page = new DailyProductUpload;
    Navigator *window;

    explicit Screen(TestEnv &env)
        : window(env.window(page))
    {
    }
    QLineEdit *product() const { return page->productField()->edit(); }
    QLineEdit *quantity() const { return page->quantityField()->edit(); }

    // Types into the product field and picks the `row`th suggestion with the keyboard.
    void pick(const QString &typed, int row = 0)
    {
        QTRY_COMPARE(page->productField()->items().isEmpty(), false);
        product()->setFocus();
        QTest::keyClicks(product(), typed);
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(product(), Qt::Key_Down);
        QTest::keyClick(product(), Qt::Key_Return);
    }
    // The quantity field is cleared first, so a retry replaces the text instead of appending to
    // what is still there.
    void add(const QString &qty)
    {
        quantity()->clear();
        QTest::keyClicks(quantity(), qty);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
    }
    // The notifications shown in this window so far, oldest first.
    QStringList notes() const { return TestEnv::notifications(window); }
};

} // namespace

class TestProduction : public QObject {
    Q_OBJECT
private slots:
    void twoEntries_raiseStockAndLeaveTwoHistoryRows();
    void entries_addAsExactDecimals_data();
    void entries_addAsExactDecimals();
    void typedNameWithoutPick_doesNothing();
    void invalidQuantity_isRefused_data();
    void invalidQuantity_isRefused();
    void blanksAroundQuantity_areAccepted();
    void storedNameWithBlanks_isNotFound();
    void sharedName_goesToTheLowerId();
    void failedHistoryWrite_leavesStockUnchangedAndKeepsFields();
    void unnamedProduct_isLeftOutAndTheOthersAreOffered();
};

void TestProduction::twoEntries_raiseStockAndLeaveTwoHistoryRows()
{
    TestEnv env;
    addProduct(QStringLiteral("Coffee"), 1.0);
    const qint64 tea = addProduct(QStringLiteral("Masala Tea"), 4.0);
    Screen s(env);

    s.pick(QStringLiteral("tea"));
    QCOMPARE(s.product()->text(), QStringLiteral("Masala Tea"));
    s.add(QStringLiteral("2.50"));
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Added 2.5 to Masala Tea")});
    // Both fields are emptied and the pick is gone: pressing again does nothing.
    QCOMPARE(s.product()->text(), QString());
    QCOMPARE(s.quantity()->text(), QString());
    QTest::mouseClick(s.page->addButton(), Qt::LeftButton);
    QCOMPARE(s.notes().size(), 1);

    s.pick(QStringLiteral("masala"));
    s.add(QStringLiteral("1.5"));
    QCOMPARE(s.notes().last(), QStringLiteral("Added 1.5 to Masala Tea"));
    // 4 + 2.5 + 1.5 gives 8, and each entry leaves its own history row with the amount as entered.
    QCOMPARE(stockOf(tea), 8.0);
    const Records history = historyOf(tea);
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.at(0).value(QStringLiteral("qty_added")).toDouble(), 2.5);
    QCOMPARE(history.at(1).value(QStringLiteral("qty_added")).toDouble(), 1.5);
    QCOMPARE(history.at(0).value(QStringLiteral("date")).toString(), QStringLiteral("2025-03-05T14:07:09.123"));

    // A whole quantity is shown with its point.
    s.pick(QStringLiteral("Masala"));
    s.add(QStringLiteral("5"));
    // Typed "5" is reported as "5.0".
    QCOMPARE(s.notes().last(), QStringLiteral("Added 5.0 to Masala Tea"));
}

void TestProduction::entries_addAsExactDecimals_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<double>("stockAfter");
    // In reals: 0.30000000000000004, 3.3000000000000003, 0.7999999999999999, 0.9999999999999999.
    QTest::newRow("0.1 + 0.2") << 0.0 << QStringList{"0.1", "0.2"} << 0.3;
    QTest::newRow("1.1 three times") << 0.0 << QStringList{"1.1", "1.1", "1.1"} << 3.3;
    QTest::newRow("0.1 onto 0.7") << 0.7 << QStringList{"0.1"} << 0.8;
    QTest::newRow("many small entries") << 0.0 << QStringList(10, "0.1") << 1.0;
    // The stock is created from the double 0.1 + 0.2, which is 0.30000000000000004. Adding 0.3
    // must still give exactly 0.6, so the stock is read as the decimal it stands for.
    QTest::newRow("a drifted stock is the stock meant") << 0.1 + 0.2 << QStringList{"0.3"} << 0.6;
}

void TestProduction::entries_addAsExactDecimals()
{
    QFETCH(double, stock);
    QFETCH(QStringList, entries);
    QFETCH(double, stockAfter);
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Masala Tea"), stock);
    Screen s(env);
    for (const QString &qty : entries) {
        s.pick(QStringLiteral("tea"));
        s.add(qty);
    }
    QCOMPARE(s.notes().size(), entries.size());
    // Stock is compared through exactText rather than with ==. A drift such as 0.30000000000000004
    // against 0.3 would then show as different text.
    QCOMPARE(exactText(stockOf(tea)), exactText(stockAfter));
    // The history keeps each entry as typed.
    const Records history = historyOf(tea);
    QCOMPARE(history.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        QCOMPARE(exactText(history[i].value(QStringLiteral("qty_added"))), entries[i]);
}

void TestProduction::typedNameWithoutPick_doesNothing()
{
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 4.0);
    Screen s(env);
    QTRY_COMPARE(s.page->productField()->items(), QStringList{QStringLiteral("Tea")});
    // Typing the full name without choosing a suggestion holds no pick, so Add books nothing and
    // shows no note.
    QTest::keyClicks(s.product(), QStringLiteral("Tea"));
    s.add(QStringLiteral("3"));
    QCOMPARE(s.notes(), QStringList());
    QCOMPARE(stockOf(tea), 4.0);
    QVERIFY(historyOf(tea).isEmpty());

    // Picked, then edited into another text: the earlier pick is not used either.
    s.product()->clear();
    s.pick(QStringLiteral("Tea"));
    // An extra character after a pick makes the text differ from the pick, and the earlier pick is
    // discarded.
    QTest::keyClicks(s.product(), QStringLiteral("x"));
    s.add(QStringLiteral("3"));
    QCOMPARE(s.notes(), QStringList());
    QCOMPARE(stockOf(tea), 4.0);
}

void TestProduction::invalidQuantity_isRefused_data()
{
    QTest::addColumn<QString>("qty");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-2";
    QTest::newRow("letters") << "abc";
    QTest::newRow("comma") << "2,5";
    QTest::newRow("not finite") << "1e999";
}

void TestProduction::invalidQuantity_isRefused()
{
    QFETCH(QString, qty);
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 4.0);
    Screen s(env);
    s.pick(QStringLiteral("Tea"));
    s.add(qty);
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Enter valid quantity")});
    QCOMPARE(stockOf(tea), 4.0);
    QVERIFY(historyOf(tea).isEmpty());
    // A refused quantity leaves both fields as typed, so the operator can correct the entry.
    QCOMPARE(s.product()->text(), QStringLiteral("Tea"));
    QCOMPARE(s.quantity()->text(), qty);

    // Only blanks count as empty: nothing at all happens.
    s.add(QStringLiteral("   "));
    QCOMPARE(s.notes().size(), 1);
}

void TestProduction::blanksAroundQuantity_areAccepted()
{
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 4.0);
    Screen s(env);
    s.pick(QStringLiteral("Tea"));
    // Blanks around "3" are ignored: 4 + 3 gives 7, and the note shows "3.0".
    s.add(QStringLiteral("  3 "));
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Added 3.0 to Tea")});
    QCOMPARE(stockOf(tea), 7.0);
}

void TestProduction::storedNameWithBlanks_isNotFound()
{
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral(" Tea "), 4.0);
    Screen s(env);
    s.pick(QStringLiteral("tea"));
    // The pick keeps the stored blanks. The booking lookup still fails, so the note reads "Product
    // not found" and nothing changes.
    QCOMPARE(s.page->productField()->pickedText(), QStringLiteral(" Tea "));
    s.add(QStringLiteral("1"));
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Product not found")});
    QCOMPARE(stockOf(tea), 4.0);
    QVERIFY(historyOf(tea).isEmpty());
}

void TestProduction::sharedName_goesToTheLowerId()
{
    TestEnv env;
    const qint64 first = addProduct(QStringLiteral("Tea"), 1.0);
    const qint64 second = addProduct(QStringLiteral("Tea"), 1.0);
    Screen s(env);
    QTRY_COMPARE(s.page->productField()->items(), (QStringList{QStringLiteral("Tea"), QStringLiteral("Tea")}));
    // Both are offered; picking the second still books to the one the lookup finds first.
    s.pick(QStringLiteral("Tea"), 1);
    QCOMPARE(s.page->productField()->pickedIndex(), 1);
    s.add(QStringLiteral("2"));
    QCOMPARE(stockOf(first), 3.0);
    QCOMPARE(stockOf(second), 1.0);
}

void TestProduction::failedHistoryWrite_leavesStockUnchangedAndKeepsFields()
{
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 4.0);
    Screen s(env);
    s.pick(QStringLiteral("Tea"));
    // Without the history table, the history write fails. Stock must stay at 4, so the stock
    // change and the history row are written together or not at all.
    DBHelper::exec(QStringLiteral("ALTER TABLE product_history RENAME TO product_history_away"));
    s.add(QStringLiteral("2"));

    QCOMPARE(s.notes().size(), 1);
    // The failure note starts with "Failed: " and carries the error text, which names the missing
    // table.
    QVERIFY2(s.notes().first().startsWith(QStringLiteral("Failed: ")), qPrintable(s.notes().first()));
    QVERIFY(s.notes().first().contains(QStringLiteral("product_history")));
    QCOMPARE(stockOf(tea), 4.0);
    QCOMPARE(s.product()->text(), QStringLiteral("Tea"));
    QCOMPARE(s.quantity()->text(), QStringLiteral("2"));

    // Once the table is back, the same entry goes through.
    DBHelper::exec(QStringLiteral("ALTER TABLE product_history_away RENAME TO product_history"));
    // The fields and pick survived the failure, so one more click books the same entry: 4 + 2
    // gives 6, with one history row.
    QTest::mouseClick(s.page->addButton(), Qt::LeftButton);
    QCOMPARE(s.notes().last(), QStringLiteral("Added 2.0 to Tea"));
    QCOMPARE(stockOf(tea), 6.0);
    QCOMPARE(historyOf(tea).size(), 1);
}

void TestProduction::unnamedProduct_isLeftOutAndTheOthersAreOffered()
{
    TestEnv env;
    addProduct(QStringLiteral("Coffee"), 1.0);
    // This row has no product_name at all. The list still offers Coffee and Tea, and booking to
    // Tea works.
    DBHelper::insertProduct({{QStringLiteral("qty"), 3.0}, {QStringLiteral("price"), 10.0}});
    const qint64 tea = addProduct(QStringLiteral("Tea"), 4.0);
    Screen s(env);
    // One product without a name must not cost the screen every other product.
    QTRY_COMPARE(s.page->productField()->items(), (QStringList{QStringLiteral("Coffee"), QStringLiteral("Tea")}));
    s.pick(QStringLiteral("tea"));
    s.add(QStringLiteral("2"));
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Added 2.0 to Tea")});
    QCOMPARE(stockOf(tea), 6.0);
}

CANTEEN_TEST_MAIN(TestProduction)
#include "tst_production.moc"
