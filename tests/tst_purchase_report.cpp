// The purchase report: its rules, the whole-history read in a fixed number of statements, and the
// screen with its day filter, cards read a page at a time, and workbook.
#include "support/test_env.h"
#include "support/workers_held.h"
#include "support/xlsx_reader.h"

#include "core/clock.h"
#include "core/purchase_report.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "database/purchase_store.h"
#include "database/row_cursor.h"
#include "pages/paged_rows.h"
#include "pages/purchase_report_page.h"
#include "pages/purchase_rows.h"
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

// QVariant fields so a test can store a null quantity or unit, which the typed screen path could
// not produce.
struct NewLine {
    QVariant materialId;
    QVariant qty;
    QVariant unit;
};

// Report tests never read stock, so every material starts at zero.
qint64 addMaterial(const QString &name, const QString &unit)
{
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), 0.0}, {QStringLiteral("unit"), unit}});
}

// The contact is a QVariant so a test can store a null contact (QVariant()) as well as an empty
// text. Lines are inserted after the purchase so they can carry its new id.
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

// A long list: 400 purchases over 80 days, every 23rd undated and every 31st dated in a form
// whose day cannot be read; 0, 1 or 2 lines each.
struct Bought {
    QString supplier;
    QString contact;
    QString date;
    // Number of lines to store for the purchase, from 0 to 2.
    int lines;
};

// Builds the 400 purchases described above and returns them in insertion order, so the expected
// listing can be worked out independently of the code under test.
std::vector<Bought> seedLongList()
{
    std::vector<Bought> out;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    // All inserts run in one transaction, committed together at the end instead of one commit per
    // statement.
    DBHelper::exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 400; ++i) {
        // i / 5 gives five purchases per day, so 400 purchases span 80 days.
        const QDate day = QDate(2025, 1, 1).addDays(i / 5);
        // Empty texts, not missing ones: the screen shows a missing value as "-".
        Bought b{QStringLiteral("S%1").arg(i), i % 5 == 0 ? QStringLiteral("") : QString::number(9800000 + i),
                 day.toString(QStringLiteral("dd/MM/yyyy")), i % 3};
        // Purchases 4, 27, 50 and so on are undated. Because this test comes first, i = 257, which
        // also meets i % 31 == 9, ends up undated.
        if (i % 23 == 4)
            b.date = QStringLiteral("");
        else if (i % 31 == 9)
            b.date = day.toString(QStringLiteral("yyyy-MM-dd"));
        QList<NewLine> lines;
        for (int k = 0; k < b.lines; ++k)
            lines.append({rice, double(1 + k), QStringLiteral("kg")});
        addPurchase(b.supplier, b.contact, b.date, lines);
        out.push_back(b);
    }
    DBHelper::exec(QStringLiteral("COMMIT"));
    return out;
}

// The purchases the report lists by its rule, newest first: all while no day is set, else those
// with a readable day within the bounds.
std::vector<Bought> listedPurchases(const std::vector<Bought> &all, const QDate &from, const QDate &to)
{
    std::vector<Bought> out;
    // Walking backwards gives newest first, since the newest purchase was inserted last.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // With no bound set every purchase is listed, undated ones included; with any bound the
        // date must parse as dd/MM/yyyy and fall inside the bounds.
        if (from.isValid() || to.isValid()) {
            const QDate day = QDate::fromString(it->date, QStringLiteral("dd/MM/yyyy"));
            if (!day.isValid() || (from.isValid() && day < from) || (to.isValid() && day > to))
                continue;
        }
        out.push_back(*it);
    }
    return out;
}

// The page in a window, loaded.
struct Screen {
    PurchaseReportPage *page = nullptr;
    Navigator *window = nullptr;

