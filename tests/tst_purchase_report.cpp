// The purchase report: its rules without a window, the load in a fixed number of statements, and
// the screen with its day filter, cards and workbook.
#include "support/test_env.h"
#include "support/workers_held.h"
#include "support/xlsx_reader.h"

#include "core/clock.h"
#include "core/purchase_report.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/purchase_store.h"
#include "database/row_cursor.h"
#include "pages/purchase_report_page.h"
#include "platform/folders.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace purchasereport;

namespace {

struct NewLine {
    QVariant materialId;
    QVariant qty;
    QVariant unit;
};

qint64 addMaterial(const QString &name, const QString &unit)
{
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), 0.0}, {QStringLiteral("unit"), unit}});
}

qint64 addPurchase(const QString &supplier, const QVariant &contact, const QString &date,
                   const QList<NewLine> &lines = {})
{
    const qint64 id = DBHelper::insertPurchase({{QStringLiteral("supplier_name"), supplier},
                                                {QStringLiteral("contact_no"), contact},
                                                {QStringLiteral("date"), date}});
    for (const NewLine &l : lines)
        DBHelper::insertPurchaseItem({{QStringLiteral("purchase_id"), id},
                                      {QStringLiteral("material_id"), l.materialId},
                                      {QStringLiteral("qty"), l.qty},
                                      {QStringLiteral("unit"), l.unit}});
    return id;
}

Purchase purchaseOn(const std::optional<QString> &date)
{
    Purchase p;
    p.date = date;
    if (date)
        p.day = QDate::fromString(*date, QStringLiteral("dd/MM/yyyy"));
    if (p.day && !p.day->isValid())
        p.day.reset();
    return p;
}

// The page in a window, loaded.
struct Screen {
    PurchaseReportPage *page = nullptr;
    Navigator *window = nullptr;

    explicit Screen(TestEnv &env)
    {
        page = new PurchaseReportPage;
        window = env.window(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    }
    PanelListView *list() const { return page->list(); }
    DateBox *box(const QString &label) const
    {
        for (DateBox *b : page->findChildren<DateBox *>())
            if (b->label() == label)
                return b;
        return nullptr;
    }
    QToolButton *button(const QString &name) const { return namedChild<QToolButton>(page, name); }
    QStringList titles(int role = PanelListView::TitleRole) const
    {
        QStringList out;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out << list()->model()->index(r, 0).data(role).toString();
        return out;
    }
    bool showsNoPurchases() const
    {
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == QLatin1String("No purchases found"))
                return l->isVisible() && !list()->isVisible();
        return false;
    }
    void pick(const QString &label, const QDate &day)
    {
        DatePicker::setTestHandler([day](const DatePicker::Request &) { return day; });
        QTest::mouseClick(box(label), Qt::LeftButton);
    }
    // Opens the card at `row` with a click and returns its table's rows as texts.
    QList<QStringList> openCard(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->headerRect(row).center());
        QList<QStringList> out;
        if (list()->openRow() != row || !list()->openBody())
            return out;
        auto *table = list()->openBody()->findChild<QTableView *>();
        QStringList header;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            header << table->model()->headerData(c, Qt::Horizontal).toString();
        out << header;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                cells << table->model()->index(r, c).data().toString();
            out << cells;
        }
        return out;
    }
    // Exports and reads the one file back.
    std::optional<xlsx::Book> exported(TestEnv &env)
    {
        QTest::mouseClick(button(QStringLiteral("Download Excel")), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return !page->isExporting(); }, 20000))
            return std::nullopt;
        const QString path = env.downloads() + QStringLiteral("/purchase_report_")
                             + QString::number(Clock::msecsSinceEpoch()) + QStringLiteral(".xlsx");
        if (!QFile::exists(path))
            return std::nullopt;
        return xlsx::readFile(path);
    }
};

} // namespace

class TestPurchaseReport : public QObject {
    Q_OBJECT
private slots:
    // Rules, without a window.
    void filterRule_data();
    void filterRule();
    void cardAndLineTexts();
    void exportRows_repeatPurchaseOnEveryLine();

    // The load.
    void load_groupsLinesUnderTheirPurchases_data();
    void load_groupsLinesUnderTheirPurchases();

