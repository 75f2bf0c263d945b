// The stock report: whole quantities, money texts, delete, and the export that is then opened.
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "database/background.h"
#include "database/db_helper.h"
#include "pages/stock_page.h"
#include "platform/folders.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>

namespace {

// Inserts one product through DBHelper with the three given column values and returns its new id.
// Passing null QVariants stores a row with no name, quantity or price, which the tests use to
// check how blanks are shown and exported.
qint64 addProduct(const QVariant &name, const QVariant &qty, const QVariant &price)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

// Collects the display text of the first five columns of one row (ID, Product, Qty, Price, Value)
// and leaves out the Actions column, so a whole row can be compared as a single list.
QStringList rowTexts(QTableView *table, int row)
{
    QStringList texts;
    for (int c = 0; c < 5; ++c)
        texts << table->model()->index(row, c).data().toString();
    return texts;
}

// Finds a title-bar button by its accessible name. The parent check keeps a button with the same
// name elsewhere on the page from matching. Returns null when no such button exists.
QToolButton *titleAction(QWidget *page, const QString &name)
{
    for (QToolButton *b : page->findChildren<QToolButton *>()) {
        if (b->accessibleName() == name && qobject_cast<TitleBar *>(b->parentWidget()))
            return b;
    }
    return nullptr;
}

// True only when a label with exactly this text is also visible. A hidden empty-state label does
// not count, which is how the tests tell the empty message apart from a shown table.
bool shows(QWidget *page, const QString &text)
{
    for (QLabel *l : page->findChildren<QLabel *>()) {
        if (l->text() == text && l->isVisible())
            return true;
    }
    return false;
}

// Reads an exported workbook. On a read failure, qFatal ends the whole test run with the reader's
// error text instead of letting the test compare against an empty book.
xlsx::Book readReport(const QString &path)
{
    QString error;
    const auto book = xlsx::readFile(path, &error);
    if (!book)
        qFatal("unreadable report: %s", qPrintable(error));
    return *book;
}

} // namespace

// The test slots build a TestEnv, put a StockPage into a Navigator window and then wait on the
// page's loading, reading and exporting flags, because the load and the export finish later
// through the event loop.
class TestStock : public QObject {
    Q_OBJECT
private slots:
    void loading_thenEmptyText_andExportWritesHeadingOnly();
    void rows_showWholeQtyMoneyAndValue_andExportNumbers();
    void export_twiceReplacesTheFileAndOpensItEachTime();
    void export_withoutDownloadsFolder_writesNothingAndSaysWhy();
    void delete_removesAtOnceAndSaysSo();
    void reload_showsProductsAddedElsewhere();
    // Runs the failed-load test twice: once with the products table broken before the page's first
    // load, and once with it broken only before a Reload.
    void failedLoad_keepsWhatWasShownAndFeedsNoExport_data();
    void failedLoad_keepsWhatWasShownAndFeedsNoExport();
    void exportWhileLoading_writesNothing();
};

