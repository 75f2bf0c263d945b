// Every screen as a screen reader meets it: the accessibility tree is walked from the window down,
// and every control a person can use must be there with a name; tables are read by row and
// column, the rail says which screen is open, and a dialog drawn in the window is a dialog with
// the keyboard in it. Focus must show on screen.
#include "support/test_env.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "pages/daily_product_upload_history_page.h"
#include "pages/expenses_page.h"
#include "pages/forgot_password_page.h"
#include "pages/invoice_entry_page.h"
#include "pages/materials_page.h"
#include "pages/invoice_report_page.h"
#include "pages/login_page.h"
#include "pages/product_page.h"
#include "pages/purchase_report_page.h"
#include "pages/registration_page.h"
#include "pages/stock_page.h"
#include "widgets/accessible_table.h"
#include "widgets/date_box.h"
#include "widgets/date_pickers.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"
#include "widgets/panel_list_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCalendarWidget>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// What the tree holds below a window: each shown node with its role, name and actions.
struct Node {
    // Slash-joined steps from the window down, each step being the role in hex, the class name and
    // the name in brackets. For example, a QPushButton named Login gives "2b:QPushButton[Login]".
    // Failure messages use it to show where a node sits.
    QString path;
    QAccessible::Role role;
    QString name;
    QString value;
    QStringList actions;
    // Not owned by the node. The tests walk the tree again after a screen changes rather than
    // reuse nodes from before.
    QAccessibleInterface *iface;
};

// Decides which nodes unnamedControls requires a name on: real controls by role, items only when
// pressable, and otherwise anything focusable.
bool isInteractive(QAccessibleInterface *iface)
{
    const QAccessible::Role role = iface->role();
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
        return true;
    case QAccessible::Cell:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Row:
    case QAccessible::ColumnHeader:
    case QAccessible::RowHeader:
        // An item is a control only when it does something (opens a panel, edits a row);
        // an empty cell of a table is just empty.
        if (QAccessibleActionInterface *a = iface->actionInterface())
            return a->actionNames().contains(QAccessibleActionInterface::pressAction());
        return false;
    default:
        // Anything else that takes the keyboard: tables, lists, text areas.
        return iface->state().focusable;
    }
}

// Walks depth first, parents before children. An invisible node, its whole subtree, and a null or
// invalid child are left out of out.
void walk(QAccessibleInterface *iface, const QString &path, QList<Node> &out, int depth = 0)
{
    // More than 40 levels is taken as a cycle in parent and child links. The failed check records
    // the failure and returns from this call, so that branch is not followed further.
    QVERIFY2(depth < 40, qPrintable(QStringLiteral("tree too deep (a loop?) at ") + path));
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    const QString name = iface->text(QAccessible::Name).trimmed();
    QString className;
    if (QObject *o = iface->object())
        className = QString::fromLatin1(o->metaObject()->className());
    const QString here = path + QLatin1Char('/') + QString::number(int(iface->role()), 16) + QLatin1Char(':')
                         + className + QLatin1Char('[') + name + QLatin1Char(']');
    QStringList actions;
    if (QAccessibleActionInterface *a = iface->actionInterface())
        actions = a->actionNames();
    // The Value text is kept so tests can read what a control shows, such as a date box's day.
    out.append({here, iface->role(), name, iface->text(QAccessible::Value), actions, iface});
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walk(iface->child(i), here, out, depth + 1);
}

QList<Node> treeOf(QWidget *window)
{
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(window), QString(), nodes);
    return nodes;
}

// A name that is only whitespace counts as missing, since walk trims names.
QStringList unnamedControls(const QList<Node> &nodes)
{
    QStringList bad;
    for (const Node &n : nodes)
        if (n.name.isEmpty() && isInteractive(n.iface))
            bad << n.path;
    return bad;
}

int countNamed(const QList<Node> &nodes, const QString &name, QAccessible::Role role)
{
    int n = 0;
    for (const Node &node : nodes)
        n += node.name == name && node.role == role;
    return n;
}

// The first match in walk order, so for repeated names it is the one nearest the top of the tree.
const Node *findNode(const QList<Node> &nodes, const QString &name, QAccessible::Role role)
{
    for (const Node &node : nodes)
        if (node.name == name && node.role == role)
            return &node;
    return nullptr;
}

// What a screen reader needs of the tree's structure beyond names, on any screen.
QStringList structuralFaults(QWidget *window, const QList<Node> &nodes)
{
    // Collects every fault as a message instead of failing at the first, so one run reports all of
    // them.
    QStringList faults;
    // A table is read by row and column: it has the table interface, every child it counts is
    // there, and each cell sits where the interface says.
    for (const Node &n : nodes) {
        if (n.role != QAccessible::Table)
            continue;
        QAccessibleTableInterface *table = n.iface->tableInterface();
        if (!table) {
            faults << n.path + QStringLiteral(": a table without the table interface");
            continue;
        }
        // Stops at the first missing child, giving one message per table.
        for (int i = 0; i < n.iface->childCount(); ++i) {
            if (!n.iface->child(i)) {
                faults << n.path + QStringLiteral(": child %1 of %2 missing").arg(i).arg(n.iface->childCount());
                break;
            }
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                QAccessibleInterface *cell = table->cellAt(r, c);
                QAccessibleTableCellInterface *place = cell ? cell->tableCellInterface() : nullptr;
                // Four checks per cell. The cell interface must exist, its row and column must
                // match, it must point back to this table, and it must be reachable through
                // child() at the index indexOfChild gives.
                if (!place || place->rowIndex() != r || place->columnIndex() != c || place->table() != n.iface
                    || n.iface->child(n.iface->indexOfChild(cell)) != cell)
                    faults << n.path + QStringLiteral(": cell %1,%2 is not where the table says").arg(r).arg(c);
            }
        }
    }
    // The rail says which screen is open: exactly its entry is selected (or checked).
    auto *home = window->findChild<HomePage *>();
    // The rail check only runs while a home page is shown.
    if (home && home->isVisible()) {
        QString railPath;
        for (const Node &n : nodes)
            if (n.iface->object() == static_cast<QObject *>(home->rail()))
                railPath = n.path + QLatin1Char('/');
        QStringList current;
        for (const Node &n : nodes) {
            const QAccessible::State state = n.iface->state();
            if (!railPath.isEmpty() && n.path.startsWith(railPath) && (state.selected || state.checked))
                current << n.name;
        }
        // Compares against a one-name list, so no marked entry, two marked entries, or the wrong
        // one all fault. For example, both "Stock" and "Materials" selected gives two names and a
        // fault.
        const QString open = HomePage::entries()[home->selectedIndex()].label;
        if (current != QStringList{open})
            faults << QStringLiteral("rail: \"%1\" marked current, \"%2\" is open").arg(current.join(", "), open);
    }
    // A dialog drawn inside the window (laid over the screens, outside the window's stack of
    // screens) is a dialog named by its title, with the keyboard in it.
    auto *nav = qobject_cast<Navigator *>(window);
    // Only the window's direct children are examined; what the navigator holds as screens, and its
    // notification bar, are not overlays.
    for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->isWindow() || (nav && (nav->holds(w) || w == nav->notifications())))
            continue;
        bool holdsControls = false;
        // An overlay with no visible widget that takes Tab focus, such as a plain picture or
        // message, is not treated as a dialog.
        for (QWidget *c : w->findChildren<QWidget *>())
            holdsControls = holdsControls || (c->isVisible() && (c->focusPolicy() & Qt::TabFocus));
        if (!holdsControls)
            continue;
        const QString what = QString::fromLatin1(w->metaObject()->className());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (iface->role() != QAccessible::Dialog || iface->text(QAccessible::Name).isEmpty())
            faults << what + QStringLiteral(": drawn in the window as a dialog without the dialog role and a title");
        // With no focus widget at all, isAncestorOf gets a null pointer and returns false, so that
        // case faults too.
        if (!w->isAncestorOf(window->focusWidget()))
            faults << what + QStringLiteral(": the keyboard is not in the dialog");
    }
    return faults;
}