    // The screen.
    void listsNewestFirstAndOpensCards();
    void dayFilter_data();
    void dayFilter();
    void export_writesShownPurchasesAsText();
    void export_withFromAfterToHoldsTheHeaderOnly();
    void failedLoad_saysSoAndExportsNothing();
    void failedReload_keepsTheLastListAndSaysWhy();
    void exportDuringAReload_saysPleaseWait();
    void cancelledExport_leavesNoFile();
    void exportOutlivesTheScreen_andNamesTheFile();
    void exportShowsRowsWrittenOfRowsToWrite();
    void loadFinishingAfterTheScreenWasLeft_isDropped();
};

void TestPurchaseReport::filterRule_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("shown");
    const QDate none;
    const QDate d4(2025, 3, 4), d5(2025, 3, 5), d6(2025, 3, 6);
    QTest::newRow("no bounds") << "05/03/2025" << false << none << none << true;
    QTest::newRow("one-day range") << "05/03/2025" << false << d5 << d5 << true;
    QTest::newRow("day before from") << "04/03/2025" << false << d5 << d5 << false;
    QTest::newRow("day after to") << "06/03/2025" << false << d5 << d5 << false;
    QTest::newRow("from only, later day") << "06/03/2025" << false << d5 << none << true;
    QTest::newRow("to only, earlier day") << "04/03/2025" << false << none << d5 << true;
    QTest::newRow("from after to") << "05/03/2025" << false << d6 << d4 << false;
    QTest::newRow("empty date, no bounds") << "" << false << none << none << true;
    QTest::newRow("empty date, a bound") << "" << false << none << d6 << false;
    QTest::newRow("missing date, no bounds") << "" << true << none << none << true;
    QTest::newRow("missing date, a bound") << "" << true << d4 << none << false;
    QTest::newRow("unreadable date, no bounds") << "2025-03-05" << false << none << none << true;
    QTest::newRow("unreadable date, a bound") << "2025-03-05" << false << d4 << none << false;
}

void TestPurchaseReport::filterRule()
{
    QFETCH(QString, date);
    QFETCH(bool, missing);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, shown);
    const Purchase p = purchaseOn(missing ? std::nullopt : std::optional<QString>(date));
    DayFilter filter;
    if (from.isValid())
        filter.from = from;
    if (to.isValid())
        filter.to = to;
    QCOMPARE(passes(p, filter), shown);
    Report report;
    report.purchases = {p, p};
    const std::vector<int> expected = shown ? std::vector<int>{0, 1} : std::vector<int>{};
    QVERIFY(shownPurchases(report, filter) == expected);
}

void TestPurchaseReport::cardAndLineTexts()
{
    Purchase p;
    p.supplier = QStringLiteral("Patil");
    p.contact = QString();
    p.date = QStringLiteral("05/03/2025");
    QCOMPARE(cardTitle(p), QStringLiteral("Supplier: Patil (Contact: )"));
    QCOMPARE(cardDate(p), QStringLiteral("Date: 05/03/2025"));
    Purchase missing;
    QCOMPARE(cardTitle(missing), QStringLiteral("Supplier: - (Contact: -)"));
    QCOMPARE(cardDate(missing), QStringLiteral("Date: -"));

    Line named{7, 5.0, QStringLiteral("kg"), QStringLiteral("  Basmati Rice ")};
    QCOMPARE(shownMaterial(named), QStringLiteral("Basmati Rice"));
    QCOMPARE(shownQty(named), QStringLiteral("5.0"));
    QCOMPARE(shownUnit(named), QStringLiteral("kg"));
    Line gone{7, 2.5, QStringLiteral("kg"), std::nullopt};
    QCOMPARE(shownMaterial(gone), QStringLiteral("ID 7"));
    Line blankName{8, std::nullopt, std::nullopt, QStringLiteral("  ")};
    QCOMPARE(shownMaterial(blankName), QStringLiteral("ID 8"));
    QCOMPARE(shownQty(blankName), QStringLiteral("0"));
    QCOMPARE(shownUnit(blankName), QString());
}

