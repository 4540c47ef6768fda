/*
 * Decides whether an imported Assimp scene may go on to glTF export. validateScene starts with
 * whole-scene checks, then goes through the materials, then the meshes, and last walks the node
 * tree from the root. The mesh pass keeps vertex and face counts, which the walk uses to charge a
 * mesh once for each reference from a node, while Bounds gathers the transformed vertices for the
 * final size check. The order matters, because later passes follow pointers and indices that
 * earlier ones have tested. A failure is reported as a code and a message, and sceneRuleExitCode
 * turns the code into an exit status.
 */
#include "scenerules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace driftane {

const char GeometryBudgetMessage[] = "FBX exceeds the 500000 vertex or 500000 triangle budget";

namespace {

// Shared by two refusals, embedded images counted on the scene and texture maps counted on a
// material, so both read the same to the user.
const char TextureMessage[] =
    "FBX textures are not supported; remove embedded images and material texture maps, then import the "
    "untextured static FBX. Add textures later by importing a validated GLB.";

// Returns false so that a rule can report and leave in one return statement. It does not touch
// detail; a rule that has a name or figure to give must set it separately.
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
    // The first test keeps the unsigned subtraction from wrapping when total is already past
    // limit. With total 499990 and limit 500000, an amount of 10 is taken and lands exactly on the
    // limit, while 20 is refused and total stays at 499990.
    if (total > limit || limit - total < amount)
        return false;
    total += amount;
    return true;
}

// Looks only at entries with semantic 0 and index 0, which is where properties not tied to a
// texture slot are stored. The returned pointer still belongs to the material.
const aiMaterialProperty *materialProperty(const aiMaterial *material, const char *key)
{
    if (material->mProperties == nullptr)
        return nullptr;
    const std::size_t keyLength = std::strlen(key);
    for (unsigned i = 0; i < material->mNumProperties; ++i) {
        const aiMaterialProperty *p = material->mProperties[i];
        // Comparing the length first makes the match exact, so a longer key that merely starts
        // with the wanted text is passed over.
        if (p != nullptr && p->mData != nullptr && p->mSemantic == 0 && p->mIndex == 0 && p->mKey.length == keyLength
            && std::memcmp(p->mKey.data, key, keyLength) == 0)
            return p;
    }
    return nullptr;
}

// Up to `count` numbers of a float, double or integer property, converted as
// the library's own reader converts them; how many were read.
unsigned readNumbers(const aiMaterialProperty *p, double *out, unsigned count)
{
    // Taking null here lets callers pass the result of materialProperty straight in; a missing
    // property then reads as zero numbers and their default stays in place.
    if (p == nullptr)
        return 0;
    // Bytes per stored number. A type that holds no numbers gets 0 and is treated as if nothing
    // were stored, which also keeps the division below from dividing by zero.
    const std::size_t size = p->mType == aiPTI_Double ? 8 : (p->mType == aiPTI_Float || p->mType == aiPTI_Integer) ? 4 : 0;
    if (size == 0)
        return 0;
    // Whole numbers only: 12 bytes of float give 3, and 10 bytes would give 2 with the rest
    // ignored.
    const unsigned available = unsigned(p->mDataLength / size);
    const unsigned n = available < count ? available : count;
    for (unsigned i = 0; i < n; ++i) {
        const char *at = p->mData + i * size;
        if (p->mType == aiPTI_Double) {
            // The data is a plain byte buffer, so the value is copied out rather than read through
            // a cast pointer that might be misaligned.
            std::memcpy(&out[i], at, 8);
        } else if (p->mType == aiPTI_Float) {
            float f;
            std::memcpy(&f, at, 4);
            out[i] = f;
        } else {
            std::int32_t v;
            std::memcpy(&v, at, 4);
            out[i] = v;
        }
    }
    return n;
}

