#pragma once

#include "creator/creatorassetimportresult.h"
#include "creator/creatorprojectcreation.h"
#include "creator/glbinspection.h"
#include "creator/sourcepackage.h"

#include <QByteArray>
#include <QString>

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

    // The one gate of every GLB model: container, document, meshes, budgets,
    // node hierarchy and default scene; buildPreview adds preview lines.
    static GlbInspection inspectGlb(const QByteArray &glb, bool buildPreview);
};
