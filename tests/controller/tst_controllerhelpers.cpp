// The free helpers (JSON values, sizes, times, URLs, file copy, data root) and
// the controller's shared status, error, clipboard and link members.
#include "json/jsoninteger.h"
#include "controller/utilities.h"
#include "controllertestsupport.h"
#include "platform/fakehardwareprobe.h"
#include "platform/fakeshell.h"
#include "platform/packagedinstall.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <limits>

// Runs the free helper functions over tables of input and expected output, then drives single
// LauncherController members and counts the signals they cause. Converters with an output argument
// start from the marker -777, which shows whether a refusal wrote to it. Hardware facts, browser
// launches and the install kind come from fakes or overrides that apply to the whole process, so
// tests must undo them before they end. Order matters in one place: the packaged data root is
// fixed at its first use, so the test that checks its location has to run before the others that
// ask for it.
class tst_ControllerHelpers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void boundedInteger_data();
    void boundedInteger();
    void numberOrDigits_data();
    void numberOrDigits();
    void fieldRules_data();
    void fieldRules();
    void secondsToMilliseconds_data();
    void secondsToMilliseconds();
    void boundedReal_data();
    void boundedReal();
    void jsonBool_data();
    void jsonBool();
    void jsonString_data();
    void jsonString();
    void jsonDisplayText_data();
    void jsonDisplayText();
    void byteSize_data();
    void byteSize();
    void serverDateTime_data();
    void serverDateTime();
    void httpsUrl_data();
    void httpsUrl();
    void localPath_data();
    void localPath();
    void copyNewerFilesReplacesOnlyOlderTargets();
    void copyNewerFilesWalksNestedFolders();
    void copyNewerFilesWithoutSource();
    void packagedDataRootIsCreatedOnce();
    void dataRootOfAPlainInstall();
    void dataRootOfAPackagedInstall();
    void deviceIdentity_data();
    void deviceIdentity();
    void clientInfoFollowsTheSystemCheck();

    void setBusyKeepsStatusWhenEmpty();
    void setErrorTextTrims();
    void clearErrorOnlySignalsAChange();
    void copyText();
    void openExternalUrl_data();
    void openExternalUrl();
    void openOfficialWebsite();
    void browserThatDoesNotOpenIsReported_data();
    void browserThatDoesNotOpenIsReported();

private:
    QTemporaryDir m_settingsFolder;
};

// Controllers built in launcher mode read settings, so the redirection must be in place before the
// first one exists. A failure here skips the whole class.
void tst_ControllerHelpers::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
}

// The strict reader takes JSON numbers only: whole, finite and within both bounds. Rows that are
// refused carry 0 as result, which the test ignores.
void tst_ControllerHelpers::boundedInteger_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("result");

    const qint64 lowest = std::numeric_limits<qint64>::min();
    const qint64 highest = std::numeric_limits<qint64>::max();
    QTest::newRow("3 in 0..10") << QJsonValue(3) << qint64(0) << qint64(10) << true << qint64(3);
    QTest::newRow("3.5") << QJsonValue(3.5) << qint64(0) << qint64(10) << false << qint64(0);
    QTest::newRow("11 above") << QJsonValue(11) << qint64(0) << qint64(10) << false << qint64(0);
    QTest::newRow("-1 below") << QJsonValue(-1) << qint64(0) << qint64(10) << false << qint64(0);
    QTest::newRow("upper bound") << QJsonValue(10) << qint64(0) << qint64(10) << true << qint64(10);
    QTest::newRow("lower bound") << QJsonValue(0) << qint64(0) << qint64(10) << true << qint64(0);
    // A double can hold minus zero. It has to come out as plain 0 and pass a lower bound of 0.
    QTest::newRow("negative zero") << QJsonValue(-0.0) << qint64(0) << qint64(10) << true << qint64(0);
    // Text is refused here even when it holds only digits. jsonNumberOrDigitsToBoundedInteger is
    // the variant that accepts it.
    QTest::newRow("digits in a string") << QJsonValue(QStringLiteral("3")) << qint64(0) << qint64(10) << false
                                        << qint64(0);
    QTest::newRow("bool") << QJsonValue(true) << qint64(0) << qint64(10) << false << qint64(0);
    QTest::newRow("null") << QJsonValue() << qint64(0) << qint64(10) << false << qint64(0);
    QTest::newRow("array") << QJsonValue(QJsonArray{3}) << qint64(0) << qint64(10) << false << qint64(0);
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << qint64(0) << qint64(10) << false
                               << qint64(0);
    QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << lowest << highest << false
                              << qint64(0);
    // The largest qint64 is 2^63 - 1, which becomes 2^63 when turned into a double. Comparing as
    // doubles would therefore accept 2^63, a value the integer cannot hold.
    QTest::newRow("2^63 in the widest range") << QJsonValue(9223372036854775808.0) << lowest << highest << false
                                              << qint64(0);
    QTest::newRow("-2^53 in the widest range") << QJsonValue(-9007199254740992.0) << lowest << highest << true
                                               << qint64(-9007199254740992LL);
    // A range may lie entirely below zero; nothing in the reader may assume a minimum of 0.
    QTest::newRow("negative range") << QJsonValue(-5) << qint64(-10) << qint64(-1) << true << qint64(-5);
    // A bound that is no exact double (2^62 - 1 reads as 2^62): compared as
    // whole numbers, 2^62 stays outside.
    QTest::newRow("2^62 above a bound of 2^62 - 1") << QJsonValue(4611686018427387904.0) << qint64(0)
                                                 << qint64(4611686018427387903LL) << false << qint64(0);
}

void tst_ControllerHelpers::boundedInteger()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    QFETCH(bool, accepted);
    QFETCH(qint64, result);

    // No row expects -777 as a result, so finding it afterwards proves that the function did not
    // write.
    qint64 out = -777;
    QCOMPARE(jsonToBoundedInteger(value, minimum, maximum, out), accepted);
    // A refusal leaves the output untouched.
    QCOMPARE(out, accepted ? result : qint64(-777));
}

