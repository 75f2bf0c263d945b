// The materials catalogue: its search rule, and the screen through its real table and dialogs.
#include "support/test_env.h"

#include "core/material_search.h"
#include "database/db_helper.h"
#include "pages/materials_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <memory>

namespace {

// Writes a row straight into the materials table, so a test can seed the catalogue before open();
// the returned id is compared later with the stored id column and with the table's ID cell.
qint64 addMaterial(const QString &name, double qty, const QString &unit)
{
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("unit"), unit}});
}

// Rows in id order, which is insertion order and the reverse of the newest-first order the page
// shows; tests use it to check what really reached the table.
Records stored()
{
    return DBHelper::select(QStringLiteral("SELECT * FROM materials ORDER BY id"));
}

// Keeps the order of the given rows, so comparing with a literal list checks order as well as
// membership.
QStringList names(const Records &rows)
{
    QStringList out;
    for (const Record &r : rows)
        out << textOf(r, QStringLiteral("material"));
    return out;
}

// Reads the display role as text, so quantities come back exactly as the table formats them, e.g.
// "12.50" rather than 12.5.
QString cell(QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

// The edit or delete button of a shown row.
QToolButton *actionButton(MaterialsPage *page, int row, const QString &name)
{
    // The buttons are not model data but a widget placed on the ActionsColumn cell, so they are
    // reached through indexWidget and then picked out by name inside that holder.
    QWidget *holder = page->table()->indexWidget(page->table()->model()->index(row, MaterialsPage::ActionsColumn));
    return namedChild<QToolButton>(holder, name);
}

} // namespace

// Drives the materials page through real clicks and key presses against the database that TestEnv
// sets up, next to one direct check of the search rule.
class TestMaterials : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after every test function and every data row, so each
    // case starts with an empty catalogue; the add cases rely on this when they expect exactly one
    // stored row.
    void init();
    void cleanup();

    void searchRule_data();
    void searchRule();

    void emptyCatalogue_saysNoMaterialsFound();
    void listsNewestFirstWithTwoDecimalQty();
    void search_narrowsAndEveryLoadShowsAllAgain();
    void add_storesTrimmedTextsAndLenientQty_data();
    void add_storesTrimmedTextsAndLenientQty();
    void add_withoutNameOrUnitWarnsAndKeepsDialog_data();
    void add_withoutNameOrUnitWarnsAndKeepsDialog();
    void add_pressedTwiceStoresOnce();
    void edit_startsFromRowAndStoresSameValuesUnchanged();
    void cancelOrClickOutside_storesNothing();
    void delete_asksThenRemovesAndLeavesPurchaseLines();
    void failedWrite_keepsDialogAndSaysWhy();
    void actionButtons_reachedByKeyboardAndNamedAsTheirTooltips();

private:
    // Opens the page on whatever rows the test has already seeded, so seeding must come first.
    void open();
    void fill(const QString &name, const QString &qty, const QString &unit);
    // Messages the window has shown to the user; an empty list after an action means it succeeded
    // without a notice.
    QStringList notes() const { return TestEnv::notifications(m_window); }

    // Owns the environment for one case; the page and window pointers below are reached through it
    // and are only used while it lives.
    std::unique_ptr<TestEnv> m_env;
    MaterialsPage *m_page = nullptr;
    Navigator *m_window = nullptr;
};

void TestMaterials::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestMaterials::cleanup()
{
    // The raw pointers are cleared before the environment goes, so no later case can reach widgets
    // torn down with it.
    m_page = nullptr;
    m_window = nullptr;
    m_env.reset();
}

void TestMaterials::open()
{
    // The page is created only here, after seeding, so its first load includes the seeded rows.
    m_page = new MaterialsPage;
    m_window = m_env->window(m_page);
    // Only a warning: a window slow to show does not fail the case by itself, the checks that
    // follow do.
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("window not exposed");
    // Polls until the page has loaded as many materials as the table holds, so the checks after it
    // do not run ahead of the load.
    QTRY_COMPARE(m_page->allMaterials().size(), stored().size());
}

