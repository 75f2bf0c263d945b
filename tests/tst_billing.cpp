// The invoice entry screen through its real widgets: suggestions and keys, bill lines, and the
// save with its stock deduction and print step.
#include "support/exact_text.h"
#include "support/pdf_reader.h"
#include "support/test_env.h"

#include "core/clock.h"
#include "database/db_helper.h"
#include "database/invoice_store.h"
#include "pages/invoice_entry_page.h"
#include "platform/dialogs.h"
#include "platform/print_dialog.h"
#include "platform/settings_store.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QToolButton>
#include <memory>

namespace {

// Inserts one products row and returns the id that DBHelper::insertProduct gives back. The price
// defaults to a null QVariant, so a product can be stored with no price at all;
// addItem_withoutPriceCostsNothing relies on this.
qint64 addProduct(const QString &name, const QVariant &qty, const QVariant &price = QVariant())
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

// Reads a product's current qty straight from the database, bypassing the page. When the row is
// gone it returns an invalid QVariant, so the deleted-product case in submit_refusesWholeBill can
// compare the before and after values directly.
QVariant stockOf(qint64 id)
{
    const auto row = DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {id});
    return row ? row->value(QStringLiteral("qty")) : QVariant();
}

// Counts the rows of a table. The table name is joined into the statement text rather than bound,
// because SQL parameters cannot name a table, so callers pass only the fixed table names used
// below. A COUNT(*) query returns one row, so the result is read without a check.
int countOf(const QString &table)
{
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        ->value(QStringLiteral("n"))
        .toInt();
}

// Reads the application-wide focus widget. Tests use it to see where keyboard focus lands after
// Enter, a click or an added line.
QWidget *focused()
{
    return QApplication::focusWidget();
}

// Looks up a QLabel inside one bill line by its object name and returns its text. A null line or a
// missing label gives an empty string, so a failed comparison prints a readable value.
QString labelIn(QWidget *line, const char *name)
{
    auto *label = line ? line->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QString();
}

// Returns the whole file, or an empty array if it cannot be opened, for example when a cancelled
// or failed print never wrote it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the operator sees: a label whose text reads as markup shows it as markup unless it is
// plain text.
bool showsAsTyped(const QLabel *label)
{
    // A label set to Qt::RichText always fails this check, whatever its text.
    return label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

} // namespace

// Each private slot is one Qt Test function, run in declaration order. init runs before each one
// and cleanup after it. A slot ending in _data supplies the rows for the test function of the same
// name, which reads them with QFETCH.
class TestBilling : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test. It builds a fresh environment, resets the print hooks and inserts
    // the two standard products.
    void init();
    // Runs after every test and drops the environment together with the pointers into it.
    void cleanup();

    // suggestions and keys
    void typing_listsMatchesNewestFirstWithFirstHighlighted();
    void typing_withoutMatchesShowsNoListAndArrowsDoNothing();
    void arrows_clampWithoutWrapping();
    void escape_hidesAndArrowBringsBackFirstRow();
    void enter_picksHighlightedAndMovesToQty();
    void enter_withoutSuggestionsOnlyMovesToQty();
    void keypadEnter_isNotAPick();
    void clickingRow_picksIt();

    // bill lines
    void addItem_ignoresUnusableQuantity_data();
    void addItem_ignoresUnusableQuantity();
    void addItem_findsTrimmedNameAndShowsStoredName();
    void addItem_checksEachLineAgainstWholeStock();
    void addItem_unknownProductKeepsInputs();
    void addItem_withoutPriceCostsNothing();
    void removeItem_updatesTotalAndShowsEmptyBill();
    void removeItem_totalIsTheExactSumOfTheLinesLeft();

    // saving
    void submit_emptyBillSaysSo();
    void submit_savesInvoiceLinesAndDeductsStock();
    void submit_keepsFractionOfStock();
    void save_takesStockAndSumsMoneyAsExactDecimals_data();
    void save_takesStockAndSumsMoneyAsExactDecimals();
    void submit_refusesWholeBill_data();
    void submit_refusesWholeBill();
    void submit_databaseErrorLeavesNoTrace();
    void submit_cancelledPrintStillClearsBill();
    void submit_printFailureKeepsInvoiceAndLines();
    void submit_printerThatCannotOpenIsAFailureNotACancel();
    void submit_afterPrintFailureOnlyPrintsAgain();
    void submit_afterPrintFailureChangedBillIsNewSale();
    void submit_afterPrintFailureNewBillButtonPutsInvoiceAside();
    void submit_secondPressCannotSaveTwice();
    void submit_numbersFollowTheClock();
    void submit_storesThisCounterWithTheBill_data();
    void submit_storesThisCounterWithTheBill();
    void receipt_carriesProfileAndLines();
    void markupInName_showsAsTyped();
    void wholeBill_withoutTheMouse();
    void closing_hidesListAndStopsNotifications();
    void closing_billWithLinesIsOnlyDiscardedWhenConfirmed_data();
    void closing_billWithLinesIsOnlyDiscardedWhenConfirmed();

    // layout
    void hugeTotal_staysClearOfSubmitButton_data();
    void hugeTotal_staysClearOfSubmitButton();

private:
    // Creates the page, shows it in a navigator window and gives focus to the product input. Every
    // test that drives widgets calls this first.
    InvoiceEntryPage *open();
    // Enters one bill line the way an operator would and presses Add with the mouse.
    void ring(const QString &product, const QString &qty);
    // Every notification the navigator has shown so far, in order. Tests compare the whole list,
    // so an unexpected extra notification also fails.
    QStringList notes() const { return TestEnv::notifications(m_nav); }
    // The text of the `index`th bill sent to the printer, read back from the file it printed to.
    QString printedText(qsizetype index) const
    {
        // The PDF's text lines are joined with newlines, so contains() checks can match text on
        // any line of the receipt.
        return PdfReader::textLines(fileBytes(m_printed.at(index).first)).join(QLatin1Char('\n'));
    }

    // Owns the test environment. It is replaced in init and reset in cleanup, so no test sees
    // another test's database or settings.
    std::unique_ptr<TestEnv> m_env;
    // The window that open() wraps the page in. It is null until open() runs and is cleared again
    // in cleanup.
    Navigator *m_nav = nullptr;
    // The page under test, set by open(). The test keeps only this raw pointer; the tests that
    // check deletion hold a QPointer of their own.
    InvoiceEntryPage *m_page = nullptr;
    // Each print dialog opened: the file its printer writes to, and the job's name.
    QList<QPair<QString, QString>> m_printed;
    // The operator at the dialog: true prints, false cancels; it may throw for a dialog that fails.
    std::function<bool()> m_onPrint;
    // Where the chosen printer writes; a folder that does not exist makes a printer that cannot open.
    QString m_printFolder;
    // The id of the first product init inserts: stock 20, price 15.
    qint64 m_samosa = 0;
    // The id of the second product init inserts: stock 40, price 12. It is inserted later, so it
    // counts as newer and comes first in newest-first suggestions.
    qint64 m_tea = 0;
};

void TestBilling::init()
{
    // Each test starts from a new environment, so stock values and invoice counts below start from
    // the values set in this method.
    m_env = std::make_unique<TestEnv>();
    m_printed.clear();
    // By default the operator at the dialog accepts it, so the bill prints.
    m_onPrint = [] { return true; };
    // By default the file printer writes into the environment's home folder, which exists, so
    // printing succeeds.
    m_printFolder = m_env->home();
    // The real printing path, with a file printer in place of the operator's choice.
    PrintDialog::setTestDialog([this](QPrinter &printer) {
        // The file is numbered by how many dialogs have opened so far. The first print goes to
        // bill-0.pdf and the second to bill-1.pdf, so each attempt keeps its own output.
        const QString path = m_printFolder + QStringLiteral("/bill-%1.pdf").arg(m_printed.size());
        // The attempt is recorded before m_onPrint runs, so a cancelled or throwing dialog still
        // counts. Tests use m_printed.size() as the number of print attempts.
        m_printed.append({path, printer.docName()});
        // Returning false stands for the operator cancelling. An exception thrown by m_onPrint
        // leaves the hook before the printer is set up, which stands for a failing dialog.
        if (!m_onPrint())
            return false;
        // The output is PDF so that PdfReader can read the printed text back.
        printer.setOutputFormat(QPrinter::PdfFormat);
        // If m_printFolder does not exist, this file cannot be created, which gives the printer
        // that cannot open used by one test.
        printer.setOutputFileName(path);
        return true;
    });
    // Insertion order decides the newest-first order of suggestions: "sa" lists the tea before
    // this one.
    m_samosa = addProduct(QStringLiteral("Samosa"), 20.0, 15.0);  // older
    m_tea = addProduct(QStringLiteral("Masala Tea"), 40.0, 12.0); // newer
}