// Accepts JSON numbers as before and also text made of digits with an optional minus. Blanks
// around the text are ignored, but any other notation is refused.
void tst_ControllerHelpers::numberOrDigits_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("result");

    QTest::newRow("number") << QJsonValue(12) << qint64(0) << qint64(100) << true << qint64(12);
    QTest::newRow("digits") << QJsonValue("12") << qint64(0) << qint64(100) << true << qint64(12);
    QTest::newRow("digits with blanks") << QJsonValue(" 12 ") << qint64(0) << qint64(100) << true << qint64(12);
    QTest::newRow("minus digits") << QJsonValue("-7") << qint64(-10) << qint64(100) << true << qint64(-7);
    QTest::newRow("digits above the range") << QJsonValue("101") << qint64(0) << qint64(100) << false << qint64(0);
    // This value is far above 2^53, so it survives only if the text is parsed as an integer. A
    // detour through double would turn it into 2^63 and out of range.
    QTest::newRow("19 digits") << QJsonValue("9223372036854775807") << qint64(0)
                               << std::numeric_limits<qint64>::max() << true << std::numeric_limits<qint64>::max();
    // One more than the row above: the digits look fine, but the value no longer fits and must be
    // refused instead of wrapping to a negative number.
    QTest::newRow("beyond 64 bits") << QJsonValue("9223372036854775808") << qint64(0)
                                    << std::numeric_limits<qint64>::max() << false << qint64(0);
    // Refused although its value is 1: the text may have at most 19 digits, and leading zeros
    // count.
    QTest::newRow("20 digits") << QJsonValue("00000000000000000001") << qint64(0) << qint64(100) << false << qint64(0);
    QTest::newRow("a fraction in text") << QJsonValue("1.5") << qint64(0) << qint64(100) << false << qint64(0);
    // A plus sign, an exponent and a hexadecimal prefix are number notations for other parsers,
    // but not digits, so this reader refuses all three.
    QTest::newRow("plus sign") << QJsonValue("+5") << qint64(0) << qint64(100) << false << qint64(0);
    QTest::newRow("exponent") << QJsonValue("1e3") << qint64(0) << qint64(10000) << false << qint64(0);
    QTest::newRow("hexadecimal") << QJsonValue("0x10") << qint64(0) << qint64(100) << false << qint64(0);
    QTest::newRow("empty") << QJsonValue("") << qint64(0) << qint64(100) << false << qint64(0);
    QTest::newRow("a lone minus") << QJsonValue("-") << qint64(-10) << qint64(100) << false << qint64(0);
    QTest::newRow("1e300") << QJsonValue(1e300) << std::numeric_limits<qint64>::min()
                           << std::numeric_limits<qint64>::max() << false << qint64(0);
    // -2^63 is an exact double and fits into qint64, so only the range check can refuse it. It is
    // the edge where a careless conversion or negation would overflow.
    QTest::newRow("-2^63 as a number") << QJsonValue(-9223372036854775808.0) << qint64(1)
                                       << qint64(std::numeric_limits<int>::max()) << false << qint64(0);
    QTest::newRow("a fraction") << QJsonValue(2.5) << qint64(0) << qint64(100) << false << qint64(0);
    // Both bounds belong to the range, as digits and as a number.
    QTest::newRow("digits at the lower bound") << QJsonValue("1") << qint64(1) << qint64(100) << true << qint64(1);
    QTest::newRow("number at the lower bound") << QJsonValue(1) << qint64(1) << qint64(100) << true << qint64(1);
    QTest::newRow("digits below the lower bound") << QJsonValue("0") << qint64(1) << qint64(100) << false << qint64(0);
    QTest::newRow("number below the lower bound") << QJsonValue(0) << qint64(1) << qint64(100) << false << qint64(0);
    QTest::newRow("digits at the upper bound") << QJsonValue("100") << qint64(1) << qint64(100) << true << qint64(100);
    QTest::newRow("number at the upper bound") << QJsonValue(100) << qint64(1) << qint64(100) << true << qint64(100);
    QTest::newRow("digits at a lower bound of 0") << QJsonValue("0") << qint64(0) << qint64(100) << true << qint64(0);
    QTest::newRow("digits at a negative lower bound") << QJsonValue("-10") << qint64(-10) << qint64(10) << true
                                                      << qint64(-10);
    QTest::newRow("digits below a negative lower bound") << QJsonValue("-11") << qint64(-10) << qint64(10) << false
                                                         << qint64(0);
    // The lowest 64-bit value has no positive counterpart, so reading the digits first and
    // negating them afterwards would overflow. It has to be read with its sign.
    QTest::newRow("digits at the lowest 64-bit bound")
        << QJsonValue("-9223372036854775808") << std::numeric_limits<qint64>::min()
        << std::numeric_limits<qint64>::max() << true << std::numeric_limits<qint64>::min();
}

// Runs both forms of the function on the same row, so they cannot drift apart: one reports success
// and fills an output, the other returns the fallback -5 on refusal.
void tst_ControllerHelpers::numberOrDigits()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    QFETCH(bool, accepted);
    QFETCH(qint64, result);
    qint64 out = -777;
    QCOMPARE(jsonNumberOrDigitsToBoundedInteger(value, minimum, maximum, out), accepted);
    QCOMPARE(out, accepted ? result : qint64(-777));
    QCOMPARE(jsonNumberOrDigitsOr(value, minimum, maximum, -5), accepted ? result : qint64(-5));
}

