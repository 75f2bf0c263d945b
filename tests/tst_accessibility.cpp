// Every screen as a screen reader meets it: the accessibility tree is walked from the window down,
// and every control a person can use must be there with a name. Focus must show on screen.
#include "support/test_env.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "pages/forgot_password_page.h"
#include "pages/invoice_entry_page.h"
#include "pages/materials_page.h"
#include "pages/invoice_report_page.h"
#include "pages/login_page.h"
#include "pages/product_page.h"
#include "pages/registration_page.h"
#include "pages/stock_page.h"
#include "widgets/date_box.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"
#include "widgets/panel_list_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QAbstractScrollArea>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// What the tree holds below a window: each shown node with its role, name and actions.
struct Node {
    QString path;
    QAccessible::Role role;
    QString name;
    QString value;
    QStringList actions;
    QAccessibleInterface *iface;
};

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

void walk(QAccessibleInterface *iface, const QString &path, QList<Node> &out, int depth = 0)
{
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

const Node *findNode(const QList<Node> &nodes, const QString &name, QAccessible::Role role)
{
    for (const Node &node : nodes)
        if (node.name == name && node.role == role)
            return &node;
    return nullptr;
}

// Waits until the screens have loaded what they show (no busy indicator left on screen).
void settle(QWidget *window)
{
    QTest::qWait(30);
    for (int i = 0; i < 100; ++i) {
        bool busy = false;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (w->isVisible()
                && (qobject_cast<QProgressBar *>(w) || QByteArray(w->metaObject()->className()) == "ProgressRing"))
                busy = true;
        }
        if (!busy)
            return;
        QTest::qWait(30);
    }
}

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

QList<QPair<QObject *, QAccessible::Event>> g_eventObjects;

void recordEvent(QAccessibleEvent *event)
{
    g_eventObjects.append({event->object(), event->type()});
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyScreen_namesEveryControl_data();
    void everyScreen_namesEveryControl();
    void notification_carriesItsTextAndIsAnnounced();
    void rail_entriesAreButtonsWhoseActionOpensTheScreen();
    void invoiceReport_panelsOpenByActionAndShowTheirContents();
    void dateBoxes_exposeTheirDay();
    void stockReport_everyDeleteButtonIsInTheTree();
    void catalogue_paintedButtonsAreButtonsThatAct();
    void productDialog_isInTheTree();
    void registration_fieldIconsAreNotButtons();
    void focusedControls_showTheirFocus_data();
    void focusedControls_showTheirFocus();
};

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

void TestAccessibility::everyScreen_namesEveryControl_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QStringList>("mustHold"); // button names (a name twice: two such buttons)

    QTest::newRow("login") << Opener([](TestEnv &env) { return env.startApp(); })
                           << QStringList{"Login", "Register New Account", "Forgot Password?"};
    QTest::newRow("registration") << Opener([](TestEnv &env) { return env.window(new RegistrationPage); })
                                  << QStringList{"Already have an account? Login"};
    QTest::newRow("password reset") << Opener([](TestEnv &env) { return env.window(new ForgotPasswordPage); })
                                    << QStringList{"Back", "Find User"};
    for (int i = 0; i < HomePage::kLogoutIndex; ++i) {
        QStringList must{HomePage::entries()[i].label, "Logout"};
        if (i == 4)
            must << "Add Product" << "Edit" << "Edit" << "Delete" << "Delete";
        if (i == 6)
            must << "Go to Invoice Entry Page";
        if (i == 9)
            must << "Refresh" << "Export to Excel" << "Clear Filter" << "From" << "To";
        if (i == 11)
            must << "Reload" << "Delete" << "Delete";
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
    QTest::newRow("invoice entry with a line and suggestions")
        << Opener([](TestEnv &env) {
               auto *page = new InvoiceEntryPage;
               Navigator *window = env.window(page);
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
    addSampleData();
    QWidget *window = open(env);
    settle(window);

    const QList<Node> nodes = treeOf(window);
    QVERIFY(nodes.size() > 5);
    const QStringList bad = unnamedControls(nodes);
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("controls without a name:\n") + bad.join(QLatin1Char('\n'))));

    // What the screen offers is in the tree, each button as often as it is shown.
    QHash<QString, int> wanted;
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
    notify(window->top(), QStringLiteral("Invoice saved"));
    notify(window->top(), QStringLiteral("Printed"));

    const QList<Node> nodes = treeOf(window);
    const Node *shown = findNode(nodes, QStringLiteral("Invoice saved"), QAccessible::StaticText);
    QVERIFY(shown);
    QVERIFY(g_eventObjects.contains({bar, QAccessible::Alert}));
    // The waiting text is announced when its turn comes, not before.
    QCOMPARE(g_eventObjects.count({bar, QAccessible::Alert}), 1);
    QTRY_COMPARE_WITH_TIMEOUT(g_eventObjects.count({bar, QAccessible::Alert}), 2, 6000);
    QVERIFY(findNode(treeOf(window), QStringLiteral("Printed"), QAccessible::StaticText));
}