void TestBilling::cleanup()
{
    // The raw pointers are cleared before the environment goes, so nothing holds them across
    // tests.
    m_page = nullptr;
    m_nav = nullptr;
    m_env.reset();
}

InvoiceEntryPage *TestBilling::open()
{
    // The page is created bare and handed to the environment's window, which makes it the screen
    // being shown.
    m_page = new InvoiceEntryPage;
    m_nav = m_env->window(m_page);
    m_nav->activateWindow();
    // Key clicks and focus checks need the active window. If the wait times out this only warns,
    // so a later focus assertion is the one that fails.
    if (!QTest::qWaitForWindowActive(m_nav))
        qWarning("window not active");
    // Typing tests start in the product field without clicking it first.
    m_page->productInput()->setFocus();
    return m_page;
}

void TestBilling::ring(const QString &product, const QString &qty)
{
    // Both fields are cleared first: a refused line keeps its inputs, and without the clear the
    // next call would append to the old text.
    m_page->productInput()->clear();
    m_page->qtyInput()->clear();
    // Typing the product refreshes the suggestions, but the line is added with a mouse click on
    // Add, not Enter, so no suggestion is picked and the typed text is what gets looked up.
    QTest::keyClicks(m_page->productInput(), product);
    QTest::keyClicks(m_page->qtyInput(), qty);
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
}

void TestBilling::typing_listsMatchesNewestFirstWithFirstHighlighted()
{
    // This product's name does not contain "sa", so it shows that only matching names are listed.
    addProduct(QStringLiteral("Veg Puff"), 5.0, 18.0);
    open();
    // The uppercase input still matches both lowercase "sa" names, so matching ignores case; the
    // newer tea comes first.
    QTest::keyClicks(m_page->productInput(), QStringLiteral("SA"));
    QCOMPARE(m_page->matches(), (QStringList{QStringLiteral("Masala Tea"), QStringLiteral("Samosa")}));
    QCOMPARE(m_page->highlight(), 0);

    QListView *list = m_page->suggestionList();
    QVERIFY(list->isVisible());
    QAbstractItemModel *rows = list->model();
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("Masala Tea"));
    // The highlighted row is told apart by its background colour and bold font. The next checks
    // show that the other row stays white and not bold.
    QCOMPARE(rows->index(0, 0).data(Qt::BackgroundRole).value<QColor>().rgba(), 0xFFBBDEFBu);
    QVERIFY(rows->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(rows->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    QVERIFY(!rows->index(1, 0).data(Qt::FontRole).value<QFont>().bold());

    // 60 px below the input's top-left, inside the screen, as tall as its rows.
    const QPoint anchor = m_page->productInput()->mapTo(m_page, QPoint(0, 0));
    // The list's rectangle is mapped into page coordinates so it can be compared with the input's
    // position, even though the list is not the input's child.
    const QRect placed(list->mapTo(m_page, QPoint(0, 0)), list->size());
    QCOMPARE(placed.topLeft(), anchor + QPoint(0, 60));
    // As wide as the screen less 32 px allows, within the centred card: the input's width here.
    QVERIFY(list->width() <= m_page->width() - 32);
    QCOMPARE(list->width(), m_page->productInput()->width());
    // Two rows plus the frame on both sides: the list is exactly as tall as its two rows, with no
    // spare space.
    QCOMPARE(list->height(), 2 * list->sizeHintForRow(0) + 2 * list->frameWidth());

    // Each edit recomputes: "sam" leaves one row.
    QTest::keyClick(m_page->productInput(), Qt::Key_M);
    // Typing "m" after "sa" gives "sam", which only one name contains.
    QCOMPARE(m_page->matches(), QStringList{QStringLiteral("Samosa")});
}

void TestBilling::typing_withoutMatchesShowsNoListAndArrowsDoNothing()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("pizza"));
    QVERIFY(m_page->matches().isEmpty());
    QCOMPARE(m_page->highlight(), -1);
    QVERIFY(!m_page->suggestionList()->isVisible());
    // With no matches, Down neither shows a list nor sets a highlight, so the highlight stays -1.
    QTest::keyClick(m_page->productInput(), Qt::Key_Down);
    QCOMPARE(m_page->highlight(), -1);
    QVERIFY(!m_page->suggestionList()->isVisible());
    // Emptying the field removes the list too.
    m_page->productInput()->clear();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("s"));
    QVERIFY(m_page->suggestionList()->isVisible());
    // Backspacing to an empty field clears the matches and hides the list that the single "s" had
    // shown.
    QTest::keyClick(m_page->productInput(), Qt::Key_Backspace);
    QVERIFY(m_page->matches().isEmpty());
    QVERIFY(!m_page->suggestionList()->isVisible());
}

void TestBilling::arrows_clampWithoutWrapping()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("sa"));
    // Three Downs over two rows stop on the last row (index 1) instead of wrapping to 0.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_page->productInput(), Qt::Key_Down);
    QCOMPARE(m_page->highlight(), 1);
    QAbstractItemModel *rows = m_page->suggestionList()->model();
    // The bold font moves with the highlight: row 1 turns bold and row 0 goes back to normal.
    QVERIFY(rows->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!rows->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // Three Ups from row 1 stop at row 0, and the list stays shown.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_page->productInput(), Qt::Key_Up);
    QCOMPARE(m_page->highlight(), 0);
    QVERIFY(m_page->suggestionList()->isVisible());
    // The input still received the keys: the text is untouched and the cursor moved.
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("sa"));
}

void TestBilling::escape_hidesAndArrowBringsBackFirstRow()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("sa"));
    QTest::keyClick(m_page->productInput(), Qt::Key_Down);
    // Escape hides the list and resets the highlight to -1 but keeps the matches; the later check
    // that both names are still listed depends on this.
    QTest::keyClick(m_page->productInput(), Qt::Key_Escape);
    QVERIFY(!m_page->suggestionList()->isVisible());
    QCOMPARE(m_page->highlight(), -1);

    // Down after Escape shows the list again from the first row, not from row 1, which was
    // highlighted before.
    QTest::keyClick(m_page->productInput(), Qt::Key_Down);
    QVERIFY(m_page->suggestionList()->isVisible());
    QCOMPARE(m_page->highlight(), 0);
    QCOMPARE(m_page->matches(), (QStringList{QStringLiteral("Masala Tea"), QStringLiteral("Samosa")}));

    // After a pick the same list comes back from the quantity input on Up.
    QTest::keyClick(m_page->productInput(), Qt::Key_Return);
    QCOMPARE(focused(), m_page->qtyInput());
    QVERIFY(!m_page->suggestionList()->isVisible());
    // Up from the quantity input also brings the list back, with row 0 highlighted and both rows
    // present.
    QTest::keyClick(m_page->qtyInput(), Qt::Key_Up);
    QVERIFY(m_page->suggestionList()->isVisible());
    QCOMPARE(m_page->highlight(), 0);
    QCOMPARE(m_page->suggestionList()->model()->rowCount(), 2);
}

void TestBilling::enter_picksHighlightedAndMovesToQty()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("sa"));
    // Down moves the highlight from the tea (row 0) to the samosa (row 1), so Return picks the
    // second name.
    QTest::keyClick(m_page->productInput(), Qt::Key_Down);
    QTest::keyClick(m_page->productInput(), Qt::Key_Return);
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Samosa"));
    QCOMPARE(focused(), m_page->qtyInput());
    QVERIFY(!m_page->suggestionList()->isVisible());
    // A pick hides the list and resets the highlight to -1.
    QCOMPARE(m_page->highlight(), -1);
    // Picking keeps the matches; only an edit or an added line changes them.
    QCOMPARE(m_page->matches().size(), 2);
}

