// Number and date texts, typed-number reading and the clock.
#include "support/test_env.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/numtext.h"

#include <limits>

class TestCore : public QObject {
    Q_OBJECT
private slots:
    void plainReal_data();
    void plainReal();
    void plainVariant();
    void twoDecimals_data();
    void twoDecimals();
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

void TestCore::plainReal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole real") << 2.0 << "2.0";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("negative") << -250.5 << "-250.5";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("large below 1e21") << 1e20 << "100000000000000000000.0";
    QTest::newRow("1e21 is exponent") << 1e21 << "1e+21";
    QTest::newRow("tiny is exponent") << 1e-7 << "1e-7";
    QTest::newRow("1e-6 stays fixed") << 1e-6 << "0.000001";
    QTest::newRow("tiny with digits") << -1.5e-7 << "-1.5e-7";
}

void TestCore::plainReal()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numtext::plain(value), text);
    // What is written reads back as the same value.
    if (text.contains(QLatin1Char('e')))
        QCOMPARE(text.toDouble(), value);
}

void TestCore::plainVariant()
{
    QCOMPARE(numtext::plain(QVariant(qlonglong(3))), QStringLiteral("3"));
    QCOMPARE(numtext::plain(QVariant(3.0)), QStringLiteral("3.0"));
    QCOMPARE(numtext::plain(QVariant()), QString());
}

void TestCore::twoDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("exact half rounds away (printf gives .12)") << 0.125 << "0.13";
    QTest::newRow("negative half away from zero") << -0.125 << "-0.13";
    QTest::newRow("pads") << 2.5 << "2.50";
    QTest::newRow("whole") << 30.0 << "30.00";
    QTest::newRow("binary below half stays down") << 1.005 << "1.00";
    QTest::newRow("carry into units") << 9.995 << "9.99"; // 9.99499999... in binary
    QTest::newRow("carry through nines") << 99.999 << "100.00";
    QTest::newRow("tiny negative is zero") << -0.001 << "0.00";
    QTest::newRow("large") << 123456789.125 << "123456789.13";
}

void TestCore::twoDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(numtext::twoDecimals(value), text);
}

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
    QTest::newRow("overflow without exponent") << QString(400, QLatin1Char('9')) << false << 0.0;
    QTest::newRow("below the smallest double is zero") << "1e-400" << true << 0.0;
    QTest::newRow("long fraction below the smallest double")
        << "0." + QString(400, QLatin1Char('0')) + "1" << true << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("inner blank") << "1 000" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
}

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

void TestCore::dayFromStored()
{
    QFETCH(QString, text);
    QFETCH(QDate, day);
    const auto parsed = dates::dayFromStored(text);
    QCOMPARE(parsed.value_or(QDate()), day);
}

void TestCore::dateForms_areEnglishWhateverTheLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime afternoon(QDate(2025, 3, 5), QTime(14, 7, 9));
    QCOMPARE(dates::formatInvoiceMoment(afternoon), QStringLiteral("05/03/2025 02:07 PM"));
    QCOMPARE(dates::formatInvoiceMoment(QDateTime(QDate(2025, 3, 5), QTime(0, 5))),
             QStringLiteral("05/03/2025 12:05 AM"));
    QCOMPARE(dates::formatDay(afternoon.date()), QStringLiteral("05/03/2025"));
    QLocale::setDefault(before);
}

void TestCore::isoLocal_roundTrips()
{
    const QDateTime moment(QDate(2025, 3, 5), QTime(14, 7, 9, 123));
    QCOMPARE(dates::formatIsoLocal(moment), QStringLiteral("2025-03-05T14:07:09.123"));
    QCOMPARE(dates::parseIsoLocal(QStringLiteral("2025-03-05T14:07:09.123")).value(), moment);
    QCOMPARE(dates::parseIsoLocal(QStringLiteral("2025-03-05T14:07:09.123456")).value(), moment);
    QVERIFY(!dates::parseIsoLocal(QStringLiteral("05/03/2025")));
}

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
