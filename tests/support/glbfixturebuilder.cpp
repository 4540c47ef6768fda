/*
 * Collects a glTF document as JSON next to a growing binary buffer and packs both into a GLB. Mesh
 * data passes through addView, which stores the bytes, then addAccessor, which describes them, and
 * the mesh entry refers to the resulting indices. Qt hands out JSON arrays by value, so each
 * change takes an array out, edits it and inserts it again. A list of parents runs parallel to the
 * nodes and supplies the default scene roots. build() works on copies, so the builder can be
 * extended and built again.
 */
#include "glbfixturebuilder.h"

#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies the bit pattern into an integer so that the byte order is little-endian on every host;
// 1.0 becomes 00 00 80 3F.
void appendFloat(QByteArray &out, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[4];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 4);
}

// Fills up to the next multiple of four: 5 bytes become 8, while 8 or 0 stay as they are.
void pad(QByteArray &bytes, char filler)
{
    while (bytes.size() % 4 != 0)
        bytes.append(filler);
}

QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

} // namespace

GlbFixtureBuilder::GlbFixtureBuilder()
{
    m_document.insert(QStringLiteral("asset"), QJsonObject{ { QStringLiteral("version"), QStringLiteral("2.0") } });
    m_document.insert(QStringLiteral("nodes"), QJsonArray());
    m_document.insert(QStringLiteral("meshes"), QJsonArray());
}

// Pads before appending, so each view starts at a multiple of four. After three 16-bit indices (6
// bytes) at offset 0, the next view starts at 8, yet the first one's byteLength remains 6.
int GlbFixtureBuilder::addView(const QByteArray &data, int target)
{
    pad(m_bin, '\0');
    // A missing key reads as an empty array, so the first view creates the list and gets index 0.
    QJsonArray views = m_document.value(QLatin1String("bufferViews")).toArray();
    views.append(QJsonObject{ { QStringLiteral("buffer"), 0 },
                              { QStringLiteral("byteOffset"), qint64(m_bin.size()) },
                              { QStringLiteral("byteLength"), qint64(data.size()) },
                              { QStringLiteral("target"), target } });
    m_bin.append(data);
    m_document.insert(QStringLiteral("bufferViews"), views);
    return int(views.size() - 1);
}

int GlbFixtureBuilder::addAccessor(int view, int componentType, int count, const QString &type, const QJsonObject &extra)
{
    QJsonArray accessors = m_document.value(QLatin1String("accessors")).toArray();
    QJsonObject accessor{ { QStringLiteral("bufferView"), view },
                          { QStringLiteral("componentType"), componentType },
                          { QStringLiteral("count"), count },
                          { QStringLiteral("type"), type } };
    // Inserted last, so an extra member replaces a standard one of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        accessor.insert(it.key(), it.value());
    accessors.append(accessor);
    m_document.insert(QStringLiteral("accessors"), accessors);
    return int(accessors.size() - 1);
}