// Exercises the configurable reader. One rule says what happens to a fraction, an optional second
// one says which text counts as a number, and the outcome is read, missing or refused.
void tst_ControllerHelpers::fieldRules_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<int>("rules");
    QTest::addColumn<QString>("outcome"); // "read", "missing" or "refused"
    QTest::addColumn<qint64>("result");

    // The flags are held as int so that they can be combined with | in a plain int column. The
    // test turns them back with Rules::fromInt.
    const int whole = JsonNumber::Whole;
    const int truncate = JsonNumber::TruncateFraction;
    const int round = JsonNumber::RoundFraction;
    const int digits = JsonNumber::DigitText;
    const int text = JsonNumber::NumberText;
    const qint64 big = kJsonExactIntegerMax;
    QTest::newRow("fraction refused") << QJsonValue(7200.5) << qint64(0) << big << whole << "refused" << qint64(0);
    QTest::newRow("fraction cut off") << QJsonValue(7200.5) << qint64(0) << big << truncate << "read" << qint64(7200);
    // Cutting goes toward zero, so -2.5 gives -2. Rounding down would give -3.
    QTest::newRow("negative fraction cut toward zero") << QJsonValue(-2.5) << -big << big << truncate << "read"
                                                      << qint64(-2);
    // Halves move away from zero on both sides: 2.5 gives 3 here and -2.5 gives -3 in the next
    // row.
    QTest::newRow("half rounds away from zero") << QJsonValue(2.5) << -big << big << round << "read" << qint64(3);
    QTest::newRow("negative half rounds away from zero") << QJsonValue(-2.5) << -big << big << round << "read"
                                                         << qint64(-3);
    QTest::newRow("2.4 rounds down") << QJsonValue(2.4) << -big << big << round << "read" << qint64(2);
    QTest::newRow("digits refused without a text rule") << QJsonValue("12") << qint64(0) << big << whole << "refused"
                                                        << qint64(0);
    QTest::newRow("digits as text") << QJsonValue(" 12 ") << qint64(0) << big << (whole | digits) << "read"
                                    << qint64(12);
    QTest::newRow("digit text at the lower bound") << QJsonValue("0") << qint64(0) << big << (whole | digits) << "read"
                                                   << qint64(0);
    QTest::newRow("digit text below the bound") << QJsonValue("-1") << qint64(0) << big << (whole | digits)
                                                << "refused" << qint64(0);
    // The digit rule describes the text itself, so "7200.5" is refused even though fractions may
    // be cut off. Text with a fraction needs the number rule, as two rows further down.
    QTest::newRow("fraction in digit text") << QJsonValue("7200.5") << qint64(0) << big << (truncate | digits)
                                            << "refused" << qint64(0);
    QTest::newRow("number text cut off") << QJsonValue(" 7200.5 ") << qint64(0) << big << (truncate | text) << "read"
                                         << qint64(7200);
    QTest::newRow("number text rounded") << QJsonValue("-2.5") << -big << big << (round | text) << "read" << qint64(-3);
    QTest::newRow("number text with a fraction, whole only") << QJsonValue("7200.5") << qint64(0) << big
                                                             << (whole | text) << "refused" << qint64(0);
    // What counts is the value, not the spelling: "12.000" has no fraction left and passes the
    // whole-number rule.
    QTest::newRow("number text 12.000") << QJsonValue("12.000") << qint64(0) << big << (whole | text) << "read"
                                        << qint64(12);
    QTest::newRow("number text with an exponent") << QJsonValue("1e3") << qint64(0) << big << (whole | text) << "read"
                                                  << qint64(1000);
    QTest::newRow("number text with a plus sign") << QJsonValue("+5") << qint64(0) << big << (whole | text) << "read"
                                                  << qint64(5);
    // About 10^20, well past 2^63. The size has to be checked before the conversion, because
    // converting such a double to an integer is undefined in C++.
    QTest::newRow("number text beyond 64 bits") << QJsonValue("99999999999999999999.5") << qint64(0)
                                                << std::numeric_limits<qint64>::max() << (truncate | text) << "refused"
                                                << qint64(0);
    QTest::newRow("words") << QJsonValue("twelve") << qint64(0) << big << (truncate | text) << "refused" << qint64(0);
    QTest::newRow("empty text") << QJsonValue("") << qint64(0) << big << (truncate | text) << "refused" << qint64(0);
    // Null and an absent field are both "missing", which callers can treat differently from a
    // value that is present but unusable.
    QTest::newRow("null is missing") << QJsonValue(QJsonValue::Null) << qint64(0) << big << truncate << "missing"
                                     << qint64(0);
    QTest::newRow("absent is missing") << QJsonValue(QJsonValue::Undefined) << qint64(0) << big << truncate
                                       << "missing" << qint64(0);
    QTest::newRow("bool refused") << QJsonValue(true) << qint64(0) << big << (truncate | text) << "refused"
                                  << qint64(0);
    QTest::newRow("1e300 refused, never cut") << QJsonValue(1e300) << std::numeric_limits<qint64>::min()
                                              << std::numeric_limits<qint64>::max() << truncate << "refused"
                                              << qint64(0);
    // The range is checked after the fraction is removed: 0.5 becomes 0, which is below the
    // minimum of 1.
    QTest::newRow("cut off below the range") << QJsonValue(0.5) << qint64(1) << big << truncate << "refused"
                                             << qint64(0);
    QTest::newRow("above the range, never clamped") << QJsonValue(11.2) << qint64(0) << qint64(10) << truncate
                                                    << "refused" << qint64(0);
    // The same order lets 10.9 through with a maximum of 10, because it is cut to 10 first. In the
    // row above, 11.2 becomes 11 and stays outside.
    QTest::newRow("upper bound") << QJsonValue(10.9) << qint64(0) << qint64(10) << truncate << "read" << qint64(10);
}

void tst_ControllerHelpers::fieldRules()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);
    QFETCH(int, rules);
    QFETCH(QString, outcome);
    QFETCH(qint64, result);
    const JsonRead<qint64> read = readJsonInteger(value, minimum, maximum, JsonNumber::Rules::fromInt(rules));
    // Exactly one of the three states may be true for a row, so each is compared with the outcome
    // word rather than only the expected one.
    QCOMPARE(read.isRead(), outcome == QLatin1String("read"));
    QCOMPARE(read.isMissing(), outcome == QLatin1String("missing"));
    QCOMPARE(read.isRefused(), outcome == QLatin1String("refused"));
    QCOMPARE(read.valueOr(-5), read.isRead() ? result : qint64(-5));
    // Absence and refusal each take their own fallback.
    QCOMPARE(read.valueOr(-1, -2), read.isRead() ? result : (read.isMissing() ? qint64(-1) : qint64(-2)));
}