void TestBilling::enter_withoutSuggestionsOnlyMovesToQty()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("Pizza"));
    // With no matches, Return keeps the typed text as it is, moves to the quantity field and adds
    // nothing to the bill.
    QTest::keyClick(m_page->productInput(), Qt::Key_Return);
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Pizza"));
    QCOMPARE(focused(), m_page->qtyInput());
    QVERIFY(m_page->currentBill().isEmpty());
}

void TestBilling::keypadEnter_isNotAPick()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("sa"));
    QTest::keyClick(m_page->productInput(), Qt::Key_Down);
    QTest::keyClick(m_page->productInput(), Qt::Key_Return); // Samosa, focus in "Qty"
    QTest::keyClick(m_page->qtyInput(), Qt::Key_Down);       // list back, Masala Tea highlighted
    // Enter on the keypad leaves the product unchanged, though the list is shown with the tea
    // highlighted.
    QTest::keyClick(m_page->qtyInput(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Samosa"));
    // The main Return key in the quantity field does pick the highlighted tea.
    QTest::keyClick(m_page->qtyInput(), Qt::Key_Return);
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Masala Tea"));
}

void TestBilling::clickingRow_picksIt()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("sa"));
    QListView *list = m_page->suggestionList();
    // The click lands at the centre of row 1's visual rectangle and is sent to the viewport, the
    // widget that receives a list view's mouse events.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Samosa"));
    QCOMPARE(focused(), m_page->qtyInput());
    QVERIFY(!list->isVisible());
}

void TestBilling::addItem_ignoresUnusableQuantity_data()
{
    // Each row pairs a usable product with a quantity that is not a positive whole number, except
    // the last row, which pairs a valid quantity with a product field of blanks.
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("qty");
    QTest::newRow("fraction") << "Samosa"
                              << "2.5";
    QTest::newRow("zero") << "Samosa"
                          << "0";
    QTest::newRow("negative") << "Samosa"
                              << "-1";
    QTest::newRow("letters") << "Samosa"
                             << "abc";
    QTest::newRow("empty") << "Samosa"
                           << "";
    QTest::newRow("no product") << "  "
                                << "2";
}

// Both the Add click inside ring() and a Return in the quantity field must leave the bill empty
// without a notification.
void TestBilling::addItem_ignoresUnusableQuantity()
{
    QFETCH(QString, product);
    QFETCH(QString, qty);
    open();
    ring(product, qty);
    // Return in the quantity field also tries to add the line, so both ways of adding are checked.
    QTest::keyClick(m_page->qtyInput(), Qt::Key_Return);
    QVERIFY(m_page->currentBill().isEmpty());
    QVERIFY(notes().isEmpty());
    // The rejected quantity stays in its field exactly as typed, so the operator can correct it.
    QCOMPARE(m_page->qtyInput()->text(), qty);
    QVERIFY(m_page->emptyLabel()->isVisible());
}

void TestBilling::addItem_findsTrimmedNameAndShowsStoredName()
{
    open();
    // Surrounding spaces and lowercase still find the product, and the line then carries the
    // stored id and the stored capitalised name.
    ring(QStringLiteral(" samosa "), QStringLiteral("2"));
    QCOMPARE(m_page->currentBill().size(), 1);
    const bill::Line &line = m_page->currentBill().lines().first();
    QCOMPARE(line.productId, m_samosa);
    QCOMPARE(line.productName, QStringLiteral("Samosa"));
    QWidget *shown = m_page->lineWidget(0);
    QCOMPARE(labelIn(shown, "lineTitle"), QStringLiteral("Samosa"));
    // Unit price and line amount are shown with one decimal place and the total with two: 2 × 15
    // gives "₹30.0" on the line and "₹30.00" in the total.
    QCOMPARE(labelIn(shown, "lineDetail"), QStringLiteral("Qty: 2 × ₹15.0"));
    QCOMPARE(labelIn(shown, "lineAmount"), QStringLiteral("₹30.0"));
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹30.00"));
    QVERIFY(!m_page->emptyLabel()->isVisible());
    // Ready for the next line.
    QVERIFY(m_page->productInput()->text().isEmpty());
    QVERIFY(m_page->qtyInput()->text().isEmpty());
    QVERIFY(m_page->matches().isEmpty());
    QCOMPARE(focused(), m_page->productInput());
    QVERIFY(notes().isEmpty());
}

void TestBilling::addItem_checksEachLineAgainstWholeStock()
{
    // The stock is set below 4 but above 3, so the first attempt of 4 is refused while 3 is
    // accepted.
    DBHelper::exec(QStringLiteral("UPDATE products SET qty = 3.7 WHERE id = ?"), {m_samosa});
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("4"));
    // For a stock of 3.7, the refusal message gives 3.
    QCOMPARE(notes(), QStringList{QStringLiteral("Only 3 in stock for Samosa")});
    QVERIFY(m_page->currentBill().isEmpty());
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Samosa"));
    QCOMPARE(m_page->qtyInput()->text(), QStringLiteral("4"));

    // 3 is not more than 3.7, so this line is accepted.
    ring(QStringLiteral("Samosa"), QStringLiteral("3"));
    // Each line on its own against the stock as loaded: a second line of 3 goes on too.
    ring(QStringLiteral("samosa"), QStringLiteral("3"));
    QCOMPARE(m_page->currentBill().size(), 2);
    // Two lines of 3 at 15 each: 6 × 15 = 90.
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹90.00"));
    // The count stays at one: the two accepted lines add no notification of their own.
    QCOMPARE(notes().size(), 1);
}

void TestBilling::addItem_unknownProductKeepsInputs()
{
    open();
    ring(QStringLiteral("Pizza"), QStringLiteral("1"));
    // An unknown name gives one notification and keeps both inputs for correction.
    QCOMPARE(notes(), QStringList{QStringLiteral("Product not found")});
    QCOMPARE(m_page->productInput()->text(), QStringLiteral("Pizza"));
    QCOMPARE(m_page->qtyInput()->text(), QStringLiteral("1"));
    QVERIFY(m_page->currentBill().isEmpty());
}

void TestBilling::addItem_withoutPriceCostsNothing()
{
    // No price is given, so the product's price is stored null.
    addProduct(QStringLiteral("Water"), 10.0);
    open();
    ring(QStringLiteral("Water"), QStringLiteral("2"));
    QCOMPARE(m_page->currentBill().size(), 1);
    // A null price works out as 0 per piece, so 2 pieces cost 0.0 and the total stays at 0.00.
    QCOMPARE(m_page->currentBill().lines().first().amount, 0.0);
    QCOMPARE(labelIn(m_page->lineWidget(0), "lineDetail"), QStringLiteral("Qty: 2 × ₹0.0"));
    QCOMPARE(labelIn(m_page->lineWidget(0), "lineAmount"), QStringLiteral("₹0.0"));
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹0.00"));
}

void TestBilling::removeItem_updatesTotalAndShowsEmptyBill()
{
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    ring(QStringLiteral("Masala Tea"), QStringLiteral("3"));
    // 2 × 15 + 3 × 12 = 30 + 36 = 66.
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹66.00"));

    QTest::mouseClick(m_page->lineWidget(0)->findChild<QToolButton *>(), Qt::LeftButton);
    QCOMPARE(m_page->currentBill().size(), 1);
    QCOMPARE(m_page->currentBill().lines().first().productName, QStringLiteral("Masala Tea"));
    QCOMPARE(labelIn(m_page->lineWidget(0), "lineTitle"), QStringLiteral("Masala Tea"));
    // Only the tea's 36 remains in the total.
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹36.00"));

    QTest::mouseClick(m_page->lineWidget(0)->findChild<QToolButton *>(), Qt::LeftButton);
    QVERIFY(m_page->currentBill().isEmpty());
    QVERIFY(m_page->emptyLabel()->isVisible());
    QCOMPARE(m_page->emptyLabel()->text(), QStringLiteral("No items added"));
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹0.00"));
}

