// The counter from the keyboard: shortcuts, the navigation rail's keys, Tab through the screens.
#include "support/test_env.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "pages/invoice_entry_page.h"
#include "pages/invoice_report_page.h"
#include "pages/product_page.h"
#include "pages/stock_page.h"
#include "platform/dialogs.h"
#include "platform/print_dialog.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"
#include "widgets/title_bar.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Inserts one product row and returns what DBHelper::insertProduct gives back; the invoice test
// later uses that value as the product's id in a WHERE clause.
qint64 addProduct(const QString &name, double qty, double price)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

// The table name is pasted into the SQL text, so pass a bare table name. The count is read back
// through the alias n.
int countOf(const QString &table)
{
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        ->value(QStringLiteral("n"))
        .toInt();
}

// Raises the window and waits until it is active, so that key clicks reach it. If the wait fails,
// QVERIFY returns only from this helper. The calling test records the failure but keeps running.
void activate(Navigator *window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The signed-in main window, active, with a product and the given screen chosen.
HomePage *signedIn(TestEnv &env, Navigator **window, int screen = 0)
{
    // Only the user is added here; any products come from the caller. The session for that user is
    // stored before the HomePage is built.
    DBHelper::insertUser({{"business_name", "Sunrise"}, {"username", "admin"}, {"password", "pw"}});
    env.storeSession(QStringLiteral("admin"));
    auto *home = new HomePage;
    *window = env.window(home);
    activate(*window);
    // Index 0 is left as HomePage shows it. Any other index is chosen after the window is active.
    if (screen != 0)
        home->choose(screen);
    return home;
}

// Matches on accessible name, and only among buttons whose direct parent is a TitleBar, so a
// same-named button elsewhere on the screen is passed over. Returns the first match, or nullptr.
QToolButton *titleButton(QWidget *screen, const QString &name)
{
    for (QToolButton *b : screen->findChildren<QToolButton *>())
        if (b->accessibleName() == name && qobject_cast<TitleBar *>(b->parentWidget()))
            return b;
    return nullptr;
}

// May be null when no widget of the application has the focus.
QWidget *focused()
{
    return QApplication::focusWidget();
}

} // namespace

// Each slot is one test. Slots with a _data twin run once per row added there.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void newInvoiceKey_opensEntryOverShownScreen_data();
    void newInvoiceKey_opensEntryOverShownScreen();
    void invoiceEntry_ctrlEnterSubmitsAndPrints();
    void invoiceEntry_escapeClosesListThenScreen();
    void reportRefreshKey_reloadsShownReport_data();
    void reportRefreshKey_reloadsShownReport();
    void findKey_focusesTheScreensSearchField();
    void rail_arrowsMoveAndEnterOrSpaceOpens();
    void rail_isOneTabStopBeforeTheScreen();
    void stockReport_tabReachesEveryDeleteButton();
    void invoiceReport_tabReachesCloseInvoiceOfOpenPanel();
    void catalogue_enterEditsAndDeleteKeyDeletes();
};

// Both shortcuts are held to the same expectations, one row each.
void TestKeyboard::newInvoiceKey_opensEntryOverShownScreen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F2") << int(Qt::Key_F2) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ControlModifier);
}

// The catalogue is opened on screen 5. The QPointer turns null if that screen is destroyed, so the
// comparison at the end fails if closing the entry rebuilt the screen.
void TestKeyboard::newInvoiceKey_opensEntryOverShownScreen()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TestEnv env;
    addProduct(QStringLiteral("Samosa"), 10, 15);
    Navigator *window = nullptr;
    HomePage *home = signedIn(env, &window, 5);
    QPointer<QWidget> catalogue = home->currentScreen();
    QVERIFY(qobject_cast<ProductPage *>(catalogue));
    // The rail's invoice entry advertises the shortcut in its tooltip.
    QVERIFY(home->railButton(HomePage::kInvoiceIndex)->toolTip().contains(QLatin1String("F2")));

    // From a control deep inside the screen.
    auto *table = catalogue->findChild<QTableView *>();
    // The key goes to the table, not the window, so the shortcut must work wherever the focus sits
    // inside the screen.
    table->setFocus();
    QTest::keyClick(table, Qt::Key(key), modifiers);
    auto *entry = qobject_cast<InvoiceEntryPage *>(window->top());
    QVERIFY(entry);
    // Depth 2 means the main window plus the entry stacked over it.
    QCOMPARE(window->depth(), 2);
    // Polled, because the focus reaches the product input after the entry is shown.
    QTRY_COMPARE(focused(), entry->productInput());

    // While the entry covers the main window the key opens no second one.
    QTest::keyClick(entry->productInput(), Qt::Key(key), modifiers);
    // Pressed again inside the entry, the shortcut leaves the stack at depth 2.
    QCOMPARE(window->depth(), 2);

    // Closing it shows the screen that was there, unchanged.
    window->close(entry);
    QCOMPARE(window->top(), home);
    QCOMPARE(home->currentScreen(), catalogue.data());
    // The rail still shows index 5 as chosen.
    QCOMPARE(home->selectedIndex(), 5);
}

