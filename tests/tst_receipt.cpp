// The printed bill read back from its PDF: page, blocks, money in whole rupees, wrapping, fonts.
#include "support/pdf_reader.h"
#include "support/test_env.h"

#include "printing/receipt.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>

using Receipt::Line;

Q_DECLARE_METATYPE(QList<Receipt::Line>)

namespace {

const QString kInvoiceNo = QStringLiteral("INV-1741163829123");
const QString kDate = QStringLiteral("05/03/2025 02:07 PM");
constexpr double kInnerWidth = Receipt::kPageWidthPt - 2 * Receipt::kMarginLeftRightPt;

Receipt::Data bill(const QList<Line> &lines, std::optional<Record> profile = std::nullopt)
{
    Receipt::Data data;
    data.businessName = Receipt::businessNameFor(profile);
    data.location = Receipt::locationFor(profile);
    data.invoiceNo = kInvoiceNo;
    data.dateText = kDate;
    data.lines = lines;
    // Kept as the entry screen keeps it: a running sum of the line amounts.
    for (const Line &line : lines)
        data.total += line.amount;
    return data;
}

Record profileOf(const QString &name, const QString &location)
{
    return Record{{QStringLiteral("business_name"), name}, {QStringLiteral("location"), location}};
}

} // namespace

class TestReceipt : public QObject {
    Q_OBJECT
private slots:
    void pageIsEightyMillimetresWideWithContentBetweenMargins_data();
    void pageIsEightyMillimetresWideWithContentBetweenMargins();
    void blocksAppearInOrder_data();
    void blocksAppearInOrder();
    void headingTextsComeFromTheProfileAsStored();
    void moneyPrintsInWholeRupees_data();
    void moneyPrintsInWholeRupees();
    void longNameWrapsWithinItsColumnAndPageGrows_data();
    void longNameWrapsWithinItsColumnAndPageGrows();
    void maximumLengthNamesWrapInsideTheirBlocks_data();
    void maximumLengthNamesWrapInsideTheirBlocks();
    void directionOverrideInNameStaysInsideIt_data();
    void directionOverrideInNameStaysInsideIt();
    void rightToLeftNameReadsInItsOwnDirection();
    void fortyLinesStayOnOnePage();
    void bothFontsAreEmbedded();
    void unloadableFontThrows_data();
    void unloadableFontThrows();
    void printerGetsTheSameVectorPage_data();
    void printerGetsTheSameVectorPage();
    void printerThatCannotOpenThrows();
};

void TestReceipt::pageIsEightyMillimetresWideWithContentBetweenMargins_data()
{
    // Content heights are not whole points; different line counts give different fractions.
    QTest::addColumn<int>("lineCount");
    QTest::newRow("1 line") << 1;
    QTest::newRow("2 lines") << 2;
    QTest::newRow("5 lines") << 5;
}

void TestReceipt::pageIsEightyMillimetresWideWithContentBetweenMargins()
{
    QFETCH(int, lineCount);
    const QByteArray pdf =
        Receipt::buildPdf(bill(QList<Line>(lineCount, {"Samosa", 2, 31.0}), profileOf("Tea Stall", "MG Road")));

    const auto pages = PdfReader::pages(pdf);
    QCOMPARE(pages.count, 1);
    QVERIFY2(qAbs(pages.firstSize.width() - 226.7716535433071) < 1e-3,
             qPrintable(QString::number(pages.firstSize.width())));
    const double height = pages.firstSize.height();

    // The page is as tall as its content: the first line starts at the top margin, the closing
    // line ends at the bottom margin, and the text keeps 6 points from either side.
    const auto words = PdfReader::words(pdf);
    QVERIFY(!words.isEmpty());
    double top = height, bottom = 0, left = Receipt::kPageWidthPt, right = 0;
    for (const auto &w : words) {
        top = std::min(top, w.box.top());
        bottom = std::max(bottom, w.box.bottom());
        left = std::min(left, w.box.left());
        right = std::max(right, w.box.right());
    }
    QVERIFY2(qAbs(top - 8) < 0.01, qPrintable(QString::number(top)));
    QVERIFY2(qAbs(height - 8 - bottom) < 0.01, qPrintable(QString::number(height - bottom)));
    QVERIFY2(qAbs(left - 6) < 0.01, qPrintable(QString::number(left)));
    // The total reaches the right margin.
    QVERIFY2(qAbs(right - (Receipt::kPageWidthPt - 6)) < 0.01, qPrintable(QString::number(right)));
}

