// The product catalogue through its real table and dialog.
#include "support/engine_statements.h"
#include "support/test_env.h"

#include "database/db_helper.h"
#include "pages/product_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"

#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableView>
#include <memory>

namespace {

qint64 addProduct(const QString &name, double qty, double price)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

QString cell(QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

Records stored()
{
    return DBHelper::select(QStringLiteral("SELECT * FROM products ORDER BY id"));
}

} // namespace

class TestProductCatalogue : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyCatalogue_showsHeadingsOnly();
    void add_storesAndListsNewestFirst();
    void add_readsNumbersLeniently_data();
    void add_readsNumbersLeniently();
    void edit_fillsFromRowAndSavesUnchangedValues();
    void edit_changesOnlyThatProduct();
    void delete_removesAtOnce();
    void save_pressedTwiceStoresOnce();
    void cancel_changesNothing();
    void failedWrite_keepsDialogOpen();
    void name_limitKeepsWholeCharactersAndStoresValidText_data();
    void name_limitKeepsWholeCharactersAndStoresValidText();

private:
    ProductPage *open();
    void clickAction(int row, bool remove);
    void fill(const QString &name, const QString &qty, const QString &price);

    std::unique_ptr<TestEnv> m_env;
    ProductPage *m_page = nullptr;
};

void TestProductCatalogue::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestProductCatalogue::cleanup()
{
    m_page = nullptr;
    m_env.reset();
}

ProductPage *TestProductCatalogue::open()
{
    m_page = new ProductPage;
    Navigator *nav = m_env->window(m_page);
    if (!QTest::qWaitForWindowExposed(nav))
        qWarning("window not exposed");
    return m_page;
}

// The actions cell holds no child buttons, so this asks the page where its edit or delete area
// lies within the cell rectangle the view reports. It then clicks that area's centre on the
// viewport, because visualRect is given in viewport coordinates.
void TestProductCatalogue::clickAction(int row, bool remove)
{
    QTableView *table = m_page->table();
    const QRect cellRect = table->visualRect(table->model()->index(row, ProductPage::ActionsColumn));
    const QRect button = remove ? ProductPage::deleteButtonRect(cellRect) : ProductPage::editButtonRect(cellRect);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());
}

// Each field is emptied by selecting all and pressing Backspace, then filled by typed key events,
// so the field's own input handling runs as it would for the operator. Typing an empty string just
// leaves the field empty.
void TestProductCatalogue::fill(const QString &name, const QString &qty, const QString &price)
{
    for (auto [field, text] : {std::pair{m_page->nameField(), name}, std::pair{m_page->qtyField(), qty},
                               std::pair{m_page->priceField(), price}}) {
        field->edit()->selectAll();
        QTest::keyClick(field->edit(), Qt::Key_Backspace);
        QTest::keyClicks(field->edit(), text);
    }
}

// A fresh environment has no products, so the model has no rows, but all six headings must still
// be there in this order.
void TestProductCatalogue::emptyCatalogue_showsHeadingsOnly()
{
    open();
    QAbstractItemModel *model = m_page->table()->model();
    QCOMPARE(model->rowCount(), 0);
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{QStringLiteral("ID"), QStringLiteral("Product Name"), QStringLiteral("Qty"),
                                    QStringLiteral("Price"), QStringLiteral("Actions"), QStringLiteral("Recipe")}));
}

