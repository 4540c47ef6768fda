#pragma once

#include "install/installresult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Lumvex application packages (".3dlumvex" ZIP archives of a WebGL build and
// its asset bundles): the content check, the launch metadata, the atomic
// install and removal, and the scan of the installed applications. Free
// functions without state; the install and the check may run on any thread.

// One outcome of a check or a writer; the message is empty on success.
struct LumvexCheck
{
    bool ok = false;
    QString message;

    static LumvexCheck success() { return {true, {}}; }
    static LumvexCheck failure(const QString &message) { return {false, message}; }
};

// A safe single path component made of any text; may be empty, which callers
// treat as no usable name.
QString sanitizeFileName(const QString &text);

// True when candidate is a newer dotted version tag than current.
bool isNewerVersionTag(const QString &candidate, const QString &current);

// A resource id of the cloud listing or the launch metadata: a JSON number
// or a string of digits from 1 to the largest int, else 0.
int lumvexResourceId(const QJsonValue &value);

// The unpacked package in folder must declare bundles that exist, are not
// empty and have their declared sizes.
LumvexCheck verifyLumvexPackageContent(const QString &folder);

// The version record of an installed application folder that a cloud
// install stamps with the listing's version: the one at the folder's top,
// else the one below it that the content check chose, else the path a new
// one at the top would take.
QString lumvexVersionRecordPath(const QString &applicationFolder);

// Writes ".lumvex-launch.json" into an installed application folder from its
// cloud record; the folder must lie inside dataFolder.
LumvexCheck writeLumvexLaunchMetadata(const QString &applicationFolder, const QJsonObject &cloudRecord,
                                      const QString &dataFolder);

// Unpacks package into a staging folder beside target, checks it and swaps it
// in place of target; the previous folder survives every failure. Only the
// application's own earlier copy, even a damaged one, gives way: a target
// holding anything the install cannot tie to it, or lying inside another
// application's folder, is refused.
InstallResult installLumvexPackage(const QString &packagePath, const QString &target, const QString &dataFolder);

// Installs each pending package into its own folder and deletes the packages
// that installed; failures are collected into one message.
InstallResult installLumvexPackageBatch(const QStringList &packagePaths, const QString &dataFolder);

// Removes one application (or category) folder strictly inside dataFolder;
// another application installed inside it stays.
LumvexCheck removeLumvexApplicationFolder(const QString &path, const QString &dataFolder);

// What the library knows of one installed application.
struct LocalLumvexRecord
{
    QString folderName;
    QString path;
    QString categoryPath;
    QString version;
    QString bundleName;
    QString bundleFileName;
    QString launchAssetName;
    QString launchPrefabName;
    int resourceId = 0;
    QString thumbnailPath;
    qint64 totalSize = 0;
    qint64 bundleSize = 0;
    qint64 expectedBundleSize = 0;
    QDateTime modified;
    bool bundleValid = false;
    QString integrityError;
};

// Every folder below dataFolder that holds a "version.json", staging and
// backup folders left out.
QList<LocalLumvexRecord> scanLocalLumvexApplications(const QString &dataFolder);

// The ".3dlumvex" files anywhere below folder, sorted by path ignoring case.
QStringList listLumvexPackages(const QString &folder);
