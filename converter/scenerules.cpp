#include "scenerules.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace driftane {

namespace {

const char TextureMessage[] =
    "FBX textures are not supported; remove embedded images and material texture maps, then import the "
    "untextured static FBX. Add textures later by importing a validated GLB.";

bool fail(std::string &code, std::string &message, const char *c, const char *m)
{
    code = c;
    message = m;
    return false;
}

bool finite(const aiVector3D &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Adds amount to total unless that passes limit; the test comes before the
// addition, so the total never overflows.
bool addWithin(std::uint64_t &total, std::uint64_t amount, std::uint64_t limit)
{
    if (total > limit || limit - total < amount)
        return false;
    total += amount;
    return true;
}

const aiMetadataEntry *findFirst(const aiMetadata *metadata, const char *key)
{
    if (metadata->mKeys == nullptr || metadata->mValues == nullptr)
        return nullptr;
    const std::size_t keyLength = std::strlen(key);
    for (unsigned i = 0; i < metadata->mNumProperties; ++i) {
        const aiString &name = metadata->mKeys[i];
        if (name.length == keyLength && std::memcmp(name.data, key, keyLength) == 0)
            return &metadata->mValues[i];
    }
    return nullptr;
}

} // namespace

bool unitScaleFactorValid(const aiScene *scene)
{
    if (scene == nullptr || scene->mMetaData == nullptr)
        return false;
    const aiMetadataEntry *entry = findFirst(scene->mMetaData, "UnitScaleFactor");
    if (entry == nullptr || entry->mData == nullptr)
        return false;
    double value = 0;
    if (entry->mType == AI_FLOAT)
        value = double(*static_cast<const float *>(entry->mData));
    else if (entry->mType == AI_DOUBLE)
        value = *static_cast<const double *>(entry->mData);
    else
        return false;
    if (!std::isfinite(value) || value <= 0)
        return false;
    const float metres = static_cast<float>(value * 0.01);
    return std::isfinite(metres) && metres > 0;
}

int sceneRuleExitCode(const std::string &code)
{
    return code.find("budget") != std::string::npos ? 8 : 7;
}

bool validateScene(TextureCounter textureCount, const aiScene *scene, SceneStatistics &statistics, std::string &code,
                   std::string &message)
{
    if (scene == nullptr || scene->mRootNode == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)
        || scene->mNumMeshes == 0 || scene->mMeshes == nullptr)
        return fail(code, message, "scene_incomplete", "FBX did not contain a complete static mesh scene");
    if (!unitScaleFactorValid(scene))
        return fail(code, message, "fbx_units_invalid",
                    "FBX UnitScaleFactor must be a finite positive number convertible to metres; re-export with "
                    "valid system units");
    if (scene->mNumMeshes > MaxMeshes || scene->mNumMaterials > MaxMaterials)
        return fail(code, message, "scene_budget_exceeded", "FBX exceeds the 128 mesh or 64 material budget");
    if (scene->mNumAnimations != 0 || scene->mNumLights != 0 || scene->mNumCameras != 0 || scene->mNumSkeletons != 0)
        return fail(code, message, "dynamic_scene_unsupported",
                    "Only static FBX assets are supported; animations, lights, cameras, and skeletons are rejected");
    if (scene->mNumTextures != 0)
        return fail(code, message, "fbx_textures_unsupported", TextureMessage);
    if (scene->mNumMaterials > 0) {
        if (scene->mMaterials == nullptr)
            return fail(code, message, "material_array_invalid", "FBX material array is invalid");
        for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
            const aiMaterial *material = scene->mMaterials[m];
            if (material == nullptr)
                return fail(code, message, "material_array_invalid", "FBX material array contains a null material");
            for (unsigned type = 0; type < TextureTypesTested; ++type) {
                if (textureCount(material, static_cast<aiTextureType>(type)) != 0)
                    return fail(code, message, "fbx_textures_unsupported", TextureMessage);
            }
        }
    }

    statistics.meshes = scene->mNumMeshes;
    struct MeshCounts
    {
        std::uint64_t vertices;
        std::uint64_t faces;
    };
    std::vector<MeshCounts> perMesh;
    perMesh.reserve(scene->mNumMeshes);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[i];
        if (mesh == nullptr || mesh->mNumVertices == 0 || mesh->mVertices == nullptr || mesh->mNumFaces == 0
            || mesh->mFaces == nullptr || (mesh->mPrimitiveTypes & ~unsigned(aiPrimitiveType_TRIANGLE)) != 0
            || mesh->mNumBones != 0 || mesh->mNumAnimMeshes != 0 || mesh->mMaterialIndex >= scene->mNumMaterials)
            return fail(code, message, "mesh_unsupported",
                        "FBX contains a non-triangle, skinned, morphed, empty, or invalid mesh");
        if (!addWithin(statistics.vertices, mesh->mNumVertices, MaxVertices)
            || !addWithin(statistics.triangles, mesh->mNumFaces, MaxTriangles))
            return fail(code, message, "geometry_budget_exceeded",
                        "FBX exceeds the 500000 vertex or 500000 triangle budget");
        const aiVector3D *texCoords = mesh->mTextureCoords[0];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            if (!finite(mesh->mVertices[v]) || (mesh->mNormals != nullptr && !finite(mesh->mNormals[v]))
                || (texCoords != nullptr && !finite(texCoords[v])))
                return fail(code, message, "geometry_not_finite", "FBX mesh contains NaN or Infinity vertex data");
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3 || face.mIndices == nullptr)
                return fail(code, message, "non_triangle_mesh", "FBX could not be reduced to triangle-only geometry");
            for (unsigned k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= mesh->mNumVertices)
                    return fail(code, message, "mesh_index_invalid", "FBX mesh index references a missing vertex");
            }
        }
        perMesh.push_back({ mesh->mNumVertices, mesh->mNumFaces });
    }

    std::vector<const aiNode *> stack;
    stack.reserve(MaxNodes);
    stack.push_back(scene->mRootNode);
    std::unordered_set<const aiNode *> visited;
    visited.reserve(MaxNodes);
    while (!stack.empty()) {
        const aiNode *node = stack.back();
        stack.pop_back();
        if (node == nullptr || !visited.insert(node).second)
            return fail(code, message, "node_hierarchy_invalid", "FBX node hierarchy is null, cyclic, or reuses a node");
        if (++statistics.nodes > MaxNodes)
            return fail(code, message, "node_budget_exceeded", "FBX exceeds the 1024 node budget");
        if (node->mNumMeshes > scene->mNumMeshes || (node->mNumMeshes > 0 && node->mMeshes == nullptr)
            || (node->mNumChildren > 0 && node->mChildren == nullptr))
            return fail(code, message, "node_hierarchy_invalid",
                        "FBX node hierarchy contains invalid child or mesh arrays");
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned index = node->mMeshes[i];
            if (index >= perMesh.size() || !addWithin(statistics.instancedVertices, perMesh[index].vertices, MaxVertices)
                || !addWithin(statistics.instancedTriangles, perMesh[index].faces, MaxTriangles))
                return fail(code, message, "instanced_geometry_budget_exceeded",
                            "FBX node instances exceed the 500000 vertex or triangle runtime budget");
        }
        if (stack.size() > MaxNodes || node->mNumChildren > MaxNodes || stack.size() + node->mNumChildren > MaxNodes)
            return fail(code, message, "node_budget_exceeded", "FBX exceeds the 1024 node budget");
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            stack.push_back(node->mChildren[c]);
    }
    if (statistics.instancedVertices == 0 || statistics.instancedTriangles == 0)
        return fail(code, message, "scene_has_no_reachable_mesh", "FBX default scene has no reachable static mesh");
    return true;
}

} // namespace driftane