// Waits until the screens have loaded what they show (no busy indicator left on screen).
void settle(QWidget *window)
{
    // A first wait lets queued loading start before the first look. Then it checks up to 100
    // times, 30 ms apart, about three seconds in all. If busy still, it returns silently and
    // leaves the later checks to fail.
    QTest::qWait(30);
    for (int i = 0; i < 100; ++i) {
        bool busy = false;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // ProgressRing is matched by class name, since it is not cast to.
            if (w->isVisible()
                && (qobject_cast<QProgressBar *>(w) || QByteArray(w->metaObject()->className()) == "ProgressRing"))
                busy = true;
        }
        if (!busy)
            return;
        QTest::qWait(30);
    }
}

// Counts the tests rely on: two products (so two rows of Edit, Delete and Recipe buttons), three
// materials, two purchases, three expenses and two invoices.
void addSampleData()
{
    DBHelper::insertUser({{"business_name", "Sunrise Canteen"},
                          {"username", "admin"},
                          {"password", "pw"},
                          {"full_name", "Asha Verma"},
                          {"email", "asha@example.com"},
                          {"mobile", "9876543210"},
                          {"location", "12 MG Road, Pune"}});
    const qint64 samosa = DBHelper::insertProduct({{"product_name", "Samosa"}, {"qty", 20.0}, {"price", 15.0}});
    DBHelper::insertProduct({{"product_name", "Masala Tea"}, {"qty", 40.0}, {"price", 12.0}});
    DBHelper::insertHistory(samosa, 5.0);
    // Two of the three materials use "kg", so the materials search for "kg" expects 2 of 3 rows.
    const qint64 rice = DBHelper::insertMaterial({{"material", "Rice"}, {"qty", 25.0}, {"unit", "kg"}});
    DBHelper::insertMaterial({{"material", "Oil"}, {"qty", 10.0}, {"unit", "litre"}});
    DBHelper::insertMaterial({{"material", "Onion"}, {"qty", 8.0}, {"unit", "kg"}});
    for (const char *supplier : {"Patil Traders", "Gokul Dairy"}) {
        const qint64 id = DBHelper::insertPurchase(
            {{"supplier_name", supplier}, {"contact_no", "9800000000"}, {"date", "04/03/2025"}});
        DBHelper::insertPurchaseItem({{"purchase_id", id}, {"material_id", rice}, {"qty", 5.0}, {"unit", "kg"}});
    }
    // "CASH" is expected to match 2 of these 3 (the "cash-001" reference and the "Petty cash"
    // type), so the search must ignore case.
    const QList<QStringList> expenses = {{"Vegetables", "Imran", "300", "cash-001", "01/03/2025"},
                                         {"Petty cash", "Lakshmi", "50", "p-2", "02/03/2025"},
                                         {"Milk", "Ramesh", "120", "m-3", "03/03/2025"}};
    for (const QStringList &e : expenses)
        DBHelper::insertExpense({{"expense_type", e[0]},
                                 {"expense_by", e[1]},
                                 {"amount", e[2].toDouble()},
                                 {"reference_no", e[3]},
                                 {"expense_date", e[4]},
                                 {"entry_date", e[4]}});
    // Two invoices, INV-1 and INV-2, each with one line of 2 × 15 = 30.
    for (int n = 1; n <= 2; ++n) {
        const qint64 id = DBHelper::insertInto(QStringLiteral("invoices"),
                                               {{"invoice_no", QStringLiteral("INV-%1").arg(n)},
                                                {"date", QStringLiteral("05/03/2025 02:07 PM")},
                                                {"total_amount", 30.0}});
        DBHelper::insertInto(QStringLiteral("invoice_items"), {{"invoice_id", id},
                                                               {"product_name", "Masala Tea"},
                                                               {"qty", 2.0},
                                                               {"price", 15.0},
                                                               {"amount", 30.0}});
    }
}

// Every accessibility update received since the last clear, as object and type. Tests clear it
// just before the action whose events they check.
QList<QPair<QObject *, QAccessible::Event>> g_eventObjects;
QList<QPair<QObject *, int>> g_focusChildren; // a view's focus events: the child they name

// Installed in initTestCase as the update handler, so every QAccessible::updateAccessibility call
// reaches these lists.
void recordEvent(QAccessibleEvent *event)
{
    g_eventObjects.append({event->object(), event->type()});
    if (event->type() == QAccessible::Focus)
        g_focusChildren.append({event->object(), event->child()});
}

// The window with a session signed in and a rail entry chosen.
Navigator *mainWindowAt(TestEnv &env, int entry, HomePage **homeOut = nullptr)
{
    // Stores the signed-in session before the home page is built, then puts the page in a window
    // and chooses the entry.
    env.storeSession(QStringLiteral("admin"));
    auto *home = new HomePage;
    Navigator *window = env.window(home);
    home->choose(entry);
    if (homeOut)
        *homeOut = home;
    return window;
}