void TestStock::loading_thenEmptyText_andExportWritesHeadingOnly()
{
    TestEnv env;
    auto *page = new StockPage;
    Navigator *w = env.window(page);
    // The busy bar shows until the first load has completed.
    QVERIFY(page->isLoading());
    QVERIFY(page->findChild<QProgressBar *>()->isVisible());
    // QTRY polls while spinning the event loop, so the finished load can reach the page before the
    // empty text and the hidden table are checked.
    QTRY_VERIFY(!page->isLoading());
    QVERIFY(shows(page, QStringLiteral("No products available")));
    QVERIFY(!page->table()->isVisible());

    // An export from an empty list still writes a file. The notification carries the full path
    // under the test's downloads folder, and QTRY waits for it because the export completes later.
    titleAction(page, QStringLiteral("Download Excel"))->click();
    const QString path = env.downloads() + QStringLiteral("/StockReport.xlsx");
    QTRY_COMPARE(TestEnv::notifications(w), QStringList{QStringLiteral("Excel saved in ") + path});
    const xlsx::Book book = readReport(path);
    // The book holds a first sheet that stays empty and the report sheet. For an empty list, the
    // report sheet has only the heading row.
    QCOMPARE(book.sheetNames(), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Stock Report")}));
    QVERIFY(book.sheets.at(0).isEmpty());
    QCOMPARE(book.sheets.at(1).rows(),
             (QList<QVariantList>{{QStringLiteral("ID"), QStringLiteral("Product"), QStringLiteral("Qty"),
                                   QStringLiteral("Price"), QStringLiteral("Value")}}));
}

void TestStock::rows_showWholeQtyMoneyAndValue_andExportNumbers()
{
    TestEnv env;
    // The quantities test truncation toward zero: 2.7 shows as 2, -1.5 as -1 and -0.5 as 0.
    // Neither rounding nor flooring would give all three results.
    const qint64 tea = addProduct(QStringLiteral("Tea"), 2.7, 10.0);
    const qint64 vada = addProduct(QStringLiteral("Vada"), -1.5, 12.5);
    // A row with every field null must still show: an empty name, and both quantity and price
    // reading as 0.
    const qint64 blank = addProduct(QVariant(), QVariant(), QVariant());
    const qint64 tiny = addProduct(QStringLiteral("Crumbs"), -0.5, 3.0);
    auto *page = new StockPage;
    env.window(page);
    QTRY_VERIFY(!page->isLoading());
    QTableView *table = page->table();
    QVERIFY(table->isVisible());
    // Four products give four rows. The Actions column is counted in columnCount but is left out
    // by rowTexts.
    QCOMPARE(table->model()->rowCount(), 4);
    QStringList headings;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headings << table->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{QStringLiteral("ID"), QStringLiteral("Product"), QStringLiteral("Qty"),
                                    QStringLiteral("Price"), QStringLiteral("Value"), QStringLiteral("Actions")}));
    // Newest first; the fraction of the stock is dropped toward zero, and the value follows it.
    QCOMPARE(rowTexts(table, 0), (QStringList{QString::number(tiny), QStringLiteral("Crumbs"), QStringLiteral("0"),
                                              QStringLiteral("₹3.00"), QStringLiteral("₹0.00")}));
    // The blank row: a null name shows as an empty string, and null quantity and price read as 0,
    // so both money cells show ₹0.00.
    QCOMPARE(rowTexts(table, 1), (QStringList{QString::number(blank), QString(), QStringLiteral("0"),
                                              QStringLiteral("₹0.00"), QStringLiteral("₹0.00")}));
    // A negative value keeps its minus sign after the currency symbol: -1 × 12.50 gives ₹-12.50.
    // The price itself keeps its own two decimals.
    QCOMPARE(rowTexts(table, 2), (QStringList{QString::number(vada), QStringLiteral("Vada"), QStringLiteral("-1"),
                                              QStringLiteral("₹12.50"), QStringLiteral("₹-12.50")}));
    // The oldest product is last: 2.7 truncates to 2, and 2 × 10.00 gives ₹20.00, not 2.7 × 10.00
    // = ₹27.00.
    QCOMPARE(rowTexts(table, 3), (QStringList{QString::number(tea), QStringLiteral("Tea"), QStringLiteral("2"),
                                              QStringLiteral("₹10.00"), QStringLiteral("₹20.00")}));

    titleAction(page, QStringLiteral("Download Excel"))->click();
    // Waits on the export flag instead of a notification, because this test checks only the file's
    // contents.
    QTRY_VERIFY(!page->isExporting());
    const xlsx::Book book = readReport(env.downloads() + QStringLiteral("/StockReport.xlsx"));
    const xlsx::Sheet *sheet = book.sheet(QStringLiteral("Stock Report"));
    QVERIFY(sheet);
    // Five rows: the heading, then the four products in the same newest-first order as on screen.
    // Row 4 is the oldest product and row 3 the one before it.
    QCOMPARE(sheet->rowCount(), 5);
    // The sheet holds the same truncated figures as the screen, read back as doubles: the stored
    // 2.7 exports as 2.0, and its value as 20.0. The id is compared as a double because it is a
    // numeric cell.
    QCOMPARE(sheet->rows().at(4), (QVariantList{double(tea), QStringLiteral("Tea"), 2.0, 10.0, 20.0}));
    QCOMPARE(sheet->rows().at(3), (QVariantList{double(vada), QStringLiteral("Vada"), -1.0, 12.5, -12.5}));
    // Numbers are numeric cells without a currency sign; the name is a shared string.
    for (int c : {0, 2, 3, 4})
        QVERIFY(sheet->cell(4, c)->isNumber());
    QVERIFY(sheet->cell(4, 1)->isText());
    // The whole quantity is written with no decimal part in the cell's raw text.
    QCOMPARE(sheet->cell(4, 2)->raw, QStringLiteral("2"));
}