void TestPurchaseReport::exportRows_repeatPurchaseOnEveryLine()
{
    QCOMPARE(exportHeader(), (QStringList{"Supplier Name", "Contact No", "Date", "Material", "Qty", "Unit"}));
    Report report;
    report.lines = {{1, 5.0, QStringLiteral("kg"), QStringLiteral(" Rice ")},
                    {9, 0.5, QStringLiteral("L"), std::nullopt},
                    {3, std::nullopt, std::nullopt, QString()}};
    Purchase three;
    three.supplier = QStringLiteral("Patil");
    three.contact = QStringLiteral("98220");
    three.date = QStringLiteral("05/03/2025");
    three.firstLine = 0;
    three.lineCount = 3;
    QCOMPARE(exportRows(report, three),
             (QList<QStringList>{{"Patil", "98220", "05/03/2025", " Rice ", "5.0", "kg"},
                                 {"Patil", "98220", "05/03/2025", "ID 9", "0.5", "L"},
                                 {"Patil", "98220", "05/03/2025", "", "0", ""}}));
    Purchase none;
    none.supplier = QStringLiteral("Gokul");
    QCOMPARE(exportRows(report, none), (QList<QStringList>{{"Gokul", "", "", "", "", ""}}));
}

void TestPurchaseReport::load_groupsLinesUnderTheirPurchases_data()
{
    QTest::addColumn<bool>("portable");
    QTest::newRow("read straight from SQLite") << false;
    QTest::newRow("read through QSqlQuery") << true;
}

void TestPurchaseReport::load_groupsLinesUnderTheirPurchases()
{
    QFETCH(bool, portable);
    TestEnv env;
    RowCursor::forcePortableForTesting(portable);
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    const qint64 milk = addMaterial(QStringLiteral("Milk"), QStringLiteral("L"));
    const qint64 gone = addMaterial(QStringLiteral("Paneer"), QStringLiteral("kg"));
    // Lines of different purchases interleave in id order, as two screens could store them.
    const qint64 first = addPurchase(QStringLiteral("Patil"), QVariant(), QStringLiteral("04/03/2025"));
    const qint64 second = addPurchase(QStringLiteral("Gokul"), QStringLiteral("98"), QStringLiteral("05/03/2025"));
    const qint64 empty = addPurchase(QStringLiteral("Sai"), QStringLiteral(""), QStringLiteral("05/03/2025"));
    auto line = [](qint64 purchase, qint64 material, const QVariant &qty, const QString &unit) {
        DBHelper::insertPurchaseItem({{QStringLiteral("purchase_id"), purchase},
                                      {QStringLiteral("material_id"), material},
                                      {QStringLiteral("qty"), qty},
                                      {QStringLiteral("unit"), unit}});
    };
    line(second, milk, 3.0, QStringLiteral("L"));
    line(first, rice, 5.0, QStringLiteral("kg"));
    line(second, gone, 1.5, QStringLiteral("kg"));
    line(first, milk, QVariant(), QStringLiteral("L"));
    line(999, rice, 9.0, QStringLiteral("kg")); // no such purchase
    line(second, rice, 2.0, QStringLiteral("kg"));
    DBHelper::deleteMaterial(gone);

    const Report report = PurchaseStore::loadReport(DBHelper::database());
    RowCursor::forcePortableForTesting(false);
    QCOMPARE(report.purchases.size(), size_t(3));
    QCOMPARE(report.purchases[0].id, empty);
    QCOMPARE(report.purchases[1].id, second);
    QCOMPARE(report.purchases[2].id, first);
    QCOMPARE(report.purchases[0].lineCount, 0);
    QCOMPARE(report.purchases[0].contact, std::optional<QString>(QString()));
    QVERIFY(!report.purchases[2].contact);
    QCOMPARE(report.purchases[1].day, std::optional<QDate>(QDate(2025, 3, 5)));
    QCOMPARE(report.purchases[2].day, std::optional<QDate>(QDate(2025, 3, 4)));

    auto texts = [&](const Purchase &p) {
        QStringList out;
        for (qsizetype k = 0; k < p.lineCount; ++k) {
            const Line &l = report.line(p, k);
            out << shownMaterial(l) + QLatin1Char('/') + (l.qty ? QString::number(*l.qty) : QStringLiteral("null"))
                       + QLatin1Char('/') + shownUnit(l);
        }
        return out;
    };
    QCOMPARE(texts(report.purchases[1]),
             (QStringList{"Milk/3/L", QStringLiteral("ID %1/1.5/kg").arg(gone), "Rice/2/kg"}));
    QCOMPARE(texts(report.purchases[2]), (QStringList{"Rice/5/kg", "Milk/null/L"}));
    QCOMPARE(report.lineCount(), 5);
}

