// The material and ingredient history: what the two tabs list, the two files and how they are
// saved, and the line written after each load.
#include "support/test_env.h"
#include "support/workers_held.h"
#include "support/xlsx_reader.h"

#include "database/background.h"
#include "database/db_helper.h"
#include "database/row_cursor.h"
#include "pages/paged_rows.h"
#include "pages/raw_material_page.h"
#include "platform/save_dialog.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryFile>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

namespace {

// Searches the whole window, not just the page, for the tool button named Reload. The tests press
// it to start a fresh load, then wait for loadsFinished to rise by one.
QToolButton *reloadButton(QWidget *window)
{
    return namedChild<QToolButton>(window, QStringLiteral("Reload"));
}

void addMaterial(const QString &name, double qty, const QString &unit)
{
    // Each material is a map of its three stored fields. Each call commits on its own unless it is
    // wrapped in a transaction, as in the long-history test.
    DBHelper::insertMaterial(
        {{QStringLiteral("material"), name}, {QStringLiteral("qty"), qty}, {QStringLiteral("unit"), unit}});
}

void addIssue(const QString &date, const QString &name, double qty, const QString &unit)
{
    // The date is stored as plain day/month/year text. The lists order by that text, not by the
    // calendar, and the expected orders below depend on this.
    DBHelper::insertIngredient({{QStringLiteral("item_name"), name},
                                {QStringLiteral("qty"), qty},
                                {QStringLiteral("unit"), unit},
                                {QStringLiteral("date"), date}});
}

// Header texts come first, then each row's display texts, so a comparison also checks the column
// titles. Every cell is read through the model, so a paged model's cell can still be empty if its
// page has not arrived.
QList<QStringList> rowsOf(const QTableView *table)
{
    QList<QStringList> out;
    QStringList header;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        header << table->model()->headerData(c, Qt::Horizontal).toString();
    out << header;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            row << table->model()->index(r, c).data().toString();
        out << row;
    }
    return out;
}

// The one sheet of a saved file, every cell checked to be a text cell.
QList<QStringList> fileRows(const QString &path)
{
    QString error;
    const auto book = xlsx::readFile(path, &error);
    // Any file that cannot be read, or any sheet layout other than exactly one sheet named Sheet1,
    // gives an empty list. That makes the callers' comparisons fail, and the warning says why.
    if (!book) {
        qWarning() << "unreadable workbook" << error;
        return {};
    }
    if (book->sheetNames() != QStringList{QStringLiteral("Sheet1")}) {
        qWarning() << "sheets" << book->sheetNames();
        return {};
    }
    QList<QStringList> out;
    for (const QVariantList &row : book->sheets.first().rows()) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << (v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("<not text>"));
        out << texts;
    }
    return out;
}

// Builds the page, puts it in a window from the test environment and waits for the given number of
// loads. Each test therefore starts with the lists loaded.
struct Screen {
    // This member is declared before window, so it is constructed first; window's initializer
    // hands this pointer to env.window.
    RawMaterialPage *page = new RawMaterialPage;
    Navigator *window;

    explicit Screen(TestEnv &env, int loads = 1)
        : window(env.window(page))
    {
        // Loading finishes asynchronously, so this polls for up to 20 seconds. Pass a larger count
        // when more loads must finish before the checks.
        QTRY_COMPARE_WITH_TIMEOUT(page->loadsFinished(), loads, 20000);
    }
    // The notification texts the window currently shows, used to check what the user is told after
    // a save, cancel or failure.
    QStringList notes() const { return TestEnv::notifications(window); }
};