ExpensesPage *expensesIn(QWidget *window)
{
    return window->findChild<ExpensesPage *>();
}

// A control that opens a date picker, and what the screen shows of the chosen day.
struct PickerCase {
    // Null when the setup could not find the control, which the test checks first.
    QWidget *button = nullptr;
    // Re-read on every call, since what is shown can live in a dialog that closes.
    std::function<QString()> shown;
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyScreen_namesEveryControl_data();
    void everyScreen_namesEveryControl();
    void notification_carriesItsTextAndIsAnnounced();
    void rail_entriesOpenTheirScreenAndTheOpenOneIsSelected();
    void tables_areReadByRowColumnHeadingAndSelection_data();
    void tables_areReadByRowColumnHeadingAndSelection();
    void tables_keepTheirInterfaceWhenTheReaderComesLater();
    void expenseDialog_isAnnouncedTakesTheKeyboardAndGivesItBack();
    void datePickers_openWithoutHoldingThePress_data();
    void datePickers_openWithoutHoldingThePress();
    void searchFields_followTheirTextHoweverItChanges_data();
    void searchFields_followTheirTextHoweverItChanges();
    void invoiceReport_panelsOpenByActionAndShowTheirContents();
    void dateBoxes_exposeTheirDay();
    void stockReport_everyDeleteButtonIsInTheTree();
    void catalogue_paintedButtonsAreButtonsThatAct();
    void productDialog_isInTheTree();
    void registration_fieldIconsAreNotButtons();
    void focusedControls_showTheirFocus_data();
    void focusedControls_showTheirFocus();
};

// Turns on the platform accessibility so that QAccessible::isActive() is true and interfaces and
// events are produced as with a reader running.
void TestAccessibility::initTestCase()
{
    // As when a screen reader is running: events are sent, here to the test.
    QAccessible::installUpdateHandler(recordEvent);
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

// A screen to look at: what to open, and what its tree must hold beyond names.
using Opener = std::function<QWidget *(TestEnv &)>;
Q_DECLARE_METATYPE(Opener)
using PickerSetup = std::function<PickerCase(TestEnv &)>;
Q_DECLARE_METATYPE(PickerSetup)

void TestAccessibility::everyScreen_namesEveryControl_data()
{
    // Each row's Opener builds its screen inside the given TestEnv and returns the window to walk.
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QStringList>("mustHold"); // button names (a name twice: two such buttons)

    QTest::newRow("login") << Opener([](TestEnv &env) { return env.startApp(); })
                           << QStringList{"Login", "Register New Account", "Forgot Password?"};
    QTest::newRow("registration") << Opener([](TestEnv &env) { return env.window(new RegistrationPage); })
                                  << QStringList{"Already have an account? Login"};
    QTest::newRow("password reset") << Opener([](TestEnv &env) { return env.window(new ForgotPasswordPage); })
                                    << QStringList{"Back", "Find User"};
    // One row per rail entry before kLogoutIndex. Each screen must show its own rail entry and
    // Logout, plus the buttons added below for particular screens.
    for (int i = 0; i < HomePage::kLogoutIndex; ++i) {
        QStringList must{HomePage::entries()[i].label, "Logout"};
        if (HomePage::entries()[i].label == QLatin1String("Product"))
            must << "Add Product" << "Edit" << "Edit" << "Delete" << "Delete" << "Recipe" << "Recipe";
        if (i == HomePage::kInvoiceIndex)
            must << "Go to Invoice Entry Page";
        if (HomePage::entries()[i].label == QLatin1String("Invoice Report"))
            must << "Refresh" << "Export to Excel" << "Clear Filter" << "From" << "To";
        if (HomePage::entries()[i].label == QLatin1String("Expenses"))
            must << "Add Expense" << "Edit" << "Delete";
        if (HomePage::entries()[i].label == QLatin1String("Stock"))
            must << "Reload" << "Delete" << "Delete";
        if (HomePage::entries()[i].label == QLatin1String("Day Close"))
            must << "Close Day" << "X Print" << "Download Excel" << "Refresh" << "Day";
        QTest::newRow(qPrintable(QStringLiteral("main window: ") + HomePage::entries()[i].label))
            << Opener([i](TestEnv &env) {
                   env.storeSession(QStringLiteral("admin"));
                   auto *home = new HomePage;
                   Navigator *window = env.window(home);
                   home->choose(i);
                   return window;
               })
            << must;
    }
    // The expense dialogs are drawn inside the window, over the rail and the screen.
    QTest::newRow("main window: Add Expense dialog")
        << Opener([](TestEnv &env) {
               // Chooses the rail entry at index 8 and looks up the ExpensesPage in the window.
               Navigator *window = mainWindowAt(env, 8);
               QTest::mouseClick(expensesIn(window)->addButton(), Qt::LeftButton);
               return window;
           })
        << QStringList{"Cancel", "Add", "Select Expense Date"};
    QTest::newRow("main window: Edit Expense dialog")
        << Opener([](TestEnv &env) {
               Navigator *window = mainWindowAt(env, 8);
               ExpensesPage *page = expensesIn(window);
               page->table()->setFocus();
               // Return on the focused table is expected to open the edit dialog whose buttons
               // this row lists.
               QTest::keyClick(page->table(), Qt::Key_Return);
               return window;
           })
        << QStringList{"Cancel", "Update", "Select Expense Date"};
    QTest::newRow("invoice entry with a line and suggestions")
        << Opener([](TestEnv &env) {
               auto *page = new InvoiceEntryPage;
               Navigator *window = env.window(page);
               // Enters one line (a product, then a quantity), then types a letter so the
               // suggestion list is open when the tree is walked.
               QTest::keyClicks(page->productInput(), QStringLiteral("Samosa"));
               QTest::keyClick(page->productInput(), Qt::Key_Return);
               QTest::keyClicks(page->qtyInput(), QStringLiteral("2"));
               QTest::keyClick(page->qtyInput(), Qt::Key_Return);
               QTest::keyClicks(page->productInput(), QStringLiteral("a"));
               return window;
           })
        << QStringList{"Back", "Add", "Submit & Print"};
    QTest::newRow("invoice report with an open panel")
        << Opener([](TestEnv &env) {
               auto *page = new InvoiceReportPage;
               Navigator *window = env.window(page);
               // Loading is waited for before opening the first panel. If still loading, it only
               // warns, and later checks report what is missing.
               if (!QTest::qWaitFor([page] { return !page->isLoading(); }))
                   qWarning("invoice report still loading");
               page->findChild<PanelListView *>()->openPanel(0);
               return window;
           })
        << QStringList{"Close Invoice", "Refresh", "Export to Excel", "Clear Filter"};
    QTest::newRow("materials with a search typed")
        << Opener([](TestEnv &env) {
               auto *page = new MaterialsPage;
               Navigator *window = env.window(page);
               QLineEdit *search = nullptr;
               // The search field is found by its accessible name; if none matches, nothing is
               // typed and the row still checks names.
               for (QLineEdit *edit : page->findChildren<QLineEdit *>())
                   if (edit->accessibleName() == QLatin1String("Search by name, unit, or qty"))
                       search = edit;
               if (search)
                   QTest::keyClicks(search, QStringLiteral("kg"));
               return window;
           })
        << QStringList{"Clear", "Add", "Refresh"};
    QTest::newRow("product dialog") << Opener([](TestEnv &env) {
        auto *page = new ProductPage;
        Navigator *window = env.window(page);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        return window;
    }) << QStringList{"Save", "Cancel"};
}

void TestAccessibility::everyScreen_namesEveryControl()
{
    QFETCH(Opener, open);
    QFETCH(QStringList, mustHold);
    TestEnv env;
    // The sample data goes in before the screen is opened, and settle runs before the walk, so the
    // screen shows rows when the tree is read.
    addSampleData();
    QWidget *window = open(env);
    settle(window);

    const QList<Node> nodes = treeOf(window);
    // More than 5 nodes guards against an empty or unbuilt tree passing the checks below with
    // nothing to find.
    QVERIFY(nodes.size() > 5);
    const QStringList bad = unnamedControls(nodes);
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("controls without a name:\n") + bad.join(QLatin1Char('\n'))));
    const QStringList faults = structuralFaults(window, nodes);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // What the screen offers is in the tree, each button as often as it is shown.
    QHash<QString, int> wanted;
    // A name listed twice is wanted twice. For example, the Product row lists "Edit" twice, so
    // wanted["Edit"] is 2 and at least two Edit buttons must be in the tree; more is accepted.
    for (const QString &name : mustHold)
        ++wanted[name];
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        int found = countNamed(nodes, it.key(), QAccessible::Button);
        QVERIFY2(found >= it.value(), qPrintable(QStringLiteral("%1: %2 of %3 in the tree")
                                                     .arg(it.key())
                                                     .arg(found)
                                                     .arg(it.value())));
    }

    // Every control that takes the keyboard is in the tree too.
    QSet<QObject *> inTree;
    for (const Node &n : nodes)
        if (n.iface->object())
            inTree.insert(n.iface->object());
    // Only visible, enabled buttons and line edits that take focus are checked; each must be the
    // object behind some node.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || !w->isEnabled()
            || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)))
            continue;
        QVERIFY2(inTree.contains(w), qPrintable(QStringLiteral("%1 \"%2\" is not in the tree")
                                                     .arg(QString::fromLatin1(w->metaObject()->className()),
                                                          w->accessibleName())));
    }
}