void TestMaterials::fill(const QString &name, const QString &qty, const QString &unit)
{
    // Each field is cleared and typed into with real key events, so the page sees the same edits a
    // user makes; an empty string leaves the field cleared.
    for (auto [field, text] : {std::pair{m_page->materialField(), name}, std::pair{m_page->qtyField(), qty},
                               std::pair{m_page->unitField(), unit}}) {
        // Select all then Backspace removes text left from an earlier fill or from the row being
        // edited.
        field->edit()->selectAll();
        QTest::keyClick(field->edit(), Qt::Key_Backspace);
        QTest::keyClicks(field->edit(), text);
    }
}

// The rule checked here: empty or all-blank text shows every material; any other text is matched
// case-insensitively, as typed and not trimmed, inside the name, the unit or the quantity written
// as a real (12.0 as "12.0", 112.5 as "112.5").
void TestMaterials::searchRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    const QStringList all = {"Tea", "Rice 5 kg", "Pack 12", "Oil", "KG Salt", "Sugar"};
    QTest::newRow("kg in name or unit, any case") << "kg" << QStringList{"Tea", "Rice 5 kg", "KG Salt", "Sugar"};
    QTest::newRow("typed in capitals") << "KG" << QStringList{"Tea", "Rice 5 kg", "KG Salt", "Sugar"};
    // "12" hits "Pack 12" by name, Oil because "112.5" contains it and Sugar because "12.0" does;
    // Pack's own quantity "1.0" does not.
    QTest::newRow("number inside quantity or name") << "12" << QStringList{"Pack 12", "Oil", "Sugar"};
    QTest::newRow("quantity as a real") << "2.0" << QStringList{"Rice 5 kg", "Sugar"};
    // With the blank kept, " kg" matches only "Rice 5 kg": "KG Salt" starts with the letters and
    // the units "Kg" and "kg" have no blank before them.
    QTest::newRow("leading blank counts") << " kg" << QStringList{"Rice 5 kg"};
    QTest::newRow("blanks only show all") << "   " << all;
    QTest::newRow("empty shows all") << "" << all;
    QTest::newRow("no match") << "ghee" << QStringList{};
}

// Calls the search rule directly, without the page, and turns the indexes it returns back into
// names.
void TestMaterials::searchRule()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    // Newest first, as loaded.
    const Records all = {
        {{"id", 6}, {"material", "Tea"}, {"qty", 0.5}, {"unit", "Kg"}},
        {{"id", 5}, {"material", "Rice 5 kg"}, {"qty", 2.0}, {"unit", "bag"}},
        {{"id", 4}, {"material", "Pack 12"}, {"qty", 1.0}, {"unit", "pcs"}},
        {{"id", 3}, {"material", "Oil"}, {"qty", 112.5}, {"unit", "L"}},
        {{"id", 2}, {"material", "KG Salt"}, {"qty", 3.0}, {"unit", "packet"}},
        {{"id", 1}, {"material", "Sugar"}, {"qty", 12.0}, {"unit", "kg"}},
    };
    QStringList got;
    // The indexes are positions in the given list and come in list order, so the expected lists
    // stay newest first.
    for (int i : materialsearch::shown(all, typed))
        got << textOf(all.at(i), QStringLiteral("material"));
    QCOMPARE(got, shown);
}

// The empty state: the placeholder label is visible and the five column headings are still shown.
void TestMaterials::emptyCatalogue_saysNoMaterialsFound()
{
    open();
    QVERIFY(m_page->showsEmptyText());
    const auto labels = m_page->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->isVisible() && l->text() == QLatin1String("No materials found");
    }));
    QAbstractItemModel *model = m_page->table()->model();
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings << model->headerData(c, Qt::Horizontal).toString();
    // Actions is the fifth heading; its cells hold the edit and delete buttons rather than text.
    QCOMPARE(headings, (QStringList{"ID", "Material", "Qty", "Unit", "Actions"}));
}

