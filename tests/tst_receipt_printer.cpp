// Bills printed straight to a receipt printer: the page a printer makes of the bytes (read back by
// the fake printer), the cut and drawer pulse, the connection failing, and the settings section.
#include "support/fake_receipt_printer.h"
#include "support/test_env.h"

#include "database/db_helper.h"
#include "pages/invoice_entry_page.h"
#include "pages/invoice_report_page.h"
#include "pages/receipt_printer_section.h"
#include "pages/setting_page.h"
#include "platform/print_dialog.h"
#include "printing/escpos.h"
#include "printing/receipt_printer.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>

using Receipt::Line;

namespace {

// Builds a bill with fixed header fields around the given lines and sums their amounts into the
// total, so every test compares against the same business name, address, invoice number and date.
Receipt::Data billOf(const QList<Line> &lines)
{
    Receipt::Data data;
    data.businessName = QStringLiteral("Sunrise Canteen");
    data.location = QStringLiteral("12 MG Road, Bengaluru");
    data.invoiceNo = QStringLiteral("INV-1741163829123");
    data.dateText = QStringLiteral("05/03/2025 02:07 PM");
    data.lines = lines;
    for (const Line &l : lines)
        data.total += l.amount;
    return data;
}

QList<Line> tenLines()
{
    QList<Line> lines;
    const QStringList names = {"Samosa",      "Masala Tea", "Idli", "Vada",   "Plain Dosa",
                               "Masala Dosa", "Coffee",     "Upma", "Pongal", "Lemon Rice"};
    for (int i = 0; i < names.size(); ++i)
        lines.append({names[i], i % 3 + 1, 12.5 * (i + 1)});
    return lines;
}

// Only the column count is set; cut, drawer and pulse keep the defaults of EscPos::Options.
EscPos::Options optionsFor(int columns)
{
    EscPos::Options o;
    o.columns = columns;
    return o;
}

// Where the item table's columns end, in characters from the left edge (name, qty, amount).
struct Ends {
    int name, qty, amount;
};
Ends endsFor(int columns)
{
    // Any width other than 48 gets the narrow layout. At 48 the name field is 22 characters, qty 9
    // and amount 13, so amounts end at 44 and four columns stay blank. At 32 the widths are 15, 6
    // and 9, ending at 30.
    return columns == 48 ? Ends{22, 31, 44} : Ends{15, 21, 30};
}

// An item row as the table lays it out at `columns`.
QString rowAt(int columns, const QString &name, const QString &qty, const QString &amount)
{
    const Ends e = endsFor(columns);
    // leftJustified pads but does not cut, so a name longer than its field would shift qty and
    // amount to the right; the callers pass names that fit.
    return name.leftJustified(e.name, QLatin1Char(' ')) + qty.rightJustified(e.qty - e.name, QLatin1Char(' '))
           + amount.rightJustified(e.amount - e.qty, QLatin1Char(' '));
}

// What the fake printer has read once `last` (the bill's final command) has arrived; the bytes
// cross the loopback on the printer's own thread.
PrintedPage pageEndingWith(const FakeReceiptPrinter &printer, const QString &last, qsizetype from = 0)
{
    // pageFrom(from) reads only what arrived after byte `from`, so a later print on the same fake
    // printer can be checked on its own. The page is read again on every poll, for up to 5
    // seconds.
    PrintedPage page;
    // A page that never ends so is returned as it stands, for the caller's checks to fail on.
    (void)QTest::qWaitFor(
        [&] {
            page = printer.pageFrom(from);
            return !page.commands.isEmpty() && page.commands.last() == last;
        },
        5000);
    return page;
}

int countOf(const QString &table)
{
    // The table name is pasted into the SQL text, so only the fixed table names used in these
    // tests go through it.
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        ->value(QStringLiteral("n"))
        .toInt();
}

// A loopback port that nothing listens on: connecting is refused at once.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; after close() that port number is known and nothing
    // listens on it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

void useDirect(quint16 port, int paperMm = 80)
{
    // Direct printing over the network to a loopback port, with 80 mm paper unless a caller asks
    // for 58.
    ReceiptPrinter::Settings s;
    s.direct = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.paperMm = paperMm;
    QVERIFY(ReceiptPrinter::save(s).ok());
}

} // namespace

// Each slot ending in _data feeds rows to the test of the same name, which runs once per row. The
// first group checks EscPos bytes read back by readPrinterBytes; the second drives the entry,
// report and settings pages against the fake printer.
class TestReceiptPrinter : public QObject {
    Q_OBJECT
private slots:
    void billReadsInOrderWithNumbersInTheirColumns_data();
    void billReadsInOrderWithNumbersInTheirColumns();
    void longNameWrapsInsideItsColumn_data();
    void longNameWrapsInsideItsColumn();
    void numbersTooWideForTheirColumnsStayWhole_data();
    void numbersTooWideForTheirColumnsStayWhole();
    void lineTheCodePageCannotShowIsOnePicture();
    void storedControlCharactersNeverReachThePrinterAsCommands();
    void cutAndDrawerPulseAsSet_data();
    void cutAndDrawerPulseAsSet();
    void fakePrinterRefusesWhatItDoesNotKnow_data();
    void fakePrinterRefusesWhatItDoesNotKnow();
    void deviceFileIsWrittenOnlyWhenItIsAPrinterOrExistingFile_data();
    void deviceFileIsWrittenOnlyWhenItIsAPrinterOrExistingFile();

