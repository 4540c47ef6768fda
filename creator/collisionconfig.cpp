/*
 * Checks a collision setting held as JSON, which comes in one of three shapes: a single box, a
 * selective list of mesh nodes and port boxes, or a compound of boxes tied to nodes.
 * validateCollisionConfig picks the rules by shape and needs no model, though it can take a list
 * of known node paths. validateCollisionAgainstModel builds that list from the model's nodes, runs
 * the same check, and then, for the selective shape only, adds up mesh costs and ties port boxes
 * to ports. Checking stops at the first fault, with one message for the user.
 */
#include "collisionconfig.h"

#include "jsonchecks.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

#include <cmath>

namespace {

// The user messages below spell these limits out as text, so a changed number has to be changed
// there as well.
constexpr int MaxMeshNodes = 64;
constexpr int MaxPortBoxes = 16;
constexpr int MaxBoxes = 64;
// Counted in UTF-8 bytes, and equal to the converter's own limit for node paths.
constexpr int MaxNodePathBytes = 240;
constexpr double BoxCenterLimit = 256;
constexpr double BoxSizeMinimum = 0.001;
constexpr double BoxSizeMaximum = 256;
// The largest finite float. It bounds the centre of the single box, so an accepted value can still
// be stored as a float.
constexpr double FloatMax = 3.4028234663852886e38;
constexpr qint64 MaxCollisionTriangles = 100000;
constexpr qint64 MaxCollisionPrimitives = 128;

const QRegularExpression &forbiddenPathCharacters()
{
    // Used as a search, so one such character anywhere in the path is a match. The slash is not in
    // the set because it separates the segments. The static keeps the compiled pattern for later
    // calls.
    static const QRegularExpression pattern(QStringLiteral("[\\x00-\\x1f\\x7f\\\\:*?\"<>|]"));
    return pattern;
}

// Same text as identifierPattern, kept as its own constant: port box ids are
// part of the collision format, not of the identifier rules.
const QRegularExpression &portIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_.-]{0,79}$"));
    return pattern;
}

// Returns false so a rule can report and leave in one statement. The message pointer may be null
// when the caller wants only the verdict.
bool fail(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return false;
}

bool isVersionOne(const QJsonValue &value)
{
    // The type test keeps out the text "1", and a missing member as well. JSON does not tell 1
    // from 1.0, so both are accepted.
    return value.isDouble() && value.toDouble() == 1.0;
}

bool pathKnown(const QString &path, const QStringList *modelNodePaths)
{
    // A null list means there is no model to compare with, so any path is accepted. An empty list
    // is different: it knows no path and refuses them all.
    return !modelNodePaths || modelNodePaths->contains(path);
}

bool validateSelective(const QJsonObject &object, const QStringList *modelNodePaths, QString *message)
{
    static const QStringList members{ QStringLiteral("shape"), QStringLiteral("version"), QStringLiteral("meshNodes"),
                                      QStringLiteral("portBoxes") };
    // The value of shape is not tested again, since validateCollisionConfig calls this only for
    // "selective".
    if (!hasExactKeys(object, members) || !isVersionOne(object.value(QLatin1String("version")))
        || !object.value(QLatin1String("meshNodes")).isArray() || !object.value(QLatin1String("portBoxes")).isArray())
        return fail(message, QStringLiteral("网格碰撞配置必须为 selective version 1，包含 meshNodes 和 portBoxes 数组"));
    const QJsonArray meshNodes = object.value(QLatin1String("meshNodes")).toArray();
    const QJsonArray portBoxes = object.value(QLatin1String("portBoxes")).toArray();
    // Sizes are tested before the loops, which limits the work done on an oversized array.
    if (meshNodes.size() > MaxMeshNodes || portBoxes.size() > MaxPortBoxes)
        return fail(message, QStringLiteral("每台最多启用 64 个网格碰撞部件、16 个挂线点碰撞盒"));

    QSet<QString> seenPaths;
    for (const QJsonValue &node : meshNodes) {
        const QString path = node.toString();
        // The empty path needs its own test because isValidMeshNodePath accepts it, and a mesh
        // node entry has to name a real part.
        if (!node.isString() || path.isEmpty() || !isValidMeshNodePath(path) || seenPaths.contains(path)
            || !pathKnown(path, modelNodePaths))
            return fail(message, QStringLiteral("网格碰撞部件路径无效、重复或不属于当前模型"));
        seenPaths.insert(path);
    }

    static const QStringList boxMembers{ QStringLiteral("portId"), QStringLiteral("center"), QStringLiteral("size") };
    QSet<QString> seenIds;
    for (const QJsonValue &boxValue : portBoxes) {
        // A value that is not an object turns into an empty one here, so the members can be
        // fetched first and the type tested with the other conditions.
        const QJsonObject box = boxValue.toObject();
        const QJsonValue portId = box.value(QLatin1String("portId"));
        if (!boxValue.isObject() || !hasExactKeys(box, boxMembers) || !portId.isString()
            || !portIdPattern().match(portId.toString()).hasMatch() || seenIds.contains(portId.toString()))
            return fail(message, QStringLiteral("挂线点碰撞盒的 portId 无效或重复"));
        seenIds.insert(portId.toString());
        // The last argument can be false even for sizes, because the minimum of 0.001 already
        // rules out zero and negative values.
        if (!isFiniteVec3InRange(box.value(QLatin1String("center")), -BoxCenterLimit, BoxCenterLimit, false)
            || !isFiniteVec3InRange(box.value(QLatin1String("size")), BoxSizeMinimum, BoxSizeMaximum, false))
            return fail(message, QStringLiteral("挂线点碰撞盒：中心每轴 -256..256 米，尺寸每轴 0.001..256 米"));
    }
    return true;
}