void TestMaterials::listsNewestFirstWithTwoDecimalQty()
{
    // Inserted as Rice, Milk, Eggs, so the view lists Eggs, Milk, Rice.
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 12.5, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Milk"), 0.125, QStringLiteral("L"));
    addMaterial(QStringLiteral("Eggs"), -3, QStringLiteral("tray"));
    open();
    QVERIFY(!m_page->showsEmptyText());
    QTableView *t = m_page->table();
    QCOMPARE(t->model()->rowCount(), 3);
    QCOMPARE(cell(t, 0, MaterialsPage::MaterialColumn), QStringLiteral("Eggs"));
    // Every quantity gets two decimals: -3 becomes "-3.00", 0.125 becomes "0.13" (rounded, not
    // cut) and 12.5 becomes "12.50".
    QCOMPARE(cell(t, 0, MaterialsPage::QtyColumn), QStringLiteral("-3.00"));
    QCOMPARE(cell(t, 1, MaterialsPage::QtyColumn), QStringLiteral("0.13"));
    QCOMPARE(cell(t, 2, MaterialsPage::IdColumn), QString::number(rice));
    QCOMPARE(cell(t, 2, MaterialsPage::MaterialColumn), QStringLiteral("Rice"));
    QCOMPARE(cell(t, 2, MaterialsPage::QtyColumn), QStringLiteral("12.50"));
    QCOMPARE(cell(t, 2, MaterialsPage::UnitColumn), QStringLiteral("kg"));
}

void TestMaterials::search_narrowsAndEveryLoadShowsAllAgain()
{
    addMaterial(QStringLiteral("Rice"), 12, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Milk"), 4, QStringLiteral("L"));
    addMaterial(QStringLiteral("Sugar"), 112.5, QStringLiteral("kg"));
    open();
    // "KG" matches the unit "kg" of Rice and Sugar in any case; Milk in litres drops out, and
    // Sugar, the newer, comes first.
    QTest::keyClicks(m_page->searchField(), QStringLiteral("KG"));
    QCOMPARE(names(m_page->shownMaterials()), (QStringList{"Sugar", "Rice"}));
    QCOMPARE(m_page->table()->model()->rowCount(), 2);
    // The text is now "KGx", which no name, unit or quantity contains, so the placeholder shows.
    QTest::keyClicks(m_page->searchField(), QStringLiteral("x"));
    QVERIFY(m_page->showsEmptyText());

    // The refresh button shows every material again though the text is still there.
    m_page->searchField()->setText(QStringLiteral("12"));
    // setText narrows just as typing does: "12" is inside Rice's "12.0" and Sugar's "112.5".
    QCOMPARE(names(m_page->shownMaterials()), (QStringList{"Sugar", "Rice"}));
    // Written behind the page's back, so it can only appear after the refresh reloads.
    addMaterial(QStringLiteral("Ghee"), 1, QStringLiteral("kg"));
    QToolButton *refresh = namedChild<QToolButton>(m_page, QStringLiteral("Refresh"));
    QVERIFY(refresh);
    QCOMPARE(refresh->toolTip(), QStringLiteral("Refresh (F5)")); // the tooltip tells the key
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(m_page->searchField()->text(), QStringLiteral("12"));
    // A reload drops the narrowing though the search text stays: all four show, newest first, Milk
    // among them.
    QCOMPARE(names(m_page->shownMaterials()), (QStringList{"Ghee", "Sugar", "Milk", "Rice"}));
    // The next change of the text narrows again.
    QTest::keyClick(m_page->searchField(), Qt::Key_Backspace);
    QCOMPARE(names(m_page->shownMaterials()), (QStringList{"Ghee", "Sugar", "Rice"})); // 1.0, 112.5, 12.0
    // The text becomes "112", which only Sugar's 112.5 contains.
    QTest::keyClicks(m_page->searchField(), QStringLiteral("12"));
    QCOMPARE(names(m_page->shownMaterials()), (QStringList{"Sugar"}));
}

// Texts are trimmed before storing, and the quantity is never refused: text that does not read as
// a number with a dot for decimals, such as "abc", "" or "2,5", stores 0, while sign, fraction,
// surrounding blanks and exponents ("1e2" gives 100) are read.
void TestMaterials::add_storesTrimmedTextsAndLenientQty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<double>("storedQty");
    QTest::addColumn<QString>("storedUnit");
    QTest::newRow("blanks around texts") << "  Basmati Rice " << "25" << " kg  " << "Basmati Rice" << 25.0 << "kg";
    QTest::newRow("letters give 0") << "Salt" << "abc" << "kg" << "Salt" << 0.0 << "kg";
    QTest::newRow("empty gives 0") << "Salt" << "" << "kg" << "Salt" << 0.0 << "kg";
    QTest::newRow("comma is not a number") << "Salt" << "2,5" << "kg" << "Salt" << 0.0 << "kg";
    QTest::newRow("negative and fraction kept") << "Oil" << " -2.5 " << "L" << "Oil" << -2.5 << "L";
    QTest::newRow("exponent") << "Oil" << "1e2" << "L" << "Oil" << 100.0 << "L";
}