// A string property is stored as a 4-byte length, the characters and a closing zero byte, so even
// an empty one takes 5 bytes. When this returns false, text is left as it was.
bool readText(const aiMaterialProperty *p, std::string &text)
{
    if (p == nullptr || p->mType != aiPTI_String || p->mDataLength < 5)
        return false;
    std::uint32_t length = 0;
    std::memcpy(&length, p->mData, 4);
    // The size test above keeps this subtraction from wrapping. "BLEND" takes 4 + 5 + 1 = 10
    // bytes, so its length of 5 just fits 10 - 5.
    if (length > p->mDataLength - 5)
        return false;
    text.assign(p->mData + 4, length);
    return true;
}

// The first member the exporter would write for this material that the
// launcher's model check refuses, in the order that check names them;
// nullptr when there is none.
const char *refusedMaterialMember(const aiMaterial *material)
{
    // The exporter writes a stored glTF alpha mode as it is, and "BLEND"
    // for an opacity below 1.
    std::string alphaMode;
    double opacity = 1;
    // A stored alpha mode settles the matter alone: with "OPAQUE" the opacity is not looked at,
    // and any other text, "MASK" included, is refused. Opacity counts only when no mode could be
    // read.
    if (readText(materialProperty(material, "$mat.gltf.alphaMode"), alphaMode)) {
        if (alphaMode != "OPAQUE")
            return "alphaMode";
    } else if (readNumbers(materialProperty(material, "$mat.opacity"), &opacity, 1) == 1 && opacity < 1) {
        return "alphaMode";
    }
    double twoSided = 0;
    if (readNumbers(materialProperty(material, "$mat.twosided"), &twoSided, 1) == 1 && twoSided != 0)
        return "doubleSided";
    double emissive[3] = { 0, 0, 0 };
    // All three components must be present; a shorter colour counts as not set. One nonzero
    // component is enough to refuse.
    if (readNumbers(materialProperty(material, "$clr.emissive"), emissive, 3) == 3
        && (emissive[0] != 0 || emissive[1] != 0 || emissive[2] != 0))
        return "emissiveFactor";
    return nullptr;
}

// Determinant of the upper left 3x3 part, leaving translation out. Its sign tells mirroring: a
// scale of (-1, 1, 1) gives -1, while (-1, -1, 1) gives 1, since two flips amount to a half turn.
double linearDeterminant(const aiMatrix4x4 &m)
{
    return double(m.a1) * (double(m.b2) * m.c3 - double(m.b3) * m.c2)
        - double(m.a2) * (double(m.b1) * m.c3 - double(m.b3) * m.c1)
        + double(m.a3) * (double(m.b1) * m.c2 - double(m.b2) * m.c1);
}

// A node's transform to the scene, kept in double so that the size measured
// here does not drift from the launcher's own measure by rounding.
struct WorldMatrix
{
    // Indexed by row, then column, with the translation in column 3, to suit column vectors.
    double m[4][4];

    // Leaves m unset when a variable is declared without braces. identity() and operator* write {}
    // to get zeros first, and the sums in operator* depend on that.
    WorldMatrix() = default;
    explicit WorldMatrix(const aiMatrix4x4 &a)
    {
        // Takes the address of the first element in each row and indexes on from there, relying on
        // the four floats of a row lying side by side.
        const float *from[4] = { &a.a1, &a.b1, &a.c1, &a.d1 };
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                m[r][c] = from[r][c];
        }
    }
    static WorldMatrix identity()
    {
        WorldMatrix w{};
        for (int i = 0; i < 4; ++i)
            w.m[i][i] = 1;
        return w;
    }
    // The right-hand matrix acts on a point first, so a parent's world matrix goes on the left and
    // the node's own on the right.
    WorldMatrix operator*(const WorldMatrix &b) const
    {
        WorldMatrix r{};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
            }
        }
        return r;
    }
    // A point, as the scene's column vectors are transformed.
    void map(const aiVector3D &p, double out[3]) const
    {
        // The homogeneous divisor, which is 1 for an ordinary affine matrix. Zero is replaced by 1
        // below so that the division has a usable divisor.
        const double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
        for (int r = 0; r < 3; ++r)
            out[r] = (m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3]) / (w != 0 ? w : 1);
    }
    std::array<double, 3> map(const aiVector3D &p) const
    {
        std::array<double, 3> out;
        map(p, out.data());
        return out;
    }
};