    // Builds the page in a window and waits up to 20 seconds for its first load, so every test
    // starts from a loaded list.
    explicit Screen(TestEnv &env)
    {
        page = new PurchaseReportPage;
        window = env.window(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    }
    PanelListView *list() const { return page->list(); }
    // Finds a date box by its label text; returns null when no box has that label.
    DateBox *box(const QString &label) const
    {
        for (DateBox *b : page->findChildren<DateBox *>())
            if (b->label() == label)
                return b;
        return nullptr;
    }
    // The page's tool button with the given name.
    QToolButton *button(const QString &name) const { return namedChild<QToolButton>(page, name); }
    // Waits until no read of the list is under way (a date pick or "Clear Filter" reads the rows
    // for the new days on a worker).
    bool settled() const
    {
        // The return value says whether the read ended within 10 seconds; callers that ignore it
        // see the failure in their own comparisons.
        return QTest::qWaitFor([this] { return !page->isReading(); }, 10000);
    }
    // The card headers, once the list has settled (a short list is read whole with its count).
    QStringList titles(int role = PanelListView::TitleRole) const
    {
        // Settles first, so the count and the texts belong to the current days and not the
        // previous ones.
        settled();
        QStringList out;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out << list()->model()->index(r, 0).data(role).toString();
        return out;
    }
    // True only while the empty-list label is visible and the list itself is hidden; false also
    // when the page has no such label.
    bool showsNoPurchases() const
    {
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == QLatin1String("No purchases found"))
                return l->isVisible() && !list()->isVisible();
        return false;
    }
    void pick(const QString &label, const QDate &day)
    {
        // The handler answers the picker's request with the given day, so clicking the box sets
        // that day with no dialog to drive.
        DatePicker::setTestHandler([day](const DatePicker::Request &) { return day; });
        QTest::mouseClick(box(label), Qt::LeftButton);
        // A new day makes the page read the list again on a worker, so the helper waits for that
        // read.
        settled();
    }
    // The header of `row` once its page has been read (the view asks for it as it paints).
    QString titleAt(int row, int role = PanelListView::TitleRole) const
    {
        // Empty until the page holding that row has been read.
        return list()->model()->index(row, 0).data(role).toString();
    }
    // Opens the card at `row` with a click and returns its table's rows as texts.
    QList<QStringList> openCard(int row)
    {
        // A click on the centre of the row's header opens that card.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->headerRect(row).center());
        QList<QStringList> out;
        // An empty result means the click did not open this row or the card has no body.
        if (list()->openRow() != row || !list()->openBody())
            return out;
        auto *table = list()->openBody()->findChild<QTableView *>();
        QStringList header;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            header << table->model()->headerData(c, Qt::Horizontal).toString();
        // The first entry is the table's header row, so a card with no lines returns just that.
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
        // Gives up after 20 seconds if the export has not finished.
        if (!QTest::qWaitFor([this] { return !page->isExporting(); }, 20000))
            return std::nullopt;
        // The expected name uses Clock's current reading, so it matches only while Clock returns
        // the same value as when the export named its file.
        const QString path = env.downloads() + QStringLiteral("/purchase_report_")
                             + QString::number(Clock::msecsSinceEpoch()) + QStringLiteral(".xlsx");
        // No file means nothing was written, which callers use to check refused exports.
        if (!QFile::exists(path))
            return std::nullopt;
        return xlsx::readFile(path);
    }
};

} // namespace

// The first group checks the report rules on a bare database, the second the whole-history load,
// and the rest drive the report screen.
class TestPurchaseReport : public QObject {
    Q_OBJECT
private slots:
    // Rules, on a database without a window.
    void filterRule_data();
    void filterRule();
    void cardAndLineTexts();
    void exportRows_repeatPurchaseOnEveryLine();

    // The load.
    void load_groupsLinesUnderTheirPurchases_data();
    void load_groupsLinesUnderTheirPurchases();