void TestMaterials::add_storesTrimmedTextsAndLenientQty()
{
    QFETCH(QString, name);
    QFETCH(QString, qty);
    QFETCH(QString, unit);
    QFETCH(QString, storedName);
    QFETCH(double, storedQty);
    QFETCH(QString, storedUnit);
    open();
    // The add button opens a dialog titled "Add Material" whose save button says "Add"; the edit
    // case checks the other labels.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QVERIFY(m_page->dialog() && m_page->dialog()->isVisible());
    QCOMPARE(m_page->dialog()->windowTitle(), QStringLiteral("Add Material"));
    QCOMPARE(m_page->saveButton()->text(), QStringLiteral("Add"));
    fill(name, qty, unit);
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    // A successful save closes the dialog and clears the page's pointer to it.
    QVERIFY(!m_page->dialog());
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("material").toString(), storedName);
    QCOMPARE(rows[0].value("qty").toDouble(), storedQty);
    QCOMPARE(rows[0].value("unit").toString(), storedUnit);
    // The new row is in the table at once, first because it is the newest.
    QCOMPARE(cell(m_page->table(), 0, MaterialsPage::MaterialColumn), storedName);
    QCOMPARE(notes(), QStringList());
}

void TestMaterials::add_withoutNameOrUnitWarnsAndKeepsDialog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    // Blanks alone count as missing, so the check trims before testing for empty.
    QTest::newRow("no name") << "" << "kg";
    QTest::newRow("blank name") << "   " << "kg";
    QTest::newRow("no unit") << "Rice" << "";
    QTest::newRow("blank unit") << "Rice" << "  ";
}

void TestMaterials::add_withoutNameOrUnitWarnsAndKeepsDialog()
{
    QFETCH(QString, name);
    QFETCH(QString, unit);
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(name, QStringLiteral("5"), unit);
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    // A missing name or unit gives exactly one notice and stores nothing; the dialog stays open
    // with the typed texts untouched, blanks included.
    QCOMPARE(notes(), QStringList{QStringLiteral("Please enter name and unit")});
    QVERIFY(m_page->dialog() && m_page->dialog()->isVisible());
    QCOMPARE(m_page->materialField()->text(), name);
    QCOMPARE(m_page->qtyField()->text(), QStringLiteral("5"));
    QVERIFY(stored().isEmpty());

    // Completed, the same dialog saves.
    fill(QStringLiteral("Rice"), QStringLiteral("5"), QStringLiteral("kg"));
    // The dialog that refused is still the one in use and saves once both texts are given.
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QCOMPARE(stored().size(), 1);
}

