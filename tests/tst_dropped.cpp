// A server that goes away: what the operator sees, saves refused and kept, the program coming
// back by itself, and a save whose answer was lost found by its key and never stored twice.
#include "support/tcp_proxy.h"
#include "support/test_env.h"

#include "MyApp.h"
#include "core/clock.h"
#include "core/ingredient_issue.h"
#include "database/db_helper.h"
#include "database/document_key.h"
#include "database/ingredient_store.h"
#include "database/invoice_store.h"
#include "database/purchase_store.h"
#include "database/server_watch.h"
#include "pages/daily_product_upload.h"
#include "pages/invoice_entry_page.h"
#include "platform/print_dialog.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <memory>

namespace {

// The test's slowest step is the watch's next look (once a second) on two shared cores.
constexpr int kWaitMs = 20000;

qint64 addProduct(const QString &name, double qty, double price)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

// A connection straight to the test's server database, past the relay, so the server's own state
// is read while the program's connections are cut.
class Direct {
public:
    explicit Direct(const QString &dbname)
    {
        ServerAddress address;
        address.dbname = dbname;
        Engines::postgres(address)->open(m_name, Engine::Role::Worker, QString());
    }
    ~Direct()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(sql);
        for (int i = 0; i < params.size(); ++i)
            query.bindValue(i, params[i]);
        if (!query.exec() || !query.next())
            return QStringLiteral("failed: ") + query.lastError().text();
        return query.value(0);
    }

private:
    QString m_name = QStringLiteral("dropped-direct");
};

} // namespace

class TestDropped : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void savingTwiceUnderOneKey_storesTheDocumentOnce_data();
    void savingTwiceUnderOneKey_storesTheDocumentOnce();
    void serverAway_refusesTheBillKeepsItAndSavesItOnceWhenBack();
    void commitWhoseAnswerIsLost_isAskedAboutByItsKey_data();
    void commitWhoseAnswerIsLost_isAskedAboutByItsKey();
    void productionEntryWhileAway_isRefusedAndKeptForWhenBack();

private:
    // The program connected to its server through a relay the test can cut; the bill screen open
    // with one line of two teas on it, in a window that watches the server.
    void openCounterThroughRelay();
    void ring(const QString &product, const QString &qty);
    QStringList said() const { return TestEnv::notifications(m_nav); }

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<TcpProxy> m_proxy;
    std::unique_ptr<Direct> m_direct;
    Navigator *m_nav = nullptr;
    InvoiceEntryPage *m_page = nullptr;
    qint64 m_tea = 0;
    int m_printed = 0;
};

void TestDropped::init()
{
    m_env = std::make_unique<TestEnv>();
    m_printed = 0;
    PrintDialog::setTestDialog([this](QPrinter &) {
        ++m_printed;
        return false; // the operator cancels the dialog: the save stands all the same
    });
}

void TestDropped::cleanup()
{
    m_page = nullptr;
    m_nav = nullptr;
    m_env.reset(); // the window and its watch go first, then the relay they talk through
    m_direct.reset();
    m_proxy.reset();
    DBHelper::setServerAway(false);
}

void TestDropped::savingTwiceUnderOneKey_storesTheDocumentOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("bill") << QStringLiteral("bill");
    QTest::newRow("purchase") << QStringLiteral("purchase");
    QTest::newRow("ingredient issue") << QStringLiteral("issue");
}

