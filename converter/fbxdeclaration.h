#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace driftane {

// One mesh geometry object of an FBX file, as the file declares it.
struct FbxMeshGeometry
{
    std::int64_t id = 0;
    std::string meshName;               // the name the library gives the mesh it makes of it
    std::uint64_t polygonVertices = 0;  // declared element count of its polygon vertex index array
    bool connected = false;             // attached to a model that hangs below the root
    std::string damage;                 // an array header no intact file can hold
};

// What an FBX file declares, read from its structure without decoding any
// array: the mesh geometries, whether the library will convert each, and
// array headers that cannot be right. A layout the scan cannot follow leaves
// it with what it found so far; the library's own parse then decides.
struct FbxDeclaration
{
    bool binary = false;
    std::vector<FbxMeshGeometry> meshGeometries;

    // Connected geometries that hold at least one polygon: each becomes at
    // least one mesh of the imported scene.
    unsigned expectedMeshes() const;
    // Triangles the connected geometries make at the least: every polygon of
    // n vertices gives n - 2 triangles, so a third of the polygon vertices.
    std::uint64_t declaredTriangles() const;
    // The first damage found in a connected geometry, or empty.
    std::string damage() const;
    // That geometry, or null.
    const FbxMeshGeometry *firstDamaged() const;
};

FbxDeclaration scanFbxDeclaration(const char *data, std::size_t size);

} // namespace driftane
