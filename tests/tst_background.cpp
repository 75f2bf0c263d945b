// Work off the user-interface thread: its own connection, only the latest result handed back,
// nothing handed to a screen that is gone; streamed workbooks that leave no file when stopped.
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "database/background.h"
#include "database/db_helper.h"
#include "export/workbook_stream.h"

#include <QDir>
#include <QSemaphore>
#include <QSqlError>
#include <QThread>
#include <memory>

// QtTest runs each private slot as one test case; stream_writesEveryKindOfCell_data supplies named
// rows, and stream_writesEveryKindOfCell runs once for each of them.
class TestBackground : public QObject {
    Q_OBJECT
private slots:
    void work_readsOnItsOwnConnectionOffTheWindowThread();
    void onlyTheLatestWork_isHandedBack();
    void resultAfterItsScreenWasLeft_isDropped();
    void failure_reachesTheScreenWithItsText();
    void cancelledWork_handsNothingBack();
    void workerConnection_cannotWrite();

    void stream_writesEveryKindOfCell_data();
    void stream_writesEveryKindOfCell();
    void stream_stoppedMidway_leavesNoFileAndKeepsTheOldOne();
    void stream_refusesARowBeyondTheSheet();
};

void TestBackground::work_readsOnItsOwnConnectionOffTheWindowThread()
{
    TestEnv env;
    DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Tea")}});
    QObject screen;
    // The runner takes the screen object as its owner, and no test deletes a runner itself.
    auto *runner = new Background(&screen);
    QThread *const windowThread = QThread::currentThread();
    // Stays empty until the result callback runs; QTRY_VERIFY below spins the event loop so that
    // the handed-back result can arrive on this thread.
    std::optional<std::pair<QString, bool>> got;
    runner->start<std::pair<QString, bool>>(
        [windowThread](BackgroundJob &job) {
            QSqlQuery q(job.db());
            if (!q.exec(QStringLiteral("SELECT product_name FROM products")) || !q.next())
                throw DbError(q.lastError().text());
            // The flag is true only when both the thread and the connection name differ from the
            // window's, so a single check covers both rules.
            return std::make_pair(q.value(0).toString(),
                                  QThread::currentThread() != windowThread
                                      && job.db().connectionName() != DBHelper::database().connectionName());
        },
        [&got](std::pair<QString, bool> r) { got = r; });
    // Busy straight after start, before any event is processed; once the result has been delivered
    // the runner must report idle again.
    QVERIFY(runner->isBusy());
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->first, QStringLiteral("Tea"));
    QVERIFY(got->second);
    QVERIFY(!runner->isBusy());
}

void TestBackground::onlyTheLatestWork_isHandedBack()
{
    TestEnv env;
    QObject screen;
    auto *runner = new Background(&screen);
    // The semaphore starts with no permits, so the first job blocks in acquire until the test
    // releases it, long after newer work was started.
    auto gate = std::make_shared<QSemaphore>();
    QList<int> delivered;
    runner->start<int>(
        [gate](BackgroundJob &) {
            gate->acquire(); // finishes only after the newer work
            return 1;
        },
        [&delivered](int v) { delivered << v; });
    // Starting again while the first job is still blocked makes this the latest work, and only its
    // result may be delivered.
    runner->start<int>([](BackgroundJob &) { return 2; }, [&delivered](int v) { delivered << v; });
    // This passes while job 1 is still waiting on the gate, so a newer result does not wait for an
    // older one.
    QTRY_COMPARE(delivered, QList<int>{2});
    gate->release();
    // After the gate opens, the test waits for the worker and then runs two rounds of events so
    // that any queued delivery of 1 would arrive; the list must still be {2}.
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(delivered, QList<int>{2});
}

void TestBackground::resultAfterItsScreenWasLeft_isDropped()
{
    TestEnv env;
    auto screen = std::make_unique<QObject>();
    auto *runner = new Background(screen.get());
    auto gate = std::make_shared<QSemaphore>();
    // Signals that the worker has entered the job, so the screen is destroyed mid-run rather than
    // before the work began.
    auto started = std::make_shared<QSemaphore>();
    bool delivered = false;
    bool failed = false;
    runner->start<int>(
        [gate, started](BackgroundJob &job) {
            started->release();
            gate->acquire();
            job.db(); // a cancelled job stops here
            return 7;
        },
        [&delivered](int) { delivered = true; }, [&failed](const QString &) { failed = true; });
    // Waits up to 10000 ms; if the job never starts, the test fails instead of hanging.
    QVERIFY(started->tryAcquire(1, 10000));
    screen.reset(); // the screen is left while its work runs
    gate->release();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
    // A dropped result is not reported as a failure either, so neither callback fires.
    QVERIFY(!failed);
}

