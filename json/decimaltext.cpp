/*
 * Turns JSON numbers and numeric strings into one canonical decimal text, then rounds, cuts, trims
 * and tests that text on its digits. Input enters through decimalTextOfNumber or
 * decimalTextOfText, which settle sign, exponent and point; the later steps take a text apart with
 * split, change its digits and rebuild it with join. The empty text stands for failure and split
 * refuses it, so a failed step passes through the next ones without a check in between.
 */
#include "json/decimaltext.h"

#include <QLocale>

#include <cmath>

namespace {

// Also caps the zeros a positive exponent may append.
constexpr qsizetype kMaxIntegerDigits = 38;
constexpr qsizetype kMaxTextLength = 400;

// ASCII digits only; QChar::isDigit would accept the digits of other scripts too.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// True for an empty text, which lets ".5" and "5." through; where a digit is required, emptiness
// is tested separately.
bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// True for an empty text as well, so an absent fraction counts as zero.
bool allZeros(QStringView text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char('0'))
            return false;
    }
    return true;
}

// The parts of a decimal text: its sign, integer and fraction digits.
struct Parts
{
    bool negative = false;
    QString integer;
    QString fraction;
};

// Splits a text of the decimal grammar; false for anything else.
bool split(const QString &decimal, Parts &parts)
{
    QStringView rest(decimal);
    parts.negative = rest.startsWith(QLatin1Char('-'));
    if (parts.negative)
        rest = rest.mid(1);
    const qsizetype stop = rest.indexOf(QLatin1Char('.'));
    const QStringView integer = stop < 0 ? rest : rest.left(stop);
    const QStringView fraction = stop < 0 ? QStringView() : rest.mid(stop + 1);
    // A leading zero may only stand alone: "0.5" splits, "00.5" and ".5" do not.
    if (integer.isEmpty() || integer.size() > kMaxIntegerDigits || !allDigits(integer)
        || (integer.size() > 1 && integer.front() == QLatin1Char('0')))
        return false;
    if (stop >= 0 && (fraction.isEmpty() || !allDigits(fraction)))
        return false;
    parts.integer = integer.toString();
    parts.fraction = fraction.toString();
    return true;
}

// Joins parts into a decimal text: leading integer zeros dropped, the
// fraction kept as it is, no sign on zero. Empty beyond 38 integer digits.
QString join(Parts parts)
{
    while (parts.integer.size() > 1 && parts.integer.startsWith(QLatin1Char('0')))
        parts.integer.remove(0, 1);
    if (parts.integer.isEmpty())
        parts.integer = QStringLiteral("0");
    // Counted after the leading zeros are gone. Rounding 38 nines and a half up to a whole number
    // carries into a 39th digit and ends here.
    if (parts.integer.size() > kMaxIntegerDigits)
        return {};
    QString text;
    // The sign is decided on the final digits, so -0.4 rounded to no decimals gives "0".
    if (parts.negative && !(allZeros(parts.integer) && allZeros(parts.fraction)))
        text += QLatin1Char('-');
    text += parts.integer;
    if (!parts.fraction.isEmpty())
        text += QLatin1Char('.') + parts.fraction;
    return text;
}

// Adds one unit in the last place of a string of digits.
QString incremented(QString digits)
{
    // Nines turn to 0 and carry leftwards: "299" gives "300", while "999" runs out of digits and
    // grows to "1000".
    qsizetype i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

} // namespace

QString decimalTextOfNumber(double number)
{
    if (!std::isfinite(number) || std::fabs(number) >= 1e38)
        return {};
    if (number == 0.0)
        return QStringLiteral("0");
    // The fewest digits that read back as the same number, in fixed notation.
    return decimalTextOfText(QString::number(number, 'f', QLocale::FloatingPointShortest));
}

