// Recipes: the editor over the catalogue, the issue proposed from the day's production, and the
// usage report (expected against issued) with its workbook.
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "core/clock.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/recipe_store.h"
#include "database/schema.h"
#include "pages/ingredients_page.h"
#include "pages/product_page.h"
#include "pages/recipe_dialog.h"
#include "pages/usage_report_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QToolButton>

namespace {

// Inserts a materials row and returns the id DBHelper::insertMaterial gives it; qty is the opening
// stock that stockOf reads back later, and the unit defaults to kg.
qint64 addMaterial(const QString &name, double qty, const QString &unit = QStringLiteral("kg"))
{
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("unit"), unit}});
}

// Every test product starts with no stock and a price of 10, so only its id and name matter to the
// recipe tests.
qint64 addProduct(const QString &name)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), 0.0}, {QStringLiteral("price"), 10.0}});
}

// A production entry made at `moment` ("2025-03-05T09:00:00.000"), as the daily entry books it.
void produce(qint64 product, double qty, const QString &moment)
{
    // Writing straight into product_history skips any page, so only the stored row decides what
    // the proposal and the usage report compute from it.
    DBHelper::insertInto(QStringLiteral("product_history"), {{QStringLiteral("product_id"), product},
                                                             {QStringLiteral("qty_added"), qty},
                                                             {QStringLiteral("date"), moment}});
}

// An ingredient issue row booked on `date` ("dd/MM/yyyy").
void issue(const QString &name, double qty, const QString &unit, const QString &date)
{
    // Unlike produce, the date here is a bare day in dd/MM/yyyy, which is also the form issued()
    // reads back from the ingredients table.
    DBHelper::insertIngredient({{QStringLiteral("item_name"), name},
                                {QStringLiteral("qty"), qty},
                                {QStringLiteral("unit"), unit},
                                {QStringLiteral("date"), date}});
}

double stockOf(qint64 id)
{
    // The material must exist, since the row from selectOne is dereferenced before qty is read as
    // a double.
    return DBHelper::selectOne(QStringLiteral("SELECT qty FROM materials WHERE id = ?"), {id})
        ->value(QStringLiteral("qty"))
        .toDouble();
}

// Every ingredients row as "name qty unit date", in stored order.
QStringList issued()
{
    QStringList out;
    // Id order is booking order, so a test can check the order in which the issue screen submitted
    // its lines; QString::number prints 15.0 as "15".
    for (const Record &r : DBHelper::select(QStringLiteral("SELECT * FROM ingredients ORDER BY id")))
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(textOf(r, QStringLiteral("item_name")),
                        QString::number(r.value(QStringLiteral("qty")).toDouble()), textOf(r, QStringLiteral("unit")),
                        textOf(r, QStringLiteral("date")));
    return out;
}

// A stored recipe as "material_id qty" lines, in saved order.
QStringList storedRecipe(qint64 product)
{
    QStringList out;
    // Ordering by id keeps the order RecipeStore::save wrote the lines in, which the editor tests
    // compare with the order shown in the dialog.
    for (const Record &r : DBHelper::select(
             QStringLiteral("SELECT material_id, qty FROM recipes WHERE product_id = ? ORDER BY id"), {product}))
        out << QStringLiteral("%1 %2")
                   .arg(r.value(QStringLiteral("material_id")).toLongLong())
                   .arg(r.value(QStringLiteral("qty")).toDouble());
    return out;
}