// The lines the program writes to standard output while `f` runs (the test log, which goes
// there too, left out).
template <typename F> QStringList stdoutOf(F &&f)
{
    // Flushing first keeps text buffered before the call out of the capture.
    std::fflush(stdout);
    QTemporaryFile capture;
    // If no temporary file can be opened, a marker line is returned, so a comparison against an
    // empty list fails instead of passing.
    if (!capture.open())
        return {QStringLiteral("<no capture>")};
    // The original descriptor is duplicated so standard output can be restored after f runs; dup2
    // then points descriptor 1 at the temporary file.
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    f();
    // Flushing again puts everything f wrote through stdio into the file before the descriptor is
    // restored.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    QFile written(capture.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable capture>")};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'))) {
        // Empty lines are dropped, and so is every line that starts with Q; that is how the test
        // log's own lines are told apart.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('Q')))
            lines << line;
    }
    return lines;
}

} // namespace

namespace {
// The diagnostic lines logged while `f` runs, with the diagnostics switched on or left as they
// are by default.
QStringList *g_diagnostics = nullptr;
// The previously installed handler is kept in a global because the replacement is a captureless
// lambda. Only a captureless lambda converts to the plain function pointer that QtMessageHandler
// needs, so it cannot capture this handler or the list.
QtMessageHandler g_testHandler = nullptr;
template <typename F> QStringList diagnosticsOf(bool on, F &&f)
{
    QStringList lines;
    g_diagnostics = &lines;
    // When on is set, the filter rule enables debug messages of the material-history category.
    // Otherwise the rules are left as they are.
    if (on)
        QLoggingCategory::setFilterRules(QStringLiteral("canteen.materialhistory.debug=true"));
    g_testHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        // Messages of that one category are collected instead of printed. All others pass to the
        // earlier handler, so the test log still shows them.
        if (qstrcmp(context.category, "canteen.materialhistory") == 0)
            g_diagnostics->append(text);
        else
            g_testHandler(type, context, text);
    });
    f();
    // Restores the earlier handler and clears the filter rules. g_diagnostics is reset because it
    // pointed at a local list that is about to go out of scope.
    qInstallMessageHandler(g_testHandler);
    QLoggingCategory::setFilterRules(QString());
    g_diagnostics = nullptr;
    return lines;
}
} // namespace

// QtTest runs each private slot as a separate test, in declaration order. The _data slot supplies
// the rows for its namesake, which runs once per row.
class TestRawMaterial : public QObject {
    Q_OBJECT
private slots:
    void tabs_listStoredTextsInStoredOrder();
    void longHistory_readsWhatItShowsAndExportsEveryRow();
    void export_writesEveryCellAsTextOnSheet1_data();
    void export_writesEveryCellAsTextOnSheet1();
    void cancelledOrFailedSave_writesNoFile();
    void failedLoad_feedsNoFile();
    void eachLoad_countsLineOnlyWhenDiagnosticsAreOn();
    void buttons_reachableAndNamed();
    void cancelledExport_leavesNoFile();
    void exportOutlivesTheScreen();
    void loadFinishingAfterTheScreenWasLeft_isDropped();
};

