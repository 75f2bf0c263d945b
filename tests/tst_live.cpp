// Live figures: what another counter commits on the server reaches the screens open here, in
// place, without the operator losing their place, their typing or their list.
#include "support/test_env.h"

#include "core/bill.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/schema.h"
#include "database/invoice_store.h"
#include "database/server_events.h"
#include "pages/invoice_entry_page.h"
#include "pages/materials_page.h"
#include "pages/product_page.h"
#include "pages/stock_page.h"
#include "widgets/labeled_field.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// Another counter on the same server: its own connection, writing as that counter would.
class OtherCounter {
public:
    OtherCounter() { DBHelper::engine()->open(kName, Engine::Role::Main, {}); }
    ~OtherCounter()
    {
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(kName, false); }

    void run(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            throw DbError(q.lastError());
    }

    void sell(qint64 productId, const QString &name, qint64 qty, double price)
    {
        bill::Bill b;
        b.add({productId, name, qty, price, qty * price});
        InvoiceStore::save(db(), b, QStringLiteral("INV-%1").arg(++m_bills), QStringLiteral("05/03/2025"),
                           QStringLiteral("Counter 2"));
    }

private:
    static inline const QString kName = QStringLiteral("other-counter");
    int m_bills = 0;
};

qint64 addProduct(const QString &name, double qty, double price)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

qint64 addMaterial(const QString &name, double qty, const QString &unit)
{
    return DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("unit"), unit}});
}

// The row of `table` whose first column shows `id`, or -1.
int rowOfId(const QTableView *table, qint64 id)
{
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == QString::number(id))
            return r;
    return -1;
}

QString cell(const QTableView *table, qint64 id, int column)
{
    const int row = rowOfId(table, id);
    return row < 0 ? QString() : table->model()->index(row, column).data().toString();
}

// The program's listener for this test, up before any screen opens, and what it has heard.
struct Listening {
    Listening()
        : events(DBHelper::engine())
        , heard(&events, &ServerEvents::changed)
    {
        // The listener subscribes on its own thread: a write made before that is never heard,
        // so the test's writes wait for it (settle() checks it did come).
        (void)QTest::qWaitFor([this] { return events.isListening(); }, 10000);
    }
    // Waits until the writes made so far have been heard, so that a screen opened next starts
    // from a quiet line.
    void settle(int notices)
    {
        QTRY_VERIFY(events.isListening());
        QTRY_COMPARE(heard.count(), notices);
    }

    ServerEvents events;
    QSignalSpy heard;
};

} // namespace

class TestLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stockScreen_takesAnotherCountersSaleAndNewProduct_keepingItsPlace();
    void catalogue_keepsSelectionAndTheDialogBeingTyped();
    void materials_keepSearchAndFocusedButton();
    void invoiceEntry_openSuggestionsFollowTheCatalogue_textKept();
    void burstOfCommits_givesOneReread();
    void listenerCutOff_comesBackByItself_andScreenCatchesUp();
    void listenerGoneSilent_isReplaced_andScreenCatchesUp();
    void rolledBackChange_announcesNothing();
    void serverOfTheVersionBefore_isUpgradedToAnnounceChanges();
};

void TestLive::initTestCase()
{
    if (!TestEnv::onServer())
        QSKIP("no notifications without a server");
}

void TestLive::stockScreen_takesAnotherCountersSaleAndNewProduct_keepingItsPlace()
{
    TestEnv env;
    Listening live;
    QList<qint64> ids;
    for (int i = 0; i < 40; ++i)
        ids << addProduct(QStringLiteral("Item %1").arg(i), 50, 10);
    live.settle(40);
    auto *page = new StockPage;
    env.window(page);
    QTRY_COMPARE(page->table()->model()->rowCount(), 40);
    QTableView *table = page->table();
    // The operator is far down the list, on one row.
    const qint64 chosen = ids.at(5);
    table->selectionModel()->setCurrentIndex(table->model()->index(rowOfId(table, chosen), StockPage::ActionsColumn),
                                             QItemSelectionModel::NoUpdate);
    table->scrollTo(table->currentIndex());
    const int scrolled = table->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    OtherCounter other;
    other.sell(chosen, QStringLiteral("Item 5"), 3, 10);
    QTRY_COMPARE(cell(table, chosen, 2), QStringLiteral("47"));
    QVERIFY(live.heard.contains(QVariantList{QStringLiteral("products")}));
    QCOMPARE(cell(table, chosen, 4), QStringLiteral("₹470.00"));
    QCOMPARE(table->currentIndex().row(), rowOfId(table, chosen));
    QCOMPARE(table->verticalScrollBar()->value(), scrolled);

    // A product added elsewhere comes in at the top; the operator stays on the same product.
    other.run(QStringLiteral("INSERT INTO products (product_name, qty, price) VALUES ('Kulfi', 9, 25)"));
    QTRY_COMPARE(table->model()->rowCount(), 41);
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Kulfi"));
    QCOMPARE(table->currentIndex().row(), rowOfId(table, chosen));
    QCOMPARE(table->currentIndex().column(), int(StockPage::ActionsColumn));
}

