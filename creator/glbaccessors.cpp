/*
 * Turns a glTF document's bufferViews and accessors into range-checked records and reads
 * little-endian values through them. parseGlbBufferViews has to run first, because
 * parseGlbAccessors resolves its bufferView indices against that list and folds the view's offset
 * and stride into its own records. The readers then work from an accessor and the BIN bytes alone.
 * A parser that refuses its input returns false and leaves a message in error.
 */
#include "glbaccessors.h"

#include "json/jsoninteger.h"
#include "glbreaders.h"
#include "jsonchecks.h"

#include <QJsonObject>
#include <QSet>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// A coarse 64 MiB ceiling; the exact limit is the fit test against the view in parseGlbAccessors.
constexpr qint64 MaxAccessorByteOffset = 67108864;

// Returning false lets a caller set the message and leave in one statement.
bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

// The default branch stands for 5125 and 5126: parseGlbAccessors refuses 5124 and values outside
// 5120..5126 before it calls this. A new component type needs its own case, or it is silently
// taken as 4 bytes wide.
qint32 componentSizeOf(qint64 componentType)
{
    switch (componentType) {
    case 5120:
    case 5121:
        return 1;
    case 5122:
    case 5123:
        return 2;
    default:
        return 4;
    }
}

// Rounds a matrix column up to a multiple of 4 bytes, as glTF lays matrices out: 3 rows of 1 byte
// give (3 + 3) / 4 * 4 = 4, 3 rows of 2 bytes give 8, and 3 floats stay at 12.
qint32 paddedColumn(qint32 componentSize, qint32 rows)
{
    return (componentSize * rows + 3) / 4 * 4;
}

} // namespace

float readFloatAt(const QByteArray &bin, qint64 offset)
{
    // Byte order is settled on the integer bits, which are then copied into the float; a pointer
    // cast would break the aliasing rules.
    const quint32 bits = qFromLittleEndian<quint32>(bin.constData() + offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Types other than 5121 and 5123 are read as four raw bytes, so the caller must have checked for
// an unsigned integer type first. With byteOffset 100, stride 2 and i = 3, a 16-bit index comes
// from bytes 106 and 107.
quint32 GlbAccessor::readIndex(const QByteArray &bin, qint64 i) const
{
    const char *at = bin.constData() + byteOffset + qint64(byteStride) * i;
    // Plain char may be signed; without the cast a byte of 200 would sign-extend to a huge index.
    if (componentType == 5121)
        return quint8(*at);
    if (componentType == 5123)
        return qFromLittleEndian<quint16>(at);
    return qFromLittleEndian<quint32>(at);
}

bool GlbAccessor::checkFiniteFloats(const QByteArray &bin, QString &error) const
{
    if (componentType != GlbFloatComponent)
        return true;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 element = byteOffset + qint64(byteStride) * i;
        for (qint32 j = 0; j < componentCount; ++j) {
            // Matrix components are stored column by column, with padding after a column where
            // needed. For a float MAT3, j = 4 is column 1, row 1: 1 * 12 + 1 * 4 = 16 bytes into
            // the element.
            const qint64 component = matrixColumns > 0
                ? qint64(j / matrixColumns) * paddedColumn(componentSize, matrixColumns) + qint64(j % matrixColumns) * componentSize
                : qint64(j) * componentSize;
            if (!std::isfinite(readFloatAt(bin, element + component)))
                return fail(error, QStringLiteral("GLB 浮点 accessor 包含 NaN 或 Infinity"));
        }
    }
    return true;
}

bool parseGlbBufferViews(const QJsonArray &views, qint64 bufferByteLength, qint64 binSize, QList<GlbBufferView> &out,
                         QString &error)
{
    out.clear();
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("buffer"), QStringLiteral("byteOffset"),
                                        QStringLiteral("byteLength"), QStringLiteral("byteStride"),
                                        QStringLiteral("target") };
    for (qsizetype i = 0; i < views.size(); ++i) {
        if (!views.at(i).isObject())
            return fail(error, QStringLiteral("GLB bufferView[%1] 不是对象").arg(i));
        const QJsonObject view = views.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(view, members, &unexpected))
            return fail(error, QStringLiteral("GLB bufferView[%1] 字段 %2 不受支持").arg(i).arg(unexpected));
        qint64 buffer = -1;
        qint64 offset = 0;
        qint64 length = 0;
        qint64 stride = 0;
        // Offset and length are each bounded before they are added, so the sum cannot overflow. A
        // stride of 0, the value for an absent member, passes the multiple-of-4 test.
        const bool valid = jsonToBoundedInteger(view.value(QLatin1String("buffer")), 0, 0, buffer)
            && readOptionalBoundedInteger(view, QStringLiteral("byteOffset"), 0, 0, bufferByteLength, offset)
            && jsonToBoundedInteger(view.value(QLatin1String("byteLength")), 1, bufferByteLength, length)
            && readOptionalBoundedInteger(view, QStringLiteral("byteStride"), 0, 4, 252, stride) && stride % 4 == 0
            && offset + length <= bufferByteLength && offset + length <= binSize;
        if (!valid)
            return fail(error, QStringLiteral("GLB bufferView[%1] 的 buffer、偏移、长度或步长无效").arg(i));
        // The target is checked but not stored; later code decides by use whether a view holds
        // vertices or indices.
        if (view.contains(QLatin1String("target"))) {
            qint64 target = 0;
            if (!jsonToBoundedInteger(view.value(QLatin1String("target")), 34962, 34963, target))
                return fail(error, QStringLiteral("GLB bufferView[%1].target 无效").arg(i));
        }
        out.append(GlbBufferView{ offset, length, qint32(stride) });
    }
    return true;
}