void TestStock::export_twiceReplacesTheFileAndOpensItEachTime()
{
    TestEnv env;
    addProduct(QStringLiteral("Tea"), 5.0, 10.0);
    auto *page = new StockPage;
    Navigator *w = env.window(page);
    QTRY_VERIFY(!page->isLoading());
    const QString path = env.downloads() + QStringLiteral("/StockReport.xlsx");

    titleAction(page, QStringLiteral("Download Excel"))->click();
    QTRY_VERIFY(!page->isExporting());
    // One product gives the heading plus one row.
    QCOMPARE(readReport(path).sheet(QStringLiteral("Stock Report"))->rowCount(), 2);
    addProduct(QStringLiteral("Coffee"), 3.0, 15.0);
    // The page does not pick up the product added after its load. Without Reload, the second
    // export would still hold a single row.
    titleAction(page, QStringLiteral("Reload"))->click();
    QTRY_COMPARE(page->table()->model()->rowCount(), 2);
    titleAction(page, QStringLiteral("Download Excel"))->click();
    QTRY_VERIFY(!page->isExporting());

    QCOMPARE(readReport(path).sheet(QStringLiteral("Stock Report"))->rowCount(), 3);
    // Only one file exists afterwards, hidden ones included. The second export replaces
    // StockReport.xlsx and leaves no temporary or numbered copy beside it.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("StockReport.xlsx")});
    const QString url = QUrl::fromLocalFile(path).toString();
    // Each export asks for the file to be opened by its file URL, so two exports record the same
    // URL twice, next to two identical notifications.
    QCOMPARE(env.opened(), (QList<QString>{url, url}));
    QCOMPARE(TestEnv::notifications(w),
             (QStringList{QStringLiteral("Excel saved in ") + path, QStringLiteral("Excel saved in ") + path}));
}

