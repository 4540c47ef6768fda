/*
 * Builds small FBX documents in memory for tests and serialises them through FbxWriter. Shape
 * builders produce a Mesh of flat number lists, a Scene gathers meshes with material and layer
 * settings, and document() turns that into a node tree whose objects refer to one another by
 * numeric id. The tree can be altered through geometry() before it is written, which lets a test
 * craft unusual files. Polygons are stored as runs of point indices whose last entry is negated
 * and reduced by one, so -5 closes a polygon at point 4.
 */
#include "fbxfixture.h"

#include <cmath>
#include <utility>

namespace FbxFixture {

using FbxWriter::node;
using FbxWriter::Node;
using FbxWriter::property;
using FbxWriter::Value;

namespace {

// Mesh i gets geometry id 1000 + i and model id 2000 + i. The ranges stay apart up to 1000 meshes;
// with one more, geometry 1000 would share id 2000 with model 0.
constexpr qint64 GeometryIdBase = 1000;
constexpr qint64 ModelIdBase = 2000;
constexpr qint64 MaterialId = 3000;
constexpr qint64 TextureId = 4000;

// Reads with value(), so a list shorter than three is filled up with zeros instead of failing.
// That holds for scaling too, where an empty list gives a scale of 0.
Node vectorProperty(const QByteArray &name, const QList<double> &v)
{
    return property(name, name, "", "A", { Value::real(v.value(0)), Value::real(v.value(1)), Value::real(v.value(2)) });
}

// An entry inside a Layer that points at a layer element by type and index. The index starts at 0;
// callers with several elements of one type overwrite TypedIndex afterwards.
Node layerElement(const QByteArray &type)
{
    return node("LayerElement", {}, { node("Type", { Value::string(type) }), node("TypedIndex", { Value::int32(0) }) });
}

// Layer elements are written straight under the geometry, while the Layer nodes collect references
// to them and are added last. Normals, colours and UVs are stored directly per polygon corner, so
// their lists must follow the order of mesh.polygons, not that of mesh.points.
Node geometryNode(const Mesh &mesh, int index, const Scene &scene)
{
    Node geometry = node("Geometry", { Value::int64(GeometryIdBase + index), Value::objectName("Geometry", mesh.name),
                                       Value::string("Mesh") });
    geometry.add(node("Vertices", { Value::doubleArray(mesh.points) }));
    geometry.add(node("PolygonVertexIndex", { Value::intArray(mesh.polygons) }));
    geometry.add(node("GeometryVersion", { Value::int32(124) }));
    Node layer = node("Layer", { Value::int32(0) }, { node("Version", { Value::int32(100) }) });
    QList<Node> extraLayers;
    if (!mesh.normals.isEmpty()) {
        geometry.add(node("LayerElementNormal", { Value::int32(0) },
                          { node("Version", { Value::int32(101) }), node("Name", { Value::string("") }),
                            node("MappingInformationType", { Value::string("ByPolygonVertex") }),
                            node("ReferenceInformationType", { Value::string("Direct") }),
                            node("Normals", { Value::doubleArray(mesh.normals) }) }));
        layer.add(layerElement("LayerElementNormal"));
    }
    if (!mesh.colours.isEmpty()) {
        geometry.add(node("LayerElementColor", { Value::int32(0) },
                          { node("Version", { Value::int32(101) }), node("Name", { Value::string("colours") }),
                            node("MappingInformationType", { Value::string("ByPolygonVertex") }),
                            node("ReferenceInformationType", { Value::string("Direct") }),
                            node("Colors", { Value::doubleArray(mesh.colours) }) }));
        layer.add(layerElement("LayerElementColor"));
    }
    // UV set 0 joins layer 0 beside the normals and colours, and a further set gets a Layer of its
    // own with the same number. Three sets thus give map1 in layer 0, map2 in layer 1 and map3 in
    // layer 2. The extra layers are held back so that they follow layer 0.
    for (int set = 0; set < mesh.uvSets.size(); ++set) {
        geometry.add(node("LayerElementUV", { Value::int32(set) },
                          { node("Version", { Value::int32(101) }), node("Name", { Value::string("map" + QByteArray::number(set + 1)) }),
                            node("MappingInformationType", { Value::string("ByPolygonVertex") }),
                            node("ReferenceInformationType", { Value::string("Direct") }),
                            node("UV", { Value::doubleArray(mesh.uvSets[set]) }) }));
        Node setLayer = node("Layer", { Value::int32(set) }, { node("Version", { Value::int32(100) }) });
        Node element = layerElement("LayerElementUV");
        element.child("TypedIndex")->values = { Value::int32(set) };
        if (set == 0) {
            layer.add(element);
        } else {
            setLayer.add(element);
            extraLayers.append(setLayer);
        }
    }
    // Unlike UV sets, all binormal layers are listed in layer 0 and differ only in TypedIndex. A
    // vector is written per polygon corner: a box with 24 corners gets 72 numbers in each layer.
    for (int b = 0; b < scene.binormalLayers; ++b) {
        QList<double> binormals;
        for (qsizetype v = 0; v < mesh.polygons.size(); ++v)
            binormals << 0 << 1 << 0;
        geometry.add(node("LayerElementBinormal", { Value::int32(b) },
                          { node("Version", { Value::int32(101) }), node("Name", { Value::string("") }),
                            node("MappingInformationType", { Value::string("ByPolygonVertex") }),
                            node("ReferenceInformationType", { Value::string("Direct") }),
                            node("Binormals", { Value::doubleArray(binormals) }) }));
        Node element = layerElement("LayerElementBinormal");
        element.child("TypedIndex")->values = { Value::int32(b) };
        layer.add(element);
    }
    // Present writes both the element and its entry in the layer, Absent writes neither. Any other
    // value writes the entry alone, which leaves the layer naming an element that the geometry
    // does not have.
    if (scene.materialLayer == MaterialLayer::Present)
        geometry.add(node("LayerElementMaterial", { Value::int32(0) },
                          { node("Version", { Value::int32(101) }), node("Name", { Value::string("") }),
                            node("MappingInformationType", { Value::string("AllSame") }),
                            node("ReferenceInformationType", { Value::string("IndexToDirect") }),
                            node("Materials", { Value::intArray({ 0 }) }) }));
    if (scene.materialLayer != MaterialLayer::Absent)
        layer.add(layerElement("LayerElementMaterial"));
    geometry.add(layer);
    for (const Node &extra : extraLayers)
        geometry.add(extra);
    return geometry;
}

// The model carries the mesh's name and placement but no points; document() ties it to its
// geometry by a connection.
Node modelNode(const Mesh &mesh, int index)
{
    return node("Model", { Value::int64(ModelIdBase + index), Value::objectName("Model", mesh.name), Value::string("Mesh") },
                { node("Version", { Value::int32(232) }),
                  node("Properties70", {},
                       { vectorProperty("Lcl Translation", mesh.translation),
                         vectorProperty("Lcl Rotation", mesh.rotation), vectorProperty("Lcl Scaling", mesh.scaling) }),
                  node("Shading", { Value::string("Y") }), node("Culling", { Value::string("CullingOff") }) });
}

// An object-to-object link, child id first. Parent 0 is the scene root, which has no node of its
// own.
Node connection(qint64 child, qint64 parent)
{
    return node("C", { Value::string("OO"), Value::int64(child), Value::int64(parent) });
}

} // namespace

// The bits of a point's number choose its coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Point 5
// (binary 101) is therefore (size, 0, size). One corner sits at the origin, so the box is not
// centred. The first face, 0, 2, 3, -2, ends at point 1.
Mesh box(const QByteArray &name, double size)
{
    Mesh mesh;
    mesh.name = name;
    for (int i = 0; i < 8; ++i)
        mesh.points << (i & 1) * size << ((i >> 1) & 1) * size << ((i >> 2) & 1) * size;
    // Six quads, wound outwards.
    mesh.polygons = { 0, 2, 3, -2, 4, 5, 7, -7, 0, 1, 5, -5, 2, 6, 7, -4, 0, 4, 6, -3, 1, 3, 7, -6 };
    return mesh;
}

// A wavy surface of n by n quads over (n + 1) squared shared points, one unit apart. For n = 2
// that is 9 points and 16 polygon indices. With layers, normals and UVs are given per corner, so a
// shared point has its values repeated in each quad that uses it.
Mesh grid(const QByteArray &name, int n, bool withLayers)
{
    Mesh mesh;
    mesh.name = name;
    const auto height = [](int x, int y) { return 0.2 * std::sin(x * 0.3) * std::cos(y * 0.2); };
    mesh.points.reserve(3 * (n + 1) * (n + 1));
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x)
            mesh.points << x << y << height(x, y);
    }
    mesh.polygons.reserve(4 * n * n);
    QList<double> uv;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The quad's lowest corner; the row above starts n + 1 points later. With n = 2, x = 1
            // and y = 0 this is 1, and the quad becomes 1, 2, 5, -5, closing at point 4.
            const qint32 a = y * (n + 1) + x;
            mesh.polygons << a << a + 1 << a + n + 2 << -(a + n + 1) - 1;
            if (!withLayers)
                continue;
            // The surface's own normal and a planar mapping at each corner,
            // as a modelling program writes them.
            const std::pair<int, int> corners[] = { { x, y }, { x + 1, y }, { x + 1, y + 1 }, { x, y + 1 } };
            for (const auto &[cx, cy] : corners) {
                // The slopes of height() along x and y, worked out by hand: 0.2 * 0.3 = 0.06 and
                // 0.2 * 0.2 = 0.04. The normal is (-dx, -dy, 1) scaled to unit length, so a change
                // to height() needs the same change here.
                const double dx = 0.06 * std::cos(cx * 0.3) * std::cos(cy * 0.2);
                const double dy = -0.04 * std::sin(cx * 0.3) * std::sin(cy * 0.2);
                const double length = std::sqrt(dx * dx + dy * dy + 1);
                mesh.normals << -dx / length << -dy / length << 1 / length;
                uv << double(cx) / n << double(cy) / n;
            }
        }
    }
    if (withLayers)
        mesh.uvSets = { uv };
    return mesh;
}