// Each row of a table, its cells joined by "|".
QStringList rowsOf(const QTableView *table)
{
    QStringList out;
    // Only the display text of each cell is read, so an empty unit cell still yields its
    // separator, as in "ID 7|0.5|".
    const QAbstractItemModel *m = table->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The pending lines of the issue screen, with the exact stored double of each quantity.
QStringList pendingLines(const IngredientsPage *page)
{
    QStringList out;
    // With 17 significant digits the text shows the stored double itself: 36.3 prints as
    // 36.299999999999997, while a sum one step off prints as 36.300000000000004, a gap that
    // shorter formatting would hide.
    for (const ingredientissue::Line &l : page->pending())
        out << QStringLiteral("%1 %2 %3").arg(l.itemName, QString::number(l.qty, 'g', 17), l.unit);
    return out;
}

QWidget *focused()
{
    // Tests compare this with an expected widget to check where keyboard focus lands after a
    // dialog opens or closes.
    return QApplication::focusWidget();
}

// The canteen of the issue tests: Veg Biryani takes three materials, Lemon Rice and Kheer take
// 0.1 and 0.2 kg of rice (whose sum must be exact), Samosa has no recipe, and Kheer's saffron has
// been deleted since. Today (05/03/2025) Veg Biryani was entered twice; yesterday's entry is not
// today's production.
struct Kitchen {
    // Members are initialised in declaration order before the constructor body runs, so every id
    // below exists when the recipes are saved.
    qint64 rice = addMaterial(QStringLiteral("Rice"), 100);
    qint64 oil = addMaterial(QStringLiteral("Oil"), 50, QStringLiteral("L"));
    qint64 onion = addMaterial(QStringLiteral("Onion"), 50);
    qint64 saffron = addMaterial(QStringLiteral("Saffron"), 1, QStringLiteral("g"));
    qint64 biryani = addProduct(QStringLiteral("Veg Biryani"));
    qint64 lemonRice = addProduct(QStringLiteral("Lemon Rice"));
    qint64 kheer = addProduct(QStringLiteral("Kheer"));
    qint64 samosa = addProduct(QStringLiteral("Samosa"));

    Kitchen()
    {
        // Veg Biryani takes 0.12 kg rice, 0.015 L oil and 0.05 kg onion for each one made.
        RecipeStore::save(biryani, {{rice, 0.12}, {oil, 0.015}, {onion, 0.05}});
        RecipeStore::save(lemonRice, {{rice, 0.1}});
        RecipeStore::save(kheer, {{rice, 0.2}, {saffron, 0.5}});
        // Deleting saffron after Kheer's recipe was saved leaves a recipe line pointing at a
        // material that no longer exists, which the proposal reports instead of proposing.
        DBHelper::deleteMaterial(saffron);
        // The two entries today sum to 300 biryani: rice 300 x 0.12 = 36, oil 300 x 0.015 = 4.5,
        // onion 300 x 0.05 = 15.
        produce(biryani, 100, QStringLiteral("2025-03-05T09:00:00.000"));
        produce(biryani, 200, QStringLiteral("2025-03-05T13:30:00.000"));
        produce(lemonRice, 1, QStringLiteral("2025-03-05T10:00:00.000"));
        produce(kheer, 1, QStringLiteral("2025-03-05T11:00:00.000"));
        // Samosa is produced today but has no recipe, so it adds nothing to any total and is named
        // in a notice instead.
        produce(samosa, 40, QStringLiteral("2025-03-05T08:00:00.000"));
        // One minute before midnight on the 4th: if it were counted, biryani would be 800 and rice
        // alone would rise by 500 x 0.12 = 60 kg.
        produce(biryani, 500, QStringLiteral("2025-03-04T23:59:00.000"));
    }
};

struct IssueScreen {
    IngredientsPage *page = new IngredientsPage;
    Navigator *window;

    explicit IssueScreen(TestEnv &env)
        : window(env.window(page))
    {
        // Key clicks only reach an active window, so the constructor waits for activation and then
        // until the ingredient field's suggestion list has been filled.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(!page->ingredientField()->items().isEmpty());
    }
    void propose()
    {
        // The proposal is triggered from the keyboard, with Space on the focused button, so the
        // button must be able to take focus.
        page->proposeButton()->setFocus();
        QTest::keyClick(page->proposeButton(), Qt::Key_Space);
    }
};

// The catalogue with its recipe dialog.
struct Catalogue {
    ProductPage *page = new ProductPage;
    Navigator *window;

    explicit Catalogue(TestEnv &env)
        : window(env.window(page))
    {
        // Shortcuts answer in the active window only.
        window->activateWindow();
        // The wait's result is kept in active rather than checked here, and each test checks
        // c.active before driving the page.
        active = QTest::qWaitForWindowActive(window);
    }
    bool active = false;
    // Null whenever no RecipeDialog is a child of the window, which is how tests see that the
    // dialog has closed.
    RecipeDialog *dialog() const { return window->findChild<RecipeDialog *>(); }
    // Opens the recipe of the product in `row` from the keyboard.
    RecipeDialog *openByKeyboard(int row)
    {
        // Ctrl+R acts on the table's current index, so the name cell of the row is made current
        // first; the result is null if no visible dialog appears within qWaitFor's default
        // timeout.
        page->table()->setFocus();
        page->table()->setCurrentIndex(page->table()->model()->index(row, ProductPage::NameColumn));
        QTest::keyClick(page->table(), Qt::Key_R, Qt::ControlModifier);
        return QTest::qWaitFor([this] { return dialog() && dialog()->isVisible(); }) ? dialog() : nullptr;
    }
    // Picks the material offered as `offer` ("Rice (kg)") and adds it with `qty`.
    void addLine(const QString &typed, const QString &qty)
    {
        RecipeDialog *d = dialog();
        // Typed text narrows the suggestions, Down moves to the first one offered and Return takes
        // it; then the quantity is typed and Return adds or updates the line, the same path a
        // refused zero quantity takes.
        QLineEdit *material = d->materialField()->edit();
        material->setFocus();
        QTest::keyClicks(material, typed);
        QTest::keyClick(material, Qt::Key_Down);
        QTest::keyClick(material, Qt::Key_Return);
        QTest::keyClicks(d->qtyField()->edit(), qty);
        QTest::keyClick(d->qtyField()->edit(), Qt::Key_Return);
    }
};

} // namespace