QString decimalTextOfText(const QString &text)
{
    // Measured before trimming, so blanks count. The smallest double, 5e-324, takes 326 characters
    // in fixed notation and still fits.
    if (text.size() > kMaxTextLength)
        return {};
    QStringView rest = QStringView(text).trimmed();
    Parts parts;
    if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+'))) {
        parts.negative = rest.front() == QLatin1Char('-');
        rest = rest.mid(1);
    }
    qsizetype exponentAt = rest.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QStringView mantissa = exponentAt < 0 ? rest : rest.left(exponentAt);
    int exponent = 0;
    if (exponentAt >= 0) {
        QStringView digits = rest.mid(exponentAt + 1);
        const bool negativeExponent = digits.startsWith(QLatin1Char('-'));
        if (negativeExponent || digits.startsWith(QLatin1Char('+')))
            digits = digits.mid(1);
        // Four digits reach far past every bound below.
        if (digits.isEmpty() || digits.size() > 4 || !allDigits(digits))
            return {};
        exponent = digits.toInt() * (negativeExponent ? -1 : 1);
    }
    const qsizetype stop = mantissa.indexOf(QLatin1Char('.'));
    const QStringView integer = stop < 0 ? mantissa : mantissa.left(stop);
    const QStringView fraction = stop < 0 ? QStringView() : mantissa.mid(stop + 1);
    if ((integer.isEmpty() && fraction.isEmpty()) || !allDigits(integer) || !allDigits(fraction))
        return {};

    // The digits without the point, and where the point stands among them.
    QString digits = integer.toString() + fraction.toString();
    // May lie before the first digit or past the last. "12.5e-3" has digits "125" and point 2 - 3
    // = -1, so one zero goes in front and join gives "0.0125".
    qsizetype point = integer.size() + exponent;
    // Decided before the exponent bounds, so "0e9999" is 0 rather than refused; "0.00" loses its
    // fraction here too.
    if (allZeros(digits))
        return QStringLiteral("0");
    if (point > digits.size()) {
        // Limits the zeros before they are allocated; the exact digit limit is left to join.
        // "1e38" passes with 38 zeros, then fails there with 39 digits.
        if (point - digits.size() > kMaxIntegerDigits)
            return {};
        digits += QString(point - digits.size(), QLatin1Char('0'));
    } else if (point < 0) {
        if (-point > kMaxTextLength)
            return {};
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    }
    parts.integer = digits.left(point);
    parts.fraction = digits.mid(point);
    return join(parts);
}

QString decimalTextOfJson(const QJsonValue &value, bool acceptText)
{
    if (value.isDouble())
        return decimalTextOfNumber(value.toDouble());
    if (acceptText && value.isString())
        return decimalTextOfText(value.toString());
    return {};
}

QString roundDecimalText(const QString &decimal, int decimals)
{
    Parts parts;
    if (decimals < 0 || !split(decimal, parts))
        return {};
    // Nothing to round, only zeros to add. Past this point the fraction has a digit at index
    // `decimals`, which the rounding test reads.
    if (parts.fraction.size() <= decimals) {
        parts.fraction += QString(decimals - parts.fraction.size(), QLatin1Char('0'));
        return join(parts);
    }
    // Halves away from zero: the magnitude goes up from a 5 on.
    const bool up = parts.fraction.at(decimals) >= QLatin1Char('5');
    // Integer and fraction digits form one string so that a carry can cross the point. 9.996 with
    // two decimals keeps "999", becomes "1000" and is divided from the right into "10" and "00".
    QString kept = parts.integer + parts.fraction.left(decimals);
    if (up)
        kept = incremented(kept);
    parts.integer = kept.left(kept.size() - decimals);
    parts.fraction = kept.right(decimals);
    return join(parts);
}

QString truncateDecimalText(const QString &decimal, int decimals)
{
    Parts parts;
    if (decimals < 0 || !split(decimal, parts))
        return {};
    // A shorter fraction stays as it is; no zeros are added.
    parts.fraction.truncate(decimals);
    return join(parts);
}

QString trimDecimalZeros(const QString &decimal)
{
    Parts parts;
    if (!split(decimal, parts))
        return {};
    while (parts.fraction.endsWith(QLatin1Char('0')))
        parts.fraction.chop(1);
    return join(parts);
}

int decimalTextSign(const QString &decimal)
{
    Parts parts;
    // "-0.00" has its sign set in parts but still counts as 0.
    if (!split(decimal, parts) || (allZeros(parts.integer) && allZeros(parts.fraction)))
        return 0;
    return parts.negative ? -1 : 1;
}

bool decimalTextHasFraction(const QString &decimal)
{
    Parts parts;
    return split(decimal, parts) && !allZeros(parts.fraction);
}

QString jsonNumberText(const QJsonValue &value, int decimals, DecimalZeros zeros, bool acceptText)
{
    // Rounding comes before trimming because it can create zeros: 2.999 with two decimals becomes
    // "3.00", then "3" under Trim.
    const QString rounded = roundDecimalText(decimalTextOfJson(value, acceptText), decimals);
    if (rounded.isEmpty() || zeros == DecimalZeros::Keep)
        return rounded;
    return trimDecimalZeros(rounded);
}
