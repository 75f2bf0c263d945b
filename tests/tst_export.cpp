// The workbook writer and the three save routes, read back with an independent reader.
#include "support/test_env.h"
#include "support/xlsx_reader.h"

#include "export/save_routes.h"
#include "export/workbook.h"
#include "platform/folders.h"
#include "platform/save_dialog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <clocale>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(Cell)

namespace {

xlsx::Book readBack(const QByteArray &bytes)
{
    QString error;
    const auto book = xlsx::readBytes(bytes, &error);
    if (!book)
        qFatal("workbook unreadable: %s", qPrintable(error));
    return *book;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray smallWorkbook(const QString &text)
{
    Workbook wb;
    wb.sheet(wb.defaultSheetName()).appendRow({text});
    return wb.encode();
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void newWorkbook_holdsOnlyTheEmptySheet1();
    void defaultSheetRows_stayInTheOneSheet();
    void namedSheet_comesAfterTheEmptySheet1();
    void sheetByName_findsExistingAndKeepsReferencesValid();
    void cells_keepTheirKind_data();
    void cells_keepTheirKind();
    void blankRow_pushesTheNextRowDown();
    void numbers_keepTheirPointUnderADecimalCommaLocale();
    void encode_failsForASheetNameSpreadsheetsRefuse();

    void downloads_writesBaseNameWithExtensionAndReplaces();
    void downloads_failsSilently_data();
    void downloads_failsSilently();
    void saveAs_cancelWritesNothing();
    void saveAs_writesExactlyTheChosenPath();
    void saveAsReported_showsTheOutcome();
    void downloadsForOpening_createsMissingFoldersAndOpens();
};

void TestExport::newWorkbook_holdsOnlyTheEmptySheet1()
{
    Workbook wb;
    QCOMPARE(wb.defaultSheetName(), QStringLiteral("Sheet1"));
    const xlsx::Book book = readBack(wb.encode());
    QCOMPARE(book.sheetNames(), QStringList{QStringLiteral("Sheet1")});
    QVERIFY(book.sheets.first().isEmpty());
}

void TestExport::defaultSheetRows_stayInTheOneSheet()
{
    Workbook wb;
    Sheet &sheet = wb.sheet(wb.defaultSheetName());
    sheet.appendRow({QStringLiteral("Month"), QStringLiteral("Income")});
    sheet.appendRow({QStringLiteral("March"), 1250.5});
    const xlsx::Book book = readBack(wb.encode());
    QCOMPARE(book.sheetNames(), QStringList{QStringLiteral("Sheet1")});
    QCOMPARE(book.sheets.first().rows(), (QList<QVariantList>{{QStringLiteral("Month"), QStringLiteral("Income")},
                                                              {QStringLiteral("March"), 1250.5}}));
}

void TestExport::namedSheet_comesAfterTheEmptySheet1()
{
    Workbook wb;
    Sheet &report = wb.sheet(QStringLiteral("Invoice Report"));
    report.appendRow({QStringLiteral("Invoice No"), QStringLiteral("Total")});
    report.appendRow({QStringLiteral("INV-1"), 40.0});
    QCOMPARE(report.rowCount(), 2);

    const xlsx::Book book = readBack(wb.encode());
    QCOMPARE(book.sheetNames(), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Invoice Report")}));
    QVERIFY(book.sheets.at(0).isEmpty());
    QCOMPARE(book.sheets.at(1).rows(), (QList<QVariantList>{{QStringLiteral("Invoice No"), QStringLiteral("Total")},
                                                            {QStringLiteral("INV-1"), 40.0}}));
}

void TestExport::sheetByName_findsExistingAndKeepsReferencesValid()
{
    Workbook wb;
    Sheet &first = wb.sheet(QStringLiteral("A"));
    first.appendRow({QStringLiteral("a1")});
    // Many later sheets must not move the first one.
    for (int i = 0; i < 50; ++i)
        wb.sheet(QStringLiteral("S%1").arg(i));
    first.appendRow({QStringLiteral("a2")});
    QCOMPARE(&wb.sheet(QStringLiteral("A")), &first);
    QCOMPARE(wb.sheet(QStringLiteral("A")).rowCount(), 2);
    QCOMPARE(wb.sheetCount(), 52);
    // Names are exact: another case is another sheet.
    QCOMPARE(wb.sheet(QStringLiteral("Sheet1")).name(), QStringLiteral("Sheet1"));
    QCOMPARE(wb.sheetCount(), 52);

    const xlsx::Book book = readBack(wb.encode());
    QCOMPARE(book.sheets.size(), 52);
    QCOMPARE(book.sheets.at(1).name, QStringLiteral("A"));
    QCOMPARE(book.sheets.at(51).name, QStringLiteral("S49"));
    QCOMPARE(book.sheets.at(1).rows(), (QList<QVariantList>{{QStringLiteral("a1")}, {QStringLiteral("a2")}}));
}

void TestExport::cells_keepTheirKind_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("stored"); // shared string text, or the numeric value's text

    QTest::newRow("text that looks like a number") << Cell(QStringLiteral("40")) << true << "40";
    QTest::newRow("integer") << Cell(qint64(40)) << false << "40";
    // The writer stores a whole real without its ".0"; the numeric value is the same.
    QTest::newRow("whole real") << Cell(40.0) << false << "40";
    QTest::newRow("fraction") << Cell(12.5) << false << "12.5";
    QTest::newRow("negative") << Cell(-250.5) << false << "-250.5";
    QTest::newRow("large integer") << Cell(qint64(123456789012)) << false << "123456789012";
    QTest::newRow("rupee and markup") << Cell(QStringLiteral("₹12.50 <b>&\"x\"")) << true << "₹12.50 <b>&\"x\"";
    QTest::newRow("blanks kept") << Cell(QStringLiteral("  Tea ")) << true << "  Tea ";
    QTest::newRow("line break") << Cell(QStringLiteral("a\nb")) << true << "a\nb";
    QTest::newRow("infinity as its text") << Cell(std::numeric_limits<double>::infinity()) << true << "Infinity";
}

void TestExport::cells_keepTheirKind()
{
    QFETCH(Cell, cell);
    QFETCH(bool, isText);
    QFETCH(QString, stored);

    Workbook wb;
    wb.sheet(QStringLiteral("Data")).appendRow({QStringLiteral("first"), cell});
    const xlsx::Book book = readBack(wb.encode());
    const xlsx::Cell *c = book.sheet(QStringLiteral("Data"))->cell(0, 1);
    QVERIFY(c);
    if (isText) {
        QCOMPARE(c->type, QStringLiteral("s"));
        QCOMPARE(c->text, stored);
    } else {
        QVERIFY2(c->isNumber(), qPrintable(c->type));
        QCOMPARE(c->raw, stored);
        const double expected =
            std::holds_alternative<qint64>(cell) ? double(std::get<qint64>(cell)) : std::get<double>(cell);
        QCOMPARE(c->value().toDouble(), expected);
    }
}

void TestExport::blankRow_pushesTheNextRowDown()
{
    Workbook wb;
    Sheet &sheet = wb.sheet(wb.defaultSheetName());
    sheet.appendRow({QStringLiteral("Income"), 100.0});
    sheet.appendRow({});
    sheet.appendRow({QStringLiteral("Total"), 100.0});
    QCOMPARE(sheet.rowCount(), 3);
    const xlsx::Book book = readBack(wb.encode());
    const xlsx::Sheet &read = book.sheets.first();
    QVERIFY(!read.cell(1, 0));
    QCOMPARE(read.cell(2, 0)->text, QStringLiteral("Total"));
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
    if (!found && QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE"))) {
        const int rc = QProcess::execute(QStringLiteral("localedef"),
                                         {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                          QStringLiteral("UTF-8"), localeDir.filePath(QStringLiteral("de_DE.UTF-8"))});
        qputenv("LOCPATH", localeDir.path().toLocal8Bit());
        found = rc == 0 && std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    const bool comma = found && QByteArray(probe) == "2,5";

    QByteArray bytes;
    if (comma) {
        Workbook wb;
        wb.sheet(wb.defaultSheetName()).appendRow({2.5, -0.75});
        bytes = wb.encode();
        // The program's own locale is left as it was.
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    }
    const QByteArray after(probe);
    std::setlocale(LC_NUMERIC, saved.c_str());
    qunsetenv("LOCPATH");
    if (!comma)
        QSKIP("No locale with a decimal comma on this system");

    QCOMPARE(after, QByteArray("2,5"));
    const xlsx::Book book = readBack(bytes);
    const xlsx::Sheet &sheet = book.sheets.first();
    QCOMPARE(sheet.cell(0, 0)->raw, QStringLiteral("2.5"));
    QCOMPARE(sheet.cell(0, 1)->raw, QStringLiteral("-0.75"));
}

void TestExport::encode_failsForASheetNameSpreadsheetsRefuse()
{
    Workbook wb;
    wb.sheet(QStringLiteral("Stock/Report"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, wb.encode());
    Workbook tooLong;
    tooLong.sheet(QString(32, QLatin1Char('x')));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, tooLong.encode());
}

void TestExport::downloads_writesBaseNameWithExtensionAndReplaces()
{
    TestEnv env;
    const QString expected = env.downloads() + QStringLiteral("/balance_sheet_3_2025.xlsx");
    QCOMPARE(SaveRoutes::toDownloads(QStringLiteral("balance_sheet_3_2025"), smallWorkbook(QStringLiteral("first"))),
             std::optional<QString>(expected));
    QCOMPARE(SaveRoutes::toDownloads(QStringLiteral("balance_sheet_3_2025"), smallWorkbook(QStringLiteral("second"))),
             std::optional<QString>(expected));
    QCOMPARE(readBack(fileBytes(expected)).sheets.first().cell(0, 0)->text, QStringLiteral("second"));
    // Nothing else is left beside it (no temporary files).
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("balance_sheet_3_2025.xlsx")});
}

void TestExport::downloads_failsSilently_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("no Downloads folder") << "empty";
    QTest::newRow("a folder in the way of the file") << "blocked";
}

