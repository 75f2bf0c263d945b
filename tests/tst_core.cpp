// Number and date texts, exact decimal arithmetic, typed-number reading and the clock.
#include "support/exact_text.h"
#include "support/test_env.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "core/money_sum.h"
#include "core/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// Qt Test runs each private slot as one test, and each slot ending in _data supplies the rows that
// the slot of the same name without the suffix fetches, once per row.
class TestCore : public QObject {
    Q_OBJECT
private slots:
    void plainReal_data();
    void plainReal();
    void plainVariant();
    void twoDecimals_data();
    void twoDecimals();
    void decimal_data();
    void decimal();
    void decimal_keepsEveryDigitBetweenSteps();
    void decimal_carriesInfinityAndNaN();
    void decimal_readsTheFifteenDigitsOfAnyReal();
    void meantValue_data();
    void meantValue();
    void moneySum_isExactBeyondPaise_data();
    void moneySum_isExactBeyondPaise();
    void parseNumber_data();
    void parseNumber();
    void parseWholeNumber_data();
    void parseWholeNumber();
    void dayFromStored_data();
    void dayFromStored();
    void dateForms_areEnglishWhateverTheLocale();
    void isoLocal_roundTrips();
    void pinnedClock_isUsedAndAdvances();
};

// Whole reals keep a ".0". Drift is shown as the typed figure. From 1e21 up, or below 1e-6, the
// text switches to exponent form: 1e-7 gives "1e-7" while 1e-6 stays "0.000001".
void TestCore::plainReal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole real") << 2.0 << "2.0";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("negative") << -250.5 << "-250.5";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("binary drift is not shown") << 0.1 + 0.2 << "0.3";
    QTest::newRow("drift below a whole number") << 2.9999999999999996 << "3.0";
    QTest::newRow("fifteen digits as typed") << 123456789012.345 << "123456789012.345";
    // The largest real is written with all seventeen digits, so its text reads back as the very
    // same real.
    QTest::newRow("largest real") << 1.7976931348623157e308 << "1.7976931348623157e+308";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("large below 1e21") << 1e20 << "100000000000000000000.0";
    QTest::newRow("1e21 is exponent") << 1e21 << "1e+21";
    QTest::newRow("tiny is exponent") << 1e-7 << "1e-7";
    QTest::newRow("1e-6 stays fixed") << 1e-6 << "0.000001";
    QTest::newRow("tiny with digits") << -1.5e-7 << "-1.5e-7";
}

// Only exponent forms are parsed back, because a fixed row such as 0.1 + 0.2 gives "0.3". That
// reads back as 0.3, not as the drifted sum 0.30000000000000004.
void TestCore::plainReal()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numtext::plain(value), text);
    // What is written reads back as the same value.
    if (text.contains(QLatin1Char('e')))
        QCOMPARE(text.toDouble(), value);
}

// The variant's type picks the form: a qlonglong 3 prints "3", while a double 3.0 keeps its ".0".
// An invalid QVariant gives an empty QString.
void TestCore::plainVariant()
{
    QCOMPARE(numtext::plain(QVariant(qlonglong(3))), QStringLiteral("3"));
    QCOMPARE(numtext::plain(QVariant(3.0)), QStringLiteral("3.0"));
    QCOMPARE(numtext::plain(QVariant()), QString());
}

// Rounding to two places goes half away from zero and always pads to two decimals.
void TestCore::twoDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("exact half rounds away (printf gives .12)") << 0.125 << "0.13";
    QTest::newRow("negative half away from zero") << -0.125 << "-0.13";
    QTest::newRow("pads") << 2.5 << "2.50";
    QTest::newRow("whole") << 30.0 << "30.00";
    // The typed number decides, though the real for 1.005 lies just below the half.
    QTest::newRow("typed half rounds away") << 1.005 << "1.01";
    QTest::newRow("typed negative half") << -1.005 << "-1.01";
    // The third place rounds the hundredths up past 99, so the carry reaches the units: 9.995
    // becomes "10.00".
    QTest::newRow("carry into units") << 9.995 << "10.00";
    QTest::newRow("below half stays down") << 1.0049 << "1.00";
    QTest::newRow("binary drift") << 0.1 + 0.2 << "0.30";
    // The expected text follows the fifteen-digit reading 1.205, an exact half, so it rounds up to
    // "1.21", though the raw real lies below the half.
    QTest::newRow("drift below a half") << 0.2 + 1.005 << "1.21"; // 1.2049999999999998 in reals
    QTest::newRow("carry through nines") << 99.999 << "100.00";
    // -0.001 rounds to zero and loses its sign, so "-0.00" is never expected.
    QTest::newRow("tiny negative is zero") << -0.001 << "0.00";
    // 123456789.125 is exact in binary, and its third place is a true half that rounds away to
    // ".13".
    QTest::newRow("large") << 123456789.125 << "123456789.13";
}

