// Decimal amounts: the grammar, zero rule, number printing, grouping, signs,
// the comparison form, exact comparison, padding and the request literal.
#include "json/decimalamount.h"
#include "json/decimaltext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// QTest runs the private slots and calls each _data slot before its test, which then runs once per
// row. An empty expected text stands for refused input; null and empty strings compare equal in
// Qt, so these rows do not tell the two apart.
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
    void compare_data();
    void compare();
    void pad_data();
    void pad();
    void jsonLiteral_data();
    void jsonLiteral();
    void decimalText_data();
    void decimalText();
    void numberWithDecimals_data();
    void numberWithDecimals();
};

// Strings are checked and kept as written apart from outer blanks, while numbers are printed and
// rounded first. allowZero decides whether a value of zero counts as an amount.
void tst_DecimalAmount::parse_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("allowZero");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks around a string") << QJsonValue(" 12.50 ") << true << "12.50";
    QTest::newRow("leading zeros kept") << QJsonValue("0012345.000100") << true << "0012345.000100";
    // The two sides of the length limit: 38 nines pass, 39 are refused.
    QTest::newRow("38 digits") << QJsonValue(QString(38, QLatin1Char('9'))) << true << QString(38, QLatin1Char('9'));
    QTest::newRow("39 digits") << QJsonValue(QString(39, QLatin1Char('9'))) << true << QString();
    // A string with too many decimals is refused, not rounded, whereas the same kind of excess in
    // a number is rounded in the next row.
    QTest::newRow("seven fraction digits in a string") << QJsonValue("1.1234567") << true << QString();
    // A number is printed with six decimals, rounded on the digits the
    // platform wrote (halves away from zero), then trimmed.
    QTest::newRow("number of seven decimals rounded to six") << QJsonValue(0.1234567) << true << "0.123457";
    QTest::newRow("number of six decimals") << QJsonValue(0.123456) << true << "0.123456";
    QTest::newRow("0.1 as written") << QJsonValue(0.1) << true << "0.1";
    QTest::newRow("12.5 as written") << QJsonValue(12.5) << true << "12.5";
    // The sum is written 0.30000000000000004; six decimals give 0.300000, and trimming leaves 0.3.
    QTest::newRow("0.1 + 0.2") << QJsonValue(0.1 + 0.2) << true << "0.3";
    QTest::newRow("10.000000000000002") << QJsonValue(10.000000000000002) << true << "10";
    // The double nearest to 0.0000005 lies just below it, so rounding its binary value would give
    // 0. Rounding the written digit 5 upwards gives 0.000001.
    QTest::newRow("half of the sixth decimal") << QJsonValue(0.0000005) << true << "0.000001";
    // The seventh decimal rounds up and the carry runs through six nines and the point, which adds
    // a whole digit.
    QTest::newRow("carry into the whole part") << QJsonValue(9.9999999) << true << "10";
    QTest::newRow("1e-7 prints as zero") << QJsonValue(1e-7) << true << "0";
    // Large numbers may be written with an exponent, which has to be expanded before the text is
    // used.
    QTest::newRow("1e15 in plain digits") << QJsonValue(1e15) << true << "1000000000000000";
    QTest::newRow("1e300") << QJsonValue(1e300) << true << QString();
    QTest::newRow("number fraction") << QJsonValue(1234.5) << true << "1234.5";
    QTest::newRow("whole number") << QJsonValue(100) << true << "100";
    // Exponents are refused in strings here, although decimalTextOfText() accepts them.
    QTest::newRow("exponent") << QJsonValue("1e5") << true << QString();
    QTest::newRow("plus sign") << QJsonValue("+5") << true << QString();
    QTest::newRow("grouping") << QJsonValue("1,000") << true << QString();
    QTest::newRow("no integer part") << QJsonValue(".5") << true << QString();
    QTest::newRow("no fraction digits") << QJsonValue("5.") << true << QString();
    QTest::newRow("empty string") << QJsonValue("") << true << QString();
    QTest::newRow("blank between digits") << QJsonValue("1 000") << true << QString();
    // The zero rule looks at the value, not the spelling: "0", the number 0 and "0.00" are all
    // refused when allowZero is false.
    QTest::newRow("string zero refused") << QJsonValue("0") << false << QString();
    QTest::newRow("string zero allowed") << QJsonValue("0") << true << "0";
    QTest::newRow("number zero refused") << QJsonValue(0) << false << QString();
    QTest::newRow("number zero allowed") << QJsonValue(0) << true << "0";
    QTest::newRow("zero fraction refused") << QJsonValue("0.00") << false << QString();
    // Zero is judged after rounding: 0.0000004 is above zero, but its six decimals print as 0.
    QTest::newRow("number printing as zero refused") << QJsonValue(0.0000004) << false << QString();
    // 2^53 - 1 is the last whole number whose double stands for it alone. From 2^53 on, neighbours
    // share a double (2^53 + 1 is read as 2^53), so the number is refused. Strings are not bound
    // by this limit.
    QTest::newRow("largest JSON number") << QJsonValue(9007199254740991.0) << true << "9007199254740991";
    QTest::newRow("beyond the largest number") << QJsonValue(9007199254740992.0) << true << QString();
    QTest::newRow("negative number") << QJsonValue(-1) << true << QString();
    QTest::newRow("negative string") << QJsonValue("-1") << true << QString();
    QTest::newRow("bool") << QJsonValue(true) << true << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << true << QString();
    QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << true << QString();
    // An undefined value is what QJsonObject returns for an absent key, so a missing field is
    // refused like a wrong type.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true << QString();
}