void TestExport::downloads_failsSilently()
{
    QFETCH(QString, situation);
    TestEnv env;
    if (situation == QLatin1String("empty"))
        Folders::setDownloadsForTesting(QString());
    else
        QVERIFY(QDir(env.downloads()).mkdir(QStringLiteral("report.xlsx")));

    QCOMPARE(SaveRoutes::toDownloads(QStringLiteral("report"), smallWorkbook(QStringLiteral("x"))), std::nullopt);
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestExport::saveAs_cancelWritesNothing()
{
    TestEnv env;
    std::optional<SaveDialog::Request> asked;
    SaveDialog::setTestHandler([&](const SaveDialog::Request &r) {
        asked = r;
        return std::nullopt;
    });
    const QString longName = QStringLiteral("materials_report_") + QString(300, QLatin1Char('x'));
    const auto result = SaveRoutes::saveAs(nullptr, longName, smallWorkbook(QStringLiteral("x")));
    QCOMPARE(result.outcome, SaveRoutes::SaveAsResult::Cancelled);
    QVERIFY(asked);
    QCOMPARE(asked->title, QStringLiteral("Save Excel file"));
    QCOMPARE(asked->filter, QStringLiteral("Files (*.xlsx)"));
    QCOMPARE(asked->suggestedName, longName.left(259));
    QCOMPARE(QDir(env.home()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(env.downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestExport::saveAs_writesExactlyTheChosenPath()
{
    TestEnv env;
    const QString chosen = env.home() + QStringLiteral("/my stock");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return chosen; });
    const auto result = SaveRoutes::saveAs(nullptr, QStringLiteral("materials_report_20250305_1407"),
                                           smallWorkbook(QStringLiteral("kept")));
    QCOMPARE(result.outcome, SaveRoutes::SaveAsResult::Saved);
    QCOMPARE(result.path, chosen);
    QVERIFY(!QFileInfo::exists(chosen + QStringLiteral(".xlsx")));
    QCOMPARE(readBack(fileBytes(chosen)).sheets.first().cell(0, 0)->text, QStringLiteral("kept"));
}

void TestExport::saveAsReported_showsTheOutcome()
{
    TestEnv env;
    QStringList shown;
    const auto show = [&](const QString &t) { shown << t; };
    const auto build = [] {
        Workbook wb;
        wb.sheet(wb.defaultSheetName()).appendRow({QStringLiteral("Material"), 4.0});
        return wb;
    };

    // Cancelled: nothing shown, nothing on the console.
    SaveDialog::setTestHandler([](const SaveDialog::Request &) { return std::nullopt; });
    QCOMPARE(SaveRoutes::saveAsReported(nullptr, QStringLiteral("m"), build, show).outcome,
             SaveRoutes::SaveAsResult::Cancelled);
    QCOMPARE(shown, QStringList());

    // Saved.
    const QString good = env.home() + QStringLiteral("/materials.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return good; });
    SaveRoutes::saveAsReported(nullptr, QStringLiteral("m"), build, show);
    QCOMPARE(shown, QStringList{QStringLiteral("File saved: ") + good});
    QCOMPARE(readBack(fileBytes(good)).sheets.first().cell(0, 1)->value().toDouble(), 4.0);

    // A write into a folder that does not exist.
    shown.clear();
    const QString bad = env.home() + QStringLiteral("/no/such/folder/m.xlsx");
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) { return bad; });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error saving Excel: .+")));
    QCOMPARE(SaveRoutes::saveAsReported(nullptr, QStringLiteral("m"), build, show).outcome,
             SaveRoutes::SaveAsResult::Failed);
    QCOMPARE(shown, QStringList{QStringLiteral("Failed to save file!")});
    QVERIFY(!QFileInfo::exists(bad));

    // A workbook that cannot be built: the dialog is not even needed.
    shown.clear();
    bool asked = false;
    SaveDialog::setTestHandler([&](const SaveDialog::Request &) {
        asked = true;
        return good;
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error saving Excel: .*Bad/Name")));
    SaveRoutes::saveAsReported(
        nullptr, QStringLiteral("m"),
        [] {
            Workbook wb;
            wb.sheet(QStringLiteral("Bad/Name"));
            return wb;
        },
        show);
    QCOMPARE(shown, QStringList{QStringLiteral("Failed to save file!")});
    QVERIFY(!asked);
}

void TestExport::downloadsForOpening_createsMissingFoldersAndOpens()
{
    TestEnv env;
    const QString nested = env.home() + QStringLiteral("/fresh/Downloads");
    Folders::setDownloadsForTesting(nested);
    const auto path =
        SaveRoutes::toDownloadsForOpening(QStringLiteral("StockReport.xlsx"), smallWorkbook(QStringLiteral("x")));
    QCOMPARE(path, std::optional<QString>(nested + QStringLiteral("/StockReport.xlsx")));
    QVERIFY(QFileInfo(*path).isFile());
    SaveRoutes::openWithSystem(*path);
    QCOMPARE(env.opened(), QList<QString>{QUrl::fromLocalFile(*path).toString()});

    Folders::setDownloadsForTesting(QString());
    QCOMPARE(SaveRoutes::toDownloadsForOpening(QStringLiteral("StockReport.xlsx"), smallWorkbook(QStringLiteral("x"))),
             std::nullopt);
}

CANTEEN_TEST_MAIN(TestExport)
#include "tst_export.moc"
