// The counter's rules without a window: matching, highlight moves, line checks and the total.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "core/bill.h"

#include <limits>

namespace {

Record product(qint64 id, const QString &name, const QVariant &qty, const QVariant &price = QVariant())
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("product_name"), name},
            {QStringLiteral("qty"), qty},
            {QStringLiteral("price"), price}};
}

// As loaded: newest (highest id) first.
bill::Catalogue counter()
{
    return bill::Catalogue({product(4, QStringLiteral("Veg Puff"), 10.0, 18.0),
                            product(3, QStringLiteral("Masala Tea"), 40.0, 12.0),
                            product(2, QStringLiteral("Idli Vada"), 0.0), // no price
                            product(1, QStringLiteral("Samosa"), 3.7, 15.0)});
}

} // namespace

class TestBillRules : public QObject {
    Q_OBJECT
private slots:
    void match_data();
    void match();
    void findByName_trimsIgnoresCaseAndPrefersNewest();
    void moveHighlight_data();
    void moveHighlight();
    void checkLine_data();
    void checkLine();
    void checkLine_keepsStoredNameAndPrice();
    void checkLine_amountIsTheExactProduct_data();
    void checkLine_amountIsTheExactProduct();
    void wholeStock_data();
    void wholeStock();
    void total_followsAddsAndRemoves();
    void total_isTheExactSumOfTheLinesHeld_data();
    void total_isTheExactSumOfTheLinesHeld();
    void lineTexts();
};

void TestBillRules::match_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("newest first, anywhere in the name")
        << "SA" << QStringList{QStringLiteral("Masala Tea"), QStringLiteral("Samosa")};
    QTest::newRow("case of the text ignored") << "vAdA" << QStringList{QStringLiteral("Idli Vada")};
    QTest::newRow("blanks are part of the text") << "a t" << QStringList{QStringLiteral("Masala Tea")};
    QTest::newRow("leading blank not trimmed") << " samosa" << QStringList{};
    QTest::newRow("no match") << "pizza" << QStringList{};
    QTest::newRow("up to a name's last letter") << "UFF" << QStringList{QStringLiteral("Veg Puff")};
    QTest::newRow("never across two names") << "ffmas" << QStringList{};
    QTest::newRow("never across two names, after a near miss") << "a id" << QStringList{};
    QTest::newRow("empty text matches nothing") << "" << QStringList{};
}

void TestBillRules::match()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    QCOMPARE(counter().match(typed), names);
}

// Two stored names, "Tea " with a trailing blank (id 9) and "tea" (id 7), both equal "  TEA" once
// blanks are trimmed on both sides and case is ignored. The lookup must return id 9, the earlier
// and newest entry. Unlike match, findByName needs the whole name, so "Sam" finds nothing, and
// text of only blanks finds nothing either.
void TestBillRules::findByName_trimsIgnoresCaseAndPrefersNewest()
{
    const bill::Catalogue twins({product(9, QStringLiteral("Tea "), 5.0), product(7, QStringLiteral("tea"), 5.0),
                                 product(5, QStringLiteral("Samosa"), 5.0)});
    const auto tea = twins.findByName(QStringLiteral("  TEA"));
    QVERIFY(tea);
    QCOMPARE(tea->value(QStringLiteral("id")).toLongLong(), 9);
    // match keeps the stored names as they are, trailing blank included, and lists them in
    // catalogue order.
    QCOMPARE(twins.match(QStringLiteral("tea")), (QStringList{QStringLiteral("Tea "), QStringLiteral("tea")}));
    QVERIFY(!twins.findByName(QStringLiteral("Sam")));
    QVERIFY(!twins.findByName(QStringLiteral("   ")));
}

// -1 stands for no highlighted row. A move stays within 0..count-1 and does not wrap. From no
// highlight, either direction lands on the first row. With zero rows the result stays -1.
void TestBillRules::moveHighlight_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("to");
    QTest::newRow("down") << 0 << 1 << 2 << 1;
    QTest::newRow("down on last stays") << 1 << 1 << 2 << 1;
    QTest::newRow("up") << 1 << -1 << 2 << 0;
    QTest::newRow("up on first stays") << 0 << -1 << 2 << 0;
    QTest::newRow("down from none goes to first") << -1 << 1 << 3 << 0;
    QTest::newRow("up from none goes to first") << -1 << -1 << 3 << 0;
    QTest::newRow("no rows") << -1 << 1 << 0 << -1;
}

