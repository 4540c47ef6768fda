#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Brings the converter's GLB into the one form the game reads: proves it comes
// from the Assimp glTF 2.0 exporter, enforces the texture-free contract of the
// FBX road, drops the extension and private data the runtime does not read,
// clamps the PBR factors into [0, 1] and writes a fresh container.
//
// code starts as "creator_fbx_output_invalid" and becomes
// "creator_fbx_output_texture_contract_violation" for texture findings.
// pbrDowngraded tells that a specular extension was dropped or a factor was
// clamped. On failure output is left as it was.
bool canonicalizeConverterGlb(const QByteArray &input, QByteArray &output, bool *pbrDowngraded, QString &message,
                              QString *code = nullptr);

// Writes a glTF 2.0 binary container: the document as compact JSON with keys
// in ascending order, padded with blanks to a multiple of 4, then the BIN
// bytes unchanged.
bool writeGlb(const QJsonObject &document, const QByteArray &bin, QByteArray &output, QString &message);
