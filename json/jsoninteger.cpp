#include "json/jsoninteger.h"

#include <QString>

#include <cmath>

bool jsonToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number))
        return false;
    if (number < double(minimum) || number > double(maximum))
        return false;
    // Bounds compared as doubles can let 2^63 through for the widest range;
    // that one value does not fit the output.
    if (number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        return false;
    const qint64 whole = qint64(number);
    // A bound near 2^63 is not exact as a double: the range holds only once
    // compared as whole numbers.
    if (whole < minimum || whole > maximum)
        return false;
    out = whole;
    return true;
}

bool jsonNumberOrDigitsToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out)
{
    if (!value.isString())
        return jsonToBoundedInteger(value, minimum, maximum, out);
    const QString text = value.toString().trimmed();
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = text.size() - digitsFrom;
    if (digits < 1 || digits > 19)
        return false;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return false;
    out = number;
    return true;
}

qint64 jsonIntegerOr(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 fallback)
{
    qint64 number = 0;
    return jsonToBoundedInteger(value, minimum, maximum, number) ? number : fallback;
}

int jsonIntOr(const QJsonValue &value, int minimum, int maximum, int fallback)
{
    qint64 number = 0;
    return jsonToBoundedInteger(value, minimum, maximum, number) ? int(number) : fallback;
}

qint64 jsonNumberOrDigitsOr(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 fallback)
{
    qint64 number = 0;
    return jsonNumberOrDigitsToBoundedInteger(value, minimum, maximum, number) ? number : fallback;
}

double jsonRealOr(const QJsonValue &value, double minimum, double maximum, double fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < minimum || number > maximum)
        return fallback;
    return number;
}

bool jsonSecondsToMilliseconds(const QJsonValue &value, qint64 maxSeconds, qint64 &outMs)
{
    constexpr qint64 kLatestSeconds = 253402300799LL; // 9999-12-31T23:59:59Z
    if (!value.isDouble())
        return false;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > double(qMin(maxSeconds, kLatestSeconds)))
        return false;
    // Below 2.6e14 after the product: far inside 64 bits.
    outMs = qint64(std::floor(seconds * 1000.0));
    return true;
}