    void submitPrintsStraightToTheReceiptPrinter();
    void printFailureIsShownAndBillSavedOnce_data();
    void printFailureIsShownAndBillSavedOnce();
    void printAgainInTheReportUsesTheReceiptPrinter();
    void settingsSectionSavesTheChoiceAndPrintsATestPage();
    void settingsSectionRefusesUnusableFields_data();
    void settingsSectionRefusesUnusableFields();
};

void TestReceiptPrinter::billReadsInOrderWithNumbersInTheirColumns_data()
{
    QTest::addColumn<int>("columns");
    // Each paper width is paired with the character count the printer reads at that width.
    QTest::newRow("80 mm, 48 characters") << 48;
    QTest::newRow("58 mm, 32 characters") << 32;
}

void TestReceiptPrinter::billReadsInOrderWithNumbersInTheirColumns()
{
    QFETCH(int, columns);
    const Receipt::Data data = billOf(tenLines());
    // readPrinterBytes reads the bytes as a printer of `columns` characters would. Every name here
    // is in the code page, so no picture may appear and the page may not be left incomplete.
    const PrintedPage page = readPrinterBytes(EscPos::bill(data, optionsFor(columns)), columns);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QVERIFY(!page.incomplete);
    QVERIFY(page.pictures.isEmpty());

    const auto centred = [columns](const QString &t) {
        // Integer division rounds down, and no trailing blanks are added. At 48, "Invoice" (7
        // characters) gets (48 - 7) / 2 = 20 leading spaces.
        return QString((columns - t.size()) / 2, QLatin1Char(' ')) + t;
    };
    const QString rule(columns, QLatin1Char('-'));
    // A row: the name from the left edge, qty ending at its column's end, amount at its own.
    const auto row = [columns](const QString &name, const QString &qty, const QString &amount) {
        return rowAt(columns, name, qty, amount);
    };
    QStringList expected = {centred(QStringLiteral("Sunrise Canteen")),
                            centred(QStringLiteral("12 MG Road, Bengaluru")),
                            centred(QStringLiteral("Invoice")),
                            QStringLiteral("Invoice: INV-1741163829123"),
                            QStringLiteral("Date: 05/03/2025 02:07 PM"),
                            rule,
                            row(QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Amt"))};
    for (const Line &l : data.lines)
        expected << row(l.productName, QString::number(l.qty), EscPos::money(l.amount));
    // 12.5 x (1 + ... + 10) = 687.5; money() drops the fraction, giving Rs.687.
    const QString total = QStringLiteral("Rs.687");
    // The total line spans the whole paper, unlike the item rows. At 48 it is "TOTAL", 37 spaces
    // and "Rs.687", 48 characters in all.
    expected << rule << QStringLiteral("TOTAL") + QString(columns - 5 - total.size(), QLatin1Char(' ')) + total
             << QString() << centred(QStringLiteral("Thank you! Visit again.")) << QString() << QString() << QString()
             << QString();
    QCOMPARE(page.lines, expected);
    // The amounts of the lines by hand: 12.5 x n, fraction dropped.
    QVERIFY(page.lines.contains(row(QStringLiteral("Samosa"), QStringLiteral("1"), QStringLiteral("Rs.12"))));
    QVERIFY(page.lines.contains(row(QStringLiteral("Lemon Rice"), QStringLiteral("1"), QStringLiteral("Rs.125"))));
    // The business name, the table heading and the total stand out.
    QCOMPARE(page.boldLines, (QList<int>{0, 6, 18}));
    // With default options the partial cut is the last command, so no drawer pulse follows it.
    QCOMPARE(page.commands.last(), QStringLiteral("cut partial"));
}

void TestReceiptPrinter::longNameWrapsInsideItsColumn_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("name");
    const QString words = QStringLiteral("Special Paneer Butter Masala Thali with Jeera Rice and Raita");
    // A single word has no blank to break at, so it must be split inside the word.
    const QString oneWord = QString(60, QLatin1Char('W'));
    // Both names are 60 characters, too long for either the 22- or 15-character name field.
    QVERIFY(words.size() == 60);
    QTest::newRow("words, 48") << 48 << words;
    QTest::newRow("words, 32") << 32 << words;
    QTest::newRow("one 60-letter word, 48") << 48 << oneWord;
    QTest::newRow("one 60-letter word, 32") << 32 << oneWord;
}

void TestReceiptPrinter::longNameWrapsInsideItsColumn()
{
    QFETCH(int, columns);
    QFETCH(QString, name);
    const PrintedPage page = readPrinterBytes(
        EscPos::bill(billOf({{QStringLiteral("Tea"), 1, 10}, {name, 12, 1234.5}, {QStringLiteral("Vada"), 2, 30}}),
                     optionsFor(columns)),
        columns);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    const Ends e = endsFor(columns);
    // The long name's first line comes right after the Tea row. If no Tea row were found, indexOf
    // gives -1, first becomes 0, and the next check fails.
    const qsizetype first = page.lines.indexOf(QRegularExpression(QStringLiteral("^Tea .*"))) + 1;
    const qsizetype after = page.lines.indexOf(QRegularExpression(QStringLiteral("^Vada .*")));
    // after > first + 1 requires the name to take at least two lines.
    QVERIFY(first > 0 && after > first + 1);
    // The first line carries the numbers in their columns; every piece of the name stays left
    // of the qty column, with a blank before it.
    QCOMPARE(page.lines[first].mid(e.name, e.qty - e.name).trimmed(), QStringLiteral("12"));
    // 1234.5 prints as Rs.1234, right-aligned in the amount field; the size check then makes the
    // line stop exactly at that field's end, with no trailing blanks.
    QCOMPARE(page.lines[first].mid(e.qty, e.amount - e.qty),
             QStringLiteral("Rs.1234").rightJustified(e.amount - e.qty));
    QCOMPARE(page.lines[first].size(), e.amount);
    QStringList pieces;
    for (qsizetype i = first; i < after; ++i) {
        const QString piece = page.lines[i].left(e.name).trimmed();
        // A piece may fill at most one less than the name field: 21 characters at 48 or 14 at 32.
        // That leaves the blank before the qty column.
        QVERIFY2(page.lines[i].left(e.name).trimmed().size() <= e.name - 1, qPrintable(page.lines[i]));
        // Continuation lines carry nothing after their piece of the name, not even padding into
        // the number columns.
        if (i > first)
            QVERIFY2(page.lines[i].size() <= e.name - 1, qPrintable(page.lines[i]));
        pieces << piece;
    }
    // Nothing of the name is lost or cut.
    QCOMPARE(pieces.join(name.contains(QLatin1Char(' ')) ? QStringLiteral(" ") : QString()), name);
}

void TestReceiptPrinter::numbersTooWideForTheirColumnsStayWhole_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("name");
    // 1e12 prints as a 16-character amount, wider than the 9-character amount field at 32.
    QTest::newRow("amount of 16 characters, 32") << 32 << qint64(5) << 1e12 << QStringLiteral("Paneer Tikka Roll");
    // A 9-digit qty fills the whole 9-character qty field at 48, with no blank to spare.
    QTest::newRow("qty of 9 digits, 48") << 48 << qint64(123456789) << 30.0 << QStringLiteral("Tea");
    QTest::newRow("numbers nearly as wide as the paper, 32")
        << 32 << qint64(1234567) << 1e15 << QStringLiteral("Masala Dosa");
}