// Axis-aligned box around the points added. It starts inside out, with low at plus infinity and
// high at minus infinity, so the first finite point sets both ends.
struct Bounds
{
    double low[3] = { HUGE_VAL, HUGE_VAL, HUGE_VAL };
    double high[3] = { -HUGE_VAL, -HUGE_VAL, -HUGE_VAL };
    bool any = false;
    bool finiteOnly = true;

    void add(const std::array<double, 3> &p)
    {
        for (int a = 0; a < 3; ++a) {
            // Has to be tracked on its own: std::min and std::max keep their first argument when
            // the second is NaN, so a NaN coordinate would otherwise vanish from the result.
            finiteOnly = finiteOnly && std::isfinite(p[a]);
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
        any = true;
    }
    // NaN when a point was not finite.
    double largestSize() const
    {
        if (!finiteOnly)
            return std::nan("");
        // Stays 0 when no point was added.
        double size = 0;
        for (int a = 0; a < 3 && any; ++a)
            size = std::max(size, high[a] - low[a]);
        return size;
    }
};

// The first code point of UTF-8 text at i, and its length in bytes; 0 bytes
// for text that is no valid UTF-8 there.
char32_t codePointAt(const std::string &text, std::size_t i, std::size_t &length)
{
    // Needs i to be below text.size(). Callers must judge failure by length and not by the result,
    // since a zero byte in the text also yields code point 0, but with length 1.
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the sequence length: 0xE2 shifted right by 4 is 0xE, so
    // three bytes. A continuation byte in lead position fits no case and gives 0.
    length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return length = 0, 0;
    // Strips the length marker from the lead byte. For E2 80 A8 the mask is 0x7F >> 3 = 0x0F,
    // leaving 2; the two following bytes add six bits apiece, giving 0x80 and then 0x2028.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return length = 0, 0;
        point = (point << 6) | (next & 0x3F);
    }
    return point;
}

// The white space the launcher trims from names.
bool isSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A node name the launcher can use as one segment of a part's path: valid
// UTF-8, no blank at either end, no slash, backslash or control character,
// not "." or "..", not ending in a full stop, no colon as its second
// character (a drive), and at most 240 bytes.
bool nodeNameUsable(const std::string &name)
{
    // The name must not be empty, because back() needs a last character. validateScene tests for
    // that before it calls.
    if (name.size() > MaxNodePathBytes || name == "." || name == ".." || name.back() == '.')
        return false;
    char32_t first = 0;
    char32_t last = 0;
    std::size_t index = 0;
    // i counts bytes while index counts code points, so "second character" stays right after a
    // multi-byte first one.
    for (std::size_t i = 0; i < name.size(); ++index) {
        std::size_t length = 0;
        const char32_t c = codePointAt(name, i, length);
        // "C:part" is refused and "ab:c" is not. A first code point from 0x10000 up takes two
        // UTF-16 units, which moves the colon to the third unit, so it no longer looks like a
        // drive.
        if (length == 0 || c < 0x20 || c == 0x7F || c == '/' || c == '\\' || (index == 1 && c == ':' && first < 0x10000))
            return false;
        if (index == 0)
            first = c;
        last = c;
        i += length;
    }
    return !isSpace(first) && !isSpace(last);
}

// Keys and values are parallel arrays, so the index of the matching key is the index of its value.
// If a key occurs twice, the earlier entry wins.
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

const char MeshIndexBudgetMessage[] =
    "FBX mesh has more than 166666 triangles, past the 500000 indices of one index list; split it into parts";
const char NodeNameMessage[] =
    "FBX node name cannot name a part: no slash, backslash, control character or outer blank, not ending in a full "
    "stop, at most 240 bytes on its path, and no other node of that name";
const char MirroredNodeMessage[] =
    "FBX node transform mirrors the model (negative scale); apply the transform before exporting";

std::string unsupportedMaterialMemberMessage(const char *member)
{
    return std::string("FBX material sets glTF ") + member + ", which the game runtime does not support";
}

