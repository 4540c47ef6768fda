#include "json/jsoninteger.h"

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
    out = qint64(number);
    return true;
}