// Every slot builds its own TestEnv and its own data, so no test depends on another's database.
class TestRecipes : public QObject {
    Q_OBJECT
private slots:
    void upgrade_addsTheRecipesTable();
    void editor_keyboardBuildsRecipeAndSavesItWhole();
    void editor_cancelKeepsStoredRecipeAndDeletedMaterialShowsById();
    void proposal_isTodaysProductionTimesRecipesSummedExactly();
    void proposal_operatorsChangeIsWhatIsBooked();
    void usageReport_expectedIssuedAndDifference_data();
    void usageReport_expectedIssuedAndDifference();
    void usageReport_toleranceDecidesTheMarkAndIsKept();
    void usageReport_exportReadBackCellByCell();
};

void TestRecipes::upgrade_addsTheRecipesTable()
{
    TestEnv env;
    QSqlDatabase db = DBHelper::database();
    // A database as the program before recipes left it.
    Engines::run(db, QStringLiteral("DROP TABLE recipes"));
    Engines::run(db, QStringLiteral("BEGIN"));
    DBHelper::engine()->setSchemaVersion(db, 6);
    Engines::run(db, QStringLiteral("COMMIT"));
    QVERIFY(!db.tables().contains(QStringLiteral("recipes")));

    // The upgrade must reach Schema::kVersion and leave a recipes table that save can write to, as
    // the round trip below checks.
    Schema::bringUpToDate(db);
    QCOMPARE(Schema::versionOf(db), Schema::kVersion);
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 1);
    const qint64 tea = addProduct(QStringLiteral("Tea"));
    RecipeStore::save(tea, {{rice, 0.25}});
    QCOMPARE(storedRecipe(tea), QStringList{QStringLiteral("%1 0.25").arg(rice)});
    // A material is in a product's recipe once.
    QVERIFY_THROWS_EXCEPTION(DbError, RecipeStore::save(tea, {{rice, 0.25}, {rice, 0.5}}));
    QCOMPARE(storedRecipe(tea), QStringList{QStringLiteral("%1 0.25").arg(rice)});
}

