#pragma once

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>

// Readers of the player centre replies. None of them accepts a value of the
// wrong JSON type: each gives the caller's default instead.
namespace PlayerCentreJson {

// A JSON number with a whole value that fits 32 bits; else the default.
inline int intOr(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}

// A JSON string as it is; else the default.
inline QString stringOr(const QJsonValue &value, const QString &fallback = QString())
{
    return value.isString() ? value.toString() : fallback;
}

// The number of a JSON number; else 0.
inline double doubleOf(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Amounts that the server may send as a number or as a decimal text, read as
// a number only to compare with 0; anything unreadable counts as 0.
inline double decimalTextValue(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().remove(QLatin1Char(',')).toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

} // namespace PlayerCentreJson