void TestReceipt::blocksAppearInOrder_data()
{
    QTest::addColumn<QVariant>("profile"); // a Record, or nothing for no row in users
    QTest::addColumn<QStringList>("heading");
    QTest::newRow("name and location") << QVariant(profileOf("Tea Stall", "MG Road"))
                                       << QStringList{"Tea Stall", "MG Road"};
    QTest::newRow("empty location leaves its line out")
        << QVariant(profileOf("Tea Stall", "")) << QStringList{"Tea Stall"};
    QTest::newRow("blank-only name") << QVariant(profileOf("   ", "MG Road")) << QStringList{"CANTEEN BILL", "MG Road"};
    QTest::newRow("no profile") << QVariant() << QStringList{"CANTEEN BILL"};
}

void TestReceipt::blocksAppearInOrder()
{
    QFETCH(QVariant, profile);
    QFETCH(QStringList, heading);
    const std::optional<Record> record = profile.isValid() ? std::optional(profile.toMap()) : std::nullopt;
    const QByteArray pdf =
        Receipt::buildPdf(bill({{QStringLiteral("Samosa"), 2, 30.0}, {QStringLiteral("Masala Tea"), 1, 12.0}}, record));

    const QStringList expected =
        heading + QStringList{"Invoice",      "Invoice: " + kInvoiceNo, "Date: " + kDate, "Item Qty Amt",
                              "Samosa 2 ₹30", "Masala Tea 1 ₹12",       "TOTAL ₹42",      "Thank you! Visit again."};
    QCOMPARE(PdfReader::textLines(pdf), expected);

    // The blocks stack without space in between: "Invoice" sits right under the last heading
    // line, so a left-out location leaves no empty line behind.
    const auto words = PdfReader::words(pdf);
    const auto find = [&](const QString &text) {
        const auto it = std::find_if(words.cbegin(), words.cend(), [&](const auto &w) { return w.text == text; });
        return it == words.cend() ? QRectF() : it->box;
    };
    const QRectF above = find(heading.constLast().section(QLatin1Char(' '), -1));
    const QRectF label = find(QStringLiteral("Invoice"));
    QVERIFY(!above.isNull() && !label.isNull());
    QVERIFY2(qAbs(label.top() - above.bottom()) < 0.05, qPrintable(QString::number(label.top() - above.bottom())));
}

void TestReceipt::headingTextsComeFromTheProfileAsStored()
{
    // A usable name is printed as stored, blanks included; a NULL column counts as empty.
    QCOMPARE(Receipt::businessNameFor(profileOf("  Tea Stall ", "")), QStringLiteral("  Tea Stall "));
    const Record nulls{{QStringLiteral("business_name"), QVariant()}, {QStringLiteral("location"), QVariant()}};
    QCOMPARE(Receipt::businessNameFor(nulls), QStringLiteral("CANTEEN BILL"));
    QCOMPARE(Receipt::locationFor(nulls), QString());
    QCOMPARE(Receipt::locationFor(profileOf("Tea Stall", " MG Road ")), QStringLiteral(" MG Road "));
}

void TestReceipt::moneyPrintsInWholeRupees_data()
{
    QTest::addColumn<QList<Line>>("lines");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    QTest::newRow("2 x 15.50") << QList<Line>{{"Vada", 2, 2 * 15.50}} << QStringList{"Vada 2 ₹31"} << "TOTAL ₹31";
    QTest::newRow("fraction dropped, not rounded")
        << QList<Line>{{"Thali", 1, 30.75}} << QStringList{"Thali 1 ₹30"} << "TOTAL ₹30";
    // The total is the running total with its fraction dropped, not the sum of printed amounts.
    QTest::newRow("two lines of 0.60") << QList<Line>{{"Toffee", 1, 0.60}, {"Toffee", 1, 0.60}}
                                       << QStringList{"Toffee 1 ₹0", "Toffee 1 ₹0"} << "TOTAL ₹1";
    // 0.29 x 100 is 28.999999999999996 in binary: a whole amount must not print a rupee short.
    QTest::newRow("whole amount with binary noise")
        << QList<Line>{{"Sweet", 100, 0.29 * 100}} << QStringList{"Sweet 100 ₹29"} << "TOTAL ₹29";
    QList<Line> tenths;
    for (int i = 0; i < 10; ++i)
        tenths.append({QStringLiteral("Mint"), 1, 0.1});
    QTest::newRow("ten tenths sum to a whole rupee") << tenths << QStringList(10, "Mint 1 ₹0") << "TOTAL ₹1";
    QTest::newRow("large amount") << QList<Line>{{"Catering", 1000, 1234567.5}} << QStringList{"Catering 1000 ₹1234567"}
                                  << "TOTAL ₹1234567";
}