// Checks that a long history is shown from pages read on demand, and that the export still writes
// every row in the table's order.
void TestRawMaterial::longHistory_readsWhatItShowsAndExportsEveryRow()
{
    TestEnv env;
    // Several pages of issues over many days, in the order the text sorts them.
    QList<QStringList> expected;
    {
        // One transaction wraps all 1300 inserts and is committed once at the end.
        DbTransaction t;
        for (int i = 0; i < 1300; ++i) {
            // i % 97 spreads the issues over 97 consecutive days, so dates repeat. Days 0 to 38
            // get 14 issues each and days 39 to 96 get 13, which adds up to 1300.
            const QDate day = QDate(2025, 1, 1).addDays(i % 97);
            addIssue(day.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("M%1").arg(i), i + 0.5,
                     QStringLiteral("kg"));
            // The expected quantity text is the integer followed by ".5"; for example, i = 7 gives
            // "7.5".
            expected << QStringList{day.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("M%1").arg(i),
                                    QString::number(i) + QStringLiteral(".5"), QStringLiteral("kg")};
        }
        t.commit();
    }
    // By date text descending; one day's issues newest first.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QStringList &a, const QStringList &b) { return a[0] > b[0]; });
    // stable_sort left each day's run in insertion order, and reversing each run puts the newest
    // first. For example, 31/03/2025 is the greatest date text; its issues are i = 89, 186 and so
    // on up to 1253, so row 0 becomes M1253.
    for (qsizetype from = 0; from < expected.size();) {
        qsizetype to = from;
        while (to < expected.size() && expected[to][0] == expected[from][0])
            ++to;
        std::reverse(expected.begin() + from, expected.begin() + to);
        from = to;
    }
    Screen s(env);
    QTableView *table = s.page->ingredientsTable();
    // The table reports all 1300 rows at once, yet at most two pages have been read, so the whole
    // history is not fetched just to show it.
    QCOMPARE(table->model()->rowCount(), 1300);
    const auto *paged = qobject_cast<const PagedRows *>(table->model());
    QVERIFY(paged);
    QVERIFY2(paged->rowsRead() <= 2 * PagedRows::kPageRows, qPrintable(QString::number(paged->rowsRead())));

    // Rows show once their page has been read, wherever the list is.
    const auto rowAt = [table](int r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << table->model()->index(r, c).data().toString();
        return cells;
    };
    // Rows near the start, middle and end are checked, including the neighbours on each side of
    // 100 and 650.
    for (int r : {0, 99, 100, 649, 650, 1201, 1299}) {
        // Asking for a cell's data is what requests its page. QTRY then waits for the asynchronous
        // read to fill the row before the texts are compared.
        table->model()->index(r, 0).data(); // as a paint asks
        QTRY_VERIFY(!rowAt(r)[0].isEmpty());
        QCOMPARE(rowAt(r), expected[r]);
    }

    const QString chosen = env.home() + QStringLiteral("/i.xlsx");
    // The save dialog is answered by this handler, which returns the path at once without showing
    // anything.
    SaveDialog::setTestHandler([chosen](const SaveDialog::Request &) { return chosen; });
    QTest::mouseClick(s.page->ingredientsDownloadButton(), Qt::LeftButton);
    // Waits until the export has ended and the file exists.
    QTRY_VERIFY_WITH_TIMEOUT(!s.page->isExporting() && QFileInfo::exists(chosen), 20000);
    QList<QStringList> file = fileRows(chosen);
    QVERIFY(!file.isEmpty());
    // The file's header says Qty where the table says Quantity. The 1300 rows below it must match
    // the expected order exactly, so the export must read every row, not only the pages the view
    // fetched.
    QCOMPARE(file.takeFirst(), (QStringList{"Date", "Material", "Qty", "Unit"}));
    QCOMPARE(file, expected);
}

