// Keeping the data sound where the world is not: edits that would undo a sale, two copies of the
// program, a second writer, unreadable or locked files, a full disk, numbers beyond any real
// figure, and text longer than any field.
#include "support/pdf_reader.h"
#include "support/small_disk.h"
#include "support/test_env.h"

#include "HomePage.h"
#include "MyApp.h"
#include "core/clock.h"
#include "core/private_files.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/db_helper.h"
#include "pages/balance_sheet_page.h"
#include "pages/daily_product_upload.h"
#include "pages/expenses_page.h"
#include "pages/forgot_password_page.h"
#include "pages/invoice_entry_page.h"
#include "pages/login_page.h"
#include "pages/product_page.h"
#include "pages/registration_page.h"
#include "pages/setting_page.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/print_dialog.h"
#include "platform/settings_store.h"
#include "widgets/field_limits.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Connection name shared by the constructor, destructor and run(). Because it is fixed, the
// destructor must remove the connection before another OtherCopy is built. Each test holds at most
// one at a time.
const QString kOther = QStringLiteral("otherCopy");

// Writes one product row with these three columns through DBHelper::insertProduct. It returns that
// call's result, which the tests pass to productRow() as the row id.
qint64 addProduct(const QString &name, double qty, double price)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("price"), price}});
}

Record productRow(qint64 id)
{
    return DBHelper::selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), {id}).value_or(Record());
}

// The table name is joined into the SQL text as it stands, so pass only fixed table names. The
// optional is dereferenced with ->, which relies on COUNT(*) always giving one row.
int countOf(const QString &table)
{
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        ->value(QStringLiteral("n"))
        .toInt();
}

// A second connection to the same file, as another copy of the program would hold.
class OtherCopy {
public:
    // Each OtherCopy uses the kOther connection, so run(), holdWhole() and the destructor all
    // reach the same session.
    explicit OtherCopy(const QString &path)
    {
        // On a server: another counter's own connection to it.
        if (TestEnv::onServer()) {
            // The engine opens a second Main-role connection under kOther, so the same
            // run()/destructor code serves both back ends.
            DBHelper::engine()->open(kOther, Engine::Role::Main, {});
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kOther);
        db.setDatabaseName(path);
        // A busy timeout of zero makes this copy fail at once when it cannot get a lock. The
        // waiting under test is then only the program's own.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        // A failed open only warns. Every later run() then fails, and the QVERIFY around it
        // reports the test.
        if (!db.open())
            qWarning("other copy cannot open the database");
    }
    // Rolls back whatever holdWhole() or run() began, releasing the locks, then drops the
    // connection.
    ~OtherCopy()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kOther, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kOther);
    }
    // Holds the whole file, so that not even a read gets in: with a write-ahead log a write
    // transaction alone stops only other writers. Taken while the file is not open elsewhere.
    bool holdWhole()
    {
        return run(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) && run(QStringLiteral("BEGIN EXCLUSIVE"));
    }

    // Runs one statement on the kOther connection. On failure the database's error text goes to
    // the log, so a failing QVERIFY(other.run(...)) shows why.
    bool run(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(kOther, false));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("%s", qPrintable(q.lastError().text()));
        return ok;
    }
};

// The newest notification, or empty text when none was shown.
QString lastNote(Navigator *window)
{
    const QStringList shown = TestEnv::notifications(window);
    return shown.isEmpty() ? QString() : shown.last();
}

// A missing or unreadable file gives an empty array. Two such reads compare equal, so
// byte-for-byte checks assume the file was readable.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing QVERIFY here returns from this helper only. The failure is recorded, but the calling
// test goes on to its next line.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Folders also need the execute bit to be entered: true gives 0700, false gives 0600.
QFile::Permissions ownerOnly(bool folder)
{
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (folder)
        p |= QFile::ExeOwner;
    return p;
}

// Every permission bit, user and group and others (the owner's bits come in two forms in Qt).
QFile::Permissions unixBits(const QString &path)
{
    // Masking drops the Read/Write/ExeUser flags. Comparisons with ownerOnly() then see only the
    // nine mode bits.
    return QFileInfo(path).permissions()
           & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
              | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

} // namespace

// QTest runs each private slot as a test, with init() before it and cleanup() after it. The _data
// slots supply rows for the slot of the same name.
class TestSafety : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void priceEdit_keepsStockChangedMeanwhile_data();
    void priceEdit_keepsStockChangedMeanwhile();
    void stockEdit_overChangedStock_isRefusedUntilConfirmed();
    void productSave_failureIsShown_data();
    void productSave_failureIsShown();

    void login_unreadableOrLockedDatabase_saysSoAndKeepsFile_data();
    void login_unreadableOrLockedDatabase_saysSoAndKeepsFile();
    void login_zeroByteFile_isTreatedAsNew();
    void lockedDatabase_showsBusyCursorWhileWaiting();

    void invoiceNumbers_sameMillisecond_stayUnique();
    void invoiceEntry_refusesAmountsBeyondFinite();
    void production_refusesStockBeyondFinite();

    void files_areOwnerOnly();
    void narrowing_onlyTakesPermissionsAway_data();
    void narrowing_onlyTakesPermissionsAway();
    void readOnlyDatabase_staysReadOnlyAndSaysSo();
    void newFolders_arePrivateUnderAnyUmask();
    void fileWithoutWriteAheadLog_keepsJournalAndSaysSoOnce();

    void lockedDatabase_eachActionSaysSo_data();
    void lockedDatabase_eachActionSaysSo();
    void rememberedSession_lockedDatabase_windowShowsTheWait_data();
    void rememberedSession_lockedDatabase_windowShowsTheWait();
    void login_folderInPlaceOfDatabase_saysSoAndOffersBackup();
    void start_dataFolderOnFullDisk_saysTheDiskIsFull();
    void export_missingDownloadsFolder_isMadeOrSaysWhyNot_data();
    void export_missingDownloadsFolder_isMadeOrSaysWhyNot();

    void secondCopy_isRefused();
    void killedCopy_doesNotBlockNextStart();
    void secondStart_bringsRunningWindowToFront();

    void fields_haveExplicitLimits();

private:
    ProductPage *openCatalogue();
    void editRow(int row, const QString &qty, const QString &price);
    void sellOnInvoiceEntry(const QString &product, const QString &qty);

    std::unique_ptr<TestEnv> m_env;
    Navigator *m_nav = nullptr;
    ProductPage *m_catalogue = nullptr;
    QList<QString> m_printed; // receipt files, in print order
};

