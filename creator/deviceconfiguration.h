#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The 3D editor's values for a device profile save.
struct DeviceConfigurationInput
{
    QString workspacePath;
    int footprintWidth = 1;
    int footprintDepth = 1;
    double modelScale = 1.0;
    QString collisionShape = QStringLiteral("box"); // written for a legacy box collision
    double collisionCenterX = 0;
    double collisionCenterY = 0.5;
    double collisionCenterZ = 0;
    double collisionSizeX = 1;
    double collisionSizeY = 1;
    double collisionSizeZ = 1;
    QVariantList ports;              // maps {portKey, anchorPath, voltageKv, portKind, enabled}
    QVariantList simulation;         // maps {key, type, value}
    QVariantList sceneNodeOverrides; // maps {anchorPath, displayName, translation, rotation, scale}
    QVariantMap collisionConfiguration;
};

struct DeviceConfigurationSaveResult
{
    bool ok = false;
    QString error;         // the first failed check's message; empty when ok
    QString workspacePath; // the cleaned workspace path, set whatever the outcome
};