void TestCore::twoDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numtext::twoDecimals(value), text);
}

// Each row holds two inputs, the expected a + b, a − b and a × b, and order, which is the sign of
// comparing a with b: negative, zero or positive.
void TestCore::decimal_data()
{
    // Each result is the real nearest the exact decimal result, compared bit for bit.
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("difference");
    QTest::addColumn<double>("product");
    QTest::addColumn<int>("order");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("0.1 + 0.2") << 0.1 << 0.2 << 0.3 << -0.1 << 0.02 << -1;
    QTest::newRow("0.3 - 0.1") << 0.3 << 0.1 << 0.4 << 0.2 << 0.03 << 1;
    QTest::newRow("1.1 x 3") << 1.1 << 3.0 << 4.1 << -1.9 << 3.3 << -1;
    QTest::newRow("0.7 of 0.7") << 0.7 << 0.7 << 1.4 << 0.0 << 0.49 << 0;
    // fromDouble reads the drifted 0.30000000000000004 as 0.3. So it equals 0.3, order is 0 and
    // the difference is exactly zero.
    QTest::newRow("a stored drift reads as meant") << 0.1 + 0.2 << 0.3 << 0.6 << 0.0 << 0.09 << 0;
    QTest::newRow("signs") << -2.5 << 0.75 << -1.75 << -3.25 << -1.875 << -1;
    QTest::newRow("both negative") << -0.1 << -0.2 << -0.3 << 0.1 << 0.02 << 1;
    QTest::newRow("zero") << 0.0 << 0.3 << 0.3 << -0.3 << 0.0 << -1;
    // The exact sum 100000000000000000000.1 rounds back to the real 1e20 once converted, while the
    // product 1e19 is exact.
    QTest::newRow("far apart") << 1e20 << 0.1 << 1e20 << 1e20 << 1e19 << 1;
    QTest::newRow("beyond the largest real") << 1e308 << 1e308 << inf << 0.0 << inf << 0;
    QTest::newRow("largest real kept") << 1.7976931348623157e308 << 0.0 << 1.7976931348623157e308
                                       << 1.7976931348623157e308 << 0.0 << 1;
    // Twice the smallest subnormal rounds to the real written 1e-323, and the product underflows
    // to zero.
    QTest::newRow("smallest real") << 5e-324 << 5e-324 << 1e-323 << 0.0 << 0.0 << 0;
    // The seventeen-digit input is read at fifteen significant digits, 0.123456789012346, so the
    // sum and difference with zero both give that value.
    QTest::newRow("17 digits taken at 15")
        << 0.12345678901234568 << 0.0 << 0.123456789012346 << 0.123456789012346 << 0.0 << 1;
}

// Results are compared through exactText so that a one-bit difference fails. The product is
// checked in both orders, and <=> and == must agree with the row's order sign.
void TestCore::decimal()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, sum);
    QFETCH(double, difference);
    QFETCH(double, product);
    QFETCH(int, order);
    const Decimal x = Decimal::fromDouble(a);
    const Decimal y = Decimal::fromDouble(b);
    QCOMPARE(exactText((x + y).toDouble()), exactText(sum));
    QCOMPARE(exactText((x - y).toDouble()), exactText(difference));
    QCOMPARE(exactText((x * y).toDouble()), exactText(product));
    QCOMPARE(exactText((y * x).toDouble()), exactText(product));
    QCOMPARE((x <=> y) < 0, order < 0);
    QCOMPARE(x == y, order == 0);
    QCOMPARE((x <=> y) > 0, order > 0);
    // A result of zero is a plain zero, never -0.
    if (difference == 0)
        QVERIFY(!std::signbit((x - y).toDouble()));
}