void TestRecipes::editor_keyboardBuildsRecipeAndSavesItWhole()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10);
    const qint64 oil = addMaterial(QStringLiteral("Oil"), 10, QStringLiteral("L"));
    addMaterial(QStringLiteral("Onion"), 10);
    const qint64 biryani = addProduct(QStringLiteral("Veg Biryani"));
    Catalogue c(env);
    QVERIFY(c.active);
    // Screen readers are told "Recipe" for the button cell in the recipe column.
    QCOMPARE(c.page->table()->model()->index(0, ProductPage::RecipeColumn).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Recipe"));

    RecipeDialog *d = c.openByKeyboard(0);
    QVERIFY(d);
    QCOMPARE(d->title(), QStringLiteral("Recipe: Veg Biryani"));
    // The dialog opens with focus in the material field, so typing a line can start at once.
    QCOMPARE(focused(), d->materialField()->edit());
    c.addLine(QStringLiteral("Rice"), QStringLiteral("0.12"));
    c.addLine(QStringLiteral("Oil"), QStringLiteral("0.015"));
    c.addLine(QStringLiteral("Onion"), QStringLiteral("0.05"));
    // The same material again changes its quantity instead of adding a second line.
    c.addLine(QStringLiteral("Rice"), QStringLiteral("0.125"));
    // Rice keeps its first position with the new 0.125, so the table still reads Rice, Oil, Onion.
    QCOMPARE(rowsOf(d->table()), (QStringList{QStringLiteral("Rice|0.125|kg"), QStringLiteral("Oil|0.015|L"),
                                              QStringLiteral("Onion|0.05|kg")}));
    // A quantity of nothing is refused and adds no line.
    c.addLine(QStringLiteral("Oil"), QStringLiteral("0"));
    QCOMPARE(d->lines().size(), 3);
    QVERIFY(TestEnv::notifications(c.window).contains(
        QStringLiteral("Please pick a material and enter a quantity above 0")));

    // Delete drops the current line.
    d->table()->setFocus();
    // Row 2 is Onion, so only Rice and Oil remain.
    d->table()->setCurrentIndex(d->table()->model()->index(2, 0));
    QTest::keyClick(d->table(), Qt::Key_Delete);
    QCOMPARE(rowsOf(d->table()), (QStringList{QStringLiteral("Rice|0.125|kg"), QStringLiteral("Oil|0.015|L")}));
    QVERIFY(storedRecipe(biryani).isEmpty()); // nothing is written before Save

    // Only Save writes, and it writes the list as shown: the earlier 0.12 for rice and the dropped
    // onion never reach the table.
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    QCOMPARE(storedRecipe(biryani),
             (QStringList{QStringLiteral("%1 0.125").arg(rice), QStringLiteral("%1 0.015").arg(oil)}));
    // Once the dialog is gone, focus returns to the product table it was opened from.
    QTRY_VERIFY(!c.dialog());
    QCOMPARE(focused(), c.page->table());

    // The painted button opens it too, with the recipe as stored.
    QTableView *table = c.page->table();
    // The click point is the centre of the painted button inside the cell's rectangle, in the
    // viewport coordinates that visualRect gives.
    const QRect cell = table->visualRect(table->model()->index(0, ProductPage::RecipeColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, RecipeButtonDelegate::buttonRect(cell).center());
    QTRY_VERIFY(c.dialog());
    // Reopening loads the recipe from the store, so it shows 0.125 rice and oil without onion.
    QCOMPARE(rowsOf(c.dialog()->table()),
             (QStringList{QStringLiteral("Rice|0.125|kg"), QStringLiteral("Oil|0.015|L")}));
}

void TestRecipes::editor_cancelKeepsStoredRecipeAndDeletedMaterialShowsById()
{
    TestEnv env;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 10);
    const qint64 saffron = addMaterial(QStringLiteral("Saffron"), 10, QStringLiteral("g"));
    const qint64 kheer = addProduct(QStringLiteral("Kheer"));
    RecipeStore::save(kheer, {{rice, 0.2}, {saffron, 0.5}});
    // Saffron is deleted after the recipe is saved, leaving its recipe line pointing at a material
    // that is gone.
    DBHelper::deleteMaterial(saffron);
    Catalogue c(env);
    QVERIFY(c.active);

    RecipeDialog *d = c.openByKeyboard(0);
    QVERIFY(d);
    // A line whose material is gone shows "ID" with its id and an empty unit, and keeps its
    // quantity.
    QCOMPARE(rowsOf(d->table()),
             (QStringList{QStringLiteral("Rice|0.2|kg"), QStringLiteral("ID %1|0.5|").arg(saffron)}));
    // Changing rice to 9 touches only the dialog's copy; Escape then closes without saving, so the
    // store still holds 0.2 and the saffron line.
    c.addLine(QStringLiteral("Rice"), QStringLiteral("9"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!c.dialog());
    QCOMPARE(storedRecipe(kheer),
             (QStringList{QStringLiteral("%1 0.2").arg(rice), QStringLiteral("%1 0.5").arg(saffron)}));

    // A deleted product takes its recipe with it; another product's stays.
    const qint64 pulao = addProduct(QStringLiteral("Pulao"));
    RecipeStore::save(pulao, {{rice, 0.15}});
    // Deleting Kheer removes its recipe rows, the rice line and the dangling saffron line alike,
    // while Pulao's rice line remains.
    DBHelper::deleteProduct(kheer);
    QCOMPARE(storedRecipe(kheer), QStringList());
    QCOMPARE(storedRecipe(pulao), QStringList{QStringLiteral("%1 0.15").arg(rice)});
}

void TestRecipes::proposal_isTodaysProductionTimesRecipesSummedExactly()
{
    TestEnv env;
    const Kitchen k;
    IssueScreen s(env);
    // One press proposes from today's entries only; the 23:59 entry of the 4th adds nothing to the
    // rice total.
    s.propose();

    // Rice: 300 x 0.12 + 0.1 + 0.2 is 36.3 exactly (in binary steps it would be 36.300000000000004).
    QCOMPARE(pendingLines(s.page), (QStringList{QStringLiteral("Rice 36.299999999999997 kg"),
                                                QStringLiteral("Oil 4.5 L"), QStringLiteral("Onion 15 kg")}));
    // QCOMPARE on doubles is a fuzzy comparison, so this line alone would accept either rounding;
    // the string check above is the exact one.
    QCOMPARE(s.page->pending().first().qty, 36.3);
    QVERIFY(s.page->pendingSection()->isVisible());
    const QStringList notes = TestEnv::notifications(s.window);
    // On failure the message lists every notice shown, to see what was said instead.
    QVERIFY2(notes.contains(QStringLiteral("No recipe: Samosa")), qPrintable(notes.join('\n')));
    QVERIFY2(notes.contains(QStringLiteral("Deleted materials not proposed: ID %1").arg(k.saffron)),
             qPrintable(notes.join('\n')));
    QVERIFY(issued().isEmpty()); // only proposed: nothing is booked yet
}

void TestRecipes::proposal_operatorsChangeIsWhatIsBooked()
{
    TestEnv env;
    const Kitchen k;
    IssueScreen s(env);
    s.propose();
    // Rice, Oil and Onion only: Samosa and Kheer's saffron bring no line.
    QCOMPARE(s.page->pending().size(), 3);

    // Enter on the Rice line puts it back into the entry; a new quantity is typed over it.
    QTableView *pending = s.page->pendingTable();
    pending->setFocus();
    pending->setCurrentIndex(pending->model()->index(0, 0));
    // Return on the Rice line loads its material, unit and quantity into the entry fields and
    // moves focus to the quantity.
    QTest::keyClick(pending, Qt::Key_Return);
    QCOMPARE(focused(), s.page->qtyField()->edit());
    QCOMPARE(s.page->ingredientField()->edit()->text(), QStringLiteral("Rice"));
    QCOMPARE(s.page->unitLabel()->text(), QStringLiteral("kg"));
    QCOMPARE(s.page->qtyField()->text(), QStringLiteral("36.3"));
    // Typing 40 leaves the quantity at 40, not 36.340, so the loaded text is replaced rather than
    // appended to; Return then puts Rice back as the last line.
    QTest::keyClicks(focused(), QStringLiteral("40"));
    QTest::keyClick(focused(), Qt::Key_Return);
    // Delete drops the Oil line.
    pending->setFocus();
    // With Rice moved to the end, row 0 is now Oil.
    pending->setCurrentIndex(pending->model()->index(0, 0));
    QTest::keyClick(pending, Qt::Key_Delete);
    QCOMPARE(pendingLines(s.page), (QStringList{QStringLiteral("Onion 15 kg"), QStringLiteral("Rice 40 kg")}));

    // Submit books each pending line dated 05/03/2025, the test clock's day, and takes it from
    // stock: rice 100 - 40 = 60, onion 50 - 15 = 35, while oil stays at 50 as its line was
    // dropped.
    QTest::mouseClick(s.page->submitButton(), Qt::LeftButton);
    QCOMPARE(issued(),
             (QStringList{QStringLiteral("Onion 15 kg 05/03/2025"), QStringLiteral("Rice 40 kg 05/03/2025")}));
    QCOMPARE(stockOf(k.rice), 60.0);
    QCOMPARE(stockOf(k.onion), 35.0);
    QCOMPARE(stockOf(k.oil), 50.0);
}

namespace {

// Production and issue around the end of January: Veg Biryani takes rice and oil, Samosa has no
// recipe, salt is issued without being in any recipe; the 30th and 2nd lie outside every range.
struct MonthEnd {
    qint64 rice = addMaterial(QStringLiteral("Rice"), 100);
    qint64 oil = addMaterial(QStringLiteral("Oil"), 50, QStringLiteral("L"));
    qint64 salt = addMaterial(QStringLiteral("Salt"), 5);
    qint64 biryani = addProduct(QStringLiteral("Veg Biryani"));
    qint64 samosa = addProduct(QStringLiteral("Samosa"));

    MonthEnd()
    {
        RecipeStore::save(biryani, {{rice, 0.12}, {oil, 0.015}});
        // Biryani made: 1000 on the 30th, 100 on the 31st, 200 just after midnight on the 1st and
        // 1000 on the 2nd; only the middle two fall in any range tested.
        produce(biryani, 1000, QStringLiteral("2025-01-30T12:00:00.000"));
        produce(biryani, 100, QStringLiteral("2025-01-31T12:00:00.000"));
        produce(biryani, 200, QStringLiteral("2025-02-01T00:10:00.000"));
        produce(samosa, 10, QStringLiteral("2025-02-01T09:00:00.000"));
        produce(biryani, 1000, QStringLiteral("2025-02-02T12:00:00.000"));
        // The issues on the 30th and the 2nd are large, so counting either would visibly break
        // every expected total.
        issue(QStringLiteral("Rice"), 999, QStringLiteral("kg"), QStringLiteral("30/01/2025"));
        issue(QStringLiteral("Rice"), 12.5, QStringLiteral("kg"), QStringLiteral("31/01/2025"));
        issue(QStringLiteral("Oil"), 1.5, QStringLiteral("L"), QStringLiteral("31/01/2025"));
        issue(QStringLiteral("Rice"), 24, QStringLiteral("kg"), QStringLiteral("01/02/2025"));
        issue(QStringLiteral("Oil"), 3.3, QStringLiteral("L"), QStringLiteral("01/02/2025"));
        issue(QStringLiteral("Salt"), 0.2, QStringLiteral("kg"), QStringLiteral("01/02/2025"));
        issue(QStringLiteral("Oil"), 99, QStringLiteral("L"), QStringLiteral("02/02/2025"));
    }
};

UsageReportPage *openReport(TestEnv &env, const QDate &from, const QDate &to, Navigator **window = nullptr)
{
    auto *page = new UsageReportPage;
    // The window is written back only when a caller asks for it, to read the notices shown on that
    // page.
    Navigator *w = env.window(page);
    if (window)
        *window = w;
    // setDays starts the load, and the wait allows 20 seconds for it to finish with a report.
    page->setDays(from, to);
    // Nothing when no report came.
    return QTest::qWaitFor([page] { return !page->isLoading() && page->report(); }, 20000) ? page : nullptr;
}

} // namespace

void TestRecipes::usageReport_expectedIssuedAndDifference_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("rows");
    // 1 February: 200 biryani give rice 24 and oil 3; oil issued 3.3 is 0.3 or +10.0% over, beyond
    // the default 5% tolerance, and salt, expected 0, has no percentage but is still Over.
    QTest::newRow("one day") << QDate(2025, 2, 1) << QDate(2025, 2, 1)
                             << QStringList{QStringLiteral("Oil|L|3|3.3|0.3|+10.0%|Over"),
                                            QStringLiteral("Rice|kg|24|24|0|0.0%|"),
                                            QStringLiteral("Salt|kg|0|0.2|0.2||Over")};
    // 31 January to 1 February: 300 biryani give rice 36 and oil 4.5; rice 12.5 + 24 = 36.5 is
    // +1.4% and within tolerance, oil 1.5 + 3.3 = 4.8 is +6.7% and Over.
    QTest::newRow("range over the month end")
        << QDate(2025, 1, 31) << QDate(2025, 2, 1)
        << QStringList{QStringLiteral("Oil|L|4.5|4.8|0.3|+6.7%|Over"), QStringLiteral("Rice|kg|36|36.5|0.5|+1.4%|"),
                       QStringLiteral("Salt|kg|0|0.2|0.2||Over")};
    // 31 January alone: 100 biryani give rice 12 and oil 1.5; rice 12.5 is +4.2%, under 5%, so it
    // is unmarked, and no salt was issued that day.
    QTest::newRow("a day with rice short")
        << QDate(2025, 1, 31) << QDate(2025, 1, 31)
        << QStringList{QStringLiteral("Oil|L|1.5|1.5|0|0.0%|"), QStringLiteral("Rice|kg|12|12.5|0.5|+4.2%|")};
}