// The second try stands for the one made after a lost answer whose document did reach the
// database: it stores nothing and says which document stands.
void TestDropped::savingTwiceUnderOneKey_storesTheDocumentOnce()
{
    QFETCH(QString, kind);
    const qint64 tea = addProduct(QStringLiteral("Tea"), 10, 12);
    const qint64 flour = DBHelper::insertMaterial({{QStringLiteral("material"), QStringLiteral("Flour")},
                                                   {QStringLiteral("qty"), 5.0},
                                                   {QStringLiteral("unit"), QStringLiteral("kg")}});
    const QString key = DocumentKey::make();
    QVERIFY(key != DocumentKey::make());

    std::function<void()> save;
    QString rows;
    QString stock;
    double expected = 0;
    if (kind == QLatin1String("bill")) {
        bill::Bill bill;
        bill.add({tea, QStringLiteral("Tea"), 2, 12.0, 24.0});
        const InvoiceStore::Saved first =
            InvoiceStore::save(bill, QStringLiteral("INV-1000"), QStringLiteral("05/03/2025 02:07 PM"), {}, key);
        QVERIFY(!first.earlier);
        const InvoiceStore::Saved again =
            InvoiceStore::save(bill, QStringLiteral("INV-2000"), QStringLiteral("05/03/2025 02:09 PM"), {}, key);
        QVERIFY(again.earlier);
        QCOMPARE(again.id, first.id);
        QCOMPARE(again.invoiceNo, QStringLiteral("INV-1000"));
        QCOMPARE(again.dateText, QStringLiteral("05/03/2025 02:07 PM"));
        const std::optional<InvoiceStore::Saved> found = InvoiceStore::findByKey(DBHelper::database(), key);
        QVERIFY(found);
        QCOMPARE(found->invoiceNo, QStringLiteral("INV-1000"));
        QVERIFY(!InvoiceStore::findByKey(DBHelper::database(), DocumentKey::make()));
        rows = QStringLiteral("SELECT count(*) FROM invoice_items");
        stock = QStringLiteral("SELECT qty FROM products WHERE id = %1").arg(tea);
        expected = 8;
    } else if (kind == QLatin1String("purchase")) {
        const QList<PurchaseStore::Line> lines{{flour, QStringLiteral("Flour"), QStringLiteral("kg"), 2.5}};
        save = [lines, key] {
            PurchaseStore::save(QStringLiteral("Mills"), {}, QStringLiteral("05/03/2025"), lines, key);
        };
        rows = QStringLiteral("SELECT count(*) FROM purchase_items");
        stock = QStringLiteral("SELECT qty FROM materials WHERE id = %1").arg(flour);
        expected = 7.5;
    } else {
        const QList<ingredientissue::Line> lines{
            {QStringLiteral("Flour"), 1.5, QStringLiteral("kg"), QStringLiteral("05/03/2025")}};
        save = [lines, key] { IngredientStore::submit(lines, key); };
        rows = QStringLiteral("SELECT count(*) FROM ingredients");
        stock = QStringLiteral("SELECT qty FROM materials WHERE id = %1").arg(flour);
        expected = 3.5;
    }
    if (save) {
        save();
        bool refused = false;
        try {
            save();
        } catch (const DocumentKey::AlreadySaved &saved) {
            refused = true;
            QCOMPARE(saved.found().kind, kind);
        }
        QVERIFY(refused);
    }
    QCOMPARE(DBHelper::selectOne(rows)->first().toInt(), 1);
    QCOMPARE(DBHelper::selectOne(stock)->first().toDouble(), expected);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT count(*) FROM saved_documents"))->first().toInt(), 1);
    QCOMPARE(DocumentKey::find(DBHelper::database(), key)->kind, kind);
}

void TestDropped::openCounterThroughRelay()
{
    // The relay must see the statements go by.
    qputenv("PGSSLMODE", "disable");
    const int port = qEnvironmentVariableIsSet("PGPORT") ? qEnvironmentVariableIntValue("PGPORT") : 5432;
    m_proxy = std::make_unique<TcpProxy>(qEnvironmentVariable("PGHOST"), port);
    m_direct = std::make_unique<Direct>(m_env->serverDatabase());
    ServerAddress address;
    address.host = QStringLiteral("127.0.0.1");
    address.port = m_proxy->port();
    address.dbname = m_env->serverDatabase();
    DBHelper::useEngine(Engines::postgres(address));
    m_tea = addProduct(QStringLiteral("Tea"), 10, 12);

    m_page = new InvoiceEntryPage;
    m_nav = m_env->window(m_page);
    m_nav->setWindowTitle(MyApp::windowTitle()); // as the program's window is made
    MyApp::watchServer(m_nav);
    m_page->productInput()->setFocus();
    ring(QStringLiteral("Tea"), QStringLiteral("2"));
    QCOMPARE(m_page->currentBill().size(), 1);
}