void TestBillRules::moveHighlight()
{
    QFETCH(int, from);
    QFETCH(int, delta);
    QFETCH(int, count);
    QFETCH(int, to);
    QCOMPARE(bill::moveHighlight(from, delta, count), to);
}

// The rows cover three results. A silent ignore is for any quantity that is not a positive whole
// number fitting in qint64, and for a blank name. A refusal carries the text shown. An accepted
// line carries its quantity.
void TestBillRules::checkLine_data()
{
    QTest::addColumn<QString>("productText");
    QTest::addColumn<QString>("qtyText");
    QTest::addColumn<QString>("outcome"); // "ignored", a refusal text, or "line <qty>"
    QTest::newRow("fraction") << "Samosa"
                              << "2.5"
                              << "ignored";
    QTest::newRow("zero") << "Samosa"
                          << "0"
                          << "ignored";
    QTest::newRow("negative") << "Samosa"
                              << "-1"
                              << "ignored";
    QTest::newRow("not a number") << "Samosa"
                                  << "abc"
                                  << "ignored";
    QTest::newRow("empty quantity") << "Samosa"
                                    << ""
                                    << "ignored";
    QTest::newRow("beyond a whole number") << "Samosa"
                                           << "99999999999999999999"
                                           << "ignored";
    QTest::newRow("empty name") << "  "
                                << "1"
                                << "ignored";
    // The name is looked up before any stock check, so an unknown name is refused with "Product
    // not found" and its stock never matters.
    QTest::newRow("unknown name, even with no stock check") << "Pizza"
                                                            << "1"
                                                            << "Product not found";
    // Samosa's stock of 3.7 counts as 3 whole units: 3 is accepted and 4 is refused. The refusal
    // quotes that whole number and the stored spelling of the name.
    QTest::newRow("whole part of 3.7 is enough for 3") << "Samosa"
                                                       << "3"
                                                       << "line 3";
    QTest::newRow("4 exceeds the whole part") << "Samosa"
                                              << "4"
                                              << "Only 3 in stock for Samosa";
    // The blanks around the quantity are trimmed and a leading plus sign is accepted, so " +2 "
    // reads as 2.
    QTest::newRow("blanks and sign around the quantity") << "Samosa"
                                                         << " +2 "
                                                         << "line 2";
    // Lowercase text still finds Idli Vada. Its stock of 0 refuses even a quantity of 1, and the
    // message uses the stored capitalisation.
    QTest::newRow("nothing in stock") << "idli vada"
                                      << "1"
                                      << "Only 0 in stock for Idli Vada";
}

void TestBillRules::checkLine()
{
    QFETCH(QString, productText);
    QFETCH(QString, qtyText);
    QFETCH(QString, outcome);
    // checkLine returns a variant holding exactly one of Ignored, Line or Refused, so each branch
    // first checks which one is held.
    const bill::AddOutcome result = bill::checkLine(counter(), productText, qtyText);
    if (outcome == QLatin1String("ignored")) {
        QVERIFY(std::holds_alternative<bill::Ignored>(result));
    } else if (outcome.startsWith(QLatin1String("line "))) {
        QVERIFY(std::holds_alternative<bill::Line>(result));
        QCOMPARE(std::get<bill::Line>(result).qty, outcome.mid(5).toLongLong());
    } else {
        QVERIFY(std::holds_alternative<bill::Refused>(result));
        QCOMPARE(std::get<bill::Refused>(result).message, outcome);
    }
}