void TestReceipt::moneyPrintsInWholeRupees()
{
    QFETCH(QList<Line>, lines);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    const QStringList text = PdfReader::textLines(Receipt::buildPdf(bill(lines)));
    const qsizetype table = text.indexOf(QStringLiteral("Item Qty Amt"));
    QVERIFY(table >= 0);
    QCOMPARE(text.mid(table + 1, rows.size() + 1), rows + QStringList{total});
}

void TestReceipt::longNameWrapsWithinItsColumnAndPageGrows_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("words") << "Special Paneer Butter Masala Thali with Jeera Rice and Papad";
    QTest::newRow("one long word") << "Extraspecialpaneerbuttermasalathaliwithjeerarice";
}

void TestReceipt::longNameWrapsWithinItsColumnAndPageGrows()
{
    QFETCH(QString, name);
    const auto withName = [](const QString &itemName) {
        return Receipt::buildPdf(bill({{"Tea", 1, 10.0}, {itemName, 1, 180.0}, {"Samosa", 2, 30.0}}));
    };
    const QByteArray shortPdf = withName(QStringLiteral("Thali"));
    const QByteArray longPdf = withName(name);

    // Every piece of the name stays inside the item column, and together the pieces spell it.
    const double itemColumnRight = Receipt::kMarginLeftRightPt + kInnerWidth * 5 / 11;
    QString spelled;
    QList<double> pieceTops;
    for (const auto &w : PdfReader::words(longPdf)) {
        if (w.text.size() < 3 || !name.contains(w.text))
            continue;
        QVERIFY2(w.box.right() <= itemColumnRight + 0.05, qPrintable(w.text));
        spelled += w.text;
        if (!pieceTops.contains(w.box.top()))
            pieceTops.append(w.box.top());
    }
    QCOMPARE(spelled, QString(name).remove(QLatin1Char(' ')));
    QVERIFY2(pieceTops.size() >= 2, qPrintable(QString::number(pieceTops.size())));

    // The row grows by the extra lines of the name (each at least its 8-point font size), still
    // on one page.
    const auto longPages = PdfReader::pages(longPdf);
    QCOMPARE(longPages.count, 1);
    const double growth = longPages.firstSize.height() - PdfReader::pages(shortPdf).firstSize.height();
    QVERIFY2(growth >= (pieceTops.size() - 1) * 8, qPrintable(QString::number(growth)));

    // Qty and amount stand at the top of the row, level with the name's first line; the next
    // row starts below the whole name.
    const QStringList text = PdfReader::textLines(longPdf);
    const qsizetype row = text.indexOf(QRegularExpression(QStringLiteral(".* 1 ₹180$")));
    QVERIFY(row >= 0);
    QVERIFY(name.startsWith(text[row].chopped(QStringLiteral(" 1 ₹180").size())));
    QCOMPARE(text.value(row + pieceTops.size()), QStringLiteral("Samosa 2 ₹30"));
}

void TestReceipt::maximumLengthNamesWrapInsideTheirBlocks_data()
{
    // As long as the fields take (200 characters), in the heading and in the item table.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spelled"); // the name as read back, blanks left out
    const QString words = QStringLiteral("Paneer Butter Masala ").repeated(10).left(200);
    QTest::newRow("words") << words << QString(words).remove(QLatin1Char(' '));
    QTest::newRow("one word") << QStringLiteral("W").repeated(200) << QStringLiteral("W").repeated(200);
    QTest::newRow("digits") << QStringLiteral("9").repeated(200) << QStringLiteral("9").repeated(200);
    QTest::newRow("override, then one word")
        << QStringLiteral("\u202E") + QStringLiteral("W").repeated(199) << QStringLiteral("W").repeated(199);
}