// Samosa is written before open() so that the page finds it when it loads. The dialog then adds a
// second, newer product.
void TestProductCatalogue::add_storesAndListsNewestFirst()
{
    addProduct(QStringLiteral("Samosa"), 20, 15);
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QVERIFY(m_page->dialog()->isVisible());
    QCOMPARE(m_page->dialog()->windowTitle(), QStringLiteral("Add Product"));
    QVERIFY(m_page->nameField()->text().isEmpty());
    fill(QStringLiteral("Masala Tea"), QStringLiteral("12"), QStringLiteral("12.5"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);

    QVERIFY(!m_page->dialog()->isVisible());
    QTableView *table = m_page->table();
    QCOMPARE(table->model()->rowCount(), 2);
    const Records rows = stored();
    // The table lists the highest id first, while stored() sorts by ascending id, so table row 0
    // must match rows[1], the product just saved.
    QCOMPARE(cell(table, 0, ProductPage::IdColumn), rows[1].value(QStringLiteral("id")).toString());
    QCOMPARE(cell(table, 0, ProductPage::NameColumn), QStringLiteral("Masala Tea"));
    // Quantity is shown with one decimal and price with two, so 12 appears as "12.0" and 12.5 as
    // "12.50", although the stored values are the plain numbers.
    QCOMPARE(cell(table, 0, ProductPage::QtyColumn), QStringLiteral("12.0"));
    QCOMPARE(cell(table, 0, ProductPage::PriceColumn), QStringLiteral("12.50"));
    QCOMPARE(cell(table, 1, ProductPage::NameColumn), QStringLiteral("Samosa"));
    QCOMPARE(rows[1].value(QStringLiteral("qty")).toDouble(), 12.0);
    QCOMPARE(rows[1].value(QStringLiteral("price")).toDouble(), 12.5);

    // Opening "Add Product" again starts empty.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QVERIFY(m_page->nameField()->text().isEmpty());
    QVERIFY(m_page->priceField()->text().isEmpty());
}

// Each row gives the typed name, quantity and price, the numbers expected in the table row, and
// the texts expected in the grid. Text that cannot be read as a number becomes 0 instead of
// blocking the save.
void TestProductCatalogue::add_readsNumbersLeniently_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("storedQty");
    QTest::addColumn<double>("storedPrice");
    QTest::addColumn<QString>("shownQty");
    QTest::addColumn<QString>("shownPrice");
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << 0.0 << 0.0 << "0.0"
                               << "0.00";
    QTest::newRow("comma is not a number") << "Vada"
                                           << "2"
                                           << "12,5" << 2.0 << 0.0 << "2.0"
                                           << "0.00";
    QTest::newRow("negatives kept") << "Vada"
                                    << "-3"
                                    << "-3" << -3.0 << -3.0 << "-3.0"
                                    << "-3.00";
    // Blanks around a number are ignored and exponent notation is read, so "1e2" is stored as 100
    // and shown as "100.00".
    QTest::newRow("blanks, fraction and exponent") << "Vada"
                                                   << " 2.5 "
                                                   << "1e2" << 2.5 << 100.0 << "2.5"
                                                   << "100.00";
    QTest::newRow("letters give 0") << "Vada"
                                    << "abc"
                                    << "ten" << 0.0 << 0.0 << "0.0"
                                    << "0.00";
    // Unlike the numbers, the name is not trimmed: the blanks reach both the database and the
    // table cell.
    QTest::newRow("name kept with its blanks") << " Vada  "
                                               << "1"
                                               << "1" << 1.0 << 1.0 << "1.0"
                                               << "1.00";
}

// A new environment per row means the catalogue starts empty, so the single stored row and table
// row 0 are exactly what this dialog saved.
void TestProductCatalogue::add_readsNumbersLeniently()
{
    QFETCH(QString, name);
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(double, storedQty);
    QFETCH(double, storedPrice);
    QFETCH(QString, shownQty);
    QFETCH(QString, shownPrice);
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(name, qty, price);
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("product_name")).toString(), name);
    QCOMPARE(rows[0].value(QStringLiteral("qty")).toDouble(), storedQty);
    QCOMPARE(rows[0].value(QStringLiteral("price")).toDouble(), storedPrice);
    QCOMPARE(cell(m_page->table(), 0, ProductPage::NameColumn), name);
    QCOMPARE(cell(m_page->table(), 0, ProductPage::QtyColumn), shownQty);
    QCOMPARE(cell(m_page->table(), 0, ProductPage::PriceColumn), shownPrice);
}