bool validateCompound(const QJsonObject &object, const QStringList *modelNodePaths, QString *message)
{
    static const QStringList members{ QStringLiteral("shape"), QStringLiteral("version"), QStringLiteral("boxes") };
    // Tests shape itself because validateCollisionConfig sends every shape it does not recognise
    // here, including a missing one. This is where those are refused.
    if (!hasExactKeys(object, members) || object.value(QLatin1String("shape")).toString() != QLatin1String("compound")
        || !isVersionOne(object.value(QLatin1String("version"))) || !object.value(QLatin1String("boxes")).isArray())
        return fail(message, QStringLiteral("不支持的碰撞配置版本"));
    const QJsonArray boxes = object.value(QLatin1String("boxes")).toArray();
    if (boxes.size() > MaxBoxes)
        return fail(message, QStringLiteral("每台设备最多配置 64 个部件碰撞盒"));

    static const QStringList boxMembers{ QStringLiteral("anchorPath"), QStringLiteral("center"), QStringLiteral("size") };
    QSet<QString> seenPaths;
    // Runs by index because the messages name the box, counted from 1.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QJsonObject box = boxes.at(i).toObject();
        const QJsonValue anchor = box.value(QLatin1String("anchorPath"));
        const QString path = anchor.toString();
        // An empty anchorPath is allowed and skips the lookup in the model. It still goes into
        // seenPaths, so at most one box can have it.
        if (!boxes.at(i).isObject() || !hasExactKeys(box, boxMembers) || !anchor.isString()
            || !isValidMeshNodePath(path) || seenPaths.contains(path)
            || (!path.isEmpty() && !pathKnown(path, modelNodePaths)))
            return fail(message, QStringLiteral("碰撞盒 %1 的部件路径无效、重复或不属于当前模型").arg(i + 1));
        seenPaths.insert(path);
        if (!isFiniteVec3InRange(box.value(QLatin1String("center")), -BoxCenterLimit, BoxCenterLimit, false)
            || !isFiniteVec3InRange(box.value(QLatin1String("size")), BoxSizeMinimum, BoxSizeMaximum, false))
            return fail(message,
                        QStringLiteral("碰撞盒 %1：中心每轴须为 -256..256 米，尺寸每轴须为 0.001..256 米").arg(i + 1));
    }
    return true;
}

} // namespace

// Enables nothing: both arrays are empty. The members are the four that validateSelective asks
// for, so the two have to be changed together.
QJsonObject defaultCollisionConfig()
{
    return QJsonObject{ { QStringLiteral("shape"), QStringLiteral("selective") },
                        { QStringLiteral("version"), 1 },
                        { QStringLiteral("meshNodes"), QJsonArray() },
                        { QStringLiteral("portBoxes"), QJsonArray() } };
}

bool isValidMeshNodePath(const QString &path)
{
    // The empty path counts as valid here. Callers that need a named part must test for it
    // themselves, as validateSelective does.
    if (path.isEmpty())
        return true;
    // Measured in bytes, not characters: a Chinese character usually takes 3 bytes in UTF-8, so 80
    // of them fill the 240.
    if (path != path.trimmed() || path.toUtf8().size() > MaxNodePathBytes)
        return false;
    if (forbiddenPathCharacters().match(path).hasMatch())
        return false;
    // Empty pieces are kept, so "a//b" splits into "a", "" and "b" and is refused below, as is a
    // slash at either end.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.endsWith(QLatin1Char('.')) || segment.endsWith(QLatin1Char(' ')))
            return false;
    }
    return true;
}

// True for an array of exactly three numbers that pass the range test. With positive set, they
// must also be above zero, which a range starting at 0 does not ensure by itself.
bool isFiniteVec3InRange(const QJsonValue &value, double minimum, double maximum, bool positive)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() != 3)
        return false;
    for (const QJsonValue &element : array) {
        double number = 0;
        if (!readJsonNumberInRange(element, minimum, maximum, &number) || (positive && !(number > 0)))
            return false;
    }
    return true;
}