// Triangles share no points, so count triangles give 3 * count points and as many indices.
// Triangle 1 is stored as 3, 4, -6.
Mesh triangleRow(const QByteArray &name, int count)
{
    Mesh mesh;
    mesh.name = name;
    for (int t = 0; t < count; ++t) {
        // Rows hold 100 triangles, and the integer division picks the row: triangle 250 lands at x
        // = 50, y = 2.
        const double x = t % 100, y = t / 100;
        mesh.points << x << y << 0 << x + 1 << y << 0 << x << y + 1 << 0;
        mesh.polygons << 3 * t << 3 * t + 1 << -(3 * t + 2) - 1;
    }
    return mesh;
}

// For each mesh, geometry is linked to model and model to root. A single material is shared by all
// the models.
QList<Node> document(const Scene &scene)
{
    Node header = node("FBXHeaderExtension", {},
                       { node("FBXHeaderVersion", { Value::int32(1003) }), node("FBXVersion", { Value::int32(7400) }),
                         node("Creator", { Value::string("Tarsenn test fixture") }) });
    Node settings = node("GlobalSettings", {},
                         { node("Version", { Value::int32(1000) }),
                           node("Properties70", {},
                                { property("UpAxis", "int", "Integer", "", { Value::int32(1) }),
                                  property("UnitScaleFactor", "double", "Number", "", { Value::real(scene.unitScale) }),
                                  property("OriginalUnitScaleFactor", "double", "Number", "",
                                           { Value::real(scene.unitScale) }) }) });

    Node objects = node("Objects");
    Node connections = node("Connections");
    for (int i = 0; i < scene.meshes.size(); ++i) {
        objects.add(geometryNode(scene.meshes[i], i, scene));
        objects.add(modelNode(scene.meshes[i], i));
        connections.add(connection(GeometryIdBase + i, ModelIdBase + i));
        connections.add(connection(ModelIdBase + i, 0));
        if (scene.material)
            connections.add(connection(MaterialId, ModelIdBase + i));
    }
    // Without a material there is nothing to attach a texture to, so scene.textured has no effect
    // here.
    if (!scene.material)
        return { header, settings, objects, connections };
    objects.add(node("Material", { Value::int64(MaterialId), Value::objectName("Material", "Body"), Value::string("") },
                     { node("Version", { Value::int32(102) }), node("ShadingModel", { Value::string("phong") }),
                       node("MultiLayer", { Value::int32(0) }),
                       node("Properties70", {},
                            { property("DiffuseColor", "Color", "", "A",
                                       { Value::real(0.6), Value::real(0.6), Value::real(0.6) }),
                              property("EmissiveColor", "Color", "", "A",
                                       { Value::real(scene.emissive.value(0)), Value::real(scene.emissive.value(1)),
                                         Value::real(scene.emissive.value(2)) }),
                              property("EmissiveFactor", "Number", "", "A", { Value::real(1) }),
                              property("Opacity", "double", "Number", "", { Value::real(scene.opacity) }) }) }));
    if (scene.textured) {
        objects.add(node("Texture",
                         { Value::int64(TextureId), Value::objectName("Texture", "diffuse"), Value::string("") },
                         { node("Type", { Value::string("TextureVideoClip") }), node("Version", { Value::int32(202) }),
                           node("TextureName", { Value::objectName("Texture", "diffuse") }),
                           node("FileName", { Value::string("body_diffuse.png") }),
                           node("RelativeFilename", { Value::string("body_diffuse.png") }) }));
        // An object-to-property link: the fourth value names the material property that the
        // texture feeds, which must match the DiffuseColor property above.
        connections.add(node("C", { Value::string("OP"), Value::int64(TextureId), Value::int64(MaterialId),
                                    Value::string("DiffuseColor") }));
    }
    return { header, settings, objects, connections };
}

