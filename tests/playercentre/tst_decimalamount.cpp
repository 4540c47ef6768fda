// Decimal amounts: the grammar, zero rule, number printing, grouping, signs
// and the comparison form.
#include "services/decimalamount.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class tst_DecimalAmount : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void display_data();
    void display();
    void signedDisplay_data();
    void signedDisplay();
    void group_data();
    void group();
    void normalise_data();
    void normalise();
};

void tst_DecimalAmount::parse_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("allowZero");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks around a string") << QJsonValue(" 12.50 ") << true << "12.50";
    QTest::newRow("leading zeros kept") << QJsonValue("0012345.000100") << true << "0012345.000100";
    QTest::newRow("38 digits") << QJsonValue(QString(38, QLatin1Char('9'))) << true << QString(38, QLatin1Char('9'));
    QTest::newRow("39 digits") << QJsonValue(QString(39, QLatin1Char('9'))) << true << QString();
    QTest::newRow("seven fraction digits in a string") << QJsonValue("1.1234567") << true << QString();
    QTest::newRow("number rounded to six digits") << QJsonValue(0.1234567) << true << "0.123457";
    QTest::newRow("number fraction") << QJsonValue(1234.5) << true << "1234.5";
    QTest::newRow("whole number") << QJsonValue(100) << true << "100";
    QTest::newRow("exponent") << QJsonValue("1e5") << true << QString();
    QTest::newRow("plus sign") << QJsonValue("+5") << true << QString();
    QTest::newRow("grouping") << QJsonValue("1,000") << true << QString();
    QTest::newRow("no integer part") << QJsonValue(".5") << true << QString();
    QTest::newRow("no fraction digits") << QJsonValue("5.") << true << QString();
    QTest::newRow("empty string") << QJsonValue("") << true << QString();
    QTest::newRow("blank between digits") << QJsonValue("1 000") << true << QString();
    QTest::newRow("string zero refused") << QJsonValue("0") << false << QString();
    QTest::newRow("string zero allowed") << QJsonValue("0") << true << "0";
    QTest::newRow("number zero refused") << QJsonValue(0) << false << QString();
    QTest::newRow("number zero allowed") << QJsonValue(0) << true << "0";
    QTest::newRow("zero fraction refused") << QJsonValue("0.00") << false << QString();
    QTest::newRow("number printing as zero refused") << QJsonValue(0.0000004) << false << QString();
    QTest::newRow("largest JSON number") << QJsonValue(9007199254740991.0) << true << "9007199254740991";
    QTest::newRow("beyond the largest number") << QJsonValue(9007199254740992.0) << true << QString();
    QTest::newRow("negative number") << QJsonValue(-1) << true << QString();
    QTest::newRow("negative string") << QJsonValue("-1") << true << QString();
    QTest::newRow("bool") << QJsonValue(true) << true << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << true << QString();
    QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << true << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true << QString();
}

void tst_DecimalAmount::parse()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, allowZero);
    QFETCH(QString, expected);
    QCOMPARE(parseDecimalAmount(value, allowZero), expected);
}

void tst_DecimalAmount::display_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1234") << QJsonValue(1234) << "1,234";
    QTest::newRow("123") << QJsonValue("123") << "123";
    QTest::newRow("1234567.5") << QJsonValue("1234567.5") << "1,234,567.5";
    QTest::newRow("leading zeros and fraction zeros") << QJsonValue("0012345.000100") << "12,345.000100";
    QTest::newRow("zero with fraction") << QJsonValue("000.000") << "0.000";
    QTest::newRow("zero allowed") << QJsonValue(0) << "0";
    QTest::newRow("invalid") << QJsonValue("abc") << QString();
}

void tst_DecimalAmount::display()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(formatDecimalAmount(value), expected);
}

void tst_DecimalAmount::signedDisplay_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("allowSign");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative string") << QJsonValue("-1234.5") << true << "-1,234.5";
    QTest::newRow("negative number") << QJsonValue(-0.5) << true << "-0.5";
    QTest::newRow("double minus") << QJsonValue("--1") << true << QString();
    QTest::newRow("minus zero") << QJsonValue("-0") << true << "-0";
    QTest::newRow("blank before the minus") << QJsonValue(" -1") << true << QString();
    QTest::newRow("blank after the minus") << QJsonValue("- 1") << true << "-1";
    QTest::newRow("positive with sign allowed") << QJsonValue("5") << true << "5";
    QTest::newRow("negative without sign") << QJsonValue("-5") << false << QString();
    QTest::newRow("negative number without sign") << QJsonValue(-5) << false << QString();
}

void tst_DecimalAmount::signedDisplay()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, allowSign);
    QFETCH(QString, expected);
    QCOMPARE(formatSignedDecimalAmount(value, allowSign), expected);
}

void tst_DecimalAmount::group_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single digit") << "0" << "0";
    QTest::newRow("three digits") << "999" << "999";
    QTest::newRow("four digits") << "1000" << "1,000";
    QTest::newRow("seven digits") << "1234567" << "1,234,567";
    QTest::newRow("zeros only") << "0000" << "0";
    QTest::newRow("fraction kept") << "00100.10" << "100.10";
}

void tst_DecimalAmount::group()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(groupDecimalAmount(text), expected);
}

void tst_DecimalAmount::normalise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped with fraction zeros") << "1,234.500" << "1234.5";
    QTest::newRow("grouped whole") << "1,000" << "1000";
    QTest::newRow("fraction of zeros") << "10.0" << "10";
    QTest::newRow("whole number keeps its zeros") << "100" << "100";
}

void tst_DecimalAmount::normalise()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normaliseDecimalAmount(text), expected);
}

QTEST_APPLESS_MAIN(tst_DecimalAmount)
#include "tst_decimalamount.moc"
