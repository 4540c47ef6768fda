#pragma once

#include <QByteArray>

#include <memory>

struct aiScene;

// Scenes built in code, and FBX files made from them with Assimp's own
// exporter, for the converter tests. No sample file of another project.
namespace FbxFixture {

struct SceneDeleter
{
    void operator()(aiScene *scene) const;
};
using ScenePtr = std::unique_ptr<aiScene, SceneDeleter>;

struct Shape
{
    int meshes = 1;              // each its own node under the root
    int trianglesPerMesh = 1;    // separate triangles (3 vertices each)
    bool texturedMaterial = false;
    bool withCamera = false;
};

// A scene of triangle meshes with one untextured material (or one with a
// diffuse texture file reference), a root node and one child node per mesh.
ScenePtr buildScene(const Shape &shape);

// The scene written as binary FBX; empty when the exporter failed.
QByteArray exportFbx(const aiScene *scene);
QByteArray makeFbx(const Shape &shape);

} // namespace FbxFixture