bool unitScaleFactorValid(const aiScene *scene)
{
    if (scene == nullptr || scene->mMetaData == nullptr)
        return false;
    const aiMetadataEntry *entry = findFirst(scene->mMetaData, "UnitScaleFactor");
    if (entry == nullptr || entry->mData == nullptr)
        return false;
    // mType decides how the untyped data pointer may be read. Integers and other types are refused
    // instead of converted.
    double value = 0;
    if (entry->mType == AI_FLOAT)
        value = double(*static_cast<const float *>(entry->mData));
    else if (entry->mType == AI_DOUBLE)
        value = *static_cast<const double *>(entry->mData);
    else
        return false;
    if (!std::isfinite(value) || value <= 0)
        return false;
    // FBX states the factor in centimetres, so 1 becomes 0.01 m and 100 becomes 1 m. The test is
    // repeated on the float because a tiny positive double such as 1e-50 turns into 0 there.
    const float metres = static_cast<float>(value * 0.01);
    return std::isfinite(metres) && metres > 0;
}

// Goes by the text of the code: "node_budget_exceeded" gives 8 and "node_mirrored" gives 7. Naming
// a new code with or without "budget" therefore also chooses its exit status.
int sceneRuleExitCode(const std::string &code)
{
    return code.find("budget") != std::string::npos ? 8 : 7;
}

bool validateScene(TextureCounter textureCount, const aiScene *scene, SceneStatistics &statistics, std::string &code,
                   std::string &message)
{
    std::string detail;
    return validateScene(textureCount, scene, statistics, code, message, detail);
}

