// Reorder levels: the rule, the dialogs' field, the rail badges and the notice.
#include "support/pdf_reader.h"
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "HomePage.h"
#include "core/bill.h"
#include "core/reorder.h"
#include "database/db_helper.h"
#include "database/invoice_store.h"
#include "database/purchase_store.h"
#include "pages/low_stock_dialog.h"
#include "pages/materials_page.h"
#include "pages/report_export.h"
#include "pages/product_page.h"
#include "pages/stock_page.h"
#include "widgets/labeled_field.h"
#include "platform/print_dialog.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPrinter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace {

// An invalid level QVariant stands for no reorder level, which the tests below use for items that
// must never be counted.
qint64 addProduct(const QString &name, double qty, const QVariant &level)
{
    return DBHelper::insertProduct({{"product_name", name}, {"qty", qty}, {"price", 10.0}, {"reorder_level", level}});
}

// Materials are always made in kg here, which the unit columns of the low-stock list and its
// printout rely on.
qint64 addMaterial(const QString &name, double qty, const QVariant &level)
{
    return DBHelper::insertMaterial({{"material", name}, {"qty", qty}, {"unit", "kg"}, {"reorder_level", level}});
}

int timesSaid(Navigator *window, const QString &text)
{
    // Counts exact matches among a window's notices, so a notice given twice reads as 2.
    return int(TestEnv::notifications(window).count(text));
}

} // namespace

// Each test gets a new environment in init and loses it in cleanup; m_window is the window of the
// last HomePage opened.
class TestReorder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void isLow_data();
    void isLow();
    void levelsLeftEmpty_neverWarn();
    void billTakingAProductBelowItsLevel_saysSoOnce();
    void purchaseLiftingAMaterial_lowersTheBadge();
    void lists_markRowsAtOrBelowTheirLevelInWords();
    void productDialog_storesTheLevelOrNone_data();
    void productDialog_storesTheLevelOrNone();
    void lowStockList_showsPrintsAndExportsWhatToBuy();

private:
    HomePage *openHome();
    std::unique_ptr<TestEnv> m_env;
    Navigator *m_window = nullptr;
};

void TestReorder::init()
{
    // Each test starts from a new TestEnv with a session stored before any page opens.
    m_env = std::make_unique<TestEnv>();
    m_env->storeSession(QStringLiteral("asha"));
}

void TestReorder::cleanup()
{
    // The window pointer is cleared before the environment goes, so no test sees a window left
    // from an earlier one.
    m_window = nullptr;
    m_env.reset();
}

HomePage *TestReorder::openHome()
{
    auto *home = new HomePage;
    m_window = m_env->window(home);
    // The reorder count ends after the page is built; a timeout only warns here, leaving the
    // test's own checks to fail.
    if (!QTest::qWaitFor([home] { return !home->reorderCheckPending(); }))
        qWarning("the reorder count did not finish");
    return home;
}

void TestReorder::isLow_data()
{
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<QVariant>("level");
    QTest::addColumn<bool>("low");
    // Low means stock at or below the level, and never when no level is set, whatever the stock.
    QTest::newRow("no level") << QVariant(0.0) << QVariant() << false;
    QTest::newRow("equal to the level") << QVariant(5.0) << QVariant(5.0) << true;
    QTest::newRow("just above") << QVariant(5.001) << QVariant(5.0) << false;
    QTest::newRow("below") << QVariant(-2.0) << QVariant(0.0) << true;
    // A stock left by binary arithmetic (0.1 + 0.2) is the 0.3 it stands for.
    QTest::newRow("binary drift at the level") << QVariant(0.1 + 0.2) << QVariant(0.3) << true;
    // Integer values must give the same answer as doubles.
    QTest::newRow("integer columns") << QVariant(qint64(3)) << QVariant(qint64(3)) << true;
}

void TestReorder::isLow()
{
    QFETCH(QVariant, qty);
    QFETCH(QVariant, level);
    QFETCH(bool, low);
    QCOMPARE(reorder::isLow(qty, level), low);
}

void TestReorder::levelsLeftEmpty_neverWarn()
{
    addProduct(QStringLiteral("Tea"), 0, QVariant());
    // A negative stock with no level still gives no badge, no notice and a plain accessible name.
    addMaterial(QStringLiteral("Milk"), -3, QVariant());
    HomePage *home = openHome();
    QCOMPARE(home->lowStock(), ReorderStore::Low());
    const int stock = HomePage::indexOf(QStringLiteral("Stock"));
    QVERIFY(!home->badge(stock)->isVisible());
    QCOMPARE(home->railButton(stock)->accessibleName(), QStringLiteral("Stock"));
    QVERIFY(TestEnv::notifications(m_window).isEmpty());
}

