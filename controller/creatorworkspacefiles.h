#pragma once

#include "creator/devicetemplatecatalog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

// Reading a creator workspace back from disk: capped JSON reads, bounded
// numbers, path tests, the device profile as the editor's configuration, the
// whole workspace load and the suggestion of a free Mod ID. None of them
// writes anything or keeps state; out arguments change only on success.

// One JSON object from a regular file (no link) of 1 byte to 512 KiB whose
// length did not change while it was read.
bool readWorkspaceJsonObject(const QString &path, QJsonObject &out);
// A finite JSON number within [min, max] (never a string).
bool readBoundedJsonNumber(const QJsonValue &value, double min, double max, double &out);
// The same, and integral.
bool readBoundedJsonInteger(const QJsonValue &value, int min, int max, int &out);
// isPathInsideRoot: letter case counts and no link below the folder is
// accepted; callers pass canonical paths. A folder is not inside itself.
bool isPathInsideFolder(const QString &folder, const QString &path);
// A "/"-joined node path that is safe as a relative path.
bool isSafeNodePath(const QString &path);

// The 18-key editor configuration of a device profile; false (output
// untouched) when any of its rules fails.
bool deviceConfigurationFromProfile(const QJsonObject &profile, const QJsonArray &simulation, QVariantMap *out);

// A device profile checked against the template catalogue, without reading a
// file: its template identity, its parameters and the editor configuration.
struct DeviceProfileReading
{
    bool ok = false;
    QString errorCode;
    QString errorMessage;
    QJsonObject resolvedTemplate;
    QVariantMap configuration;
};

// categoryId and deviceKind are the ones the manifest names for the device.
DeviceProfileReading readDeviceProfile(const QJsonObject &profile, const DeviceTemplateCatalog &catalog,
                                       const QString &categoryId, const QString &deviceKind);

struct CreatorWorkspaceLoadResult
{
    bool ok = false;
    QString errorCode;
    QString errorMessage;
    QString workspacePath;  // canonical, "/" separators
    QString modelPath;      // canonical path of models/device.glb; empty without a model
    QVariantMap deviceConfiguration;
    QVariantMap deviceTemplate;
};

// Checks an existing workspace directly inside the projects root (blank:
// creatorProjectsRoot()) against the creator's identity and Mod ID and the
// current device templates.
CreatorWorkspaceLoadResult loadCreatorWorkspace(const QString &workspacePath, const QString &creatorId,
                                                const QString &creatorNamespace, const QString &modId,
                                                const QString &projectsRoot);

// "<modId>-new", "-new-2" ... "-new-100" cut to fit 96 characters, the first
// whose project folder does not exist yet; empty when none is free.
QString suggestNewCreatorModId(const QString &modId, const QString &creatorNamespace, const QString &projectsRoot);
