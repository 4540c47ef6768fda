// The editor step's two actions on the open workspace: saving the device
// configuration (then reading the workspace back, so the interface shows what
// was stored) and importing the device card icon.
#include "controller/creatormessages.h"
#include "controller/launchercontroller.h"
#include "controller/creatorworkspacefiles.h"
#include "controller/utilities.h"
#include "creator/modcreatorservice.h"

// Returns true only when the configuration was written and also read back. The preview gate comes
// before the write, so parameters are saved only for a model whose file still has the digest
// confirmed in the preview.
bool LauncherController::saveCreatorDeviceConfiguration(int footprintWidth, int footprintDepth, double modelScale,
                                                        double collisionCenterX, double collisionCenterY,
                                                        double collisionCenterZ, double collisionSizeX,
                                                        double collisionSizeY, double collisionSizeZ,
                                                        const QVariantList &ports, const QVariantList &simulation,
                                                        const QVariantList &sceneNodeOverrides,
                                                        const QVariantMap &collisionConfiguration)
{
    if (creatorLocalTestBusy())
        return false;
    // A finishing import replaces the device configuration in memory with what it reads from the
    // workspace, so a save must not run beside it.
    if (m_creatorImportBusy) {
        m_creatorStudioStatus = QStringLiteral("请等待模型导入完成后再保存编辑器参数");
        emit workshopChanged();
        return false;
    }
    // The gate hashes the model file again and sets the status text itself, but leaves the signal
    // to its caller.
    if (!requireCreatorModelPreviewed(QStringLiteral("保存编辑器参数"))) {
        emit workshopChanged();
        return false;
    }

    DeviceConfigurationInput input;
    input.workspacePath = m_creatorWorkspacePath;
    input.footprintWidth = footprintWidth;
    input.footprintDepth = footprintDepth;
    input.modelScale = modelScale;
    input.collisionCenterX = collisionCenterX;
    input.collisionCenterY = collisionCenterY;
    input.collisionCenterZ = collisionCenterZ;
    input.collisionSizeX = collisionSizeX;
    input.collisionSizeY = collisionSizeY;
    input.collisionSizeZ = collisionSizeZ;
    input.ports = ports;
    input.simulation = simulation;
    input.sceneNodeOverrides = sceneNodeOverrides;
    input.collisionConfiguration = collisionConfiguration;
    const DeviceConfigurationSaveResult saved = ModCreatorService::saveDeviceConfiguration(input);

    // Stays false until the read-back succeeds, so a configuration that was written but could not
    // be read again counts as a failure.
    bool ok = false;
    QString detail = saved.error;
    if (saved.ok) {
        const CreatorWorkspaceLoadResult reread =
            loadCreatorWorkspace(m_creatorWorkspacePath, creatorId(), creatorNamespace(), m_creatorWorkspaceModId, QString());
        if (reread.ok) {
            // Taken from the stored workspace and not from the arguments, so the interface shows
            // any change made while saving.
            m_creatorDeviceConfiguration = reread.deviceConfiguration;
            m_creatorDeviceTemplate = reread.deviceTemplate;
            ok = true;
        } else {
            detail = reread.errorMessage.trimmed().isEmpty() ? QStringLiteral("设备参数已写入，但安全复读失败")
                                                             : reread.errorMessage;
        }
    }
    // Done whatever the outcome: after a failed read-back the new parameters may already be on
    // disk, and an earlier package would not contain them.
    clearCreatorPackage();
    m_creatorStudioStatus = ok ? QStringLiteral("背包脚印、模型缩放、碰撞体、场景节点和连接挂点已保存")
                               : plainCreatorMessage(detail, QStringLiteral("设备参数保存失败，请检查后重试"));
    emit workshopChanged();
    return ok;
}

// Runs to its end on the calling thread, without the import task's job or progress. It needs an
// open project but no previewed model, since the icon does not depend on the model.
void LauncherController::importCreatorIcon(const QUrl &fileUrl)
{
    if (creatorLocalTestBusy())
        return;
    if (!creatorStudioVisible() || m_creatorWorkspacePath.isEmpty()) {
        m_creatorStudioStatus = QStringLiteral("请先使用已认证账号创建项目");
        emit workshopChanged();
        return;
    }
    if (m_creatorImportBusy) {
        m_creatorStudioStatus = QStringLiteral("请等待模型导入完成后再修改项目资源");
        emit workshopChanged();
        return;
    }
    const CreatorAssetImportResult result =
        ModCreatorService::importIcon(m_creatorWorkspacePath, localPathFromUrl(fileUrl));
    // One text serves success and failure; it is kept as the icon's summary and shown in the
    // status line as well.
    m_creatorIconSummary = result.success ? result.summary
                                          : plainCreatorMessage(result.message, QStringLiteral("图标导入失败，请重新选择图片"));
    // An earlier package may hold the former icon, so it is dropped even when the import failed.
    clearCreatorPackage();
    m_creatorStudioStatus = m_creatorIconSummary;
    emit workshopChanged();
}
