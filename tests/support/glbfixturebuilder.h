#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>

// Builds GLB (binary glTF 2.0) files for tests: meshes of float positions
// with 16- or 32-bit indices in one self-contained buffer, named nodes with
// children, a default scene, and raw container control for the error paths.
//
//   GlbFixtureBuilder glb;
//   const int box = glb.addBoxMesh(1, 2, 1);
//   const int root = glb.addNode("Root");
//   glb.addChild(root, glb.addNode("Body", box));
//   QByteArray bytes = glb.build();
//
// document() may be edited before build() for cases the helpers do not cover.
class GlbFixtureBuilder
{
public:
    using Vec3 = std::array<float, 3>;

    GlbFixtureBuilder();

    // A mesh of one primitive; returns its index in "meshes".
    int addMesh(const QList<Vec3> &positions, const QList<quint32> &indices, bool withNormals = false);
    // An axis-aligned box of 8 corners and 12 triangles centred on the origin.
    int addBoxMesh(float width, float height, float depth);
    // A mesh of count separate triangles (3 vertices each) in a row.
    int addTriangleStripMesh(int count);

    // A node; mesh -1 for none, an empty name leaves "name" out. Returns its index.
    int addNode(const QString &name, int mesh = -1);
    void addChild(int parent, int child);
    // Member of a node, e.g. "translation" [1, 2, 3] or "matrix".
    void setNodeMember(int node, const QString &key, const QJsonValue &value);
    // The default scene's roots; without a call every node without a parent is one.
    void setSceneRoots(const QList<int> &roots);

    QJsonObject &document() { return m_document; }
    QByteArray &bin() { return m_bin; }

    // The finished GLB. Buffer 0's byteLength is the BIN size unless the
    // document sets it already; without "scenes" and "scene" the document
    // gets one default scene of the given (or all parentless) roots.
    QByteArray build() const;

    // A GLB container of exactly these chunks ({type, data}, data padded by
    // the caller); the header length is the real size unless lengthOverride.
    static QByteArray container(const QList<QPair<quint32, QByteArray>> &chunks, qint64 lengthOverride = -1);
    static constexpr quint32 JsonChunk = 0x4E4F534A;
    static constexpr quint32 BinChunk = 0x004E4942;

private:
    int addView(const QByteArray &data, int target);
    int addAccessor(int view, int componentType, int count, const QString &type, const QJsonObject &extra = {});

    QJsonObject m_document;
    QByteArray m_bin;
    QList<int> m_parents;
    QList<int> m_sceneRoots;
    bool m_explicitScene = false;
};