void TestReceiptPrinter::numbersTooWideForTheirColumnsStayWhole()
{
    QFETCH(int, columns);
    QFETCH(qint64, qty);
    QFETCH(double, amount);
    QFETCH(QString, name);
    // The fake printer refuses any line wider than the paper.
    const PrintedPage page =
        readPrinterBytes(EscPos::bill(billOf({{name, qty, amount}}), optionsFor(columns)), columns);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    const QString qtyText = QString::number(qty);
    const QString amountText = EscPos::money(amount);
    // Qty and amount whole, on one line, in that order, ending where the amounts end.
    QStringList withAmount = page.lines.filter(QLatin1Char(' ') + amountText);
    // The total is the same amount, whole on its own line.
    QCOMPARE(withAmount.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("TOTAL ")); }), 1);
    QCOMPARE(withAmount.size(), 1);
    // Two layouts pass. Either qty and amount sit one blank apart when they overflow their fields,
    // or both are right-aligned in their usual fields. In both cases the line must end where the
    // amount column ends.
    QVERIFY(
        withAmount.first().endsWith(qtyText + QLatin1Char(' ') + amountText)
        || withAmount.first().endsWith(qtyText.rightJustified(endsFor(columns).qty - endsFor(columns).name)
                                       + amountText.rightJustified(endsFor(columns).amount - endsFor(columns).qty)));
    QCOMPARE(withAmount.first().size(), endsFor(columns).amount);
    // The name whole: its words in order, wrapped where they had to be.
    const QStringList printed = page.text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    qsizetype from = 0;
    for (const QString &word : name.split(QLatin1Char(' '))) {
        from = printed.indexOf(word, from);
        QVERIFY2(from >= 0, qPrintable(word));
        ++from;
    }
}

