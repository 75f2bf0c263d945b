// The streamed workbook writer and the three save routes as the report screens use them, read
// back with an independent reader.
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "export/save_routes.h"
#include "export/workbook_stream.h"
#include "platform/folders.h"
#include "platform/save_dialog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <clocale>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

using Fill = std::function<void(WorkbookStream &)>;

// Writes a workbook to `path` the way every export does, and reads it back.
xlsx::Book writeAndRead(const QString &path, const Fill &fill)
{
    // The file is read back with xlsx::readFile, a reader separate from WorkbookStream, so every
    // check sees what a spreadsheet program would find in the file rather than what the writer
    // thinks it wrote.
    StreamedExport::write(path, fill);
    QString error;
    const auto book = xlsx::readFile(path, &error);
    // An unreadable file stops the whole run with the reader's error text, because every caller
    // goes straight on to use the returned book.
    if (!book)
        qFatal("workbook unreadable: %s", qPrintable(error));
    return *book;
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file or dot-file beside the target
    // shows up in the overwrite and refusal checks.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// Registering the std::function type lets QTest data rows carry a lambda in the "fill" column.
Q_DECLARE_METATYPE(Fill)

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void sheets_data();
    void sheets();
    void cellByCell_keepsColumnsAndBlankRows();
    void numbers_keepTheirPointUnderADecimalCommaLocale();
    void refusals_leaveNoFile_data();
    void refusals_leaveNoFile();

    void downloads_namesTheFileAndReplacesTheEarlierOne();
    void downloads_missingFolderIsMadeAndNoFolderSaysWhy();
    void saveAs_asksAndWritesExactlyTheChosenPath();
    void downloadsForOpening_createsMissingFoldersAndOpens();
};

void TestExport::sheets_data()
{
    // Each row gives a fill, the sheet names expected in order, and for each sheet its rows of
    // cell values; an empty list stands for a sheet with no rows.
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QList<QVariantList>>>("rows");

    // Even with no calls at all, the reader is expected to find one sheet named Sheet1 with no
    // rows.
    QTest::newRow("nothing written: the empty Sheet1")
        << Fill([](WorkbookStream &) {}) << QStringList{"Sheet1"} << QList<QList<QVariantList>>{{}};
    QTest::newRow("rows in the default sheet") << Fill([](WorkbookStream &book) {
        book.appendRow({QStringLiteral("Month"), QStringLiteral("Income")});
        book.appendRow({QStringLiteral("March"), 1250.5});
    }) << QStringList{"Sheet1"} << QList<QList<QVariantList>>{{{"Month", "Income"}, {"March", 1250.5}}};
    QTest::newRow("a named sheet after the empty Sheet1")
        << Fill([](WorkbookStream &book) {
               book.useSheet(QStringLiteral("Invoice Report"));
               book.appendRow({QStringLiteral("Invoice No"), QStringLiteral("Total")});
               book.appendRow({QStringLiteral("INV-1"), qint64(40)});
           })
        << QStringList{"Sheet1", "Invoice Report"}
        << QList<QList<QVariantList>>{{}, {{"Invoice No", "Total"}, {"INV-1", 40.0}}};
    // useSheet starts the named sheet after the current one. Rows go into the sheet opened last,
    // each new sheet starts again at its first row, and the names come back in the order they were
    // opened.
    QTest::newRow("sheets one after the other, each from its first row") << Fill([](WorkbookStream &book) {
        book.appendRow({QStringLiteral("s1")});
        book.useSheet(QStringLiteral("A"));
        book.appendRow({QStringLiteral("a1")});
        book.appendRow({QStringLiteral("a2")});
        book.useSheet(QStringLiteral("B"));
        book.appendRow({QStringLiteral("b1")});
    }) << QStringList{"Sheet1", "A", "B"} << QList<QList<QVariantList>>{{{"s1"}}, {{"a1"}, {"a2"}}, {{"b1"}}};
}

void TestExport::sheets()
{
    QFETCH(Fill, fill);
    QFETCH(QStringList, names);
    QFETCH(QList<QList<QVariantList>>, rows);
    // Each data row gets a fresh TestEnv, and the file lives under that environment's home folder.
    TestEnv env;
    const xlsx::Book book = writeAndRead(env.home() + QStringLiteral("/book.xlsx"), fill);
    QCOMPARE(book.sheetNames(), names);
    // rows.at(i) is paired with names.at(i), so the expected lists need exactly one entry per
    // sheet name.
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(book.sheets.at(i).rows(), rows.at(i));
}