void TestStock::export_withoutDownloadsFolder_writesNothingAndSaysWhy()
{
    TestEnv env;
    addProduct(QStringLiteral("Tea"), 5.0, 10.0);
    auto *page = new StockPage;
    Navigator *w = env.window(page);
    QTRY_VERIFY(!page->isLoading());
    // The downloads folder is cleared only after the load, so the page is ready and the export's
    // own folder check is what fails.
    Folders::setDownloadsForTesting(QString());
    titleAction(page, QStringLiteral("Download Excel"))->click();
    // Compared without waiting: the failure message is already there when click() returns, before
    // any background work.
    QCOMPARE(TestEnv::notifications(w),
             QStringList{QStringLiteral("Failed: There is no Downloads folder to save into")});
    QCOMPARE(env.opened(), QList<QString>());
    // env.downloads() still names the test's own folder, which stays empty.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestStock::delete_removesAtOnceAndSaysSo()
{
    TestEnv env;
    addProduct(QStringLiteral("Tea"), 5.0, 10.0);
    const qint64 coffee = addProduct(QStringLiteral("Coffee"), 3.0, 15.0);
    auto *page = new StockPage;
    Navigator *w = env.window(page);
    QTRY_VERIFY(!page->isLoading());
    QTableView *table = page->table();
    // The row's Delete button is painted, no widget: a click on it, and "Delete" as its tip.
    QVERIFY(!table->indexWidget(table->model()->index(0, StockPage::ActionsColumn)));
    // deleteButtonRect gives the button's area within the cell's visual rect, so the test can hit
    // the painted button by geometry alone.
    const QRect button =
        StockPage::deleteButtonRect(table->visualRect(table->model()->index(0, StockPage::ActionsColumn)));
    // A ToolTip help event sent straight to the viewport, with the button's centre in local and
    // global coordinates, asks the view for the tip without moving the real mouse.
    QHelpEvent tip(QEvent::ToolTip, button.center(), table->viewport()->mapToGlobal(button.center()));
    QApplication::sendEvent(table->viewport(), &tip);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Delete"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());

    // Checked without waiting: the message comes during the click itself. The row count is polled
    // instead, because the table may refresh later.
    QCOMPARE(TestEnv::notifications(w), QStringList{QStringLiteral("Product deleted")});
    QTRY_COMPARE(table->model()->rowCount(), 1);
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Tea"));
    // The row is gone from the database as well as from the view: selectOne finds nothing for the
    // deleted id.
    QVERIFY(!DBHelper::selectOne(QStringLiteral("SELECT id FROM products WHERE id = ?"), {coffee}));
}

void TestStock::reload_showsProductsAddedElsewhere()
{
    TestEnv env;
    auto *page = new StockPage;
    env.window(page);
    QTRY_VERIFY(!page->isLoading());
    // Added after the first load has finished, so the page keeps its empty state until Reload is
    // clicked.
    addProduct(QStringLiteral("Samosa"), 12.0, 8.0);
    QVERIFY(shows(page, QStringLiteral("No products available")));
    titleAction(page, QStringLiteral("Reload"))->click();
    QTRY_VERIFY(page->table()->isVisible());
    // mid(1) drops the id column. The value is 12 × 8.00, giving ₹96.00.
    QCOMPARE(rowTexts(page->table(), 0).mid(1), (QStringList{QStringLiteral("Samosa"), QStringLiteral("12"),
                                                             QStringLiteral("₹8.00"), QStringLiteral("₹96.00")}));
}

void TestStock::failedLoad_keepsWhatWasShownAndFeedsNoExport_data()
{
    QTest::addColumn<bool>("firstLoad");
    QTest::newRow("first load") << true;
    QTest::newRow("reload") << false;
}

void TestStock::failedLoad_keepsWhatWasShownAndFeedsNoExport()
{
    QFETCH(bool, firstLoad);
    TestEnv env;
    addProduct(QStringLiteral("Tea"), 5.0, 10.0);
    // Renaming the table makes every query on products fail but keeps its rows, so the same data
    // returns once the name is restored at the end of the test.
    const auto breakTable = [] { DBHelper::exec(QStringLiteral("ALTER TABLE products RENAME TO products_away")); };
    if (firstLoad)
        breakTable();
    auto *page = new StockPage;
    Navigator *w = env.window(page);
    if (!firstLoad) {
        QTRY_VERIFY(!page->isLoading());
        breakTable();
        titleAction(page, QStringLiteral("Reload"))->click();
    }
    // Waits on isReading, not isLoading, because after a failed first load isLoading stays true. A
    // wait on it would never end.
    QTRY_VERIFY(!page->isReading());
    if (firstLoad) {
        // Not "No products available": nothing was read, so nothing is claimed.
        QVERIFY(page->isLoading());
        QVERIFY(!shows(page, QStringLiteral("No products available")));
    } else {
        // A failed reload keeps the rows that were already on screen, instead of clearing them or
        // showing the empty text.
        QVERIFY(page->table()->isVisible());
        QCOMPARE(rowTexts(page->table(), 0).at(1), QStringLiteral("Tea"));
    }

    titleAction(page, QStringLiteral("Download Excel"))->click();
    // Waiting for Background to go idle and then processing events lets any export job finish and
    // post its result. Only then can the test claim that no file and no open request ever appear,
    // which QTRY cannot prove.
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(env.opened(), QList<QString>());
    const QStringList said = TestEnv::notifications(w);
    // Exactly one message: the export's failure, which names the products table. The failed load
    // itself adds no notification to the window.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QLatin1String("Failed: ")) && said.first().contains(QLatin1String("products")),
             qPrintable(said.first()));

    // Once the table is back, Reload and export work again.
    DBHelper::exec(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    // Reload, then a poll on isReading, so the page holds fresh rows again before the export is
    // tried.
    titleAction(page, QStringLiteral("Reload"))->click();
    QTRY_VERIFY(!page->isReading());
    QVERIFY(page->table()->isVisible());
    titleAction(page, QStringLiteral("Download Excel"))->click();
    // Polls for the file itself, since the earlier notification list would also match an old
    // message.
    QTRY_VERIFY(QFile::exists(env.downloads() + QStringLiteral("/StockReport.xlsx")));
}

void TestStock::exportWhileLoading_writesNothing()
{
    TestEnv env;
    addProduct(QStringLiteral("Tea"), 5.0, 10.0);
    // The window's own connection holds the file, so the first load waits for it.
    holdDatabaseFile();
    auto *page = new StockPage;
    Navigator *w = env.window(page);
    // A short wait, so the page's first load has started and is held up on the database file.
    QTest::qWait(50);
    QVERIFY(page->isLoading());
    // The click comes while the load is still pending. The file is released only after it, so the
    // export request meets a page with no data yet.
    titleAction(page, QStringLiteral("Download Excel"))->click();
    releaseDatabaseFile();
    QTRY_VERIFY(!page->isLoading());
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The only notification is the wait message. The export is refused outright and does not run
    // once the load completes, so no file is written.
    QCOMPARE(TestEnv::notifications(w), QStringList{QStringLiteral("Please wait: the products are still loading")});
}

CANTEEN_TEST_MAIN(TestStock)
#include "tst_stock.moc"