void TestDropped::ring(const QString &product, const QString &qty)
{
    QTest::keyClicks(m_page->productInput(), product);
    QTest::keyClicks(m_page->qtyInput(), qty);
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
}

void TestDropped::serverAway_refusesTheBillKeepsItAndSavesItOnceWhenBack()
{
    if (!TestEnv::onServer())
        QSKIP("a file is never out of reach");
    openCounterThroughRelay();
    const QString title = MyApp::windowTitle();
    QCOMPARE(m_nav->windowTitle(), title);

    m_proxy->cut();
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    // Refused with the one message, the bill as it was, nothing of it on the server.
    QCOMPARE(said().last(), DbError::unreachableText);
    QCOMPARE(said().count(DbError::unreachableText), 1);
    QCOMPARE(m_page->currentBill().size(), 1);
    QCOMPARE(m_page->currentBill().total(), 24.0);
    QTRY_COMPARE_WITH_TIMEOUT(m_nav->windowTitle(), title + MyApp::unreachableMark(), kWaitMs);
    const QString key = m_page->billKey();
    QVERIFY(!key.isEmpty());
    QCOMPARE(m_direct->value(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 0);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT count(*) FROM invoice_items")).toInt(), 0);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {m_tea}).toDouble(), 10.0);

    // Pressed again while away: refused at once, the bill and its key kept.
    const qsizetype before = said().size();
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QCOMPARE(said().mid(before), QStringList{DbError::unreachableText});
    QCOMPARE(m_page->currentBill().size(), 1);
    QCOMPARE(m_page->billKey(), key);

    // Back: the program reconnects by itself, the mark goes, and the operator hears that the
    // bill did not reach the server.
    m_proxy->mend();
    QTRY_COMPARE_WITH_TIMEOUT(m_nav->windowTitle(), title, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(said().contains(InvoiceEntryPage::notSavedAfterLossText()), kWaitMs);
    QVERIFY(said().contains(MyApp::reachableAgainText()));
    QCOMPARE(m_page->currentBill().size(), 1);

    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QVERIFY(said().contains(QStringLiteral("Invoice saved")));
    QVERIFY(m_page->currentBill().isEmpty());
    QCOMPARE(m_printed, 1);
    QCOMPARE(m_direct
                 ->value(QStringLiteral("SELECT count(*) FROM invoices i JOIN saved_documents d ON d.doc_id = i.id"
                                        " WHERE d.doc_key = ?"),
                         {key})
                 .toInt(),
             1);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT count(*) FROM invoices")).toInt(), 1);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {m_tea}).toDouble(), 8.0);
}

void TestDropped::commitWhoseAnswerIsLost_isAskedAboutByItsKey_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("reachedServer");
    QTest::newRow("broken before the commit reached the server") << int(TcpProxy::AtCommit::DropBefore) << false;
    QTest::newRow("committed, its answer lost") << int(TcpProxy::AtCommit::LoseAnswer) << true;
}

void TestDropped::commitWhoseAnswerIsLost_isAskedAboutByItsKey()
{
    if (!TestEnv::onServer())
        QSKIP("a file's commit has no answer to lose");
    QFETCH(int, how);
    QFETCH(bool, reachedServer);
    openCounterThroughRelay();

    m_proxy->breakAtNextCommit(TcpProxy::AtCommit(how));
    QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
    QVERIFY(m_proxy->commitBroken());
    // Neither success nor failure: the server is out of reach, the bill stays as it was sent.
    QVERIFY(!said().contains(QStringLiteral("Invoice saved")));
    QCOMPARE(said().last(), DbError::unreachableText);
    QCOMPARE(m_page->currentBill().size(), 1);
    QVERIFY(m_page->saveUnsure());
    const QString key = m_page->billKey();
    QCOMPARE(m_printed, 0);
    // A bill whose fate is unknown cannot be changed meanwhile.
    ring(QStringLiteral("Tea"), QStringLiteral("1"));
    QCOMPARE(m_page->currentBill().size(), 1);

    // The program asks the server by the key as soon as it is reachable again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->saveUnsure(), kWaitMs);
    const QVariant number =
        m_direct->value(QStringLiteral("SELECT i.invoice_no FROM invoices i JOIN saved_documents d ON d.doc_id = i.id"
                                       " WHERE d.doc_key = ?"),
                        {key});
    if (reachedServer) {
        QVERIFY2(number.toString().startsWith(QStringLiteral("INV-")), qPrintable(number.toString()));
        QVERIFY(said().contains(InvoiceEntryPage::savedAfterLossText(number.toString())));
        // Offered the receipt as after any save, and the screen is ready for the next bill.
        QCOMPARE(m_printed, 1);
        QVERIFY(m_page->currentBill().isEmpty());
    } else {
        QVERIFY(number.toString().startsWith(QStringLiteral("failed")));
        QVERIFY(said().contains(InvoiceEntryPage::notSavedAfterLossText()));
        QCOMPARE(m_page->currentBill().size(), 1);
        QCOMPARE(m_page->billKey(), key);
        // Saved now, under the same key.
        QTest::mouseClick(m_page->submitButton(), Qt::LeftButton);
        QVERIFY(said().contains(QStringLiteral("Invoice saved")));
        QVERIFY(m_page->currentBill().isEmpty());
    }
    // Once, whichever way: one bill, one line, the stock lowered once.
    const int invoices = m_direct->value(QStringLiteral("SELECT count(*) FROM invoices")).toInt();
    QCOMPARE(invoices, 1);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT count(*) FROM invoice_items")).toInt(), 1);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT count(*) FROM saved_documents WHERE doc_key = ?"), {key}).toInt(),
             1);
    QCOMPARE(m_direct->value(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {m_tea}).toDouble(), 8.0);
}