void TestExport::cellByCell_keepsColumnsAndBlankRows()
{
    // As the invoice export writes: cells into their columns, a row ended with nothing in it.
    TestEnv env;
    // Collects rowCount() at two points inside the fill, so the count of ended rows is checked
    // while writing is still going on, not only in the file.
    QList<qint64> counted;
    const xlsx::Book book = writeAndRead(env.home() + QStringLiteral("/cells.xlsx"), [&](WorkbookStream &book) {
        // Columns are zero-based. Column 1 is skipped here, so the reader must find no cell there
        // at all, rather than an empty one.
        book.text(0, QByteArrayView("INV-7"));
        book.number(2, 75.5);
        // Leading and trailing blanks, a line break and a non-ASCII sign, all in one cell.
        book.text(3, QStringLiteral("  Tea \n(large) ₹"));
        book.endRow();
        // rowCount counts the rows ended so far: 1 here, then 3 after the blank row and the totals
        // row.
        counted << book.rowCount();
        // An endRow with no cells written still counts as a row, so the totals land on row index
        // 2.
        book.endRow(); // the blank row before the totals
        book.text(0, QStringLiteral("TOTAL"));
        book.number(1, -250.25);
        book.endRow();
        counted << book.rowCount();
    });
    QCOMPARE(counted, (QList<qint64>{1, 3}));
    const xlsx::Sheet &sheet = book.sheets.first();
    QCOMPARE(sheet.rowCount(), 3);
    QVERIFY(sheet.cell(0, 0)->isText());
    // cell returns null for a column that was never written, here column 1 of row 0.
    QVERIFY(!sheet.cell(0, 1));
    QVERIFY(sheet.cell(0, 2)->isNumber());
    QCOMPARE(sheet.cell(0, 2)->value().toDouble(), 75.5);
    // Blanks and line breaks are kept as typed.
    QCOMPARE(sheet.cell(0, 3)->text, QStringLiteral("  Tea \n(large) ₹"));
    // The blank row holds no cells at all.
    QVERIFY(!sheet.cell(1, 0));
    QCOMPARE(sheet.cell(2, 0)->text, QStringLiteral("TOTAL"));
    QCOMPARE(sheet.cell(2, 1)->value().toDouble(), -250.25);
}