void TestSafety::init()
{
    // A fresh environment for every test, so no data, settings or windows carry over from the test
    // before.
    m_env = std::make_unique<TestEnv>();
    m_printed.clear();
    // Each receipt printed to a file of its own.
    PrintDialog::setTestDialog([this](QPrinter &printer) {
        // The name is taken from the list size before the append: the first receipt is bill-0.pdf,
        // the next bill-1.pdf. m_printed.first() is therefore the first receipt printed.
        const QString path = m_env->home() + QStringLiteral("/bill-%1.pdf").arg(m_printed.size());
        m_printed.append(path);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
}

void TestSafety::cleanup()
{
    // The raw widget pointers are cleared along with the environment. The next test then starts
    // with neither set.
    m_catalogue = nullptr;
    m_nav = nullptr;
    m_env.reset();
}

ProductPage *TestSafety::openCatalogue()
{
    // Sets both m_catalogue and m_nav. editRow() and sellOnInvoiceEntry() use them, so call this
    // first.
    m_catalogue = new ProductPage;
    m_nav = m_env->window(m_catalogue);
    // Only a warning: the clicks that follow fail on their own if the window never showed.
    if (!QTest::qWaitForWindowExposed(m_nav))
        qWarning("window not exposed");
    return m_catalogue;
}

void TestSafety::editRow(int row, const QString &qty, const QString &price)
{
    // The edit button is found from the row's Actions cell rectangle, as a user would click it.
    QTableView *table = m_catalogue->table();
    const QRect cell = table->visualRect(table->model()->index(row, ProductPage::ActionsColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, ProductPage::editButtonRect(cell).center());
    QVERIFY(m_catalogue->dialog()->isVisible());
    // A null QString leaves that field as it was, while an empty one would clear it. editRow(0,
    // QString(), "12") therefore changes only the price.
    for (auto [field, text] : {std::pair{m_catalogue->qtyField(), qty}, std::pair{m_catalogue->priceField(), price}}) {
        if (text.isNull())
            continue;
        // Select-all then Backspace empties the field through key events, then the new text is
        // typed.
        field->edit()->selectAll();
        QTest::keyClick(field->edit(), Qt::Key_Backspace);
        QTest::keyClicks(field->edit(), text);
    }
    QTest::mouseClick(m_catalogue->saveButton(), Qt::LeftButton);
}

// The invoice entry laid over the catalogue, a sale, and back to the catalogue as it was.
void TestSafety::sellOnInvoiceEntry(const QString &product, const QString &qty)
{
    auto *entry = new InvoiceEntryPage;
    // Stacked over the catalogue, so the catalogue page stays alive with the figures it already
    // shows.
    m_nav->stack(entry);
    QTest::keyClicks(entry->productInput(), product);
    QTest::keyClicks(entry->qtyInput(), qty);
    QTest::mouseClick(entry->addButton(), Qt::LeftButton);
    // One line on the bill before submitting. An empty bill after submitting shows the sale was
    // saved and the form reset.
    QCOMPARE(entry->currentBill().size(), 1);
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
    QVERIFY(entry->currentBill().isEmpty());
    m_nav->close(entry);
    // Closing the entry must bring back the same catalogue widget, not a new one.
    QCOMPARE(m_nav->top(), static_cast<QWidget *>(m_catalogue));
}

void TestSafety::priceEdit_keepsStockChangedMeanwhile_data()
{
    QTest::addColumn<bool>("sameWindow");
    QTest::newRow("sale on the invoice entry over the catalogue") << true;
    QTest::newRow("sale by another copy of the program") << false;
}

// Tea starts at stock 100 and price 10, and the catalogue shows "100.0". A sale of 2 leaves 98
// stored while the screen still shows 100. Saving with only the price changed must write price 12
// and keep 98, not the stale 100, and the table must then refresh to "98.0".
void TestSafety::priceEdit_keepsStockChangedMeanwhile()
{
    QFETCH(bool, sameWindow);
    const qint64 tea = addProduct(QStringLiteral("Tea"), 100, 10);
    openCatalogue();
    QCOMPARE(m_catalogue->table()->model()->index(0, ProductPage::QtyColumn).data().toString(),
             QStringLiteral("100.0"));
    if (sameWindow) {
        sellOnInvoiceEntry(QStringLiteral("Tea"), QStringLiteral("2"));
    } else {
        // This copy's scope ends at the else brace, so its connection is rolled back and removed
        // before the edit starts.
        OtherCopy other(m_env->databasePath());
        QVERIFY(other.run(QStringLiteral("UPDATE products SET qty = qty - 2")));
    }
    // The catalogue still shows 100; only the price is changed in the dialog.
    editRow(0, QString(), QStringLiteral("12"));
    QVERIFY(!m_catalogue->dialog()->isVisible());
    const Record row = productRow(tea);
    QCOMPARE(row.value(QStringLiteral("qty")).toDouble(), 98.0);
    QCOMPARE(row.value(QStringLiteral("price")).toDouble(), 12.0);
    QCOMPARE(m_catalogue->table()->model()->index(0, ProductPage::QtyColumn).data().toString(),
             QStringLiteral("98.0"));
}

// Tea is stored at 100 and a sale leaves 98. A stock of 150 typed over the stale 100 is refused
// the first time, with the stored 98.0 named in the note. A second Save with the same dialog
// content writes 150.
void TestSafety::stockEdit_overChangedStock_isRefusedUntilConfirmed()
{
    const qint64 tea = addProduct(QStringLiteral("Tea"), 100, 10);
    openCatalogue();
    sellOnInvoiceEntry(QStringLiteral("Tea"), QStringLiteral("2"));

    // A new stock typed over the 100 on screen would undo the sale: refused, the stored figure shown.
    editRow(0, QStringLiteral("150"), QString());
    // The dialog stays open with the typed figures, ready for the second Save.
    QVERIFY(m_catalogue->dialog()->isVisible());
    QCOMPARE(lastNote(m_nav),
             QStringLiteral("Stock changed to 98.0 while editing; check the quantity and save again"));
    QCOMPARE(productRow(tea).value(QStringLiteral("qty")).toDouble(), 98.0);

    // Saved again knowingly, it is written.
    QTest::mouseClick(m_catalogue->saveButton(), Qt::LeftButton);
    QVERIFY(!m_catalogue->dialog()->isVisible());
    QCOMPARE(productRow(tea).value(QStringLiteral("qty")).toDouble(), 150.0);
}

void TestSafety::productSave_failureIsShown_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << "full" << "Failed: The disk is full";
    QTest::newRow("locked by another program") << "locked" << "Failed: The database is in use by another program";
}

// Each row causes a failure that the save cannot avoid and checks what the product dialog shows.
// The message is shown, the dialog stays open, Save stays enabled, and for the full disk no row is
// added.
void TestSafety::productSave_failureIsShown()
{
    if (TestEnv::onServer())
        QSKIP("a full or locked database file; the server's refusals are its own");
    QFETCH(QString, cause);
    QFETCH(QString, message);
    addProduct(QStringLiteral("Tea"), 10, 5);
    openCatalogue();
    QTest::mouseClick(m_catalogue->addButton(), Qt::LeftButton);
    QTest::keyClicks(m_catalogue->nameField()->edit(), QStringLiteral("Samosa"));

    std::unique_ptr<OtherCopy> other;
    if (cause == QLatin1String("full")) {
        // The file may not grow by a single page: what a full disk looks like to SQLite.
        const int pages = DBHelper::selectOne(QStringLiteral("PRAGMA page_count"))->first().toInt();
        // The limit equals the current page count, so the file cannot grow.
        DBHelper::exec(QStringLiteral("PRAGMA max_page_count = ") + QString::number(pages));
        // A 190-character name makes the pending save need room that the filled pages cannot give.
        m_catalogue->nameField()->edit()->setText(QString(190, QLatin1Char('S')));
        // Up to 1000 rows of 150 characters use up the free space inside the existing pages until
        // an insert throws. If none throws, only the later note checks the case.
        try {
            for (int i = 0; i < 1000; ++i)
                addProduct(QString(150, QLatin1Char('x')), 1, 1);
        } catch (const DbError &e) {
            QCOMPARE(e.text(), QStringLiteral("The disk is full"));
        }
    } else {
        // Keeps the program's own wait for the lock short, so the test does not sit through a long
        // timeout.
        BusyWait::setLimitMs(150);
        other = std::make_unique<OtherCopy>(m_env->databasePath());
        QVERIFY(other->run(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    // -1 marks the locked case, where no count is taken. The count before and after the save is
    // compared only for the full disk.
    const int before = other ? -1 : countOf(QStringLiteral("products"));
    QTest::mouseClick(m_catalogue->saveButton(), Qt::LeftButton);
    QCOMPARE(lastNote(m_nav), message);
    QVERIFY(m_catalogue->dialog()->isVisible());
    QVERIFY(m_catalogue->saveButton()->isEnabled());
    // Releases the other copy's lock before counting rows.
    other.reset();
    if (before >= 0)
        QCOMPARE(countOf(QStringLiteral("products")), before);
}

void TestSafety::login_unreadableOrLockedDatabase_saysSoAndKeepsFile_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database") << "text" << "The database cannot be read: file is not a database";
    QTest::newRow("damaged") << "damaged" << "The database cannot be read: database disk image is malformed";
    QTest::newRow("locked") << "locked" << "The database is in use by another program";
}

void TestSafety::login_unreadableOrLockedDatabase_saysSoAndKeepsFile()
{
    if (TestEnv::onServer())
        QSKIP("an unreadable or locked database file");
    QFETCH(QString, state);
    QFETCH(QString, message);
    const QString path = m_env->databasePath();
    // One account plus 50 products with 100-character names make the file reach past byte 4096, so
    // the damaged case has bytes to overwrite.
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    for (int i = 0; i < 50; ++i)
        addProduct(QString(100, QLatin1Char('p')), 1, 1);
    // Closes this process's connection so the file can be rewritten or held by the other copy.
    DBHelper::closeForTesting();

    std::unique_ptr<OtherCopy> other;
    if (state == QLatin1String("text")) {
        // Plain comma-separated text, repeated to a few kilobytes, in place of the database.
        writeBytes(path, QByteArray("name,qty\nTea,5\n").repeated(300));
    } else if (state == QLatin1String("damaged")) {
        // The header stays, the table pages behind it are overwritten.
        QByteArray bytes = bytesOf(path);
        // Every byte from offset 4096 on is overwritten with one fixed value.
        for (qsizetype i = 4096; i < bytes.size(); ++i)
            bytes[i] = char(0xA5);
        writeBytes(path, bytes);
    } else {
        BusyWait::setLimitMs(150);
        DBHelper::closeForTesting();
        // holdWhole() must run while the file is not open elsewhere, hence the close just above.
        other = std::make_unique<OtherCopy>(path);
        QVERIFY(other->holdWhole());
    }
    // Taken after the damage or lock. The final comparison shows the failed login neither rewrote
    // nor replaced the file.
    const QByteArray before = bytesOf(path);

    auto *login = new LoginPage;
    Navigator *nav = m_env->window(login);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);

    // Exactly one notification. The login page stays on top, the typed username is kept, and no
    // session is stored.
    QCOMPARE(TestEnv::notifications(nav), QStringList{message});
    QCOMPARE(nav->top(), static_cast<QWidget *>(login));
    QCOMPARE(login->usernameField()->text(), QStringLiteral("admin"));
    QVERIFY(!m_env->storedSession());
    // The other copy lets go before the file is read back.
    other.reset();
    QCOMPARE(bytesOf(path), before);
}

// A zero-byte file is set up as a fresh database. Login goes ahead and fails only because no such
// user exists, rather than reporting the file as unreadable.
void TestSafety::login_zeroByteFile_isTreatedAsNew()
{
    const QString path = m_env->databasePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    writeBytes(path, QByteArray());
    auto *login = new LoginPage;
    Navigator *nav = m_env->window(login);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QCOMPARE(TestEnv::notifications(nav), QStringList{QStringLiteral("Username does not exist")});
    // A count of 0 shows the users table is there and empty after the login attempt.
    QCOMPARE(countOf(QStringLiteral("users")), 0);
}

// The lock is held past a 200 ms wait. When the Save click returns, the wait is over and the
// failure note is shown, but the wait cursor must still be set. It may be cleared only once
// control is back in the event loop, which QTRY_VERIFY lets run.
void TestSafety::lockedDatabase_showsBusyCursorWhileWaiting()
{
    if (TestEnv::onServer())
        QSKIP("holds the database file locked; no server lock helper here");
    addProduct(QStringLiteral("Tea"), 10, 5);
    openCatalogue();
    BusyWait::setLimitMs(200);
    OtherCopy other(m_env->databasePath());
    QVERIFY(other.run(QStringLiteral("BEGIN EXCLUSIVE")));
    // No override cursor before the click, so the one seen afterwards comes from this save.
    QVERIFY(!QApplication::overrideCursor());

    QTest::mouseClick(m_catalogue->addButton(), Qt::LeftButton);
    QTest::keyClicks(m_catalogue->nameField()->edit(), QStringLiteral("Samosa"));
    QTest::mouseClick(m_catalogue->saveButton(), Qt::LeftButton);
    // The wait is over and its message shown; the busy cursor lasts until control is back.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(lastNote(m_nav),
             QStringLiteral("Failed: The database is in use by another program"));
    QTRY_VERIFY(!QApplication::overrideCursor());
}

void TestSafety::invoiceNumbers_sameMillisecond_stayUnique()
{
    // The clock is pinned: every save falls in the same millisecond.
    addProduct(QStringLiteral("Tea"), 100, 10);
    openCatalogue();
    // If the pinned clock reads 1000, first is INV-1000 and next is INV-1001. The other copy takes
    // INV-1000, so the two sales must get INV-1001 and INV-1002, in id order after the other
    // copy's row.
    const QString first = QStringLiteral("INV-") + QString::number(Clock::msecsSinceEpoch());
    const QString next = QStringLiteral("INV-") + QString::number(Clock::msecsSinceEpoch() + 1);
    {
        // Another copy saved a bill in this very millisecond.
        OtherCopy other(m_env->databasePath());
        // The inserted number comes only from QString::number, so joining it into the SQL text is
        // enough here.
        QVERIFY(other.run(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) VALUES ('")
                          + first + QStringLiteral("', 'x', 0)")));
    }
    sellOnInvoiceEntry(QStringLiteral("Tea"), QStringLiteral("1"));
    sellOnInvoiceEntry(QStringLiteral("Tea"), QStringLiteral("1"));

    const Records numbers = DBHelper::select(QStringLiteral("SELECT invoice_no FROM invoices ORDER BY id"));
    QStringList texts;
    for (const Record &r : numbers)
        texts << r.value(QStringLiteral("invoice_no")).toString();
    QCOMPARE(texts, (QStringList{first, next,
                                 QStringLiteral("INV-") + QString::number(Clock::msecsSinceEpoch() + 2)}));
    // The receipt carries the number that was stored.
    QCOMPARE(m_printed.size(), 2);
    QVERIFY(PdfReader::textLines(bytesOf(m_printed.first())).join(QLatin1Char('\n')).contains(next));
}

void TestSafety::invoiceEntry_refusesAmountsBeyondFinite()
{
    // Both prices are finite doubles, each near the largest one.
    addProduct(QStringLiteral("Gold Tea"), 10, 1e308);
    addProduct(QStringLiteral("Big Tea"), 10, 1.5e308);
    auto *entry = new InvoiceEntryPage;
    Navigator *nav = m_env->window(entry);
    // Both inputs are cleared before typing, so a second call does not append to the text of the
    // first.
    const auto ring = [entry](const QString &product, const QString &qty) {
        entry->productInput()->clear();
        entry->qtyInput()->clear();
        QTest::keyClicks(entry->productInput(), product);
        QTest::keyClicks(entry->qtyInput(), qty);
        QTest::mouseClick(entry->addButton(), Qt::LeftButton);
    };
    // 2 × 1e308 is not a number any total can hold.
    ring(QStringLiteral("Gold Tea"), QStringLiteral("2"));
    QCOMPARE(lastNote(nav), QStringLiteral("Amount too large for Gold Tea"));
    QVERIFY(entry->currentBill().isEmpty());
    // Each line finite, their sum not.
    ring(QStringLiteral("Gold Tea"), QStringLiteral("1"));
    ring(QStringLiteral("Big Tea"), QStringLiteral("1"));
    QCOMPARE(lastNote(nav),
             QStringLiteral("Total too large: save this bill and start a new one"));
    QCOMPARE(entry->currentBill().size(), 1);
    // The total shown must never print as infinity.
    QCOMPARE(entry->totalLabel()->text().contains(QStringLiteral("inf"), Qt::CaseInsensitive), false);
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
    const Records invoices = DBHelper::select(QStringLiteral("SELECT total_amount FROM invoices"));
    QCOMPARE(invoices.size(), 1);
    // The saved bill holds only the accepted line, so its total is finite.
    QVERIFY(std::isfinite(invoices.first().value(QStringLiteral("total_amount")).toDouble()));
}

// Stock 1e308 plus an added 1e308 is infinite. The add is refused, the stock stays 1e308, no
// history row is written, and the typed quantity stays for correction.
void TestSafety::production_refusesStockBeyondFinite()
{
    const qint64 tea = addProduct(QStringLiteral("Tea"), 1e308, 10);
    auto *page = new DailyProductUpload;
    Navigator *nav = m_env->window(page);
    // Waits for the suggestion list to load before typing. Down then Return picks the first match
    // for "Tea".
    QTRY_VERIFY(!page->productField()->items().isEmpty());
    page->productField()->edit()->setFocus();
    QTest::keyClicks(page->productField()->edit(), QStringLiteral("Tea"));
    QTest::keyClick(page->productField()->edit(), Qt::Key_Down);
    QTest::keyClick(page->productField()->edit(), Qt::Key_Return);
    QTest::keyClicks(page->quantityField()->edit(), QStringLiteral("1e308"));
    QTest::mouseClick(page->addButton(), Qt::LeftButton);

    QCOMPARE(lastNote(nav),
             QStringLiteral("Failed: The stock would be too large: nothing was added"));
    QCOMPARE(productRow(tea).value(QStringLiteral("qty")).toDouble(), 1e308);
    QCOMPARE(countOf(QStringLiteral("product_history")), 0);
    QCOMPARE(page->quantityField()->text(), QStringLiteral("1e308"));
}

void TestSafety::files_areOwnerOnly()
{
    if (TestEnv::onServer())
        QSKIP("permissions of this PC's database file and its journal");
    const QString path = m_env->databasePath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString settings = m_env->home() + QStringLiteral("/config/settings.ini");

    // New files: created private.
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    // The account creates the database file and its folder, and the stored session writes
    // settings.ini. Both are checked straight after.
    m_env->storeSession(QStringLiteral("admin"));
    QCOMPARE(unixBits(folder), ownerOnly(true));
    QCOMPARE(unixBits(path), ownerOnly(false));
    QCOMPARE(unixBits(settings), ownerOnly(false));
    // The write-ahead log and its shared index take the database's permissions.
    for (const char *suffix : {"-wal", "-shm"}) {
        QVERIFY2(QFile::exists(path + QLatin1String(suffix)), suffix);
        QCOMPARE(unixBits(path + QLatin1String(suffix)), ownerOnly(false));
    }

    // Files an earlier version left open to everyone: tightened at the next start.
    DBHelper::closeForTesting();
    // Files are widened to 0644 and the folder to 0755.
    const QFile::Permissions open = ownerOnly(false) | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(folder, ownerOnly(true) | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::ExeOther);
    QFile::setPermissions(path, open);
    QFile::setPermissions(settings, open);
    // Settings are checked at once after the start. The database folder and file are narrowed only
    // when the database is opened, so QTRY waits for that.
    m_env->startApp();
    QCOMPARE(unixBits(settings), ownerOnly(false));
    // The database is opened once the remembered account has been looked up.
    QTRY_COMPARE(unixBits(folder), ownerOnly(true));
    QTRY_COMPARE(unixBits(path), ownerOnly(false));
}

// Each row gives a mode and the mode expected after narrowing. Group and other bits always go, and
// owner bits are never added: 0444 becomes 0400, and 0044 becomes 0000, not 0600.
void TestSafety::narrowing_onlyTakesPermissionsAway_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("narrowed");
    QTest::newRow("file open to everyone") << 0666 << false << 0600;
    QTest::newRow("file readable by everyone") << 0644 << false << 0600;
    QTest::newRow("file made read-only by its owner") << 0400 << false << 0400;
    QTest::newRow("read-only file readable by everyone") << 0444 << false << 0400;
    QTest::newRow("file its owner may only write") << 0200 << false << 0200;
    QTest::newRow("file with nothing for its owner") << 0044 << false << 0000;
    QTest::newRow("folder open to everyone") << 0777 << true << 0700;
    QTest::newRow("read-only folder") << 0555 << true << 0500;
}

void TestSafety::narrowing_onlyTakesPermissionsAway()
{
    QFETCH(int, mode);
    QFETCH(bool, folder);
    QFETCH(int, narrowed);
    // Bit 0 of the octal mode is ExeOther and bit 8 is ReadOwner, in Unix order. 0644 has bits 8,
    // 7, 5 and 2 set: ReadOwner, WriteOwner, ReadGroup and ReadOther.
    const auto permissions = [](int bits) {
        QFile::Permissions p;
        const QFile::Permission each[] = {QFile::ExeOther, QFile::WriteOther, QFile::ReadOther,
                                          QFile::ExeGroup, QFile::WriteGroup, QFile::ReadGroup,
                                          QFile::ExeOwner, QFile::WriteOwner, QFile::ReadOwner};
        for (int bit = 0; bit < 9; ++bit)
            if (bits & (1 << bit))
                p |= each[bit];
        return p;
    };
    QCOMPARE(PrivateFiles::narrowed(permissions(mode), folder), permissions(narrowed));
}

// With mode 0444 the catalogue still loads its one row, since reading works, but a save fails with
// the read-only note and the dialog stays open.
void TestSafety::readOnlyDatabase_staysReadOnlyAndSaysSo()
{
    if (TestEnv::onServer())
        QSKIP("a read-only database file");
    addProduct(QStringLiteral("Tea"), 10, 5);
    DBHelper::closeForTesting();
    const QString path = m_env->databasePath();
    // Its owner made it read-only for everyone, themselves included.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = bytesOf(path);

    openCatalogue();
    QTRY_COMPARE(m_catalogue->table()->model()->rowCount(), 1);
    QTest::mouseClick(m_catalogue->addButton(), Qt::LeftButton);
    QTest::keyClicks(m_catalogue->nameField()->edit(), QStringLiteral("Samosa"));
    QTest::mouseClick(m_catalogue->saveButton(), Qt::LeftButton);

    QCOMPARE(lastNote(m_nav), QStringLiteral("Failed: The database cannot be written: the file is read-only"));
    QVERIFY(m_catalogue->dialog()->isVisible());
    // Narrowed to its owner, never made writable; not a byte written.
    QCOMPARE(unixBits(path), QFile::Permissions(QFile::ReadOwner));
    QCOMPARE(bytesOf(path), before);
}

void TestSafety::newFolders_arePrivateUnderAnyUmask()
{
    if (TestEnv::onServer())
        QSKIP("the folder made for this PC's database file");
    // Nothing of the data or settings folders exists yet; the process lets anyone write what it makes.
    const QString data = QFileInfo(m_env->databasePath()).absolutePath();
    QVERIFY(!QFileInfo::exists(m_env->home() + QStringLiteral("/config")));
    // umask(0) lets every created file and folder start wide open. The old mask is restored right
    // after, so later tests run under the usual one.
    const mode_t before = umask(0);
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    m_env->storeSession(QStringLiteral("admin"));
    umask(before);

    QStringList made;
    // Collects each folder from the data folder up to the home, excluding the home. With config
    // added, at least 3 means the data folder sits at least two levels below the home.
    for (QString folder = data; folder != m_env->home(); folder = QFileInfo(folder).path())
        made << folder;
    made << m_env->home() + QStringLiteral("/config");
    QVERIFY(made.size() >= 3);
    for (const QString &folder : std::as_const(made))
        QVERIFY2(unixBits(folder) == ownerOnly(true), qPrintable(folder));
    QCOMPARE(unixBits(m_env->databasePath()), ownerOnly(false));
    QCOMPARE(unixBits(m_env->home() + QStringLiteral("/config/settings.ini")), ownerOnly(false));
    // SQLite made the write-ahead log and its index under that umask too.
    for (const char *suffix : {"-wal", "-shm"}) {
        QVERIFY2(QFile::exists(m_env->databasePath() + QLatin1String(suffix)), suffix);
        QCOMPARE(unixBits(m_env->databasePath() + QLatin1String(suffix)), ownerOnly(false));
    }
}

void TestSafety::fileWithoutWriteAheadLog_keepsJournalAndSaysSoOnce()
{
    if (TestEnv::onServer())
        QSKIP("the database file's write-ahead log");
    // A file layer without shared memory, as on a network share: SQLite answers the request for
    // the log with the journal it keeps.
    DBHelper::setFileLayerForTesting(QStringLiteral("unix-none"));
    // Closing and resetting the file layer run on every exit from this test, including an early
    // return after a failed check, so later tests open files normally.
    const auto restore = qScopeGuard([] {
        DBHelper::closeForTesting();
        DBHelper::setFileLayerForTesting(QString());
    });
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    m_env->storeSession(QStringLiteral("admin"));
    DBHelper::closeForTesting();

    // The remembered session opens the file as the window comes up; the notice waits for it.
    Navigator *window = m_env->startApp();
    // The notice appears exactly once, after the window opens the file for the remembered session.
    QTRY_COMPARE(TestEnv::notifications(window).count(DBHelper::noWriteAheadLogText), 1);
    QVERIFY(!DBHelper::usesWriteAheadLog());
    const QString path = m_env->databasePath();
    {
        // Saves go through the rollback journal, as durable as before.
        DbTransaction t;
        addProduct(QStringLiteral("Tea"), 1, 1);
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
        QCOMPARE(unixBits(path + QStringLiteral("-journal")), ownerOnly(false));
        t.commit();
    }
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QCOMPARE(DBHelper::getProducts().size(), 1);

    // Opened again in the same run (a restore does so): not said a second time.
    DBHelper::closeForTesting();
    // After closing, getProducts() opens the file again.
    QCOMPARE(DBHelper::getProducts().size(), 1);
    // Two event passes give any queued second notice the chance to arrive before the count is
    // checked again.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(TestEnv::notifications(window).count(DBHelper::noWriteAheadLogText), 1);
}

void TestSafety::lockedDatabase_eachActionSaysSo_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("expense Add") << "expense";
    QTest::newRow("settings Save Changes") << "profile";
    QTest::newRow("password reset Find User") << "reset";
}