void TestReceiptPrinter::lineTheCodePageCannotShowIsOnePicture()
{
    // The Devanagari name has no form in the code page, so only its row becomes a picture; the
    // accented Latin name stays text.
    const PrintedPage page = readPrinterBytes(EscPos::bill(billOf({{QStringLiteral("Café crème"), 1, 40},
                                                                   {QStringLiteral("समोसा"), 2, 30},
                                                                   {QStringLiteral("Masala Tea"), 1, 12}}),
                                                           optionsFor(48)),
                                              48);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.pictures.size(), 1);
    // In its place between the rows around it, as wide as the paper, as tall as a line or two.
    const qsizetype at = page.lines.indexOf(QRegularExpression(QStringLiteral("^\\[picture .*")));
    QVERIFY(page.lines[at - 1].startsWith(QStringLiteral("Café crème")));
    QVERIFY(page.lines[at + 1].startsWith(QStringLiteral("Masala Tea")));
    const QImage picture = page.pictures.first();
    // 576 dots for 48 characters is 12 dots per character, the scale the ink checks below use.
    QCOMPARE(picture.width(), 576);
    QVERIFY2(picture.height() >= 16 && picture.height() <= 64, qPrintable(QString::number(picture.height())));
    // Ink in the name column and in the amount column, none beyond the amounts.
    const auto inkBetween = [&picture](int fromDot, int toDot) {
        int ink = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = fromDot; x < toDot; ++x)
                ink += picture.pixelIndex(x, y) == 1;
        return ink;
    };
    const Ends e = endsFor(48);
    // At 48 the name field covers dots 0 to 264 and the amount field dots 372 to 528; dots 528 to
    // 576 must stay blank.
    QVERIFY(inkBetween(0, e.name * 12) > 50);
    QVERIFY(inkBetween(e.qty * 12, e.amount * 12) > 20);
    QCOMPARE(inkBetween(e.amount * 12, 576), 0);
    // Every other line is text, the accented one in the code page.
    QCOMPARE(page.lines.filter(QStringLiteral("[picture")).size(), 1);
}

void TestReceiptPrinter::storedControlCharactersNeverReachThePrinterAsCommands()
{
    // The item name holds ESC, DEL, GS and NUL bytes. The literal is split so that "d" and "C" are
    // not read as more hex digits of the escapes before them.
    Receipt::Data data = billOf({{QStringLiteral("Tea\x1b"
                                                 "d\x7f\x1dV\x00"
                                                 "Cup"),
                                  1, 10}});
    // The business name ends with the same three bytes the paper-out test shows being sent when
    // only the status is asked.
    data.businessName = QStringLiteral("Stall\x10\x04\x04");
    const QByteArray bytes = EscPos::bill(data, optionsFor(48));
    const PrintedPage page = readPrinterBytes(bytes, 48);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    // No status request appears in the page and the bill's own cut is the only one. So neither the
    // name's GS bytes nor the business name's bytes acted as commands.
    QCOMPARE(page.commands.count(QStringLiteral("status 4")), 0);
    QCOMPARE(page.commands.filter(QStringLiteral("cut")).size(), 1);
    // The ESC between "Tea" and "d" comes out as a blank, leaving "d" as printed text.
    QVERIFY(page.lines.filter(QStringLiteral("Tea d")).size() == 1);
}

void TestReceiptPrinter::cutAndDrawerPulseAsSet_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("drawer");
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("onMs");
    QTest::addColumn<int>("offMs");
    QTest::addColumn<QByteArray>("tail");
    // tail is the exact byte ending of the bill. commands is how the fake printer reads everything
    // from the final feed on.
    QTest::addColumn<QStringList>("commands");
    // The pulse never comes out shorter than asked: 25 ms is 13 units of 2 ms.
    QTest::newRow("cut, drawer pin 2, 25/250 ms")
        << true << true << 2 << 25 << 250
        << QByteArray("\x1b"
                      "d\x04\x1dV\x01\x1bp\x00\x0d\x7d",
                      11)
        << QStringList{"feed 4", "cut partial", "pulse pin 2 on 26 ms off 250 ms"};
    // Asked for 50 ms off after 100 ms on, the off time is raised to match the on time.
    QTest::newRow("drawer pin 5, 100/50 ms: off never shorter than on")
        << false << true << 5 << 100 << 50
        << QByteArray("\x1b"
                      "d\x04\x1bp\x01\x32\x32",
                      8)
        << QStringList{"feed 4", "pulse pin 5 on 100 ms off 100 ms"};
    QTest::newRow("cut only") << true << false << 2 << 25 << 250
                              << QByteArray("\x1b"
                                            "d\x04\x1dV\x01",
                                            6)
                              << QStringList{"feed 4", "cut partial"};
    QTest::newRow("neither") << false << false << 2 << 25 << 250
                             << QByteArray("\x1b"
                                           "d\x04",
                                           3)
                             << QStringList{"feed 4"};
}