void TestReorder::billTakingAProductBelowItsLevel_saysSoOnce()
{
    const qint64 tea = addProduct(QStringLiteral("Tea"), 10, 5.0);
    addProduct(QStringLiteral("Coffee"), 10, QVariant());
    HomePage *home = openHome();
    QVERIFY(TestEnv::notifications(m_window).isEmpty());

    // Each sale is saved as an invoice, which takes qty from Tea's stock, as the counts noted
    // below show.
    const auto sell = [](qint64 id, qint64 qty, const QString &no) {
        bill::Bill b;
        b.add({id, QStringLiteral("Tea"), qty, 10.0, 10.0 * double(qty)});
        InvoiceStore::save(b, no, QStringLiteral("05/03/2025 02:07 PM"));
    };
    sell(tea, 4, QStringLiteral("INV-1")); // 6 left: above 5
    // The check after a sale ends asynchronously, so the test waits for it before reading
    // lowStock.
    QTRY_VERIFY(!home->reorderCheckPending());
    QVERIFY(home->lowStock().products.isEmpty());
    sell(tea, 1, QStringLiteral("INV-2")); // 5 left: at the level
    QTRY_COMPARE(home->lowStock().products, QList<qint64>{tea});
    sell(tea, 2, QStringLiteral("INV-3")); // further below: no second notice
    QTRY_VERIFY(!home->reorderCheckPending());

    // A single notice for Tea, though INV-3 took it lower still; Coffee, with no level, is never
    // counted.
    const QString text = QStringLiteral("1 product and 0 materials are at or below their reorder level");
    QCOMPARE(timesSaid(m_window, text), 1);
    QCOMPARE(TestEnv::notifications(m_window).size(), 1);
    const int stock = HomePage::indexOf(QStringLiteral("Stock"));
    // The Stock badge shows the count of low products, and the rail button's accessible name reads
    // that count out too.
    QVERIFY(home->badge(stock)->isVisible());
    QCOMPARE(home->badge(stock)->text(), QStringLiteral("1"));
    QCOMPARE(home->railButton(stock)->accessibleName(), QStringLiteral("Stock, 1 below reorder level"));
}

void TestReorder::purchaseLiftingAMaterial_lowersTheBadge()
{
    const qint64 milk = addMaterial(QStringLiteral("Milk"), 2, 5.0);
    addMaterial(QStringLiteral("Flour"), 1, 3.0);
    addMaterial(QStringLiteral("Salt"), 9, 3.0);
    HomePage *home = openHome();
    const int materials = HomePage::indexOf(QStringLiteral("Materials"));
    // Milk 2 <= 5 and flour 1 <= 3 are low, salt 9 > 3 is not, so the badge reads 2.
    QCOMPARE(home->badge(materials)->text(), QStringLiteral("2"));
    QCOMPARE(home->railButton(materials)->accessibleName(), QStringLiteral("Materials, 2 below reorder level"));
    // The first sign-in of the day says it once; a second main window that day does not.
    const QString text = QStringLiteral("0 products and 2 materials are at or below their reorder level");
    QTRY_COMPARE(timesSaid(m_window, text), 1);
    // A second HomePage in a new window finishes its own count but must not repeat the day's
    // notice.
    Navigator *again = m_env->window(new HomePage);
    QTRY_VERIFY(!qobject_cast<HomePage *>(again->top())->reorderCheckPending());
    QCOMPARE(timesSaid(again, text), 0);

    // Buying 10 milk lifts it to 12, above its level of 5, leaving flour as the only low material.
    PurchaseStore::save(QStringLiteral("Metro"), QString(), QStringLiteral("05/03/2025"),
                        {{milk, QStringLiteral("Milk"), QStringLiteral("kg"), 10}});
    // The badge is read from whichever HomePage is on top of the second window after the purchase.
    HomePage *latest = qobject_cast<HomePage *>(again->top());
    QTRY_COMPARE(latest->badge(materials)->text(), QStringLiteral("1"));
    QCOMPARE(latest->railButton(materials)->accessibleName(), QStringLiteral("Materials, 1 below reorder level"));
    // A falling count gives no new notice.
    QCOMPARE(timesSaid(again, QStringLiteral("0 products and 1 material are at or below their reorder level")), 0);
}