// Each row fills in one screen, then holds the whole file and clicks the action button. The single
// note must use the same words as other screens. screenAsItWas, built per row, checks after the
// lock is released that typed input and retry controls were kept.
void TestSafety::lockedDatabase_eachActionSaysSo()
{
    if (TestEnv::onServer())
        QSKIP("holds the database file locked; no server lock helper here");
    QFETCH(QString, action);
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")},
                          {QStringLiteral("business_name"), QStringLiteral("Sunrise")},
                          {QStringLiteral("mobile"), QStringLiteral("98765")},
                          {QStringLiteral("email"), QStringLiteral("a@b.in")}});
    m_env->storeSession(QStringLiteral("admin"));

    QPushButton *button = nullptr;
    std::function<void()> screenAsItWas;
    if (action == QLatin1String("expense")) {
        auto *page = new ExpensesPage;
        m_nav = m_env->window(page);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        QVERIFY(page->dialog());
        QTest::keyClicks(page->dialog()->typeInput(), QStringLiteral("Gas"));
        QTest::keyClicks(page->dialog()->amountInput(), QStringLiteral("250"));
        button = page->dialog()->saveButton();
        screenAsItWas = [page, button] {
            QVERIFY(page->dialog() && page->dialog()->isVisible());
            QCOMPARE(page->dialog()->typeInput()->text(), QStringLiteral("Gas"));
            QVERIFY(button->isEnabled());
            // No expense row, so nothing was half-saved.
            QCOMPARE(countOf(QStringLiteral("expenses")), 0);
        };
    } else if (action == QLatin1String("profile")) {
        auto *page = new SettingsPage;
        m_nav = m_env->window(page);
        QTRY_VERIFY(!page->isLoading());
        page->input(QStringLiteral("Business Name"))->selectAll();
        QTest::keyClicks(page->input(QStringLiteral("Business Name")), QStringLiteral("Moonrise"));
        button = page->saveButton();
        screenAsItWas = [page] {
            QCOMPARE(page->input(QStringLiteral("Business Name"))->text(), QStringLiteral("Moonrise"));
            // Waits until the settings page's backup work is no longer busy, so it does not run
            // into the next test.
            QTRY_VERIFY(!page->backupBusy());
        };
    } else {
        auto *page = new ForgotPasswordPage;
        m_nav = m_env->window(page);
        QTest::keyClicks(page->usernameField()->edit(), QStringLiteral("admin"));
        QTest::keyClicks(page->mobileField()->edit(), QStringLiteral("98765"));
        QTest::keyClicks(page->emailField()->edit(), QStringLiteral("a@b.in"));
        button = page->findButton();
        screenAsItWas = [page] {
            QVERIFY(!page->userFound());
            QCOMPARE(page->usernameField()->text(), QStringLiteral("admin"));
        };
    }
    BusyWait::setLimitMs(150);
    // The program's own connection is closed so holdWhole() can take the file while nothing else
    // has it open.
    DBHelper::closeForTesting();
    auto other = std::make_unique<OtherCopy>(m_env->databasePath());
    QVERIFY(other->holdWhole());
    QTest::mouseClick(button, Qt::LeftButton);

    // The same words the other screens use, and the screen as it was for another try.
    QCOMPARE(TestEnv::notifications(m_nav),
             QStringList{QStringLiteral("Failed: The database is in use by another program")});
    // The lock is released before screenAsItWas, whose checks may read the database.
    other.reset();
    screenAsItWas();
}