    // The screen.
    void listsNewestFirstAndOpensCards();
    void longList_readsOnlyWhatItShowsAndEveryPlaceHoldsItsPurchase_data();
    void longList_readsOnlyWhatItShowsAndEveryPlaceHoldsItsPurchase();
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
    // Every purchase is dated (the column is NOT NULL); an empty or unreadable text is the odd case.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("shown");
    // A default QDate is invalid and stands for a bound that is not set.
    const QDate none;
    const QDate d4(2025, 3, 4), d5(2025, 3, 5), d6(2025, 3, 6);
    QTest::newRow("no bounds") << "05/03/2025" << none << none << true;
    QTest::newRow("one-day range") << "05/03/2025" << d5 << d5 << true;
    QTest::newRow("day before from") << "04/03/2025" << d5 << d5 << false;
    QTest::newRow("day after to") << "06/03/2025" << d5 << d5 << false;
    QTest::newRow("from only, later day") << "06/03/2025" << d5 << none << true;
    QTest::newRow("to only, earlier day") << "04/03/2025" << none << d5 << true;
    // From after To admits no day at all, so even the neighbours drop out.
    QTest::newRow("from after to") << "05/03/2025" << d6 << d4 << false;
    QTest::newRow("empty date, no bounds") << "" << none << none << true;
    QTest::newRow("empty date, a bound") << "" << none << d6 << false;
    // A date in another form is listed while no bound is set and dropped once any bound is set.
    QTest::newRow("unreadable date, no bounds") << "2025-03-05" << none << none << true;
    QTest::newRow("unreadable date, a bound") << "2025-03-05" << d4 << none << false;
}

void TestPurchaseReport::filterRule()
{
    QFETCH(QString, date);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, shown);
    // The environment lives inside the test function, so each data row gets its own database.
    TestEnv env;
    // Neighbours on either side, inside any range, so the purchase is found among others.
    addPurchase(QStringLiteral("Before"), QString(), QStringLiteral("05/03/2025"));
    // Inserted without a contact, so its contact is null.
    DBHelper::insertPurchase(
        {{QStringLiteral("supplier_name"), QStringLiteral("Tested")}, {QStringLiteral("date"), date}});
    addPurchase(QStringLiteral("After"), QString(), QStringLiteral("05/03/2025"));
    PurchaseRows::Days days;
    if (from.isValid())
        days.from = from;
    if (to.isValid())
        days.to = to;
    // Opens the filtered rows for these days; rows(db, 0, 10) reads from the start up to ten rows,
    // enough for all three purchases.
    const auto snapshot = PurchaseRows::source(days)->open(DBHelper::database());
    QStringList listed;
    for (const Record &row : snapshot->rows(DBHelper::database(), 0, 10))
        listed << textOf(row, QStringLiteral("supplier_name"));
    // Newest first; the neighbours' day is 5 March.
    const QDate d5(2025, 3, 5);
    // The neighbours are listed whenever their day is within the bounds; for "from after to" the
    // From day is later than theirs, so they are not.
    const bool neighbours = (!from.isValid() || from <= d5) && (!to.isValid() || d5 <= to);
    QStringList want;
    // Expected order is by descending id: After, then Tested, then Before, as all three were
    // inserted in that reverse order.
    if (neighbours)
        want << QStringLiteral("After");
    if (shown)
        want << QStringLiteral("Tested");
    if (neighbours)
        want << QStringLiteral("Before");
    QCOMPARE(listed, want);
    // The count must agree with the rows read.
    QCOMPARE(snapshot->count(), qint64(want.size()));
}

