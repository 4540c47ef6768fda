/*
 * Turns JSON values into checked decimal texts and those texts into display forms. The digits of a
 * string are handled as characters throughout, so none are lost to rounding. The formatting
 * functions pass through parseDecimalAmount first, and an empty text from it travels on to the
 * caller as the refusal.
 */
#include "services/decimalamount.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Up to 2^53 - 1 each whole number has its own double; above it neighbours merge and the printed
// digits could differ from those sent.
constexpr double kLargestJsonAmount = 9007199254740991.0;

const QRegularExpression &amountPattern()
{
    // Built once; a function-local static is initialised thread-safely.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,38}(?:\\.[0-9]{1,6})?$"));
    return pattern;
}

// Expects a text that already fits the grammar: "0.00" is zero, "0.01" is not.
bool isZeroAmount(const QString &text)
{
    for (const QChar c : text) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return false;
    }
    return true;
}

// The text must contain a full stop, or whole digits are lost: "12.500000" gives "12.5", but "100"
// would give "1".
QString trimFractionZeros(QString text)
{
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString parseDecimalAmount(const QJsonValue &value, bool allowZero)
{
    QString candidate;
    if (value.isString()) {
        candidate = value.toString().trimmed();
    } else if (value.isDouble()) {
        double number = value.toDouble();
        if (!std::isfinite(number) || number < 0.0 || number > kLargestJsonAmount)
            return {};
        if (number == 0.0) {
            if (!allowZero)
                return {};
            number = 0.0; // no "-0"
        }
        candidate = trimFractionZeros(QString::number(number, 'f', 6));
    } else {
        return {};
    }
    if (!amountPattern().match(candidate).hasMatch())
        return {};
    // Needed for numbers too: 0.0000001 passes the test above, then prints as "0".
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
    // Works from the right so earlier positions stay valid: "1234567" becomes "1234,567", then
    // "1,234,567".
    for (qsizetype position = integer.size() - 3; position > 0; position -= 3)
        integer.insert(position, QLatin1Char(','));
    return integer + fraction;
}

QString formatSignedDecimalAmount(const QJsonValue &value, bool allowSign)
{
    if (allowSign && value.isString() && value.toString().startsWith(QLatin1Char('-'))) {
        // Only one sign is taken off, so "--5" leaves "-5", which the grammar refuses.
        const QString rest = formatDecimalAmount(QJsonValue(value.toString().mid(1)));
        return rest.isEmpty() ? QString() : QLatin1Char('-') + rest;
    }
    if (allowSign && value.isDouble() && value.toDouble() < 0.0) {
        const QString rest = formatDecimalAmount(QJsonValue(-value.toDouble()));
        return rest.isEmpty() ? QString() : QLatin1Char('-') + rest;
    }
    return formatDecimalAmount(value);
}

QString normaliseDecimalAmount(const QString &text)
{
    QString normal = text;
    normal.remove(QLatin1Char(','));
    // Without a fraction the zeros count: "1,200" must stay "1200", while "1,200.50" becomes
    // "1200.5".
    if (normal.contains(QLatin1Char('.')))
        normal = trimFractionZeros(normal);
    return normal;
}