void TestSafety::rememberedSession_lockedDatabase_windowShowsTheWait_data()
{
    QTest::addColumn<bool>("letGo");
    QTest::newRow("lock let go while waiting") << true;
    QTest::newRow("lock held past the wait") << false;
}

// The session is remembered and the file is held before the start. The window must come up at
// once, showing a waiting line and no login button. With a 20 s limit the lock is let go and the
// home page appears with no notes. With 300 ms the wait runs out: the login form returns with the
// in-use note, and the session stays stored.
void TestSafety::rememberedSession_lockedDatabase_windowShowsTheWait()
{
    if (TestEnv::onServer())
        QSKIP("holds the database file locked; no server lock helper here");
    QFETCH(bool, letGo);
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    m_env->storeSession(QStringLiteral("admin"));
    // Closes the connection here, so the start below opens the file for itself.
    DBHelper::closeForTesting(); // as a new process finds it
    BusyWait::setLimitMs(letGo ? 20000 : 300);
    auto other = std::make_unique<OtherCopy>(m_env->databasePath());
    QVERIFY(other->holdWhole());

    // The window is there at once, with the wait in it.
    Navigator *window = m_env->startApp();
    auto *login = qobject_cast<LoginPage *>(window->top());
    QVERIFY(login);
    QVERIFY(login->waitingView() && login->waitingView()->isVisible());
    auto *line = login->waitingView()->findChild<QLabel *>(QStringLiteral("waitingLine"));
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("Opening the database…"));
    QVERIFY(!login->loginButton());

    if (letGo) {
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomePage *>(window->top()), 20000);
        QVERIFY(TestEnv::notifications(window).isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(login->loginButton(), 20000);
        QCOMPARE(TestEnv::notifications(window),
                 QStringList{QStringLiteral("The database is in use by another program")});
        QVERIFY(!login->waitingView());
        QCOMPARE(window->top(), static_cast<QWidget *>(login));
        // Kept for the next start.
        QCOMPARE(m_env->storedSession().value_or(QString()), QStringLiteral("admin"));
    }
}