void TestLive::catalogue_keepsSelectionAndTheDialogBeingTyped()
{
    TestEnv env;
    Listening live;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 20, 10);
    const qint64 coffee = addProduct(QStringLiteral("Coffee"), 30, 15);
    live.settle(2);
    auto *page = new ProductPage;
    env.window(page);
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 2);
    table->selectRow(rowOfId(table, tea));
    // The operator is adding a product, halfway through its name.
    page->addButton()->click();
    QTRY_VERIFY(page->dialog() && page->dialog()->isVisible());
    QTest::keyClicks(page->nameField()->edit(), QStringLiteral("Lass"));

    OtherCounter other;
    other.sell(tea, QStringLiteral("Tea"), 4, 10);
    other.run(QStringLiteral("UPDATE products SET price = 18 WHERE id = %1").arg(coffee));
    QTRY_COMPARE(cell(table, tea, ProductPage::QtyColumn), QStringLiteral("16.0"));
    QTRY_COMPARE(cell(table, coffee, ProductPage::PriceColumn), QStringLiteral("18.00"));
    QVERIFY(page->dialog()->isVisible());
    QCOMPARE(page->nameField()->text(), QStringLiteral("Lass"));
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), rowOfId(table, tea));
}

void TestLive::materials_keepSearchAndFocusedButton()
{
    TestEnv env;
    Listening live;
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 25, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Milk"), 10, QStringLiteral("L"));
    live.settle(2);
    auto *page = new MaterialsPage;
    env.window(page);
    QTableView *table = page->table();
    QTRY_COMPARE(table->model()->rowCount(), 2);
    QTest::keyClicks(page->searchField(), QStringLiteral("ric"));
    QCOMPARE(table->model()->rowCount(), 1);
    QToolButton *edit = nullptr;
    for (QToolButton *b : table->findChildren<QToolButton *>(QStringLiteral("editButton")))
        if (b->property("materialId").toLongLong() == rice)
            edit = b;
    QVERIFY(edit);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());

    // An issue of rice elsewhere, and a new material that the search also finds.
    OtherCounter other;
    other.run(QStringLiteral("UPDATE materials SET qty = 19.5 WHERE id = %1").arg(rice));
    other.run(QStringLiteral("INSERT INTO materials (material, qty, unit) VALUES ('Rice flour', 4, 'kg')"));
    QTRY_COMPARE(table->model()->rowCount(), 2);
    QTRY_COMPARE(cell(table, rice, MaterialsPage::QtyColumn), QStringLiteral("19.50"));
    QCOMPARE(page->searchField()->text(), QStringLiteral("ric"));
    QCOMPARE(table->model()->index(0, MaterialsPage::MaterialColumn).data().toString(), QStringLiteral("Rice flour"));
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("editButton"));
    QCOMPARE(focused->property("materialId").toLongLong(), rice);
    // Its press opens the row as it is now.
    static_cast<QToolButton *>(focused)->click();
    QTRY_VERIFY(page->dialog());
    QCOMPARE(page->qtyField()->text(), QStringLiteral("19.5"));
}

void TestLive::invoiceEntry_openSuggestionsFollowTheCatalogue_textKept()
{
    TestEnv env;
    Listening live;
    const qint64 vegRoll = addProduct(QStringLiteral("Veg Roll"), 2, 40);
    live.settle(1);
    auto *page = new InvoiceEntryPage;
    env.window(page);
    QTest::keyClicks(page->productInput(), QStringLiteral("roll"));
    QCOMPARE(page->matches(), QStringList{QStringLiteral("Veg Roll")});
    QCOMPARE(page->highlight(), 0);

    // Another counter adds a roll and produces more Veg Rolls.
    OtherCounter other;
    other.run(QStringLiteral("INSERT INTO products (product_name, qty, price) VALUES ('Egg Roll', 5, 50)"));
    other.run(QStringLiteral("UPDATE products SET qty = 10 WHERE id = %1").arg(vegRoll));
    QTRY_COMPARE(page->matches(), (QStringList{QStringLiteral("Egg Roll"), QStringLiteral("Veg Roll")}));
    QTRY_VERIFY(page->suggestionList()->isVisible());
    QCOMPARE(page->productInput()->text(), QStringLiteral("roll"));
    QCOMPARE(page->highlight(), 1);
    QCOMPARE(page->suggestionList()->model()->rowCount(), 2);

    // Enter takes the highlighted Veg Roll, and five now go on the bill (two were in stock).
    QTest::keyClick(page->productInput(), Qt::Key_Return);
    QCOMPARE(page->productInput()->text(), QStringLiteral("Veg Roll"));
    QTest::keyClicks(page->qtyInput(), QStringLiteral("5"));
    QTest::keyClick(page->qtyInput(), Qt::Key_Return);
    QCOMPARE(page->currentBill().size(), 1);
    QCOMPARE(page->currentBill().lines().first().qty, 5);
}

