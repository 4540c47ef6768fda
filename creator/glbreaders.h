#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMatrix4x4>
#include <QString>

// Small readers of GLB document values shared by the model inspection.

// Whitespace simplified and lower-cased, "fallback material" or
// "default material": the names exporters give a material they made up.
bool isPlaceholderMaterialName(const QString &name);

// The name other creator code knows the placeholder test by.
inline bool isFallbackMaterialName(const QString &name)
{
    return isPlaceholderMaterialName(name);
}

// An absent key gives fallback (untested); a present one must be a whole
// JSON number inside [minimum, maximum]. *out is untouched on failure.
bool readOptionalBoundedInteger(const QJsonObject &object, const QString &key, qint64 fallback, qint64 minimum,
                                qint64 maximum, qint64 &out);

// A node member of exactly fallback.size() finite single-precision numbers;
// an absent member gives fallback. On failure error holds the message.
bool readNodeFloatArray(const QJsonObject &node, const QString &key, const QList<float> &fallback, QList<float> &out,
                        QString &error);

// The name other creator code knows the node vector reader by.
inline bool readNodeVector(const QJsonObject &node, const QString &key, const QList<float> &fallback,
                           QList<float> &out, QString &error)
{
    return readNodeFloatArray(node, key, fallback, out, error);
}

// True when all 16 elements are finite.
bool matrixIsFinite(const QMatrix4x4 &matrix);

inline bool isFiniteMatrix(const QMatrix4x4 &matrix)
{
    return matrixIsFinite(matrix);
}

// The component count of a glTF accessor type ("SCALAR" 1 ... "MAT4" 16, else
// 0) and, for the matrix types, their column count in matrixColumns.
int accessorComponentCount(const QString &type, int &matrixColumns);