void TestBackground::failure_reachesTheScreenWithItsText()
{
    TestEnv env;
    QObject screen;
    auto *runner = new Background(&screen);
    QString error;
    bool delivered = false;
    runner->start<int>(
        [](BackgroundJob &job) {
            QSqlQuery q(job.db());
            // The thrown text comes from the driver's error, which names the missing table; that
            // text is what must reach the failure callback.
            if (!q.exec(QStringLiteral("SELECT * FROM no_such_table")))
                throw DbError(q.lastError().text());
            return 0;
        },
        [&delivered](int) { delivered = true; }, [&error](const QString &e) { error = e; });
    QTRY_VERIFY(!error.isEmpty());
    QVERIFY2(error.contains(QLatin1String("no_such_table")), qPrintable(error));
    QVERIFY(!delivered);
    QVERIFY(!runner->isBusy());
}

void TestBackground::cancelledWork_handsNothingBack()
{
    TestEnv env;
    QObject screen;
    auto *runner = new Background(&screen);
    auto gate = std::make_shared<QSemaphore>();
    // Atomic because the worker thread writes it and the test thread reads it after waitForIdle.
    auto sawCancel = std::make_shared<std::atomic<bool>>(false);
    bool handedBack = false;
    runner->start<int>(
        [gate, sawCancel](BackgroundJob &job) {
            gate->acquire();
            *sawCancel = job.isCancelled();
            // The flag is recorded before checkCancelled, so the test can prove the job saw the
            // cancel even though no callback reports anything.
            job.checkCancelled();
            return 1;
        },
        [&handedBack](int) { handedBack = true; }, [&handedBack](const QString &) { handedBack = true; });
    // Cancelled while the job is blocked on the gate; isBusy must already be false without waiting
    // for the worker.
    runner->cancel();
    QVERIFY(!runner->isBusy());
    gate->release();
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QVERIFY(*sawCancel);
    // Both callbacks set the same flag, so delivery of either a result or an error fails the test.
    QVERIFY(!handedBack);
}

void TestBackground::workerConnection_cannotWrite()
{
    TestEnv env;
    QObject screen;
    auto *runner = new Background(&screen);
    QString error;
    runner->start<int>(
        [](BackgroundJob &job) {
            QSqlQuery q(job.db());
            if (!q.exec(QStringLiteral("INSERT INTO products (product_name) VALUES ('x')")))
                throw DbError(q.lastError().text());
            return 0;
        },
        {}, [&error](const QString &e) { error = e; });
    QTRY_VERIFY(!error.isEmpty());
    // The refused insert leaves the products table empty.
    QCOMPARE(DBHelper::getProducts().size(), 0);
}

void TestBackground::stream_writesEveryKindOfCell_data()
{
    // Each row gives the cell to write, the text expected when it is read back, and whether the
    // stored cell must be numeric.
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    // Markup, entities and non-ASCII text must come back literally, so the writer has to escape
    // them.
    QTest::newRow("text") << Cell(QStringLiteral("Chai <b>&amp;</b> ₹")) << QStringLiteral("Chai <b>&amp;</b> ₹")
                          << false;
    // A string made of digits stays text and is not turned into a number.
    QTest::newRow("digits as text") << Cell(QStringLiteral("40")) << QStringLiteral("40") << false;
    QTest::newRow("empty text") << Cell(QString()) << QString() << false;
    QTest::newRow("integer") << Cell(qint64(-3)) << QStringLiteral("-3") << true;
    QTest::newRow("real") << Cell(40.0) << QStringLiteral("40") << true;
    QTest::newRow("fraction") << Cell(2.5) << QStringLiteral("2.5") << true;
    // Infinity is expected back as the text "Infinity", not as a number.
    QTest::newRow("infinity stays readable")
        << Cell(std::numeric_limits<double>::infinity()) << QStringLiteral("Infinity") << false;
}