void TestPurchaseReport::listsNewestFirstAndOpensCards()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral(" Rice "), QStringLiteral("kg"));
    const qint64 gone = addMaterial(QStringLiteral("Paneer"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Patil Wholesale"), QStringLiteral("9822011111"), QStringLiteral("04/03/2025"),
                {{rice, 5.0, QStringLiteral("kg")}, {gone, 2.5, QStringLiteral("kg")}});
    addPurchase(QStringLiteral("Gokul Dairy"), QStringLiteral(""), QStringLiteral("05/03/2025"));
    DBHelper::deleteMaterial(gone);
    Screen s(env);
    QCOMPARE(s.titles(), (QStringList{"Supplier: Gokul Dairy (Contact: )",
                                      "Supplier: Patil Wholesale (Contact: 9822011111)"}));
    QCOMPARE(s.titles(PanelListView::SubtitleRole), (QStringList{"Date: 05/03/2025", "Date: 04/03/2025"}));
    QCOMPARE(s.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
    QCOMPARE(s.box(QStringLiteral("To"))->text(), QStringLiteral("-"));

    QCOMPARE(s.openCard(1), (QList<QStringList>{{"Material", "Qty", "Unit"},
                                                {"Rice", "5.0", "kg"},
                                                {QStringLiteral("ID %1").arg(gone), "2.5", "kg"}}));
    // A purchase without lines shows the header alone; opening one card closes the other.
    QCOMPARE(s.openCard(0), (QList<QStringList>{{"Material", "Qty", "Unit"}}));

    // A purchase stored elsewhere shows after the refresh.
    addPurchase(QStringLiteral("Sai Gas"), QStringLiteral("1"), QStringLiteral("06/03/2025"));
    QCOMPARE(s.titles().size(), 2);
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.titles().size(), 3, 20000);
    QCOMPARE(s.titles().first(), QStringLiteral("Supplier: Sai Gas (Contact: 1)"));
}

void TestPurchaseReport::dayFilter_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("one day") << QDate(2025, 3, 5) << QDate(2025, 3, 5) << QStringList{"B"};
    QTest::newRow("from a day on") << QDate(2025, 3, 5) << QDate() << QStringList{"C", "B"};
    QTest::newRow("up to a day") << QDate() << QDate(2025, 3, 4) << QStringList{"A"};
    QTest::newRow("from after to") << QDate(2025, 3, 6) << QDate(2025, 3, 4) << QStringList{};
}

void TestPurchaseReport::dayFilter()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, shown);
    TestEnv env;
    addPurchase(QStringLiteral("A"), QStringLiteral(""), QStringLiteral("04/03/2025"));
    addPurchase(QStringLiteral("B"), QStringLiteral(""), QStringLiteral("05/03/2025"));
    addPurchase(QStringLiteral("C"), QStringLiteral(""), QStringLiteral("06/03/2025"));
    addPurchase(QStringLiteral("Undated"), QStringLiteral(""), QStringLiteral(""));
    Screen s(env);
    QCOMPARE(s.titles().size(), 4);
    if (from.isValid())
        s.pick(QStringLiteral("From"), from);
    if (to.isValid())
        s.pick(QStringLiteral("To"), to);
    QCOMPARE(s.box(QStringLiteral("From"))->text(), from.isValid() ? from.toString(QStringLiteral("dd/MM/yyyy")) : "-");
    QCOMPARE(s.box(QStringLiteral("To"))->text(), to.isValid() ? to.toString(QStringLiteral("dd/MM/yyyy")) : "-");
    QStringList suppliers;
    for (const QString &t : s.titles())
        suppliers << t.section(QLatin1Char(' '), 1, 1);
    QCOMPARE(suppliers, shown);
    QCOMPARE(s.showsNoPurchases(), shown.isEmpty());

    // The days survive a reload; clearing them brings every purchase back.
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 20000);
    QCOMPARE(s.titles().size(), shown.size());
    QTest::mouseClick(s.button(QStringLiteral("Clear Filter")), Qt::LeftButton);
    QCOMPARE(s.titles().size(), 4);
    QCOMPARE(s.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
}