void TestBilling::removeItem_totalIsTheExactSumOfTheLinesLeft()
{
    // The prices 3, 0.1 and 0.2 are chosen because sums and differences of them in binary reals
    // come out slightly off, which the stored total must not show.
    addProduct(QStringLiteral("Chai"), 10.0, 3.0);
    addProduct(QStringLiteral("Cola"), 10.0, 0.1);
    addProduct(QStringLiteral("Chips"), 10.0, 0.2);
    open();
    ring(QStringLiteral("Chai"), QStringLiteral("1"));
    ring(QStringLiteral("Cola"), QStringLiteral("1"));
    ring(QStringLiteral("Chips"), QStringLiteral("1"));
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹3.30"));
    // Removing the first line takes out the 3, leaving 0.1 + 0.2, shown as 0.30.
    QTest::mouseClick(m_page->lineWidget(0)->findChild<QToolButton *>(), Qt::LeftButton);
    QCOMPARE(m_page->currentBill().size(), 2);
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹0.30"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(notes(), QStringList{QStringLiteral("Invoice saved")});

    // Stored as the sum of the lines on the bill: 0.3, not 3 + 0.1 + 0.2 - 3 in reals.
    const Record invoice = *DBHelper::selectOne(QStringLiteral("SELECT * FROM invoices"));
    // exactText compares the stored value as decimal text, so a value like 0.30000000000000004
    // would fail here even though it rounds to 0.30.
    QCOMPARE(exactText(invoice.value(QStringLiteral("total_amount"))), QStringLiteral("0.3"));
    // Ordering by id returns the lines in the order they were added, the 0.1 line before the 0.2
    // line.
    const Records items = DBHelper::select(QStringLiteral("SELECT amount FROM invoice_items ORDER BY id"));
    QCOMPARE(items.size(), 2);
    QCOMPARE(exactText(items[0].value(QStringLiteral("amount"))), QStringLiteral("0.1"));
    QCOMPARE(exactText(items[1].value(QStringLiteral("amount"))), QStringLiteral("0.2"));
}

void TestBilling::submit_emptyBillSaysSo()
{
    open();
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(notes(), QStringList{QStringLiteral("Add at least one item")});
    // An empty bill writes no invoice and never opens the print dialog.
    QCOMPARE(countOf(QStringLiteral("invoices")), 0);
    QVERIFY(m_printed.isEmpty());
}

void TestBilling::submit_savesInvoiceLinesAndDeductsStock()
{
    // The stock is set to exactly the quantity sold, so the deduction is checked down to zero.
    DBHelper::exec(QStringLiteral("UPDATE products SET qty = 5 WHERE id = ?"), {m_samosa});
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("5"));
    ring(QStringLiteral("Masala Tea"), QStringLiteral("2"));
    // One press saves, deducts and prints.
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);

    QCOMPARE(notes(), QStringList{QStringLiteral("Invoice saved")});
    // 5 - 5 = 0 for the samosa; the tea goes from 40 to 38 after 2 are sold.
    QCOMPARE(stockOf(m_samosa).toDouble(), 0.0);
    QCOMPARE(stockOf(m_tea).toDouble(), 38.0);

    const Records invoices = DBHelper::select(QStringLiteral("SELECT * FROM invoices"));
    QCOMPARE(invoices.size(), 1);
    const Record &invoice = invoices.first();
    // The invoice number is "INV-" followed by the milliseconds since the epoch of the moment the
    // test clock reports, including its milliseconds.
    QCOMPARE(invoice.value(QStringLiteral("invoice_no")).toString(),
             QStringLiteral("INV-")
                 + QString::number(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 123)).toMSecsSinceEpoch()));
    // The date column stores the same moment as day/month/year text with a 12-hour time and AM/PM.
    QCOMPARE(invoice.value(QStringLiteral("date")).toString(), QStringLiteral("05/03/2025 02:07 PM"));
    // 5 × 15 + 2 × 12 = 75 + 24 = 99.
    QCOMPARE(invoice.value(QStringLiteral("total_amount")).toDouble(), 99.0);
    QCOMPARE(invoice.value(QStringLiteral("status")).toString(), QStringLiteral("open"));

    const Records items =
        DBHelper::select(QStringLiteral("SELECT * FROM invoice_items WHERE invoice_id = ? ORDER BY id"),
                         {invoice.value(QStringLiteral("id"))});
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Samosa"));
    QCOMPARE(items[0].value(QStringLiteral("qty")).toDouble(), 5.0);
    QCOMPARE(items[0].value(QStringLiteral("price")).toDouble(), 15.0);
    QCOMPARE(items[0].value(QStringLiteral("amount")).toDouble(), 75.0);
    QCOMPARE(items[1].value(QStringLiteral("product_name")).toString(), QStringLiteral("Masala Tea"));
    QCOMPARE(items[1].value(QStringLiteral("amount")).toDouble(), 24.0);

    // Printed once under the job name "Document", then cleared for the next sale.
    QCOMPARE(m_printed.size(), 1);
    QCOMPARE(m_printed.first().second, QStringLiteral("Document"));
    // A file that starts with the PDF header shows the printer wrote a real document, not just
    // that a dialog opened.
    QVERIFY(fileBytes(m_printed.first().first).startsWith("%PDF"));
    QVERIFY(m_page->currentBill().isEmpty());
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹0.00"));
    QVERIFY(m_page->emptyLabel()->isVisible());
    QVERIFY(m_page->submitButton()->isEnabled());

    // The catalogue was loaded again: the next line sees the new stock.
    ring(QStringLiteral("Samosa"), QStringLiteral("1"));
    // The stock left after the save is 0, so a new line of 1 is refused with "Only 0".
    QCOMPARE(notes().last(), QStringLiteral("Only 0 in stock for Samosa"));
}

void TestBilling::submit_keepsFractionOfStock()
{
    DBHelper::exec(QStringLiteral("UPDATE products SET qty = 7.5 WHERE id = ?"), {m_samosa});
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // 7.5 - 2 = 5.5: the deduction keeps the fractional part of the stock.
    QCOMPARE(stockOf(m_samosa).toDouble(), 5.5);
}

void TestBilling::save_takesStockAndSumsMoneyAsExactDecimals_data()
{
    // The columns are: the stock the product starts with, its unit price, the quantity of each
    // line, the stock expected after the save, and the expected bill total.
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("price");
    QTest::addColumn<QList<int>>("lines"); // quantities, each a line of the one product
    QTest::addColumn<double>("stockAfter");
    QTest::addColumn<double>("total");
    // In reals: 0.10000000000000009; 0.2999999999999998 and 3.3000000000000003; ...
    QTest::newRow("1 from 1.1") << 1.1 << 0.1 << QList<int>{1} << 0.1 << 0.1;
    QTest::newRow("1.1 x 3 from 3.3") << 3.3 << 1.1 << QList<int>{3} << 0.3 << 3.3;
    // Three lines of 1 from the same product must deduct 3 in total and leave 0.3, the same as one
    // line of 3.
    QTest::newRow("three lines of 1 from 3.3") << 3.3 << 1.1 << QList<int>{1, 1, 1} << 0.3 << 3.3;
    QTest::newRow("0.7 a piece, 1 from 1.7") << 1.7 << 0.7 << QList<int>{1} << 0.7 << 0.7;
    // Ten lines of 1 at 0.1 each: 10.1 - 10 = 0.1 left, and ten 0.1 amounts sum to 1.0.
    QTest::newRow("many small lines") << 10.1 << 0.1 << QList<int>(10, 1) << 0.1 << 1.0;
    // 2.9999999999999996 in reals is less than 3: the sale would be refused.
    QTest::newRow("a drifted stock is the stock meant") << 2.9999999999999996 << 0.7 << QList<int>{3} << 0.0 << 2.1;
}