bool parseGlbAccessors(const QJsonArray &accessors, const QList<GlbBufferView> &views, QList<GlbAccessor> &out,
                       QString &error)
{
    out.clear();
    // With no views the upper index bound below would be -1. An empty accessor list is still
    // accepted.
    if (!accessors.isEmpty() && views.isEmpty())
        return fail(error, QStringLiteral("GLB accessor 缺少可用的 bufferView"));
    static const QSet<QString> members{ QStringLiteral("name"), QStringLiteral("bufferView"), QStringLiteral("byteOffset"),
                                        QStringLiteral("componentType"), QStringLiteral("normalized"),
                                        QStringLiteral("count"), QStringLiteral("type"), QStringLiteral("min"),
                                        QStringLiteral("max"), QStringLiteral("sparse") };
    for (qsizetype i = 0; i < accessors.size(); ++i) {
        if (!accessors.at(i).isObject())
            return fail(error, QStringLiteral("GLB accessor[%1] 不是对象").arg(i));
        const QJsonObject object = accessors.at(i).toObject();
        QString unexpected;
        if (!hasOnlyAllowedKeys(object, members, &unexpected))
            return fail(error, QStringLiteral("GLB accessor[%1] 字段 %2 不受支持").arg(i).arg(unexpected));
        // "sparse" is in the member set above so that it reaches this more specific message.
        if (object.contains(QLatin1String("sparse")))
            return fail(error, QStringLiteral("GLB accessor[%1] 使用了不支持的 sparse 数据").arg(i));

        qint64 viewIndex = 0;
        qint64 componentType = 0;
        qint64 count = 0;
        qint64 offset = 0;
        // A count of at least 1 keeps count - 1 in the fit test from going negative, and its upper
        // bound makes the later cast to qint32 lossless.
        if (!jsonToBoundedInteger(object.value(QLatin1String("bufferView")), 0, views.size() - 1, viewIndex)
            || !jsonToBoundedInteger(object.value(QLatin1String("componentType")), 5120, 5126, componentType)
            || componentType == 5124
            || !jsonToBoundedInteger(object.value(QLatin1String("count")), 1, 2147483647, count)
            || !readOptionalBoundedInteger(object, QStringLiteral("byteOffset"), 0, 0, MaxAccessorByteOffset, offset))
            return fail(error, QStringLiteral("GLB accessor[%1] 的 bufferView、类型、数量或偏移无效").arg(i));

        GlbAccessor accessor;
        // A missing or non-string type becomes an empty string here, which is left to the
        // component count test to refuse.
        accessor.type = object.value(QLatin1String("type")).toString();
        accessor.componentCount = accessorComponentCount(accessor.type, accessor.matrixColumns);
        if (accessor.componentCount == 0)
            return fail(error, QStringLiteral("GLB accessor[%1].type 无效").arg(i));
        if (object.contains(QLatin1String("normalized"))) {
            if (!object.value(QLatin1String("normalized")).isBool())
                return fail(error, QStringLiteral("GLB accessor[%1].normalized 必须是布尔值").arg(i));
            accessor.normalized = object.value(QLatin1String("normalized")).toBool();
            if (accessor.normalized && componentType == GlbFloatComponent)
                return fail(error, QStringLiteral("GLB 浮点 accessor 不能声明 normalized"));
        }

        const GlbBufferView &view = views.at(viewIndex);
        accessor.bufferView = qint32(viewIndex);
        accessor.componentType = qint32(componentType);
        accessor.componentSize = componentSizeOf(componentType);
        accessor.count = qint32(count);
        // matrixColumns also serves as the number of rows, since glTF matrices are square. A
        // 1-byte MAT3 thus takes 3 * 4 = 12 bytes, not 9.
        accessor.elementSize = accessor.matrixColumns > 0
            ? accessor.matrixColumns * paddedColumn(accessor.componentSize, accessor.matrixColumns)
            : accessor.componentCount * accessor.componentSize;
        accessor.byteStride = view.byteStride > 0 ? view.byteStride : accessor.elementSize;
        const qint64 size = accessor.componentSize;
        // The last element needs its own size, not a full stride. Four tight float VEC3 in a
        // 48-byte view end at 12 * 3 + 12 = 48 and fit; a fifth would end at 60. Alignment is
        // tested both inside the view and inside the chunk.
        const bool fits = accessor.byteStride >= accessor.elementSize && accessor.byteStride % size == 0
            && offset % size == 0 && (view.byteOffset + offset) % size == 0 && offset <= view.byteLength
            && offset + qint64(accessor.byteStride) * (count - 1) + accessor.elementSize <= view.byteLength;
        if (!fits)
            return fail(error, QStringLiteral("GLB accessor[%1] 超出所属 bufferView 范围或对齐无效").arg(i));

        // The bounds are checked for shape and finiteness but neither kept nor compared with the
        // data. A value that is not an array reads as an empty one and fails the size test.
        for (const char *bound : { "min", "max" }) {
            const QString key = QString::fromLatin1(bound);
            if (!object.contains(key))
                continue;
            const QJsonArray values = object.value(key).toArray();
            if (values.size() != accessor.componentCount)
                return fail(error, QStringLiteral("GLB accessor[%1].%2 分量数无效").arg(i).arg(key));
            for (const QJsonValue &value : values) {
                if (!isJsonNumberInRange(value, -INFINITY, INFINITY))
                    return fail(error, QStringLiteral("GLB accessor[%1].%2 包含非有限数值").arg(i).arg(key));
            }
        }
        // From here on the offset counts from the start of the BIN chunk, so readers must not add
        // the view's offset again.
        accessor.byteOffset = view.byteOffset + offset;
        out.append(accessor);
    }
    return true;
}