// Intermediate Decimals are not rounded to reals between operations, so toString shows every digit
// carried.
void TestCore::decimal_keepsEveryDigitBetweenSteps()
{
    const Decimal big = Decimal::fromDouble(1e20);
    const Decimal tenth = Decimal::fromDouble(0.1);
    QCOMPARE((big + tenth).toString(), QStringLiteral("100000000000000000000.1"));
    // In reals the tenth is lost on the way: (1e20 + 0.1) - 1e20 is 0.
    QCOMPARE(exactText((big + tenth - big).toDouble()), exactText(0.1));
    // In decimal, 0.3 − 0.1 − 0.2 is exactly "0"; done in reals, it leaves a tiny negative
    // remainder.
    QCOMPARE((Decimal::fromDouble(0.3) - Decimal::fromDouble(0.1) - Decimal::fromDouble(0.2)).toString(),
             QStringLiteral("0"));
    QCOMPARE(Decimal::fromDouble(-0.000125).toString(), QStringLiteral("-0.000125"));
    // fromScaled(units, exponent) stands for units × 10^exponent, so 12050 × 10^-2 is 120.5, and
    // toString drops the trailing zero.
    QCOMPARE(Decimal::fromScaled(12050, -2).toString(), QStringLiteral("120.5"));
    QCOMPARE(Decimal::fromScaled(std::numeric_limits<qint64>::min()).toString(),
             QStringLiteral("-9223372036854775808"));
    // 1e-300 × 1e-300 is exactly 1e-600, shown as "0." followed by 599 zeros and a 1, far below
    // the smallest real.
    QCOMPARE((Decimal::fromDouble(1e-300) * Decimal::fromDouble(1e-300)).toString(),
             QStringLiteral("0.") + QString(599, QLatin1Char('0')) + QStringLiteral("1"));
    // Ten lines of 0.1 make 1, and a hundred thousand paise make 1000.
    Decimal total;
    for (int i = 0; i < 10; ++i)
        total = total + tenth;
    QVERIFY(total == Decimal::fromScaled(1));
    // A hundred thousand additions of 0.01 must land on exactly "1000"; a real accumulator would
    // drift.
    Decimal paise;
    for (int i = 0; i < 100000; ++i)
        paise = paise + Decimal::fromDouble(0.01);
    QCOMPARE(paise.toString(), QStringLiteral("1000"));
}

void TestCore::decimal_carriesInfinityAndNaN()
{
    const double inf = std::numeric_limits<double>::infinity();
    const Decimal infinite = Decimal::fromDouble(inf);
    const Decimal one = Decimal::fromDouble(1.0);
    QVERIFY(!infinite.isFinite());
    QVERIFY(one.isFinite());
    QCOMPARE((infinite - one).toDouble(), inf);
    QCOMPARE((one - infinite).toDouble(), -inf);
    QVERIFY(std::isnan((infinite - infinite).toDouble()));
    QVERIFY(std::isnan((infinite * Decimal()).toDouble()));
    const Decimal nan = Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN());
    // NaN is unordered: it is neither less, greater nor equal, not even equal to itself.
    QVERIFY(!(nan < one) && !(nan > one) && !(nan == nan));
    QVERIFY(one < infinite);
    QVERIFY(-infinite < one);
    // Finite, but beyond the largest real once rounded: the caller sees infinity.
    const Decimal huge = Decimal::fromDouble(1.7976931348623157e308) + one;
    QVERIFY(huge.isFinite());
    QCOMPARE(huge.toDouble(), 1.7976931348623157e308);
    QCOMPARE((huge * Decimal::fromDouble(2.0)).toDouble(), inf);
}

