/*
 * Checks a device profile's simulation entries against its template and produces a cleaned list
 * for later use. validateDeviceParameters drives the work: it looks up each entry's template
 * parameter, passes the value text to validateDeviceParameterValue, then checks for missing
 * required parameters and runs the cross-parameter rules over the accepted list. Values stay text
 * throughout; parseNumberText turns them into numbers for comparison, and the port checks use it
 * and parameterEntryValue too. Each check stops at its first failure, with the message left in
 * error.
 */
#include "deviceparameters.h"

#include "creatorpatterns.h"
#include "jsonchecks.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// The message for too many entries spells out 64, so the two have to change together.
constexpr int MaxParameterEntries = 64;
constexpr int MaxValueLength = 160;
// Bounds for numbers compared by a lessOrEqual rule, where the template's own min and max are not
// consulted.
constexpr double RuleNumberLimit = 1e12;

const QRegularExpression &integerTextPattern()
{
    // Accepts "0", "-12" and "-0" but not "007", "+5" or "5.0". The $ also matches before a final
    // newline, so parseNumberText has to reject surrounding blanks before it uses this pattern.
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    return pattern;
}

// Stores the message and returns false, so a check can report and leave in one return statement.
bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

QString rangeBound(double value)
{
    // Fifteen significant digits keep large bounds readable: 1000000 prints as "1000000", where
    // the default six digits would give "1e+06".
    return QString::number(value, 'g', 15);
}

} // namespace

QJsonObject findTemplateParameter(const QJsonObject &deviceTemplate, const QString &key)
{
    const QJsonArray parameters = deviceTemplate.value(QLatin1String("parameters")).toArray();
    for (const QJsonValue &parameter : parameters) {
        const QJsonObject object = parameter.toObject();
        if (object.value(QLatin1String("key")).toString() == key)
            return object;
    }
    return {};
}

bool hasTemplateOption(const QJsonObject &parameter, const QString &text)
{
    const QJsonArray options = parameter.value(QLatin1String("options")).toArray();
    for (const QJsonValue &option : options) {
        if (option.toObject().value(QLatin1String("value")).toString() == text)
            return true;
    }
    return false;
}

QString parameterEntryValue(const QJsonArray &entries, const QString &key)
{
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        if (object.value(QLatin1String("key")).toString() == key)
            return object.value(QLatin1String("value")).toString();
    }
    return {};
}

bool parseNumberText(const QString &text, double minimum, double maximum, bool wholeOnly, double *value)
{
    if (text.isEmpty() || text != text.trimmed())
        return false;
    if (wholeOnly && !integerTextPattern().match(text).hasMatch())
        return false;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < minimum || number > maximum)
        return false;
    if (wholeOnly && number != std::floor(number))
        return false;
    // Written on success only, so after a failure the caller's variable keeps the value it had.
    if (value)
        *value = number;
    return true;
}

bool validateDeviceParameterValue(const QJsonObject &parameter, const QString &value, QString &error)
{
    const QString key = parameter.value(QLatin1String("key")).toString();
    const QString type = parameter.value(QLatin1String("type")).toString();
    const QString control = parameter.value(QLatin1String("control")).toString();

    if (value.size() > MaxValueLength || containsControlCharacter(value) || value != value.trimmed())
        return fail(error, QStringLiteral("设备参数 %1 的值为空、过长或包含控制字符").arg(key));
    // The option test applies to a select of whatever type and does not replace the type check
    // below. A select of type int needs a value that is both a listed option and an integer in
    // range.
    if (control == QLatin1String("select") && !hasTemplateOption(parameter, value))
        return fail(error, QStringLiteral("设备参数 %1 必须从模板选项中选择").arg(key));

    if (type == QLatin1String("bool")) {
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            return fail(error, QStringLiteral("设备参数 %1 必须是 true 或 false").arg(key));
        return true;
    }
    if (type == QLatin1String("float") || type == QLatin1String("int")) {
        const bool whole = type == QLatin1String("int");
        // A missing bound reads as 0, so a numeric parameter with neither min nor max accepts
        // nothing but zero. With min 1 and max 10, an int takes "5" but refuses "5.0" and "11",
        // while a float takes "5.0".
        const double minimum = parameter.value(QLatin1String("min")).toDouble(0);
        const double maximum = parameter.value(QLatin1String("max")).toDouble(0);
        if (!parseNumberText(value, minimum, maximum, whole))
            return fail(error, QStringLiteral("设备参数 %1 必须是模板范围 %2..%3 内的%4")
                                   .arg(key, rangeBound(minimum), rangeBound(maximum),
                                        whole ? QStringLiteral("整数") : QStringLiteral("有限数值")));
        return true;
    }
    if (type == QLatin1String("string")) {
        // An empty text gets through the shared checks above, so strings need their own test; the
        // bool and number branches refuse it by themselves.
        if (value.isEmpty())
            return fail(error, QStringLiteral("设备参数 %1 不能为空").arg(key));
        return true;
    }
    return fail(error, QStringLiteral("设备参数 %1 的模板类型不受支持").arg(key));
}

