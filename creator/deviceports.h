#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Checks of a device profile's electrical ports ("ports": entries
// {portKey, anchorPath, voltageKv, portKind, enabled}) against the resolved
// device template, the model's node paths and the profile's checked
// parameters. Pure functions reporting the first failure only.

// Phase kinds: 0 generic, 1 A, 2 B, 3 C, 4 neutral, 5 overhead ground wire.
enum PortKind { GenericPortKind = 0, PhaseAPortKind, PhaseBPortKind, PhaseCPortKind, NeutralPortKind,
                GroundWirePortKind };

// Checks ports. parameters is the normalised list from
// validateDeviceParameters for the same profile. normalized, when given, is
// emptied first and receives the accepted list on success only; its voltages
// are the ones the template decides.
bool validateDevicePorts(const QJsonObject &deviceTemplate, const QJsonArray &ports, const QStringList &nodePaths,
                         const QJsonArray &parameters, QJsonArray *normalized, QString &error);

// The template port that portKey belongs to: an exact "portKey", or a numbered
// instance (prefix + number of exactly "digits" digits, 1..maximum) of a
// repeatable port. Empty when none.
QJsonObject findTemplatePort(const QJsonObject &deviceTemplate, const QString &portKey);

// Shape test of a model node path that a port binds to.
bool isValidAnchorPath(const QString &path);