void tst_DecimalAmount::parse()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, allowZero);
    QFETCH(QString, expected);
    QCOMPARE(parseDecimalAmount(value, allowZero), expected);
}

// Separators go into the whole part only. "0012345.000100" loses its leading zeros, becomes 12,345
// and keeps all six decimals; "000.000" keeps one zero before the point.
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

// A minus counts only as the very first character, and what follows it is held to the unsigned
// rules. So "- 1" gives "-1", as blanks around an amount are dropped, while " -1" and "--1" are
// refused.
void tst_DecimalAmount::signedDisplay_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("allowSign");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative string") << QJsonValue("-1234.5") << true << "-1,234.5";
    QTest::newRow("negative number") << QJsonValue(-0.5) << true << "-0.5";
    QTest::newRow("double minus") << QJsonValue("--1") << true << QString();
    // The sign of a zero is kept here, unlike in the rounding helpers, where a result of zero
    // loses it.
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

// Groups are counted from the right: 1234567 becomes 1,234,567. A text of zeros alone has to keep
// one of them.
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

// The form used for comparing: separators and closing fraction zeros go, and the point goes too
// when no decimals remain.
void tst_DecimalAmount::normalise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped with fraction zeros") << "1,234.500" << "1234.5";
    QTest::newRow("grouped whole") << "1,000" << "1000";
    QTest::newRow("fraction of zeros") << "10.0" << "10";
    // Zeros are trimmed only behind a point; otherwise 100 would turn into 1.
    QTest::newRow("whole number keeps its zeros") << "100" << "100";
}

void tst_DecimalAmount::normalise()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normaliseDecimalAmount(text), expected);
}

// order is the sign of left against right. An invalid side gives 0 as well, so only the ok flag
// tells it from a real tie.
void tst_DecimalAmount::compare_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("valid");
    QTest::newRow("equal with trailing zeros") << "12.5" << "12.50" << 0 << true;
    QTest::newRow("equal with leading zeros") << "007" << "7.000" << 0 << true;
    // Decimals compare place by place: 4 is below 5 in the first place, although 49 is larger than
    // 5 as a whole number.
    QTest::newRow("a hundredth below") << "12.49" << "12.5" << -1 << true;
    // The length of the whole part decides before its digits do; compared as plain text, "100"
    // would sort below "99.999999".
    QTest::newRow("more integer digits") << "100" << "99.999999" << 1 << true;
    // As doubles both sides would be 9007199254740992 and therefore equal, so the comparison has
    // to stay on the digits.
    QTest::newRow("beyond a double's digits") << "9007199254740993" << "9007199254740992" << 1 << true;
    QTest::newRow("a millionth apart") << "9007199254740993.000001" << "9007199254740993" << 1 << true;
    QTest::newRow("38 digits") << QString(38, QLatin1Char('9')) << QStringLiteral("1") + QString(37, QLatin1Char('0'))
                               << 1 << true;
    // Separators are accepted here, though parseDecimalAmount() refuses "1,000".
    QTest::newRow("grouped") << "1,234.5" << "1234.50" << 0 << true;
    QTest::newRow("not an amount") << "1e3" << "1000" << 0 << false;
    QTest::newRow("negative is no amount") << "-1" << "0" << 0 << false;
}