// A backup is made, then the database file is replaced by a folder holding one note file. The
// confirm handler records each question and answers yes.
void TestSafety::login_folderInPlaceOfDatabase_saysSoAndOffersBackup()
{
    if (TestEnv::onServer())
        QSKIP("a folder in the database file's place");
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    QVERIFY(Backup::backUpNow(QDate(2025, 3, 4)).ok());
    DBHelper::closeForTesting();
    const QString path = m_env->databasePath();
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    writeBytes(path + QStringLiteral("/note.txt"), "kept");
    QStringList asked;
    Dialogs::setConfirmHandler([&asked](const Dialogs::Request &r) {
        asked << r.text;
        return true;
    });

    auto *login = new LoginPage;
    Navigator *nav = m_env->window(login);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("admin"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);

    QCOMPARE(TestEnv::notifications(nav).value(0),
             QStringLiteral("The database cannot be opened: a folder has taken the place of the database file ")
                 + QDir::toNativeSeparators(path)
                 + QStringLiteral(". Restore a backup, or move that folder elsewhere and try again."));
    // The offer is looked for on a worker while the screen waits.
    QTRY_COMPARE(asked.size(), 1);
    // The offer names the backup's date as day/month/year.
    QVERIFY(asked.first().contains(QStringLiteral("04/03/2025")));
    QTRY_VERIFY_WITH_TIMEOUT(!login->restoring(), 20000);
    QCOMPARE(TestEnv::notifications(nav).value(1), QStringLiteral("Database restored from canteen_db-2025-03-04.db"));
    // The restore puts a file back in place, and the folder is moved into the backup folder under
    // a name ending in -folder, with its contents.
    QVERIFY(QFileInfo(path).isFile());
    // The folder is kept whole beside the backups.
    const QStringList kept = QDir(Backup::folder()).entryList({QStringLiteral("*-folder")}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(bytesOf(Backup::folder() + QLatin1Char('/') + kept.first() + QStringLiteral("/note.txt")),
             QByteArray("kept"));

    // After the restore, the same login goes through.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY(nav->top() != login);
}

void TestSafety::start_dataFolderOnFullDisk_saysTheDiskIsFull()
{
    // The data folder is the one that holds the lock file.
    const QString folder = QFileInfo(MyApp::lockFilePath()).absolutePath();
    // The disk holds the data folder and the folders above it, up to the home.
    QString top = folder;
    // Walks up until the parent is the home, so top is the folder right under the home. For
    // home/a/b/data, top is home/a.
    while (QFileInfo(top).path() != m_env->home())
        top = QFileInfo(top).path();
    SmallDisk disk(top);
    if (!disk.valid())
        QSKIP("mounting a small file system needs root");
    // With the disk full, claiming the data folder fails and tells the user once, naming the data
    // folder. After space is freed the claim succeeds.
    QVERIFY(disk.fill());
    QStringList told;
    Dialogs::setInformHandler([&told](const Dialogs::Request &r) { told << r.text; });

    QVERIFY(!MyApp::claimDataFolder());
    QCOMPARE(told, QStringList{QStringLiteral("Bresnova Canteen cannot start: the disk that holds its data folder (")
                               + QDir::toNativeSeparators(folder)
                               + QStringLiteral(") is full. Free some space on that disk, then start Bresnova "
                                                "Canteen again.")});
    disk.free();
    QVERIFY(MyApp::claimDataFolder());
}

void TestSafety::export_missingDownloadsFolder_isMadeOrSaysWhyNot_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::newRow("Downloads folder missing") << false;
    QTest::newRow("a file where a folder belongs") << true;
}

