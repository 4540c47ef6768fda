#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include <array>

// Result of ModCreatorService::inspectGlb: whether a GLB lies inside the
// closed glTF 2.0 subset the game runtime implements, the document after its
// three normalisations, and what the editor and the collision settings read
// of its default scene. Callers read only error when ok is false.
struct GlbInspection
{
    bool ok = false;
    bool nodeMatricesRewritten = false; // node matrices became translation/rotation/scale
    bool nodeNamesAssigned = false;     // unnamed nodes were named "Node_<index>"
    bool materialsRecoloured = false;   // black fallback materials got a neutral grey
    QString error;
    QJsonObject document;
    QByteArray binChunk;
    // The GLB rebuilt from document and binChunk when a normalisation
    // happened; callers then store and hash it in place of the input.
    QByteArray normalizedGlb;
    qint32 vertexCount = 0;   // summed over mesh instances
    qint32 triangleCount = 0;
    qint32 meshCount = 0;
    qint32 materialCount = 0;
    qint32 textureCount = 0;
    std::array<double, 3> boundsMin{ 0, 0, 0 };
    std::array<double, 3> boundsMax{ 1, 1, 1 };
    QVariantList previewLines;    // {"x1","y1","z1","x2","y2","z2"}, normalised to the bounds
    QVariantList nodePaths;       // default-scene node paths in traversal order
    QVariantList nodeMarkers;     // {"path","x","y","z"}
    QVariantList nodeDefinitions; // one map per default-scene node
};
