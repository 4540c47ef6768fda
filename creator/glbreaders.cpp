/*
 * Turns loosely typed glTF values into checked numbers and simple facts for code that walks a
 * document. The optional readers keep two cases apart: an absent key succeeds with the caller's
 * default, while a present but malformed value fails and is not replaced by that default. Nothing
 * is shared between calls, so they can come in any order.
 */
#include "glbreaders.h"

#include "json/jsoninteger.h"

#include <QJsonArray>

#include <cmath>

namespace {

// The largest finite float held as a double, so the range is tested before narrowing: 1e39 is
// finite as a double but has no finite float value.
constexpr double FloatMax = 3.4028234663852886e38;

} // namespace

bool isPlaceholderMaterialName(const QString &name)
{
    const QString simple = name.simplified().toLower();
    return simple == QLatin1String("fallback material") || simple == QLatin1String("default material");
}

bool readOptionalBoundedInteger(const QJsonObject &object, const QString &key, qint64 fallback, qint64 minimum,
                                qint64 maximum, qint64 &out)
{
    if (!object.contains(key)) {
        out = fallback;
        return true;
    }
    return jsonToBoundedInteger(object.value(key), minimum, maximum, out);
}

bool readNodeFloatArray(const QJsonObject &node, const QString &key, const QList<float> &fallback, QList<float> &out,
                        QString &error)
{
    if (!node.contains(key)) {
        out = fallback;
        return true;
    }
    const QJsonValue value = node.value(key);
    const QJsonArray array = value.toArray();
    // toArray() gives an empty array for a non-array, so the size test alone would accept one when
    // fallback is empty.
    if (!value.isArray() || array.size() != fallback.size()) {
        error = QStringLiteral("GLB node.%1 必须是 %2 个有限数值").arg(key).arg(fallback.size());
        return false;
    }
    // Collected apart so that a bad third element does not leave out half filled.
    QList<float> values;
    values.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isDouble()) {
            error = QStringLiteral("GLB node.%1 包含非数值分量").arg(key);
            return false;
        }
        const double number = element.toDouble();
        if (!std::isfinite(number) || number < -FloatMax || number > FloatMax) {
            error = QStringLiteral("GLB node.%1 包含 NaN、Infinity 或超出 float 范围").arg(key);
            return false;
        }
        values.append(float(number));
    }
    out = values;
    return true;
}

bool matrixIsFinite(const QMatrix4x4 &matrix)
{
    const float *data = matrix.constData();
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(data[i]))
            return false;
    }
    return true;
}

// VEC4 and MAT2 both return 4; matrixColumns, 0 against 2, tells them apart.
int accessorComponentCount(const QString &type, int &matrixColumns)
{
    matrixColumns = 0;
    if (type == QLatin1String("SCALAR"))
        return 1;
    if (type == QLatin1String("VEC2"))
        return 2;
    if (type == QLatin1String("VEC3"))
        return 3;
    if (type == QLatin1String("VEC4"))
        return 4;
    if (type == QLatin1String("MAT2")) {
        matrixColumns = 2;
        return 4;
    }
    if (type == QLatin1String("MAT3")) {
        matrixColumns = 3;
        return 9;
    }
    if (type == QLatin1String("MAT4")) {
        matrixColumns = 4;
        return 16;
    }
    return 0;
}