// fromDouble is checked against an independent fifteen-digit reading, over fixed, random typed and
// random-bit reals. Then addition and subtraction are checked against plain integer arithmetic.
void TestCore::decimal_readsTheFifteenDigitsOfAnyReal()
{
    // Read independently: the real rounded to 15 significant digits by the standard library, as
    // whole units of a power of ten.
    const auto spelled = [](double v) {
        char buf[64];
        // Scientific form with precision 14 gives one digit before the point and fourteen after,
        // which is fifteen significant digits.
        const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
        const std::string text(buf, res.ptr);
        const size_t e = text.find('e');
        std::string digits = text.substr(0, e);
        digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
        const qint64 units = std::stoll(digits);
        // For 0.1 the text is "1.00000000000000e-01": the digits give units 100000000000000, the
        // exponent is -1 − 14 = -15, and units × 10^-15 is 0.1.
        const int exponent = std::stoi(text.substr(e + 1)) - 14;
        return Decimal::fromScaled(v < 0 ? -units : units, exponent);
    };
    QList<double> values{0.1, 0.2, 0.3, 2.675, 1e-9, 1.5e-10, 123456789012345.0, 999999999999999.0,
                         1e15, 1234567890123456.0, 0.30000000000000004, 2.9999999999999996, 1.0 / 3,
                         -0.000125, 99.99, 1e300, 4.35, 0.07, 1.005};
    // The fixed seed makes every run draw the same values.
    std::mt19937_64 rng(2026);
    for (int i = 0; i < 20000; ++i) {
        // Typed figures (whole units of a tenth power), sums of them, and reals of any bits.
        const qint64 units = qint64(rng() % 100000000000ULL) - 50000000000LL;
        const double typed = double(units) / std::pow(10.0, int(rng() % 12));
        values << typed << typed + 0.1 << typed * 3;
        double bits;
        const quint64 raw = rng();
        // memcpy reinterprets 64 random bits as a double. Non-finite values, zero and magnitudes
        // from 1e300 up are left out.
        std::memcpy(&bits, &raw, sizeof bits);
        if (std::isfinite(bits) && std::fabs(bits) < 1e300 && bits != 0)
            values << bits;
    }
    // Every mismatch is counted, but at most five are printed.
    int differing = 0;
    for (double v : values) {
        if (!(Decimal::fromDouble(v) == spelled(v)) && differing++ < 5)
            qWarning("%.17g read as %s", v, qPrintable(Decimal::fromDouble(v).toString()));
    }
    QCOMPARE(differing, 0);

    // Sums and differences of typed figures, against whole numbers of their finer tenth power.
    static constexpr qint64 kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    for (int i = 0; i < 20000; ++i) {
        const qint64 u1 = qint64(rng() % 200000000000ULL) - 100000000000LL;
        const qint64 u2 = qint64(rng() % 200000000000ULL) - 100000000000LL;
        const int k1 = int(rng() % 7);
        const int k2 = int(rng() % 7);
        // Both operands are brought to the finer exponent k. For example, u1 = 5, k1 = 1 (0.5) and
        // u2 = 25, k2 = 2 (0.25) give k = 2, a = 50 and b = 25, so x + y must equal 75 × 10^-2.
        // Scaled units stay below 1e17, well inside qint64.
        const int k = std::max(k1, k2);
        const qint64 a = u1 * kPow10[k - k1];
        const qint64 b = u2 * kPow10[k - k2];
        const Decimal x = Decimal::fromScaled(u1, -k1);
        const Decimal y = Decimal::fromScaled(u2, -k2);
        // QFAIL stops at the first failing pair and prints both inputs and both results.
        if (!(x + y == Decimal::fromScaled(a + b, -k)) || !(x - y == Decimal::fromScaled(a - b, -k))) {
            QFAIL(qPrintable(QStringLiteral("%1 and %2: %3, %4")
                                 .arg(x.toString(), y.toString(), (x + y).toString(), (x - y).toString())));
        }
    }
}

