#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The collision configuration of a device ("collision" of a device profile
// and of a template's defaults), in three forms told apart by "shape":
// "selective" (model meshes plus one box per port; the default), the legacy
// "box" and "compound" (boxes anchored to nodes). Pure checks; neither
// converts between forms.

// {"shape":"selective","version":1,"meshNodes":[],"portBoxes":[]}.
QJsonObject defaultCollisionConfig();

// The structural check. modelNodePaths, when given, is the model's node path
// list and every referenced path must be in it; without it paths are checked
// for form only. The message is written only on failure.
bool validateCollisionConfig(const QJsonValue &collision, const QStringList *modelNodePaths = nullptr,
                             QString *message = nullptr);

// The name other creator code knows the structural check by.
inline bool normalizeCollisionConfig(const QJsonValue &collision, const QStringList *modelNodePaths = nullptr,
                                     QString *message = nullptr)
{
    return validateCollisionConfig(collision, modelNodePaths, message);
}

// The structural check against the inspected model's node definitions, then
// for the selective form: mesh nodes must carry their own mesh within the
// collision budget, and every port box must name an enabled port bound to a
// model node. ports is the device profile's "ports".
bool validateCollisionAgainstModel(const QJsonValue &collision, const QVariantList &nodeDefinitions,
                                   const QJsonArray &ports, QString *message = nullptr);

// A node path as collision settings name it (the empty path passes).
bool isValidMeshNodePath(const QString &path);

// A JSON array of three finite numbers within [minimum, maximum]; with
// positive each must also be above 0.
bool isFiniteVec3InRange(const QJsonValue &value, double minimum, double maximum, bool positive);