void TestBilling::save_takesStockAndSumsMoneyAsExactDecimals()
{
    QFETCH(double, stock);
    QFETCH(double, price);
    QFETCH(QList<int>, lines);
    QFETCH(double, stockAfter);
    QFETCH(double, total);
    // Each row adds its own product named Bun, with that row's stock and price.
    const qint64 bun = addProduct(QStringLiteral("Bun"), stock, price);
    // The catalogue is built straight from the products table and the lines go through
    // bill::checkLine and bill::Bill directly, bypassing the page's widgets.
    const bill::Catalogue catalogue(DBHelper::getProducts());
    bill::Bill b;
    for (int qty : lines) {
        // Each line is checked with the running total of the bill so far. The result is a variant
        // that holds a bill::Line when the line is accepted.
        const auto line = bill::checkLine(catalogue, QStringLiteral("Bun"), QString::number(qty), b.total());
        QVERIFY(std::holds_alternative<bill::Line>(line));
        b.add(std::get<bill::Line>(line));
    }
    // Both sides are turned into decimal text before comparing, so a total that is off in its last
    // binary digits fails.
    QCOMPARE(exactText(b.total()), exactText(total));
    // InvoiceStore::save is called directly with a fixed invoice number and date text, since no
    // page or clock is involved here.
    InvoiceStore::save(b, QStringLiteral("INV-1"), QStringLiteral("05/03/2025 02:07 PM"));
    QCOMPARE(exactText(stockOf(bun)), exactText(stockAfter));
    const Record invoice = *DBHelper::selectOne(QStringLiteral("SELECT * FROM invoices"));
    // The stored total must match the bill's total as decimal text, not just as a rounded double.
    QCOMPARE(exactText(invoice.value(QStringLiteral("total_amount"))), exactText(total));
}

void TestBilling::submit_refusesWholeBill_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    // Each line of 3 fits the stock of 5 alone, but together they need 6, so only the save can
    // refuse them.
    QTest::newRow("two lines together exceed the stock") << "two lines of 3 against 5"
                                                         << "Failed: Exception: Insufficient stock for Samosa";
    // The lines are accepted against a stock of 5, which then drops to 4 before the save.
    QTest::newRow("second line short after the first deducted") << "second line short"
                                                                << "Failed: Exception: Insufficient stock for Samosa";
    // The product passes when it is put on the bill and has been deleted by the time of the save.
    QTest::newRow("product deleted after it was put on the bill") << "deleted"
                                                                  << "Failed: Exception: Product not found";
    // A line of 8 is accepted against 9 and then meets 7.5 at save time.
    QTest::newRow("line of 8 against 7.5 read by the save") << "fraction"
                                                            << "Failed: Exception: Insufficient stock for Samosa";
}

void TestBilling::submit_refusesWholeBill()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    // Loaded with 9 for the fraction case, so that its line of 8 goes on.
    const double loaded = situation == QLatin1String("fraction") ? 9.0 : 5.0;
    // The stock is set before open(), so the page's catalogue loads this value.
    DBHelper::exec(QStringLiteral("UPDATE products SET qty = ? WHERE id = ?"), {loaded, m_samosa});
    open();
    if (situation == QLatin1String("two lines of 3 against 5")) {
        // Two separate lines of the same product, both accepted by the per-line check.
        ring(QStringLiteral("Samosa"), QStringLiteral("3"));
        ring(QStringLiteral("Samosa"), QStringLiteral("3"));
    } else if (situation == QLatin1String("second line short")) {
        // The tea line comes first, so refusing a later line must also undo the tea's deduction;
        // the check that the tea still has 40 depends on this.
        ring(QStringLiteral("Masala Tea"), QStringLiteral("4"));
        ring(QStringLiteral("Samosa"), QStringLiteral("5"));
        // Sold elsewhere meanwhile: the stock read inside the save decides.
        DBHelper::exec(QStringLiteral("UPDATE products SET qty = 4 WHERE id = ?"), {m_samosa});
    } else if (situation == QLatin1String("fraction")) {
        ring(QStringLiteral("Masala Tea"), QStringLiteral("4"));
        ring(QStringLiteral("Samosa"), QStringLiteral("8"));
        QCOMPARE(m_page->currentBill().size(), 2);
        // Only 7.5 left when the save reads it: 8 is more, though its whole part is 7 too.
        DBHelper::exec(QStringLiteral("UPDATE products SET qty = 7.5 WHERE id = ?"), {m_samosa});
    } else {
        // The same tea line first, then a samosa line whose product is deleted before the save.
        ring(QStringLiteral("Masala Tea"), QStringLiteral("4"));
        ring(QStringLiteral("Samosa"), QStringLiteral("2"));
        DBHelper::deleteProduct(m_samosa);
    }
    // Snapshot taken after any change made in the branches above: the value the failed save must
    // leave as it is, invalid when the product was deleted.
    const QVariant samosaBefore = stockOf(m_samosa);
    // The number of lines on the bill before the press, which must survive the refusal.
    const int lines = m_page->currentBill().size();

    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);

    // The refusal gives a single notification, whose text begins with "Failed: Exception: " and
    // then names the problem.
    QCOMPARE(notes(), QStringList{message});
    // No invoice and no invoice lines are written, the tea keeps 40, and the samosa stock matches
    // the snapshot.
    QCOMPARE(countOf(QStringLiteral("invoices")), 0);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 0);
    QCOMPARE(stockOf(m_tea).toDouble(), 40.0);
    QCOMPARE(stockOf(m_samosa), samosaBefore);
    // The print dialog never opens for a refused bill.
    QVERIFY(m_printed.isEmpty());
    // The bill stays for correction, and can be sent again.
    QCOMPARE(m_page->currentBill().size(), lines);
    // The button stays enabled after the refusal, so the corrected bill can be sent again.
    QVERIFY(m_page->submitButton()->isEnabled());
}

void TestBilling::submit_databaseErrorLeavesNoTrace()
{
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    // The lines' table is gone: the invoice row written just before must not stay behind.
    DBHelper::exec(QStringLiteral("ALTER TABLE invoice_items RENAME TO items_away"));
    // The save meets the missing table only after it would have written the invoice row, so a
    // leftover row would show the save was not undone.
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(notes().size(), 1);
    // The database error gives one notification beginning "Failed: ", and its text names the
    // missing table.
    QVERIFY2(notes().first().startsWith(QStringLiteral("Failed: ")), qPrintable(notes().first()));
    QVERIFY(notes().first().contains(QStringLiteral("invoice_items")));
    // No invoice row remains, the samosa stock stays at 20, the bill is kept and nothing is
    // printed.
    QCOMPARE(countOf(QStringLiteral("invoices")), 0);
    QCOMPARE(stockOf(m_samosa).toDouble(), 20.0);
    QCOMPARE(m_page->currentBill().size(), 1);
    QVERIFY(m_printed.isEmpty());
}

void TestBilling::submit_cancelledPrintStillClearsBill()
{
    // The operator cancels the dialog instead of printing.
    m_onPrint = [] { return false; };
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The dialog opened once, the sale is saved and counted, and the bill is cleared just as after
    // a print; the stock drops from 20 to 18.
    QCOMPARE(m_printed.size(), 1);
    QCOMPARE(notes(), QStringList{QStringLiteral("Invoice saved")});
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QVERIFY(m_page->currentBill().isEmpty());
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
}

void TestBilling::submit_printFailureKeepsInvoiceAndLines()
{
    // The dialog throws, standing for a printer failure as opposed to a cancel.
    m_onPrint = []() -> bool { throw std::runtime_error("The printer is not responding"); };
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The save is reported first, then the failure, with the exception's message after "Failed: ".
    QCOMPARE(notes(),
             (QStringList{QStringLiteral("Invoice saved"), QStringLiteral("Failed: The printer is not responding")}));
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    QCOMPARE(m_page->currentBill().size(), 1);
    // The saved lines stay on screen: 2 × 15 = 30.
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹30.00"));
    QVERIFY(m_page->submitButton()->isEnabled());
    // The screen says plainly which invoice the lines are, and they can no longer be removed.
    const QString savedNo = DBHelper::selectOne(QStringLiteral("SELECT invoice_no FROM invoices"))
                                ->value(QStringLiteral("invoice_no"))
                                .toString();
    // The number the page keeps for the saved but unprinted invoice is the one stored in the
    // database.
    QCOMPARE(m_page->savedUnprintedNo(), savedNo);
    QVERIFY(m_page->savedNotice()->isVisible());
    QVERIFY2(m_page->savedNotice()->text().contains(savedNo), qPrintable(m_page->savedNotice()->text()));
    // The remove button of a saved line is hidden, so lines of an invoice already saved cannot be
    // taken off.
    QVERIFY(!m_page->lineWidget(0)->findChild<QToolButton *>()->isVisible());
}