void TestSafety::export_missingDownloadsFolder_isMadeOrSaysWhyNot()
{
    QFETCH(bool, blocked);
    // In the blocked case, "blocker" is a file, so nothing can be made beneath it. In the other
    // case, "gone" and its Downloads folder do not exist yet.
    const QString above = m_env->home() + (blocked ? QStringLiteral("/blocker") : QStringLiteral("/gone"));
    const QString downloads = above + QStringLiteral("/Downloads");
    if (blocked)
        writeBytes(above, "not a folder");
    Folders::setDownloadsForTesting(downloads);

    auto *page = new BalanceSheetPage;
    m_nav = m_env->window(page);
    // The sheet must finish loading before the click, then both loading and exporting must end.
    QTRY_VERIFY_WITH_TIMEOUT(!page->loadPending(), 20000);
    page->downloadButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->loadPending() && !page->isExporting(), 20000);

    if (blocked) {
        QCOMPARE(TestEnv::notifications(m_nav),
                 QStringList{QStringLiteral("Failed: The Downloads folder cannot be made: ")
                             + QDir::toNativeSeparators(above) + QStringLiteral(" is a file, not a folder")});
        // The file in the way is left as it was.
        QCOMPARE(bytesOf(above), QByteArray("not a folder"));
    } else {
        QVERIFY(QFileInfo(downloads + QStringLiteral("/balance_sheet_3_2025.xlsx")).isFile());
        // Both created folders are private to their owner.
        QCOMPARE(unixBits(above), ownerOnly(true));
        QCOMPARE(unixBits(downloads), ownerOnly(true));
        QVERIFY(TestEnv::notifications(m_nav).isEmpty());
    }
}