void TestReceiptPrinter::cutAndDrawerPulseAsSet()
{
    QFETCH(bool, cut);
    QFETCH(bool, drawer);
    QFETCH(int, pin);
    QFETCH(int, onMs);
    QFETCH(int, offMs);
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, commands);
    EscPos::Options o = optionsFor(48);
    o.cut = cut;
    o.openDrawer = drawer;
    o.drawerPin = pin;
    o.pulseOnMs = onMs;
    o.pulseOffMs = offMs;
    const QByteArray bytes = EscPos::bill(billOf(tenLines()), o);
    // Both the raw bytes and their reading are checked, so the encoding and its meaning are both
    // pinned down.
    QVERIFY(bytes.endsWith(tail));
    const PrintedPage page = readPrinterBytes(bytes, 48);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    // Taking the commands from the first "feed 4" isolates the finish, which must match the row's
    // list exactly, with nothing after it.
    QCOMPARE(page.commands.mid(page.commands.indexOf(QStringLiteral("feed 4"))), commands);
    // The finish comes after the last line of the bill, once.
    QCOMPARE(page.commands.count(QStringLiteral("init")), 1);
}

void TestReceiptPrinter::fakePrinterRefusesWhatItDoesNotKnow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The opening the fake printer accepts, as the clean read in the test shows; most rows add one
    // thing after it that must be refused.
    const QByteArray start("\x1b@\x1bt\x00", 5);
    QTest::newRow("unknown ESC") << start + QByteArray("\x1bx\x01", 3);
    QTest::newRow("unknown GS") << start + QByteArray("\x1d(k\x03\x00", 6);
    QTest::newRow("bell") << start + QByteArray("\x07", 1);
    // These two rows change the opening itself instead of adding to it.
    QTest::newRow("other code page") << QByteArray("\x1b@\x1bt\x13"
                                                   "A\n",
                                                   7);
    QTest::newRow("text before a code page") << QByteArray("\x1b@"
                                                           "A\n",
                                                           4);
    QTest::newRow("alignment 7") << start
                                        + QByteArray("\x1b"
                                                     "a\x07",
                                                     3);
    QTest::newRow("cut mode 9") << start + QByteArray("\x1dV\x09", 3);
    QTest::newRow("drawer pin 3") << start + QByteArray("\x1bp\x03\x0d\x7d", 5);
    // 49 characters on 48-column paper.
    QTest::newRow("line wider than the paper") << start + QByteArray(49, 'x') + '\n';
    QTest::newRow("picture wider than the paper")
        << start + QByteArray("\x1dv0\x00\x50\x00\x01\x00", 8) + QByteArray(80, '\0');
    // Text never followed by a line feed is never printed, and the fake printer reports that as an
    // error.
    QTest::newRow("text never fed out") << start + QByteArray("Tea", 3);
}

void TestReceiptPrinter::fakePrinterRefusesWhatItDoesNotKnow()
{
    QFETCH(QByteArray, bytes);
    // Any error passes; its wording is not checked here.
    QVERIFY(!readPrinterBytes(bytes, 48).error.isEmpty());
    // The same start with a known ending reads cleanly, so the refusal is the sequence's.
    QVERIFY(readPrinterBytes(QByteArray("\x1b@\x1bt\x00"
                                        "Tea\n",
                                        9),
                             48)
                .error.isEmpty());
}

void TestReceiptPrinter::deviceFileIsWrittenOnlyWhenItIsAPrinterOrExistingFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure"); // empty: written
    // "file", "folder" and "fifo" are made in the test's home folder. "missing" names a path there
    // that is never made. "/dev/null" is used as it stands.
    QTest::newRow("existing file") << "file"
                                   << "";
    QTest::newRow("character device") << "/dev/null"
                                      << "";
    QTest::newRow("missing") << "missing"
                             << "does not exist";
    QTest::newRow("folder") << "folder"
                            << "is not a printer device";
    QTest::newRow("pipe") << "fifo"
                          << "cannot be opened";
    QTest::newRow("relative") << "relative"
                              << "must be a full path";
    QTest::newRow("command") << "command"
                             << "must be a plain path";
}

void TestReceiptPrinter::deviceFileIsWrittenOnlyWhenItIsAPrinterOrExistingFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    TestEnv env;
    const QString dir = env.home();
    // For most kinds the device path is the kind's name inside the test home. The relative and
    // command kinds replace it, and a kind starting with '/' becomes the path itself.
    QString path = dir + QLatin1Char('/') + kind;
    const QString marker = dir + QStringLiteral("/ran");
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // mkfifo makes a named pipe readable and writable only by its owner; no process reads from
        // it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("relative")) {
        path = QStringLiteral("lp0");
    } else if (kind == QLatin1String("command")) {
        // Run as a shell command, this path would create the marker file; the final check requires
        // the marker never to appear.
        path = QStringLiteral("|touch ") + marker;
    } else if (kind.startsWith(QLatin1Char('/'))) {
        path = kind;
    }
    ReceiptPrinter::Settings s;
    s.direct = true;
    s.network = false;
    s.device = path;
    // options() turns the settings into EscPos options, so the bytes are the ones this device
    // setting would send.
    const QByteArray bytes = EscPos::bill(billOf(tenLines()), s.options());
    QString error;
    try {
        // send reports failure by throwing; the exception text must contain the row's expected
        // phrase.
        ReceiptPrinter::send(bytes, s);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else {
        QVERIFY2(error.contains(failure), qPrintable(error));
    }
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "old\n" + bytes); // added to, never cut short
    }
    // Nothing is made where nothing was, and nothing is run.
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(marker));
}