// Server times arrive in seconds and are kept in milliseconds. Zero and negative values are
// refused, as is text, even when it holds a proper number.
void tst_ControllerHelpers::secondsToMilliseconds_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("milliseconds");
    QTest::newRow("whole seconds") << QJsonValue(1700000000) << true << qint64(1700000000000LL);
    // 1.2345 s is 1234.5 ms; the rest below one millisecond is cut off, giving 1234.
    QTest::newRow("a fraction keeps its milliseconds") << QJsonValue(1.2345) << true << qint64(1234);
    // The last second of the year 9999 in UTC. One second more, in the next row, is refused.
    QTest::newRow("end of year 9999") << QJsonValue(253402300799.0) << true << qint64(253402300799000LL);
    QTest::newRow("after year 9999") << QJsonValue(253402300800.0) << false << qint64(0);
    QTest::newRow("1e300") << QJsonValue(1e300) << false << qint64(0);
    QTest::newRow("zero") << QJsonValue(0) << false << qint64(0);
    QTest::newRow("negative") << QJsonValue(-5) << false << qint64(0);
    QTest::newRow("text") << QJsonValue("1700000000") << false << qint64(0);
}

void tst_ControllerHelpers::secondsToMilliseconds()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);
    QFETCH(qint64, milliseconds);
    qint64 out = -777;
    // The limit passed in is the largest qint64, so the refusal after year 9999 has to come from
    // the function itself and not from the caller's bound.
    QCOMPARE(jsonSecondsToMilliseconds(value, std::numeric_limits<qint64>::max(), out), accepted);
    QCOMPARE(out, accepted ? milliseconds : qint64(-777));
}

// Reads a real number within 0..5, both ends included. The fallback -1 lies outside that range, so
// it cannot be mistaken for a value that was read.
void tst_ControllerHelpers::boundedReal_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("inside") << QJsonValue(4.5) << 4.5;
    QTest::newRow("bound") << QJsonValue(5.0) << 5.0;
    QTest::newRow("above") << QJsonValue(5.5) << -1.0;
    QTest::newRow("1e300") << QJsonValue(1e300) << -1.0;
    QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << -1.0;
    QTest::newRow("text") << QJsonValue("4") << -1.0;
}

void tst_ControllerHelpers::boundedReal()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, expected);
    QCOMPARE(jsonRealOr(value, 0.0, 5.0, -1.0), expected);
}

// Rows use the opposite default wherever a value is understood, so a result that merely repeats
// the default is noticed.
void tst_ControllerHelpers::jsonBool_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QJsonValue(true) << false << true;
    QTest::newRow("false") << QJsonValue(false) << true << false;
    // Text is compared without surrounding blanks and without regard to case. Only true, false, 1
    // and 0 are understood.
    QTest::newRow("TRUE with blanks") << QJsonValue(QStringLiteral("  TRUE ")) << false << true;
    QTest::newRow("False") << QJsonValue(QStringLiteral("False")) << true << false;
    QTest::newRow("string 1") << QJsonValue(QStringLiteral("1")) << false << true;
    QTest::newRow("string 0") << QJsonValue(QStringLiteral(" 0")) << true << false;
    // Unknown words keep the default. One row with default false and one with true are needed,
    // since either alone could also mean that "yes" has a fixed meaning.
    QTest::newRow("yes is unknown") << QJsonValue(QStringLiteral("yes")) << false << false;
    QTest::newRow("yes keeps true default") << QJsonValue(QStringLiteral("yes")) << true << true;
    QTest::newRow("01 is unknown") << QJsonValue(QStringLiteral("01")) << true << true;
    QTest::newRow("empty string") << QJsonValue(QString()) << true << true;
    // Numbers are read as 32-bit integers first, and a value that does not convert counts as 0. So
    // 2.5 gives false even with a default of true, and 5000000000 does the same further down.
    QTest::newRow("2.5 reads as 0") << QJsonValue(2.5) << true << false;
    QTest::newRow("-3") << QJsonValue(-3) << false << true;
    QTest::newRow("0") << QJsonValue(0) << true << false;
    QTest::newRow("beyond 32 bits reads as 0") << QJsonValue(5000000000.0) << true << false;
    QTest::newRow("null") << QJsonValue() << true << true;
    QTest::newRow("object") << QJsonValue(QJsonObject{}) << false << false;
}

void tst_ControllerHelpers::jsonBool()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, defaultValue);
    // QTEST fetches the named column itself and compares it with the result, so "expected" needs
    // no QFETCH.
    QTEST(jsonValueToBool(value, defaultValue), "expected");
}

// Intended for ids and similar whole numbers: a fraction or a number out of range turns into "0",
// whereas bool and null give an empty string.
void tst_ControllerHelpers::jsonString_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("42") << QJsonValue(42) << "42";
    QTest::newRow("2.5") << QJsonValue(2.5) << "0";
    QTest::newRow("negative") << QJsonValue(-17) << "-17";
    // 2^53 has 16 digits. Common double formatting would switch to an exponent or lose digits
    // here, so whole numbers must be printed as integers.
    QTest::newRow("large whole") << QJsonValue(9007199254740992.0) << "9007199254740992";
    QTest::newRow("out of range") << QJsonValue(1e300) << "0";
    QTest::newRow("blanks kept") << QJsonValue(QStringLiteral("  x ")) << "  x ";
    QTest::newRow("bool") << QJsonValue(true) << "";
    QTest::newRow("null") << QJsonValue() << "";
}

void tst_ControllerHelpers::jsonString()
{
    QFETCH(QJsonValue, value);
    QTEST(jsonValueToString(value), "expected");
}