void TestAccessibility::notification_carriesItsTextAndIsAnnounced()
{
    TestEnv env;
    Navigator *window = env.window(new QWidget);
    NotificationBar *bar = window->notifications();
    g_eventObjects.clear();
    // Two notifications in a row: the first is shown and announced at once, and the second waits
    // for its turn.
    notify(window->top(), QStringLiteral("Invoice saved"));
    notify(window->top(), QStringLiteral("Printed"));

    const QList<Node> nodes = treeOf(window);
    const Node *shown = findNode(nodes, QStringLiteral("Invoice saved"), QAccessible::StaticText);
    QVERIFY(shown);
    QVERIFY(g_eventObjects.contains({bar, QAccessible::Alert}));
    // The waiting text is announced when its turn comes, not before.
    QCOMPARE(g_eventObjects.count({bar, QAccessible::Alert}), 1);
    // The second Alert must come within 6 seconds, and only then is "Printed" expected in the
    // tree.
    QTRY_COMPARE_WITH_TIMEOUT(g_eventObjects.count({bar, QAccessible::Alert}), 2, 6000);
    QVERIFY(findNode(treeOf(window), QStringLiteral("Printed"), QAccessible::StaticText));
}

void TestAccessibility::rail_entriesOpenTheirScreenAndTheOpenOneIsSelected()
{
    TestEnv env;
    addSampleData();
    HomePage *home = nullptr;
    Navigator *window = mainWindowAt(env, 0, &home);
    const QList<Node> nodes = treeOf(window);
    // Each entry must be a button that presses and does not toggle. Only the entry labelled
    // Materials is expected to be selected after choosing index 0.
    for (const HomePage::Entry &entry : HomePage::entries()) {
        const Node *node = findNode(nodes, entry.label, QAccessible::Button);
        QVERIFY2(node, qPrintable(entry.label));
        // Its action opens the entry; nothing ticks it as a check box would.
        QVERIFY(node->actions.contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(!node->actions.contains(QAccessibleActionInterface::toggleAction()));
        // The open screen's entry is the selected one.
        QCOMPARE(node->iface->state().selected, entry.label == QLatin1String("Materials"));
    }
    // Logout is a rail button but never a place to be, so it is not even selectable.
    QVERIFY(!findNode(nodes, QStringLiteral("Logout"), QAccessible::Button)->iface->state().selectable);

    g_eventObjects.clear();
    // Pressed through the accessible action, as a reader would, not by a mouse click.
    findNode(nodes, QStringLiteral("Stock"), QAccessible::Button)
        ->iface->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(home->selectedIndex(), HomePage::indexOf(QStringLiteral("Stock")));
    QVERIFY(qobject_cast<StockPage *>(home->currentScreen()));
    const QList<Node> after = treeOf(window);
    QVERIFY(findNode(after, QStringLiteral("Stock"), QAccessible::Button)->iface->state().selected);
    QVERIFY(!findNode(after, QStringLiteral("Materials"), QAccessible::Button)->iface->state().selected);
    // Both changes are announced.
    QVERIFY(g_eventObjects.contains({home->railButton(HomePage::indexOf(QStringLiteral("Stock"))), QAccessible::StateChanged}));
    QVERIFY(g_eventObjects.contains({home->railButton(0), QAccessible::StateChanged}));
}

void TestAccessibility::tables_areReadByRowColumnHeadingAndSelection_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("selectsRows");
    // selectsRows says whether the table accepts a row selection through the interface; only
    // Products does.
    QTest::newRow("Products") << Opener([](TestEnv &env) { return mainWindowAt(env, HomePage::indexOf(QStringLiteral("Product"))); }) << "Products" << true;
    QTest::newRow("Stock") << Opener([](TestEnv &env) { return mainWindowAt(env, HomePage::indexOf(QStringLiteral("Stock"))); }) << "Stock" << false;
    QTest::newRow("Invoices") << Opener([](TestEnv &env) { return mainWindowAt(env, HomePage::indexOf(QStringLiteral("Invoice Report"))); }) << "Invoices" << false;
    QTest::newRow("Purchases") << Opener([](TestEnv &env) { return mainWindowAt(env, HomePage::indexOf(QStringLiteral("Purchase Report"))); }) << "Purchases" << false;
}

