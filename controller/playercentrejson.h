#pragma once

#include "json/jsoninteger.h"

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
    return jsonIntOr(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
}

// A JSON string as it is; else the default.
inline QString stringOr(const QJsonValue &value, const QString &fallback = QString())
{
    return value.isString() ? value.toString() : fallback;
}

// A finite JSON number (a rate or share, never money) within any sensible
// magnitude; else 0.
inline double doubleOf(const QJsonValue &value)
{
    return jsonRealOr(value, -1e15, 1e15, 0.0);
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