// Unlike jsonValueToString, this form keeps up to two decimals for people to read, and returns an
// empty string for anything that is neither text nor a number it can show.
void tst_ControllerHelpers::jsonDisplayText_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("10") << QJsonValue(10) << "10";
    QTest::newRow("0.1") << QJsonValue(0.1) << "0.1";
    QTest::newRow("12.50") << QJsonValue(12.5) << "12.5";
    QTest::newRow("3") << QJsonValue(3) << "3";
    // Two decimals, rounded on the number's own digits (halves away from
    // zero), then trailing zeros and point removed.
    QTest::newRow("0.001") << QJsonValue(0.001) << "0";
    QTest::newRow("2.346") << QJsonValue(2.346) << "2.35";
    QTest::newRow("2.345 as written") << QJsonValue(2.345) << "2.35";
    // The stored double is slightly below 1.005, so rounding its binary value would give 1.00.
    // Rounding the shortest decimal digits, 1.005, gives 1.01.
    QTest::newRow("1.005 as written") << QJsonValue(1.005) << "1.01";
    // The sum is held as 0.30000000000000004. It rounds to 0.30, and removing the trailing zero
    // leaves 0.3.
    QTest::newRow("0.1 + 0.2") << QJsonValue(0.1 + 0.2) << "0.3";
    QTest::newRow("eight decimals") << QJsonValue(1.23456789) << "1.23";
    QTest::newRow("10.000000000000002") << QJsonValue(10.000000000000002) << "10";
    // The carry runs through the point: 9.999 becomes 10.00, and then the zeros after the point
    // go, but not the one before it.
    QTest::newRow("9.999 carries") << QJsonValue(9.999) << "10";
    QTest::newRow("1e16") << QJsonValue(1e16) << "10000000000000000";
    QTest::newRow("negative") << QJsonValue(-12.5) << "-12.5";
    // The result rounds to zero, and the minus sign has to go with it, or the text would read
    // "-0".
    QTest::newRow("negative rounding to zero") << QJsonValue(-0.001) << "0";
    QTest::newRow("seven decimals") << QJsonValue(0.1234567) << "0.12";
    QTest::newRow("1e300 is beyond what is shown") << QJsonValue(1e300) << "";
    QTest::newRow("largest exact number") << QJsonValue(9007199254740991.0) << "9007199254740991";
    // Trailing zeros may be removed only after a decimal point. Without that condition 100 would
    // shrink to 1.
    QTest::newRow("100 keeps its zeros") << QJsonValue(100) << "100";
    // Text is only trimmed, never parsed, so "7.0" keeps its zero while the number 7.0 would show
    // as "7".
    QTest::newRow("string 7.0 with blanks") << QJsonValue(QStringLiteral(" 7.0 ")) << "7.0";
    QTest::newRow("bool") << QJsonValue(false) << "";
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << "";
}

void tst_ControllerHelpers::jsonDisplayText()
{
    QFETCH(QJsonValue, value);
    QTEST(jsonValueToDisplayText(value), "expected");
}

// Units step by 1024 and everything above plain bytes has one decimal. A negative size stands for
// an unknown one.
void tst_ControllerHelpers::byteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative") << qint64(-1) << "未知大小";
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, and 1023.999 KB then rounds to 1024.0 KB.
    QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    // The first factor is qint64 so that the whole product is calculated in 64 bits; 3221225472
    // does not fit into an int.
    QTest::newRow("3 GiB") << qint64(3) * 1024 * 1024 * 1024 << "3.0 GB";
    // GB is the largest unit, so 5 × 1024 = 5120 GB instead of a change to TB.
    QTest::newRow("5 TiB stays in GB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120.0 GB";
}

void tst_ControllerHelpers::byteSize()
{
    QFETCH(qint64, bytes);
    QTEST(formatByteSize(bytes), "expected");
}

void tst_ControllerHelpers::serverDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // All three readable rows name this same instant, so one value serves for every notation.
    const QDateTime utc(QDate(2024, 3, 5), QTime(6, 7, 8), QTimeZone::UTC);
    QTest::newRow("ISO with Z") << "2024-03-05T06:07:08Z" << utc;
    // 14:07:08 at eight hours ahead of UTC is 06:07:08 UTC, so the offset has to be subtracted and
    // not dropped.
    QTest::newRow("ISO with offset") << "2024-03-05T14:07:08+08:00" << utc;
    QTest::newRow("plain text read as UTC") << "2024-03-05 06:07:08" << utc;
    QTest::newRow("unparsable") << "next tuesday" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void tst_ControllerHelpers::serverDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = parseServerDateTime(text);
    QCOMPARE(parsed.isValid(), expected.isValid());
    // Two invalid times have nothing more to compare, and the checks below would be meaningless
    // for them.
    if (!expected.isValid())
        return;
    QCOMPARE(parsed.toUTC(), expected);
    // Leaves out the row with an offset, whose parsed time may keep that offset and so show
    // another clock time for the same instant.
    if (text.endsWith(QLatin1Char('Z')) || !text.contains(QLatin1Char('T'))) {
        // Both forms carry UTC itself, not a local time that happens to match.
        QCOMPARE(parsed.timeSpec(), Qt::UTC);
        QCOMPARE(parsed.time(), expected.time());
    }
}

// The result begins with https, has no surrounding blanks and no slashes at the end. The spelling
// of the host is left alone.
void tst_ControllerHelpers::httpsUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper-case http, path, slashes") << "HTTP://Example.com/apps/tool///"
                                                    << "https://Example.com/apps/tool";
    QTest::newRow("https kept") << "https://a.example/x" << "https://a.example/x";
    QTest::newRow("no scheme") << "  host.example/  " << "https://host.example";
    // Only http and https are recognised as schemes. Other input is treated as a bare host and
    // gets the prefix in front, which does not make a usable address.
    QTest::newRow("ftp keeps its scheme text") << "ftp://files.example" << "https://ftp://files.example";
    // Empty input gives the bare prefix, so a non-empty result does not mean that a host was
    // given.
    QTest::newRow("empty") << "" << "https://";
}