void TestPurchaseReport::cardAndLineTexts()
{
    Purchase p;
    p.supplier = QStringLiteral("Patil");
    p.contact = QString();
    p.date = QStringLiteral("05/03/2025");
    // An empty contact shows as nothing between the parentheses, while a purchase with no contact
    // or date set shows "-".
    QCOMPARE(cardTitle(p), QStringLiteral("Supplier: Patil (Contact: )"));
    QCOMPARE(cardDate(p), QStringLiteral("Date: 05/03/2025"));
    Purchase missing;
    QCOMPARE(cardTitle(missing), QStringLiteral("Supplier: - (Contact: -)"));
    QCOMPARE(cardDate(missing), QStringLiteral("Date: -"));

    // A Line is built from material id, quantity, unit and name. The shown name is trimmed and the
    // quantity gets at least one decimal.
    Line named{7, 5.0, QStringLiteral("kg"), QStringLiteral("  Basmati Rice ")};
    QCOMPARE(shownMaterial(named), QStringLiteral("Basmati Rice"));
    QCOMPARE(shownQty(named), QStringLiteral("5.0"));
    QCOMPARE(shownUnit(named), QStringLiteral("kg"));
    Line gone{7, 2.5, QStringLiteral("kg"), std::nullopt};
    // With no name, the material shows as "ID" and its id.
    QCOMPARE(shownMaterial(gone), QStringLiteral("ID 7"));
    Line blankName{8, std::nullopt, std::nullopt, QStringLiteral("  ")};
    QCOMPARE(shownMaterial(blankName), QStringLiteral("ID 8"));
    // A blank name also falls back to the id; a missing quantity shows "0" and a missing unit
    // shows nothing.
    QCOMPARE(shownQty(blankName), QStringLiteral("0"));
    QCOMPARE(shownUnit(blankName), QString());
}

void TestPurchaseReport::exportRows_repeatPurchaseOnEveryLine()
{
    QCOMPARE(exportHeader(), (QStringList{"Supplier Name", "Contact No", "Date", "Material", "Qty", "Unit"}));
    const std::vector<Line> lines = {{1, 5.0, QStringLiteral("kg"), QStringLiteral(" Rice ")},
                                     {9, 0.5, QStringLiteral("L"), std::nullopt},
                                     {3, std::nullopt, std::nullopt, QString()}};
    Purchase three;
    three.supplier = QStringLiteral("Patil");
    three.contact = QStringLiteral("98220");
    three.date = QStringLiteral("05/03/2025");
    // The export keeps a stored name as it is, spaces included, and an empty name stays empty;
    // only a missing name becomes the "ID" text.
    QCOMPARE(exportRows(three, lines), (QList<QStringList>{{"Patil", "98220", "05/03/2025", " Rice ", "5.0", "kg"},
                                                           {"Patil", "98220", "05/03/2025", "ID 9", "0.5", "L"},
                                                           {"Patil", "98220", "05/03/2025", "", "0", ""}}));
    Purchase none;
    none.supplier = QStringLiteral("Gokul");
    // A purchase without lines still gives one row, with the material columns empty and unset
    // contact and date written as empty text, not "-".
    QCOMPARE(exportRows(none, {}), (QList<QStringList>{{"Gokul", "", "", "", "", ""}}));
}

void TestPurchaseReport::load_groupsLinesUnderTheirPurchases_data()
{
    // Selects which of the two reading paths of RowCursor the load uses.
    QTest::addColumn<bool>("portable");
    QTest::newRow("read straight from SQLite") << false;
    QTest::newRow("read through QSqlQuery") << true;
}

