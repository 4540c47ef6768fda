#pragma once

#include "fbxwriter.h"

#include <QByteArray>
#include <QList>

// Small FBX models made in code for the converter tests and benchmarks:
// meshes with their models, one material, optionally a texture reference,
// written through FbxWriter as text or binary FBX 7.4.
namespace FbxFixture {

struct Mesh
{
    QByteArray name = "Part";
    QList<double> points;   // control points: x, y, z each
    QList<qint32> polygons; // FBX polygon vertex indices; a polygon's last one is stored as -(index + 1)
    QList<double> normals;  // one x, y, z per polygon vertex; empty: none
    QList<double> colours;  // one r, g, b, a per polygon vertex; empty: none
    QList<QList<double>> uvSets; // each one u, v per polygon vertex
    QList<double> translation{ 0, 0, 0 };
    QList<double> rotation{ 0, 0, 0 }; // degrees
    QList<double> scaling{ 1, 1, 1 };
};

// How the geometries say which material each polygon uses.
enum class MaterialLayer {
    Present,             // one LayerElementMaterial, listed in the layer
    Absent,              // none, as many exporters write a mesh without materials
    ListedButMissing,    // the layer lists a LayerElementMaterial the geometry lacks
};

struct Scene
{
    QList<Mesh> meshes;
    double unitScale = 1;  // centimetres per file unit
    double opacity = 1;    // of the one material
    QList<double> emissive{ 0, 0, 0 };
    bool textured = false; // a diffuse texture file on the material
    bool material = true;  // the one material object, connected to every model
    MaterialLayer materialLayer = MaterialLayer::Present;
    int binormalLayers = 0; // LayerElementBinormal elements per geometry, all listed in the layer
};

// A unit cube of side `size`: 8 control points, 6 quads.
Mesh box(const QByteArray &name, double size = 1);
// A wavy sheet of n × n quads of side 1 ((n + 1)² control points, 2n² triangles once split),
// with normals and one texture coordinate set per polygon vertex when withLayers.
Mesh grid(const QByteArray &name, int n, bool withLayers = false);
// `count` separate triangles in a row, neighbours touching at corners.
Mesh triangleRow(const QByteArray &name, int count);

// The node tree of the scene; tests damage it before writing.
QList<FbxWriter::Node> document(const Scene &scene);
QByteArray write(const Scene &scene, FbxWriter::Encoding encoding = FbxWriter::Encoding::Binary);

// The Geometry object of the mesh at that position, in a document.
FbxWriter::Node *geometry(QList<FbxWriter::Node> &document, int mesh);

struct Shape
{
    int meshes = 1;           // each under its own model below the root
    int trianglesPerMesh = 1; // separate triangles in a row
    bool texturedMaterial = false;
};

// Binary FBX of that shape.
QByteArray makeFbx(const Shape &shape);

} // namespace FbxFixture