// The product is stored with price 12 and quantity 2.5. The dialog shows these as "12.0" and
// "2.5". Saving them untouched must update the same id, not insert a copy, and must leave the
// numbers unchanged.
void TestProductCatalogue::edit_fillsFromRowAndSavesUnchangedValues()
{
    const qint64 id = addProduct(QStringLiteral("Samosa"), 2.5, 12);
    open();
    clickAction(0, /*remove=*/false);
    QVERIFY(m_page->dialog()->isVisible());
    QCOMPARE(m_page->dialog()->windowTitle(), QStringLiteral("Edit Product"));
    QCOMPARE(m_page->nameField()->text(), QStringLiteral("Samosa"));
    QCOMPARE(m_page->qtyField()->text(), QStringLiteral("2.5"));
    QCOMPARE(m_page->priceField()->text(), QStringLiteral("12.0"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog()->isVisible());
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("id")).toLongLong(), id);
    QCOMPARE(rows[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Samosa"));
    QCOMPARE(rows[0].value(QStringLiteral("qty")).toDouble(), 2.5);
    QCOMPARE(rows[0].value(QStringLiteral("price")).toDouble(), 12.0);
}

// Two products exist, so the edit must touch only the row it was opened from.
void TestProductCatalogue::edit_changesOnlyThatProduct()
{
    const qint64 samosa = addProduct(QStringLiteral("Samosa"), 20, 15);
    const qint64 tea = addProduct(QStringLiteral("Masala Tea"), 40, 12);
    open();
    // Row 1 is the older Samosa; Enter on a selected row opens it as well.
    m_page->table()->setFocus();
    // Tea has the higher id and so sits in row 0. Row 1 is Samosa, and the current index must be
    // set on it before Return opens the editor.
    m_page->table()->setCurrentIndex(m_page->table()->model()->index(1, ProductPage::NameColumn));
    QTest::keyClick(m_page->table(), Qt::Key_Return);
    QVERIFY(m_page->dialog()->isVisible());
    QCOMPARE(m_page->nameField()->text(), QStringLiteral("Samosa"));
    fill(QStringLiteral("Samosa Large"), QStringLiteral("18"), QStringLiteral("20"));
    // Return in the last field saves, like the Save button.
    QTest::keyClick(m_page->priceField()->edit(), Qt::Key_Return); // Enter saves
    QVERIFY(!m_page->dialog()->isVisible());

    const Records rows = stored();
    QCOMPARE(rows.size(), 2);
    // The edited product keeps its id, and the table still shows it in row 1, because the order
    // follows id and not the time of the last change.
    QCOMPARE(rows[0].value(QStringLiteral("id")).toLongLong(), samosa);
    QCOMPARE(rows[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Samosa Large"));
    QCOMPARE(rows[0].value(QStringLiteral("price")).toDouble(), 20.0);
    QCOMPARE(rows[1].value(QStringLiteral("id")).toLongLong(), tea);
    QCOMPARE(rows[1].value(QStringLiteral("product_name")).toString(), QStringLiteral("Masala Tea"));
    QCOMPARE(cell(m_page->table(), 1, ProductPage::NameColumn), QStringLiteral("Samosa Large"));
    QCOMPARE(cell(m_page->table(), 1, ProductPage::PriceColumn), QStringLiteral("20.00"));
}

// Deleting asks nothing: one click on the delete area of row 1 removes Samosa from both the table
// and the database.
void TestProductCatalogue::delete_removesAtOnce()
{
    addProduct(QStringLiteral("Samosa"), 20, 15);
    const qint64 tea = addProduct(QStringLiteral("Masala Tea"), 40, 12);
    open();
    clickAction(1, /*remove=*/true); // Samosa, no question asked
    QCOMPARE(m_page->table()->model()->rowCount(), 1);
    QCOMPARE(cell(m_page->table(), 0, ProductPage::NameColumn), QStringLiteral("Masala Tea"));
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("id")).toLongLong(), tea);
    // Deleting never needs the dialog, so it may not exist yet. Both a missing dialog and a hidden
    // one pass.
    QVERIFY(!m_page->dialog() || !m_page->dialog()->isVisible());
}

// Several save requests for one opening of the dialog must store a single product. A later opening
// must be able to save again.
void TestProductCatalogue::save_pressedTwiceStoresOnce()
{
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("Samosa"), QStringLiteral("5"), QStringLiteral("15"));
    // A double press, then Enter, all before the dialog could be seen closing.
    m_page->saveButton()->click();
    m_page->saveButton()->click();
    QTest::keyClick(m_page->priceField()->edit(), Qt::Key_Return);
    QMetaObject::invokeMethod(m_page, "_saveForm");
    QCOMPARE(stored().size(), 1);
    QCOMPARE(m_page->table()->model()->rowCount(), 1);

    // The next opening saves again, once.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("Tea"), QStringLiteral("5"), QStringLiteral("10"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QCOMPARE(stored().size(), 2);
}