bool validateCollisionConfig(const QJsonValue &collision, const QStringList *modelNodePaths, QString *message)
{
    if (!collision.isObject())
        return fail(message, QStringLiteral("碰撞配置必须是对象"));
    const QJsonObject object = collision.toObject();
    const QString shape = object.value(QLatin1String("shape")).toString();
    // This shape has no version member and names no nodes, so modelNodePaths plays no part in it.
    if (shape == QLatin1String("box")) {
        static const QStringList members{ QStringLiteral("shape"), QStringLiteral("center"), QStringLiteral("size") };
        if (!hasExactKeys(object, members)
            || !isFiniteVec3InRange(object.value(QLatin1String("center")), -FloatMax, FloatMax, false)
            || !isFiniteVec3InRange(object.value(QLatin1String("size")), 0, BoxSizeMaximum, true))
            return fail(message, QStringLiteral("旧版整体碰撞盒的中心或尺寸无效"));
        return true;
    }
    if (shape == QLatin1String("selective"))
        return validateSelective(object, modelNodePaths, message);
    // Also the way out for unknown shapes, which validateCompound refuses.
    return validateCompound(object, modelNodePaths, message);
}

bool validateCollisionAgainstModel(const QJsonValue &collision, const QVariantList &nodeDefinitions,
                                   const QJsonArray &ports, QString *message)
{
    QStringList paths;
    QHash<QString, QVariantMap> nodes;
    paths.reserve(nodeDefinitions.size());
    for (const QVariant &definition : nodeDefinitions) {
        const QVariantMap map = definition.toMap();
        const QString path = map.value(QStringLiteral("anchorPath")).toString();
        paths.append(path);
        // If two definitions share a path, the later one replaces the earlier in this map.
        nodes.insert(path, map);
    }
    // Must run first. The code below reads paths and ids without testing types or duplicates
    // again, because this call has already done so.
    if (!validateCollisionConfig(collision, &paths, message))
        return false;
    const QJsonObject object = collision.toObject();
    // The other two shapes use only boxes, so they have no mesh cost to add up and no ports to
    // look up.
    if (object.value(QLatin1String("shape")).toString() != QLatin1String("selective"))
        return true;

    qint64 triangles = 0;
    qint64 primitives = 0;
    const QJsonArray meshNodes = object.value(QLatin1String("meshNodes")).toArray();
    for (const QJsonValue &nodeValue : meshNodes) {
        const QString path = nodeValue.toString();
        const QVariantMap node = nodes.value(path);
        const bool hasMesh = node.value(QStringLiteral("hasMesh"), false).toBool();
        const qint64 nodeTriangles = node.value(QStringLiteral("collisionTriangleCount"), 0).toLongLong();
        const qint64 nodePrimitives = node.value(QStringLiteral("collisionPrimitiveCount"), 0).toLongLong();
        // A node that only groups others has no geometry of its own and cannot be chosen. Counts
        // missing from the definition read as 0 and are refused too.
        if (!hasMesh || nodeTriangles < 1 || nodePrimitives < 1)
            return fail(message, QStringLiteral("网格碰撞只能选择自身具有网格的部件：%1").arg(path));
        // Tested before adding: with 99000 triangles so far, a node of 1500 would reach 100500 and
        // is refused. Paths are unique by now, so no node is charged twice.
        if (triangles + nodeTriangles > MaxCollisionTriangles || primitives + nodePrimitives > MaxCollisionPrimitives)
            return fail(message,
                        QStringLiteral("已选碰撞网格超过预算：最多 100000 三角面、128 个网格图元；请取消细节部件碰撞"));
        triangles += nodeTriangles;
        primitives += nodePrimitives;
    }

    // Indexed by portKey, which is what a box's portId refers to. A later port with the same key
    // replaces an earlier one.
    QHash<QString, QJsonObject> portsByKey;
    for (const QJsonValue &portValue : ports) {
        const QJsonObject port = portValue.toObject();
        portsByKey.insert(port.value(QLatin1String("portKey")).toString(), port);
    }
    const QSet<QString> nodePaths(paths.cbegin(), paths.cend());
    const QJsonArray portBoxes = object.value(QLatin1String("portBoxes")).toArray();
    for (const QJsonValue &boxValue : portBoxes) {
        const QString portId = boxValue.toObject().value(QLatin1String("portId")).toString();
        const auto found = portsByKey.constFind(portId);
        // The end test must come first, as the other two read through the iterator. Only an
        // explicit false disables a port; one without an enabled member counts as enabled. Its
        // anchorPath must also be a node of this model.
        if (found == portsByKey.constEnd() || found->value(QLatin1String("enabled")) == QJsonValue(false)
            || !nodePaths.contains(found->value(QLatin1String("anchorPath")).toString()))
            return fail(message, QStringLiteral("挂线点碰撞盒必须绑定已启用且节点有效的挂点：%1").arg(portId));
    }
    return true;
}