void TestBackground::stream_writesEveryKindOfCell()
{
    QFETCH(Cell, cell);
    QFETCH(QString, text);
    QFETCH(bool, number);
    TestEnv env;
    const QString path = env.home() + QStringLiteral("/cells.xlsx");
    StreamedExport::write(path, [&](WorkbookStream &book) {
        book.useSheet(QStringLiteral("Report"));
        book.appendRow({QStringLiteral("head")});
        // The extra integer keeps the second row non-empty even when the tested cell is empty
        // text, so rowCount stays 2.
        book.appendRow({cell, qint64(1)});
    });
    QString error;
    const auto read = xlsx::readFile(path, &error);
    QVERIFY2(read, qPrintable(error));
    // A default empty "Sheet1" comes first, followed by the "Report" sheet chosen through
    // useSheet.
    QCOMPARE(read->sheetNames(), (QStringList{"Sheet1", "Report"}));
    QVERIFY(read->sheet(QStringLiteral("Sheet1"))->isEmpty());
    const xlsx::Sheet *sheet = read->sheet(QStringLiteral("Report"));
    QCOMPARE(sheet->rowCount(), 2);
    // Row 1, column 0, zero-based, is the cell under test; the header sits in row 0.
    const xlsx::Cell *c = sheet->cell(1, 0);
    if (text.isEmpty() && !number) {
        // An empty text may be left out altogether; if present it is an empty text.
        QVERIFY(!c || (c->isText() && c->text.isEmpty()));
        return;
    }
    QVERIFY(c);
    QCOMPARE(c->isNumber(), number);
    QCOMPARE(c->isText(), !number);
    if (number)
        QCOMPARE(c->value().toDouble(), text.toDouble());
    else
        QCOMPARE(c->text, text);
}

void TestBackground::stream_stoppedMidway_leavesNoFileAndKeepsTheOldOne()
{
    TestEnv env;
    const QString folder = env.home() + QStringLiteral("/out");
    // The folder is listed later, including hidden entries, to prove no temporary or partial file
    // is left behind.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/report.xlsx");
    // A completed export whose bytes become the baseline for the stopped second export.
    StreamedExport::write(path, [](WorkbookStream &book) { book.appendRow({QStringLiteral("first")}); });
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QVERIFY(!before.isEmpty());
    // Writes 500 rows and then throws; write must pass JobCancelled on to the caller.
    QVERIFY_THROWS_EXCEPTION(JobCancelled, StreamedExport::write(path, [](WorkbookStream &book) {
                                 for (int i = 0; i < 500; ++i)
                                     book.appendRow({QStringLiteral("second"), qint64(i)});
                                 throw JobCancelled();
                             }));
    // Only the earlier file remains, with nothing partial beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.xlsx"});
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The earlier file is unchanged byte for byte.
    QCOMPARE(f.readAll(), before);

    // Without an earlier file, a stopped export leaves nothing at all.
    const QString fresh = folder + QStringLiteral("/fresh.xlsx");
    QVERIFY_THROWS_EXCEPTION(JobCancelled, StreamedExport::write(fresh, [](WorkbookStream &book) {
                                 book.appendRow({QStringLiteral("x")});
                                 throw JobCancelled();
                             }));
    // fresh.xlsx never appears.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.xlsx"});
}

void TestBackground::stream_refusesARowBeyondTheSheet()
{
    TestEnv env;
    // With a limit of 3, the fourth appendRow must throw std::runtime_error.
    WorkbookStream::setRowLimitForTesting(3);
    const QString path = env.home() + QStringLiteral("/full.xlsx");
    int written = 0;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, StreamedExport::write(path, [&](WorkbookStream &book) {
                                 for (int i = 0; i < 4; ++i) {
                                     book.appendRow({qint64(i)});
                                     ++written;
                                 }
                             }));
    // Three rows succeeded; the fourth threw before the counter was incremented.
    QCOMPARE(written, 3);
    // A refused export leaves no file at the target path.
    QVERIFY(!QFile::exists(path));
    WorkbookStream::setRowLimitForTesting(0);
    // The message names the sheet's real capacity of 1,048,576 rows, not the testing limit of 3.
    QCOMPARE(StreamedExport::tooManyRowsMessage(),
             QStringLiteral("Failed: the export needs more than 1,048,576 rows, the most one sheet holds. "
                            "Narrow the days and export again."));
}

CANTEEN_TEST_MAIN(TestBackground)
#include "tst_background.moc"
