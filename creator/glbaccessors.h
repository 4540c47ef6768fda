#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

// Checked views of a GLB's BIN chunk: once both tables are accepted every
// element of every accessor lies inside the chunk, so the element readers
// need no bounds tests of their own. A strict subset of glTF 2.0: one buffer,
// no sparse accessors, no signed 32-bit components, no extra members.

struct GlbBufferView
{
    qint64 byteOffset = 0;
    qint64 byteLength = 0;
    qint32 byteStride = 0; // 0: tightly packed
};

struct GlbAccessor
{
    qint32 bufferView = 0;
    qint32 componentType = 0;
    qint32 componentSize = 0;
    qint32 componentCount = 0;
    qint32 matrixColumns = 0;
    qint32 elementSize = 0;
    qint32 count = 0;
    qint32 byteStride = 0;  // effective stride
    qint64 byteOffset = 0;  // absolute offset of element 0 in the BIN chunk
    QString type;
    bool normalized = false;

    // First component of element i as an unsigned index (8, 16 or 32 bits).
    quint32 readIndex(const QByteArray &bin, qint64 i) const;
    // True unless a FLOAT accessor holds a NaN or an infinity.
    bool checkFiniteFloats(const QByteArray &bin, QString &error) const;
};

inline constexpr int GlbFloatComponent = 5126;

// Checks "bufferViews" against buffer 0's declared length and the BIN size.
// The output is emptied first; on failure it holds the views accepted so far.
bool parseGlbBufferViews(const QJsonArray &views, qint64 bufferByteLength, qint64 binSize,
                         QList<GlbBufferView> &out, QString &error);

// Checks "accessors" against the accepted views.
bool parseGlbAccessors(const QJsonArray &accessors, const QList<GlbBufferView> &views, QList<GlbAccessor> &out,
                       QString &error);

// Free-function forms of the two element readers.
inline bool floatAccessorIsFinite(const GlbAccessor &accessor, const QByteArray &bin, QString &error)
{
    return accessor.checkFiniteFloats(bin, error);
}

inline quint32 readIndexValue(const GlbAccessor &accessor, const QByteArray &bin, qint64 i)
{
    return accessor.readIndex(bin, i);
}

// The little-endian single-precision value at offset (the caller has proved
// that 4 bytes lie there).
float readFloatAt(const QByteArray &bin, qint64 offset);
