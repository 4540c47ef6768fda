/*
 * Tests JSON objects and numbers and answers with a plain result, leaving the wording of failures
 * to callers. The tests are strict about type and range, while the lenient reader swaps a failure
 * for a default.
 */
#include "jsonchecks.h"

#include "json/jsoninteger.h"

#include <cmath>
#include <limits>

bool hasOnlyAllowedKeys(const QJsonObject &object, const QSet<QString> &allowed, QString *unexpected)
{
    bool found = false;
    QString first;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        // Keeps the smallest stranger whatever the iteration order: with only "id" allowed, "zeta"
        // and "alpha" report "alpha".
        if (!allowed.contains(key) && (!found || key < first)) {
            first = key;
            found = true;
        }
    }
    if (found && unexpected)
        *unexpected = first;
    return !found;
}

bool hasExactKeys(const QJsonObject &object, const QStringList &names)
{
    // Equal counts plus every name present rule out extras, provided names has no duplicates: a, a
    // would accept an object holding a and b.
    if (object.size() != names.size())
        return false;
    for (const QString &name : names) {
        if (!object.contains(name))
            return false;
    }
    return true;
}

bool readJsonNumberInRange(const QJsonValue &value, double minimum, double maximum, double *out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // NaN fails both range comparisons, so it needs the finite test to be refused.
    if (!std::isfinite(number) || number < minimum || number > maximum)
        return false;
    if (out)
        *out = number;
    return true;
}

bool readJsonIntegerInRange(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 *out)
{
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, minimum, maximum, number))
        return false;
    if (out)
        *out = number;
    return true;
}

// The result does not show whether fallback was used, so choose one that callers can tell from
// real data where that matters.
qint64 jsonWholeNumber(const QJsonValue &value, qint64 fallback)
{
    qint64 number = 0;
    if (jsonToBoundedInteger(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), number))
        return number;
    return fallback;
}