void TestReceiptPrinter::submitPrintsStraightToTheReceiptPrinter()
{
    TestEnv env;
    FakeReceiptPrinter printer;
    // The dialog hook counts any print dialog opened; returning false cancels it.
    useDirect(printer.port());
    int dialogs = 0;
    PrintDialog::setTestDialog([&dialogs](QPrinter &) {
        ++dialogs;
        return false;
    });
    // 20 Samosas in stock at 15 each; buying 3 gives the Rs.45 row checked below.
    DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Samosa")},
                             {QStringLiteral("qty"), 20.0},
                             {QStringLiteral("price"), 15.0}});
    auto *page = new InvoiceEntryPage;
    Navigator *nav = env.window(page);
    QTest::keyClicks(page->productInput(), QStringLiteral("Samosa"));
    QTest::keyClicks(page->qtyInput(), QStringLiteral("3"));
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);

    // Submitting alone both saves and prints: one notification, no dialog, one invoice row, and
    // the bill on screen cleared.
    QCOMPARE(TestEnv::notifications(nav), QStringList{QStringLiteral("Invoice saved")});
    QCOMPARE(dialogs, 0);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    QVERIFY(page->currentBill().isEmpty());
    const QString number = DBHelper::selectOne(QStringLiteral("SELECT invoice_no FROM invoices"))
                               ->value(QStringLiteral("invoice_no"))
                               .toString();
    // The number stored for the invoice is the one the printed page must show.
    const PrintedPage printed = pageEndingWith(printer, QStringLiteral("cut partial"));
    QVERIFY2(printed.error.isEmpty(), qPrintable(printed.error));
    QVERIFY(!printed.incomplete);
    // The printer's status is asked before any of the bill is sent.
    QCOMPARE(printed.commands.first(), QStringLiteral("status 4"));
    QVERIFY(printed.lines.contains(QStringLiteral("Invoice: ") + number));
    QVERIFY(printed.lines.contains(rowAt(48, QStringLiteral("Samosa"), QStringLiteral("3"), QStringLiteral("Rs.45"))));
    // One connection carries both the status request and the bill.
    QCOMPARE(printer.connections(), 1);
}

void TestReceiptPrinter::printFailureIsShownAndBillSavedOnce_data()
{
    // "silent" is a SilentPort's port; "closed" is a port nothing listens on; "paper out" is the
    // fake printer reporting no paper.
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("never answers") << "silent"
                                   << "did not answer within 3 seconds";
    QTest::newRow("refuses the connection") << "closed"
                                            << "refused the connection";
    QTest::newRow("paper out") << "paper out"
                               << "is out of paper";
}

void TestReceiptPrinter::printFailureIsShownAndBillSavedOnce()
{
    QFETCH(QString, printer);
    QFETCH(QString, reason);
    TestEnv env;
    // The fake printer is made in every row, so the retry below always has a working printer to
    // reach.
    FakeReceiptPrinter fake;
    std::unique_ptr<SilentPort> silent;
    quint16 port = fake.port();
    if (printer == QLatin1String("silent")) {
        silent = std::make_unique<SilentPort>();
        port = silent->port();
    } else if (printer == QLatin1String("closed")) {
        port = closedPort();
    } else {
        fake.setStatus(FakeReceiptPrinter::Status::PaperOut);
    }
    useDirect(port);
    const qint64 samosa = DBHelper::insertProduct({{QStringLiteral("product_name"), QStringLiteral("Samosa")},
                                                   {QStringLiteral("qty"), 20.0},
                                                   {QStringLiteral("price"), 15.0}});
    auto *page = new InvoiceEntryPage;
    Navigator *nav = env.window(page);
    QTest::keyClicks(page->productInput(), QStringLiteral("Samosa"));
    QTest::keyClicks(page->qtyInput(), QStringLiteral("2"));
    QTest::mouseClick(page->addButton(), Qt::LeftButton);

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    // The printer's 3 seconds, and no more than a moment over for the window to take the answer.
    QVERIFY2(clock.elapsed() < 3800, qPrintable(QString::number(clock.elapsed())));
    const QStringList notes = TestEnv::notifications(nav);
    // Saving succeeds before printing is tried, so "Invoice saved" comes first, and the failure
    // names the host and port.
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes[0], QStringLiteral("Invoice saved"));
    QVERIFY2(notes[1].startsWith(QStringLiteral("Failed: The receipt printer 127.0.0.1:")) && notes[1].contains(reason),
             qPrintable(notes[1]));
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    // The bill stays on screen with its one line. Its saved number is kept, so the next submit
    // prints that invoice instead of saving a new one.
    QCOMPARE(page->currentBill().size(), 1);
    QVERIFY(!page->savedUnprintedNo().isEmpty());
    QVERIFY(page->submitButton()->isEnabled());
    // Paper out: nothing of the bill was sent after the status said so.
    if (printer == QLatin1String("paper out"))
        QCOMPARE(fake.received(), QByteArray("\x10\x04\x04", 3));

    // The printer back: printed again, saved still once, stock taken once.
    fake.setStatus(FakeReceiptPrinter::Status::Ready);
    useDirect(fake.port());
    // Bytes already received are skipped, so only the reprint is read.
    const qsizetype before = fake.received().size();
    const QString number = page->savedUnprintedNo();
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
    // 20 in stock less the 2 sold once gives 18.
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT qty FROM products WHERE id = ?"), {samosa})
                 ->value(QStringLiteral("qty"))
                 .toDouble(),
             18.0);
    const PrintedPage again = pageEndingWith(fake, QStringLiteral("cut partial"), before);
    QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
    QVERIFY(again.lines.contains(QStringLiteral("Invoice: ") + number));
    QVERIFY(page->currentBill().isEmpty());
}