void TestPurchaseReport::load_groupsLinesUnderTheirPurchases()
{
    QFETCH(bool, portable);
    TestEnv env;
    // Switched off again right after the load, before any check can end the test early and leave
    // the setting on for later tests.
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
    // Lines of the two purchases alternate by id, so the load has to group them and cannot rely on
    // them being adjacent.
    line(second, milk, 3.0, QStringLiteral("L"));
    line(first, rice, 5.0, QStringLiteral("kg"));
    line(second, gone, 1.5, QStringLiteral("kg"));
    line(first, milk, QVariant(), QStringLiteral("L"));
    // This line's purchase does not exist, so it belongs to no purchase and is left out.
    line(999, rice, 9.0, QStringLiteral("kg")); // no such purchase
    line(second, rice, 2.0, QStringLiteral("kg"));
    // The material is deleted after its line was stored, so that line has no name to join.
    DBHelper::deleteMaterial(gone);

    const Report report = PurchaseStore::loadReport(DBHelper::database());
    RowCursor::forcePortableForTesting(false);
    QCOMPARE(report.purchases.size(), size_t(3));
    // Newest first by id: the empty purchase, then the second, then the first.
    QCOMPARE(report.purchases[0].id, empty);
    QCOMPARE(report.purchases[1].id, second);
    QCOMPARE(report.purchases[2].id, first);
    QCOMPARE(report.purchases[0].lineCount, 0);
    // An empty contact stays an empty string, while a null one has no value.
    QCOMPARE(report.purchases[0].contact, std::optional<QString>(QString()));
    QVERIFY(!report.purchases[2].contact);
    // The stored day text is parsed into a date for each purchase.
    QCOMPARE(report.purchases[1].day, std::optional<QDate>(QDate(2025, 3, 5)));
    QCOMPARE(report.purchases[2].day, std::optional<QDate>(QDate(2025, 3, 4)));

    // report.line(p, k) gives the k-th line of a purchase; a missing quantity is written as "null"
    // so it can be told apart from 0.
    auto texts = [&](const Purchase &p) {
        QStringList out;
        for (qsizetype k = 0; k < p.lineCount; ++k) {
            const Line &l = report.line(p, k);
            out << shownMaterial(l) + QLatin1Char('/') + (l.qty ? QString::number(*l.qty) : QStringLiteral("null"))
                       + QLatin1Char('/') + shownUnit(l);
        }
        return out;
    };
    // Within a purchase the lines keep id order, and the deleted material shows by its id.
    QCOMPARE(texts(report.purchases[1]),
             (QStringList{"Milk/3/L", QStringLiteral("ID %1/1.5/kg").arg(gone), "Rice/2/kg"}));
    QCOMPARE(texts(report.purchases[2]), (QStringList{"Rice/5/kg", "Milk/null/L"}));
    // Six lines were inserted; the orphan one is not counted, leaving 5.
    QCOMPARE(report.lineCount(), 5);
}

