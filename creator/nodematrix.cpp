/*
 * Splits a glTF node matrix into translation, rotation and scale, and proves the split by putting
 * it together again. The checks build on each other: the entries must be finite floats before any
 * arithmetic, the axes must have length before they are divided by it, and they must be
 * perpendicular and right-handed before a quaternion is taken from them. The outputs are assigned
 * after the last check.
 */
#include "nodematrix.h"

#include <QGenericMatrix>
#include <QJsonArray>
#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace {

// Used as it stands for the unit-sized values and scaled by magnitude in the final comparison.
constexpr float Tolerance = 1e-5f;
constexpr double FloatMax = 3.4028234663852886e38;

bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

} // namespace

bool decomposeNodeMatrix(const QJsonValue &matrix, QList<float> &translation, QList<float> &rotation,
                         QList<float> &scale, QString &error)
{
    const QJsonArray values = matrix.toArray();
    if (!matrix.isArray() || values.size() != 16)
        return fail(error, QStringLiteral("GLB node.matrix 必须是 16 个有限数值"));
    // Column-major as glTF stores it: entry i is row i % 4, column i / 4.
    float m[16];
    for (int i = 0; i < 16; ++i) {
        const QJsonValue value = values.at(i);
        if (!value.isDouble())
            return fail(error, QStringLiteral("GLB node.matrix 必须是 16 个有限数值"));
        const double number = value.toDouble();
        // Tested as double, because converting a value outside the float range to float is
        // undefined in C++.
        if (!std::isfinite(number) || number < -FloatMax || number > FloatMax)
            return fail(error, QStringLiteral("GLB node.matrix 包含 NaN、Infinity 或超出 float 范围"));
        m[i] = float(number);
    }

    if (std::fabs(m[3]) > Tolerance || std::fabs(m[7]) > Tolerance || std::fabs(m[11]) > Tolerance
        || std::fabs(m[15] - 1.0f) > Tolerance)
        return fail(error, QStringLiteral("GLB node.matrix 包含透视或非仿射分量，无法安全转换为 TRS"));

    // The length of each column is the scale along that axis; double keeps the squares of large
    // floats from overflowing.
    double lengths[3];
    for (int c = 0; c < 3; ++c) {
        const double x = m[c * 4], y = m[c * 4 + 1], z = m[c * 4 + 2];
        lengths[c] = std::sqrt(x * x + y * y + z * z);
        if (!std::isfinite(lengths[c]) || !(lengths[c] > double(Tolerance)) || lengths[c] > FloatMax)
            return fail(error, QStringLiteral("GLB node.matrix 为奇异矩阵，无法安全转换为 TRS"));
    }

    QVector3D axes[3];
    for (int c = 0; c < 3; ++c) {
        const float length = float(lengths[c]);
        axes[c] = QVector3D(m[c * 4] / length, m[c * 4 + 1] / length, m[c * 4 + 2] / length);
    }
    const QVector3D &u = axes[0];
    const QVector3D &v = axes[1];
    const QVector3D &w = axes[2];
    if (std::fabs(QVector3D::dotProduct(v, u)) > Tolerance || std::fabs(QVector3D::dotProduct(w, u)) > Tolerance
        || std::fabs(QVector3D::dotProduct(w, v)) > Tolerance)
        return fail(error, QStringLiteral("GLB node.matrix 包含剪切（shear），无法安全转换为 TRS"));

    // The determinant of the unit axes: 1 for a pure rotation, -1 for a mirrored one.
    const float d = QVector3D::dotProduct(u, QVector3D::crossProduct(v, w));
    if (!std::isfinite(d))
        return fail(error, QStringLiteral("GLB node.matrix 无法稳定分解为 TRS"));
    if (d < 0)
        return fail(error, QStringLiteral("GLB node.matrix 包含反射（负行列式），正式 Mod 不支持"));
    if (std::fabs(d - 1.0f) > Tolerance)
        return fail(error, QStringLiteral("GLB node.matrix 包含不可分解的缩放或剪切分量"));

    QMatrix3x3 basis;
    for (int c = 0; c < 3; ++c) {
        basis(0, c) = axes[c].x();
        basis(1, c) = axes[c].y();
        basis(2, c) = axes[c].z();
    }
    QQuaternion q = QQuaternion::fromRotationMatrix(basis);
    const float lengthSquared = q.lengthSquared();
    if (!std::isfinite(lengthSquared) || !(lengthSquared > 1e-10f))
        return fail(error, QStringLiteral("GLB node.matrix 无法稳定分解为旋转四元数"));
    q.normalize();
    // One sign for each rotation, so equal turns give equal quaternions.
    bool negate = q.scalar() < -Tolerance;
    // Near a half turn the scalar is about 0 and its sign is only noise, so the first of x, y, z
    // that is clearly not zero decides: (0, -1, 0) with scalar 0 becomes (0, 1, 0).
    if (std::fabs(q.scalar()) <= Tolerance) {
        float decider = q.z();
        for (const float part : { q.x(), q.y(), q.z() }) {
            if (std::fabs(part) > Tolerance) {
                decider = part;
                break;
            }
        }
        negate = decider < 0;
    }
    if (negate)
        q = -q;

    const QVector3D t(m[12], m[13], m[14]);
    const QVector3D s{ float(lengths[0]), float(lengths[1]), float(lengths[2]) };
    QMatrix4x4 rebuilt;
    rebuilt.translate(t);
    rebuilt.rotate(q);
    rebuilt.scale(s);
    const float *r = rebuilt.constData();
    for (int i = 0; i < 16; ++i) {
        // An entry of 1000 may differ by 0.01, while entries below 1 get the plain 1e-5, so zeros
        // need not match exactly.
        const float limit = Tolerance * std::max({ 1.0f, std::fabs(m[i]), std::fabs(r[i]) });
        // Written as a negated comparison so that a NaN is refused too.
        if (!(std::fabs(m[i] - r[i]) <= limit))
            return fail(error, QStringLiteral("GLB node.matrix 无法在安全容差内重组为 TRS"));
    }

    translation = { t.x(), t.y(), t.z() };
    rotation = { q.x(), q.y(), q.z(), q.scalar() };
    scale = { s.x(), s.y(), s.z() };
    return true;
}
