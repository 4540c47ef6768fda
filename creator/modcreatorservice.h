#pragma once

#include "creator/converterrun.h"
#include "creator/creatorassetimportresult.h"
#include "creator/creatorprojectcreation.h"
#include "creator/deviceconfiguration.h"
#include "creator/glbinspection.h"
#include "creator/importprogress.h"
#include "creator/sourcepackage.h"

#include <QByteArray>
#include <QString>

#include <functional>

// How the model import finds and runs the converter; tests put their own.
struct ModelImportTools
{
    std::function<QString(QString *error)> locateConverter;
    std::function<SandboxConversionResult(const QString &converter, const QString &input, const QString &output,
                                          const std::function<bool()> &stillValid)>
        convert;

    // The converter beside the launcher, run in the Linux sandbox.
    static ModelImportTools standard();
};

// The converter's log as one line of at most 500 characters (plus an
// ellipsis): the first 64 KiB as UTF-8, trimmed, line breaks and tabs folded
// to single blanks.
QString normalizeConverterMessage(const QByteArray &log);

// The creator back end: stateless operations on creator projects, models and
// packages. Each call reads what it needs afresh (the device template folder
// included) and reports every outcome through its result record.
class ModCreatorService
{
public:
    ModCreatorService() = delete;

    // Creates a project folder with creator.project.json, mod.manifest.json
    // and devices/device.device.json for the chosen device kind and category.
    // An existing project of the same Mod ID is handed back untouched.
    static CreatorProjectResult createProject(const CreatorProjectRequest &request);

    // Checks a PNG or JPEG icon, stores its bytes as icons/device.png or .jpg
    // and points the manifest's device entry and the device profile at it.
    static CreatorAssetImportResult importIcon(const QString &projectFolder, const QString &iconPath);

    // Packs a workspace into releases/<modId>-<version>.kstfmodsrc after
    // checking everything it packs; replaces the previous package atomically.
    static CreatorPackageInspection buildSourcePackage(const QString &workspaceFolder);

    // Checks a version-2 source package file. modIdPrefix, when not empty,
    // must begin the manifest's Mod ID.
    static CreatorPackageInspection inspectSourcePackage(const QString &packagePath, const QString &modIdPrefix);

    // Brings a .glb, or an .fbx through the sandboxed converter, into
    // models/device.glb of the workspace, with rollback. Runs on the calling
    // (worker) thread; both callbacks may be empty.
    static CreatorAssetImportResult importModel(const QString &workspace, const QString &source,
                                                const ImportProgressCallback &progress,
                                                const ImportStillValid &stillValid);
    static CreatorAssetImportResult importModel(const QString &workspace, const QString &source,
                                                const ImportProgressCallback &progress,
                                                const ImportStillValid &stillValid, const ModelImportTools &tools);

    // Commits a GLB file as the workspace's model: model, device profile
    // collision and project integrity record together, or none of them.
    static CreatorAssetImportResult importGlb(const QString &workspace, const QString &source,
                                              const ImportProgressCallback &progress,
                                              const ImportStillValid &stillValid);

    // Proves that the workspace's model is still the imported one and gives
    // its preview data. requiredSha256 may be empty. Reads only.
    static CreatorAssetImportResult verifyWorkspaceModel(const QString &workspace, const QString &requiredSha256);

    // Checks the editor's values against the workspace, its device template
    // and its model, and rewrites devices/device.device.json atomically.
    static DeviceConfigurationSaveResult saveDeviceConfiguration(const DeviceConfigurationInput &input);

    // Checks a finished version-1 .kstfmod package without unpacking it.
    static CreatorPackageInspection inspectFormalPackage(const QString &packagePath);

    // The one gate of every GLB model: container, document, meshes, budgets,
    // node hierarchy and default scene; buildPreview adds preview lines.
    static GlbInspection inspectGlb(const QByteArray &glb, bool buildPreview);
};
