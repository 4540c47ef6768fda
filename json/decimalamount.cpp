/*
 * Handles amounts as decimal text, so that up to 38 integer digits and six decimals survive
 * without binary rounding. One pattern decides what counts as an amount; parsing, comparing,
 * padding and writing JSON all test against it. Rejected input gives an empty string, or a cleared
 * flag when comparing. Grouping and normalising do not check their text, so they rely on the
 * caller to pass an amount.
 */
#include "json/decimalamount.h"

#include "json/decimaltext.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// 2^53 - 1: above it a double can no longer hold every whole number, so larger amounts are
// accepted only as strings.
constexpr double kLargestJsonAmount = 9007199254740991.0;

const QRegularExpression &amountPattern()
{
    // Built once; a function-local static is initialised thread-safely.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,38}(?:\\.[0-9]{1,6})?$"));
    return pattern;
}

bool isAmount(const QString &text)
{
    return amountPattern().match(text).hasMatch();
}

// Meant for text that already matched the pattern: without a digit from 1 to 9, such as "0.000",
// it is zero. Other text without those digits would count as zero too.
bool isZeroAmount(const QString &text)
{
    for (const QChar c : text) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return false;
    }
    return true;
}

// The text must contain a point, otherwise "100" would shrink to "1". "12.500" becomes "12.5", and
// "3.000" loses its point as well and becomes "3".
QString trimFractionZeros(QString text)
{
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The integer digits without leading zeros (one digit stays) and the
// fraction without trailing zeros, of a valid amount.
struct AmountParts
{
    QString integer;
    QString fraction;
};

// "007.50" gives "7" and "5"; "0.00" gives "0" and an empty fraction. Equal values therefore end
// up with equal parts.
AmountParts partsOf(const QString &amount)
{
    const qsizetype stop = amount.indexOf(QLatin1Char('.'));
    AmountParts parts{stop < 0 ? amount : amount.left(stop), stop < 0 ? QString() : amount.mid(stop + 1)};
    while (parts.integer.size() > 1 && parts.integer.startsWith(QLatin1Char('0')))
        parts.integer.remove(0, 1);
    while (parts.fraction.endsWith(QLatin1Char('0')))
        parts.fraction.chop(1);
    return parts;
}

} // namespace

QString parseDecimalAmount(const QJsonValue &value, bool allowZero)
{
    QString candidate;
    if (value.isString()) {
        // Strings keep their digits as written apart from outer spaces, so "007.50" comes back
        // unchanged.
        candidate = value.toString().trimmed();
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || number < 0.0 || number > kLargestJsonAmount)
            return {};
        // Six decimals, rounded on the digits the platform wrote, then
        // trimmed: 0.1234567 gives 0.123457, 0.1 + 0.2 gives 0.3.
        candidate = jsonNumberText(value, 6, DecimalZeros::Trim);
    } else {
        return {};
    }
    // Both sources pass through the same pattern, which also turns away signs, exponents, grouping
    // commas and a seventh decimal.
    if (!isAmount(candidate))
        return {};
    if (!allowZero && isZeroAmount(candidate))
        return {};
    return candidate;
}

QString formatDecimalAmount(const QJsonValue &value)
{
    const QString amount = parseDecimalAmount(value, true);
    return amount.isEmpty() ? QString() : groupDecimalAmount(amount);
}

QString groupDecimalAmount(const QString &text)
{
    const qsizetype stop = text.indexOf(QLatin1Char('.'));
    QString integer = stop < 0 ? text : text.left(stop);
    const QString fraction = stop < 0 ? QString() : text.mid(stop);
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    // Works from the right so that earlier insertions do not shift later ones: "1234567" gets a
    // comma at 4, then at 1, giving "1,234,567". Stopping at zero keeps "123" free of a leading
    // comma.
    for (qsizetype position = integer.size() - 3; position > 0; position -= 3)
        integer.insert(position, QLatin1Char(','));
    return integer + fraction;
}

QString formatSignedDecimalAmount(const QJsonValue &value, bool allowSign)
{
    // The sign is cut off and the rest must be a valid unsigned amount, so "--5" gives an empty
    // string. The minus has to be the very first character; spaces before it are not skipped here.
    if (allowSign && value.isString() && value.toString().startsWith(QLatin1Char('-'))) {
        const QString rest = formatDecimalAmount(QJsonValue(value.toString().mid(1)));
        return rest.isEmpty() ? QString() : QLatin1Char('-') + rest;
    }
    if (allowSign && value.isDouble() && value.toDouble() < 0.0) {
        const QString rest = formatDecimalAmount(QJsonValue(-value.toDouble()));
        return rest.isEmpty() ? QString() : QLatin1Char('-') + rest;
    }
    // Without allowSign a negative value ends up here and comes back empty.
    return formatDecimalAmount(value);
}

QString normaliseDecimalAmount(const QString &text)
{
    QString normal = text;
    normal.remove(QLatin1Char(','));
    // Only text with a point is trimmed, so "1,250.00" becomes "1250" while "1,250" keeps its last
    // zero.
    if (normal.contains(QLatin1Char('.')))
        normal = trimFractionZeros(normal);
    return normal;
}

int compareDecimalAmounts(const QString &left, const QString &right, bool *valid)
{
    QString a = left.trimmed();
    QString b = right.trimmed();
    a.remove(QLatin1Char(','));
    b.remove(QLatin1Char(','));
    const bool ok = isAmount(a) && isAmount(b);
    if (valid)
        *valid = ok;
    // Zero also means "equal", so a caller that must tell the two apart has to pass valid.
    if (!ok)
        return 0;
    const AmountParts x = partsOf(a);
    const AmountParts y = partsOf(b);
    // Without leading zeros the longer integer part is the larger number.
    if (x.integer.size() != y.integer.size())
        return x.integer.size() < y.integer.size() ? -1 : 1;
    if (const int order = x.integer.compare(y.integer); order != 0)
        return order < 0 ? -1 : 1;
    // Fractions are filled to equal length so that text order matches number order: 1.5 against
    // 1.45 compares "50" with "45", and the first is larger.
    const qsizetype scale = qMax(x.fraction.size(), y.fraction.size());
    const QString fx = x.fraction.leftJustified(scale, QLatin1Char('0'));
    const QString fy = y.fraction.leftJustified(scale, QLatin1Char('0'));
    if (const int order = fx.compare(fy); order != 0)
        return order < 0 ? -1 : 1;
    return 0;
}

QString padDecimalAmount(const QString &text, int minScale)
{
    if (!isAmount(text))
        return {};
    const qsizetype stop = text.indexOf(QLatin1Char('.'));
    const qsizetype scale = stop < 0 ? 0 : text.size() - stop - 1;
    // Existing digits are not cut: "5.125" with a minimum of 2 stays as it is, while "5" becomes
    // "5.00".
    if (scale >= minScale)
        return text;
    QString padded = text;
    if (stop < 0)
        padded += QLatin1Char('.');
    padded += QString(minScale - scale, QLatin1Char('0'));
    return padded;
}

// Writes the digits directly instead of going through a double, so long amounts stay exact.
// "007.50" becomes 7.5, and invalid text gives an empty array.
QByteArray decimalAmountJsonLiteral(const QString &text)
{
    if (!isAmount(text))
        return {};
    // JSON numbers have no leading zeros; the value stays the same.
    const AmountParts parts = partsOf(text);
    QByteArray literal = parts.integer.toLatin1();
    if (!parts.fraction.isEmpty())
        literal += '.' + parts.fraction.toLatin1();
    return literal;
}