void TestBilling::submit_printerThatCannotOpenIsAFailureNotACancel()
{
    // The printer is given a folder that does not exist, so it cannot open its output file.
    m_printFolder = m_env->home() + QStringLiteral("/no such folder");
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // Two notifications, the save and then a failure whose text continues after the 8 characters
    // of "Failed: ", so it is not empty.
    QCOMPARE(notes().size(), 2);
    QCOMPARE(notes().first(), QStringLiteral("Invoice saved"));
    QVERIFY2(notes().last().startsWith(QStringLiteral("Failed: ")) && notes().last().size() > 8,
             qPrintable(notes().last()));
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    QCOMPARE(m_page->currentBill().size(), 1);
    // The saved-invoice notice appears just as for a dialog that throws, so this case counts as a
    // failure and not a cancel.
    QVERIFY(m_page->savedNotice()->isVisible());

    // With a printer that works, "Submit & Print" prints that same invoice and saves nothing.
    const QString savedNo = m_page->savedUnprintedNo();
    QVERIFY(!savedNo.isEmpty());
    // The folder is put back, so the next print can write its file.
    m_printFolder = m_env->home();
    // The clock moves on 5 seconds, so a new save would get a new invoice number; the counts below
    // staying at 1 show that no new invoice was made.
    Clock::advance(5000);
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    // A successful reprint adds no notification.
    QCOMPARE(notes().size(), 2);
    // The reprinted bill carries the number of the invoice that was saved first.
    QVERIFY(printedText(m_printed.size() - 1).contains(savedNo));
    QVERIFY(m_page->currentBill().isEmpty());
    // After the reprint succeeds the bill is cleared and the saved-invoice notice hidden.
    QVERIFY(!m_page->savedNotice()->isVisible());
}

void TestBilling::submit_afterPrintFailureOnlyPrintsAgain()
{
    // The local flag is read through the reference capture each time the dialog opens, so the test
    // can switch the printer back on between presses.
    bool printerDown = true;
    m_onPrint = [&]() -> bool {
        if (printerDown)
            throw std::runtime_error("The printer is not responding");
        return true;
    };
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    // The first press saves the invoice and its print fails.
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The second press only tries printing again, and fails again.
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton); // still down
    printerDown = false;
    Clock::advance(5000);
    // The third press prints the same invoice, with no new save.
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);

    // One sale, one deduction, and every print shows the invoice as saved.
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    // Three dialogs opened for one saved invoice.
    QCOMPARE(m_printed.size(), 3);
    const QString savedNo = DBHelper::selectOne(QStringLiteral("SELECT invoice_no FROM invoices"))
                                ->value(QStringLiteral("invoice_no"))
                                .toString();
    QVERIFY(printedText(m_printed.size() - 1).contains(savedNo));
    QVERIFY(m_page->currentBill().isEmpty());
    // One "Invoice saved" and two failures; the successful third print adds nothing.
    QCOMPARE(notes(),
             (QStringList{QStringLiteral("Invoice saved"), QStringLiteral("Failed: The printer is not responding"),
                          QStringLiteral("Failed: The printer is not responding")}));
}

void TestBilling::submit_afterPrintFailureChangedBillIsNewSale()
{
    m_onPrint = []() -> bool { throw std::runtime_error("The printer is not responding"); };
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    const QString savedNo = m_page->savedUnprintedNo();
    QVERIFY(!savedNo.isEmpty());

    // A line that is refused leaves the saved invoice on the screen.
    ring(QStringLiteral("Pizza"), QStringLiteral("1"));
    QCOMPARE(notes().last(), QStringLiteral("Product not found"));
    QCOMPARE(m_page->savedUnprintedNo(), savedNo);
    QCOMPARE(m_page->currentBill().size(), 1);

    // The forgotten item starts the next bill, without the lines already sold.
    m_onPrint = [] { return true; };
    // An accepted line starts a new bill: the saved invoice's line is dropped from the screen and
    // the new line is the only one.
    ring(QStringLiteral("Masala Tea"), QStringLiteral("1"));
    QCOMPARE(m_page->currentBill().size(), 1);
    QCOMPARE(m_page->currentBill().lines().first().productName, QStringLiteral("Masala Tea"));
    QVERIFY(m_page->savedUnprintedNo().isEmpty());
    QVERIFY(!m_page->savedNotice()->isVisible());
    // The notification for starting the new bill names the invoice that was put aside.
    QVERIFY2(notes().last().contains(savedNo), qPrintable(notes().last()));
    // One tea at 12 gives a total of 12.
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹12.00"));

    // The clock moves so the second invoice gets a different number from the first.
    Clock::advance(1000);
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // Two invoices. The samosa stays at 18, so the saved invoice was not deducted again; the tea
    // drops from 40 to 39.
    QCOMPARE(countOf(QStringLiteral("invoices")), 2);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    QCOMPARE(stockOf(m_tea).toDouble(), 39.0);
    // The join lists the lines of every invoice whose number differs from the saved one, so only
    // the new sale's lines come back.
    const Records second = DBHelper::select(
        QStringLiteral("SELECT i.product_name, v.total_amount FROM invoice_items i JOIN invoices v ON v.id = i.invoice_id"
                       " WHERE v.invoice_no <> ?"),
        {savedNo});
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.first().value(QStringLiteral("product_name")).toString(), QStringLiteral("Masala Tea"));
    QCOMPARE(second.first().value(QStringLiteral("total_amount")).toDouble(), 12.0);
    // The last receipt printed holds only the new sale, with no line from the invoice put aside.
    const QString printed = printedText(m_printed.size() - 1);
    QVERIFY(printed.contains(QStringLiteral("Masala Tea")));
    QVERIFY(!printed.contains(QStringLiteral("Samosa")));
}

void TestBilling::submit_afterPrintFailureNewBillButtonPutsInvoiceAside()
{
    m_onPrint = []() -> bool { throw std::runtime_error("The printer is not responding"); };
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    const QString savedNo = m_page->savedUnprintedNo();
    // After a failed print, a New Bill button appears, named for assistive technology.
    QVERIFY(m_page->newBillButton()->isVisible());
    QCOMPARE(m_page->newBillButton()->accessibleName(), QStringLiteral("New Bill"));

    m_page->newBillButton()->setFocus();
    // Space on the focused button activates it, so the button works from the keyboard.
    QTest::keyClick(m_page->newBillButton(), Qt::Key_Space);
    // The screen is emptied and the notice hidden, while the saved invoice and its deduction stay
    // in the database.
    QVERIFY(m_page->currentBill().isEmpty());
    QVERIFY(!m_page->savedNotice()->isVisible());
    QVERIFY2(notes().last().contains(savedNo), qPrintable(notes().last()));
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    // Focus goes back to the product field, ready for the next sale.
    QCOMPARE(focused(), m_page->productInput());
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The invoice put aside is not printed by the next press: the now empty bill is refused.
    QCOMPARE(notes().last(), QStringLiteral("Add at least one item"));
}

void TestBilling::submit_secondPressCannotSaveTwice()
{
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    bool wasEnabled = true;
    // This runs while the print dialog is up. It presses again three ways: a mouse click,
    // QAbstractButton::click() and a direct call of the _submit slot by name. The direct call does
    // not go through the button, so the page must ignore it on its own.
    m_onPrint = [&] {
        // The print dialog is up: the operator presses again, by mouse and by keyboard.
        wasEnabled = m_page->submitButton()->isEnabled();
        QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
        m_page->submitButton()->click();
        QMetaObject::invokeMethod(m_page, "_submit");
        return true;
    };
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The button was disabled while the dialog was open.
    QVERIFY(!wasEnabled);
    // Only one invoice, one line, one deduction (20 to 18), one dialog and one notification came
    // from the four presses.
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    QCOMPARE(m_printed.size(), 1);
    QCOMPARE(notes(), QStringList{QStringLiteral("Invoice saved")});
    // The button is enabled again once printing is done.
    QVERIFY(m_page->submitButton()->isEnabled());
}