void TestPurchaseReport::listsNewestFirstAndOpensCards()
{
    TestEnv env;
    // The name is stored with spaces around it, and the card shows it trimmed.
    const qint64 rice = addMaterial(QStringLiteral(" Rice "), QStringLiteral("kg"));
    const qint64 gone = addMaterial(QStringLiteral("Paneer"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Patil Wholesale"), QStringLiteral("9822011111"), QStringLiteral("04/03/2025"),
                {{rice, 5.0, QStringLiteral("kg")}, {gone, 2.5, QStringLiteral("kg")}});
    addPurchase(QStringLiteral("Gokul Dairy"), QStringLiteral(""), QStringLiteral("05/03/2025"));
    DBHelper::deleteMaterial(gone);
    Screen s(env);
    QCOMPARE(s.titles(),
             (QStringList{"Supplier: Gokul Dairy (Contact: )", "Supplier: Patil Wholesale (Contact: 9822011111)"}));
    QCOMPARE(s.titles(PanelListView::SubtitleRole), (QStringList{"Date: 05/03/2025", "Date: 04/03/2025"}));
    // An unset day shows as "-".
    QCOMPARE(s.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
    QCOMPARE(s.box(QStringLiteral("To"))->text(), QStringLiteral("-"));

    // Row 1 is the older purchase, which has the two lines.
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

void TestPurchaseReport::longList_readsOnlyWhatItShowsAndEveryPlaceHoldsItsPurchase_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // Each row sets no day, only From, or both days on the long list, so paging is checked on
    // filtered reads too.
    QTest::newRow("no day set") << QDate() << QDate();
    QTest::newRow("from a day on") << QDate(2025, 2, 10) << QDate();
    QTest::newRow("a range") << QDate(2025, 1, 15) << QDate(2025, 2, 14);
}

void TestPurchaseReport::longList_readsOnlyWhatItShowsAndEveryPlaceHoldsItsPurchase()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    TestEnv env;
    const std::vector<Bought> all = seedLongList();
    Screen s(env);
    // The full count is known right after loading, before most rows have been read.
    QCOMPARE(s.list()->model()->rowCount(), int(all.size()));
    QTest::qWait(50); // the first frames are painted
    // Only the rows painted so far have been read: at most one page of kPageRows.
    QVERIFY2(s.page->pagedRows()->rowsRead() <= PagedRows::kPageRows,
             qPrintable(QString::number(s.page->pagedRows()->rowsRead())));

    if (from.isValid())
        s.pick(QStringLiteral("From"), from);
    if (to.isValid())
        s.pick(QStringLiteral("To"), to);
    const std::vector<Bought> expected = listedPurchases(all, from, to);
    QCOMPARE(s.list()->model()->rowCount(), int(expected.size()));
    const auto titleOf = [](const Bought &b) {
        return QStringLiteral("Supplier: ") + b.supplier + QStringLiteral(" (Contact: ") + b.contact
               + QStringLiteral(")");
    };
    // The end first, then every place in order.
    s.list()->scrollToBottom();
    QTRY_COMPARE(s.titleAt(int(expected.size()) - 1), titleOf(expected.back()));
    QCOMPARE(s.titleAt(int(expected.size()) - 1, PanelListView::SubtitleRole),
             QStringLiteral("Date: ") + expected.back().date);
    for (int k = 0; k < int(expected.size()); ++k) {
        // Rows not yet read show an empty title, so the loop waits for those before comparing.
        if (s.titleAt(k).isEmpty())
            QTRY_VERIFY(!s.titleAt(k).isEmpty());
        QCOMPARE(s.titleAt(k), titleOf(expected[size_t(k)]));
        QCOMPARE(s.titleAt(k, PanelListView::SubtitleRole), QStringLiteral("Date: ") + expected[size_t(k)].date);
    }

    // The file holds the same purchases in the same order, each line on its own row.
    const auto book = s.exported(env);
    QVERIFY(book);
    QList<QStringList> want{{"Supplier Name", "Contact No", "Date", "Material", "Qty", "Unit"}};
    // A purchase without lines gives one row with empty material columns; each line gives a row
    // with its quantity as "1.0" or "2.0".
    for (const Bought &b : expected) {
        if (b.lines == 0)
            want.append({b.supplier, b.contact, b.date, "", "", ""});
        for (int k = 0; k < b.lines; ++k)
            want.append({b.supplier, b.contact, b.date, "Rice", QStringLiteral("%1.0").arg(1 + k), "kg"});
    }
    QList<QStringList> got;
    for (const QVariantList &row : book->sheet(QStringLiteral("Sheet1"))->rows()) {
        QStringList texts;
        // row.value(c) returns an invalid QVariant for a missing cell, which reads as an empty
        // string.
        for (int c = 0; c < 6; ++c)
            texts << row.value(c).toString();
        got << texts;
    }
    QCOMPARE(got.size(), want.size());
    for (qsizetype k = 0; k < got.size(); ++k)
        QCOMPARE(got[k], want[k]);
}

void TestPurchaseReport::dayFilter_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("shown");
    // A, B and C fall on three consecutive days; the undated purchase is listed only while no
    // bound is set.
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
    // With no day set all four, the undated one included, are listed.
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
    // When nothing matches, the empty-list label shows in place of the list.
    QCOMPARE(s.showsNoPurchases(), shown.isEmpty());

    // The days survive a reload; clearing them brings every purchase back.
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 20000);
    QCOMPARE(s.titles().size(), shown.size());
    QTest::mouseClick(s.button(QStringLiteral("Clear Filter")), Qt::LeftButton);
    // Clear Filter reads the list again for no days, and titles() waits for that read.
    QCOMPARE(s.titles().size(), 4);
    QCOMPARE(s.box(QStringLiteral("From"))->text(), QStringLiteral("-"));
}

