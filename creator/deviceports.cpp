/*
 * Checks a device profile's ports against its template, the model's nodes and the already checked
 * parameters. validateDevicePorts first takes each port alone: findTemplatePort finds its
 * definition, isValidAnchorPath tests the node path, and the template decides the voltage the
 * given one must agree with. It then judges the accepted ports together: counts per definition,
 * numbering, phase minimums, all-or-none groups and permitted port sets. The second stage relies
 * on templatePorts and working having the same order, with index i in both describing the same
 * port.
 */
#include "deviceports.h"

#include "deviceparameters.h"
#include "jsonchecks.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// The message for too many ports spells out 16, so the two have to change together.
constexpr int MaxPorts = 16;
// Applied to the path's length both in QString characters and in UTF-8 bytes.
constexpr int MaxAnchorPathLength = 240;
constexpr double MaxVoltageKv = 1000;
// Largest difference in kV between the given voltage and the template's that still counts as
// equal.
constexpr double VoltageTolerance = 0.0001;

bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

// Whole number member read leniently; -1 when it is not one.
qint64 wholeOrMinusOne(const QJsonValue &value)
{
    return jsonWholeNumber(value, -1);
}

bool sameTemplatePort(const QJsonObject &a, const QJsonObject &b)
{
    // Definitions are matched by portKey because the JSON objects are copies without an identity
    // of their own. An empty object matches nothing, even another empty one.
    return !a.isEmpty() && a.value(QLatin1String("portKey")) == b.value(QLatin1String("portKey"));
}

} // namespace

QJsonObject findTemplatePort(const QJsonObject &deviceTemplate, const QString &portKey)
{
    const QJsonArray ports = deviceTemplate.value(QLatin1String("ports")).toArray();
    for (const QJsonValue &portValue : ports) {
        const QJsonObject port = portValue.toObject();
        // The first fitting definition in template order wins, whether by exact key or as a
        // numbered instance.
        if (port.value(QLatin1String("portKey")).toString() == portKey)
            return port;
        const QJsonObject repeatable = port.value(QLatin1String("repeatable")).toObject();
        if (repeatable.isEmpty())
            continue;
        const QString prefix = repeatable.value(QLatin1String("prefix")).toString();
        const qint64 digits = wholeOrMinusOne(repeatable.value(QLatin1String("digits")));
        const qint64 maximum = wholeOrMinusOne(repeatable.value(QLatin1String("maximum")));
        // With prefix "P", digits 2 and maximum 12, "P07" belongs to this port, while "P7" has the
        // wrong length and "P13" is beyond the maximum. An unreadable digits member becomes -1 and
        // rules the definition out.
        if (!portKey.startsWith(prefix) || digits < 1 || portKey.size() != prefix.size() + digits)
            continue;
        const QString rest = portKey.mid(prefix.size());
        bool decimal = !rest.isEmpty();
        // toLongLong would also take a sign or blanks, so "+1" could pass as a two-digit number
        // without this check for plain ASCII digits.
        for (const QChar c : rest)
            decimal = decimal && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!decimal)
            continue;
        // A number too large for 64 bits converts to 0 and is turned away by the lower bound, as
        // is "00".
        const qint64 number = rest.toLongLong();
        if (number >= 1 && number <= maximum)
            return port;
    }
    return {};
}

bool isValidAnchorPath(const QString &path)
{
    // The byte count matters for text outside ASCII: 100 Chinese characters are within the limit
    // as characters but take 300 bytes in UTF-8.
    if (path.isEmpty() || path != path.trimmed() || path.size() > MaxAnchorPathLength
        || path.toUtf8().size() > MaxAnchorPathLength)
        return false;
    // Paths are relative with forward slashes, so backslashes, a leading slash and a drive-like
    // start such as "C:" are refused.
    if (path.contains(QLatin1Char('\\')) || path.startsWith(QLatin1Char('/'))
        || (path.size() > 1 && path.at(1) == QLatin1Char(':')))
        return false;
    // Splitting keeps empty parts, so "a//b" and "a/" each yield an empty segment and fail below.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')))
            return false;
    }
    return true;
}