// Stores positions, then normals if wanted, then indices, each in its own view with its own
// accessor. The indices are not checked against the positions, which lets a test write ones that
// point outside the mesh.
int GlbFixtureBuilder::addMesh(const QList<Vec3> &positions, const QList<quint32> &indices, bool withNormals)
{
    QByteArray positionBytes;
    float low[3] = { 0, 0, 0 };
    float high[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < positions.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const float value = positions.at(i)[axis];
            appendFloat(positionBytes, value);
            // The first position seeds the bounds. Starting from zero instead would give a mesh
            // lying between x = 5 and x = 6 a minimum of 0. Without positions the bounds stay at
            // zero.
            low[axis] = i == 0 ? value : std::min(low[axis], value);
            high[axis] = i == 0 ? value : std::max(high[axis], value);
        }
    }
    // min and max are left out when a position is not finite: the bounds of
    // such data cannot be written in JSON.
    bool finite = true;
    for (const Vec3 &position : positions)
        finite = finite && std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]);
    QJsonObject bounds;
    if (finite) {
        bounds.insert(QStringLiteral("min"), numbers({ low[0], low[1], low[2] }));
        bounds.insert(QStringLiteral("max"), numbers({ high[0], high[1], high[2] }));
    }
    const int positionAccessor =
        addAccessor(addView(positionBytes, 34962), 5126, int(positions.size()), QStringLiteral("VEC3"), bounds);
    QJsonObject attributes{ { QStringLiteral("POSITION"), positionAccessor } };
    if (withNormals) {
        // Every normal is (0, 1, 0) whatever way the triangles face; there must be one per
        // position because all attributes share the same indices.
        QByteArray normalBytes;
        for (qsizetype i = 0; i < positions.size(); ++i) {
            appendFloat(normalBytes, 0);
            appendFloat(normalBytes, 1);
            appendFloat(normalBytes, 0);
        }
        attributes.insert(QStringLiteral("NORMAL"),
                          addAccessor(addView(normalBytes, 34962), 5126, int(positions.size()), QStringLiteral("VEC3")));
    }

    // With 65535 vertices the highest index is 65534, which leaves out 65535, a value glTF does
    // not allow as a 16-bit index. One vertex more switches the mesh to 32 bits.
    const bool wide = positions.size() > 65535;
    QByteArray indexBytes;
    for (quint32 index : indices) {
        char bytes[4];
        if (wide) {
            qToLittleEndian(index, bytes);
            indexBytes.append(bytes, 4);
        } else {
            qToLittleEndian(quint16(index), bytes);
            indexBytes.append(bytes, 2);
        }
    }
    const int indexAccessor = addAccessor(addView(indexBytes, 34963), wide ? 5125 : 5123, int(indices.size()),
                                          QStringLiteral("SCALAR"));

    QJsonArray meshes = m_document.value(QLatin1String("meshes")).toArray();
    meshes.append(QJsonObject{ { QStringLiteral("primitives"),
                                 QJsonArray{ QJsonObject{ { QStringLiteral("attributes"), attributes },
                                                          { QStringLiteral("indices"), indexAccessor } } } } });
    m_document.insert(QStringLiteral("meshes"), meshes);
    return int(meshes.size() - 1);
}

int GlbFixtureBuilder::addBoxMesh(float width, float height, float depth)
{
    const float x = width / 2, y = height / 2, z = depth / 2;
    // Corners 0 to 3 lie on the -z side and 4 to 7 on the +z side, in the same order around. The
    // faces share them.
    const QList<Vec3> corners{ { -x, -y, -z }, { x, -y, -z }, { x, y, -z }, { -x, y, -z },
                               { -x, -y, z },  { x, -y, z },  { x, y, z },  { -x, y, z } };
    // Two triangles per side, in the order -z, +z, -y, +y, -x, +x. All are wound counter-clockwise
    // seen from outside, which glTF takes as the front.
    const QList<quint32> indices{ 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                  3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5 };
    return addMesh(corners, indices);
}

// No vertices are shared: triangle 2 spans x = 2 to 3 and uses indices 6, 7 and 8. Up to 21845
// triangles fit 16-bit indices; the next one brings 65538 vertices and so 32-bit indices.
int GlbFixtureBuilder::addTriangleStripMesh(int count)
{
    QList<Vec3> positions;
    QList<quint32> indices;
    for (int i = 0; i < count; ++i) {
        const float x = float(i);
        positions.append({ x, 0, 0 });
        positions.append({ x + 1, 0, 0 });
        positions.append({ x, 1, 0 });
        for (quint32 k = 0; k < 3; ++k)
            indices.append(quint32(3 * i) + k);
    }
    return addMesh(positions, indices);
}

int GlbFixtureBuilder::addNode(const QString &name, int mesh)
{
    QJsonArray nodes = m_document.value(QLatin1String("nodes")).toArray();
    QJsonObject node;
    if (!name.isEmpty())
        node.insert(QStringLiteral("name"), name);
    if (mesh >= 0)
        node.insert(QStringLiteral("mesh"), mesh);
    nodes.append(node);
    m_document.insert(QStringLiteral("nodes"), nodes);
    // Keeps entry i of the parent list belonging to node i; -1 marks a node without a parent.
    m_parents.append(-1);
    return int(nodes.size() - 1);
}