// Cancel, Escape and a click outside the dialog each close it without writing. Samosa keeps its
// stored name and quantity.
void TestProductCatalogue::cancel_changesNothing()
{
    addProduct(QStringLiteral("Samosa"), 20, 15);
    open();
    clickAction(0, /*remove=*/false);
    fill(QStringLiteral("Changed"), QStringLiteral("1"), QStringLiteral("1"));
    QTest::mouseClick(m_page->cancelButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog()->isVisible());
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("New"), QStringLiteral("1"), QStringLiteral("1"));
    QTest::keyClick(m_page->nameField()->edit(), Qt::Key_Escape);
    QVERIFY(!m_page->dialog()->isVisible());
    // This click comes after Escape has closed the dialog with "New" still typed. The final count
    // of one row shows that it saved nothing.
    m_page->saveButton()->click(); // a stray press after closing stores nothing
    // A click outside the dialog cancels it too.
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("Outside"), QStringLiteral("1"), QStringLiteral("1"));
    QVERIFY(m_page->dialog()->isVisible());
    // Through the window, as the system delivers a real click.
    QWidget *top = m_page->window();
    // The click goes to the top-level QWindow at the table point mapped into window coordinates,
    // so it passes through the window system path instead of a single widget. QTRY_VERIFY then
    // processes events until the dialog has closed.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, m_page->table()->viewport()->mapTo(top, QPoint(5, 5)));
    QTRY_VERIFY(!m_page->dialog()->isVisible());
    const Records rows = stored();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Samosa"));
    QCOMPARE(rows[0].value(QStringLiteral("qty")).toDouble(), 20.0);
}

// Renaming the products table makes the save fail while the dialog is open. The dialog must stay
// open with its input and an enabled Save button, and the table must still show only Samosa.
void TestProductCatalogue::failedWrite_keepsDialogOpen()
{
    addProduct(QStringLiteral("Samosa"), 20, 15);
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("Tea"), QStringLiteral("5"), QStringLiteral("10"));
    // Make the write fail: the table disappears under the screen.
    DBHelper::exec(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(m_page->dialog()->isVisible());
    QCOMPARE(m_page->nameField()->text(), QStringLiteral("Tea"));
    QVERIFY(m_page->saveButton()->isEnabled());
    QCOMPARE(m_page->table()->model()->rowCount(), 1);

    // Once the database is back, the same dialog saves.
    DBHelper::exec(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog()->isVisible());
    QCOMPARE(stored().size(), 2);
    QCOMPARE(m_page->table()->model()->rowCount(), 2);
}