void TestReorder::lists_markRowsAtOrBelowTheirLevelInWords()
{
    addProduct(QStringLiteral("Tea"), 4, 5.0);
    addProduct(QStringLiteral("Coffee"), 6, 5.0);
    addProduct(QStringLiteral("Soda"), 0, QVariant());
    addMaterial(QStringLiteral("Milk"), 3, 3.0);
    addMaterial(QStringLiteral("Salt"), 3.5, 3.0);
    // Each list's names column (newest first) and what a screen reader is told about each row.
    const auto marks = [](QTableView *table, int column) {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            const QModelIndex i = table->model()->index(r, column);
            out << i.data().toString() + QStringLiteral(" | ") + i.data(Qt::AccessibleDescriptionRole).toString();
        }
        return out;
    };
    auto *products = new ProductPage;
    m_env->window(products);
    QTRY_COMPARE(products->table()->model()->rowCount(), 3);
    // Tea 4 <= 5 is marked, Coffee 6 is not and Soda has no level; the mark is added to the shown
    // name and given again as the accessible description.
    QCOMPARE(marks(products->table(), ProductPage::NameColumn),
             (QStringList{"Soda | ", "Coffee | ", "Tea  ! Below reorder level | Below reorder level"}));
    auto *materials = new MaterialsPage;
    m_env->window(materials);
    QTRY_COMPARE(materials->table()->model()->rowCount(), 2);
    // Milk at exactly its level of 3 is marked; Salt at 3.5 is not.
    QCOMPARE(marks(materials->table(), MaterialsPage::MaterialColumn),
             (QStringList{"Salt | ", "Milk  ! Below reorder level | Below reorder level"}));
    auto *stock = new StockPage;
    m_env->window(stock);
    QTRY_COMPARE(stock->table()->model()->rowCount(), 3);
    // The stock page marks the same products as the product list does.
    QCOMPARE(marks(stock->table(), 1), // the product column
             (QStringList{"Soda | ", "Coffee | ", "Tea  ! Below reorder level | Below reorder level"}));
}

void TestReorder::productDialog_storesTheLevelOrNone_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored"); // invalid: refused, nothing stored
    QTest::newRow("a level") << "5" << QVariant(5.0);
    QTest::newRow("a fraction") << " 2.5 " << QVariant(2.5);
    // An empty field stores a null double, meaning no level, and the " 2.5 " row shows that
    // surrounding spaces are ignored.
    QTest::newRow("left empty: none") << "" << QVariant(QMetaType(QMetaType::Double));
    QTest::newRow("not a number: refused") << "five" << QVariant();
}

void TestReorder::productDialog_storesTheLevelOrNone()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    auto *page = new ProductPage;
    Navigator *window = m_env->window(page);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QTRY_VERIFY(page->dialog() && page->dialog()->isVisible());
    QCOMPARE(page->levelField()->edit()->accessibleName(), QStringLiteral("Reorder level"));
    QTest::keyClicks(page->nameField()->edit(), QStringLiteral("Tea"));
    QTest::keyClicks(page->qtyField()->edit(), QStringLiteral("10"));
    QTest::keyClicks(page->priceField()->edit(), QStringLiteral("12"));
    QTest::keyClicks(page->levelField()->edit(), typed);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    const Records rows = DBHelper::select(QStringLiteral("SELECT reorder_level FROM products"));
    // A refused level writes no product row and keeps the dialog open with a notice.
    if (!stored.isValid()) {
        QVERIFY(rows.isEmpty());
        QVERIFY(page->dialog()->isVisible());
        QVERIFY(TestEnv::notifications(window).contains(
            QStringLiteral("Reorder level must be a number, or empty for none")));
        return;
    }
    QCOMPARE(rows.size(), 1);
    const QVariant level = rows.first().value("reorder_level");
    // The column must come back null for an empty field and as the typed number otherwise.
    QCOMPARE(level.isNull(), stored.isNull());
    if (!stored.isNull())
        QCOMPARE(level.toDouble(), stored.toDouble());
}