void TestAccessibility::tables_areReadByRowColumnHeadingAndSelection()
{
    QFETCH(Opener, open);
    QFETCH(QString, table);
    QFETCH(bool, selectsRows);
    TestEnv env;
    addSampleData();
    QWidget *window = open(env);
    settle(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window->windowHandle()));
    auto *view = namedChild<QAbstractItemView>(window, table);
    QVERIFY(view);
    // The panel lists are item views of their own with no headings to show.
    auto *tableView = qobject_cast<QTableView *>(view);
    const QAbstractItemModel *model = view->model();
    // Waited for, since rows may load after the screen is shown; each of these tables holds 2 rows
    // of sample data.
    QTRY_COMPARE(model->rowCount(), 2);

    // What a reader asks of a table: its size, the cell at a row and column, and its heading.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    QCOMPARE(iface->role(), QAccessible::Table);
    QCOMPARE(iface->text(QAccessible::Name), table);
    QAccessibleTableInterface *t = iface->tableInterface();
    QVERIFY(t);
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->columnCount(), model->columnCount());
    QVERIFY(iface->child(0));
    // Every cell must exist with the Cell role and report its own row and column.
    for (int r = 0; r < t->rowCount(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c) {
            QAccessibleInterface *cell = t->cellAt(r, c);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->tableCellInterface()->rowIndex(), r);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), c);
            // What the row says aloud where the model gives it (a panel's title and date), else
            // what it shows.
            const QVariant spoken = model->index(r, c).data(Qt::AccessibleTextRole);
            const QString shown = spoken.isValid() ? spoken.toString() : model->index(r, c).data().toString();
            if (!shown.isEmpty())
                QCOMPARE(cell->text(QAccessible::Name), shown);
            const QList<QAccessibleInterface *> headings = cell->tableCellInterface()->columnHeaderCells();
            // A panel list is not a QTableView, and a table may hide its header; either way, no
            // heading may be read for the cell.
            if (!tableView || tableView->horizontalHeader()->isHidden()) {
                // No heading shown, none read (not the model's numbering).
                QVERIFY(headings.isEmpty());
                QVERIFY(t->columnDescription(c).isEmpty());
            } else {
                QCOMPARE(headings.size(), 1);
                QCOMPARE(headings[0]->role(), QAccessible::ColumnHeader);
                QCOMPARE(headings[0]->text(QAccessible::Name), model->headerData(c, Qt::Horizontal).toString());
                QCOMPARE(t->columnDescription(c), model->headerData(c, Qt::Horizontal).toString());
            }
        }
    }
    // Both of the first places past the table give null: row 2 with rows 0 and 1 in use, and the
    // column just past the last.
    QVERIFY(!t->cellAt(2, 0));
    QVERIFY(!t->cellAt(0, t->columnCount()));

    // The view's own selection, both ways.
    QCOMPARE(t->selectRow(1), selectsRows);
    if (selectsRows) {
        QCOMPARE(t->selectedRows(), QList<int>{1});
        QCOMPARE(t->selectedRowCount(), 1);
        QCOMPARE(t->selectedCellCount(), t->columnCount());
        QVERIFY(view->selectionModel()->isRowSelected(1, {}));
        QVERIFY(t->cellAt(1, 0)->tableCellInterface()->isSelected());
        QVERIFY(t->cellAt(1, 0)->state().selected);
        // Selecting row 0 replaces row 1, so only one row is ever selected.
        QVERIFY(t->selectRow(0)); // one row at a time
        QCOMPARE(t->selectedRows(), QList<int>{0});
        QVERIFY(t->unselectRow(0));
        QVERIFY(t->selectedRows().isEmpty());
        QVERIFY(tableView);
        // A selection made by the view itself shows through the interface too.
        tableView->selectRow(1);
        QCOMPARE(t->selectedRows(), QList<int>{1});
    } else {
        QVERIFY(t->selectedRows().isEmpty());
        QVERIFY(!t->cellAt(1, 0)->tableCellInterface()->isSelected());
    }

    // The view's focus event names, by its number, the cell the keyboard is on.
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    // Moves to row 1 first so the move to row 0 is a real change that sends a focus event. The
    // list is cleared between, so only that event is seen.
    view->setCurrentIndex(model->index(1, 0));
    g_focusChildren.clear();
    view->setCurrentIndex(model->index(0, 0));
    QVERIFY(!g_focusChildren.isEmpty());
    QCOMPARE(g_focusChildren.last().first, view);
    // The child index the event carries must resolve through child() to the same interface that
    // cellAt(0, 0) gives.
    QCOMPARE(iface->child(g_focusChildren.last().second), t->cellAt(0, 0));
    QCOMPARE(iface->focusChild(), t->cellAt(0, 0));
}