bool validateDeviceParameterRules(const QJsonObject &deviceTemplate, const QJsonArray &entries, QString &error)
{
    const QString categoryId =
        deviceTemplate.value(QLatin1String("category")).toObject().value(QLatin1String("categoryId")).toString();
    const QJsonArray rules = deviceTemplate.value(QLatin1String("rules")).toArray();
    // Rules run in template order and the first broken one ends the check. A rule whose type
    // matches none of the branches is passed over.
    for (const QJsonValue &ruleValue : rules) {
        const QJsonObject rule = ruleValue.toObject();
        const QString type = rule.value(QLatin1String("type")).toString();
        if (type == QLatin1String("ifEquals")) {
            const QString key = rule.value(QLatin1String("key")).toString();
            const QString thenKey = rule.value(QLatin1String("thenKey")).toString();
            // The rule binds thenKey either way: to thenValue when key holds the given value,
            // otherwise to elseValue. The comparison is on exact text, so "1" and "1.0" differ.
            const bool condition = parameterEntryValue(entries, key) == rule.value(QLatin1String("value")).toString();
            const QString expected = rule.value(condition ? QLatin1String("thenValue") : QLatin1String("elseValue"))
                                         .toString();
            if (parameterEntryValue(entries, thenKey) != expected)
                return fail(error, QStringLiteral("设备参数联动无效：%1 必须为 %2").arg(thenKey, expected));
        } else if (type == QLatin1String("lessOrEqual")) {
            const QString leftKey = rule.value(QLatin1String("leftKey")).toString();
            const QString rightKey = rule.value(QLatin1String("rightKey")).toString();
            double left = 0;
            double right = 0;
            // Both sides are compared as numbers, since as text "10" would sort before "9". An
            // absent entry reads as empty text, which does not parse, so the rule fails when
            // either side is missing.
            const bool readable =
                parseNumberText(parameterEntryValue(entries, leftKey), -RuleNumberLimit, RuleNumberLimit, false, &left)
                && parseNumberText(parameterEntryValue(entries, rightKey), -RuleNumberLimit, RuleNumberLimit, false,
                                   &right);
            if (!readable || left > right)
                return fail(error, QStringLiteral("设备参数顺序无效：%1 必须小于或等于 %2").arg(leftKey, rightKey));
        } else if (type == QLatin1String("categoryAllowsTrue")) {
            const QString key = rule.value(QLatin1String("key")).toString();
            // The category matters only when the switch is on; "false" or an absent entry
            // satisfies the rule.
            if (parameterEntryValue(entries, key) != QLatin1String("true"))
                continue;
            bool allowed = false;
            const QJsonArray categoryIds = rule.value(QLatin1String("categoryIds")).toArray();
            for (const QJsonValue &id : categoryIds) {
                if (id.toString() == categoryId) {
                    allowed = true;
                    break;
                }
            }
            if (!allowed)
                return fail(error, QStringLiteral("设备参数 %1 不适用于当前负载建筑用途").arg(key));
        }
    }
    return true;
}

bool validateDeviceParameters(const QJsonObject &deviceTemplate, const QJsonArray &entries, QJsonArray *normalized,
                              QString &error)
{
    // Emptied before entries is read, so the caller must not pass the same array as both input and
    // output.
    if (normalized)
        *normalized = QJsonArray();
    if (entries.size() > MaxParameterEntries)
        return fail(error, QStringLiteral("设备参数不能超过 64 项"));

    static const QSet<QString> entryMembers{ QStringLiteral("key"), QStringLiteral("value"), QStringLiteral("type") };
    QSet<QString> seen;
    QJsonArray working;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue entryValue = entries.at(i);
        if (!entryValue.isObject())
            return fail(error, QStringLiteral("simulation[%1] 必须是对象").arg(i));
        const QJsonObject entry = entryValue.toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(entry, entryMembers, &unexpected))
            return fail(error, QStringLiteral("simulation[%1] 包含未知字段：%2").arg(i).arg(unexpected));

        const QJsonValue key = entry.value(QLatin1String("key"));
        const QJsonValue value = entry.value(QLatin1String("value"));
        const QJsonValue type = entry.value(QLatin1String("type"));
        const QJsonObject parameter = findTemplateParameter(deviceTemplate, key.toString());
        // toString gives an empty text for a non-string, so the string tests are needed as well as
        // the comparisons. The entry must also state the same type as the template; it cannot
        // choose its own.
        if (!key.isString() || !value.isString() || !type.isString() || parameter.isEmpty()
            || seen.contains(key.toString())
            || parameter.value(QLatin1String("type")).toString() != type.toString())
            return fail(error, QStringLiteral("simulation[%1] 参数键、类型重复或不属于设备模板").arg(i));
        if (!validateDeviceParameterValue(parameter, value.toString(), error))
            return false;
        seen.insert(key.toString());
        // Rebuilt from the three checked members and kept local until the end, so a later failure
        // leaves the caller's list empty instead of half filled.
        working.append(QJsonObject{ { QStringLiteral("key"), key }, { QStringLiteral("value"), value },
                                    { QStringLiteral("type"), type } });
    }

    // Required parameters can be judged only once all entries have been seen. A missing one is an
    // error; no template default is put in its place.
    const QJsonArray parameters = deviceTemplate.value(QLatin1String("parameters")).toArray();
    for (const QJsonValue &parameterValue : parameters) {
        const QJsonObject parameter = parameterValue.toObject();
        const QString key = parameter.value(QLatin1String("key")).toString();
        if (parameter.value(QLatin1String("required")).toBool(false) && !seen.contains(key))
            return fail(error, QStringLiteral("设备模板缺少必需参数：%1").arg(key));
    }
    // The rules come last because they compare entries with each other and rely on each key being
    // unique and each value already checked.
    if (!validateDeviceParameterRules(deviceTemplate, working, error))
        return false;
    if (normalized)
        *normalized = working;
    return true;
}