void TestExport::numbers_keepTheirPointUnderADecimalCommaLocale()
{
    // The C library prints numbers by LC_NUMERIC: find (or build) a locale with a decimal comma.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    QTemporaryDir localeDir;
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"};
    bool found = false;
    for (const char *name : names)
        found = found || std::setlocale(LC_NUMERIC, name);
    // If none is installed but the de_DE source exists, localedef compiles it into the temporary
    // folder, and LOCPATH makes the C library look there for it.
    if (!found && QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE"))) {
        const int rc = QProcess::execute(QStringLiteral("localedef"),
                                         {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                          QStringLiteral("UTF-8"), localeDir.filePath(QStringLiteral("de_DE.UTF-8"))});
        qputenv("LOCPATH", localeDir.path().toLocal8Bit());
        found = rc == 0 && std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    char probe[32];
    // A locale can load yet still print "2.5" with a point. Probing the real output makes sure the
    // test only runs when the decimal comma is in effect, and is skipped otherwise.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    const bool comma = found && QByteArray(probe) == "2,5";

    TestEnv env;
    const QString path = env.home() + QStringLiteral("/numbers.xlsx");
    if (comma) {
        // The write happens only while the comma locale is active, which is the case the test is
        // about.
        StreamedExport::write(path, [](WorkbookStream &book) { book.appendRow({2.5, -0.75}); });
        // The program's own locale is as it was once the file is written.
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    }
    // After a write this is the probe taken once the file was done. When skipping, it is the first
    // probe and is never compared.
    const QByteArray after(probe);
    // The locale and LOCPATH are restored before QSKIP or any QCOMPARE can return, so later tests
    // run under the locale they started with.
    std::setlocale(LC_NUMERIC, saved.c_str());
    qunsetenv("LOCPATH");
    if (!comma)
        QSKIP("No locale with a decimal comma on this system");

    // Fails if the writer left LC_NUMERIC switched to something else after writing.
    QCOMPARE(after, QByteArray("2,5"));
    const auto book = xlsx::readFile(path);
    QVERIFY(book);
    // raw is the cell text as stored in the file, so the decimal point itself is checked and not a
    // parsed number.
    QCOMPARE(book->sheets.first().cell(0, 0)->raw, QStringLiteral("2.5"));
    QCOMPARE(book->sheets.first().cell(0, 1)->raw, QStringLiteral("-0.75"));
}

void TestExport::refusals_leaveNoFile_data()
{
    QTest::addColumn<Fill>("fill");
    // A slash in a sheet name.
    QTest::newRow("a sheet name spreadsheets refuse")
        << Fill([](WorkbookStream &book) { book.useSheet(QStringLiteral("Stock/Report")); });
    QTest::newRow("a sheet name too long")
        << Fill([](WorkbookStream &book) { book.useSheet(QString(32, QLatin1Char('x'))); });
    // Going back to sheet A after B has been started must be refused.
    QTest::newRow("a finished sheet written again") << Fill([](WorkbookStream &book) {
        book.useSheet(QStringLiteral("A"));
        book.appendRow({QStringLiteral("a1")});
        book.useSheet(QStringLiteral("B"));
        book.useSheet(QStringLiteral("A"));
    });
}

void TestExport::refusals_leaveNoFile()
{
    QFETCH(Fill, fill);
    TestEnv env;
    const QString folder = env.home() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(folder));
    // Each fill must make write throw std::runtime_error and leave the folder empty, hidden files
    // included. Neither the target nor a temporary file may remain.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, StreamedExport::write(folder + QStringLiteral("/r.xlsx"), fill));
    QCOMPARE(filesIn(folder), QStringList());
}