void TestReceipt::maximumLengthNamesWrapInsideTheirBlocks()
{
    QFETCH(QString, name);
    QFETCH(QString, spelled);
    const QByteArray pdf =
        Receipt::buildPdf(bill({{"Tea", 1, 10.0}, {name, 1, 180.0}, {"Samosa", 2, 30.0}}, profileOf(name, name)));
    QCOMPARE(PdfReader::pages(pdf).count, 1);
    const double itemColumnRight = Receipt::kMarginLeftRightPt + kInnerWidth * 5 / 11;

    // Every word stays between the margins.
    const auto words = PdfReader::words(pdf);
    for (const auto &w : words)
        QVERIFY2(w.box.left() >= Receipt::kMarginLeftRightPt - 0.05
                     && w.box.right() <= Receipt::kPageWidthPt - Receipt::kMarginLeftRightPt + 0.05,
                 qPrintable(w.text));

    // In the table the name's pieces stay in the item column, over several lines; its row grows
    // and the next row starts below the last piece.
    const auto find = [&](const QString &text) {
        const auto it = std::find_if(words.cbegin(), words.cend(), [&](const auto &w) { return w.text == text; });
        return it == words.cend() ? QRectF() : it->box;
    };
    const QRectF heading = find(QStringLiteral("Item"));
    const QRectF amount = find(QStringLiteral("₹180"));
    const QRectF next = find(QStringLiteral("Samosa"));
    QVERIFY(!heading.isNull() && !amount.isNull() && !next.isNull());
    QList<double> tops;
    double bottom = 0;
    for (const auto &w : words) {
        if (w.box.top() < amount.top() - 0.5 || w.box.top() >= next.top() || w.box.left() >= itemColumnRight)
            continue;
        QVERIFY2(w.box.right() <= itemColumnRight + 0.05, qPrintable(w.text));
        if (!tops.contains(w.box.top()))
            tops.append(w.box.top());
        bottom = std::max(bottom, w.box.bottom());
    }
    QVERIFY2(tops.size() >= 4, qPrintable(QString::number(tops.size())));
    QVERIFY(bottom <= next.top());

    // Nothing is lost in the wrapping: the business name and the place above "Invoice", and the
    // item in its rows, each read back whole.
    const QStringList text = PdfReader::textLines(pdf);
    const qsizetype label = text.indexOf(QStringLiteral("Invoice"));
    const qsizetype table = text.indexOf(QStringLiteral("Item Qty Amt"));
    const qsizetype after = text.indexOf(QStringLiteral("Samosa 2 ₹30"));
    QVERIFY(label > 0 && table > label && after > table + 1);
    const auto spell = [](QStringList lines) { return lines.join(QString()).remove(QLatin1Char(' ')); };
    QCOMPARE(spell(text.mid(0, label)), spelled + spelled);
    QStringList rows = text.mid(table + 2, after - table - 2);
    QVERIFY(rows.first().endsWith(QStringLiteral(" 1 ₹180")));
    rows.first().chop(QStringLiteral(" 1 ₹180").size());
    QCOMPARE(spell(rows), spelled);
}

void TestReceipt::directionOverrideInNameStaysInsideIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("business");
    // U+202E forces right to left until a U+202C or the end of the text; U+202B opens an embedding.
    QTest::newRow("override in the item name") << QStringLiteral("\u202EaeT ralaM") << QStringLiteral("Tea Stall");
    QTest::newRow("override in the business name") << QStringLiteral("Masala Tea") << QStringLiteral("\u202ETea Stall");
    QTest::newRow("unmatched pops and overrides")
        << QStringLiteral("\u202C\u202EaeT ralaM\u202E\u2069") << QStringLiteral("\u202ETea Stall\u202D\u2069");
    QTest::newRow("embedding left open") << QStringLiteral("\u202BMasala Tea") << QStringLiteral("\u202BTea Stall");
    QTest::newRow("long override that wraps")
        << QStringLiteral("\u202EPaneer Butter Masala Thali with Jeera Rice and Papad")
        << QStringLiteral("\u202ETea Stall of the Main Road");
}