// meantValue gives the real nearest the fifteen-digit reading of its input: 1.1 − 1.0 is
// 0.10000000000000009 in reals and is read as 0.1.
void TestCore::meantValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("meant");
    QTest::newRow("sum drift") << 0.1 + 0.2 << 0.3;
    QTest::newRow("difference drift") << 1.1 - 1.0 << 0.1;
    QTest::newRow("just below a whole number") << 2.9999999999999996 << 3.0;
    QTest::newRow("typed tenth") << 0.1 << 0.1;
    QTest::newRow("fifteen digits") << 123456789012.345 << 123456789012.345;
    QTest::newRow("seventeen digits") << 0.12345678901234568 << 0.123456789012346;
    QTest::newRow("largest real") << 1.7976931348623157e308 << 1.7976931348623157e308;
    QTest::newRow("smallest real") << 5e-324 << 5e-324;
    QTest::newRow("negative") << -(0.1 + 0.2) << -0.3;
}

// Besides each row, every run checks that -0.0 keeps its sign and that NaN stays NaN.
void TestCore::meantValue()
{
    QFETCH(double, value);
    QFETCH(double, meant);
    QCOMPARE(exactText(::meantValue(value)), exactText(meant));
    QVERIFY(std::signbit(::meantValue(-0.0)));
    QVERIFY(std::isnan(::meantValue(std::numeric_limits<double>::quiet_NaN())));
}

// The expected totals include amounts finer than paise, such as 0.001 and 0.125, and amounts above
// fourteen digits, all expected exact.
void TestCore::moneySum_isExactBeyondPaise_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<double>("total");
    QTest::newRow("whole paise") << QList<double>{10.1, 20.2, 30.3} << 60.6;
    QTest::newRow("a drifted amount") << QList<double>{0.1 + 0.2, 0.1} << 0.4;
    QTest::newRow("thousandths") << QList<double>(1000, 0.001) << 1.0;
    QTest::newRow("paise, then thousandths, then paise") << QList<double>{0.25, 0.125, 0.005, 0.12} << 0.5;
    QTest::newRow("above the paise range") << QList<double>{12345678901234.5, 0.25} << 12345678901234.75;
    // 1e20 + 0.1 − 1e20 must leave 0.1, which a sum kept in reals would lose.
    QTest::newRow("cancelling") << QList<double>{1e20, 0.1, -1e20} << 0.1;
}

// Each amount goes both into a MoneySum and into a Decimal. The Decimal is then the reference for
// the difference check.
void TestCore::moneySum_isExactBeyondPaise()
{
    QFETCH(QList<double>, amounts);
    QFETCH(double, total);
    MoneySum sum;
    Decimal exact;
    for (double amount : amounts) {
        sum.add(amount);
        exact = exact + Decimal::fromDouble(amount);
    }
    QCOMPARE(exactText(sum.value()), exactText(total));
    QVERIFY(sum.isFinite());
    // The difference of two sums is exact as well, whichever way each was kept.
    MoneySum tenth;
    tenth.add(0.1);
    // net is the exact total minus 0.1, rounded once; MoneySum::difference must give the same real
    // bit for bit. For the "cancelling" row that is zero.
    const double net = (exact - Decimal::fromDouble(0.1)).toDouble();
    QCOMPARE(exactText(MoneySum::difference(sum, tenth)), exactText(net));
}

// Text is accepted with surrounding blanks, a sign, a leading point or an exponent. A decimal
// comma, empty or blank text, NaN and infinity words, overflow, inner blanks and hex are rejected.
// Underflow is accepted as zero.
void TestCore::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "12" << true << 12.0;
    QTest::newRow("blanks around") << "  2.5 " << true << 2.5;
    QTest::newRow("sign") << "-3" << true << -3.0;
    QTest::newRow("plus sign") << "+4.25" << true << 4.25;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("comma") << "12,5" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("nan") << "NaN" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    // Four hundred nines carry no exponent but still exceed the largest real, so they are rejected
    // like 1e999.
    QTest::newRow("overflow without exponent") << QString(400, QLatin1Char('9')) << false << 0.0;
    QTest::newRow("below the smallest double is zero") << "1e-400" << true << 0.0;
    QTest::newRow("long fraction below the smallest double")
        << "0." + QString(400, QLatin1Char('0')) + "1" << true << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("inner blank") << "1 000" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
}