void tst_DecimalAmount::compare()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);
    QFETCH(bool, valid);
    // Starts as the opposite of the expected flag, so the check below passes only if the call
    // really writes to it.
    bool ok = !valid;
    QCOMPARE(compareDecimalAmounts(left, right, &ok), order);
    QCOMPARE(ok, valid);
    // Swapping the sides must flip the sign. This call also leaves out the flag, which shows that
    // it is optional.
    if (valid)
        QCOMPARE(compareDecimalAmounts(right, left), -order);
}

// scale is a minimum number of decimals: padding adds zeros but does not cut, so 12.345 stays
// whole at scale 2. With scale 0 a whole number gets no point.
void tst_DecimalAmount::pad_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << "3" << 2 << "3.00";
    QTest::newRow("one decimal") << "12.5" << 2 << "12.50";
    QTest::newRow("three decimals kept") << "12.345" << 2 << "12.345";
    QTest::newRow("no padding asked") << "7" << 0 << "7";
    QTest::newRow("not an amount") << "abc" << 2 << QString();
}

void tst_DecimalAmount::pad()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    // QTEST fetches the named column itself and compares with it, so the column type has to match
    // the result type.
    QTEST(padDecimalAmount(text, scale), "expected");
}

// The bytes are a bare JSON number, which may not start with extra zeros: 0007.25 has to become
// 7.25.
void tst_DecimalAmount::jsonLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole") << "30" << QByteArray("30");
    QTest::newRow("trailing zeros") << "12.50" << QByteArray("12.5");
    QTest::newRow("a fraction of zeros") << "12.000" << QByteArray("12");
    QTest::newRow("leading zeros") << "0007.25" << QByteArray("7.25");
    QTest::newRow("zero") << "0.0" << QByteArray("0");
    // A double cannot hold these 20 digits, so the literal has to be made from the text and not by
    // way of a QJsonValue.
    QTest::newRow("20 digits stay exact") << "12345678901234567890" << QByteArray("12345678901234567890");
    QTest::newRow("not an amount") << "1e3" << QByteArray();
    // Copied into a request body as it stands, this text would add a second member; it must give
    // no bytes at all.
    QTest::newRow("injection") << "1,\"x\":2" << QByteArray();
}

void tst_DecimalAmount::jsonLiteral()
{
    QFETCH(QString, text);
    QTEST(decimalAmountJsonLiteral(text), "expected");
}