void tst_ControllerHelpers::httpsUrl()
{
    QFETCH(QString, text);
    QTEST(normalizeHttpsUrl(text), "expected");
}

// File URLs become cleaned local paths, while other valid URLs come back as decoded text. Empty
// and invalid ones give an empty string.
void tst_ControllerHelpers::localPath_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    // "models/.." cancels out and "./" is dropped, leaving /tmp/icons/a.png.
    QTest::newRow("file URL with parent segments") << QUrl(QStringLiteral("file:///tmp/models/../icons/./a.png"))
                                                   << "/tmp/icons/a.png";
    QTest::newRow("encoded blank") << QUrl(QStringLiteral("file:///tmp/my%20model.glb")) << "/tmp/my model.glb";
    QTest::newRow("https decoded") << QUrl(QStringLiteral("https://example.com/a%20b")) << "https://example.com/a b";
    QTest::newRow("empty") << QUrl() << "";
    // A blank is not allowed in a host name. Strict mode is needed for the case, as it keeps QUrl
    // from trying to repair the input.
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.com"), QUrl::StrictMode) << "";
}

void tst_ControllerHelpers::localPath()
{
    QFETCH(QUrl, url);
    QTEST(localPathFromUrl(url), "expected");
}

namespace {

// Creates a file with given content and modification time, including its parent folders. Returns
// false as soon as a step fails, so tests wrap it in QVERIFY.
bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // The time is set after closing and reopening, because writing buffered bytes later would move
    // it to now. ReadWrite is used since WriteOnly alone would empty the file again.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A file that cannot be opened reads as empty, the same as an empty file. The tests therefore
// expect non-empty content wherever a file has to exist.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each file name stands for one relation between source and target, and the content tells which
// side won. Files with equal times keep the target, so a repeated run has nothing to copy.
void tst_ControllerHelpers::copyNewerFilesReplacesOnlyOlderTargets()
{
    QTemporaryDir folder;
    const QString source = folder.filePath("source");
    const QString target = folder.filePath("target");
    // Both times lie in the past and a whole day apart, so coarse file system timestamps cannot
    // make them equal.
    const QDateTime older = QDateTime::currentDateTimeUtc().addDays(-2);
    const QDateTime newer = QDateTime::currentDateTimeUtc().addDays(-1);

    QVERIFY(writeFile(source + "/same.txt", "source", older));
    QVERIFY(writeFile(target + "/same.txt", "target", older));
    QVERIFY(writeFile(source + "/newer.txt", "source", newer));
    QVERIFY(writeFile(target + "/newer.txt", "target", older));
    QVERIFY(writeFile(source + "/older.txt", "source", older));
    QVERIFY(writeFile(target + "/older.txt", "target", newer));
    QVERIFY(writeFile(source + "/missing.txt", "source", older));
    // Hidden files are left out of the copy, which the last check confirms by its absence in the
    // target.
    QVERIFY(writeFile(source + "/.hidden", "source", older));
    // Exists only in the target and has to stay: the copy adds and replaces, but never removes.
    QVERIFY(writeFile(target + "/extra.txt", "target", older));

    copyNewerFiles(source, target);

    QCOMPARE(readFile(target + "/same.txt"), QByteArray("target"));
    QCOMPARE(readFile(target + "/newer.txt"), QByteArray("source"));
    QCOMPARE(readFile(target + "/older.txt"), QByteArray("target"));
    QCOMPARE(readFile(target + "/missing.txt"), QByteArray("source"));
    QCOMPARE(readFile(target + "/extra.txt"), QByteArray("target"));
    QVERIFY(!QFileInfo::exists(target + "/.hidden"));
}

// The target's parent folder "data" does not exist either, so the copy must create the whole path,
// and at every level below it as well.
void tst_ControllerHelpers::copyNewerFilesWalksNestedFolders()
{
    QTemporaryDir folder;
    const QString source = folder.filePath("LumvexTarsenn");
    const QString target = folder.filePath("data/LumvexTarsenn");
    const QDateTime time = QDateTime::currentDateTimeUtc().addDays(-1);
    QVERIFY(writeFile(source + "/index.html", "<html>", time));
    QVERIFY(writeFile(source + "/Build/Lumvex.loader.js", "loader", time));
    QVERIFY(writeFile(source + "/Build/deep/er/file.bin", "bin", time));

    copyNewerFiles(source, target);

    QCOMPARE(readFile(target + "/index.html"), QByteArray("<html>"));
    QCOMPARE(readFile(target + "/Build/Lumvex.loader.js"), QByteArray("loader"));
    QCOMPARE(readFile(target + "/Build/deep/er/file.bin"), QByteArray("bin"));
}

// A missing source is not an error, and it must not leave an empty target folder behind.
void tst_ControllerHelpers::copyNewerFilesWithoutSource()
{
    QTemporaryDir folder;
    const QString target = folder.filePath("target");
    copyNewerFiles(folder.filePath("absent"), target);
    QVERIFY(!QFileInfo::exists(target));
}

// The data root is calculated once and then remembered. This test has to be the first caller in
// the process, otherwise it would see the folder of an earlier one.
void tst_ControllerHelpers::packagedDataRootIsCreatedOnce()
{
    QTemporaryDir dataHome;
    // On Linux the standard data location follows this variable, so the test writes to a temporary
    // folder instead of the user's own.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QString root = packagedDataRoot();
    QCOMPARE(root, QDir(dataHome.path()).filePath("Tarsenn"));
    QVERIFY(QFileInfo(root).isDir());

    // Fixed on first use for the life of the process.
    QTemporaryDir otherHome;
    qputenv("XDG_DATA_HOME", otherHome.path().toLocal8Bit());
    // The variable now points elsewhere, yet the answer stays. Paths built from the root earlier
    // would otherwise no longer match those built later.
    QCOMPARE(packagedDataRoot(), root);
    qunsetenv("XDG_DATA_HOME");
}

// A plain install keeps its data next to the program, with downloads in the subfolder "dow".
void tst_ControllerHelpers::dataRootOfAPlainInstall()
{
    LauncherController controller(nullptr, nullptr, true);
    QVERIFY(!controller.packagedInstall());
    QCOMPARE(controller.dataRootPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(controller.downloadDirectory(), QDir(QCoreApplication::applicationDirPath()).filePath("dow"));
}

void tst_ControllerHelpers::dataRootOfAPackagedInstall()
{
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    // The override applies to the whole process and must be set before the controller is built,
    // which is why it is paired with the reset below.
    PackagedInstall::setOverride(true);
    LauncherController controller(nullptr, nullptr, true);
    const bool packaged = controller.packagedInstall();
    const QString root = controller.dataRootPath();
    // The answers are copied into locals first and checked only after the reset. A failing check
    // returns at once and would otherwise leave later tests running as a packaged install.
    PackagedInstall::setOverride(std::nullopt);
    qunsetenv("XDG_DATA_HOME");

    QVERIFY(packaged);
    // Compares with the function and not with the temporary folder, because the root was already
    // fixed by packagedDataRootIsCreatedOnce.
    QCOMPARE(root, packagedDataRoot());
    QVERIFY(root != QCoreApplication::applicationDirPath());
}

// The column "hashed" holds the text expected in front of the fixed suffix, so the test can
// calculate the id without using the controller's code.
void tst_ControllerHelpers::deviceIdentity_data()
{
    QTest::addColumn<QByteArray>("machineId");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QByteArray>("hashed");
    QTest::addColumn<QString>("name");

    QTest::newRow("machine id and both names")
        << QByteArray("4c4c4544-0042") << " desk-7 " << " Debian GNU/Linux 13 " << QByteArray("4c4c4544-0042")
        << QStringLiteral("desk-7 · Debian GNU/Linux 13");
    // A product name of blanks counts as missing, and then the separator goes too. The next row
    // shows the same for a missing host.
    QTest::newRow("host name only") << QByteArray("m1") << "desk-7" << "  " << QByteArray("m1") << "desk-7";
    QTest::newRow("product only") << QByteArray("m1") << "" << "Debian" << QByteArray("m1") << "Debian";
    // Without a machine id the input is "host:" plus the host name, which is empty here. The
    // display name falls back to a fixed text, so it is never blank.
    QTest::newRow("no machine id, no names")
        << QByteArray() << "" << "" << QByteArray("host:") << QStringLiteral("Windows 设备");
}

void tst_ControllerHelpers::deviceIdentity()
{
    QFETCH(QByteArray, machineId);
    QFETCH(QString, host);
    QFETCH(QString, product);
    QFETCH(QByteArray, hashed);
    QFETCH(QString, name);
    FakeHardwareProbe probe;
    probe.machineId = machineId;
    probe.host = host;
    probe.product = product;
    // The probe is a local object and only its address is handed over, so it has to be taken out
    // again before this function returns.
    HardwareProbe::setInstance(&probe);
    LauncherController controller(nullptr, nullptr, true);
    const QByteArray id = controller.launcherDeviceId();
    const QString deviceName = controller.launcherDeviceName();
    // Both answers are already copied. Resetting before the checks keeps a failed one from leaving
    // a pointer to a destroyed probe for the next row.
    HardwareProbe::setInstance(nullptr);

    // An independent hash of the machine id with the fixed suffix.
    QCOMPARE(id, QCryptographicHash::hash(hashed + ":KestrafenLauncher:v2", QCryptographicHash::Sha256).toHex());
    // SHA-256 gives 32 bytes, written as 64 lower-case hexadecimal characters.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(id)).hasMatch());
    QCOMPARE(deviceName, name);
}

// The client info has empty hardware fields until a system check has delivered facts, then keeps
// those facts for later requests.
void tst_ControllerHelpers::clientInfoFollowsTheSystemCheck()
{
    LauncherController controller(nullptr, nullptr, true);
    const QJsonObject before = controller.clientInfo();
    QCOMPARE(before.value("cpu").toString(), QString());
    QCOMPARE(before.value("memory_bytes").toInteger(), 0);

    SystemEnvironmentResult checked;
    checked.processorName = QStringLiteral("Ryzen 5 5600");
    checked.graphicsAdapterName = QStringLiteral("Radeon RX 6600");
    // 16 × 1024³ bytes. The value exceeds 32 bits, so it also shows that the size passes through
    // JSON as a 64-bit number.
    checked.memoryBytes = 17179869184;
    // This flag decides whether the facts are taken over. The default result applied afterwards
    // does not set it, so its empty names do not erase the known ones.
    checked.hardwareKnown = true;
    LauncherControllerProbe::applySystemEnvironmentResult(controller, checked);
    // A later result without hardware facts keeps the last known ones.
    LauncherControllerProbe::applySystemEnvironmentResult(controller, SystemEnvironmentResult{});

    QVERIFY(LauncherControllerProbe::hardwareSummaryReady(controller));
    const QJsonObject info = controller.clientInfo();
    QCOMPARE(info.value("cpu").toString(), QStringLiteral("Ryzen 5 5600"));
    QCOMPARE(info.value("gpu").toString(), QStringLiteral("Radeon RX 6600"));
    QCOMPARE(info.value("memory_bytes").toInteger(), 17179869184);
    QCOMPARE(info.value("launcher_name").toString(), QStringLiteral("Tarsenn"));
}

// An empty text means "leave the status line", so ending an operation does not wipe its last
// message. Each call announces itself, which makes two signals.
void tst_ControllerHelpers::setBusyKeepsStatusWhenEmpty()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.setBusy(true, QStringLiteral("正在验证启动器会话…"));
    QVERIFY(controller.busy());
    QCOMPARE(controller.statusText(), QStringLiteral("正在验证启动器会话…"));

    controller.setBusy(false, QString());
    QVERIFY(!controller.busy());
    QCOMPARE(controller.statusText(), QStringLiteral("正在验证启动器会话…"));
    QCOMPARE(state.count(), 2);
}

// Blanks and line breaks around a message are removed, so a text of blanks ends as no error at
// all. Both calls change the line and signal once each.
void tst_ControllerHelpers::setErrorTextTrims()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.setErrorText(QStringLiteral("  出错了 \n"));
    QCOMPARE(controller.errorText(), QStringLiteral("出错了"));
    controller.setErrorText(QStringLiteral("   "));
    QCOMPARE(controller.errorText(), QString());
    QCOMPARE(state.count(), 2);
}