void TestPurchaseReport::export_writesShownPurchasesAsText()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    const qint64 milk = addMaterial(QStringLiteral(" Milk "), QStringLiteral("L"));
    const qint64 gone = addMaterial(QStringLiteral("Paneer"), QStringLiteral("kg"));
    // Dated before From, so it must not reach the file.
    addPurchase(QStringLiteral("Too early"), QString(), QStringLiteral("03/03/2025"), {{rice, 1.0, "kg"}});
    addPurchase(QStringLiteral("Patil"), QStringLiteral("98220"), QStringLiteral("04/03/2025"),
                {{rice, 5.0, "kg"}, {milk, 0.25, "L"}, {gone, 2.0, "kg"}});
    addPurchase(QStringLiteral("Gokul"), QStringLiteral(""), QStringLiteral("05/03/2025"));
    DBHelper::deleteMaterial(gone);
    Screen s(env);
    s.pick(QStringLiteral("From"), QDate(2025, 3, 4));
    const auto book = s.exported(env);
    QVERIFY(book);
    // Exactly one file is written to the downloads folder.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files).size(), 1);
    QCOMPARE(book->sheetNames(), QStringList{"Sheet1"});
    const xlsx::Sheet *sheet = book->sheet(QStringLiteral("Sheet1"));
    const QList<QVariantList> rows = sheet->rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], (QVariantList{"Supplier Name", "Contact No", "Date", "Material", "Qty", "Unit"}));
    // The empty contact reads back as an empty QVariant, and the line-less purchase's material
    // columns are empty.
    QCOMPARE(rows[1].mid(0, 3), (QVariantList{"Gokul", QVariant(), "05/03/2025"}));
    for (const QVariant &v : rows[1].mid(3))
        QVERIFY(v.toString().isEmpty());
    QCOMPARE(rows[2], (QVariantList{"Patil", "98220", "04/03/2025", "Rice", "5.0", "kg"}));
    // The file keeps the material name with its spaces, unlike the card.
    QCOMPARE(rows[3], (QVariantList{"Patil", "98220", "04/03/2025", " Milk ", "0.25", "L"}));
    QCOMPARE(rows[4], (QVariantList{"Patil", "98220", "04/03/2025", QStringLiteral("ID %1").arg(gone), "2.0", "kg"}));
    // Every cell, quantities included, is written as text.
    for (const xlsx::Cell &c : sheet->cells)
        QVERIFY2(c.isText(), qPrintable(c.raw));
    // A finished export shows no message while its screen is open.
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
    // From after To still gives a file, holding only the header row.
    QCOMPARE(book->sheet(QStringLiteral("Sheet1"))->rowCount(), 1);
}