// The value column is compared only when a number is expected; rejected rows leave it unused.
void TestCore::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto parsed = numtext::parseNumber(text);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, value);
}

// Fraction and exponent forms are rejected even when the value is whole, as with 1e2. Twenty nines
// exceed qint64 and are rejected.
void TestCore::parseWholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("digits") << "5" << true << qint64(5);
    QTest::newRow("blanks") << " 7 " << true << qint64(7);
    QTest::newRow("negative") << "-1" << true << qint64(-1);
    QTest::newRow("fraction") << "2.5" << false << qint64(0);
    QTest::newRow("exponent") << "1e2" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("too large") << "99999999999999999999" << false << qint64(0);
}

void TestCore::parseWholeNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const auto parsed = numtext::parseWholeNumber(text);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE(*parsed, value);
}

// Stored days read day first, then month, then year. Text after the day is ignored, and one-digit
// runs are accepted. The ISO form, impossible days and leading text give no date.
void TestCore::dayFromStored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("day");
    QTest::newRow("day only") << "05/03/2025" << QDate(2025, 3, 5);
    QTest::newRow("invoice time ignored") << "05/03/2025 11:59 PM" << QDate(2025, 3, 5);
    QTest::newRow("short runs") << "5/3/2025" << QDate(2025, 3, 5);
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("iso form") << "2025-03-05" << QDate();
    QTest::newRow("no such day") << "31/02/2025" << QDate();
    QTest::newRow("text first") << "on 05/03/2025" << QDate();
}

// An empty optional becomes an invalid QDate, so that rows expecting no date compare equal.
void TestCore::dayFromStored()
{
    QFETCH(QString, text);
    QFETCH(QDate, day);
    const auto parsed = dates::dayFromStored(text);
    QCOMPARE(parsed.value_or(QDate()), day);
}

// With a German default locale in force, the formatters must still give English twelve-hour text.
// The default is put back afterwards.
void TestCore::dateForms_areEnglishWhateverTheLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime afternoon(QDate(2025, 3, 5), QTime(14, 7, 9));
    // 14:07 is written "02:07 PM" with a leading zero, and hour 0 is written as 12 AM.
    QCOMPARE(dates::formatInvoiceMoment(afternoon), QStringLiteral("05/03/2025 02:07 PM"));
    QCOMPARE(dates::formatInvoiceMoment(QDateTime(QDate(2025, 3, 5), QTime(0, 5))),
             QStringLiteral("05/03/2025 12:05 AM"));
    QCOMPARE(dates::formatDay(afternoon.date()), QStringLiteral("05/03/2025"));
    QLocale::setDefault(before);
}

// Local ISO text carries milliseconds and no zone. Microsecond text reads back as the same
// millisecond moment, and day-first text is rejected.
void TestCore::isoLocal_roundTrips()
{
    const QDateTime moment(QDate(2025, 3, 5), QTime(14, 7, 9, 123));
    QCOMPARE(dates::formatIsoLocal(moment), QStringLiteral("2025-03-05T14:07:09.123"));
    QCOMPARE(dates::parseIsoLocal(QStringLiteral("2025-03-05T14:07:09.123")).value(), moment);
    QCOMPARE(dates::parseIsoLocal(QStringLiteral("2025-03-05T14:07:09.123456")).value(), moment);
    QVERIFY(!dates::parseIsoLocal(QStringLiteral("05/03/2025")));
}

// pin fixes what Clock::now returns, and advance moves that pinned moment by the given
// milliseconds. unpin must come last, restoring the system time, which is checked to within five
// seconds.
void TestCore::pinnedClock_isUsedAndAdvances()
{
    const QDateTime moment(QDate(2025, 3, 5), QTime(14, 7, 9, 123));
    Clock::pin(moment);
    QCOMPARE(Clock::now(), moment);
    Clock::advance(1000);
    QCOMPARE(Clock::msecsSinceEpoch(), moment.toMSecsSinceEpoch() + 1000);
    Clock::unpin();
    QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 5);
}

CANTEEN_TEST_MAIN(TestCore)
#include "tst_core.moc"
