// The converter's scene rules and budgets, on scenes built in code.
#include "scenerules.h"

#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/scene.h>

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace driftane;

namespace {

// Builds a mesh the scene can own: the aiMesh destructor frees the vertex and face arrays, and
// each aiFace frees its indices. `vertices` must be at least 1, because the index expressions take
// a remainder by it.
aiMesh *triangleMesh(unsigned vertices, unsigned faces)
{
    auto *mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    // Positions repeat within 0 to 6 in x and 0 to 4 in y, so even a mesh of 250000 vertices stays
    // a few units wide and cannot trip the size rule. Three vertices give (0,0,0), (1,1,0) and
    // (2,2,0), the 2-unit width that the extent cases below count on.
    for (unsigned v = 0; v < vertices; ++v)
        mesh->mVertices[v] = aiVector3D(float(v % 7), float(v % 5), 0);
    mesh->mNumFaces = faces;
    mesh->mFaces = new aiFace[faces];
    for (unsigned f = 0; f < faces; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        // The remainder keeps indices in range for tiny meshes: with 3 vertices it gives 0, 1, 2,
        // and with 1 vertex 0, 0, 0. All faces share the same corners, since only their number
        // matters to the budgets.
        mesh->mFaces[f].mIndices = new unsigned[3]{ 0, 1 % vertices, 2 % vertices };
    }
    return mesh;
}

// The node holds indices into the scene's mesh array, not pointers, and nothing here checks that
// they exist. A case can therefore name a mesh that is not there.
aiNode *meshNode(const char *name, std::initializer_list<unsigned> meshes)
{
    auto *node = new aiNode(name);
    node->mNumMeshes = unsigned(meshes.size());
    node->mMeshes = new unsigned[meshes.size()];
    unsigned i = 0;
    for (unsigned m : meshes)
        node->mMeshes[i++] = m;
    return node;
}

// Replaces the children and takes ownership of the new ones. The old subtrees are deleted first,
// so a node already below `parent` must not be passed in again.
void setChildren(aiNode *parent, const std::vector<aiNode *> &children)
{
    for (unsigned i = 0; i < parent->mNumChildren; ++i)
        delete parent->mChildren[i];
    delete[] parent->mChildren;
    parent->mNumChildren = unsigned(children.size());
    parent->mChildren = new aiNode *[children.size()];
    for (std::size_t i = 0; i < children.size(); ++i) {
        parent->mChildren[i] = children[i];
        // A null entry is stored as it is, for the null child case. A node that already has a
        // parent keeps it, so a node given to two parents sits in both child arrays but points
        // back to the first.
        if (children[i] != nullptr && children[i]->mParent == nullptr)
            children[i]->mParent = parent;
    }
}

// Deletes the old meshes and takes over the new ones. Node mesh indices are left alone, so a node
// that names mesh 0 then refers to the first new mesh.
void setMeshes(aiScene *scene, const std::vector<aiMesh *> &meshes)
{
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        delete scene->mMeshes[i];
    delete[] scene->mMeshes;
    scene->mNumMeshes = unsigned(meshes.size());
    scene->mMeshes = new aiMesh *[meshes.size()];
    for (std::size_t i = 0; i < meshes.size(); ++i)
        scene->mMeshes[i] = meshes[i];
}

// Replaces all materials with empty ones. Meshes keep their material index, which aiMesh starts at
// 0, so a count of 0 leaves that index pointing at no material.
void setMaterials(aiScene *scene, unsigned count)
{
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        delete scene->mMaterials[i];
    delete[] scene->mMaterials;
    scene->mNumMaterials = count;
    scene->mMaterials = count ? new aiMaterial *[count] : nullptr;
    for (unsigned i = 0; i < count; ++i)
        scene->mMaterials[i] = new aiMaterial();
}

// The type of `value` selects the type stored in the metadata entry: float, double and int32_t
// give three different entries. The unit cases rely on this, so a literal's suffix matters.
template<typename T>
void setUnits(aiScene *scene, T value)
{
    delete scene->mMetaData;
    scene->mMetaData = aiMetadata::Alloc(1);
    scene->mMetaData->Set(0, "UnitScaleFactor", value);
}

// One triangle mesh with one material, reached from the root's one child.
std::unique_ptr<aiScene> validScene()
{
    // The returned pointer owns the whole tree, as the aiScene destructor frees nodes, meshes,
    // materials and metadata. A change must therefore free what it replaces and leave no object
    // owned twice.
    auto scene = std::make_unique<aiScene>();
    setMaterials(scene.get(), 1);
    setMeshes(scene.get(), { triangleMesh(3, 1) });
    scene->mRootNode = new aiNode("Root");
    setChildren(scene->mRootNode, { meshNode("Part", { 0 }) });
    setUnits(scene.get(), 1.0f);
    return scene;
}

// What one validation gave, with the code as a QString so that QCOMPARE can print it on a
// mismatch.
struct Outcome
{
    bool ok;
    QString code;
    SceneStatistics statistics;
};

// Runs the rules without asking for the detail and drops the message text. A null scene may be
// passed, as missingRootIsIncomplete() does.
Outcome validate(const aiScene *scene)
{
    SceneStatistics statistics;
    std::string code, message;
    const bool ok = validateScene(aiGetMaterialTextureCount, scene, statistics, code, message);
    return { ok, QString::fromStdString(code), statistics };
}

using Change = std::function<void(aiScene *)>;

// Maps a change's name to the function that applies it to a fresh validScene(). The data functions
// below refer to these names as plain strings, so both spellings must match exactly. An entry that
// no row names is not run, and of two entries with the same key std::map keeps just one without
// complaint.
std::map<QString, Change> &changes()
{
    // Built on the first call and shared by every row after that. The functions capture nothing
    // and work only on the scene they are given, so rows do not affect one another.
    static std::map<QString, Change> table{
        { "incomplete flag", [](aiScene *s) { s->mFlags |= AI_SCENE_FLAGS_INCOMPLETE; } },
        { "no meshes", [](aiScene *s) { setMeshes(s, {}); } },
        { "no metadata", [](aiScene *s) { delete s->mMetaData; s->mMetaData = nullptr; } },
        { "units zero", [](aiScene *s) { setUnits(s, 0.0f); } },
        { "units negative", [](aiScene *s) { setUnits(s, -1.0); } },
        { "units NaN", [](aiScene *s) { setUnits(s, std::numeric_limits<float>::quiet_NaN()); } },
        { "units infinite", [](aiScene *s) { setUnits(s, std::numeric_limits<double>::infinity()); } },
        { "units as integer", [](aiScene *s) { setUnits(s, int32_t(1)); } },
        { "units hundredth underflows", [](aiScene *s) { setUnits(s, 1e-44); } },
        { "units double", [](aiScene *s) { setUnits(s, 2.54); } },
        { "129 meshes and an animation", [](aiScene *s) {
              std::vector<aiMesh *> meshes;
              for (int i = 0; i < 129; ++i)
                  meshes.push_back(triangleMesh(3, 1));
              // The root's child still names only mesh 0, so the other 128 meshes count as stored
              // but not placed.
              setMeshes(s, meshes);
              // The animation breaks a second rule on purpose of the expected code: rules_data()
              // wants scene_budget_exceeded, so the mesh count has to be judged before the
              // animation.
              s->mNumAnimations = 1;
              s->mAnimations = new aiAnimation *[1]{ new aiAnimation() };
          } },
        { "65 materials", [](aiScene *s) { setMaterials(s, 65); } },
        { "a camera", [](aiScene *s) {
              // The scene releases this array with delete[] and its element with delete, so even a
              // single camera needs the array form.
              s->mNumCameras = 1;
              s->mCameras = new aiCamera *[1]{ new aiCamera() };
          } },
        { "an embedded texture", [](aiScene *s) {
              s->mNumTextures = 1;
              s->mTextures = new aiTexture *[1]{ new aiTexture() };
          } },
        { "diffuse texture slot", [](aiScene *s) {
              // Only a file name is stored as a material property. The scene holds no embedded
              // texture, so the slot alone must cause the refusal.
              aiString file("a.png");
              s->mMaterials[0]->AddProperty(&file, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
          } },
        { "texture slot of type 25", [](aiScene *s) {
              aiString file("a.png");
              s->mMaterials[0]->AddProperty(&file, AI_MATKEY_TEXTURE(aiTextureType(25), 0));
          } },
        { "null material", [](aiScene *s) { delete s->mMaterials[0]; s->mMaterials[0] = nullptr; } },
        { "line primitives", [](aiScene *s) { s->mMeshes[0]->mPrimitiveTypes |= aiPrimitiveType_LINE; } },
        { "no material at all", [](aiScene *s) { setMaterials(s, 0); } },
        { "500000 vertices and triangles", [](aiScene *s) {
              // Four meshes of 125000 reach 500000 vertices and 500000 triangles together. They
              // are split because one mesh with all the triangles would need 1500000 indices and
              // fail the index limit per mesh.
              setMeshes(s, { triangleMesh(125000, 125000), triangleMesh(125000, 125000), triangleMesh(125000, 125000),
                             triangleMesh(125000, 125000) });
              // Each mesh is named once, so the placed totals equal the stored ones and both
              // budgets are met at the same figure.
              setChildren(s->mRootNode, { meshNode("Part", { 0, 1, 2, 3 }) });
          } },
        { "166666 triangles in one mesh", [](aiScene *s) { setMeshes(s, { triangleMesh(3, 166666) }); } },
        { "166667 triangles in one mesh", [](aiScene *s) { setMeshes(s, { triangleMesh(3, 166667) }); } },
        { "opacity below 1", [](aiScene *s) {
              const float opacity = 0.5f;
              s->mMaterials[0]->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
          } },
        { "opacity 1", [](aiScene *s) {
              const float opacity = 1.0f;
              s->mMaterials[0]->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
          } },
        { "stored alpha mode MASK", [](aiScene *s) {
              // No opacity is set here, so the refusal must come from the stored mode itself.
              aiString mode("MASK");
              s->mMaterials[0]->AddProperty(&mode, "$mat.gltf.alphaMode", 0, 0);
          } },
        { "stored alpha mode OPAQUE over low opacity", [](aiScene *s) {
              aiString mode("OPAQUE");
              s->mMaterials[0]->AddProperty(&mode, "$mat.gltf.alphaMode", 0, 0);
              // An opacity below 1 is refused when it stands alone. Here the case is expected to
              // pass, so the stored mode has to take precedence over the opacity.
              const float opacity = 0.25f;
              s->mMaterials[0]->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
          } },
        { "two-sided material", [](aiScene *s) {
              const int twoSided = 1;
              s->mMaterials[0]->AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
          } },
        { "emissive colour", [](aiScene *s) {
              const aiColor3D glow(0.2f, 0, 0);
              s->mMaterials[0]->AddProperty(&glow, 1, AI_MATKEY_COLOR_EMISSIVE);
          } },
        { "black emissive colour", [](aiScene *s) {
              // The property is present but black, and the scene is expected to pass: the colour's
              // value decides, not the presence of the property.
              const aiColor3D none(0, 0, 0);
              s->mMaterials[0]->AddProperty(&none, 1, AI_MATKEY_COLOR_EMISSIVE);
          } },
        { "mirroring node", [](aiScene *s) { s->mRootNode->mChildren[0]->mTransformation.a1 = -1; } },
        { "mirroring root", [](aiScene *s) { s->mRootNode->mTransformation.c3 = -2; } },
        { "rotated half a turn", [](aiScene *s) {
              // Two negated axes are a rotation about z: the determinant is (-1) * (-1) * 1 = 1.
              // The mirroring cases negate one axis, giving -1 and -2, so the sign of the
              // determinant tells them apart, not the presence of negative entries.
              aiMatrix4x4 &m = s->mRootNode->mChildren[0]->mTransformation;
              m.a1 = -1;
              m.b2 = -1;
          } },
        { "500001 vertices", [](aiScene *s) { setMeshes(s, { triangleMesh(250000, 1), triangleMesh(250001, 1) });
              // Only mesh 0 is placed, which makes 250000 placed vertices. The refusal thus comes
              // from the stored sum, 250000 + 250001 = 500001.
              s->mRootNode->mChildren[0]->mMeshes[0] = 0; } },
        { "NaN in a normal", [](aiScene *s) {
              aiMesh *mesh = s->mMeshes[0];
              // The array needs one normal per vertex, three here, and the mesh frees it. Only the
              // middle one is bad, so checking the first entry alone would miss it.
              mesh->mNormals = new aiVector3D[3]{ { 0, 0, 1 }, { 0, std::nanf(""), 1 }, { 0, 0, 1 } };
          } },
        { "infinite texture coordinate", [](aiScene *s) {
              aiMesh *mesh = s->mMeshes[0];
              // The bad value is in the last vertex, so the check has to run to the end of the
              // array.
              mesh->mTextureCoords[0] = new aiVector3D[3]{ {}, {}, { std::numeric_limits<float>::infinity(), 0, 0 } };
          } },
        { "quad face", [](aiScene *s) {
              aiFace &face = s->mMeshes[0]->mFaces[0];
              // The face owns its index array, so the old one is freed before the new one is set.
              delete[] face.mIndices;
              face.mNumIndices = 4;
              // All four indices are within the 3 vertices, and the mesh still declares itself as
              // triangles. Only the face's own index count can reveal the quad.
              face.mIndices = new unsigned[4]{ 0, 1, 2, 0 };
          } },
        { "index equal to vertex count", [](aiScene *s) { s->mMeshes[0]->mFaces[0].mIndices[2] = 3; } },
        { "300000-vertex mesh referenced twice", [](aiScene *s) {
              // 300000 vertices are stored but 600000 are placed, because both nodes name the same
              // mesh. The same mesh named once is expected to pass.
              setMeshes(s, { triangleMesh(300000, 1) });
              setChildren(s->mRootNode, { meshNode("A", { 0 }), meshNode("B", { 0 }) });
          } },
        { "300000-vertex mesh referenced once", [](aiScene *s) { setMeshes(s, { triangleMesh(300000, 1) }); } },
        { "node names a missing mesh", [](aiScene *s) {
              // Two meshes exist, so index 5 is out of range. The code expected for it is the
              // instanced budget one, not a code of its own.
              setMeshes(s, { triangleMesh(3, 1), triangleMesh(3, 1) });
              setChildren(s->mRootNode, { meshNode("A", { 0, 5 }) });
          } },
        { "mesh reached by no node", [](aiScene *s) { setChildren(s->mRootNode, { new aiNode("Empty") }); } },
        { "node under two parents", [](aiScene *s) {
              // Both child arrays hold this node, so destroying the tree as it stands would delete
              // it twice. rules() detaches one of them before the scene goes away.
              aiNode *shared = meshNode("Shared", { 0 });
              aiNode *a = new aiNode("A");
              aiNode *b = new aiNode("B");
              setChildren(a, { shared });
              setChildren(b, { shared });
              setChildren(s->mRootNode, { a, b });
          } },
        { "null child", [](aiScene *s) { setChildren(s->mRootNode, { meshNode("A", { 0 }), nullptr }); } },
        { "1024 nodes", [](aiScene *s) {
              std::vector<aiNode *> children{ meshNode("A", { 0 }) };
              // The root, A and 1022 more nodes (i from 1 to 1022) make 1024. The names are
              // numbered because equal sibling names are refused under another rule.
              for (int i = 1; i < 1023; ++i)
                  children.push_back(new aiNode("N" + std::to_string(i)));
              setChildren(s->mRootNode, children);
          } },
        { "1025 nodes", [](aiScene *s) {
              std::vector<aiNode *> children{ meshNode("A", { 0 }) };
              // One step further than the case above: the root, A and 1023 more make 1025.
              for (int i = 1; i < 1024; ++i)
                  children.push_back(new aiNode("N" + std::to_string(i)));
              setChildren(s->mRootNode, children);
          } },
        { "model 302 m across", [](aiScene *s) { s->mMeshes[0]->mVertices[0] = aiVector3D(-300, 0, 0); } },
        { "model exactly 256 m across", [](aiScene *s) { s->mMeshes[0]->mVertices[0] = aiVector3D(-254, 0, 0); } },
        { "model 256.1 m across", [](aiScene *s) { s->mMeshes[0]->mVertices[0] = aiVector3D(-254.1f, 0, 0); } },
        { "node scale makes it 400 m", [](aiScene *s) {
              aiMatrix4x4 &m = s->mRootNode->mChildren[0]->mTransformation;
              // The mesh spans 0 to 2 in x, so a scale of 200 makes it 400 across.
              m.a1 = m.b2 = m.c3 = 200;
          } },
        { "root scale brings 25000 units within", [](aiScene *s) {
              s->mMeshes[0]->mVertices[0] = aiVector3D(0, 0, -25000);
              aiMatrix4x4 &m = s->mRootNode->mTransformation;
              // The mesh reaches to z = -25000, and 0.01 brings that to 250, under 256. The case
              // passes only if the size is measured after the root's transformation as well.
              m.a1 = m.b2 = m.c3 = 0.01f;
          } },
        { "two instances 300 m apart", [](aiScene *s) {
              aiNode *far = meshNode("Far", { 0 });
              // The near copy spans 0 to 2 in x and the far one 300 to 302, so together they
              // measure 302 although each is only 2 wide.
              far->mTransformation.a4 = 300;
              setChildren(s->mRootNode, { meshNode("Near", { 0 }), far });
          } },
        { "infinite placement", [](aiScene *s) {
              s->mRootNode->mChildren[0]->mTransformation.b4 = std::numeric_limits<float>::infinity();
          } },
        { "slash in a node name", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("Door/Left"); } },
        { "backslash in a node name", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("Door\\Left"); } },
        { "node named ..", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString(".."); } },
        { "node name ending in a full stop", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("Part."); } },
        { "node name with a tab", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("Pa\trt"); } },
        { "node name with an outer ideographic space",
          [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("Part\xe3\x80\x80"); } },
        { "node name like a drive", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("C:Part"); } },
        { "node name of invalid UTF-8", [](aiScene *s) { s->mRootNode->mChildren[0]->mName = aiString("Part\xff"); } },
        { "two nodes of one name", [](aiScene *s) {
              setChildren(s->mRootNode, { meshNode("Part", { 0 }), new aiNode("Part") });
          } },
        { "path of 240 bytes", [](aiScene *s) {
              s->mRootNode->mChildren[0]->mName = aiString(std::string(240 - 5, 'p')); // "Root/" + name
          } },
        { "path of 241 bytes", [](aiScene *s) {
              s->mRootNode->mChildren[0]->mName = aiString(std::string(241 - 5, 'p'));
          } },
        { "Chinese node name with inner blanks", [](aiScene *s) {
              s->mRootNode->mChildren[0]->mName = aiString("\xe5\xb7\xa6 \xe8\xbd\xae");
          } },
        { "1025 children of one node", [](aiScene *s) {
              aiNode *wide = new aiNode("Wide");
              std::vector<aiNode *> children;
              // All these children share one name, which is refused elsewhere. The code expected
              // here is node_budget_exceeded, so the count has to be judged before the names.
              for (int i = 0; i < 1025; ++i)
                  children.push_back(new aiNode("N"));
              setChildren(wide, children);
              setChildren(s->mRootNode, { meshNode("A", { 0 }), wide });
          } },
    };
    return table;
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, calling it once per row.
class TestDriftaneScene : public QObject
{
    Q_OBJECT

private slots:
    void validSceneFillsTheStatistics()
    {
        const auto scene = validScene();
        const Outcome outcome = validate(scene.get());
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.statistics.vertices, 3u);
        QCOMPARE(outcome.statistics.triangles, 1u);
        // The one mesh is placed once, so the instanced totals match the stored ones.
        QCOMPARE(outcome.statistics.instancedVertices, 3u);
        QCOMPARE(outcome.statistics.instancedTriangles, 1u);
        QCOMPARE(outcome.statistics.nodes, 2u);
        QCOMPARE(outcome.statistics.meshes, 1u);
    }

    // Each row names a change, the code it must give and the process exit code for that code.
    // Budget codes go with 8 and the other refusals with 7. Passing rows carry 0, which rules()
    // does not compare.
    void rules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("code"); // empty: the scene passes
        QTest::addColumn<int>("exitCode");
        const auto row = [](const char *change, const char *code, int exitCode) {
            // The change name serves both as the row's tag in the test output and as the key into
            // changes().
            QTest::newRow(change) << QString::fromLatin1(change) << QString::fromLatin1(code) << exitCode;
        };
        row("incomplete flag", "scene_incomplete", 7);
        row("no meshes", "scene_incomplete", 7);
        row("no metadata", "fbx_units_invalid", 7);
        row("units zero", "fbx_units_invalid", 7);
        row("units negative", "fbx_units_invalid", 7);
        row("units NaN", "fbx_units_invalid", 7);
        row("units infinite", "fbx_units_invalid", 7);
        // The value 1 would be fine as a float, so here the stored type alone is the cause.
        row("units as integer", "fbx_units_invalid", 7);
        // 1e-44 is positive, even as a float, but its hundredth, 1e-46, is less than half the
        // smallest float above zero (about 1.4e-45) and rounds to 0 in that type.
        row("units hundredth underflows", "fbx_units_invalid", 7);
        row("units double", "", 0);
        row("129 meshes and an animation", "scene_budget_exceeded", 8);
        row("65 materials", "scene_budget_exceeded", 8);
        row("a camera", "dynamic_scene_unsupported", 7);
        row("an embedded texture", "fbx_textures_unsupported", 7);
        row("diffuse texture slot", "fbx_textures_unsupported", 7);
        row("texture slot of type 25", "fbx_textures_unsupported", 7);
        row("null material", "material_array_invalid", 7);
        row("line primitives", "mesh_unsupported", 7);
        row("no material at all", "mesh_unsupported", 7);
        row("500000 vertices and triangles", "", 0);
        // The limit is on indices, three per triangle: 166666 triangles need 499998 and pass,
        // while 166667 need 500001 and are refused.
        row("166666 triangles in one mesh", "", 0);
        row("166667 triangles in one mesh", "mesh_index_budget_exceeded", 8);
        row("opacity below 1", "material_unsupported", 7);
        row("opacity 1", "", 0);
        row("stored alpha mode MASK", "material_unsupported", 7);
        row("stored alpha mode OPAQUE over low opacity", "", 0);
        row("two-sided material", "material_unsupported", 7);
        row("emissive colour", "material_unsupported", 7);
        row("black emissive colour", "", 0);
        row("mirroring node", "node_mirrored", 7);
        row("mirroring root", "node_mirrored", 7);
        row("rotated half a turn", "", 0);
        row("500001 vertices", "geometry_budget_exceeded", 8);
        row("NaN in a normal", "geometry_not_finite", 7);
        row("infinite texture coordinate", "geometry_not_finite", 7);
        row("quad face", "non_triangle_mesh", 7);
        row("index equal to vertex count", "mesh_index_invalid", 7);
        row("300000-vertex mesh referenced twice", "instanced_geometry_budget_exceeded", 8);
        row("300000-vertex mesh referenced once", "", 0);
        row("node names a missing mesh", "instanced_geometry_budget_exceeded", 8);
        // The mesh is still in the scene, but the only child left names no mesh.
        row("mesh reached by no node", "scene_has_no_reachable_mesh", 7);
        row("node under two parents", "node_hierarchy_invalid", 7);
        row("null child", "node_hierarchy_invalid", 7);
        row("1024 nodes", "", 0);
        row("1025 nodes", "node_budget_exceeded", 8);
        row("1025 children of one node", "node_budget_exceeded", 8);
        row("slash in a node name", "node_name_unsupported", 7);
        row("backslash in a node name", "node_name_unsupported", 7);
        row("node named ..", "node_name_unsupported", 7);
        row("node name ending in a full stop", "node_name_unsupported", 7);
        row("node name with a tab", "node_name_unsupported", 7);
        row("node name with an outer ideographic space", "node_name_unsupported", 7);
        row("node name like a drive", "node_name_unsupported", 7);
        row("node name of invalid UTF-8", "node_name_unsupported", 7);
        row("two nodes of one name", "node_name_unsupported", 7);
        // "Root/" takes 5 bytes and the name 235, which makes 240. One more byte in the name gives
        // the refused 241.
        row("path of 240 bytes", "", 0);
        row("path of 241 bytes", "node_name_unsupported", 7);
        // The blank stands between two characters, which is accepted. The ideographic space case
        // has it at the end of the name.
        row("Chinese node name with inner blanks", "", 0);
        row("model 302 m across", "model_extent_exceeded", 7);
        // The other vertices reach x = 2, so -254 gives exactly 256 and the limit itself is
        // allowed. In the next row -254.1 gives 256.1.
        row("model exactly 256 m across", "", 0);
        row("model 256.1 m across", "model_extent_exceeded", 7);
        row("node scale makes it 400 m", "model_extent_exceeded", 7);
        row("root scale brings 25000 units within", "", 0);
        row("two instances 300 m apart", "model_extent_exceeded", 7);
        row("infinite placement", "model_extent_exceeded", 7);
    }

    void rules()
    {
        QFETCH(QString, change);
        QFETCH(QString, code);
        QFETCH(int, exitCode);
        auto scene = validScene();
        // `at` throws for a name that is not in the table, so a misspelt row fails instead of
        // testing the unchanged scene.
        changes().at(change)(scene.get());
        const Outcome outcome = validate(scene.get());
        // This has to come after validation, which must see the shared node, and before the checks
        // below: a failing QVERIFY returns at once and destroys the scene.
        if (change == "node under two parents") {
            // The shared node has one owner only.
            scene->mRootNode->mChildren[1]->mChildren[0] = nullptr;
        }
        if (code.isEmpty()) {
            QVERIFY2(outcome.ok, qPrintable(outcome.code));
            return;
        }
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, code);
        // Compares the exit code for the expected code, which the line above has just shown to be
        // the one returned.
        QCOMPARE(sceneRuleExitCode(code.toStdString()), exitCode);
    }

    // A refusal names what it is about, so the launcher can say it in the
    // player's words: the material property, the node, the mesh, the size.
    void refusalsNameWhatTheyAreAbout_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("detail");
        // The detail is the name of a material property, even though this change sets an opacity
        // and stores no alpha mode.
        QTest::newRow("transparent") << "opacity below 1" << "material_unsupported" << "alphaMode";
        QTest::newRow("two-sided") << "two-sided material" << "material_unsupported" << "doubleSided";
        QTest::newRow("emissive") << "emissive colour" << "material_unsupported" << "emissiveFactor";
        // For node refusals the detail is the node's own name, without the "Root/" in front.
        QTest::newRow("mirrored") << "mirroring node" << "node_mirrored" << "Part";
        QTest::newRow("node name") << "slash in a node name" << "node_name_unsupported" << "Door/Left";
        QTest::newRow("index cap") << "166667 triangles in one mesh" << "mesh_index_budget_exceeded" << "Lid";
        QTest::newRow("NaN in a normal") << "NaN in a normal" << "geometry_not_finite" << "Lid";
        QTest::newRow("302 m") << "model 302 m across" << "model_extent_exceeded" << "302.0";
        QTest::newRow("256.1 m") << "model 256.1 m across" << "model_extent_exceeded" << "256.1";
        QTest::newRow("400 m by a node's scale") << "node scale makes it 400 m" << "model_extent_exceeded" << "400.0";
        QTest::newRow("instances 300 m apart") << "two instances 300 m apart" << "model_extent_exceeded" << "302.0";
        // An infinite size has no useful number, so the detail must come back empty.
        QTest::newRow("infinite: no figure") << "infinite placement" << "model_extent_exceeded" << "";
        QTest::newRow("budget: nothing to name") << "500001 vertices" << "geometry_budget_exceeded" << "";
    }

    // Applies the same changes as rules() but checks the detail text as well. It does not detach
    // shared nodes, so a row for "node under two parents" would need that step here too.
    void refusalsNameWhatTheyAreAbout()
    {
        QFETCH(QString, change);
        QFETCH(QString, code);
        QFETCH(QString, detail);
        auto scene = validScene();
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            scene->mMeshes[i]->mName = aiString("Lid");
        changes().at(change)(scene.get());
        // Changes that call setMeshes() bring in new meshes without names, as the index cap row
        // does, so the names have to be set after the change.
        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
            scene->mMeshes[i]->mName = aiString("Lid");
        SceneStatistics statistics;
        // The detail starts out filled, so the rows that expect an empty one also prove that
        // validateScene() clears what a caller passes in.
        std::string gotCode, text, gotDetail = "left over";
        QVERIFY(!validateScene(aiGetMaterialTextureCount, scene.get(), statistics, gotCode, text, gotDetail));
        QCOMPARE(QString::fromStdString(gotCode), code);
        QCOMPARE(QString::fromStdString(gotDetail), detail);
        QVERIFY(!text.empty());
    }

    void missingRootIsIncomplete()
    {
        auto scene = validScene();
        delete scene->mRootNode;
        // The scene's destructor deletes the root too, so the pointer must be cleared after the
        // delete above.
        scene->mRootNode = nullptr;
        QCOMPARE(validate(scene.get()).code, QStringLiteral("scene_incomplete"));
        QCOMPARE(validate(nullptr).code, QStringLiteral("scene_incomplete"));
    }
};

// The tests need no window system, so this main runs them with a QCoreApplication. The moc output
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDriftaneScene)
#include "tst_driftanescene.moc"
