/*
 * Validates a list of scene node overrides and rebuilds it in normal form. Each entry passes
 * through checks of its members, anchor, name, translation, rotation and scale, and the first
 * broken rule ends the run with a message that names the entry's index or the repeated anchor. The
 * rebuilt entry takes over the checked values, except that the rotation is replaced by its unit
 * form.
 */
#include "sceneoverrides.h"

#include "packagepaths.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

constexpr int MaxOverrides = 256;
constexpr int MaxDisplayNameLength = 80;
constexpr double TranslationLimit = 256;
constexpr double ScaleLimit = 100;
// The largest finite float; the range check against it keeps the later conversion from double to
// float within range.
constexpr double FloatMax = 3.4028234663852886e38;

// Returns false so that a check can set its message and leave in one statement.
bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

// Requires exactly count numbers. The upper bound is inclusive; aboveMinimum makes the lower one
// exclusive, so a scale of 0 fails while a translation of -256 passes.
bool finiteNumbersInRange(const QJsonArray &array, qsizetype count, double minimum, double maximum, bool aboveMinimum)
{
    if (array.size() != count)
        return false;
    for (const QJsonValue &value : array) {
        if (!value.isDouble())
            return false;
        const double number = value.toDouble();
        if (!std::isfinite(number) || number > maximum || number < minimum || (aboveMinimum && !(number > minimum)))
            return false;
    }
    return true;
}

} // namespace

bool validateSceneNodeOverrides(const QJsonArray &entries, const QVariantList &modelNodePaths,
                                QJsonArray &normalizedOverrides, QString &error, bool requireUnitRotation)
{
    normalizedOverrides = QJsonArray();
    if (entries.size() > MaxOverrides)
        return fail(error, QStringLiteral("v2 sceneNodeOverrides 不能超过 256 个节点"));

    // A set makes the lookup for each entry independent of the number of nodes in the model.
    QSet<QString> nodes;
    for (const QVariant &path : modelNodePaths)
        nodes.insert(path.toString());
    static const QSet<QString> members{ QStringLiteral("anchorPath"), QStringLiteral("displayName"),
                                        QStringLiteral("translation"), QStringLiteral("rotation"),
                                        QStringLiteral("scale") };
    const QRegularExpression displayNameForbidden(QStringLiteral("[\\x00-\\x1f\\x7f/\\\\]"));
    // The workspace profile reader refuses these in anchor paths, so an
    // override that carries one would make the saved profile unreadable.
    const QRegularExpression anchorForbidden(QStringLiteral("[:*?\"<>|]"));

    QSet<QString> used;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isObject())
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1] 必须是对象").arg(i));
        const QJsonObject entry = entries.at(i).toObject();
        // Unknown members are refused rather than dropped, so a misspelt name is reported instead
        // of being lost in the rebuilt entry.
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            if (!members.contains(it.key()))
                return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1] 包含不支持字段：%2").arg(i).arg(it.key()));
        }

        const QJsonValue anchorValue = entry.value(QLatin1String("anchorPath"));
        const QString anchor = anchorValue.toString();
        // The anchor must already be in normal form, because it is compared as exact text with the
        // model's paths and with earlier anchors. "/Root/Arm" is refused even where "Root/Arm"
        // exists.
        if (!anchorValue.isString() || anchor.isEmpty() || anchor != anchor.trimmed()
            || normalizePackagePath(anchor) != anchor || !isSafeRelativePath(anchor)
            || anchorForbidden.match(anchor).hasMatch() || !nodes.contains(anchor))
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].anchorPath 不是默认 scene 可达的真实 GLB 节点路径").arg(i));
        if (used.contains(anchor))
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[] 包含重复 anchorPath：%1").arg(anchor));

        const QJsonValue nameValue = entry.value(QLatin1String("displayName"));
        const QString displayName = nameValue.toString();
        // The member must be present as a string, but it may be empty.
        if (!nameValue.isString() || displayName != displayName.trimmed() || displayName.size() > MaxDisplayNameLength
            || displayNameForbidden.match(displayName).hasMatch())
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].displayName 必须为不含斜杠或控制字符的 0–80 字符名称").arg(i));

        const QJsonValue translationValue = entry.value(QLatin1String("translation"));
        const QJsonValue rotationValue = entry.value(QLatin1String("rotation"));
        const QJsonValue scaleValue = entry.value(QLatin1String("scale"));
        if (!translationValue.isArray() || !rotationValue.isArray() || !scaleValue.isArray())
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1] 必须包含 translation[3]、rotation[4] 与 scale[3]").arg(i));
        if (!finiteNumbersInRange(translationValue.toArray(), 3, -TranslationLimit, TranslationLimit, false))
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].translation 必须是 -256..256 的 3 个有限数值").arg(i));

        const QJsonArray rotation = rotationValue.toArray();
        if (rotation.size() != 4)
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].rotation 必须是 GLB x/y/z/w 顺序的 4 个有限数值").arg(i));
        if (!finiteNumbersInRange(rotation, 4, -FloatMax, FloatMax, false))
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].rotation 包含 NaN、Infinity 或超出 float 范围").arg(i));
        // Length and unit checks are done in float, the precision in which the components are
        // normalised below.
        float q[4];
        for (int c = 0; c < 4; ++c)
            q[c] = float(rotation.at(c).toDouble());
        const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Squaring can overflow although each component is finite: 1e20 squared exceeds the float
        // range and becomes infinite. The lower bound refuses lengths of about 1e-6 or less, for
        // which dividing by the length would be meaningless.
        if (!std::isfinite(lengthSquared) || !(lengthSquared > 1e-12f))
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].rotation 不是非零有限四元数").arg(i));
        // The tolerance applies to the squared length: a length of 1.0001 gives about 1.0002,
        // which is off by 2e-4 and refused.
        if (requireUnitRotation && std::fabs(lengthSquared - 1.0f) > 1e-4f)
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].rotation 必须是单位四元数").arg(i));
        const float length = std::sqrt(lengthSquared);
        // A quaternion and its negation describe the same rotation, so the sign is chosen to make
        // w non-negative. (0, 0, 0, -2) has length 2 and sign -1 and becomes (0, 0, 0, 1); adding
        // 0.0 turns the -0 components into 0.
        const float sign = q[3] / length < 0 ? -1.0f : 1.0f;
        QJsonArray normalizedRotation;
        for (int c = 0; c < 4; ++c)
            normalizedRotation.append(double(sign * (q[c] / length)) + 0.0); // no negative zero

        if (!finiteNumbersInRange(scaleValue.toArray(), 3, 0, ScaleLimit, true))
            return fail(error, QStringLiteral("v2 sceneNodeOverrides[%1].scale 必须是 (0,100] 的 3 个有限数值").arg(i));

        // Reached after all checks of this entry; when a later entry fails, the output still holds
        // the entries before it.
        used.insert(anchor);
        normalizedOverrides.append(QJsonObject{ { QStringLiteral("anchorPath"), anchor },
                                                { QStringLiteral("displayName"), displayName },
                                                { QStringLiteral("translation"), translationValue },
                                                { QStringLiteral("rotation"), normalizedRotation },
                                                { QStringLiteral("scale"), scaleValue } });
    }
    return true;
}