void TestRawMaterial::tabs_listStoredTextsInStoredOrder()
{
    TestEnv env;
    // Materials are inserted as Sugar, Salt, Oil and listed newest first, so Oil leads. Salt's
    // zero quantity shows as "0.0".
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Salt"), 0.0, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Oil"), 2.5, QStringLiteral("l"));
    addIssue(QStringLiteral("01/02/2025"), QStringLiteral("Oil"), 1.0, QStringLiteral("l"));
    addIssue(QStringLiteral("31/01/2025"), QStringLiteral("Sugar"), 0.125, QStringLiteral("kg"));
    addIssue(QStringLiteral("15/03/2025"), QStringLiteral("Salt"), 3.0, QStringLiteral("kg"));
    Screen s(env);

    QCOMPARE(s.page->tabs()->count(), 2);
    QCOMPARE(s.page->tabs()->tabText(0), QStringLiteral("Materials Report"));
    QCOMPARE(s.page->tabs()->tabText(1), QStringLiteral("Ingredients History"));
    // The Materials Report tab is the one shown first.
    QCOMPARE(s.page->tabs()->currentIndex(), 0);
    QCOMPARE(rowsOf(s.page->materialsTable()), (QList<QStringList>{{"Material", "Quantity", "Unit"},
                                                                   {"Oil", "2.5", "l"},
                                                                   {"Salt", "0.0", "kg"},
                                                                   {"Sugar", "12.0", "kg"}}));
    // By the date text, day first: 31/01 before 15/03 before 01/02.
    QCOMPARE(rowsOf(s.page->ingredientsTable()), (QList<QStringList>{{"Date", "Material", "Quantity", "Unit"},
                                                                     {"31/01/2025", "Sugar", "0.125", "kg"},
                                                                     {"15/03/2025", "Salt", "3.0", "kg"},
                                                                     {"01/02/2025", "Oil", "1.0", "l"}}));

    // Read the portable way (a Qt carrying its own SQLite), the texts are the same.
    const QList<QStringList> direct = rowsOf(s.page->ingredientsTable());
    // Forces the other reading route for the next load only. The flag is turned off again once
    // that load has finished, so the rest of the test reads the default way.
    RowCursor::forcePortableForTesting(true);
    QTest::mouseClick(reloadButton(s.window), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.page->loadsFinished(), 2, 20000);
    RowCursor::forcePortableForTesting(false);
    QCOMPARE(rowsOf(s.page->ingredientsTable()), direct);
    // The zero quantity keeps its "0.0" text on this route as well.
    QCOMPARE(rowsOf(s.page->materialsTable()).at(2), (QStringList{"Salt", "0.0", "kg"}));

    // Changes made elsewhere show after the refresh.
    addMaterial(QStringLiteral("Rice"), 7.0, QStringLiteral("kg"));
    // A material added after the last load appears only after a reload. Being the newest, it is
    // the first data row.
    QTest::mouseClick(reloadButton(s.window), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.page->loadsFinished(), 3, 20000);
    QCOMPARE(rowsOf(s.page->materialsTable()).at(1), (QStringList{"Rice", "7.0", "kg"}));
}

// Each row gives the tab to export, whether the database is left empty, the expected suggested
// file name and the expected sheet contents.
void TestRawMaterial::export_writesEveryCellAsTextOnSheet1_data()
{
    QTest::addColumn<bool>("ingredients");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QList<QStringList>>("rows");
    // Materials are listed newest first (Salt was inserted after Sugar), and the export header
    // uses Qty.
    QTest::newRow("materials") << false << false << "materials_report_20250305_1407"
                               << QList<QStringList>{{"Material", "Qty", "Unit"},
                                                     {"Salt", "0.0", "kg"},
                                                     {"Sugar", "12.0", "kg"}};
    // With nothing stored, the file still holds the header row.
    QTest::newRow("no materials") << false << true << "materials_report_20250305_1407"
                                  << QList<QStringList>{{"Material", "Qty", "Unit"}};
    // Ingredients are ordered by date text descending, so 31/01/2025 comes before 01/02/2025 even
    // though it was inserted second.
    QTest::newRow("ingredients") << true << false << "ingredients_history_20250305_1407"
                                 << QList<QStringList>{{"Date", "Material", "Qty", "Unit"},
                                                       {"31/01/2025", "Sugar", "2.5", "kg"},
                                                       {"01/02/2025", "Salt", "1.0", "kg"}};
}