// Clearing an empty error line is silent, so it can be called freely without causing updates. The
// final count of 2 is one for setting and one for clearing.
void tst_ControllerHelpers::clearErrorOnlySignalsAChange()
{
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.clearError();
    QCOMPARE(state.count(), 0);

    controller.setErrorText(QStringLiteral("错误"));
    controller.clearError();
    QVERIFY(controller.errorText().isEmpty());
    QCOMPARE(state.count(), 2);
}

void tst_ControllerHelpers::copyText()
{
    LauncherController controller(nullptr, nullptr, false);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QVERIFY(clipboard);
    // Gives the clipboard a known content, so the next check can tell "left alone" from "emptied".
    clipboard->setText(QStringLiteral("before"));
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    // Text of blanks only is ignored completely: no copy, no status message and no signal.
    controller.copyText(QStringLiteral(" \t "));
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QCOMPARE(controller.statusText(), QStringLiteral("请先登录启动器账号"));
    QCOMPARE(state.count(), 0);

    // The surrounding blanks are removed before copying, so a pasted id works directly in an input
    // field.
    controller.copyText(QStringLiteral("  123456789 "));
    QCOMPARE(clipboard->text(), QStringLiteral("123456789"));
    QCOMPARE(controller.statusText(), QStringLiteral("内容已复制"));
    QCOMPARE(state.count(), 1);
}

