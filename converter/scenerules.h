#pragma once

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstdint>
#include <string>

namespace driftane {

struct SceneStatistics
{
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::uint64_t instancedVertices = 0;
    std::uint64_t instancedTriangles = 0;
    std::uint32_t nodes = 0;
    std::uint32_t meshes = 0;
};

inline constexpr unsigned MaxMeshes = 128;
inline constexpr unsigned MaxMaterials = 64;
inline constexpr std::uint64_t MaxVertices = 500000;
inline constexpr std::uint64_t MaxTriangles = 500000;
inline constexpr std::uint32_t MaxNodes = 1024;
// One exported primitive holds one index accessor, which the launcher's
// model check caps at 500,000 indices.
inline constexpr std::uint64_t MaxIndicesPerMesh = 500000;
inline constexpr unsigned TextureTypesTested = 28;

using TextureCounter = unsigned int (*)(const aiMaterial *, aiTextureType);

// Accepts only a static, untextured, triangle-only scene within the budgets,
// and nothing the launcher's model check would refuse once exported:
// transparent, double-sided or emissive materials, meshes whose index list
// passes one accessor's cap, mirroring node transforms. Stops at the first
// failed rule with its code and message; never changes the scene. statistics
// is filled as the walk goes.
bool validateScene(TextureCounter textureCount, const aiScene *scene, SceneStatistics &statistics, std::string &code,
                   std::string &message);
// The same, with the name or figure a refusal is about (the mesh or node
// name, the model's size in metres) in detail; empty when there is none.
bool validateScene(TextureCounter textureCount, const aiScene *scene, SceneStatistics &statistics, std::string &code,
                   std::string &message, std::string &detail);

// The largest a model may be along any axis of its default scene, in metres:
// the launcher fits its box collision to the model and refuses one larger.
inline constexpr double MaxExtentMetres = 256.0;

// The longest path of node names (joined by "/") the launcher binds parts by.
inline constexpr std::size_t MaxNodePathBytes = 240;

// The scene's "UnitScaleFactor" metadata is a finite positive float or double
// whose hundredth still is a positive finite float.
bool unitScaleFactorValid(const aiScene *scene);

extern const char GeometryBudgetMessage[];
// Refusals the launcher's model check would otherwise make after the export.
extern const char MeshIndexBudgetMessage[];
extern const char MirroredNodeMessage[];
extern const char NodeNameMessage[];
// Names the glTF material member (alphaMode, doubleSided, emissiveFactor).
std::string unsupportedMaterialMemberMessage(const char *member);

// Exit code of a failed rule: budgets 8, every other rule 7.
int sceneRuleExitCode(const std::string &code);

} // namespace driftane