void TestRawMaterial::export_writesEveryCellAsTextOnSheet1()
{
    QFETCH(bool, ingredients);
    QFETCH(bool, empty);
    QFETCH(QString, suggested);
    QFETCH(QList<QStringList>, rows);
    TestEnv env;
    if (!empty) {
        addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
        addMaterial(QStringLiteral("Salt"), 0.0, QStringLiteral("kg"));
        addIssue(QStringLiteral("01/02/2025"), QStringLiteral("Salt"), 1.0, QStringLiteral("kg"));
        addIssue(QStringLiteral("31/01/2025"), QStringLiteral("Sugar"), 2.5, QStringLiteral("kg"));
    }
    Screen s(env);
    // Made later than the load: the file holds the lists as last loaded.
    addMaterial(QStringLiteral("Late"), 1.0, QStringLiteral("kg"));

    // The folder name contains a space and the file name has no extension. The file must be
    // written at exactly this path, with nothing appended.
    const QString chosen = env.home() + QStringLiteral("/my files/history");
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    QList<SaveDialog::Request> asked;
    // Every request is recorded, so the test can check that one click opens the dialog exactly
    // once, and with which name and title.
    SaveDialog::setTestHandler([&](const SaveDialog::Request &r) {
        asked << r;
        return std::optional<QString>(chosen);
    });
    // The ingredients download is pressed with its tab made current.
    if (ingredients)
        s.page->tabs()->setCurrentIndex(1);
    QPushButton *button =
        ingredients ? s.page->ingredientsDownloadButton() : s.page->materialsDownloadButton();
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().suggestedName, suggested);
    QCOMPARE(asked.first().title, QStringLiteral("Save Excel file"));
    // Exactly the path the dialog gave, shown in full.
    QTRY_COMPARE_WITH_TIMEOUT(s.notes(), QStringList{QStringLiteral("File saved: ") + chosen}, 20000);
    QCOMPARE(fileRows(chosen), rows);
    // Once the save has finished, the button is usable again.
    QVERIFY(button->isEnabled());
}

void TestRawMaterial::cancelledOrFailedSave_writesNoFile()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    Screen s(env);
    // Returning nullopt is how a cancelled dialog is given. Cancelling must leave neither a
    // notification nor an xlsx file in the home folder.
    SaveDialog::setTestHandler([](const SaveDialog::Request &) { return std::nullopt; });
    QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
    QCOMPARE(s.notes(), QStringList());
    QCOMPARE(QDir(env.home()).entryList({QStringLiteral("*.xlsx")}, QDir::Files), QStringList());

    const QString nowhere = env.home() + QStringLiteral("/no/such/folder/m.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return std::optional<QString>(nowhere); });
    // The failed write must log a warning of this form. ignoreMessage keeps it from failing the
    // test, and the test fails if the warning is never logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error saving Excel: .+")));
    QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
    // The user is told through a notification, and nothing is created at the missing path.
    QTRY_COMPARE_WITH_TIMEOUT(s.notes(), QStringList{QStringLiteral("Failed to save file!")}, 20000);
    QVERIFY(!QFileInfo::exists(nowhere));
}

void TestRawMaterial::failedLoad_feedsNoFile()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    // Renaming the ingredients table makes the next load fail while the materials table stays
    // intact.
    DBHelper::exec(QStringLiteral("ALTER TABLE ingredients RENAME TO ingredients_away"));
    Screen s(env);
    // The whole load counts as failed, so even the readable materials are not kept.
    QVERIFY(s.page->history().materials.isEmpty());
    bool asked = false;
    const QString chosen = env.home() + QStringLiteral("/m.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) {
        asked = true;
        return std::optional<QString>(chosen);
    });
    // An empty list that only looks empty because it could not be read is not saved as a file,
    // and no dialog is opened for it: what happened is said instead.
    QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
    QCOMPARE(s.notes().size(), 1);
    // The note names the failing table, with the reason between the fixed start and end.
    QVERIFY2(s.notes().first().startsWith(QLatin1String("The lists could not be loaded: "))
                 && s.notes().first().contains(QLatin1String("ingredients"))
                 && s.notes().first().endsWith(QLatin1String("; nothing was exported")),
             qPrintable(s.notes().first()));
    QVERIFY(!asked);

    // Once the lists read again, the export works.
    DBHelper::exec(QStringLiteral("ALTER TABLE ingredients_away RENAME TO ingredients"));
    // Once the table is renamed back, a reload succeeds and the download asks for a path again.
    QTest::mouseClick(reloadButton(s.window), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.page->loadsFinished(), 2, 20000);
    QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
    QVERIFY(asked);
    QTRY_VERIFY_WITH_TIMEOUT(s.notes().contains(QStringLiteral("File saved: ") + chosen), 20000);
    // The file holds the header row plus Sugar.
    QCOMPARE(fileRows(chosen).size(), 2);

    // A reload that fails leaves the tables as they were, but their file is not made from them.
    QVERIFY(QFile::remove(chosen));
    asked = false;
    DBHelper::exec(QStringLiteral("ALTER TABLE ingredients RENAME TO ingredients_away"));
    QTest::mouseClick(reloadButton(s.window), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s.page->loadsFinished(), 3, 20000);
    // The table still shows the single row from the last good load.
    QCOMPARE(s.page->materialsTable()->model()->rowCount(), 1);
    QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
    QVERIFY(!asked);
    // After an earlier success, the wording says reloaded instead of loaded.
    QVERIFY2(s.notes().last().startsWith(QLatin1String("The lists could not be reloaded: "))
                 && s.notes().last().endsWith(QLatin1String("; nothing was exported")),
             qPrintable(s.notes().last()));
    QVERIFY(!QFileInfo::exists(chosen));
}