void TestAccessibility::rail_entriesAreButtonsWhoseActionOpensTheScreen()
{
    TestEnv env;
    addSampleData();
    env.storeSession(QStringLiteral("admin"));
    auto *home = new HomePage;
    Navigator *window = env.window(home);
    const QList<Node> nodes = treeOf(window);
    for (const HomePage::Entry &entry : HomePage::entries()) {
        const Node *node = findNode(nodes, entry.label, QAccessible::Button);
        QVERIFY2(node, qPrintable(entry.label));
        // Its action opens the entry; nothing ticks it as a check box would.
        QVERIFY(node->actions.contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(!node->actions.contains(QAccessibleActionInterface::toggleAction()));
    }
    findNode(nodes, QStringLiteral("Stock"), QAccessible::Button)
        ->iface->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(home->selectedIndex(), 11);
    QVERIFY(qobject_cast<StockPage *>(home->currentScreen()));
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
    for (const Node &n : nodes)
        if (n.role == QAccessible::Cell && n.name.contains(QLatin1String("INV-")))
            headers.append(&n);
    QCOMPARE(headers.size(), 2);
    QVERIFY(headers[1]->iface->state().expandable);
    QVERIFY(!headers[1]->iface->state().expanded);
    QVERIFY(countNamed(nodes, QStringLiteral("Close Invoice"), QAccessible::Button) == 0);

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
    QVERIFY(close->path.contains(QLatin1String("INV-")));

    close->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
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
    QCOMPARE(node->value, QStringLiteral("-"));
    QCOMPARE(node->iface->text(QAccessible::Description), QStringLiteral("-"));

    g_eventObjects.clear();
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
    QCOMPARE(deletes.size(), 2);
    // The cells of the table are read as well.
    QVERIFY(findNode(nodes, QStringLiteral("Masala Tea"), QAccessible::Cell));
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
    QCOMPARE(edits[0]->iface->rect(), ProductPage::editButtonRect(cell).translated(
                                          page->table()->viewport()->mapToGlobal(QPoint(0, 0))));

    const QString firstName = page->table()->model()->index(0, ProductPage::NameColumn).data().toString();
    edits[0]->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(page->dialog() && page->dialog()->isVisible());
    QCOMPARE(page->nameField()->text(), firstName);
    page->dialog()->reject();

    deletes[0]->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(page->table()->model()->rowCount(), 1);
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
        QVERIFY2(edit && edit->path.startsWith(dialog->path), qPrintable(field));
    }
    page->dialog()->reject();
    QVERIFY(!findNode(treeOf(window), QStringLiteral("Product Name"), QAccessible::EditableText));
}

void TestAccessibility::registration_fieldIconsAreNotButtons()
{
    TestEnv env;
    Navigator *window = env.window(new RegistrationPage);
    const QList<Node> nodes = treeOf(window);
    int edits = 0;
    for (const Node &n : nodes) {
        QVERIFY2(!(n.role == QAccessible::Button && n.name.isEmpty()), qPrintable(n.path));
        edits += n.role == QAccessible::EditableText;
    }
    QCOMPARE(edits, 7);
}

void TestAccessibility::focusedControls_showTheirFocus_data()
{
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
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    int checked = 0;
    for (QWidget *control : root->findChildren<QWidget *>()) {
        if (!control->isVisible() || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
            || control->window() != root || control->focusProxy())
            continue;
        // A viewport or inner editor gets its mark from the control around it.
        if (qobject_cast<QAbstractScrollArea *>(control->parentWidget()) && !qobject_cast<QAbstractItemView *>(control))
            continue;
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        QApplication::processEvents();
        const QImage before = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage after = control->grab().toImage();
        const auto *button = qobject_cast<QAbstractButton *>(control);
        QVERIFY2(before != after, qPrintable(QStringLiteral("no focus mark on %1 \"%2\"")
                                                 .arg(QString::fromLatin1(control->metaObject()->className()),
                                                      (button ? button->text() : QString()) + control->accessibleName())));
        ++checked;
    }
    QVERIFY(checked > 0);
}

CANTEEN_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