void TestReorder::lowStockList_showsPrintsAndExportsWhatToBuy()
{
    // The test clock's day is 05/03/2025: the last 30 days run from 04/02/2025.
    const qint64 flour = addMaterial(QStringLiteral("Flour"), 1, 50.0);
    // Flour 1 and milk 2 are under their level of 50; salt and sugar must not be listed.
    const qint64 milk = addMaterial(QStringLiteral("Milk"), 2, 50.0);
    addMaterial(QStringLiteral("Salt"), 9, 3.0);       // above its level
    addMaterial(QStringLiteral("Sugar"), 0, QVariant()); // no level: never listed
    const auto buy = [](const QString &date, qint64 id, const QString &name, const QString &unit, double qty) {
        PurchaseStore::save(QStringLiteral("Metro"), QString(), date, {{id, name, unit, qty}});
    };
    // Sums a binary real gets wrong: 0.1 + 0.2 is 0.3.
    buy(QStringLiteral("05/03/2025"), flour, QStringLiteral("Flour"), QStringLiteral("kg"), 0.1);
    buy(QStringLiteral("20/02/2025"), flour, QStringLiteral("Flour"), QStringLiteral("kg"), 0.2);
    // Every purchase raises milk's stock, 2 + 3 + 7 + 11 + 13 = 36, but only the 3 kg bought on
    // 04/02 counts as bought in the last 30 days.
    buy(QStringLiteral("04/02/2025"), milk, QStringLiteral("Milk"), QStringLiteral("kg"), 3);  // the first day counted
    buy(QStringLiteral("03/02/2025"), milk, QStringLiteral("Milk"), QStringLiteral("kg"), 7);  // a day too early
    buy(QStringLiteral("06/03/2025"), milk, QStringLiteral("Milk"), QStringLiteral("kg"), 11); // dated tomorrow
    buy(QStringLiteral("01/03/2025"), milk, QStringLiteral("Milk"), QStringLiteral("L"), 13);  // another unit

    QStringList printed;
    // Printing goes through a callback that points the printer at a numbered PDF under the test
    // home, so the printed text can be read back.
    PrintDialog::setTestDialog([&](QPrinter &printer) {
        printed << m_env->home() + QStringLiteral("/low-%1.pdf").arg(printed.size());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed.last());
        return true;
    });
    auto *page = new MaterialsPage;
    m_env->window(page);
    QTRY_COMPARE(page->table()->model()->rowCount(), 4);
    QCOMPARE(page->lowStockButton()->accessibleName(), QStringLiteral("Low Stock"));
    page->lowStockButton()->setFocus();
    QTest::keyClick(page->lowStockButton(), Qt::Key_Space);
    auto *dialog = page->window()->findChild<LowStockDialog *>();
    QVERIFY(dialog);
    // The rows load in the background; has_value marks the end of loading.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->rows().has_value(), 20000);

    const QList<QStringList> expected{
        {"Material", "Stock", "Unit", "Reorder level", "Bought in last 30 days"},
        {"Flour", "1.3", "kg", "50", "0.3"},
        {"Milk", "36", "kg", "50", "3"},
    };
    QStringList shown;
    QAbstractItemModel *model = dialog->table()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        shown << cells.join(QLatin1Char('|'));
    }
    // The table shows only the two low materials; the header row is checked in the workbook below.
    QCOMPARE(shown, (QStringList{expected[1].join(QLatin1Char('|')), expected[2].join(QLatin1Char('|'))}));
    QCOMPARE(dialog->status()->text(), QStringLiteral("2 materials at or below the reorder level"));

    dialog->exportButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!ReportExport::running(dialog), 20000);
    // The workbook's name carries the clock's day, and its first sheet holds the header and the
    // same two rows as text.
    QCOMPARE(xlsx::firstSheetTexts(m_env->downloads() + QStringLiteral("/low_stock_2025-03-05.xlsx")), expected);

    dialog->printButton()->click();
    QCOMPARE(printed.size(), 1);
    QFile pdf(printed.first());
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QStringList lines = PdfReader::textLines(pdf.readAll());
    QVERIFY2(lines.contains(QStringLiteral("LOW STOCK")), qPrintable(lines.join(QLatin1Char('\n'))));
    // The PDF must carry the title and flour's line with its level, its purchases and its unit.
    QVERIFY(lines.contains(QStringLiteral("Level 50 kg, bought 0.3 kg")));

    // Closed with its button: the keyboard goes back to the button that opened it.
    dialog->closeButton()->click();
    QTRY_VERIFY(page->window()->findChild<LowStockDialog *>() == nullptr);
    QCOMPARE(QApplication::focusWidget(), page->lowStockButton());
}

CANTEEN_TEST_MAIN(TestReorder)
#include "tst_reorder.moc"