void TestPurchaseReport::export_writesShownPurchasesAsText()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    const qint64 milk = addMaterial(QStringLiteral(" Milk "), QStringLiteral("L"));
    const qint64 gone = addMaterial(QStringLiteral("Paneer"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Too early"), QString(), QStringLiteral("03/03/2025"), {{rice, 1.0, "kg"}});
    addPurchase(QStringLiteral("Patil"), QStringLiteral("98220"), QStringLiteral("04/03/2025"),
                {{rice, 5.0, "kg"}, {milk, 0.25, "L"}, {gone, 2.0, "kg"}});
    addPurchase(QStringLiteral("Gokul"), QStringLiteral(""), QStringLiteral("05/03/2025"));
    DBHelper::deleteMaterial(gone);
    Screen s(env);
    s.pick(QStringLiteral("From"), QDate(2025, 3, 4));
    const auto book = s.exported(env);
    QVERIFY(book);
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files).size(), 1);
    QCOMPARE(book->sheetNames(), QStringList{"Sheet1"});
    const xlsx::Sheet *sheet = book->sheet(QStringLiteral("Sheet1"));
    const QList<QVariantList> rows = sheet->rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], (QVariantList{"Supplier Name", "Contact No", "Date", "Material", "Qty", "Unit"}));
    QCOMPARE(rows[1].mid(0, 3), (QVariantList{"Gokul", QVariant(), "05/03/2025"}));
    for (const QVariant &v : rows[1].mid(3))
        QVERIFY(v.toString().isEmpty());
    QCOMPARE(rows[2], (QVariantList{"Patil", "98220", "04/03/2025", "Rice", "5.0", "kg"}));
    QCOMPARE(rows[3], (QVariantList{"Patil", "98220", "04/03/2025", " Milk ", "0.25", "L"}));
    QCOMPARE(rows[4], (QVariantList{"Patil", "98220", "04/03/2025", QStringLiteral("ID %1").arg(gone), "2.0", "kg"}));
    for (const xlsx::Cell &c : sheet->cells)
        QVERIFY2(c.isText(), qPrintable(c.raw));
    QCOMPARE(TestEnv::notifications(s.window), QStringList());
}

void TestPurchaseReport::export_withFromAfterToHoldsTheHeaderOnly()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    Screen s(env);
    s.pick(QStringLiteral("From"), QDate(2025, 3, 6));
    s.pick(QStringLiteral("To"), QDate(2025, 3, 4));
    QVERIFY(s.showsNoPurchases());
    const auto book = s.exported(env);
    QVERIFY(book);
    QCOMPARE(book->sheet(QStringLiteral("Sheet1"))->rowCount(), 1);
}

void TestPurchaseReport::failedLoad_saysSoAndExportsNothing()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    DBHelper::exec(QStringLiteral("ALTER TABLE purchase_items RENAME TO purchase_items_away"));
    Screen s(env);
    QCOMPARE(TestEnv::notifications(s.window).size(), 1);
    QVERIFY(TestEnv::notifications(s.window).first().startsWith(QStringLiteral("Failed: ")));
    QVERIFY(s.showsNoPurchases());
    QVERIFY(!s.exported(env));
    QVERIFY(QDir(env.downloads()).entryList(QDir::Files).isEmpty());

    // Repaired, the refresh loads and the export writes.
    DBHelper::exec(QStringLiteral("ALTER TABLE purchase_items_away RENAME TO purchase_items"));
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.titles().size(), 1, 20000);
    QVERIFY(s.exported(env));
}

void TestPurchaseReport::failedReload_keepsTheLastListAndSaysWhy()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"), {{rice, 2.0, "kg"}});
    Screen s(env);
    const QStringList before = s.titles();
    QCOMPARE(before.size(), 1);
    DBHelper::exec(QStringLiteral("ALTER TABLE purchase_items RENAME TO purchase_items_away"));
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 20000);
    // The list as last loaded stays on screen, its cards still open, and the failure is said.
    QCOMPARE(s.titles(), before);
    QVERIFY(s.list()->isVisible());
    QCOMPARE(s.openCard(0).value(1), (QStringList{"Rice", "2.0", "kg"}));
    const QStringList said = TestEnv::notifications(s.window);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QLatin1String("Failed: ")), qPrintable(said.first()));
    // A list that could not be read again is not written out as if it were current.
    QVERIFY(!s.exported(env));
    QCOMPARE(TestEnv::notifications(s.window), (QStringList{said.first(), said.first()}));
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestPurchaseReport::exportDuringAReload_saysPleaseWait()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    Screen s(env);
    // The window's own connection holds the file, so the reload waits for it.
    DBHelper::exec(QStringLiteral("BEGIN EXCLUSIVE"));
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QVERIFY(s.page->isLoading());
    QTest::mouseClick(s.button(QStringLiteral("Download Excel")), Qt::LeftButton);
    QVERIFY(!s.page->isExporting());
    DBHelper::exec(QStringLiteral("COMMIT"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 20000);
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestEnv::notifications(s.window),
             QStringList{QStringLiteral("Please wait: the purchases are still loading")});
    QCOMPARE(s.titles().size(), 1);
}