void TestBilling::submit_numbersFollowTheClock()
{
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("1"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The clock moves on by exactly one second between the two sales.
    Clock::advance(1000);
    ring(QStringLiteral("Samosa"), QStringLiteral("1"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    const Records rows = DBHelper::select(QStringLiteral("SELECT invoice_no FROM invoices ORDER BY id"));
    QCOMPARE(rows.size(), 2);
    // mid(4) drops the 4 characters of "INV-", leaving the millisecond count as a number.
    const qint64 first = rows[0].value(QStringLiteral("invoice_no")).toString().mid(4).toLongLong();
    const qint64 second = rows[1].value(QStringLiteral("invoice_no")).toString().mid(4).toLongLong();
    // The two numbers differ by exactly the 1000 ms the clock moved.
    QCOMPARE(second - first, 1000);
}

void TestBilling::submit_storesThisCounterWithTheBill_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("stored");
    // The expected fallback is the computer's host name trimmed of blanks, or "Counter" if that is
    // empty.
    const QString host = QSysInfo::machineHostName().trimmed();
    const QString computer = host.isEmpty() ? QStringLiteral("Counter") : host;
    // A name set in the settings is stored as it is.
    QTest::newRow("named in the settings") << QVariant(QStringLiteral("Counter 2")) << QStringLiteral("Counter 2");
    // Blanks around the set name are trimmed before storing.
    QTest::newRow("blanks around the name") << QVariant(QStringLiteral("  Till 3 ")) << QStringLiteral("Till 3");
    // With no setting, the computer's name is stored.
    QTest::newRow("nothing set: the computer's name") << QVariant() << computer;
    // A setting of only blanks counts as no setting, so the computer's name is stored.
    QTest::newRow("only blanks set: the computer's name") << QVariant(QStringLiteral("   ")) << computer;
}

void TestBilling::submit_storesThisCounterWithTheBill()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, stored);
    // A null setting means nothing is written; setValue reports success with a bool, checked here.
    if (!setting.isNull())
        QVERIFY(SettingsStore::setValue(QStringLiteral("counter/name"), setting.toString()));
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("1"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(notes(), QStringList{QStringLiteral("Invoice saved")});
    const Records invoices = DBHelper::select(QStringLiteral("SELECT counter FROM invoices"));
    QCOMPARE(invoices.size(), 1);
    // The invoice's counter column holds the expected name.
    QCOMPARE(invoices.first().value(QStringLiteral("counter")).toString(), stored);
}

void TestBilling::receipt_carriesProfileAndLines()
{
    // Two accounts are created; this one is inserted first.
    DBHelper::insertUser({{QStringLiteral("business_name"), QStringLiteral("Sunrise Canteen")},
                          {QStringLiteral("username"), QStringLiteral("first")},
                          {QStringLiteral("password"), QStringLiteral("pw")}});
    DBHelper::insertUser({{QStringLiteral("business_name"), QStringLiteral("Other Kitchen")},
                          {QStringLiteral("username"), QStringLiteral("second")},
                          {QStringLiteral("password"), QStringLiteral("pw")}});
    // The first account, edited after the second was made, still heads the bill (a server keeps
    // an edited row after the others).
    DBHelper::exec(QStringLiteral("UPDATE users SET location = 'MG Road' WHERE username = 'first'"));
    // The page is opened after the edit, so the receipt is built from the edited profile.
    open();
    ring(QStringLiteral("Samosa"), QStringLiteral("2"));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(m_printed.size(), 1);
    // Read back as text from what the printer wrote: the bill reaches it as text, not a picture.
    const QString text = printedText(0);
    // The first account's business name and location appear, and the second account's business
    // name does not.
    QVERIFY2(text.contains(QStringLiteral("Sunrise Canteen")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("MG Road")));
    QVERIFY(!text.contains(QStringLiteral("Other Kitchen")));
    // The receipt lists the sold product.
    QVERIFY(text.contains(QStringLiteral("Samosa")));
    // The receipt carries the same date text that is stored with the invoice.
    QVERIFY(text.contains(QStringLiteral("05/03/2025 02:07 PM")));
}

void TestBilling::markupInName_showsAsTyped()
{
    // The name holds tags and entity text: if shown as rich text, the tags would vanish and the
    // entities would turn into single characters, so a plain-text match is the check.
    const QString name = QStringLiteral("<b>Tea</b> &lt;&amp;");
    // The stock is 1, so a line of 2 is refused and its message quotes the name.
    addProduct(name, 1.0, 10.0);
    open();
    ring(name, QStringLiteral("2"));
    const QString refusal = QStringLiteral("Only 1 in stock for ") + name;
    // The refusal quotes the name exactly as stored.
    QCOMPARE(notes(), QStringList{refusal});
    NotificationBar *bar = m_nav->notifications();
    QCOMPARE(bar->text(), refusal);
    // The notification bar shows that message as typed, not as markup.
    QVERIFY(showsAsTyped(bar));

    // A line of 1 fits the stock and goes on the bill.
    ring(name, QStringLiteral("1"));
    auto *title = m_page->lineWidget(0)->findChild<QLabel *>(QStringLiteral("lineTitle"));
    QCOMPARE(title->text(), name);
    // The line's title shows the name as typed too.
    QVERIFY(showsAsTyped(title));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // The printed receipt carries the name as typed.
    QVERIFY2(printedText(0).contains(name), qPrintable(printedText(0)));
}

void TestBilling::wholeBill_withoutTheMouse()
{
    open();
    // Both helpers send keys to whatever has focus at that moment, so the test follows focus as it
    // moves between the fields after each Return.
    auto type = [](const QString &keys) { QTest::keyClicks(focused(), keys); };
    auto press = [](Qt::Key key) { QTest::keyClick(focused(), key); };

    // "sam" matches only the samosa, so Return picks it from the first row.
    type(QStringLiteral("sam"));
    press(Qt::Key_Return); // picks Samosa, moves to "Qty"
    type(QStringLiteral("2"));
    press(Qt::Key_Return); // adds, back in "Product"
    // "tea" matches only the masala tea.
    type(QStringLiteral("tea"));
    press(Qt::Key_Return);
    type(QStringLiteral("3"));
    press(Qt::Key_Return);
    QCOMPARE(m_page->currentBill().size(), 2);
    // 2 × 15 + 3 × 12 = 66, and focus is back in the product field after the second line.
    QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹66.00"));
    QCOMPARE(focused(), m_page->productInput());

    // Tab along to "Submit & Print" and press it.
    for (int i = 0; i < 12 && focused() != m_page->submitButton(); ++i)
        press(Qt::Key_Tab);
    // The tab loop stops after 12 presses at most, so a submit button that Tab cannot reach fails
    // here instead of looping forever.
    QCOMPARE(focused(), m_page->submitButton());
    // Return on the focused button presses it, so the bill is saved and printed without the mouse.
    press(Qt::Key_Return);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(stockOf(m_samosa).toDouble(), 18.0);
    // 20 - 2 = 18 samosas and 40 - 3 = 37 teas are left.
    QCOMPARE(stockOf(m_tea).toDouble(), 37.0);
    QVERIFY(m_page->currentBill().isEmpty());
    QCOMPARE(notes(), QStringList{QStringLiteral("Invoice saved")});
}

void TestBilling::closing_hidesListAndStopsNotifications()
{
    open();
    QTest::keyClicks(m_page->productInput(), QStringLiteral("sa"));
    // QPointer turns null once the object is deleted, which lets the test wait for the page and
    // its list to go.
    QPointer<InvoiceEntryPage> page(m_page);
    QPointer<QListView> list(m_page->suggestionList());
    // The page's first QToolButton child is its title-bar back button, identified by its
    // accessible name.
    auto *titleBack = m_page->findChild<QToolButton *>();
    QVERIFY(titleBack);
    QCOMPARE(titleBack->accessibleName(), QStringLiteral("Back"));
    // The private _toast slot is called by name to show a notification while the screen is open.
    QMetaObject::invokeMethod(m_page, "_toast", Q_ARG(QString, QStringLiteral("still open")));
    QCOMPARE(notes(), QStringList{QStringLiteral("still open")});
    // Clicking back closes the screen.
    QTest::mouseClick(titleBack, Qt::LeftButton);
    // The navigator no longer holds the page, and the floating list is hidden even though "sa" had
    // shown it.
    QVERIFY(!m_nav->holds(page));
    QVERIFY(!list->isVisible());
    // A notification sent to the closed page no longer reaches the navigator: the list still holds
    // only the earlier one.
    QMetaObject::invokeMethod(page, "_toast", Q_ARG(QString, QStringLiteral("after close")));
    QCOMPARE(notes(), QStringList{QStringLiteral("still open")});
    // QTRY_VERIFY keeps processing events until the page has been deleted.
    QTRY_VERIFY(!page);
    QVERIFY(!list); // the floating list goes with the screen
}

void TestBilling::closing_billWithLinesIsOnlyDiscardedWhenConfirmed_data()
{
    QTest::addColumn<QString>("way");  // how the operator closes the screen
    QTest::addColumn<QString>("bill"); // "empty", "lines", or "saved" (saved, its print failed)
    QTest::addColumn<bool>("answer");  // the operator's answer, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    // Every way of closing gets three rows: lines answered No, lines answered Yes, and an empty
    // bill that asks nothing.
    for (const QString way : {"Esc", "back arrow", "window"}) {
        // Row names are built from the way's UTF-8 bytes, since QTest::newRow takes a byte string.
        const QByteArray w = way.toUtf8();
        QTest::newRow(w + ", lines, No") << way << "lines" << false << true << false;
        QTest::newRow(w + ", lines, Yes") << way << "lines" << true << true << true;
        QTest::newRow(w + ", empty bill") << way << "empty" << false << false << true;
    }
    // Its lines are a saved invoice: closing loses nothing.
    QTest::newRow("Esc, saved but not printed") << "Esc"
                                                << "saved" << false << false << true;
}

void TestBilling::closing_billWithLinesIsOnlyDiscardedWhenConfirmed()
{
    QFETCH(QString, way);
    QFETCH(QString, bill);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QStringList questions;
    // Every confirmation the page asks for is recorded by its text and answered with the row's
    // answer.
    Dialogs::setConfirmHandler([&](const Dialogs::Request &request) {
        questions << request.text;
        return answer;
    });
    // For saved rows printing fails, so the lines stay on screen as a saved, unprinted invoice.
    if (bill == QLatin1String("saved"))
        m_onPrint = []() -> bool { throw std::runtime_error("The printer is not responding"); };
    open();
    QPointer<InvoiceEntryPage> page(m_page);
    // Two lines are added: 2 × 15 + 1 × 12 = 42.
    if (bill != QLatin1String("empty")) {
        ring(QStringLiteral("Samosa"), QStringLiteral("2"));
        ring(QStringLiteral("Masala Tea"), QStringLiteral("1"));
    }
    if (bill == QLatin1String("saved")) {
        // Pressing submit saves the invoice and the print then fails, so its number stays on the
        // page.
        QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
        QVERIFY(!m_page->savedUnprintedNo().isEmpty());
    }
    // Focus goes to the product field, so the Esc case sends its key there.
    m_page->productInput()->setFocus();

    if (way == QLatin1String("Esc"))
        QTest::keyClick(m_page->productInput(), Qt::Key_Escape);
    else if (way == QLatin1String("back arrow"))
        QTest::mouseClick(namedChild<QToolButton>(m_page, QStringLiteral("Back")), Qt::LeftButton);
    else
        m_nav->close();

    // One question is asked only when the bill has lines not yet saved; an empty bill and a saved
    // invoice close without asking.
    QCOMPARE(questions, asked ? QStringList{QStringLiteral("Discard this bill?")} : QStringList());
    // Closing the window is checked by its visibility; the other two ways are checked by the
    // navigator no longer holding the page.
    const bool windowClosed = way == QLatin1String("window");
    QCOMPARE(windowClosed ? !m_nav->isVisible() : !m_nav->holds(page), closed);
    if (!closed) {
        // "No": the bill and the screen stay exactly as they were.
        QCOMPARE(m_nav->top(), page.data());
        // After No the window stays visible with the same screen on top.
        QVERIFY(m_nav->isVisible());
        QCOMPARE(m_page->currentBill().size(), 2);
        // The two lines and their 42 total are unchanged after No.
        QCOMPARE(m_page->totalLabel()->text(), QStringLiteral("TOTAL: ₹42.00"));
        QCOMPARE(labelIn(m_page->lineWidget(1), "lineTitle"), QStringLiteral("Masala Tea"));
    } else if (!windowClosed) {
        // For a closed screen, the test waits until the page object has been deleted.
        QTRY_VERIFY(!page);
    }
    // Nothing is saved by closing.
    QCOMPARE(countOf(QStringLiteral("invoices")), bill == QLatin1String("saved") ? 1 : 0);
}

void TestBilling::hugeTotal_staysClearOfSubmitButton_data()
{
    // The page is checked at two window sizes, one of them the smallest listed.
    QTest::addColumn<QSize>("window");
    // The default size.
    QTest::newRow("default window") << QSize(1280, 800);
    // The smallest size, where the total and the button have the least room.
    QTest::newRow("smallest window") << QSize(1100, 600);
}

void TestBilling::hugeTotal_staysClearOfSubmitButton()
{
    QFETCH(QSize, window);
    // A name as long as the field takes, stock and price as large as theirs: the line's amount and
    // the total run to forty digits.
    const QString name = QStringLiteral("W").repeated(200);
    // The price is thirty nines converted to a double, and the stock is large enough for the
    // quantity below.
    addProduct(name, 1e9, QStringLiteral("9").repeated(30).toDouble());
    open();
    m_nav->resize(window);
    // 999999999 is below the stock of 1e9, so the line is accepted and its amount is large.
    ring(name, QStringLiteral("999999999"));
    QCOMPARE(m_page->currentBill().size(), 1);
    QLabel *total = m_page->totalLabel();
    // More than 40 characters makes sure the total label's text is long enough to need wrapping.
    QVERIFY2(total->text().size() > 40, qPrintable(total->text()));
    // QTRY_VERIFY waits until the resized layout shows the total.
    QTRY_VERIFY(total->isVisible());
    // Pending layout events are processed so the geometry read below is final.
    QCoreApplication::processEvents();
    // Maps a widget's rectangle into page coordinates, so widgets with different parents can be
    // compared.
    const auto boxIn = [this](const QWidget *w) { return QRect(w->mapTo(m_page, QPoint(0, 0)), w->size()); };
    // All of a label's text fits in its rectangle, wrapped wherever it must be.
    const auto showsAllText = [](const QLabel *label) {
        // Measures the text wrapped to the label's content width at a very tall height;
        // Qt::TextWrapAnywhere lets a digit string break anywhere, so the check passes only if the
        // whole text fits within both the width and the height.
        const QRect needed =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, label->contentsRect().width(), 100000), Qt::TextWrapAnywhere, label->text());
        return needed.width() <= label->contentsRect().width() && needed.height() <= label->contentsRect().height();
    };

    // The total and the button share the row without overlapping, both inside the screen, and the
    // total shows every digit.
    QPushButton *submit = m_page->submitButton();
    QVERIFY2(
        !boxIn(total).intersects(boxIn(submit)),
        qPrintable(QStringLiteral("total right %1, button left %2").arg(boxIn(total).right()).arg(boxIn(submit).x())));
    // The button's right edge stays inside the page.
    QVERIFY(boxIn(submit).right() < m_page->width());
    // The button is not squeezed below its minimum width.
    QVERIFY(submit->width() >= submit->minimumWidth());
    QVERIFY2(showsAllText(total), qPrintable(QStringLiteral("%1x%2").arg(total->width()).arg(total->height())));

    // The line's name and amount wrap inside the line, and its remove button stays in view.
    QWidget *line = m_page->lineWidget(0);
    // Both the long title and the large amount must fit in their labels, with wrapping.
    for (const char *part : {"lineTitle", "lineAmount"}) {
        auto *label = line->findChild<QLabel *>(QLatin1String(part));
        QVERIFY2(label && showsAllText(label), part);
    }
    // The remove button and the scroll area are found by object name.
    auto *remove = line->findChild<QToolButton *>(QStringLiteral("lineRemove"));
    auto *lines = m_page->findChild<QScrollArea *>(QStringLiteral("billLines"));
    QVERIFY(remove->isVisible() && lines);
    // The remove button's rectangle is mapped into the scroll area's viewport, so being contained
    // means it is in view and not scrolled out sideways.
    const QRect removeBox(remove->mapTo(lines->viewport(), QPoint(0, 0)), remove->size());
    QVERIFY2(lines->viewport()->rect().contains(removeBox), qPrintable(QString::number(removeBox.x())));
}

CANTEEN_TEST_MAIN(TestBilling)
#include "tst_billing.moc"