void TestAccessibility::tables_keepTheirInterfaceWhenTheReaderComesLater()
{
    // At start-up the screen-reader bridge connects after the first screen is built, and the
    // toolkit's own table interface may already have been made for a view by then.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    // Inactive while the page and an extra view are built, so Qt's own table interface is made for
    // the view first. The scope guard turns accessibility back on even when a check returns early.
    platform->setActive(false);
    const auto reactivate = qScopeGuard([platform] { platform->setActive(true); });
    TestEnv env;
    addSampleData();
    auto *page = new ProductPage;
    env.window(page);
    auto *other = new QTableView(page);
    other->setModel(page->table()->model());
    QAccessibleInterface *early = QAccessible::queryAccessibleInterface(other);
    QVERIFY(early && early->tableInterface() && early->tableInterface()->rowCount() == 2);
    AccessibleTable::Options options;
    // A single painted button named Edit in the actions column, with an action that does nothing.
    options.painted = {{ProductPage::ActionsColumn, QStringLiteral("Edit"), nullptr, [](int) {}}};
    AccessibleTable::install(other, options);
    platform->setActive(true);

    // The reader finds the painted buttons, which only the program's own interface offers.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(other);
    // Row 0's actions cell holds the painted button as its only child only when the interface
    // installed later has replaced the early one.
    QAccessibleInterface *cell = iface->tableInterface()->cellAt(0, ProductPage::ActionsColumn);
    QVERIFY(cell);
    QCOMPARE(cell->childCount(), 1);
    QCOMPARE(cell->child(0)->text(QAccessible::Name), QStringLiteral("Edit"));
}

void TestAccessibility::expenseDialog_isAnnouncedTakesTheKeyboardAndGivesItBack()
{
    TestEnv env;
    addSampleData();
    Navigator *window = mainWindowAt(env, 8);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window->windowHandle()));
    ExpensesPage *page = expensesIn(window);
    QVERIFY(page);

    page->addButton()->setFocus();
    g_eventObjects.clear();
    // Space on the focused Add button opens the dialog. It must be a modal Dialog named for its
    // purpose, announce DialogStart, and put the keyboard in its first field.
    QTest::keyClick(page->addButton(), Qt::Key_Space);
    ExpenseDialog *dialog = page->dialog();
    QVERIFY(dialog);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dialog);
    QCOMPARE(iface->role(), QAccessible::Dialog);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Add Expense"));
    QVERIFY(iface->state().modal);
    QVERIFY(g_eventObjects.contains({dialog, QAccessible::DialogStart}));
    QCOMPARE(QApplication::focusWidget(), dialog->typeInput());
    // The window's own keys wait while it is open: no new invoice over it.
    QTest::keyClick(dialog->typeInput(), Qt::Key_F2);
    QCOMPARE(window->depth(), 1);
    // Escape closes the dialog, which announces DialogEnd and gives the keyboard back to the
    // button that opened it.
    QTest::keyClick(dialog->typeInput(), Qt::Key_Escape);
    QVERIFY(!page->dialog());
    QVERIFY(g_eventObjects.contains({dialog, QAccessible::DialogEnd}));
    QCOMPARE(QApplication::focusWidget(), page->addButton());

    // Opened from a row's pencil, the keyboard goes back to the pencil.
    page->table()->setFocus();
    // Down moves to a row, and Tab then reaches that row's edit button.
    QTest::keyClick(page->table(), Qt::Key_Down);
    QTest::keyClick(page->table(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page->editButton());
    QTest::keyClick(page->editButton(), Qt::Key_Space);
    QVERIFY(page->dialog());
    QCOMPARE(QAccessible::queryAccessibleInterface(page->dialog())->text(QAccessible::Name),
             QStringLiteral("Edit Expense"));
    QCOMPARE(QApplication::focusWidget(), page->dialog()->typeInput());
    QTest::mouseClick(page->dialog()->cancelButton(), Qt::LeftButton);
    QVERIFY(!page->dialog());
    QCOMPARE(QApplication::focusWidget(), page->editButton());
}

void TestAccessibility::datePickers_openWithoutHoldingThePress_data()
{
    QTest::addColumn<PickerSetup>("setup");
    QTest::addColumn<QString>("afterPick"); // what the screen shows once 10-14/02/2025 is picked

    // Either report, loaded, and its From or To box.
    const auto reportBox = [](TestEnv &env, DatedReportPage *page, const QString &label) {
        env.window(page);
        if (!QTest::qWaitFor([page] { return !page->isLoading(); }))
            qWarning("report still loading");
        auto *box = namedChild<DateBox>(page, label);
        return PickerCase{box, [box] { return box ? box->text() : QString(); }};
    };
    QTest::newRow("invoice report From") << PickerSetup([reportBox](TestEnv &env) {
        return reportBox(env, new InvoiceReportPage, QStringLiteral("From"));
    }) << "14/02/2025";
    QTest::newRow("purchase report To") << PickerSetup([reportBox](TestEnv &env) {
        return reportBox(env, new PurchaseReportPage, QStringLiteral("To"));
    }) << "14/02/2025";
    QTest::newRow("expense date") << PickerSetup([](TestEnv &env) {
        auto *page = new ExpensesPage;
        env.window(page);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        ExpenseDialog *dialog = page->dialog();
        // The dialog is looked up again on each call, since the one opened here may be gone by the
        // time shown is read.
        return PickerCase{dialog ? dialog->calendarButton() : nullptr,
                          [page] { return page->dialog() ? page->dialog()->dateLine() : QString(); }};
    }) << "Expense Date: 14/02/2025";
    QTest::newRow("production history range") << PickerSetup([](TestEnv &env) {
        auto *page = new DailyProductUploadHistoryPage;
        env.window(page);
        QPushButton *filter = nullptr;
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Filter by Date"))
                filter = b;
        // Shown joins the visible "From: " and "To: " labels in the order findChildren gives them.
        return PickerCase{filter, [page] {
                              QStringList shown;
                              for (QLabel *l : page->findChildren<QLabel *>())
                                  if (l->isVisible() && (l->text().startsWith(QLatin1String("From: "))
                                                         || l->text().startsWith(QLatin1String("To: "))))
                                      shown << l->text();
                              return shown.join(QLatin1Char(' '));
                          }};
    }) << "From: 2025-02-10 To: 2025-02-14";
}