void TestExport::downloads_namesTheFileAndReplacesTheEarlierOne()
{
    TestEnv env;
    // The base name gets ".xlsx" added and is placed directly in the environment's Downloads
    // folder.
    const auto target = SaveRoutes::downloadsTarget(QStringLiteral("balance_sheet_3_2025"));
    QCOMPARE(target, std::optional<QString>(env.downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx")));
    // Writing the same path twice: the second file replaces the first.
    writeAndRead(*target, [](WorkbookStream &book) { book.appendRow({QStringLiteral("first")}); });
    const xlsx::Book second =
        writeAndRead(*target, [](WorkbookStream &book) { book.appendRow({QStringLiteral("second")}); });
    QCOMPARE(second.sheets.first().cell(0, 0)->text, QStringLiteral("second"));
    // Nothing else is left beside it (no temporary files).
    QCOMPARE(filesIn(env.downloads()), QStringList{QStringLiteral("balance_sheet_3_2025.xlsx")});

    // A folder in the way of the file: the write fails and leaves nothing behind.
    QVERIFY(QDir(env.downloads()).mkdir(QStringLiteral("report.xlsx")));
    // downloadsTarget still gives a path even though a folder has that name. The failure only
    // shows when the write is attempted.
    const auto blocked = SaveRoutes::downloadsTarget(QStringLiteral("report"));
    QVERIFY(blocked);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, StreamedExport::write(*blocked, [](WorkbookStream &book) {
                                 book.appendRow({QStringLiteral("x")});
                             }));
    // The earlier file is untouched and no partial file has appeared.
    QCOMPARE(filesIn(env.downloads()), QStringList{QStringLiteral("balance_sheet_3_2025.xlsx")});
}

void TestExport::downloads_missingFolderIsMadeAndNoFolderSaysWhy()
{
    TestEnv env;
    // The user's standard folder, missing: made (private to the user) and written into.
    const QString missing = env.home() + QStringLiteral("/NoDownloads");
    // Points the routes at a Downloads folder that does not exist yet.
    Folders::setDownloadsForTesting(missing);
    QString whyNot;
    const auto target = SaveRoutes::downloadsTarget(QStringLiteral("report"), &whyNot);
    QCOMPARE(target, std::optional<QString>(missing + QStringLiteral("/report.xlsx")));
    // whyNot stays empty when a target is found.
    QVERIFY(whyNot.isEmpty());
    QVERIFY(QFileInfo(missing).isDir());
    // The new folder must have no read or write bits for group or others.
    QCOMPARE(QFile::permissions(missing) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    // No Downloads folder at all: nothing to write to, and the reason given.
    Folders::setDownloadsForTesting(QString());
    // An empty override means there is no Downloads folder at all. The route returns nullopt and
    // fills whyNot.
    QCOMPARE(SaveRoutes::downloadsTarget(QStringLiteral("report"), &whyNot), std::nullopt);
    QVERIFY(!whyNot.isEmpty());
}

void TestExport::saveAs_asksAndWritesExactlyTheChosenPath()
{
    TestEnv env;
    std::optional<SaveDialog::Request> asked;
    // The handler records the request and returns nullopt, which acts as a cancelled dialog, so
    // saveAsTarget must give nullopt too.
    SaveDialog::setTestHandler([&](const SaveDialog::Request &r) {
        asked = r;
        return std::nullopt;
    });
    const QString longName = QStringLiteral("materials_report_") + QString(300, QLatin1Char('x'));
    QCOMPARE(SaveRoutes::saveAsTarget(nullptr, longName), std::nullopt);
    QVERIFY(asked);
    QCOMPARE(asked->title, QStringLiteral("Save Excel file"));
    QCOMPARE(asked->filter, QStringLiteral("Files (*.xlsx)"));
    // The suggested name is cut to its first 259 characters: the 17-character prefix plus 300 x's
    // makes 317, of which the last 58 are dropped.
    QCOMPARE(asked->suggestedName, longName.left(259));

    // A name typed without ".xlsx" is saved without it.
    const QString chosen = env.home() + QStringLiteral("/my stock");
    // This time the dialog returns a chosen path, which the route must pass on unchanged.
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return chosen; });
    const auto path = SaveRoutes::saveAsTarget(nullptr, QStringLiteral("materials_report_20250305_1407"));
    QCOMPARE(path, std::optional<QString>(chosen));
    const xlsx::Book book = writeAndRead(*path, [](WorkbookStream &book) { book.appendRow({QStringLiteral("kept")}); });
    QCOMPARE(book.sheets.first().cell(0, 0)->text, QStringLiteral("kept"));
    // No extension is added to the chosen name, so no "my stock.xlsx" appears beside it.
    QVERIFY(!QFileInfo::exists(chosen + QStringLiteral(".xlsx")));

    // A folder that does not exist: the write fails and nothing is made.
    const QString nowhere = env.home() + QStringLiteral("/no/such/folder/m.xlsx");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, StreamedExport::write(nowhere, [](WorkbookStream &book) {
                                 book.appendRow({QStringLiteral("x")});
                             }));
    // write does not create missing parent folders, so not even the first level exists afterwards.
    QVERIFY(!QFileInfo::exists(env.home() + QStringLiteral("/no")));
}

void TestExport::downloadsForOpening_createsMissingFoldersAndOpens()
{
    TestEnv env;
    const QString nested = env.home() + QStringLiteral("/fresh/Downloads");
    Folders::setDownloadsForTesting(nested);
    // Unlike downloadsTarget, this route takes the full file name with its extension, and it
    // creates both missing levels, "fresh" and "Downloads".
    const auto path = SaveRoutes::downloadsForOpeningTarget(QStringLiteral("StockReport.xlsx"));
    QCOMPARE(path, std::optional<QString>(nested + QStringLiteral("/StockReport.xlsx")));
    writeAndRead(*path, [](WorkbookStream &book) { book.appendRow({QStringLiteral("x")}); });
    SaveRoutes::openWithSystem(*path);
    QCOMPARE(env.opened(), QList<QString>{QUrl::fromLocalFile(*path).toString()});

    Folders::setDownloadsForTesting(QString());
    // With no Downloads folder, this route also returns nullopt.
    QCOMPARE(SaveRoutes::downloadsForOpeningTarget(QStringLiteral("StockReport.xlsx")), std::nullopt);
}

CANTEEN_TEST_MAIN(TestExport)
#include "tst_export.moc"