void TestPurchaseReport::cancelledExport_leavesNoFile()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    Screen s(env);
    auto *strip = s.page->findChild<ExportProgress *>();
    QVERIFY(strip);
    {
        // The export waits in the queue until the workers are let go.
        WorkersHeld held;
        QTest::mouseClick(s.button(QStringLiteral("Download Excel")), Qt::LeftButton);
        QVERIFY(s.page->isExporting());
        QVERIFY(strip->isVisible());
        QPushButton *cancel = namedChild<QPushButton>(strip, QStringLiteral("Cancel"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!s.page->isExporting());
        QVERIFY(!strip->isVisible());
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestEnv::notifications(s.window), QStringList{QStringLiteral("Export cancelled")});
    // The next export writes its file.
    QVERIFY(s.exported(env));
}

void TestPurchaseReport::exportOutlivesTheScreen_andNamesTheFile()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"), {{rice, 2.0, "kg"}});
    Screen s(env);
    {
        // The export waits in the queue until the workers are let go.
        WorkersHeld held;
        QTest::mouseClick(s.button(QStringLiteral("Download Excel")), Qt::LeftButton);
        QVERIFY(s.page->isExporting());
        auto *elsewhere = new QLabel(QStringLiteral("Elsewhere"));
        s.window->replace(s.page, elsewhere);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Back on the report while it runs: its strip shows again, and it is still the one export.
        auto *again = new PurchaseReportPage;
        s.window->replace(elsewhere, again);
        auto *strip = again->findChild<ExportProgress *>();
        QTRY_VERIFY(strip->isVisible());
        QVERIFY(again->isExporting());
        s.window->replace(again, new QLabel(QStringLiteral("Elsewhere again")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // Finished with no screen of it shown, the export says where the file went.
    const QStringList files = QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    const QString path = env.downloads() + QLatin1Char('/') + files.first();
    QCOMPARE(TestEnv::notifications(s.window), QStringList{QStringLiteral("File saved: ") + path});
    const auto book = xlsx::readFile(path);
    QVERIFY(book);
    QCOMPARE(book->sheet(QStringLiteral("Sheet1"))->rows().value(1),
             (QVariantList{"Patil", QVariant(), "05/03/2025", "Rice", "2.0", "kg"}));
}

void TestPurchaseReport::exportShowsRowsWrittenOfRowsToWrite()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("04/03/2025"), {{rice, 1.0, "kg"}, {rice, 2.0, "kg"}});
    addPurchase(QStringLiteral("Gokul"), QString(), QStringLiteral("05/03/2025"));
    Screen s(env);
    auto *strip = s.page->findChild<ExportProgress *>();
    QStringList seen;
    QTest::mouseClick(s.button(QStringLiteral("Download Excel")), Qt::LeftButton);
    while (s.page->isExporting()) {
        if (seen.isEmpty() || seen.last() != strip->text())
            seen << strip->text();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    seen << strip->text(); // the last report may come with the end of the export
    // The header, two lines of one purchase and the row of the one without lines.
    QVERIFY2(seen.contains(QStringLiteral("Exporting: 4 of 4 rows written")), qPrintable(seen.join(" / ")));
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files).size(), 1);
}

void TestPurchaseReport::loadFinishingAfterTheScreenWasLeft_isDropped()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    // The load's read waits on the window's own connection until it lets go.
    holdDatabaseFile();
    auto *page = new PurchaseReportPage;
    Navigator *window = env.window(page);
    QTest::qWait(20); // the load is under way, waiting for the file
    QVERIFY(page->isLoading());
    auto *next = new QLabel(QStringLiteral("Elsewhere"));
    window->replace(page, next);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseDatabaseFile();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(window->top(), next);
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

CANTEEN_TEST_MAIN(TestPurchaseReport)
#include "tst_purchase_report.moc"