// Ctrl+Enter submits the bill and prints it. It does not add the pending quantity as a second
// line.
void TestKeyboard::invoiceEntry_ctrlEnterSubmitsAndPrints()
{
    TestEnv env;
    const qint64 samosa = addProduct(QStringLiteral("Samosa"), 10, 15);
    int printed = 0;
    const QString home = env.home();
    // Stands in for the print dialog. It accepts each time, writes a numbered PDF under the test
    // home, and counts the calls in printed. The home path is captured by value.
    PrintDialog::setTestDialog([&printed, home](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home + QStringLiteral("/bill-%1.pdf").arg(++printed));
        return true;
    });
    auto *page = new InvoiceEntryPage;
    Navigator *window = env.window(page);
    activate(window);
    QVERIFY(page->submitButton()->toolTip().contains(QLatin1String("Ctrl+Enter")));

    // "sam" plus Return picks the Samosa match. Then quantity 3 plus Return adds the first line.
    QTest::keyClicks(page->productInput(), QStringLiteral("sam"));
    QTest::keyClick(page->productInput(), Qt::Key_Return);
    QTest::keyClicks(page->qtyInput(), QStringLiteral("3"));
    QTest::keyClick(page->qtyInput(), Qt::Key_Return);
    QCOMPARE(page->currentBill().lines().size(), 1);

    // Ctrl+Enter in the quantity field submits; it does not add the typed line again.
    QTest::keyClicks(page->qtyInput(), QStringLiteral("2"));
    // The typed 2 is left pending while Ctrl+Return submits. Stock falls 10 − 3 = 7, not 10 − 5 =
    // 5, which shows only the 3 was billed.
    QTest::keyClick(page->qtyInput(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(printed, 1);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(countOf(QStringLiteral("invoice_items")), 1);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {samosa})
                 ->value(QStringLiteral("qty"))
                 .toDouble(),
             7.0);

    // With an empty bill the key does what the button does: nothing is saved.
    QTest::keyClick(page->productInput(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QCOMPARE(printed, 1);
}

// Esc works in layers: first the suggestion list, then the entry screen behind a confirmation.
void TestKeyboard::invoiceEntry_escapeClosesListThenScreen()
{
    TestEnv env;
    addProduct(QStringLiteral("Samosa"), 10, 15);
    Navigator *window = nullptr;
    HomePage *home = signedIn(env, &window, HomePage::kInvoiceIndex);
    // F2 is sent to the first push button found on the invoice screen, so the entry opens from
    // inside that screen.
    QTest::keyClick(home->currentScreen()->findChild<QPushButton *>(), Qt::Key_F2);
    auto *entry = qobject_cast<InvoiceEntryPage *>(window->top());
    QVERIFY(entry);
    QPointer<InvoiceEntryPage> alive = entry;
    bool discard = false;
    QStringList asked;
    // Records each question's text and answers with discard. That is false ("No") until the last
    // step.
    Dialogs::setConfirmHandler([&](const Dialogs::Request &request) {
        asked << request.text;
        return discard;
    });

    // One line on the bill, and the list open for the next.
    QTest::keyClicks(entry->productInput(), QStringLiteral("sa"));
    QTest::keyClick(entry->productInput(), Qt::Key_Return);
    QTest::keyClicks(entry->qtyInput(), QStringLiteral("2"));
    QTest::keyClick(entry->qtyInput(), Qt::Key_Return);
    QCOMPARE(entry->currentBill().size(), 1);
    QTest::keyClicks(entry->productInput(), QStringLiteral("sa"));
    // Typing "sa" again opens the suggestion list for the next line.
    QVERIFY(entry->optionsShown());

    // The first Esc only closes the list.
    QTest::keyClick(entry->productInput(), Qt::Key_Escape);
    QVERIFY(!entry->optionsShown());
    QCOMPARE(window->top(), entry);
    // Closing the list keeps the typed text.
    QCOMPARE(entry->productInput()->text(), QStringLiteral("sa"));
    QVERIFY(asked.isEmpty());

    // The next asks before the bill goes; "No" keeps both.
    QTest::keyClick(entry->productInput(), Qt::Key_Escape);
    QCOMPARE(asked, QStringList{QStringLiteral("Discard this bill?")});
    QCOMPARE(window->top(), entry);
    QCOMPARE(entry->currentBill().size(), 1);

    // The same Esc press, now answered "Yes", asks a second time and then closes the entry.
    discard = true;
    QTest::keyClick(entry->productInput(), Qt::Key_Escape);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(window->top(), home);
    // The entry is deleted some time after the close, so its pointer is polled until it turns
    // null.
    QTRY_VERIFY(alive.isNull());
}

// Each report names its title-bar button differently: "Reload" on stock, "Refresh" on invoices.
void TestKeyboard::reportRefreshKey_reloadsShownReport_data()
{
    QTest::addColumn<bool>("stock");
    QTest::addColumn<QString>("refreshName");
    QTest::newRow("stock report") << true << QStringLiteral("Reload");
    QTest::newRow("invoice report") << false << QStringLiteral("Refresh");
}

void TestKeyboard::reportRefreshKey_reloadsShownReport()
{
    QFETCH(bool, stock);
    QFETCH(QString, refreshName);
    TestEnv env;
    // Record n is either a product with quantity n at price 10, or invoice INV-n with total 10 ×
    // n.
    const auto addRecord = [stock](int n) {
        if (stock)
            addProduct(QStringLiteral("Item %1").arg(n), n, 10);
        else
            DBHelper::insertInto(QStringLiteral("invoices"),
                                 {{QStringLiteral("invoice_no"), QStringLiteral("INV-%1").arg(n)},
                                  {QStringLiteral("date"), QStringLiteral("05/03/2025 02:07 PM")},
                                  {QStringLiteral("total_amount"), 10.0 * n}});
    };
    QWidget *page = stock ? static_cast<QWidget *>(new StockPage) : new InvoiceReportPage;
    // Gives −1 while the invoice report is still loading, so a polled comparison cannot pass on a
    // half-loaded list.
    const auto rows = [page, stock]() -> int {
        if (stock)
            return page->findChild<QTableView *>()->model()->rowCount();
        auto *report = static_cast<InvoiceReportPage *>(page);
        return report->isLoading() ? -1 : page->findChild<PanelListView *>()->model()->rowCount();
    };
    addRecord(1);
    Navigator *window = env.window(page);
    activate(window);
    QTRY_COMPARE(rows(), 1);
    QToolButton *refresh = titleButton(page, refreshName);
    QVERIFY(refresh);
    // The tooltip must read exactly the name plus " (F5)".
    QCOMPARE(refresh->toolTip(), refreshName + QStringLiteral(" (F5)"));
    QCOMPARE(refresh->accessibleName(), refreshName);

    addRecord(2);
    // The short wait gives any unprompted reload time to show itself. The count must still be 1
    // until F5 is pressed.
    QTest::qWait(20);
    QCOMPARE(rows(), 1); // a screen shows changes made elsewhere only after its own reload
    // F5 is sent to the window itself, not to a widget on the report.
    QTest::keyClick(window, Qt::Key_F5);
    QTRY_COMPARE(rows(), 2);
}

void TestKeyboard::findKey_focusesTheScreensSearchField()
{
    TestEnv env;
    // Any screen with a field labelled "Search ...", as the catalogue screens have.
    auto *screen = new QWidget;
    auto *layout = new QVBoxLayout(screen);
    auto *other = new LabeledField(QStringLiteral("Name"));
    auto *search = new LabeledField(QStringLiteral("Search by name, unit, or qty"));
    layout->addWidget(other);
    layout->addWidget(search);
    Navigator *window = env.window(screen);
    activate(window);
    QVERIFY(search->edit()->toolTip().contains(QLatin1String("Ctrl+F")));
    QVERIFY(!other->edit()->toolTip().contains(QLatin1String("Ctrl+F")));
    other->edit()->setFocus();
    // The old text lets the test check that Ctrl+F selects all of it.
    search->edit()->setText(QStringLiteral("old"));
    QTest::keyClick(other->edit(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(focused(), search->edit());
    QCOMPARE(search->edit()->selectedText(), QStringLiteral("old")); // typing replaces it

    // At the counter it is the product search, whichever field has the focus.
    addProduct(QStringLiteral("Samosa"), 10, 15);
    auto *entry = new InvoiceEntryPage;
    // The entry is stacked over the hand-built screen. From its quantity field, Ctrl+F goes to the
    // product input, not to the screen underneath.
    window->stack(entry);
    entry->qtyInput()->setFocus();
    QTest::keyClick(entry->qtyInput(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(focused(), entry->productInput());
    QVERIFY(entry->productInput()->toolTip().contains(QLatin1String("Ctrl+F")));
}

void TestKeyboard::rail_arrowsMoveAndEnterOrSpaceOpens()
{
    TestEnv env;
    Navigator *window = nullptr;
    HomePage *home = signedIn(env, &window);
    // TabFocusReason gives the focus as though reached by Tab.
    home->railButton(0)->setFocus(Qt::TabFocusReason);
    // Five Down presses from entry 0 land on entry 5.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), home->railButton(5));
    QCOMPARE(home->selectedIndex(), 0); // moving does not open
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(home->selectedIndex(), 5);
    QVERIFY(qobject_cast<ProductPage *>(home->currentScreen()));

    QTest::keyClick(focused(), Qt::Key_Up);
    QCOMPARE(focused(), home->railButton(4));
    // Space opens the focused entry, just as Return did.
    QTest::keyClick(focused(), Qt::Key_Space);
    QCOMPARE(home->selectedIndex(), 4);

    // The ends hold; Home and End jump there.
    QTest::keyClick(focused(), Qt::Key_End);
    QCOMPARE(focused(), home->railButton(HomePage::kLogoutIndex));
    // Down on the last entry leaves the focus there.
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), home->railButton(HomePage::kLogoutIndex));
    QTest::keyClick(focused(), Qt::Key_Home);
    QCOMPARE(focused(), home->railButton(0));
}

void TestKeyboard::rail_isOneTabStopBeforeTheScreen()
{
    TestEnv env;
    Navigator *window = nullptr;
    // Stock is opened, and the test waits until its table exists so that Tab has something to
    // enter.
    HomePage *home = signedIn(env, &window, HomePage::indexOf(QStringLiteral("Stock")));
    QTRY_VERIFY(home->currentScreen()->findChild<QTableView *>());
    home->railButton(HomePage::indexOf(QStringLiteral("Stock")))->setFocus(Qt::TabFocusReason);
    // After this, the focus is on "Upload History" while Stock stays the shown screen.
    QTest::keyClick(focused(), Qt::Key_Down); // to "Upload History", not opened
    // A single Tab leaves the rail, however many entries it has.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QVERIFY(home->currentScreen()->isAncestorOf(focused()));

    // Back again lands on the entry the rail was left from, and once more leaves the rail.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    // Backtabs through the screen until the focus leaves it, with at most 20 presses so a focus
    // loop cannot hang the test.
    for (int guard = 0; guard < 20 && home->currentScreen()->isAncestorOf(focused()); ++guard)
        QTest::keyClick(focused(), Qt::Key_Backtab);
    // Backtab lands on the entry the rail was left from, not on Stock, the screen that is open.
    QCOMPARE(focused(), home->railButton(HomePage::indexOf(QStringLiteral("Upload History"))));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QVERIFY(!home->rail()->isAncestorOf(focused()));
}

// The Delete buttons are painted into the table, not real widgets, so their tab stops are the
// table itself with its current index moved.
void TestKeyboard::stockReport_tabReachesEveryDeleteButton()
{
    TestEnv env;
    addProduct(QStringLiteral("Samosa"), 10, 15);
    addProduct(QStringLiteral("Tea"), 20, 12);
    addProduct(QStringLiteral("Puff"), 5, 18);
    auto *page = new StockPage;
    Navigator *window = env.window(page);
    activate(window);
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 3);

    // The Delete buttons are painted: Tab walks them row by row (the focus is on the row's
    // button), then leaves the table.
    titleButton(page, QStringLiteral("Reload"))->setFocus(Qt::TabFocusReason);
    QList<int> reached;
    // Up to 12 Tabs. The loop goes on while nothing has been reached yet or the focus is still on
    // the table. Each stop must be in the actions column, and its row is recorded. Three products
    // give rows 0, 1, 2, and then the focus leaves.
    for (int i = 0; i < 12 && (reached.isEmpty() || focused() == table); ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        if (focused() == table) {
            QCOMPARE(table->currentIndex().column(), int(StockPage::ActionsColumn));
            reached.append(table->currentIndex().row());
        }
    }
    QCOMPARE(reached, (QList<int>{0, 1, 2}));
    QVERIFY(focused() != table);
    // Back again lands on the last row's button.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), table);
    QCOMPARE(table->currentIndex().row(), 2);

    // Space presses the focused row's button; the focus stays in the list, on the row that took
    // its place, and the Delete key presses that one.
    const auto nameAt = [table](int row) { return table->model()->index(row, 1).data().toString(); };
    const QString last = nameAt(2);
    // Space deletes the product on row 2. Two rows are left, and the current index moves to row 1,
    // now the last.
    QTest::keyClick(table, Qt::Key_Space);
    QTRY_COMPARE(table->model()->rowCount(), 2);
    QVERIFY(!DBHelper::getProductByName(last));
    QCOMPARE(table->currentIndex().row(), 1);
    const QString next = nameAt(1);
    // The Delete key then removes the row that took the current index.
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_COMPARE(table->model()->rowCount(), 1);
    QVERIFY(!DBHelper::getProductByName(next));
}

void TestKeyboard::invoiceReport_tabReachesCloseInvoiceOfOpenPanel()
{
    TestEnv env;
    for (int n = 1; n <= 3; ++n) {
        // Three invoices, each with one line of 3 Tea at 10, for 30.
        const qint64 id = DBHelper::insertInto(QStringLiteral("invoices"),
                                               {{QStringLiteral("invoice_no"), QStringLiteral("INV-%1").arg(n)},
                                                {QStringLiteral("date"), QStringLiteral("05/03/2025 02:07 PM")},
                                                {QStringLiteral("total_amount"), 30.0}});
        DBHelper::insertInto(QStringLiteral("invoice_items"), {{QStringLiteral("invoice_id"), id},
                                                               {QStringLiteral("product_name"), QStringLiteral("Tea")},
                                                               {QStringLiteral("qty"), 3.0},
                                                               {QStringLiteral("price"), 10.0},
                                                               {QStringLiteral("amount"), 30.0}});
    }
    auto *page = new InvoiceReportPage;
    Navigator *window = env.window(page);
    activate(window);
    // The panel list is read only after loading ends.
    QTRY_VERIFY(!page->isLoading());
    PanelListView *list = page->findChild<PanelListView *>();

    QCOMPARE(list->model()->rowCount(), 3);

    // Arrows choose a panel, Enter opens it, Tab goes into it and reaches "Close Invoice".
    list->setFocus(Qt::TabFocusReason);
    // From row 0, Down moves to row 1 and Return opens it. The check at the end expects that panel
    // to be INV-2.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->openRow(), 1);
    QPushButton *closeInvoice = nullptr;
    // Searches only the open panel's body. If several buttons match, the last one wins.
    for (QPushButton *b : list->openBody()->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Close Invoice"))
            closeInvoice = b;
    QVERIFY(closeInvoice);
    // Up to 6 Tabs from the list into the open panel.
    for (int i = 0; i < 6 && focused() != closeInvoice; ++i)
        QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), closeInvoice);
    QTest::keyClick(closeInvoice, Qt::Key_Space);
    // A closed invoice drops out of the list, so 3 rows become 2.
    QTRY_COMPARE(list->model()->rowCount(), 2);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT status FROM invoices WHERE invoice_no = 'INV-2'"))
                 ->value(QStringLiteral("status"))
                 .toString(),
             QStringLiteral("close"));
}

void TestKeyboard::catalogue_enterEditsAndDeleteKeyDeletes()
{
    TestEnv env;
    addProduct(QStringLiteral("Samosa"), 10, 15);
    addProduct(QStringLiteral("Tea"), 20, 12);
    auto *page = new ProductPage;
    Navigator *window = env.window(page);
    activate(window);
    QTableView *table = page->table();
    table->setFocus(Qt::TabFocusReason);
    // The current index is on row 0's name column. Both Return and Delete act on that row.
    table->setCurrentIndex(table->model()->index(0, ProductPage::NameColumn));
    const QString first = table->model()->index(0, ProductPage::NameColumn).data().toString();

    // Return opens the edit dialog filled with the current row's name.
    QTest::keyClick(table, Qt::Key_Return);
    QTRY_VERIFY(page->dialog() && page->dialog()->isVisible());
    QCOMPARE(page->nameField()->text(), first);
    // The dialog is dismissed by mouse, so nothing is saved.
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!page->dialog()->isVisible());

    // The window is activated again after the dialog before the Delete key is sent to the table.
    activate(window);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_COMPARE(table->model()->rowCount(), 1);
    QVERIFY(!DBHelper::getProductByName(first));
}

CANTEEN_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