void TestRawMaterial::eachLoad_countsLineOnlyWhenDiagnosticsAreOn()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    addMaterial(QStringLiteral("Salt"), 1.0, QStringLiteral("kg"));
    addIssue(QStringLiteral("01/02/2025"), QStringLiteral("Salt"), 1.0, QStringLiteral("kg"));
    // The page pointer is kept outside the lambdas so it can be reached for the second load. Its
    // window is reached through page->window().
    RawMaterialPage *page = nullptr;
    // In normal use nothing at all goes to standard output or the log.
    QStringList logged;
    // Nesting the two captures catches both routes at once, anything printed and anything logged
    // under the category, with diagnostics left off.
    const QStringList written = stdoutOf([&] {
        logged = diagnosticsOf(false, [&] {
            page = new RawMaterialPage;
            env.window(page);
            QTRY_COMPARE(page->loadsFinished(), 1);
        });
    });
    QCOMPARE(written, QStringList());
    QCOMPARE(logged, QStringList());

    // Switched on, each load gives its counts line.
    addIssue(QStringLiteral("02/02/2025"), QStringLiteral("Salt"), 1.0, QStringLiteral("kg"));
    const QStringList second = diagnosticsOf(true, [&] {
        QTest::mouseClick(reloadButton(page->window()), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->loadsFinished(), 2, 20000);
    });
    // With the added issue, the second load counts two materials and two issues.
    QCOMPARE(second, QStringList{QStringLiteral("Materials: 2, Picks: 2")});
}

void TestRawMaterial::buttons_reachableAndNamed()
{
    TestEnv env;
    Screen s(env);
    int checked = 0;
    for (int tab = 0; tab < 2; ++tab) {
        s.page->tabs()->setCurrentIndex(tab);
        for (QAbstractButton *b : s.window->findChildren<QAbstractButton *>()) {
            // Only buttons the user can see on the current tab are checked.
            if (!b->isVisibleTo(s.window))
                continue;
            ++checked;
            QVERIFY2(b->focusPolicy() & Qt::TabFocus, qPrintable(b->accessibleName()));
            // The accessible name must be set, and it must equal either the button's text or the
            // start of its tooltip.
            QVERIFY2(!b->accessibleName().isEmpty()
                         && (b->accessibleName() == b->text() || b->toolTip().startsWith(b->accessibleName())),
                     qPrintable(b->accessibleName()));
        }
    }
    // The reload and each tab's download.
    QVERIFY(checked >= 3);
    // Space on the focused download asks for a file.
    bool asked = false;
    // Returning nullopt answers the dialog as cancelled, so only the request itself is recorded.
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) {
        asked = true;
        return std::nullopt;
    });
    s.page->ingredientsDownloadButton()->setFocus();
    // A Space key press on the focused button must ask for a file just as a click does.
    QTest::keyClick(s.page->ingredientsDownloadButton(), Qt::Key_Space);
    QVERIFY(asked);
}