QByteArray write(const Scene &scene, FbxWriter::Encoding encoding)
{
    return FbxWriter::write(document(scene), encoding);
}

// Finds a geometry by its position under Objects and returns a pointer into the caller's document,
// for editing in place. The pointer is good only until those node lists are changed in size or
// destroyed. Returns null when there is no such mesh.
FbxWriter::Node *geometry(QList<FbxWriter::Node> &document, int mesh)
{
    for (Node &top : document) {
        if (top.name != "Objects")
            continue;
        int seen = 0;
        for (Node &object : top.children) {
            // The name test comes first, so seen counts geometries only and skips the models
            // between them.
            if (object.name == "Geometry" && seen++ == mesh)
                return &object;
        }
    }
    return nullptr;
}

// A quick way to a file of a given size: shape.meshes meshes named Part0, Part1 and so on, with
// the same number of triangles in each.
QByteArray makeFbx(const Shape &shape)
{
    Scene scene;
    for (int m = 0; m < shape.meshes; ++m) {
        Mesh mesh = triangleRow("Part" + QByteArray::number(m), shape.trianglesPerMesh);
        // Steps through the z coordinates and lifts mesh m to height m, so the otherwise identical
        // meshes do not coincide.
        for (qsizetype i = 2; i < mesh.points.size(); i += 3)
            mesh.points[i] = m;
        scene.meshes.append(mesh);
    }
    scene.textured = shape.texturedMaterial;
    return write(scene);
}

} // namespace FbxFixture