void TestMaterials::add_pressedTwiceStoresOnce()
{
    // Seeds a material with the same name the dialog will type, to show names need not be unique.
    addMaterial(QStringLiteral("Rice"), 1, QStringLiteral("kg"));
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    // A name another material has already is accepted.
    fill(QStringLiteral("Rice"), QStringLiteral("5"), QStringLiteral("kg"));
    QPushButton *save = m_page->saveButton();
    // After the first click the dialog is closed, so the second click and the direct call of _save
    // store nothing more: the count stays at two, the seeded row and one new one.
    save->click();
    save->click();
    // Calls the slot by name through the meta-object system, without any widget, as a late signal
    // would.
    QMetaObject::invokeMethod(m_page, "_save");
    QCOMPARE(stored().size(), 2);
    QCOMPARE(names(stored()), (QStringList{"Rice", "Rice"}));
    QCOMPARE(m_page->table()->model()->rowCount(), 2);

    // Enter in the dialog saves as well, and again only once.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("Milk"), QStringLiteral("2"), QStringLiteral("L"));
    // Return in the last field saves like the button; the _save call after it again adds nothing.
    QTest::keyClick(m_page->unitField()->edit(), Qt::Key_Return);
    QMetaObject::invokeMethod(m_page, "_save");
    QCOMPARE(stored().size(), 3);
}

void TestMaterials::edit_startsFromRowAndStoresSameValuesUnchanged()
{
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 12, QStringLiteral("kg"));
    const qint64 milk = addMaterial(QStringLiteral("Milk"), 2.5, QStringLiteral("L"));
    open();
    // Row 1 is Rice, the older row, since the view lists newest first.
    QTest::mouseClick(actionButton(m_page, 1, QStringLiteral("Edit")), Qt::LeftButton);
    QVERIFY(m_page->dialog() && m_page->dialog()->isVisible());
    QCOMPARE(m_page->dialog()->windowTitle(), QStringLiteral("Edit Material"));
    QCOMPARE(m_page->saveButton()->text(), QStringLiteral("Update"));
    QCOMPARE(m_page->materialField()->text(), QStringLiteral("Rice"));
    // The dialog shows the stored quantity with one decimal, "12.0", not the table's "12.00".
    QCOMPARE(m_page->qtyField()->text(), QStringLiteral("12.0"));
    QCOMPARE(m_page->unitField()->text(), QStringLiteral("kg"));
    // Saving untouched values rewrites the same row: same id, name, quantity and unit, and no new
    // row.
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog());
    Records rows = stored();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value("id").toLongLong(), rice);
    QCOMPARE(rows[0].value("material").toString(), QStringLiteral("Rice"));
    QCOMPARE(rows[0].value("qty").toDouble(), 12.0);
    QCOMPARE(rows[0].value("unit").toString(), QStringLiteral("kg"));

    // Editing sets the stock outright and touches no other row.
    QTest::mouseClick(actionButton(m_page, 0, QStringLiteral("Edit")), Qt::LeftButton);
    // The dialog for row 0 is Milk's, with 2.5 as stored.
    QCOMPARE(m_page->qtyField()->text(), QStringLiteral("2.5"));
    fill(QStringLiteral("Toned Milk"), QStringLiteral("7"), QStringLiteral("litre"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    rows = stored();
    // Rows come in id order, so rows[1] is Milk; its id is unchanged and its quantity is now 7,
    // replacing 2.5 rather than adding to it.
    QCOMPARE(rows[1].value("id").toLongLong(), milk);
    QCOMPARE(rows[1].value("material").toString(), QStringLiteral("Toned Milk"));
    QCOMPARE(rows[1].value("qty").toDouble(), 7.0);
    QCOMPARE(rows[0].value("qty").toDouble(), 12.0);
    // Still the first shown row, because editing keeps the id that decides the order.
    QCOMPARE(cell(m_page->table(), 0, MaterialsPage::MaterialColumn), QStringLiteral("Toned Milk"));
}

void TestMaterials::cancelOrClickOutside_storesNothing()
{
    addMaterial(QStringLiteral("Rice"), 12, QStringLiteral("kg"));
    open();
    QTest::mouseClick(actionButton(m_page, 0, QStringLiteral("Edit")), Qt::LeftButton);
    fill(QStringLiteral("Changed"), QStringLiteral("1"), QStringLiteral("g"));
    // Cancel closes the dialog and drops the typed changes; the checks at the end show Rice as it
    // was.
    QTest::mouseClick(m_page->cancelButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog());

    // A new opening starts empty; a click outside it cancels.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    // The add dialog does not carry over values typed into the cancelled edit.
    QVERIFY(m_page->materialField()->text().isEmpty());
    QVERIFY(m_page->qtyField()->text().isEmpty());
    fill(QStringLiteral("Outside"), QStringLiteral("1"), QStringLiteral("kg"));
    QWidget *top = m_page->window();
    // The click goes to the top-level window at the search field's position, mapped into that
    // window's coordinates, so it lands on the page outside the dialog.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, m_page->searchField()->mapTo(top, QPoint(5, 5)));
    // The dialog may close after the click has been handled, so this polls.
    QTRY_VERIFY(!m_page->dialog());
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("material").toString(), QStringLiteral("Rice"));
    QCOMPARE(rows[0].value("unit").toString(), QStringLiteral("kg"));
}

