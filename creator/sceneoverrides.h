#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariantList>

// Scene node overrides ("sceneNodeOverrides" of a device profile): a display
// name and a full local transform for nodes of the model's default scene,
// each named by its "/"-separated node path.

// Checks entries against the model's node paths and emits the normalised list
// (rotations of unit length with a non-negative w) into normalizedOverrides,
// which is emptied first and is complete only on success. requireUnitRotation
// refuses rotations whose squared length is off 1 by more than 1e-4 (the
// package check); the editor save and the package build normalise instead.
bool validateSceneNodeOverrides(const QJsonArray &entries, const QVariantList &modelNodePaths,
                                QJsonArray &normalizedOverrides, QString &error, bool requireUnitRotation);
