/*
 * Reads JSON values as 64-bit whole numbers inside a range given by the caller. readJsonInteger
 * chooses by type: a number has its fraction settled in readNumber and its range in boundedWhole,
 * while a string is tried as plain digits and then, if the rules allow, as a decimal text cut or
 * rounded on its digits. The integer functions after it fix the rules and turn the outcome into a
 * flag or a fallback. jsonRealOr and jsonSecondsToMilliseconds work apart from that path and take
 * JSON numbers only.
 */
#include "json/jsoninteger.h"

#include "json/decimaltext.h"

#include <QString>

#include <cmath>

namespace {

// A whole finite double as a 64-bit integer inside [minimum, maximum].
JsonRead<qint64> boundedWhole(double number, qint64 minimum, qint64 maximum)
{
    if (number < double(minimum) || number > double(maximum))
        return JsonRead<qint64>::refused();
    // Bounds compared as doubles can let 2^63 through for the widest range;
    // that one value does not fit the output.
    if (number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        return JsonRead<qint64>::refused();
    // Must follow the checks above: converting a double that does not fit the integer type is
    // undefined behaviour.
    const qint64 whole = qint64(number);
    // A bound near 2^63 is not exact as a double: the range holds only once
    // compared as whole numbers.
    if (whole < minimum || whole > maximum)
        return JsonRead<qint64>::refused();
    return JsonRead<qint64>::read(whole);
}

JsonRead<qint64> readNumber(double number, qint64 minimum, qint64 maximum, JsonNumber::Rules rules)
{
    // NaN makes every range comparison false, so it would slip past the tests in boundedWhole and
    // reach the cast.
    if (!std::isfinite(number))
        return JsonRead<qint64>::refused();
    // The fraction is settled before the range. With maximum 10, 10.5 reads 10 when cut off but is
    // refused when rounded, as it becomes 11. Cutting off wins if both rules are set.
    if (number != std::floor(number)) {
        if (rules.testFlag(JsonNumber::TruncateFraction))
            number = std::trunc(number);
        else if (rules.testFlag(JsonNumber::RoundFraction))
            number = std::round(number); // halves away from zero
        else
            return JsonRead<qint64>::refused();
    }
    return boundedWhole(number, minimum, maximum);
}

// A string of an optional minus sign and 1 to 19 digits, read exactly.
JsonRead<qint64> readDigits(const QString &trimmed, qint64 minimum, qint64 maximum)
{
    const qsizetype digitsFrom = trimmed.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = trimmed.size() - digitsFrom;
    if (digits < 1 || digits > 19)
        return JsonRead<qint64>::refused();
    // toLongLong alone would also accept a plus sign. Leading zeros are fine: "007" reads 7.
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < QLatin1Char('0') || trimmed.at(i) > QLatin1Char('9'))
            return JsonRead<qint64>::refused();
    }
    bool ok = false;
    // Nineteen digits can still exceed 64 bits, as 9999999999999999999 does; ok is false then.
    const qint64 number = trimmed.toLongLong(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return JsonRead<qint64>::refused();
    return JsonRead<qint64>::read(number);
}

// A string holding a decimal number: its whole part by the fraction rule,
// read exactly from its digits.
JsonRead<qint64> readNumberText(const QString &text, qint64 minimum, qint64 maximum, JsonNumber::Rules rules)
{
    const QString decimal = decimalTextOfText(text);
    if (decimal.isEmpty())
        return JsonRead<qint64>::refused();
    QString whole;
    // A fraction of zeros needs no fraction rule: "5.00" reads 5 even where fractions are refused.
    if (!decimalTextHasFraction(decimal))
        whole = truncateDecimalText(decimal, 0);
    else if (rules.testFlag(JsonNumber::TruncateFraction))
        whole = truncateDecimalText(decimal, 0);
    else if (rules.testFlag(JsonNumber::RoundFraction))
        whole = roundDecimalText(decimal, 0);
    else
        return JsonRead<qint64>::refused();
    // Applies the range and the 19-digit limit to the whole part, so "1e30" is refused here.
    return readDigits(whole, minimum, maximum);
}

} // namespace

JsonRead<qint64> readJsonInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, JsonNumber::Rules rules)
{
    if (value.isUndefined() || value.isNull())
        return JsonRead<qint64>::missing();
    if (value.isDouble())
        return readNumber(value.toDouble(), minimum, maximum, rules);
    if (value.isString()) {
        const QString text = value.toString();
        // Far longer than any number: not looked at.
        if (text.size() > 400)
            return JsonRead<qint64>::refused();
        const QString trimmed = text.trimmed();
        if (rules.testFlag(JsonNumber::DigitText) || rules.testFlag(JsonNumber::NumberText)) {
            // Plain digits are tried first under either text rule. With NumberText a refusal is
            // not final: "1e3" fails as digits and reads 1000 on the second try, while a number
            // outside the range is refused again.
            const JsonRead<qint64> digits = readDigits(trimmed, minimum, maximum);
            if (digits.isRead() || !rules.testFlag(JsonNumber::NumberText))
                return digits;
            return readNumberText(trimmed, minimum, maximum, rules);
        }
    }
    return JsonRead<qint64>::refused();
}

bool jsonToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out)
{
    const JsonRead<qint64> number = readJsonInteger(value, minimum, maximum, JsonNumber::Whole);
    // Missing and refused end alike here, with out untouched; the 0 given to valueOr below is
    // therefore never used.
    if (!number.isRead())
        return false;
    out = number.valueOr(0);
    return true;
}

bool jsonNumberOrDigitsToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out)
{
    const JsonRead<qint64> number =
        readJsonInteger(value, minimum, maximum, JsonNumber::Whole | JsonNumber::DigitText);
    if (!number.isRead())
        return false;
    out = number.valueOr(0);
    return true;
}

qint64 jsonIntegerOr(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 fallback)
{
    // The fallback is not held to the range, so -1 can mark an unreadable value in a range from 0
    // up.
    return readJsonInteger(value, minimum, maximum, JsonNumber::Whole).valueOr(fallback);
}

int jsonIntOr(const QJsonValue &value, int minimum, int maximum, int fallback)
{
    // The narrowing loses nothing: the result lies between two int bounds or is the int fallback.
    return int(readJsonInteger(value, minimum, maximum, JsonNumber::Whole).valueOr(fallback));
}

qint64 jsonNumberOrDigitsOr(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 fallback)
{
    return readJsonInteger(value, minimum, maximum, JsonNumber::Whole | JsonNumber::DigitText).valueOr(fallback);
}

double jsonRealOr(const QJsonValue &value, double minimum, double maximum, double fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // Both bounds are inclusive. NaN would pass the two comparisons, so it is refused first.
    if (!std::isfinite(number) || number < minimum || number > maximum)
        return fallback;
    return number;
}

bool jsonSecondsToMilliseconds(const QJsonValue &value, qint64 maxSeconds, qint64 &outMs)
{
    if (!value.isDouble())
        return false;
    const double seconds = value.toDouble();
    // The year 9999 limit holds even when maxSeconds is larger. A positive time under one
    // millisecond succeeds and gives 0.
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > double(qMin(maxSeconds, kJsonLatestEpochSeconds)))
        return false;
    // Below 2.6e14 after the product: far inside 64 bits.
    outMs = qint64(std::floor(seconds * 1000.0));
    return true;
}