// The state the watch drives is what the screen obeys: the same on either engine.
void TestDropped::productionEntryWhileAway_isRefusedAndKeptForWhenBack()
{
    const qint64 tea = addProduct(QStringLiteral("Tea"), 10, 12);
    auto *page = new DailyProductUpload;
    m_nav = m_env->window(page);
    QLineEdit *product = page->productField()->edit();
    QLineEdit *quantity = page->quantityField()->edit();
    QTRY_COMPARE(page->productField()->items().isEmpty(), false);
    product->setFocus();
    QTest::keyClicks(product, QStringLiteral("Te"));
    QTest::keyClick(product, Qt::Key_Down);
    QTest::keyClick(product, Qt::Key_Return);
    QTest::keyClicks(quantity, QStringLiteral("2.5"));

    ServerState::instance()->markLost();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QCOMPARE(said().last(), DbError::unreachableText);
    QCOMPARE(product->text(), QStringLiteral("Tea"));
    QCOMPARE(quantity->text(), QStringLiteral("2.5"));
    DBHelper::setServerAway(false); // read past the refusal, as the test's own look
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT count(*) FROM product_history"))->first().toInt(), 0);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {tea})->first().toDouble(),
             10.0);
    DBHelper::setServerAway(true);

    QSignalSpy back(ServerState::instance(), &ServerState::back);
    ServerState::instance()->markReachable();
    QCOMPARE(back.size(), 1);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QCOMPARE(said().last(), QStringLiteral("Added 2.5 to Tea"));
    QVERIFY(product->text().isEmpty());
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT count(*) FROM product_history"))->first().toInt(), 1);
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {tea})->first().toDouble(),
             12.5);
    QCOMPARE(DocumentKey::find(
                 DBHelper::database(),
                 DBHelper::selectOne(QStringLiteral("SELECT doc_key FROM saved_documents"))->first().toString())
                 ->kind,
             QStringLiteral("production"));
}

CANTEEN_TEST_MAIN(TestDropped)
#include "tst_dropped.moc"