bool validateScene(TextureCounter textureCount, const aiScene *scene, SceneStatistics &statistics, std::string &code,
                   std::string &message, std::string &detail)
{
    // Cleared up front so that a success, or a refusal without a name or figure, does not leave
    // text from an earlier call.
    detail.clear();
    // Copies by stored length. A length of AI_MAXLEN or more cannot fit the string's buffer and is
    // taken as no name.
    const auto named = [&detail](const aiString &name) { detail.assign(name.data, name.length < AI_MAXLEN ? name.length : 0); };
    if (scene == nullptr || scene->mRootNode == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)
        || scene->mNumMeshes == 0 || scene->mMeshes == nullptr)
        return fail(code, message, "scene_incomplete", "FBX did not contain a complete static mesh scene");
    if (!unitScaleFactorValid(scene))
        return fail(code, message, "fbx_units_invalid",
                    "FBX UnitScaleFactor must be a finite positive number convertible to metres; re-export with "
                    "valid system units");
    // Bounds the material and mesh loops below before they start.
    if (scene->mNumMeshes > MaxMeshes || scene->mNumMaterials > MaxMaterials)
        return fail(code, message, "scene_budget_exceeded", "FBX exceeds the 128 mesh or 64 material budget");
    if (scene->mNumAnimations != 0 || scene->mNumLights != 0 || scene->mNumCameras != 0 || scene->mNumSkeletons != 0)
        return fail(code, message, "dynamic_scene_unsupported",
                    "Only static FBX assets are supported; animations, lights, cameras, and skeletons are rejected");
    if (scene->mNumTextures != 0)
        return fail(code, message, "fbx_textures_unsupported", TextureMessage);
    // A scene without materials skips this block but is refused in the mesh pass, where no
    // material index can be below a count of 0.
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
        // A second pass, because refusedMaterialMember follows its pointer without a null test and
        // the pass above has ruled null out. It also means a texture on the last material is
        // reported ahead of transparency on the first.
        for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
            if (const char *member = refusedMaterialMember(scene->mMaterials[m])) {
                code = "material_unsupported";
                message = unsupportedMaterialMemberMessage(member);
                detail = member;
                return false;
            }
        }
    }

    // Set outright, while the other counters are added to. The caller should pass a fresh
    // SceneStatistics, or old totals count towards the budgets.
    statistics.meshes = scene->mNumMeshes;
    struct MeshCounts
    {
        std::uint64_t vertices;
        std::uint64_t faces;
    };
    // Ends up with one entry per scene mesh in the same order, so a node's mesh index can be used
    // on it directly.
    std::vector<MeshCounts> perMesh;
    perMesh.reserve(scene->mNumMeshes);
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[i];
        if (mesh == nullptr || mesh->mNumVertices == 0 || mesh->mVertices == nullptr || mesh->mNumFaces == 0
            || mesh->mFaces == nullptr || (mesh->mPrimitiveTypes & ~unsigned(aiPrimitiveType_TRIANGLE)) != 0
            || mesh->mNumBones != 0 || mesh->mNumAnimMeshes != 0 || mesh->mMaterialIndex >= scene->mNumMaterials)
            return fail(code, message, "mesh_unsupported",
                        "FBX contains a non-triangle, skinned, morphed, empty, or invalid mesh");
        // Counts a mesh once here, however many nodes use it. Being ahead of the vertex and face
        // loops, it also limits how much they have to read.
        if (!addWithin(statistics.vertices, mesh->mNumVertices, MaxVertices)
            || !addWithin(statistics.triangles, mesh->mNumFaces, MaxTriangles))
            return fail(code, message, "geometry_budget_exceeded", GeometryBudgetMessage);
        // Widened to 64 bits before multiplying. 166666 triangles make 499998 indices and pass;
        // 166667 make 500001 and fail.
        if (std::uint64_t(mesh->mNumFaces) * 3 > MaxIndicesPerMesh) {
            named(mesh->mName);
            return fail(code, message, "mesh_index_budget_exceeded", MeshIndexBudgetMessage);
        }
        // Null when the mesh has no first texture coordinate set; like missing normals, that is
        // allowed.
        const aiVector3D *texCoords = mesh->mTextureCoords[0];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            if (!finite(mesh->mVertices[v]) || (mesh->mNormals != nullptr && !finite(mesh->mNormals[v]))
                || (texCoords != nullptr && !finite(texCoords[v]))) {
                named(mesh->mName);
                return fail(code, message, "geometry_not_finite", "FBX mesh contains NaN or Infinity vertex data");
            }
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3 || face.mIndices == nullptr)
                return fail(code, message, "non_triangle_mesh", "FBX could not be reduced to triangle-only geometry");
            for (unsigned k = 0; k < 3; ++k) {
                // Valid indices run from 0 to mNumVertices - 1, so a mesh of 4 vertices refuses
                // index 4.
                if (face.mIndices[k] >= mesh->mNumVertices)
                    return fail(code, message, "mesh_index_invalid", "FBX mesh index references a missing vertex");
            }
        }
        perMesh.push_back({ mesh->mNumVertices, mesh->mNumFaces });
    }

    // Each node with the transform from its space to the scene's.
    struct Visit
    {
        const aiNode *node;
        WorldMatrix world;
        std::size_t pathBytes; // of the parent's path; 0 for the root
    };
    // An explicit stack instead of recursion, so a deep hierarchy does not use up the call stack.
    std::vector<Visit> stack;
    stack.reserve(MaxNodes);
    stack.push_back({ scene->mRootNode, WorldMatrix::identity(), 0 });
    std::unordered_set<const aiNode *> visited;
    visited.reserve(MaxNodes);
    std::unordered_set<std::string> names;
    names.reserve(MaxNodes);
    Bounds bounds;
    while (!stack.empty()) {
        // Copied, not referenced, because pop_back destroys the stack's element while its matrix
        // and path length are still needed.
        const Visit visit = stack.back();
        const aiNode *node = visit.node;
        stack.pop_back();
        // insert reports false for a node already seen, which catches both a loop back to an
        // ancestor and a node hanging under two parents. Without it a loop would be walked until
        // the node budget ran out.
        if (node == nullptr || !visited.insert(node).second)
            return fail(code, message, "node_hierarchy_invalid", "FBX node hierarchy is null, cyclic, or reuses a node");
        if (++statistics.nodes > MaxNodes)
            return fail(code, message, "node_budget_exceeded", "FBX exceeds the 1024 node budget");
        if (node->mNumMeshes > scene->mNumMeshes || (node->mNumMeshes > 0 && node->mMeshes == nullptr)
            || (node->mNumChildren > 0 && node->mChildren == nullptr))
            return fail(code, message, "node_hierarchy_invalid",
                        "FBX node hierarchy contains invalid child or mesh arrays");
        // The exporter writes the node's matrix as it is, and a mirroring
        // matrix cannot become a translation, rotation and scale.
        if (linearDeterminant(node->mTransformation) < 0) {
            named(node->mName);
            return fail(code, message, "node_mirrored", MirroredNodeMessage);
        }
        // The launcher binds parts by their path of names: each name must
        // make a safe path segment, be the only one of its kind, and the path
        // stay within its length.
        const std::string name(node->mName.data, node->mName.length < AI_MAXLEN ? node->mName.length : 0);
        // An unnamed node gets a name such as "Node_12" in the launcher.
        const std::size_t pathBytes = (visit.pathBytes == 0 ? 0 : visit.pathBytes + 1) + (name.empty() ? 10 : name.size());
        // The insert comes last, so only names that passed the other tests are recorded.
        // Uniqueness holds across the whole scene, not just among siblings.
        if (!name.empty() && (!nodeNameUsable(name) || pathBytes > MaxNodePathBytes || !names.insert(name).second)) {
            named(node->mName);
            return fail(code, message, "node_name_unsupported", NodeNameMessage);
        }
        // Parent first, then the node: under a parent scaled by 2, a child moved by 3 has its
        // origin at 6 in the scene.
        const WorldMatrix world = visit.world * WorldMatrix(node->mTransformation);
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned index = node->mMeshes[i];
            // The range test must come first, as it guards perMesh here and mMeshes below. A mesh
            // of 1000 vertices referenced three times adds 3000 to instancedVertices but only 1000
            // to vertices.
            if (index >= perMesh.size() || !addWithin(statistics.instancedVertices, perMesh[index].vertices, MaxVertices)
                || !addWithin(statistics.instancedTriangles, perMesh[index].faces, MaxTriangles))
                return fail(code, message, "instanced_geometry_budget_exceeded",
                            "FBX node instances exceed the 500000 vertex or triangle runtime budget");
            const aiMesh *mesh = scene->mMeshes[index];
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                bounds.add(world.map(mesh->mVertices[v]));
        }
        // Both operands are tested alone before they are added, so the sum cannot wrap. This stops
        // a huge child count before anything is pushed, where the counter above would notice only
        // node by node.
        if (stack.size() > MaxNodes || node->mNumChildren > MaxNodes || stack.size() + node->mNumChildren > MaxNodes)
            return fail(code, message, "node_budget_exceeded", "FBX exceeds the 1024 node budget");
        // The stack is last in, first out, so the last child is visited first. That decides which
        // of several faulty nodes gets reported.
        for (unsigned c = 0; c < node->mNumChildren; ++c)
            stack.push_back({ node->mChildren[c], world, pathBytes });
    }
    // Meshes may be listed in the scene without any node under the root referring to them, and
    // then there is nothing to show.
    if (statistics.instancedVertices == 0 || statistics.instancedTriangles == 0)
        return fail(code, message, "scene_has_no_reachable_mesh", "FBX default scene has no reachable static mesh");
    // Caught here, before the export: the launcher would convert the model
    // first and only then refuse it for its size.
    const double extent = bounds.largestSize();
    // Written as a negated <= so that NaN, which fails any comparison, is refused too. Exactly 256
    // passes. The coordinates are taken as metres as they stand.
    if (!(extent <= MaxExtentMetres)) {
        // A size that is not finite is no use to the user, so detail stays empty then.
        if (std::isfinite(extent)) {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.1f", extent);
            detail = figure;
        }
        return fail(code, message, "model_extent_exceeded",
                    "FBX model is larger than the 256 m collision limit along one axis; apply its scale or check its "
                    "units, then re-export");
    }
    return true;
}

} // namespace driftane