// An invalid URL in the second column marks input that has to be refused. Only http and https may
// reach the desktop, as other schemes could open local files or programs.
void tst_ControllerHelpers::openExternalUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("opened");

    QTest::newRow("https") << " https://example.com/help " << QUrl("https://example.com/help");
    // A host without a scheme is completed with http, unlike normalizeHttpsUrl, which puts https
    // in front.
    QTest::newRow("bare host becomes http") << "example.com" << QUrl("http://example.com");
    QTest::newRow("mail link refused") << "mailto:help@example.com" << QUrl();
    // A drive letter with a colon looks like a URL scheme, so the path has to be refused
    // explicitly and not handed to the desktop.
    QTest::newRow("drive path refused") << "C:\\Games\\readme.txt" << QUrl();
    QTest::newRow("file URL refused") << "file:///etc/passwd" << QUrl();
    QTest::newRow("absolute path refused") << "/etc/passwd" << QUrl();
    QTest::newRow("script refused") << "javascript:alert(1)" << QUrl();
    QTest::newRow("empty refused") << "   " << QUrl();
}

void tst_ControllerHelpers::openExternalUrl()
{
    QFETCH(QString, text);
    QFETCH(QUrl, opened);
    // Stands in for the desktop while it is in scope, so no real browser opens and each request
    // can be read back afterwards.
    ScopedFakeShell shell;
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.openExternalUrl(text);

    const QList<FakeShell::Call> calls = shell.shell.calls();
    // Success is silent, with no error and no state change. A refusal must not reach the shell at
    // all and reports itself once on the error line.
    if (opened.isValid()) {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().kind, FakeShell::Kind::OpenUrl);
        QCOMPARE(calls.first().url, opened);
        QVERIFY(controller.errorText().isEmpty());
        QCOMPARE(state.count(), 0);
    } else {
        QVERIFY(calls.isEmpty());
        QCOMPARE(controller.errorText(), QStringLiteral("内容链接无效，仅支持 HTTP 或 HTTPS 地址"));
        QCOMPARE(state.count(), 1);
    }
}

void tst_ControllerHelpers::openOfficialWebsite()
{
    ScopedFakeShell shell;
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy state(&controller, &LauncherController::stateChanged);

    controller.openOfficialWebsite();

    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().url.path(), QStringLiteral("/calderwick/"));
    // The host is taken from the current platform origin and not written out, so the test holds
    // for whichever server is configured.
    QCOMPARE(calls.first().url.host(), PlatformOrigin::current().origin().host());
    QCOMPARE(state.count(), 0);
}

// Recharge and earnings lead to the same page path, so for these two the action column only
// selects the method that is called.
void tst_ControllerHelpers::browserThatDoesNotOpenIsReported_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::newRow("content link") << "link" << "/help";
    QTest::newRow("recharge") << "recharge" << "/calderwick-account/";
    QTest::newRow("earnings") << "earnings" << "/calderwick-account/";
    QTest::newRow("website") << "website" << "/calderwick/";
}

void tst_ControllerHelpers::browserThatDoesNotOpenIsReported()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    ScopedFakeShell shell;
    // The shell now records each request but answers that it failed, which is the case where the
    // user would otherwise see nothing happen.
    shell.shell.setResult(false);
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy failed(&controller, &LauncherController::browserOpenFailed);

    // Every action must end in the same report, whether the address came from content or was built
    // by the controller.
    if (action == QLatin1String("link"))
        controller.openExternalUrl(QStringLiteral("https://example.com/help"));
    else if (action == QLatin1String("recharge"))
        controller.openRechargePage();
    else if (action == QLatin1String("earnings"))
        controller.openEarningsPage();
    else
        controller.openOfficialWebsite();

    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().url.path(), path);
    QCOMPARE(controller.errorText(), QStringLiteral("无法打开浏览器"));
    QCOMPARE(failed.count(), 1);
    // The signal carries the very address that could not be opened, so the interface can offer it
    // to the user in another way.
    QCOMPARE(failed.first().first().toString(), calls.first().url.toString());
}

// Creates the application object that the clipboard tests depend on; the clipboard is reached
// through QGuiApplication.
QTEST_MAIN(tst_ControllerHelpers)
#include "tst_controllerhelpers.moc"