void TestMaterials::delete_asksThenRemovesAndLeavesPurchaseLines()
{
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 12, QStringLiteral("kg"));
    // The inner quotes show how a name is placed in the confirmation text.
    addMaterial(QStringLiteral("Milk \"A2\""), 2, QStringLiteral("L"));
    // A purchase line pointing at Rice, to show that deleting a material leaves such lines alone.
    const qint64 purchase = DBHelper::insertPurchase({{QStringLiteral("supplier_name"), QStringLiteral("Patil")},
                                                      {QStringLiteral("contact_no"), QString()},
                                                      {QStringLiteral("date"), QStringLiteral("05/03/2025")}});
    DBHelper::insertPurchaseItem({{QStringLiteral("purchase_id"), purchase},
                                  {QStringLiteral("material_id"), rice},
                                  {QStringLiteral("qty"), 5.0},
                                  {QStringLiteral("unit"), QStringLiteral("kg")}});
    open();

    // Row 0 is Milk "A2", the newest.
    QTest::mouseClick(actionButton(m_page, 0, QStringLiteral("Delete")), Qt::LeftButton);
    QVERIFY(m_page->confirmation() && m_page->confirmation()->isVisible());
    QCOMPARE(m_page->confirmation()->windowTitle(), QStringLiteral("Delete Material"));
    // The name is put between quotes as it stands, its own quotes left unescaped.
    QCOMPARE(m_page->confirmation()->findChild<QLabel *>(QStringLiteral("question"))->text(),
             QStringLiteral("Are you sure you want to delete \"Milk \"A2\"\"?"));
    QPushButton *cancel = nullptr;
    // Cancel is picked out among the confirmation's buttons by its text.
    for (QPushButton *b : m_page->confirmation()->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Cancel"))
            cancel = b;
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Cancel closes the confirmation and deletes nothing; both rows remain.
    QTRY_VERIFY(!m_page->confirmation());
    QCOMPARE(stored().size(), 2);

    // Row 1 is Rice, the older row.
    QTest::mouseClick(actionButton(m_page, 1, QStringLiteral("Delete")), Qt::LeftButton);
    QCOMPARE(m_page->confirmation()->findChild<QLabel *>(QStringLiteral("question"))->text(),
             QStringLiteral("Are you sure you want to delete \"Rice\"?"));
    QPushButton *confirm = m_page->confirmButton();
    QCOMPARE(confirm->text(), QStringLiteral("Delete"));
    // The first click deletes; the checks below show exactly one row gone despite the second
    // click.
    confirm->click();
    confirm->click(); // pressed again before it closed: nothing more happens
    QTRY_VERIFY(!m_page->confirmation());
    QCOMPARE(names(stored()), QStringList{"Milk \"A2\""});
    QCOMPARE(names(m_page->shownMaterials()), QStringList{"Milk \"A2\""});
    // A successful delete shows no notice.
    QCOMPARE(notes(), QStringList());
    // The purchase line still names the deleted material's id.
    const Records lines = DBHelper::select(QStringLiteral("SELECT * FROM purchase_items"));
    QCOMPARE(lines.size(), 1);
    // No cascade: the line keeps Rice's id and quantity though no material has that id any more.
    QCOMPARE(lines[0].value("material_id").toLongLong(), rice);
    QCOMPARE(lines[0].value("qty").toDouble(), 5.0);
}

