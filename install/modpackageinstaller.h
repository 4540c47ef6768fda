#pragma once

#include "install/installresult.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// Installs one downloaded workshop mod package (a ".kstfmod" ZIP archive) into
// the game's Mods folder: the package is checked against its download grant,
// unpacked into a hidden staging folder beside the installed mods, given the
// launcher's sidecar files and only then swapped with the previous install of
// the same mod. The previous install stays in place (or comes back from its
// backup) whenever anything fails.
//
// Layout of an installed mod folder, as the installed-mod scan reads it:
//   the package's files and folders, with "mod.manifest.json" at the root;
//   ".package_hash"          the grant's package hash as received (trimmed);
//   ".launcher_catalog.json" the catalogue record of the install.
// Staging folders are ".install-<uuid>", backups ".backup-<name>-<uuid>".

// What a download grant says about the package to install. Filled on the GUI
// thread and copied by value into the install task.
struct WorkshopInstallJob
{
    QString packagePath;       // the downloaded package file
    QString modsDirectory;     // the game's Mods folder
    QString modId;             // the mod's stable id, as the grant gives it
    QString displayName;
    QString version;
    QString packageHash;       // expected SHA-256, possibly prefixed "sha256:"
    qint64 packageSizeBytes = 0; // expected size; 0 when the grant gives none
    int catalogId = 0;
    int formatVersion = 1;
    QString releaseId;
    QJsonObject manifest;      // replaces the package's own manifest when not empty
};

Q_DECLARE_METATYPE(WorkshopInstallJob)

// Archive limits, tested from the central directory before anything is
// unpacked.
inline constexpr qint64 MaxModPackageEntries = 8192;
inline constexpr qint64 MaxModPackageEntrySize = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 MaxModPackageTotalSize = qint64(8) * 1024 * 1024 * 1024;

// Installs the package; stateless and safe on any thread. The caller runs at
// most one at a time and removes the package file afterwards.
InstallResult installModPackage(const WorkshopInstallJob &job);

// The folder name for a mod id: trimmed, characters that no file system
// accepts replaced by "_", trailing dots and blanks dropped, reserved device
// names prefixed with "_", at most 96 characters. Empty when nothing usable
// is left.
QString modFolderName(const QString &modId);

// The expected digest of a grant's package hash: trimmed, lower case, without
// a leading "sha256:" or "sha256="; empty when the result is not 64
// hexadecimal digits (then nothing is verified).
QString expectedModPackageDigest(const QString &packageHash);

// The JSON object in a small regular file; an empty object when the file is
// missing, a link, too large, unreadable, not JSON or not an object.
QJsonObject loadJsonObject(const QString &path);

// The value at key when it is a JSON string, trimmed; else empty.
QString trimmedJsonString(const QJsonObject &object, const QString &key);