// Lookup ignores case and surrounding blanks, but the line keeps the catalogue's own id, name and
// price rather than the typed text.
void TestBillRules::checkLine_keepsStoredNameAndPrice()
{
    const bill::Catalogue catalogue({product(6, QStringLiteral("Water"), 50.0), // no price
                                     product(1, QStringLiteral("Samosa"), 3.7, 15.5)});
    auto result = bill::checkLine(catalogue, QStringLiteral(" samosa "), QStringLiteral("2"));
    QVERIFY(std::holds_alternative<bill::Line>(result));
    bill::Line line = std::get<bill::Line>(result);
    QCOMPARE(line.productId, 1);
    QCOMPARE(line.productName, QStringLiteral("Samosa"));
    QCOMPARE(line.price, 15.5);
    // The amount is price times quantity: 15.5 × 2 = 31.0.
    QCOMPARE(line.amount, 31.0);

    // A product with no price gives a line priced 0, so its amount is 0 whatever the quantity.
    result = bill::checkLine(catalogue, QStringLiteral("WATER"), QStringLiteral("4"));
    QVERIFY(std::holds_alternative<bill::Line>(result));
    line = std::get<bill::Line>(result);
    QCOMPARE(line.price, 0.0);
    QCOMPARE(line.amount, 0.0);
}

// The expected amount is the decimal product a person would write down, not the raw double
// product.
void TestBillRules::checkLine_amountIsTheExactProduct_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("qtyText");
    QTest::addColumn<double>("amount");
    QTest::newRow("1.1 x 3") << 1.1 << "3" << 3.3; // 3.3000000000000003 in reals
    QTest::newRow("0.1 x 3") << 0.1 << "3" << 0.3;
    QTest::newRow("0.7 x 7") << 0.7 << "7" << 4.9; // 4.8999999999999995 in reals
    // 0.1 + 0.2 is stored as 0.30000000000000004, but the line must treat it as 0.3, giving 0.6
    // for two.
    QTest::newRow("a drifted price is the price meant") << 0.1 + 0.2 << "2" << 0.6;
    QTest::newRow("many") << 0.01 << "100000" << 1000.0;
}

void TestBillRules::checkLine_amountIsTheExactProduct()
{
    QFETCH(double, price);
    QFETCH(QString, qtyText);
    QFETCH(double, amount);
    // A stock of a million means the stock check never refuses, so only the arithmetic is under
    // test.
    const bill::Catalogue catalogue({product(1, QStringLiteral("Chai"), 1e6, price)});
    const auto result = bill::checkLine(catalogue, QStringLiteral("Chai"), qtyText);
    QVERIFY(std::holds_alternative<bill::Line>(result));
    const bill::Line line = std::get<bill::Line>(result);
    QCOMPARE(exactText(line.amount), exactText(amount));
    // The screen shows the amount as the person reckons it.
    QCOMPARE(bill::lineAmountText(line), QStringLiteral("₹") + QString::number(amount, 'f', 1));
}

// wholeStock turns a stored quantity into whole units. It drops fractions toward zero, yet a value
// a hair below a whole number counts as that whole number. A missing value counts as 0, and values
// beyond qint64 are clamped to its limits.
void TestBillRules::wholeStock_data()
{
    QTest::addColumn<QVariant>("qty");
    QTest::addColumn<qint64>("stock");
    QTest::newRow("fraction dropped") << QVariant(3.7) << qint64(3);
    QTest::newRow("a drift just below a whole number") << QVariant(2.9999999999999996) << qint64(3);
    QTest::newRow("missing") << QVariant() << qint64(0);
    QTest::newRow("negative fraction toward zero") << QVariant(-0.5) << qint64(0);
    QTest::newRow("huge is held, not undefined") << QVariant(1e300) << std::numeric_limits<qint64>::max();
    QTest::newRow("hugely negative") << QVariant(-1e300) << std::numeric_limits<qint64>::min();
}

void TestBillRules::wholeStock()
{
    QFETCH(QVariant, qty);
    QFETCH(qint64, stock);
    QCOMPARE(bill::wholeStock(qty), stock);
}