void TestPurchaseReport::failedLoad_saysSoAndExportsNothing()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    // The table is renamed before the screen is built, so its first load fails.
    DBHelper::exec(QStringLiteral("ALTER TABLE purchases RENAME TO purchases_away"));
    Screen s(env);
    QCOMPARE(TestEnv::notifications(s.window).size(), 1);
    QVERIFY(TestEnv::notifications(s.window).first().startsWith(QStringLiteral("Failed: ")));
    QVERIFY(s.showsNoPurchases());
    // Nothing is exported after a failed load, and no file appears.
    QVERIFY(!s.exported(env));
    QVERIFY(QDir(env.downloads()).entryList(QDir::Files).isEmpty());

    // Repaired, the refresh loads and the export writes.
    DBHelper::exec(QStringLiteral("ALTER TABLE purchases_away RENAME TO purchases"));
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    // After the repair, the Refresh load succeeds and one card shows.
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
    // The rename makes the Refresh load fail while the earlier list is on screen.
    DBHelper::exec(QStringLiteral("ALTER TABLE purchases RENAME TO purchases_away"));
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 20000);
    // The list as last loaded stays on screen, its cards still open, and the failure is said.
    QCOMPARE(s.titles(), before);
    QVERIFY(s.list()->isVisible());
    // value(1) is the first line row after the table header.
    QCOMPARE(s.openCard(0).value(1), (QStringList{"Rice", "2.0", "kg"}));
    const QStringList said = TestEnv::notifications(s.window);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QLatin1String("Failed: ")), qPrintable(said.first()));
    // A list that could not be read again is not written out as if it were current.
    QVERIFY(!s.exported(env));
    // The refused export repeats the same failure message, giving two identical messages.
    QCOMPARE(TestEnv::notifications(s.window), (QStringList{said.first(), said.first()}));
    // Hidden files are listed too, so even a partial or temporary file would be caught.
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestPurchaseReport::exportDuringAReload_saysPleaseWait()
{
    TestEnv env;
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("05/03/2025"));
    Screen s(env);
    // The window's own connection holds the file, so the reload waits for it.
    holdDatabaseFile();
    QTest::mouseClick(s.button(QStringLiteral("Refresh")), Qt::LeftButton);
    QVERIFY(s.page->isLoading());
    QTest::mouseClick(s.button(QStringLiteral("Download Excel")), Qt::LeftButton);
    // An export asked for during a load does not start.
    QVERIFY(!s.page->isExporting());
    releaseDatabaseFile();
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 20000);
    // Waiting for the workers and then processing events delivers any late results before the
    // folder is checked.
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(TestEnv::notifications(s.window),
             QStringList{QStringLiteral("Please wait: the purchases are still loading")});
    // Once the file is released the reload completes and still lists the one purchase.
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
        // Cancelling ends the export at once and hides the progress strip.
        QVERIFY(!strip->isVisible());
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // After the workers run, no file is left and the only message is the cancellation.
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
        // The report page is swapped out while its export is queued.
        s.window->replace(s.page, elsewhere);
        // Delivers pending deferred deletes so the replaced page is really destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Back on the report while it runs: its strip shows again, and it is still the one export.
        auto *again = new PurchaseReportPage;
        s.window->replace(elsewhere, again);
        auto *strip = again->findChild<ExportProgress *>();
        // A new report page picks up the export still running and shows its strip again.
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
    // With no report screen shown when the export finishes, the message gives the full path of the
    // file.
    QCOMPARE(TestEnv::notifications(s.window), QStringList{QStringLiteral("File saved: ") + path});
    const auto book = xlsx::readFile(path);
    QVERIFY(book);
    // Row 1 is the first data row after the header; the null contact reads back as an empty
    // QVariant.
    QCOMPARE(book->sheet(QStringLiteral("Sheet1"))->rows().value(1),
             (QVariantList{"Patil", QVariant(), "05/03/2025", "Rice", "2.0", "kg"}));
}

void TestPurchaseReport::exportShowsRowsWrittenOfRowsToWrite()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), QStringLiteral("kg"));
    addPurchase(QStringLiteral("Patil"), QString(), QStringLiteral("04/03/2025"),
                {{rice, 1.0, "kg"}, {rice, 2.0, "kg"}});
    // Two lines give two rows, and the purchase without lines gives one more, so 3 data rows plus
    // the header make 4.
    addPurchase(QStringLiteral("Gokul"), QString(), QStringLiteral("05/03/2025"));
    Screen s(env);
    auto *strip = s.page->findChild<ExportProgress *>();
    QStringList seen;
    QTest::mouseClick(s.button(QStringLiteral("Download Excel")), Qt::LeftButton);
    // Polls in steps of up to 5 ms, recording each distinct text the strip shows.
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
    // The page is replaced and destroyed before its load can finish.
    window->replace(page, next);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    releaseDatabaseFile();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // The late result changes nothing: the window still shows the label and no message appears.
    QCOMPARE(window->top(), next);
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

CANTEEN_TEST_MAIN(TestPurchaseReport)
#include "tst_purchase_report.moc"
