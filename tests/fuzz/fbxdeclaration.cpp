// FBX files as bytes: the converter's scan of what a file declares (its mesh
// geometries, their connections, array headers), which runs on the model
// before the library parses it and decides whether it is parsed at all.
#include "fuzztarget.h"

#include "converter/fbxdeclaration.h"

#include <cstring>
#include <limits>
#include <unordered_set>

namespace {

bool sameDeclaration(const driftane::FbxDeclaration &a, const driftane::FbxDeclaration &b)
{
    if (a.binary != b.binary || a.meshGeometries.size() != b.meshGeometries.size())
        return false;
    for (std::size_t i = 0; i < a.meshGeometries.size(); ++i) {
        const driftane::FbxMeshGeometry &x = a.meshGeometries[i];
        const driftane::FbxMeshGeometry &y = b.meshGeometries[i];
        if (x.id != y.id || x.meshName != y.meshName || x.polygonVertices != y.polygonVertices
            || x.connected != y.connected || x.damage != y.damage)
            return false;
    }
    return true;
}

void fuzzFbxDeclaration(const QByteArray &input)
{
    const std::size_t size = std::size_t(input.size());
    const driftane::FbxDeclaration declared = driftane::scanFbxDeclaration(input.constData(), size);

    constexpr char magic[] = "Kaydara FBX Binary";
    FUZZ_CHECK(declared.binary == (size >= std::strlen(magic) && std::memcmp(input.constData(), magic, std::strlen(magic)) == 0));
    // Every geometry takes at least a key or record name of its own.
    FUZZ_CHECK(declared.meshGeometries.size() * 8 <= size);
    FUZZ_CHECK(declared.expectedMeshes() <= declared.meshGeometries.size());

    std::unordered_set<std::int64_t> ids;
    bool connectedDamage = false;
    for (const driftane::FbxMeshGeometry &g : declared.meshGeometries) {
        // Of two objects with one id only the later is kept.
        FUZZ_CHECK(ids.insert(g.id).second);
        // Binary headers hold 32-bit counts; only array headers of binary files are judged.
        if (declared.binary)
            FUZZ_CHECK(g.polygonVertices <= std::numeric_limits<std::uint32_t>::max());
        else
            FUZZ_CHECK(g.damage.empty());
        // The total is what the triangle budget is checked against: no geometry
        // may declare more than all of them together.
        if (g.connected)
            FUZZ_CHECK(declared.declaredTriangles() >= g.polygonVertices / 3);
        connectedDamage = connectedDamage || (g.connected && !g.damage.empty());
    }
    const std::string damage = declared.damage();
    FUZZ_CHECK(damage.empty() != connectedDamage);
    FUZZ_CHECK(damage.empty() || damage.compare(0, 10, "geometry '") == 0);

    // The scan depends on the bytes alone.
    FUZZ_CHECK(sameDeclaration(declared, driftane::scanFbxDeclaration(input.constData(), size)));
}

} // namespace

TARSENN_FUZZ_TARGET("fbxdeclaration", fuzzFbxDeclaration)