void TestMaterials::failedWrite_keepsDialogAndSaysWhy()
{
    addMaterial(QStringLiteral("Rice"), 12, QStringLiteral("kg"));
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("Milk"), QStringLiteral("2"), QStringLiteral("L"));
    // Renaming the table away makes the insert fail while the page's loaded list stays as it was.
    DBHelper::exec(QStringLiteral("ALTER TABLE materials RENAME TO materials_away"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    // On failure the dialog stays open with the typed texts, one notice starting "Failed: " says
    // why, and the table keeps its single row.
    QVERIFY(m_page->dialog() && m_page->dialog()->isVisible());
    QCOMPARE(m_page->materialField()->text(), QStringLiteral("Milk"));
    QCOMPARE(notes().size(), 1);
    // The notice is printed if the check fails, so the reason shows in the test log.
    QVERIFY2(notes().first().startsWith(QStringLiteral("Failed: ")), qPrintable(notes().first()));
    QCOMPARE(m_page->table()->model()->rowCount(), 1);

    // With the table back under its name, pressing save again on the same dialog stores the kept
    // values.
    DBHelper::exec(QStringLiteral("ALTER TABLE materials_away RENAME TO materials"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog());
    // In id order: the seeded Rice, then Milk.
    QCOMPARE(names(stored()), (QStringList{"Rice", "Milk"}));
    QCOMPARE(m_page->table()->model()->rowCount(), 2);
}

void TestMaterials::actionButtons_reachedByKeyboardAndNamedAsTheirTooltips()
{
    addMaterial(QStringLiteral("Rice"), 12, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Milk"), 2, QStringLiteral("L"));
    open();
    // Every button in both rows has a tooltip equal to its name, an accessible name equal to that
    // tooltip, and takes focus from Tab.
    for (int row = 0; row < 2; ++row) {
        for (const QString &name : {QStringLiteral("Edit"), QStringLiteral("Delete")}) {
            QToolButton *b = actionButton(m_page, row, name);
            QVERIFY(b);
            QCOMPARE(b->toolTip(), name);
            QCOMPARE(b->accessibleName(), b->toolTip());
            QVERIFY(b->focusPolicy() & Qt::TabFocus);
        }
    }
    // From "Add", Tab goes to "Low Stock", then walks the buttons row by row, and Space presses
    // the one in focus.
    m_window->activateWindow();
    // The window is activated first so the focus set here is keyboard focus that each Tab then
    // moves.
    m_page->addButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Low Stock comes straight after Add in the tab order, before the table's buttons.
    QCOMPARE(QApplication::focusWidget(), m_page->lowStockButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), actionButton(m_page, 0, QStringLiteral("Edit")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), actionButton(m_page, 0, QStringLiteral("Delete")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), actionButton(m_page, 1, QStringLiteral("Edit")));
    // Space presses row 1's Edit, which opens the dialog on Rice, the older row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(m_page->dialog() && m_page->dialog()->isVisible());
    QCOMPARE(m_page->materialField()->text(), QStringLiteral("Rice"));
}

CANTEEN_TEST_MAIN(TestMaterials)
#include "tst_materials.moc"