void TestAccessibility::datePickers_openWithoutHoldingThePress()
{
    QFETCH(PickerSetup, setup);
    QFETCH(QString, afterPick);
    TestEnv env;
    addSampleData();
    const PickerCase at = setup(env);
    QVERIFY(at.button);
    // The real pickers this time.
    DatePicker::clearTestHandler();
    DateRangePicker::clearTestHandler();
    const QString before = at.shown();
    QAccessibleActionInterface *press = QAccessible::queryAccessibleInterface(at.button)->actionInterface();
    QVERIFY(press && press->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // A picker run in a loop of its own holds whoever pressed until it closes (a screen reader
    // waits for its call to return). Such a picker is closed here and counted.
    bool held = false;
    // Every 20 ms, a modal dialog found while an event loop is nested counts as holding the press.
    // It is rejected so the test does not hang.
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&held] {
        auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (picker && QThread::currentThread()->loopLevel() > 0) {
            held = true;
            picker->reject();
        }
    });
    watch.start();
    // Presses through the accessible action, then waits for either a held picker or an active
    // modal. It gives null when the picker held the press or none appeared in time.
    const auto openPicker = [&]() -> QDialog * {
        press->doAction(QAccessibleActionInterface::pressAction());
        if (!QTest::qWaitFor([&] { return held || QApplication::activeModalWidget(); }))
            return nullptr;
        return held ? nullptr : qobject_cast<QDialog *>(QApplication::activeModalWidget());
    };

    QDialog *picker = openPicker();
    QVERIFY2(!held, "the picker held the press until it closed");
    QVERIFY(picker && picker->isVisible());
    // The button stays disabled while its picker is open.
    QVERIFY(!at.button->isEnabled()); // no second picker meanwhile
    // Cancelling keeps what was shown.
    picker->reject();
    QCOMPARE(at.shown(), before);
    QTRY_VERIFY(at.button->isEnabled());

    picker = openPicker();
    QVERIFY(!held && picker);
    // A day picker gets 14/02/2025 selected. A range picker is given two days in turn, 10 and 14
    // February, which the history screen then shows as "From: 2025-02-10 To: 2025-02-14".
    if (auto *day = qobject_cast<DatePickerDialog *>(picker)) {
        day->calendar()->setSelectedDate(QDate(2025, 2, 14));
    } else {
        auto *range = qobject_cast<DateRangePickerDialog *>(picker);
        QVERIFY(range);
        range->choose(QDate(2025, 2, 10));
        range->choose(QDate(2025, 2, 14));
    }
    picker->accept();
    QCOMPARE(at.shown(), afterPick);
    QVERIFY(at.button->isEnabled());
    watch.stop();
}

void TestAccessibility::searchFields_followTheirTextHoweverItChanges_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("all");
    QTest::newRow("expenses") << Opener([](TestEnv &env) { return env.window(new ExpensesPage); })
                              << "Search by type, person, or ref no." << "Expenses" << "CASH" << 2 << 3;
    QTest::newRow("materials") << Opener([](TestEnv &env) { return env.window(new MaterialsPage); })
                               << "Search by name, unit, or qty" << "Materials" << "kg" << 2 << 3;
}

void TestAccessibility::searchFields_followTheirTextHoweverItChanges()
{
    QFETCH(Opener, open);
    QFETCH(QString, search);
    QFETCH(QString, table);
    QFETCH(QString, text);
    QFETCH(int, matches);
    QFETCH(int, all);
    TestEnv env;
    addSampleData();
    QWidget *window = open(env);
    settle(window);
    auto *field = namedChild<QLineEdit>(window, search);
    auto *view = namedChild<QTableView>(window, table);
    QVERIFY(field && view);
    // All rows must be there before filtering, for example 3 expenses.
    QTRY_COMPARE(view->model()->rowCount(), all);

    // Set by a screen reader, as it writes a field's text.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
    // The text is set through the accessible Value, as a reader writes it; the field must take it
    // and the table must filter at once.
    iface->setText(QAccessible::Value, text);
    QCOMPARE(field->text(), text);
    QCOMPARE(view->model()->rowCount(), matches);
    // Cleared, and set by the program.
    field->clear();
    QCOMPARE(view->model()->rowCount(), all);
    field->setText(text);
    QCOMPARE(view->model()->rowCount(), matches);
    // Typed.
    field->clear();
    QTest::keyClicks(field, text);
    QCOMPARE(view->model()->rowCount(), matches);
}

void TestAccessibility::invoiceReport_panelsOpenByActionAndShowTheirContents()
{
    TestEnv env;
    addSampleData();
    auto *page = new InvoiceReportPage;
    Navigator *window = env.window(page);
    QTRY_VERIFY(!page->isLoading());
    PanelListView *list = page->findChild<PanelListView *>();

    QList<Node> nodes = treeOf(window);
    QList<const Node *> headers;
    // The panel headers are the cells whose names contain "INV-", one per invoice.
    for (const Node &n : nodes)
        if (n.role == QAccessible::Cell && n.name.contains(QLatin1String("INV-")))
            headers.append(&n);
    QCOMPARE(headers.size(), 2);
    // The second header can open and is closed; with no panel open, there is no Close Invoice
    // button yet.
    QVERIFY(headers[1]->iface->state().expandable);
    QVERIFY(!headers[1]->iface->state().expanded);
    QVERIFY(countNamed(nodes, QStringLiteral("Close Invoice"), QAccessible::Button) == 0);

    // Pressing the header through its action opens that row's panel.
    headers[1]->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(list->openRow(), 1);
    nodes = treeOf(window);
    const Node *close = findNode(nodes, QStringLiteral("Close Invoice"), QAccessible::Button);
    QVERIFY(close);
    // The open panel's lines are there as cells, inside the panel's row.
    bool lineSeen = false;
    for (const Node &n : nodes)
        lineSeen = lineSeen || (n.role == QAccessible::Cell && n.name == QLatin1String("Masala Tea"));
    QVERIFY(lineSeen);
    // The close button sits under the panel row's path, not elsewhere in the window.
    QVERIFY(close->path.contains(QLatin1String("INV-")));

    close->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressing Close Invoice is expected to bring the list's model down to one row.
    QTRY_COMPARE(list->model()->rowCount(), 1);
}

void TestAccessibility::dateBoxes_exposeTheirDay()
{
    TestEnv env;
    auto *page = new InvoiceReportPage;
    Navigator *window = env.window(page);
    QTRY_VERIFY(!page->isLoading());
    DateBox *from = nullptr;
    for (DateBox *b : page->findChildren<DateBox *>())
        if (b->label() == QLatin1String("From"))
            from = b;
    QVERIFY(from);
    const QList<Node> nodes = treeOf(window);
    const Node *node = findNode(nodes, QStringLiteral("From"), QAccessible::Button);
    QVERIFY(node);
    // With no day set, the From box offers "-" both as its value and as its description.
    QCOMPARE(node->value, QStringLiteral("-"));
    QCOMPARE(node->iface->text(QAccessible::Description), QStringLiteral("-"));

    g_eventObjects.clear();
    // The node found earlier is read again after the change: the same interface must give the new
    // day and have announced DescriptionChanged.
    from->setDate(QDate(2025, 3, 1));
    QCOMPARE(node->iface->text(QAccessible::Value), QStringLiteral("01/03/2025"));
    QVERIFY(g_eventObjects.contains({from, QAccessible::DescriptionChanged}));
    Q_UNUSED(window);
}