bool validateDevicePorts(const QJsonObject &deviceTemplate, const QJsonArray &ports, const QStringList &nodePaths,
                         const QJsonArray &parameters, QJsonArray *normalized, QString &error)
{
    if (normalized)
        *normalized = QJsonArray();
    if (ports.size() > MaxPorts)
        return fail(error, QStringLiteral("单设备挂点不能超过 16 个"));

    static const QSet<QString> portMembers{ QStringLiteral("portKey"), QStringLiteral("anchorPath"),
                                            QStringLiteral("voltageKv"), QStringLiteral("portKind"),
                                            QStringLiteral("enabled") };
    // A set, because the node list is searched once for each port.
    const QSet<QString> nodes(nodePaths.cbegin(), nodePaths.cend());
    // Version 3 templates differ in two places below: neutral and ground wire ports are forced to
    // 0 kV, and port sets are matched without their phase kinds.
    const qint64 templateVersion = wholeOrMinusOne(deviceTemplate.value(QLatin1String("templateVersion")));

    QSet<QString> usedKeys;
    QSet<QString> usedAnchors;
    QList<QJsonObject> templatePorts; // per input port
    QJsonArray working;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const QJsonValue portValue = ports.at(i);
        if (!portValue.isObject())
            return fail(error, QStringLiteral("ports[%1] 必须是对象").arg(i));
        const QJsonObject port = portValue.toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(port, portMembers, &unexpected))
            return fail(error, QStringLiteral("ports[%1] 包含未知字段：%2").arg(i).arg(unexpected));

        const QString portKey = port.value(QLatin1String("portKey")).toString();
        const QString anchorPath = port.value(QLatin1String("anchorPath")).toString();
        const QJsonObject templatePort = findTemplatePort(deviceTemplate, portKey);
        if (templatePort.isEmpty())
            return fail(error, QStringLiteral("ports[%1].portKey 不属于设备模板：%2").arg(i).arg(portKey));
        if (usedKeys.contains(portKey))
            return fail(error, QStringLiteral("重复 portKey：%1").arg(portKey));
        // A well-formed path is not enough; it must also name a node in the supplied list, with
        // the same spelling and case.
        if (!isValidAnchorPath(anchorPath) || !nodes.contains(anchorPath))
            return fail(error, QStringLiteral("挂点 %1 的 GLB 节点路径不存在或无效").arg(portKey));
        // Compared as a JSON value, so a missing member, the text "true" and the number 1 all
        // fail. An optional port that is off is left out of the list altogether.
        if (port.value(QLatin1String("enabled")) != QJsonValue(true))
            return fail(error, QStringLiteral("挂点 %1 的 enabled 必须为 true；必需挂点不可禁用，可选挂点禁用时应省略")
                                   .arg(portKey));
        double voltageKv = 0;
        if (!readJsonNumberInRange(port.value(QLatin1String("voltageKv")), 0, MaxVoltageKv, &voltageKv))
            return fail(error, QStringLiteral("挂点 %1 的 voltageKv 必须为有限数值").arg(portKey));
        qint64 portKind = 0;
        // The keys were read above with toString, which hides a wrong JSON type behind an empty
        // text, so their types are confirmed here.
        if (!readJsonIntegerInRange(port.value(QLatin1String("portKind")), 0, 5, &portKind)
            || !port.value(QLatin1String("portKey")).isString() || !port.value(QLatin1String("anchorPath")).isString())
            return fail(error, QStringLiteral("ports[%1] 的模板键、节点、电压、相别或启用状态无效").arg(i));
        if (usedAnchors.contains(anchorPath))
            return fail(error, QStringLiteral("挂点 %1 重复使用 GLB 节点路径 %2；每个挂点必须绑定独立节点")
                                   .arg(portKey, anchorPath));

        bool kindAllowed = false;
        const QJsonArray options = templatePort.value(QLatin1String("portKindOptions")).toArray();
        // An unreadable option becomes -1, which cannot equal a portKind already known to lie in 0
        // to 5.
        for (const QJsonValue &option : options)
            kindAllowed = kindAllowed || wholeOrMinusOne(option) == portKind;
        if (!kindAllowed)
            return fail(error, QStringLiteral("ports[%1].portKind 不属于设备模板选项").arg(i));

        const QJsonObject voltage = templatePort.value(QLatin1String("voltage")).toObject();
        double decided = 0;
        if (voltage.value(QLatin1String("mode")).toString() == QLatin1String("fixed")) {
            decided = voltage.value(QLatin1String("value")).toDouble(0);
        } else {
            const QString parameterKey = voltage.value(QLatin1String("parameterKey")).toString();
            // The parameter has to parse even if the phase kind then sets the voltage to 0, so a
            // missing rated voltage is reported for those kinds too.
            if (!parseNumberText(parameterEntryValue(parameters, parameterKey), 0, MaxVoltageKv, false, &decided))
                return fail(error, QStringLiteral("挂点 %1 引用的额定电压参数不存在或无效").arg(portKey));
            const QJsonArray zeroKinds = voltage.value(QLatin1String("zeroPortKinds")).toArray();
            for (const QJsonValue &kind : zeroKinds) {
                if (wholeOrMinusOne(kind) == portKind)
                    decided = 0;
            }
        }
        // Comes after both modes, so it overrides a fixed value as well as one taken from a
        // parameter.
        if (templateVersion == 3 && portKind >= NeutralPortKind)
            decided = 0;
        // With 10 kV decided, 10.00005 is accepted and 10.001 is not. Written as a negated
        // comparison so that a NaN would fail too.
        if (!(std::fabs(decided - voltageKv) <= VoltageTolerance))
            return fail(error, QStringLiteral("挂点 %1 的电压必须由设备模板统一决定，不能单独填写").arg(portKey));

        usedKeys.insert(portKey);
        usedAnchors.insert(anchorPath);
        templatePorts.append(templatePort);
        // The decided voltage is stored, not the given one, so small differences within the
        // tolerance do not reach the normalised list.
        working.append(QJsonObject{ { QStringLiteral("portKey"), portKey },
                                    { QStringLiteral("anchorPath"), anchorPath },
                                    { QStringLiteral("voltageKv"), decided },
                                    { QStringLiteral("portKind"), portKind },
                                    { QStringLiteral("enabled"), true } });
    }

    QHash<QString, int> groupPresent;
    for (const QJsonObject &templatePort : std::as_const(templatePorts)) {
        const QString group = templatePort.value(QLatin1String("allOrNoneGroup")).toString();
        if (!group.isEmpty())
            ++groupPresent[group];
    }

    QHash<QString, int> groupTemplateCount;
    QStringList groupOrder;
    const QJsonArray definitions = deviceTemplate.value(QLatin1String("ports")).toArray();
    for (const QJsonValue &definitionValue : definitions) {
        const QJsonObject definition = definitionValue.toObject();
        const QString definitionKey = definition.value(QLatin1String("portKey")).toString();
        int count = 0;
        QHash<qint64, int> perKind;
        QSet<QString> keys;
        // Collects the accepted ports of this definition: how many there are, how many of each
        // phase kind, and their actual keys, which differ between instances of a repeatable port.
        for (qsizetype i = 0; i < templatePorts.size(); ++i) {
            if (!sameTemplatePort(templatePorts.at(i), definition))
                continue;
            ++count;
            const QJsonObject accepted = working.at(i).toObject();
            ++perKind[accepted.value(QLatin1String("portKind")).toInteger()];
            keys.insert(accepted.value(QLatin1String("portKey")).toString());
        }

        const QJsonObject repeatable = definition.value(QLatin1String("repeatable")).toObject();
        // A plain port occurs once if required and at most once if not. A repeatable one uses its
        // own limits instead, and an unreadable maximum becomes -1, which even a count of 0
        // exceeds.
        qint64 minimum = definition.value(QLatin1String("required")).toBool(false) ? 1 : 0;
        qint64 maximum = 1;
        if (!repeatable.isEmpty()) {
            minimum = wholeOrMinusOne(repeatable.value(QLatin1String("minimum")));
            maximum = wholeOrMinusOne(repeatable.value(QLatin1String("maximum")));
        }
        if (count < minimum || count > maximum)
            return fail(error, QStringLiteral("设备模板缺少已启用的必需挂点：%1").arg(definitionKey));

        if (!repeatable.isEmpty() && count > 0) {
            const QString prefix = repeatable.value(QLatin1String("prefix")).toString();
            const int digits = int(wholeOrMinusOne(repeatable.value(QLatin1String("digits"))));
            // Keys are unique, so finding the numbers 1 to count proves there is no gap. With
            // prefix "P" and digits 2, the keys P01 and P03 give a count of 2, and the search for
            // P02 fails.
            for (int n = 1; n <= count; ++n) {
                const QString expected = prefix + QStringLiteral("%1").arg(n, qMax(digits, 0), 10, QLatin1Char('0'));
                if (!keys.contains(expected))
                    return fail(error, QStringLiteral("重复挂点必须从 %1 连续编号，缺少 %2").arg(prefix, expected));
            }
        }

        const QJsonArray minimums = definition.value(QLatin1String("minimumActiveByKind")).toArray();
        for (const QJsonValue &minimumValue : minimums) {
            const QJsonObject rule = minimumValue.toObject();
            const qint64 kind = wholeOrMinusOne(rule.value(QLatin1String("portKind")));
            const qint64 needed = wholeOrMinusOne(rule.value(QLatin1String("count")));
            // A kind with no accepted port reads as 0 from the hash and so fails a positive
            // minimum.
            if (perKind.value(kind) < needed)
                return fail(error, QStringLiteral("挂点 %1 至少需要 %2 个相别 %3")
                                       .arg(definitionKey).arg(needed).arg(kind));
        }

        const QString group = definition.value(QLatin1String("allOrNoneGroup")).toString();
        if (!group.isEmpty()) {
            // QHash has no dependable iteration order, so the names are also kept in template
            // order, which makes the first reported group predictable.
            if (!groupTemplateCount.contains(group))
                groupOrder.append(group);
            ++groupTemplateCount[group];
        }
    }
    for (const QString &group : std::as_const(groupOrder)) {
        const int present = groupPresent.value(group);
        // For a group of three definitions, 0 or 3 accepted ports pass, and 1 or 2 fail.
        if (present != 0 && present != groupTemplateCount.value(group))
            return fail(error, QStringLiteral("挂点组 %1 必须整体配置或整体省略").arg(group));
    }

    const QJsonArray portSets = deviceTemplate.value(QLatin1String("portSets")).toArray();
    // A template without port sets puts no further limit on the combination. Otherwise one fitting
    // set is enough.
    if (!portSets.isEmpty()) {
        bool matched = false;
        for (const QJsonValue &setValue : portSets) {
            const QJsonObject set = setValue.toObject();
            const QJsonArray keys = set.value(QLatin1String("keys")).toArray();
            const QJsonArray kinds = set.value(QLatin1String("portKinds")).toArray();
            // Equal sizes let the loop below search in one direction: when the set's keys are
            // distinct and each is found, no accepted port is left over.
            if (keys.size() != working.size())
                continue;
            bool all = true;
            for (qsizetype j = 0; j < keys.size() && all; ++j) {
                const QString key = keys.at(j).toString();
                // Kinds pair with keys by position. A key without a kind gets -1, which matches no
                // port unless the template is version 3, where the kind is ignored.
                const qint64 kind = j < kinds.size() ? wholeOrMinusOne(kinds.at(j)) : -1;
                bool found = false;
                for (const QJsonValue &acceptedValue : std::as_const(working)) {
                    const QJsonObject accepted = acceptedValue.toObject();
                    if (accepted.value(QLatin1String("portKey")).toString() != key)
                        continue;
                    if (templateVersion == 3 || (kind >= 0 && accepted.value(QLatin1String("portKind")).toInteger() == kind))
                        found = true;
                }
                all = found;
            }
            if (all) {
                matched = true;
                break;
            }
        }
        if (!matched)
            return fail(error, QStringLiteral("当前挂点必须完整匹配设备模板允许的接线形式"));
    }

    if (normalized)
        *normalized = working;
    return true;
}