void TestReceiptPrinter::printAgainInTheReportUsesTheReceiptPrinter()
{
    TestEnv env;
    // The fake printer reads 32 columns, matching the 58 mm paper saved for it.
    FakeReceiptPrinter printer(32);
    useDirect(printer.port(), 58);
    // The invoice and its item are written straight to the database instead of going through the
    // entry page.
    const qint64 id = DBHelper::insertInto(QStringLiteral("invoices"),
                                           {{QStringLiteral("invoice_no"), QStringLiteral("INV-1741170000000")},
                                            {QStringLiteral("date"), QStringLiteral("05/03/2025 10:00 AM")},
                                            {QStringLiteral("total_amount"), 25.0}});
    DBHelper::insertInto(QStringLiteral("invoice_items"), {{QStringLiteral("invoice_id"), id},
                                                           {QStringLiteral("product_name"), QStringLiteral("Coffee")},
                                                           {QStringLiteral("qty"), 2.0},
                                                           {QStringLiteral("price"), 12.5},
                                                           {QStringLiteral("amount"), 25.0}});
    auto *report = new InvoiceReportPage;
    env.window(report);
    QTRY_VERIFY(!report->isLoading());
    auto *list = report->findChild<PanelListView *>(QStringLiteral("invoiceList"));
    QTRY_COMPARE(list->model()->rowCount(), 1);
    // Clicking the first row's header opens it; the opened body holds the Print Again button.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->headerRect(0).center());
    QTRY_COMPARE(list->openRow(), 0);
    QPushButton *again = namedChild<QPushButton>(list->openBody(), QStringLiteral("Print Again"));
    QVERIFY(again);
    QTest::mouseClick(again, Qt::LeftButton);

    const PrintedPage page = pageEndingWith(printer, QStringLiteral("cut partial"));
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QVERIFY(page.lines.contains(QStringLiteral("Invoice: INV-1741170000000")));
    // Qty 2 at 12.5 gives Rs.25, laid out in the 32-column table.
    QVERIFY(page.lines.contains(rowAt(32, QStringLiteral("Coffee"), QStringLiteral("2"), QStringLiteral("Rs.25"))));
    // Printing again adds no invoice.
    QCOMPARE(countOf(QStringLiteral("invoices")), 1);
}

void TestReceiptPrinter::settingsSectionSavesTheChoiceAndPrintsATestPage()
{
    TestEnv env;
    env.storeSession(QStringLiteral("admin"));
    // 32 columns, to match the 58 mm paper picked below.
    FakeReceiptPrinter printer(32);
    auto *settings = new SettingsPage;
    env.window(settings);
    ReceiptPrinterSection *section = settings->receiptPrinterSection();
    QVERIFY(section);
    // The default: the system dialog, and the printer's fields greyed.
    QVERIFY(section->dialogChoice()->isChecked());
    QVERIFY(!section->field(QStringLiteral("Printer host"))->isEnabled());
    QVERIFY(!section->testPageButton()->isEnabled());
    // The port field shows 9100 even while it is greyed out.
    QCOMPARE(section->field(QStringLiteral("Printer port"))->text(), QStringLiteral("9100"));

    QTest::mouseClick(section->directChoice(), Qt::LeftButton);
    // Found by its name as a screen reader finds it, apart from the database section's "Host".
    QLineEdit *host = namedChild<QLineEdit>(settings, QStringLiteral("Printer host"));
    QCOMPARE(host, section->field(QStringLiteral("Printer host")));
    QVERIFY(host->isEnabled());
    QTest::keyClicks(host, QStringLiteral("127.0.0.1"));
    QLineEdit *port = section->field(QStringLiteral("Printer port"));
    port->selectAll();
    QTest::keyClicks(port, QString::number(printer.port()));
    section->paperWidth()->setFocus();
    // One step down from the default paper gives the 58 mm choice.
    QTest::keyClick(section->paperWidth(), Qt::Key_Down);
    QCOMPARE(section->paperWidth()->currentText(), QStringLiteral("58 mm (32 characters)"));
    QTest::mouseClick(section->drawerBox(), Qt::LeftButton);
    section->drawerPin()->setFocus();
    // One step down the pin list gives pin 5, as the saved settings below show.
    QTest::keyClick(section->drawerPin(), Qt::Key_Down);
    QTest::mouseClick(section->saveButton(), Qt::LeftButton);
    QVERIFY2(section->result()->text().startsWith(QStringLiteral("Receipt printer saved")),
             qPrintable(section->result()->text()));

    // Only the changed fields are set; the rest keep the defaults of Settings, so the stored
    // settings must equal the defaults apart from these.
    ReceiptPrinter::Settings expected;
    expected.direct = true;
    expected.host = QStringLiteral("127.0.0.1");
    expected.port = printer.port();
    expected.paperMm = 58;
    expected.openDrawer = true;
    expected.drawerPin = 5;
    QCOMPARE(ReceiptPrinter::load(), expected);

    QTest::mouseClick(section->testPageButton(), Qt::LeftButton);
    QCOMPARE(section->result()->text(),
             QStringLiteral("Test page sent to 127.0.0.1:") + QString::number(printer.port()));
    // The drawer is on, so the test page ends with the pulse. With the pulse times at their
    // defaults, it reads 26 ms on and 250 ms off.
    const PrintedPage page = pageEndingWith(printer, QStringLiteral("pulse pin 5 on 26 ms off 250 ms"));
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    // The ruler reaches the last column of the 58 mm paper; one picture line; the pulse on pin 5.
    QVERIFY(page.lines.contains(QStringLiteral("12345678901234567890123456789012")));
    QCOMPARE(page.pictures.size(), 1);
    // 384 dots for 32 characters is the same 12 dots per character as 576 dots for 48.
    QCOMPARE(page.pictures.first().width(), 384);
    QCOMPARE(page.commands.last(), QStringLiteral("pulse pin 5 on 26 ms off 250 ms"));

    // A new screen shows what was saved.
    auto *again = new SettingsPage;
    env.window(again);
    QVERIFY(again->receiptPrinterSection()->directChoice()->isChecked());
    // typed() gives what the fields hold, so a fresh page's fields must equal what was saved.
    QCOMPARE(again->receiptPrinterSection()->typed(), expected);
}