void TestAccessibility::stockReport_everyDeleteButtonIsInTheTree()
{
    TestEnv env;
    addSampleData();
    auto *page = new StockPage;
    Navigator *window = env.window(page);
    QTRY_COMPARE(page->findChild<QTableView *>()->model()->rowCount(), 2);
    const QList<Node> nodes = treeOf(window);
    QList<const Node *> deletes;
    for (const Node &n : nodes)
        if (n.role == QAccessible::Button && n.name == QLatin1String("Delete"))
            deletes.append(&n);
    // One Delete button per stock row, both in the tree.
    QCOMPARE(deletes.size(), 2);
    // The cells of the table are read as well.
    QVERIFY(findNode(nodes, QStringLiteral("Masala Tea"), QAccessible::Cell));
    // Pressing the second through its action must remove one row.
    deletes[1]->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(page->findChild<QTableView *>()->model()->rowCount(), 1);
}

void TestAccessibility::catalogue_paintedButtonsAreButtonsThatAct()
{
    TestEnv env;
    addSampleData();
    auto *page = new ProductPage;
    Navigator *window = env.window(page);
    QList<Node> nodes = treeOf(window);
    QList<const Node *> edits, deletes;
    for (const Node &n : nodes) {
        if (n.role == QAccessible::Button && n.name == QLatin1String("Edit"))
            edits.append(&n);
        if (n.role == QAccessible::Button && n.name == QLatin1String("Delete"))
            deletes.append(&n);
    }
    QCOMPARE(edits.size(), 2);
    QCOMPARE(deletes.size(), 2);
    // Each sits over its painted picture, inside its row's cell.
    const QRect cell = page->table()->visualRect(page->table()->model()->index(0, ProductPage::ActionsColumn));
    // visualRect is in the viewport's coordinates, so it is moved by the viewport's origin on
    // screen to compare with the accessible rect.
    QCOMPARE(edits[0]->iface->rect(), ProductPage::editButtonRect(cell).translated(
                                          page->table()->viewport()->mapToGlobal(QPoint(0, 0))));

    // The first row's name is read before the press, so the dialog's field and the later deletion
    // are checked against the same product.
    const QString firstName = page->table()->model()->index(0, ProductPage::NameColumn).data().toString();
    edits[0]->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(page->dialog() && page->dialog()->isVisible());
    QCOMPARE(page->nameField()->text(), firstName);
    page->dialog()->reject();

    deletes[0]->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(page->table()->model()->rowCount(), 1);
    // Deleting through the painted button also removes the product from the database.
    QVERIFY(!DBHelper::getProductByName(firstName));
}

void TestAccessibility::productDialog_isInTheTree()
{
    TestEnv env;
    auto *page = new ProductPage;
    Navigator *window = env.window(page);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QTRY_VERIFY(page->dialog()->isVisible());
    const QList<Node> nodes = treeOf(window);
    const Node *dialog = findNode(nodes, page->dialog()->windowTitle(), QAccessible::Dialog);
    QVERIFY(dialog);
    for (const QString &field : {QStringLiteral("Product Name"), QStringLiteral("Quantity"), QStringLiteral("Price")}) {
        const Node *edit = findNode(nodes, field, QAccessible::EditableText);
        // Each field's path starting with the dialog's path puts the field inside the dialog in
        // the tree.
        QVERIFY2(edit && edit->path.startsWith(dialog->path), qPrintable(field));
    }
    page->dialog()->reject();
    // Once the dialog is rejected, its fields leave the tree.
    QVERIFY(!findNode(treeOf(window), QStringLiteral("Product Name"), QAccessible::EditableText));
}

void TestAccessibility::registration_fieldIconsAreNotButtons()
{
    TestEnv env;
    Navigator *window = env.window(new RegistrationPage);
    const QList<Node> nodes = treeOf(window);
    int edits = 0;
    for (const Node &n : nodes) {
        // No button may lack a name, so icons drawn in fields are not exposed as unnamed buttons.
        // The form must offer exactly 7 editable fields.
        QVERIFY2(!(n.role == QAccessible::Button && n.name.isEmpty()), qPrintable(n.path));
        edits += n.role == QAccessible::EditableText;
    }
    QCOMPARE(edits, 7);
}

void TestAccessibility::focusedControls_showTheirFocus_data()
{
    // The same screens and rows as the naming test.
    everyScreen_namesEveryControl_data();
}

void TestAccessibility::focusedControls_showTheirFocus()
{
    QFETCH(Opener, open);
    TestEnv env;
    addSampleData();
    QWidget *window = open(env);
    settle(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window->windowHandle()));

    // Every control that takes the keyboard with Tab (buttons, fields, boxes, tables) looks
    // different with the focus on it (in the popup when one is open: it holds the keyboard). The
    // caret does not blink meanwhile, so a field's mark is more than a caret caught mid-blink.
    QWidget *root = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : window;
    const int flash = QApplication::cursorFlashTime();
    // A flash time of 0 stops the caret from blinking, so a changed image cannot be just the
    // caret. The guard restores the flash time however the test ends.
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    int checked = 0;
    for (QWidget *control : root->findChildren<QWidget *>()) {
        // Skips hidden or disabled controls, those without Tab focus, those in another window, and
        // those that pass their focus to a proxy.
        if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
            || control->window() != root || control->focusProxy())
            continue;
        // A viewport or inner editor gets its mark from the control around it.
        if (qobject_cast<QAbstractScrollArea *>(control->parentWidget()) && !qobject_cast<QAbstractItemView *>(control))
            continue;
        // Focus is cleared and events processed first, so the before image is painted unfocused.
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        QApplication::processEvents();
        const QImage before = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage after = control->grab().toImage();
        const auto *button = qobject_cast<QAbstractButton *>(control);
        // The grabbed images before and after focusing must differ. The message names the control
        // by class and by its text and accessible name.
        QVERIFY2(before != after, qPrintable(QStringLiteral("no focus mark on %1 \"%2\"")
                                                 .arg(QString::fromLatin1(control->metaObject()->className()),
                                                      (button ? button->text() : QString()) + control->accessibleName())));
        ++checked;
    }
    // At least one control must have been checked, so a screen with none found does not pass
    // unseen.
    QVERIFY(checked > 0);
}

CANTEEN_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