void TestReceipt::directionOverrideInNameStaysInsideIt()
{
    QFETCH(QString, name);
    QFETCH(QString, business);
    const QByteArray pdf =
        Receipt::buildPdf(bill({{"Samosa", 2, 30.0}, {name, 3, 45.0}, {"Vada", 4, 60.0}}, profileOf(business, name)));

    // The neighbours read as they always do.
    const QStringList text = PdfReader::textLines(pdf);
    const qsizetype invoice = text.indexOf(QStringLiteral("Invoice"));
    const qsizetype table = text.indexOf(QStringLiteral("Item Qty Amt"));
    QVERIFY2(invoice > 0 && table > invoice, qPrintable(text.join(QLatin1Char('|'))));
    QCOMPARE(text.mid(invoice, 4),
             (QStringList{"Invoice", "Invoice: " + kInvoiceNo, "Date: " + kDate, "Item Qty Amt"}));
    QCOMPARE(text.value(table + 1), QStringLiteral("Samosa 2 ₹30"));
    QVERIFY(text.contains(QStringLiteral("Vada 4 ₹60")));
    QCOMPARE(text.mid(text.size() - 2),
             (QStringList{QStringLiteral("TOTAL ₹135"), QStringLiteral("Thank you! Visit again.")}));

    // The row keeps its quantity and amount at the right of their own columns, level with the
    // name's first line, and the name's letters stay in the item column.
    const double itemColumnRight = Receipt::kMarginLeftRightPt + kInnerWidth * 5 / 11;
    const double qtyColumnRight = itemColumnRight + kInnerWidth * 2 / 11;
    const double amountColumnRight = qtyColumnRight + kInnerWidth * 3 / 11;
    const auto words = PdfReader::words(pdf);
    QRectF qty, amount, vada;
    for (const auto &w : words) {
        if (w.text == QLatin1String("3"))
            qty = w.box;
        else if (w.text == QStringLiteral("₹45"))
            amount = w.box;
        else if (w.text == QLatin1String("Vada"))
            vada = w.box;
    }
    QVERIFY(!qty.isNull() && !amount.isNull() && !vada.isNull());
    QVERIFY2(qAbs(qty.right() - qtyColumnRight) < 0.05, qPrintable(QString::number(qty.right())));
    QVERIFY2(qAbs(amount.right() - amountColumnRight) < 0.05, qPrintable(QString::number(amount.right())));
    bool nameSeen = false;
    for (const auto &w : words) {
        if (w.box.top() < qty.top() - 0.5 || w.box.top() >= vada.top() || w.box.left() >= itemColumnRight)
            continue;
        QVERIFY2(w.box.right() <= itemColumnRight + 0.05, qPrintable(w.text));
        nameSeen = true;
    }
    QVERIFY(nameSeen);
}

void TestReceipt::rightToLeftNameReadsInItsOwnDirection()
{
    // An Arabic name followed by a number and Latin letters reads from the right: the Arabic word
    // first (rightmost), then 12, then abc. On a left-to-right line without isolation the Latin
    // part would come last, at the right.
    const QString name = QStringLiteral("\u0634\u0627\u064A 12 abc");
    const QByteArray pdf = Receipt::buildPdf(bill({{"Samosa", 2, 30.0}, {name, 3, 45.0}}));
    QRectF twelve, latin, samosa;
    for (const auto &w : PdfReader::words(pdf)) {
        if (w.text == QLatin1String("12"))
            twelve = w.box;
        else if (w.text == QLatin1String("abc"))
            latin = w.box;
        else if (w.text == QLatin1String("Samosa"))
            samosa = w.box;
    }
    QVERIFY(!twelve.isNull() && !latin.isNull() && !samosa.isNull());
    QVERIFY2(latin.right() < twelve.left(),
             qPrintable(QStringLiteral("abc at %1, 12 at %2").arg(latin.left()).arg(twelve.left())));
    // Still in the item column, from its left edge as every name is.
    QVERIFY2(qAbs(latin.left() - samosa.left()) < 0.05, qPrintable(QString::number(latin.left())));
}

