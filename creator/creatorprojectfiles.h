#pragma once

#include <QJsonObject>
#include <QString>

// A creator project (workspace): one folder holding one device mod in source
// form, with three JSON files, the model, the icon and the built packages.
// Fixed relative paths, the project file reader, the model integrity record
// and the block copy used for backups and package commits.
namespace CreatorProjectLayout {
inline constexpr const char *ProjectFile = "creator.project.json";
inline constexpr const char *ManifestFile = "mod.manifest.json";
inline constexpr const char *DevicesFolder = "devices";
inline constexpr const char *DeviceProfileFile = "devices/device.device.json";
inline constexpr const char *ModelsFolder = "models";
inline constexpr const char *ModelFile = "models/device.glb";
inline constexpr const char *IconsFolder = "icons";
inline constexpr const char *ReleasesFolder = "releases";
inline constexpr const char *PackageFormat = "kstfmod-v2-glb-json-source";
inline constexpr const char *FormalPackageFinalizer = "tarsenn-server-v2";
inline constexpr int ProjectSchemaVersion = 2;
// Every reader of the three files takes at most this much of each.
inline constexpr qint64 MaxJsonFileBytes = 1024 * 1024;
// Opening a workspace takes each of the three files only up to this size, so
// no writer may store more: what is saved must open again.
inline constexpr qint64 MaxWorkspaceJsonBytes = 512 * 1024;
inline constexpr qint64 MaxModelBytes = 64 * 1024 * 1024;
} // namespace CreatorProjectLayout

// True when folder is a version-2 project: a directory, not a link, whose
// creator.project.json reads as an object with "projectSchemaVersion" 2 and
// "packageFormat" "kstfmod-v2-glb-json-source". *project gets the object on
// success only.
bool readCreatorProject(const QString &folder, QJsonObject *project = nullptr);

// {"algorithm":"sha256","path":"models/device.glb","sha256":digest,"bytes":bytes};
// the inputs are not checked.
QJsonObject makeModelIntegrityRecord(const QString &sha256, qint64 bytes);

// The name other creator code knows the record builder by.
inline QJsonObject modelIntegrityRecord(const QString &sha256, qint64 bytes)
{
    return makeModelIntegrityRecord(sha256, bytes);
}

// Reads "modelIntegrity" of a project object. Absent or null: true with
// *present false. A valid record: true with the digest and byte count. A
// damaged record: false with *present true and the reason in *message.
bool readModelIntegrity(const QJsonObject &project, bool *present = nullptr, QString *sha256 = nullptr,
                        qint64 *bytes = nullptr, QString *message = nullptr);

// The one writer of the workspace's JSON files (project, manifest, device
// profile): indented UTF-8 JSON through a commit-or-nothing write. A file
// larger than MaxWorkspaceJsonBytes is refused before anything is written,
// since the workspace would no longer open; *tooLarge tells that refusal
// from a failed write. The previous file stays in both cases.
bool writeWorkspaceJsonFile(const QString &path, const QJsonObject &object, bool *tooLarge = nullptr);

// Whether object, written as writeWorkspaceJsonFile writes it, stays within
// MaxWorkspaceJsonBytes; for callers that change several files together.
bool workspaceJsonFits(const QJsonObject &object);

// Copies source over target in 256 KiB blocks through a commit-or-nothing
// write: true when target holds a complete copy; on failure target keeps its
// previous content. Does not prove that source stays unchanged while read.
bool copyFileAtomically(const QString &source, const QString &target);