void TestReceiptPrinter::settingsSectionRefusesUnusableFields_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    // Each row gives network or device file, the label of the field to spoil, its bad value, and
    // the message expected both in the result and under the field.
    QTest::newRow("no host") << true << "Printer host"
                             << ""
                             << "Enter the receipt printer's host";
    QTest::newRow("port too big") << true << "Printer port"
                                  << "70000"
                                  << "The port must be a number from 1 to 65535";
    QTest::newRow("port not a number") << true << "Printer port"
                                       << "91OO"
                                       << "The port must be a number from 1 to 65535";
    QTest::newRow("relative device") << false << "Device file"
                                     << "lp0"
                                     << "The device file must be a full path, such as /dev/usb/lp0";
    QTest::newRow("a command") << false << "Device file"
                               << "|lp -d counter"
                               << "The device file must be a plain path, such as /dev/usb/lp0";
    // 0 ms is below the 2 ms minimum the message states.
    QTest::newRow("pulse of 0 ms") << true << "Pulse on (ms)"
                                   << "0"
                                   << "The drawer pulse times must be from 2 to 510 ms";
}

void TestReceiptPrinter::settingsSectionRefusesUnusableFields()
{
    QFETCH(bool, network);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QString, error);
    TestEnv env;
    env.storeSession(QStringLiteral("admin"));
    auto *settings = new SettingsPage;
    env.window(settings);
    ReceiptPrinterSection *section = settings->receiptPrinterSection();
    QTest::mouseClick(section->directChoice(), Qt::LeftButton);
    // The direct choice enables the fields; then each row picks network or device file.
    QTest::mouseClick(network ? section->networkChoice() : section->deviceChoice(), Qt::LeftButton);
    // The drawer is ticked in every row, the pulse-time row included.
    QTest::mouseClick(section->drawerBox(), Qt::LeftButton);
    // Host and device file both get good values first, so only the row's own field is wrong.
    QTest::keyClicks(section->field(QStringLiteral("Printer host")), QStringLiteral("printer.local"));
    QTest::keyClicks(section->field(QStringLiteral("Device file")), QStringLiteral("/dev/usb/lp0"));
    QLineEdit *edit = section->field(label);
    // Clearing first stops a value already in the field, such as the 9100 port, from staying in
    // front of the typed one.
    edit->clear();
    QTest::keyClicks(edit, value);
    QTest::mouseClick(section->saveButton(), Qt::LeftButton);
    QCOMPARE(section->result()->text(), error);
    LabeledField *field = nullptr;
    // Climbs from the edit through its parents to the LabeledField that wraps it; that field must
    // show the same error.
    for (QWidget *w = edit; w && !field; w = w->parentWidget())
        field = qobject_cast<LabeledField *>(w);
    QVERIFY(field);
    QCOMPARE(field->error(), error);
    // Nothing stored: bills still go through the dialog.
    QCOMPARE(ReceiptPrinter::load(), ReceiptPrinter::Settings{});
}

CANTEEN_TEST_MAIN(TestReceiptPrinter)
#include "tst_receipt_printer.moc"