void TestSafety::secondCopy_isRefused()
{
    QStringList told;
    Dialogs::setInformHandler([&told](const Dialogs::Request &r) { told << r.text; });
    // The returned lock is held for as long as this pointer lives. Resetting it releases the data
    // folder.
    std::unique_ptr<QLockFile> first = MyApp::claimDataFolder();
    QVERIFY(first);
    QVERIFY(QFile::exists(MyApp::lockFilePath()));
    // The lock file sits in the same folder as the database file.
    QCOMPARE(QFileInfo(MyApp::lockFilePath()).absolutePath(), QFileInfo(m_env->databasePath()).absolutePath());
    QVERIFY(told.isEmpty());

    // A second copy in the same folder: told, and not let in.
    QVERIFY(!MyApp::claimDataFolder());
    QCOMPARE(told, QStringList{QStringLiteral("Bresnova Canteen is already running")});

    first.reset();
    // The temporary lock returned here is released at once when the statement ends.
    QVERIFY(MyApp::claimDataFolder());
}

void TestSafety::killedCopy_doesNotBlockNextStart()
{
    const QString path = MyApp::lockFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The child takes the lock and dies by SIGKILL, which gives it no chance to remove the lock
    // file. _exit avoids running the parent's exit handlers in the child. Code 3 means the lock
    // could not be taken, and 4 means the signal did not kill it.
    const pid_t child = fork();
    if (child == 0) {
        // The other copy takes the lock and is killed holding it.
        QLockFile lock(path);
        if (!lock.tryLock(0))
            _exit(3);
        raise(SIGKILL);
        _exit(4);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Killed by a signal with the lock file left on disk. The claim must still succeed with no
    // message.
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(QFile::exists(path));

    QStringList told;
    Dialogs::setInformHandler([&told](const Dialogs::Request &r) { told << r.text; });
    QVERIFY(MyApp::claimDataFolder());
    QVERIFY(told.isEmpty());
}

void TestSafety::secondStart_bringsRunningWindowToFront()
{
    // A request file left behind by a copy that was killed, holding anything at all.
    const QString requests = MyApp::raiseRequestPath();
    QVERIFY(QDir().mkpath(QFileInfo(requests).absolutePath()));
    {
        QFile leftover(requests);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("quit\nDELETE FROM invoices\n");
    }
    // Makes the leftover file readable by group and others before the first copy starts, to see it
    // narrowed.
    QVERIFY(QFile::setPermissions(requests, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    std::unique_ptr<QLockFile> first = MyApp::claimDataFolder();
    QVERIFY(first);
    Navigator *window = m_env->window(new LoginPage);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // From here the first copy listens for later starts. The leftover file must lose all group and
    // other permissions.
    MyApp::answerSecondStarts(window);
    QCOMPARE(QFile::permissions(requests) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    QStringList told;
    Dialogs::setInformHandler([&told](const Dialogs::Request &r) { told << r.text; });
    QWidget elsewhere;
    // Minimises the window and puts another window in front. A raise can then only come from a
    // second start.
    const auto minimiseAndLookElsewhere = [&] {
        window->showMinimized();
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY(window->isMinimized() && elsewhere.isActiveWindow());
    };
    minimiseAndLookElsewhere();
    // The second claim fails, tells the user, and brings the running window up, without acting on
    // the leftover file's content.
    QVERIFY(!MyApp::claimDataFolder());
    QCOMPARE(told, QStringList{QStringLiteral("Bresnova Canteen is already running")});
    QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized() && window->isActiveWindow(), 20000);
    // The invoices table still answers, with no rows.
    QCOMPARE(countOf(QStringLiteral("invoices")), 0);

    // The request file removed while the program runs: made again, and the next start is heard.
    minimiseAndLookElsewhere();
    QVERIFY(QFile::remove(requests));
    // Waits for the running copy to make the request file again before the next start is tried.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(requests), 20000);
    QVERIFY(window->isMinimized());
    QVERIFY(!MyApp::claimDataFolder());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized() && window->isActiveWindow(), 20000);
}

void TestSafety::fields_haveExplicitLimits()
{
    DBHelper::insertUser({{QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("secret")}});
    m_env->storeSession(QStringLiteral("admin"));
    addProduct(QStringLiteral("Tea"), 1, 1);
    auto *products = new ProductPage;
    // Seven screens, each in its own window, are searched for line edits.
    const QList<QWidget *> screens = {new LoginPage, new RegistrationPage, new ForgotPasswordPage,
                                      new SettingsPage, products, new DailyProductUpload, new InvoiceEntryPage};
    QList<Navigator *> windows;
    for (QWidget *screen : screens)
        windows << m_env->window(screen);
    // The product dialog's fields exist only after Add is pressed, so they are built before the
    // search.
    QTest::mouseClick(products->addButton(), Qt::LeftButton); // builds the product dialog

    int fields = 0;
    for (QWidget *screen : screens) {
        for (QLineEdit *edit : screen->findChildren<QLineEdit *>()) {
            if (edit->isReadOnly())
                continue;
            ++fields;
            // Screen class name and field's accessible name, printed when a field has no limit.
            const QByteArray where = screen->metaObject()->className() + QByteArray(" / ")
                                     + edit->accessibleName().toUtf8();
            // A limit in whole characters (the field's own maxLength counts UTF-16 units).
            const int limit = FieldLimits::of(edit);
            // Every editable field must have a limit from 1 to 256 characters, and at least 20
            // fields must be found.
            QVERIFY2(limit > 0 && limit <= 256, where.constData());
        }
    }
    QVERIFY(fields >= 20);

    // Typing past a limit stops at it and says so under the field.
    LabeledField *name = products->nameField();
    name->edit()->clear();
    name->edit()->setFocus();
    // Typing 5 characters past the limit must stop at it and show the limit label, which for the
    // product name reads 200 characters.
    QTest::keyClicks(name->edit(), QString(FieldLimits::of(name->edit()) + 5, QLatin1Char('a')));
    QCOMPARE(name->text().size(), FieldLimits::of(name->edit()));
    auto *limit = name->findChild<QLabel *>(QStringLiteral("fieldLimit"));
    QVERIFY(limit && limit->isVisible());
    QCOMPARE(limit->text(), QStringLiteral("At most 200 characters"));
}

CANTEEN_TEST_MAIN(TestSafety)
#include "tst_safety.moc"