// Both arguments must be indices returned by addNode. The link is stored twice, in the JSON for
// readers and in the parent list for build(). A second parent does not remove the child from the
// first one's list.
void GlbFixtureBuilder::addChild(int parent, int child)
{
    QJsonArray nodes = m_document.value(QLatin1String("nodes")).toArray();
    QJsonObject node = nodes.at(parent).toObject();
    QJsonArray children = node.value(QLatin1String("children")).toArray();
    children.append(child);
    node.insert(QStringLiteral("children"), children);
    nodes.replace(parent, node);
    m_document.insert(QStringLiteral("nodes"), nodes);
    m_parents[child] = parent;
}

// Replaces a member that already exists. Setting "children" this way leaves the parent list alone,
// so those nodes still count as default roots.
void GlbFixtureBuilder::setNodeMember(int node, const QString &key, const QJsonValue &value)
{
    QJsonArray nodes = m_document.value(QLatin1String("nodes")).toArray();
    QJsonObject object = nodes.at(node).toObject();
    object.insert(key, value);
    nodes.replace(node, object);
    m_document.insert(QStringLiteral("nodes"), nodes);
}

void GlbFixtureBuilder::setSceneRoots(const QList<int> &roots)
{
    m_sceneRoots = roots;
    // A separate flag, so that an empty list of roots means a scene without nodes and not the
    // default choice.
    m_explicitScene = true;
}

QByteArray GlbFixtureBuilder::build() const
{
    QJsonObject document = m_document;
    QByteArray bin = m_bin;
    pad(bin, '\0');
    // Takes the size before padding: 6 bytes of data give a byteLength of 6 and a BIN chunk of 8.
    if (!document.contains(QLatin1String("buffers")))
        document.insert(QStringLiteral("buffers"),
                        QJsonArray{ QJsonObject{ { QStringLiteral("byteLength"), qint64(m_bin.size()) } } });
    // Either member set through document() is enough to leave both untouched, and then the roots
    // given to setSceneRoots are not used.
    if (!document.contains(QLatin1String("scenes")) && !document.contains(QLatin1String("scene"))) {
        QJsonArray roots;
        if (m_explicitScene) {
            for (int root : m_sceneRoots)
                roots.append(root);
        } else {
            for (qsizetype i = 0; i < m_parents.size(); ++i) {
                if (m_parents.at(i) < 0)
                    roots.append(int(i));
            }
        }
        document.insert(QStringLiteral("scenes"), QJsonArray{ QJsonObject{ { QStringLiteral("nodes"), roots } } });
        document.insert(QStringLiteral("scene"), 0);
    }
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // Spaces are valid JSON whitespace, which zero bytes are not. The padding happens here because
    // container() writes chunks as they come.
    pad(json, ' ');
    QList<QPair<quint32, QByteArray>> chunks{ { JsonChunk, json } };
    if (!bin.isEmpty())
        chunks.append({ BinChunk, bin });
    return container(chunks);
}

// Joins the chunks in the given order without checking type, order or alignment, so tests can also
// form broken files.
QByteArray GlbFixtureBuilder::container(const QList<QPair<quint32, QByteArray>> &chunks, qint64 lengthOverride)
{
    QByteArray body;
    for (const auto &[type, data] : chunks) {
        char header[8];
        // Counts the data alone, without this 8-byte chunk header.
        qToLittleEndian(quint32(data.size()), header);
        qToLittleEndian(type, header + 4);
        body.append(header, 8);
        body.append(data);
    }
    char header[12];
    qToLittleEndian(quint32(0x46546C67), header);
    qToLittleEndian(quint32(2), header + 4);
    // Any negative override means the real size, this header included: one chunk of 20 bytes gives
    // 12 + 8 + 20 = 40. An override of 0 is written as 0.
    qToLittleEndian(quint32(lengthOverride >= 0 ? lengthOverride : 12 + body.size()), header + 8);
    return QByteArray(header, 12) + body;
}