void TestRecipes::usageReport_expectedIssuedAndDifference()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, rows);
    TestEnv env;
    const MonthEnd m;
    UsageReportPage *page = openReport(env, from, to);
    QVERIFY(page);
    // The whole table is compared at once, so row order, rounding and empty cells all count.
    QCOMPARE(rowsOf(page->table()), rows);
    // Samosa is produced only on 1 February, so the label shows just for ranges ending on or after
    // that day; every range here starts no later than it.
    const bool samosaMade = to >= QDate(2025, 2, 1);
    QCOMPARE(page->withoutRecipeLabel()->isVisible(), samosaMade);
    if (samosaMade)
        QCOMPARE(page->withoutRecipeLabel()->text(),
                 QStringLiteral("Produced without a recipe (not in Expected): Samosa"));
}

void TestRecipes::usageReport_toleranceDecidesTheMarkAndIsKept()
{
    TestEnv env;
    const MonthEnd m;
    // Deleting oil leaves the biryani recipe line pointing at its id only.
    DBHelper::deleteMaterial(m.oil);
    UsageReportPage *page = openReport(env, QDate(2025, 2, 1), QDate(2025, 2, 1));
    QVERIFY(page);
    // A deleted material keeps its expected usage under its id; its issue, named as booked,
    // has a row of its own.
    QCOMPARE(
        rowsOf(page->table()),
        (QStringList{QStringLiteral("ID %1||3|0|-3|-100.0%|Under").arg(m.oil), QStringLiteral("Oil|L|0|3.3|3.3||Over"),
                     QStringLiteral("Rice|kg|24|24|0|0.0%|"), QStringLiteral("Salt|kg|0|0.2|0.2||Over")}));

    // Exactly at the tolerance is not beyond it: 0.5 of 12 is 4.1666...%.
    Navigator *window = nullptr;
    // On 31 January rice is 0.5 over 12, which the default 5% leaves unmarked.
    page = openReport(env, QDate(2025, 1, 31), QDate(2025, 1, 31), &window);
    QVERIFY(page);
    QLineEdit *tolerance = page->toleranceField()->edit();
    tolerance->setFocus();
    // selectAll before typing replaces the field's whole text, so "4" becomes the tolerance rather
    // than being appended.
    tolerance->selectAll();
    QTest::keyClicks(tolerance, QStringLiteral("4"));
    QTest::keyClick(tolerance, Qt::Key_Return);
    // At 4% the same +4.2% is beyond tolerance, so rice turns Over.
    QCOMPARE(rowsOf(page->table()).last(), QStringLiteral("Rice|kg|12|12.5|0.5|+4.2%|Over"));
    tolerance->selectAll();
    // A negative tolerance is refused with a notice, and the field goes back to the last accepted
    // value.
    QTest::keyClicks(tolerance, QStringLiteral("-1"));
    QTest::keyClick(tolerance, Qt::Key_Return);
    QVERIFY(TestEnv::notifications(window).contains(QStringLiteral("Please enter a tolerance of 0 or more")));
    QCOMPARE(tolerance->text(), QStringLiteral("4"));

    // The manager's tolerance holds on the next visit.
    UsageReportPage *again = openReport(env, QDate(2025, 1, 31), QDate(2025, 1, 31));
    QVERIFY(again);
    QCOMPARE(again->tolerance(), 4.0);
    QCOMPARE(rowsOf(again->table()).last(), QStringLiteral("Rice|kg|12|12.5|0.5|+4.2%|Over"));
}