void TestProductCatalogue::name_limitKeepsWholeCharactersAndStoresValidText_data()
{
    // The name takes 200 characters. What the operator adds at the end comes as a keyboard or an
    // input method delivers a character (one key event with its whole text), or pasted.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("kept");
    const QString letters199 = QStringLiteral("a").repeated(199);
    const QString grin = QStringLiteral("\U0001F600");            // one character in two UTF-16 units
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // thumbs up with a skin tone: two
    const QString flag = QStringLiteral("\U0001F1EE\U0001F1F3");  // two regional letters: one flag
    const QString accented = QStringLiteral("e\u0301");           // e and a combining accent
    // 199 letters plus one emoji give 200 code points (201 UTF-16 units), so the emoji fits whole,
    // whether typed or pasted.
    QTest::newRow("emoji in the last place, typed") << letters199 << grin << false << letters199 + grin;
    QTest::newRow("emoji in the last place, pasted") << letters199 << grin << true << letters199 + grin;
    // These additions are two code points each, and only one place is free. The limit drops the
    // whole sequence instead of keeping its first code point, so only the 199 letters remain.
    QTest::newRow("emoji with modifier one short, typed") << letters199 << thumb << false << letters199;
    QTest::newRow("flag one short, pasted") << letters199 << flag << true << letters199;
    QTest::newRow("accent one short, pasted") << letters199 << accented << true << letters199;
    // With 198 letters, three emoji would make 201 code points. Only two fit, and each is kept
    // whole, never a lone surrogate.
    QTest::newRow("paste past the limit") << QStringLiteral("b").repeated(198) << grin.repeated(3) << true
                                          << QStringLiteral("b").repeated(198) + grin.repeated(2);
    // Pasting 300 emoji into an empty field keeps 200 of them, which is 400 UTF-16 units, so the
    // limit counts code points, not UTF-16 units.
    QTest::newRow("paste of 300 emoji") << QString() << grin.repeated(300) << true << grin.repeated(200);
}

void TestProductCatalogue::name_limitKeepsWholeCharactersAndStoresValidText()
{
    QFETCH(QString, before);
    QFETCH(QString, added);
    QFETCH(bool, pasted);
    QFETCH(QString, kept);
    open();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    fill(QStringLiteral("x"), QStringLiteral("5"), QStringLiteral("10"));
    QLineEdit *name = m_page->nameField()->edit();
    name->selectAll();
    // fill() put "x" in the name, so the name is cleared here before the row's starting text is
    // typed.
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, before);
    if (pasted) {
        QGuiApplication::clipboard()->setText(added);
        // Ctrl+V pastes the clipboard text into the name field in a single insertion.
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    } else {
        // Key_unknown with the whole added text sends one key event carrying all of it, as an
        // input method would. The field must accept or refuse that text as a unit.
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, added, Qt::NoModifier);
    }
    QCOMPARE(name->text(), kept);
    // Full, or one short with the character left out: either way the field says why.
    auto *note = m_page->nameField()->findChild<QLabel *>(QStringLiteral("fieldLimit"));
    // The child label named "fieldLimit" must be visible in every row, both when the field is full
    // and when the added character was dropped.
    QVERIFY(note && note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("At most 200 characters"));

    QTest::mouseClick(m_page->saveButton(), Qt::LeftButton);
    QVERIFY(!m_page->dialog()->isVisible());
    // What is stored is valid UTF-8, read back as another program reads it, and is what was kept.
    const auto row =
        DBHelper::selectOne(QStringLiteral("SELECT ") + EngineStatements::storedBytes(QStringLiteral("product_name"))
                            + QStringLiteral(" AS bytes, length(product_name) AS n FROM products"));
    QVERIFY(row);
    const QByteArray bytes = row->value(QStringLiteral("bytes")).toByteArray();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // A stateless decoder reports any invalid UTF-8 through hasError(). The failure message shows
    // the last 12 bytes in hex.
    QVERIFY2(!utf8.hasError(), bytes.toHex().right(24).constData());
    QCOMPARE(decoded, kept);
    // length() must equal the number of code points kept, as counted by toUcs4().
    QCOMPARE(row->value(QStringLiteral("n")).toInt(), int(kept.toUcs4().size()));
    QCOMPARE(cell(m_page->table(), 0, ProductPage::NameColumn), kept);
}

CANTEEN_TEST_MAIN(TestProductCatalogue)
#include "tst_product_catalogue.moc"