void TestLive::burstOfCommits_givesOneReread()
{
    TestEnv env;
    Listening live;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 100, 10);
    live.settle(1);
    auto *page = new StockPage;
    env.window(page);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("100"));
    QCOMPARE(page->changeWatch()->rereads(), 0);

    // Twenty sales, each committed on its own, as fast as the server takes them.
    OtherCounter other;
    other.run(QStringLiteral("DO $$ BEGIN FOR i IN 1..20 LOOP UPDATE products SET qty = qty - 1 WHERE id = %1;"
                             " COMMIT; END LOOP; END $$")
                  .arg(tea));
    QTRY_COMPARE(live.heard.count(), 21);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("80"));
    QCOMPARE(page->changeWatch()->rereads(), 1);
}

void TestLive::listenerCutOff_comesBackByItself_andScreenCatchesUp()
{
    TestEnv env;
    Listening live;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 100, 10);
    live.settle(1);
    auto *page = new StockPage;
    env.window(page);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("100"));
    QSignalSpy lost(&live.events, &ServerEvents::connectionLost);
    QSignalSpy back(&live.events, &ServerEvents::connectionBack);
    const qint64 pid = live.events.serverPid();
    QVERIFY(pid > 0);

    // The listening connection is ended from outside; a sale is made before it is back, and its
    // notice reaches no one.
    runOnTestServer(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    OtherCounter other;
    other.sell(tea, QStringLiteral("Tea"), 7, 10);
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!live.events.isListening());
    QTRY_COMPARE(back.count(), 1);
    QVERIFY(live.events.isListening());
    QVERIFY(live.events.serverPid() != pid);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("93"));

    // And it listens again: the next sale comes through as usual.
    other.sell(tea, QStringLiteral("Tea"), 3, 10);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("90"));
    QCOMPARE(lost.count(), 1);
}

void TestLive::listenerGoneSilent_isReplaced_andScreenCatchesUp()
{
    TestEnv env;
    Listening live;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 100, 10);
    live.settle(1);
    auto *page = new StockPage;
    env.window(page);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("100"));
    QSignalSpy lost(&live.events, &ServerEvents::connectionLost);
    QSignalSpy back(&live.events, &ServerEvents::connectionBack);
    const qint64 pid = live.events.serverPid();
    QVERIFY(pid > 0);

    // The server process behind the listening connection stops answering, as behind a pulled
    // cable: nothing is refused, nothing comes back.
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid_t(pid)};
    OtherCounter other;
    other.sell(tea, QStringLiteral("Tea"), 7, 10);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 30000);
    QVERIFY(live.events.serverPid() != pid);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("93"));
    other.sell(tea, QStringLiteral("Tea"), 3, 10);
    QTRY_COMPARE(cell(page->table(), tea, 2), QStringLiteral("90"));
}

void TestLive::rolledBackChange_announcesNothing()
{
    TestEnv env;
    Listening live;
    const qint64 tea = addProduct(QStringLiteral("Tea"), 100, 10);
    const qint64 rice = addMaterial(QStringLiteral("Rice"), 5, QStringLiteral("kg"));
    live.settle(2);
    OtherCounter other;
    other.run(QStringLiteral("BEGIN"));
    other.run(QStringLiteral("UPDATE products SET qty = 1 WHERE id = %1").arg(tea));
    other.run(QStringLiteral("ROLLBACK"));
    // A committed change after it is heard alone, naming its table.
    other.run(QStringLiteral("UPDATE materials SET qty = 6 WHERE id = %1").arg(rice));
    QTRY_COMPARE(live.heard.count(), 3);
    QCOMPARE(live.heard.at(2).first().toString(), QStringLiteral("materials"));
}

void TestLive::serverOfTheVersionBefore_isUpgradedToAnnounceChanges()
{
    TestEnv env;
    addProduct(QStringLiteral("Tea"), 100, 10);
    // A server as version 3 left it, the last before the notices.
    DBHelper::exec(QStringLiteral("DROP TRIGGER products_change_notice ON products"));
    DBHelper::exec(QStringLiteral("DROP TRIGGER materials_change_notice ON materials"));
    DBHelper::exec(QStringLiteral("DROP FUNCTION canteen_change_notice()"));
    DBHelper::exec(QStringLiteral("UPDATE schema_version SET version = 3"));
    DBHelper::closeForTesting();
    QSqlDatabase db = DBHelper::database();
    QCOMPARE(Schema::versionOf(db), Schema::kVersion);

    Listening live;
    QTRY_VERIFY(live.events.isListening());
    OtherCounter other;
    other.run(QStringLiteral("UPDATE products SET qty = 99"));
    other.run(QStringLiteral("INSERT INTO materials (material, qty, unit) VALUES ('Rice', 4, 'kg')"));
    QTRY_COMPARE(live.heard.count(), 2);
    QCOMPARE(live.heard.at(0).first().toString(), QStringLiteral("products"));
    QCOMPARE(live.heard.at(1).first().toString(), QStringLiteral("materials"));
}

CANTEEN_TEST_MAIN(TestLive)
#include "tst_live.moc"