void TestRawMaterial::cancelledExport_leavesNoFile()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    Screen s(env);
    const QString chosen = env.home() + QStringLiteral("/m.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return std::optional<QString>(chosen); });
    // The progress strip is a child of the page and is looked up by type.
    auto *strip = s.page->findChild<ExportProgress *>();
    QVERIFY(strip);
    {
        // The export waits in the queue until the workers are let go.
        WorkersHeld held;
        // With the workers held, the export cannot start, so it is still waiting when Cancel is
        // pressed.
        QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
        QVERIFY(s.page->isExporting());
        QVERIFY(strip->isVisible());
        QPushButton *cancel = namedChild<QPushButton>(strip, QStringLiteral("Cancel"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling takes effect at once: the page stops exporting and hides the strip without
        // waiting for a worker.
        QVERIFY(!s.page->isExporting());
        QVERIFY(!strip->isVisible());
    }
    // After the workers are released, waiting for the background to go idle and then processing
    // events delivers anything the cancelled job posted back.
    Background::waitForIdle();
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(chosen));
    // There must also be no file, hidden or not, whose name contains m.xlsx.
    QCOMPARE(QDir(env.home()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("m.xlsx")), QStringList());
    // Exactly one notification is shown, the cancel message.
    QCOMPARE(s.notes(), QStringList{QStringLiteral("Export cancelled")});
}

void TestRawMaterial::exportOutlivesTheScreen()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    Screen s(env);
    const QString chosen = env.home() + QStringLiteral("/m.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return std::optional<QString>(chosen); });
    {
        // The path is chosen, then the screen is left while the export waits for a worker.
        WorkersHeld held;
        QTest::mouseClick(s.page->materialsDownloadButton(), Qt::LeftButton);
        QVERIFY(s.page->isExporting());
        // The page is replaced while the export is still queued. Delivering pending deferred
        // deletes removes any page scheduled for deletion before a worker runs.
        s.window->replace(s.page, new QLabel(QStringLiteral("Elsewhere")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Background::waitForIdle();
    QCoreApplication::processEvents();
    // The export still finishes without the page: the file is written, and the window, which
    // remains, shows the saved note.
    QCOMPARE(s.notes(), QStringList{QStringLiteral("File saved: ") + chosen});
    QCOMPARE(fileRows(chosen), (QList<QStringList>{{"Material", "Qty", "Unit"}, {"Sugar", "12.0", "kg"}}));
}

void TestRawMaterial::loadFinishingAfterTheScreenWasLeft_isDropped()
{
    TestEnv env;
    addMaterial(QStringLiteral("Sugar"), 12.0, QStringLiteral("kg"));
    Navigator *window = nullptr;
    QLabel *next = nullptr;
    // Nothing of the dropped load reaches the screen or the diagnostics.
    const QStringList written = diagnosticsOf(true, [&] {
        // The load's read waits on the window's own connection until it lets go.
        holdDatabaseFile();
        // The page is created only after the file is held, so its first load blocks on the read.
        auto *page = new RawMaterialPage;
        window = env.window(page);
        // Twenty milliseconds gives the load time to start and block, and isLoading confirms that
        // it has.
        QTest::qWait(20); // the load is under way, waiting for the file
        QVERIFY(page->isLoading());
        next = new QLabel(QStringLiteral("Elsewhere"));
        window->replace(page, next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The held file is let go only after the page is gone, so the load completes with no page
        // to receive it.
        releaseDatabaseFile();
        Background::waitForIdle();
        QCoreApplication::processEvents();
    });
    // The window still shows the label. The late result neither brought the page back nor added
    // diagnostic lines or notifications, even though diagnostics were on.
    QCOMPARE(window->top(), next);
    QCOMPARE(written, QStringList());
    QVERIFY(TestEnv::notifications(window).isEmpty());
}

// The .moc include after this line is needed because the Q_OBJECT test class is declared in this
// source file.
CANTEEN_TEST_MAIN(TestRawMaterial)
#include "tst_raw_material.moc"