void TestReceipt::fortyLinesStayOnOnePage()
{
    QList<Line> lines;
    for (int i = 1; i <= 40; ++i)
        lines.append({QStringLiteral("Item %1").arg(i), i, 10.0 * i});
    const QByteArray pdf = Receipt::buildPdf(bill(lines));

    const auto pages = PdfReader::pages(pdf);
    QCOMPARE(pages.count, 1);
    QVERIFY2(pages.firstSize.height() > 40 * 10, qPrintable(QString::number(pages.firstSize.height())));
    const QStringList text = PdfReader::textLines(pdf);
    const qsizetype table = text.indexOf(QStringLiteral("Item Qty Amt"));
    QVERIFY(table >= 0);
    for (int i = 1; i <= 40; ++i)
        QCOMPARE(text.value(table + i), QStringLiteral("Item %1 %1 ₹%2").arg(i).arg(10 * i));
    QCOMPARE(text.value(table + 41), QStringLiteral("TOTAL ₹8200"));
    QCOMPARE(text.constLast(), QStringLiteral("Thank you! Visit again."));
}

void TestReceipt::bothFontsAreEmbedded()
{
    const QByteArray pdf = Receipt::buildPdf(bill({{"Samosa", 1, 15.0}}, profileOf("Tea Stall", "MG Road")));
    QStringList embedded;
    for (const auto &font : PdfReader::fonts(pdf)) {
        if (font.embedded)
            embedded << font.name.section(QLatin1Char('+'), -1); // without a subset tag
    }
    embedded.sort();
    QCOMPARE(embedded, (QStringList{"NotoSans-Bold", "NotoSans-Regular"}));
}

void TestReceipt::unloadableFontThrows_data()
{
    QTest::addColumn<bool>("regularBroken");
    QTest::addColumn<bool>("missing");
    QTest::newRow("regular missing") << true << true;
    QTest::newRow("bold missing") << false << true;
    QTest::newRow("regular not a font") << true << false;
    QTest::newRow("bold not a font") << false << false;
}

void TestReceipt::unloadableFontThrows()
{
    QFETCH(bool, regularBroken);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.ttf"));
    if (!missing) {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a font at all");
    }
    Receipt::FontFiles files;
    (regularBroken ? files.regular : files.bold) = broken;
    // The message reaches the operator after "Failed: ", so it names the file.
    try {
        Receipt::buildPdf(bill({{"Samosa", 1, 15.0}}), files);
        QFAIL("no error for an unloadable font");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(broken), e.what());
    }
}

void TestReceipt::printerGetsTheSameVectorPage_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("300 dpi") << 300;
    QTest::newRow("1200 dpi") << 1200;
}

void TestReceipt::printerGetsTheSameVectorPage()
{
    QFETCH(int, dpi);
    QList<Line> lines;
    for (int i = 1; i <= 12; ++i)
        lines.append({QStringLiteral("Item %1").arg(i), i, 10.0 * i});
    lines.append({QStringLiteral("Special Paneer Butter Masala Thali with Jeera Rice"), 1, 180.0});
    const Receipt::Data data = bill(lines, profileOf("Tea Stall", "MG Road"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setResolution(dpi);
        printer.setFullPage(true);
        Receipt::paint(printer, data);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();

    // The printer's page is the bill's own (to the whole point a printer page is set in), and it
    // carries the same text as the PDF, laid out alike: text and lines, not a picture of them.
    const QByteArray pdf = Receipt::buildPdf(data);
    const auto pages = PdfReader::pages(printed);
    QCOMPARE(pages.count, 1);
    QVERIFY2(qAbs(pages.firstSize.width() - Receipt::kPageWidthPt) <= 1,
             qPrintable(QString::number(pages.firstSize.width())));
    QVERIFY2(qAbs(pages.firstSize.height() - PdfReader::pages(pdf).firstSize.height()) <= 1,
             qPrintable(QString::number(pages.firstSize.height())));
    QCOMPARE(PdfReader::textLines(printed), PdfReader::textLines(pdf));
    QVERIFY(!printed.contains("/Subtype /Image"));
    // The page the print dialog is offered is the one the PDF has.
    QVERIFY(qAbs(Receipt::pageSize(data).height() - PdfReader::pages(pdf).firstSize.height()) < 1e-3);
}

void TestReceipt::printerThatCannotOpenThrows()
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("missing folder/printed.pdf")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Receipt::paint(printer, bill({{"Samosa", 1, 15.0}})));
}

CANTEEN_TEST_MAIN(TestReceipt)
#include "tst_receipt.moc"