// The second and third result columns start from the decimal column, not from the raw text.
// Reading drops leading zeros and a plus sign and resolves exponents, but keeps closing zeros: "
// 0012.3450 " reads as 12.3450.
void tst_DecimalAmount::decimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decimal"); // decimalTextOfText; empty: not a number
    QTest::addColumn<QString>("twoPlaces"); // roundDecimalText to two places
    QTest::addColumn<QString>("cut");       // truncateDecimalText to none
    QTest::newRow("plain") << "12.5" << "12.5" << "12.50" << "12";
    QTest::newRow("blanks and leading zeros") << " 0012.3450 " << "12.3450" << "12.35" << "12";
    // Away from zero means downwards for a negative value: -1.005 rounds to -1.01, while cutting
    // gives -1.
    QTest::newRow("half rounds away from zero") << "-1.005" << "-1.005" << "-1.01" << "-1";
    // Only the first dropped digit decides, and here it is 4. Rounding step by step from the right
    // would first make 2.005 and then 2.01.
    QTest::newRow("below the half") << "2.00499999" << "2.00499999" << "2.00" << "2";
    QTest::newRow("carry through nines") << "999.995" << "999.995" << "1000.00" << "999";
    QTest::newRow("plus sign") << "+7" << "7" << "7.00" << "7";
    QTest::newRow("no whole digits") << ".5" << "0.5" << "0.50" << "0";
    QTest::newRow("no fraction digits") << "5." << "5" << "5.00" << "5";
    QTest::newRow("exponent") << "1.25e3" << "1250" << "1250.00" << "1250";
    // The exponent moves the point four places left, to 0.0125; the third decimal 2 rounds down to
    // 0.01.
    QTest::newRow("negative exponent") << "125e-4" << "0.0125" << "0.01" << "0";
    QTest::newRow("rounds to zero without a sign") << "-0.001" << "-0.001" << "0.00" << "0";
    QTest::newRow("38 whole digits") << QString(38, QLatin1Char('9')) << QString(38, QLatin1Char('9'))
                                     << QString(38, QLatin1Char('9')) + ".00" << QString(38, QLatin1Char('9'));
    QTest::newRow("39 whole digits") << "1" + QString(38, QLatin1Char('0')) << "" << "" << "";
    // 1e38 has a single written digit but 39 whole digits once expanded, so the limit applies to
    // the expanded form.
    QTest::newRow("exponent beyond the bound") << "1e38" << "" << "" << "";
    QTest::newRow("words") << "twelve" << "" << "" << "";
    QTest::newRow("group separator") << "1,000" << "" << "" << "";
    QTest::newRow("hexadecimal") << "0x10" << "" << "" << "";
    QTest::newRow("lone sign") << "-" << "" << "" << "";
    QTest::newRow("infinity") << "inf" << "" << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void tst_DecimalAmount::decimalText()
{
    QFETCH(QString, text);
    QFETCH(QString, decimal);
    // The text read here feeds both helpers below, so in the refused rows they are given an empty
    // text and have to return an empty one.
    const QString read = decimalTextOfText(text);
    QCOMPARE(read, decimal);
    QTEST(roundDecimalText(read, 2), "twoPlaces");
    QTEST(truncateDecimalText(read, 0), "cut");
}

// Keep and Trim differ only in the closing zeros; the rounding is the same for both.
void tst_DecimalAmount::numberWithDecimals_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("fixed");   // DecimalZeros::Keep
    QTest::addColumn<QString>("trimmed"); // DecimalZeros::Trim
    // Rounded on the digits the number was written with, never through
    // floating point.
    QTest::newRow("0.1 + 0.2 to two") << QJsonValue(0.1 + 0.2) << 2 << "0.30" << "0.3";
    QTest::newRow("2.999 to two") << QJsonValue(2.999) << 2 << "3.00" << "3";
    QTest::newRow("1000 / 30 to two") << QJsonValue(1000.0 / 30.0) << 2 << "33.33" << "33.33";
    // The double for 1.005 is slightly below it, and rounding its binary value would give 1.00.
    // The written digits give 1.01.
    QTest::newRow("1.005 to two") << QJsonValue(1.005) << 2 << "1.01" << "1.01";
    QTest::newRow("0.1234567 to six") << QJsonValue(0.1234567) << 6 << "0.123457" << "0.123457";
    QTest::newRow("12.5 to two") << QJsonValue(12.5) << 2 << "12.50" << "12.5";
    // Above the limit parseDecimalAmount() sets for numbers, yet still printed here in plain
    // digits.
    QTest::newRow("1e16 to two") << QJsonValue(1e16) << 2 << "10000000000000000.00" << "10000000000000000";
    // Rounds to zero, and the minus must go with the lost digits so that no "-0.00" appears.
    QTest::newRow("-0.001 to two") << QJsonValue(-0.001) << 2 << "0.00" << "0";
    QTest::newRow("-12.345 to two") << QJsonValue(-12.345) << 2 << "-12.35" << "-12.35";
    // The smallest positive double, with its first digit 324 places behind the point; it has to
    // come out as a plain zero.
    QTest::newRow("tiniest number") << QJsonValue(5e-324) << 2 << "0.00" << "0";
    QTest::newRow("1e38 is beyond what is shown") << QJsonValue(1e38) << 2 << "" << "";
    // Only JSON numbers are taken here, while parseDecimalAmount() reads strings too.
    QTest::newRow("text is not a number here") << QJsonValue("12.5") << 2 << "" << "";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 2 << "" << "";
}

void tst_DecimalAmount::numberWithDecimals()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, decimals);
    QTEST(jsonNumberText(value, decimals, DecimalZeros::Keep), "fixed");
    QTEST(jsonNumberText(value, decimals, DecimalZeros::Trim), "trimmed");
}

// No application object is created, as these tests need no event loop. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(tst_DecimalAmount)
#include "tst_decimalamount.moc"