void TestRecipes::usageReport_exportReadBackCellByCell()
{
    TestEnv env;
    const MonthEnd m;
    UsageReportPage *page = openReport(env, QDate(2025, 1, 31), QDate(2025, 2, 1));
    QVERIFY(page);
    QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
    // The download runs in the background, so the test waits up to 20 seconds for it to end before
    // looking for the file.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isExporting(), 20000);
    // Exactly one workbook matching the name pattern must have been written to the downloads
    // folder.
    const QStringList files = QDir(env.downloads()).entryList({QStringLiteral("UsageReport_*.xlsx")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QString error;
    const std::optional<xlsx::Book> book = xlsx::readFile(env.downloads() + QLatin1Char('/') + files.first(), &error);
    QVERIFY2(book, qPrintable(error));
    const QList<QVariantList> rows = book->sheets.first().rows();
    // The sheet holds the range, the tolerance, a header, one row per material, an empty row and
    // then the products made without a recipe; percentages are stored unrounded, so oil's is 0.3 /
    // 4.5 * 100, about 6.667, not the 6.7 shown on screen.
    const QList<QVariantList> expected = {
        {QStringLiteral("Usage"), QStringLiteral("31/01/2025 to 01/02/2025")},
        {QStringLiteral("Tolerance %"), 5.0},
        {QStringLiteral("Material"), QStringLiteral("Unit"), QStringLiteral("Expected"), QStringLiteral("Issued"),
         QStringLiteral("Difference"), QStringLiteral("Difference %"), QStringLiteral("Beyond tolerance")},
        {QStringLiteral("Oil"), QStringLiteral("L"), 4.5, 4.8, 0.3, 0.3 / 4.5 * 100, QStringLiteral("Over")},
        {QStringLiteral("Rice"), QStringLiteral("kg"), 36.0, 36.5, 0.5, 0.5 / 36 * 100, QString()},
        {QStringLiteral("Salt"), QStringLiteral("kg"), 0.0, 0.2, 0.2, QString(), QStringLiteral("Over")},
        {QString()},
        {QStringLiteral("Produced without a recipe")},
        {QStringLiteral("Samosa")},
    };
    QCOMPARE(rows.size(), expected.size());
    for (int r = 0; r < rows.size(); ++r) {
        // Only the cells listed for each expected row are checked; a missing cell reads as an
        // invalid QVariant, whose empty text matches an expected empty string.
        for (int c = 0; c < expected[r].size(); ++c) {
            const QVariant want = expected[r][c];
            const QVariant got = rows[r].value(c);
            // Numbers are compared as doubles, where QCOMPARE allows tiny rounding, and everything
            // else as text.
            if (want.typeId() == QMetaType::Double)
                QCOMPARE(got.toDouble(), want.toDouble());
            else
                QCOMPARE(got.toString(), want.toString());
        }
    }
}

CANTEEN_TEST_MAIN(TestRecipes)
#include "tst_recipes.moc"
