// Stand-ins until the creator workspace area lands: the open workspace, the
// creator page's status line, the built package state, the device
// configuration and template, and a minimal workspace read-back.
#include "controller/launchercontroller.h"
#include "controller/standins_creatorimport.h"
#include "creator/creatorprojectfiles.h"

#include <QDir>
#include <QFileInfo>

// Only the workspace path is used; the other four parameters are unnamed because nothing here
// depends on them. The device configuration and template of the result stay empty.
CreatorWorkspaceLoadResult loadCreatorWorkspace(const QString &workspacePath, const QString &, const QString &,
                                                const QString &, const QString &)
{
    CreatorWorkspaceLoadResult result;
    // The project must be readable before any path is reported; on failure ok keeps its default of
    // false and both paths stay empty.
    if (!readCreatorProject(workspacePath)) {
        result.errorCode = QStringLiteral("creator_workspace_invalid");
        result.errorMessage = QStringLiteral("Creator v2 工作区无效");
        return result;
    }
    result.ok = true;
    // The canonical path has symbolic links and ".." resolved, so one folder gives one spelling.
    result.workspacePath = QFileInfo(workspacePath).canonicalFilePath();
    const QFileInfo model(QDir(workspacePath).filePath(QString::fromLatin1(CreatorProjectLayout::ModelFile)));
    // A missing or symbolically linked model file does not fail the load: ok stays true and
    // modelPath stays empty, which callers must expect.
    if (model.isFile() && !model.isSymLink())
        result.modelPath = model.canonicalFilePath();
    return result;
}

QString LauncherController::creatorWorkspacePath() const { return m_creatorWorkspacePath; }
QString LauncherController::creatorPackageSummary() const { return m_creatorPackageSummary; }
QString LauncherController::creatorIconSummary() const { return m_creatorIconSummary; }
QVariantMap LauncherController::creatorDeviceConfiguration() const { return m_creatorDeviceConfiguration; }
QVariantMap LauncherController::creatorDeviceTemplate() const { return m_creatorDeviceTemplate; }
QString LauncherController::creatorNamespace() const { return m_creatorNamespace; }

// Both signals come after all members are cleared, so a connected slot that reads the getters
// above sees no remains of the closed workspace.
void LauncherController::resetCreatorWorkspace()
{
    clearCreatorImportState();
    m_creatorWorkspacePath.clear();
    m_creatorWorkspaceModId.clear();
    m_creatorIconSummary.clear();
    m_creatorDeviceConfiguration.clear();
    m_creatorDeviceTemplate.clear();
    m_creatorPackageReady = false;
    m_creatorPackagePath.clear();
    m_creatorPackageSummary.clear();
    emit creatorImportChanged();
    emit workshopChanged();
}