// Adding the same product twice keeps two separate lines, so the bill holds 3 lines totalling 30 +
// 0.3 + 15 = 45.3.
void TestBillRules::total_followsAddsAndRemoves()
{
    bill::Bill b;
    b.add({1, QStringLiteral("Samosa"), 2, 15.0, 30.0});
    b.add({3, QStringLiteral("Masala Tea"), 3, 0.1, 0.3});
    b.add({1, QStringLiteral("Samosa"), 1, 15.0, 15.0}); // never merged with the first line
    QCOMPARE(b.size(), 3);
    QCOMPARE(exactText(b.total()), exactText(45.3));
    // Positions outside 0..size-1, negative or too large, are ignored and leave the bill
    // unchanged.
    b.remove(7); // outside the bill: nothing
    b.remove(-1);
    QCOMPARE(b.size(), 3);
    // Removing position 0 drops the first Samosa line, so "Masala Tea" moves to the front and the
    // total becomes 0.3 + 15 = 15.3.
    b.remove(0);
    QCOMPARE(b.size(), 2);
    QCOMPARE(b.lines().first().productName, QStringLiteral("Masala Tea"));
    QCOMPARE(exactText(b.total()), exactText(15.3));
    // After clear the bill is empty and its total is exactly zero.
    b.clear();
    QVERIFY(b.isEmpty());
    QCOMPARE(exactText(b.total()), exactText(0.0));
}

// The total is recomputed from the lines the bill still holds, so removing a line leaves no
// rounding trace behind.
void TestBillRules::total_isTheExactSumOfTheLinesHeld_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QList<int>>("removed"); // line positions, removed one after another
    QTest::addColumn<double>("total");
    // A running real kept Tea's rounding after Tea was gone: 0.30000000000000027.
    QTest::newRow("Tea 3 + Cola 0.1 + Chips 0.2, Tea removed") << QList<double>{3, 0.1, 0.2} << QList<int>{0} << 0.3;
    QTest::newRow("0.1 + 0.2") << QList<double>{0.1, 0.2} << QList<int>{} << 0.3;
    QTest::newRow("1.1 three times") << QList<double>{1.1, 1.1, 1.1} << QList<int>{} << 3.3;
    QTest::newRow("0.7 and 0.7 removed") << QList<double>{0.7, 0.7} << QList<int>{1} << 0.7;
    QTest::newRow("many small lines") << QList<double>(10, 0.1) << QList<int>{} << 1.0;
    // Removing three of ten lines of 0.1 leaves seven, so the total is 0.7. Each position counts
    // in the list as it stands after the removal before it.
    QTest::newRow("many small lines, three removed") << QList<double>(10, 0.1) << QList<int>{0, 4, 7} << 0.7;
    QTest::newRow("middle line removed") << QList<double>{10.1, 20.2, 30.3} << QList<int>{1} << 40.4;
    // Position 2 removes the 3, leaving [0.1, 0.2]. Then position 0 removes 0.1, and position 0
    // again removes 0.2, so the bill ends empty at 0.0.
    QTest::newRow("all removed") << QList<double>{0.1, 0.2, 3} << QList<int>{2, 0, 0} << 0.0;
}

void TestBillRules::total_isTheExactSumOfTheLinesHeld()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QList<int>, removed);
    QFETCH(double, total);
    bill::Bill b;
    // Each line has quantity 1 and a price equal to its amount, so only the amounts feed the
    // total.
    for (double amount : amounts)
        b.add({1, QStringLiteral("Item"), 1, amount, amount});
    for (int index : removed)
        b.remove(index);
    QCOMPARE(exactText(b.total()), exactText(total));
    // The size check assumes every listed position was inside the bill when it was removed.
    QCOMPARE(b.size(), amounts.size() - removed.size());
}

// Line texts show the price and amount with one decimal, while the total shows two. The exact half
// in 0.125 must round up to "0.13".
void TestBillRules::lineTexts()
{
    const bill::Line line{1, QStringLiteral("Samosa"), 2, 15.0, 30.0};
    QCOMPARE(bill::lineDetailText(line), QStringLiteral("Qty: 2 × ₹15.0"));
    QCOMPARE(bill::lineAmountText(line), QStringLiteral("₹30.0"));
    QCOMPARE(bill::totalText(30.0), QStringLiteral("TOTAL: ₹30.00"));
    QCOMPARE(bill::totalText(0.125), QStringLiteral("TOTAL: ₹0.13"));
    QCOMPARE(bill::lineDetailText({2, QStringLiteral("Chai"), 3, 12.5, 37.5}), QStringLiteral("Qty: 3 × ₹12.5"));
}

CANTEEN_TEST_MAIN(TestBillRules)
#include "tst_bill_rules.moc"
