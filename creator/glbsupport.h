#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Small readers shared by the GLB inspection and the converter output
// canonicalisation. Free functions without state.

// Splits a GLB written by the converter into its JSON document and BIN bytes:
// a length-consistent glTF 2.0 container of 20 bytes to 64 MiB whose first
// chunk is JSON, with exactly one JSON and one BIN chunk, both non-empty, and
// nothing after the last chunk. On failure error holds the user-facing text.
bool splitConverterGlb(const QByteArray &glb, QJsonObject &json, QByteArray &bin, QString &error);

// Depth-first search for a key that contains "texture" (any letter case),
// object keys in ascending order. path names the value; foundPath receives
// the path of the first hit, such as materials[0].pbrMetallicRoughness.baseColorTexture.
bool findTextureReference(const QJsonValue &value, const QString &path, QString &foundPath);
