// The creator model import task: refuses an import that cannot run, runs the
// import (or the re-check of a restored workspace's model) on the thread
// pool, carries its progress to the interface and applies its result only
// while the account, the creator and the workspace are still those it
// started for.
#include "controller/creatorimportpreview.h"
#include "controller/creatormessages.h"
#include "controller/launchercontroller.h"
#include "controller/creatorworkspacefiles.h"
#include "controller/utilities.h"
#include "creator/converterlocation.h"
#include "creator/converterrun.h"
#include "creator/converterruntime.h"
#include "creator/converterstandby.h"
#include "creator/creatorpatterns.h"
#include "creator/modcreatorservice.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Shared by the task's failure report, the refusals and the finish handler.
// applyCreatorImportProgress compares the stage with it to decide whether a report's message is
// shown as an error.
const QString FailedStage = QStringLiteral("failed");

// Runs on a thread pool thread, so it works only on the values passed in and touches no controller
// member. A fresh import goes whole to importModel together with both callbacks; a restore only
// verifies the model already in the workspace, ignores path and reports its own progress.
CreatorAssetImportResult runCreatorModelTask(const QString &workspace, const QString &path,
                                             const ImportProgressCallback &progress, const ImportStillValid &stillValid,
                                             bool restoring)
{
    if (!restoring)
        return ModCreatorService::importModel(workspace, path, progress, stillValid);
    // The task may have waited in the pool's queue while the workspace was closed or changed, so
    // the flag is read before the first file access.
    if (!stillValid()) {
        CreatorAssetImportResult cancelled;
        cancelled.errorCode = QStringLiteral("creator_model_import_cancelled");
        cancelled.message = QStringLiteral("工作区已变化，已取消模型恢复");
        return cancelled;
    }
    progress(CreatorAssetImportProgress{ 15, QStringLiteral("validating"), QStringLiteral("正在检查项目模型…") });
    const CreatorAssetImportResult result = ModCreatorService::verifyWorkspaceModel(workspace, QString());
    // The verification can take long enough for the run to be called off meanwhile. The result is
    // still returned, but without a progress report; the finish handler decides whether it counts.
    if (!stillValid())
        return result;
    if (result.success)
        progress(CreatorAssetImportProgress{ 100, QStringLiteral("succeeded"), result.summary });
    else
        progress(CreatorAssetImportProgress{ 15, FailedStage, result.message });
    return result;
}

} // namespace

// A project is open, so an import may follow: the converter's one-time work
// (the library's digest proof, the sealed copy) runs now on the thread pool
// instead of in the player's first import, which checks the copy again
// before using it. Then a standby converter starts, while the project is
// still open and its page shown.
void LauncherController::prepareCreatorConverter()
{
    // A preparation that is still running is used again instead of starting a second one beside
    // it; only the follow-up step below is attached anew.
    if (!m_creatorConverterPreparation.isValid() || m_creatorConverterPreparation.isFinished())
        m_creatorConverterPreparation = QtConcurrent::run([] {
            const QString converter = locateConverter();
            SealedRuntime runtime;
            const bool prepared = prepareConverterRuntime(converter, nullptr, &runtime);
            // A standby of a converter or library that changed since goes.
            ConverterStandby::shared().discardIfStale(converter, prepared ? &runtime : nullptr);
            // An empty path stands for a failed preparation, and the follow-up step then starts no
            // standby.
            return prepared ? converter : QString();
        });
    // With the controller as context the step runs on its thread and may read its members. Page
    // and project are tested here and not before the run, because the player can leave either
    // while the pool is working.
    m_creatorConverterPrepared = m_creatorConverterPreparation.then(this, [this](const QString &converter) {
        if (!converter.isEmpty() && m_creatorPageActive && !m_creatorWorkspacePath.isEmpty())
            ConverterStandby::shared().keepReady(converter);
    });
}

// The standby converter exists only while a project is open on the shown
// creator page.
void LauncherController::setCreatorPageActive(bool active)
{
    // A repeated notice of the same state must not end the standby or start another preparation.
    if (m_creatorPageActive == active)
        return;
    m_creatorPageActive = active;
    if (!active)
        ConverterStandby::shared().end();
    else if (!m_creatorWorkspacePath.isEmpty())
        prepareCreatorConverter();
}

// The player's own choice of a file; unlike a restore it is refused while a local test is busy,
// since the import would change the workspace under it.
void LauncherController::importCreatorModel(const QUrl &fileUrl)
{
    if (creatorLocalTestBusy())
        return;
    startCreatorModelLoad(fileUrl, false);
}

// Common start of imports and restores. The refusals come first and leave the accepted model as it
// is; after them the old preview and package are dropped, the job is recorded and the task goes to
// the pool. onCreatorModelImportFinished later picks the result up from the watcher.
void LauncherController::startCreatorModelLoad(const QUrl &source, bool restoring)
{
    // Copies the import error into the status line, so a branch has to set the error before it
    // calls this.
    const auto refuse = [this] {
        m_creatorStudioStatus = m_creatorImportError;
        emit creatorImportChanged();
        emit workshopChanged();
    };
    if (!creatorStudioVisible() || m_creatorWorkspacePath.isEmpty()) {
        m_creatorImportStage = FailedStage;
        m_creatorImportProgress = 0;
        m_creatorImportFileName.clear();
        m_creatorImportErrorCode = QStringLiteral("creator_workspace_required");
        m_creatorImportError = QStringLiteral("请先使用已认证账号创建项目");
        return refuse();
    }
    // The watcher is asked as well as the busy flag: clearCreatorImportState lowers the flag at
    // once, while the task it called off may still be working on the pool. Stage, progress and
    // file name stay untouched here, because they may belong to the running import.
    if (m_creatorImportBusy || m_creatorImportWatcher.isRunning()) {
        m_creatorImportErrorCode = QStringLiteral("creator_model_import_busy");
        m_creatorImportError = QStringLiteral("模型正在后台转换或安全校验，请稍候重试");
        return refuse();
    }
    const QString path = localPathFromUrl(source);
    if (path.trimmed().isEmpty()) {
        m_creatorImportStage = FailedStage;
        m_creatorImportProgress = 0;
        m_creatorImportFileName.clear();
        m_creatorImportErrorCode = QStringLiteral("creator_model_path_missing");
        m_creatorImportError = QStringLiteral("没有收到可读取的 3D 模型文件，请重新选择文件");
        return refuse();
    }

    // Kept so that a failed import can prove the earlier model file is still the accepted one. The
    // finish handler compares the file with this digest and then clears it.
    m_previousCreatorModelSha256 = m_creatorModelSha256;
    m_creatorModelSha256.clear();
    clearCreatorPreviewHandshake();
    clearCreatorPackage();
    // From here creatorModelUrl returns an empty address, so the editor cannot load a model file
    // that the task may be replacing.
    m_creatorImportBusy = true;
    m_creatorImportStage = QStringLiteral("queued");
    m_creatorImportProgress = 0;
    m_creatorImportFileName = QFileInfo(path).fileName();
    m_creatorImportErrorCode.clear();
    m_creatorImportError.clear();
    // Records what the run was started for. Progress reports carry a copy, and the finish handler
    // compares this member with the state it then finds.
    m_creatorImportJob = CreatorImportJob{ m_creatorImportGeneration, m_sessionGeneration, m_creatorWorkspacePath,
                                           m_userId, creatorId() };
    m_creatorStudioStatus = restoring ? QStringLiteral("正在恢复项目模型并校验完整性，已保存参数保持不变…")
                                      : QStringLiteral("已选择 %1，正在启动后台安全预检…").arg(m_creatorImportFileName);
    emit creatorImportChanged();
    emit workshopChanged();

    // A new flag for each run: calling off an earlier run cannot stop this one, and the shared
    // pointer keeps the flag alive for the worker even after the member has been replaced.
    m_creatorImportStillValid = std::make_shared<std::atomic_bool>(true);
    const std::shared_ptr<std::atomic_bool> flag = m_creatorImportStillValid;
    const ImportStillValid stillValid = [flag] { return flag->load(); };
    const QPointer<LauncherController> self(this);
    const CreatorImportJob job = m_creatorImportJob;
    // Called on the worker's thread. The report is queued to the controller's thread, where the
    // members may be changed, together with the job it belongs to.
    const ImportProgressCallback progress = [self, job](const CreatorAssetImportProgress &report) {
        // The queued call runs after this function has returned, when the referenced report may be
        // gone, so it needs its own copy.
        const CreatorAssetImportProgress copy = report;
        QMetaObject::invokeMethod(
            self.data(),
            [self, copy, job] {
                // The controller can be destroyed between queuing and delivery; the guarded
                // pointer is then null and the report is dropped.
                if (self)
                    self->applyCreatorImportProgress(copy, job);
            },
            Qt::QueuedConnection);
    };
    // Copied on the controller's thread, so the task does not read a member that may change while
    // it runs.
    const QString workspace = m_creatorWorkspacePath;
    m_creatorImportWatcher.setFuture(QtConcurrent::run([workspace, path, progress, stillValid, restoring] {
        return runCreatorModelTask(workspace, path, progress, stillValid, restoring);
    }));
}

// The import generation tells apart two runs with the same account, creator and path: a job
// started at generation 4 no longer matches once clearCreatorImportState has raised the counter to
// 5, even if the same workspace is opened again.
bool LauncherController::isCreatorImportJobCurrent(const CreatorImportJob &job) const
{
    return job.importGeneration == m_creatorImportGeneration && job.workshopGeneration == m_sessionGeneration
        && job.workspacePath == m_creatorWorkspacePath && job.userId == m_userId && job.creatorId == creatorId();
}

// Takes one queued report on the controller's thread. It changes only what is displayed; busy
// flag, model state and digest wait for onCreatorModelImportFinished, even when the report says
// "succeeded" or "failed".
void LauncherController::applyCreatorImportProgress(const CreatorAssetImportProgress &progress, const CreatorImportJob &job)
{
    // Reports can arrive after their run has finished or been called off, and must not overwrite
    // the state that replaced it.
    if (!m_creatorImportBusy || !isCreatorImportJobCurrent(job))
        return;
    // The bar does not move back and stops at 100: at 40, a report of 15 leaves 40, and a report
    // of 130 gives 100.
    m_creatorImportProgress = std::max(m_creatorImportProgress, std::min(progress.percent, 100));
    if (!progress.stage.trimmed().isEmpty())
        m_creatorImportStage = progress.stage.trimmed();
    if (!progress.message.trimmed().isEmpty()) {
        // The stage was updated just above, so the message is judged by its own report's stage.
        // Only a failure shows text from the report; the other stages show fixed sentences.
        if (m_creatorImportStage == FailedStage) {
            m_creatorStudioStatus = plainCreatorMessage(
                progress.message, QStringLiteral("模型文件未通过检查，请确认模型结构、材质和尺寸后重新导入"));
            m_creatorImportError = m_creatorStudioStatus;
        } else if (m_creatorImportStage == QLatin1String("succeeded")) {
            m_creatorStudioStatus = QStringLiteral("模型导入完成，正在加载 3D 预览…");
        } else {
            m_creatorStudioStatus = QStringLiteral("正在安全处理模型…");
        }
    }
    emit creatorImportChanged();
    emit workshopChanged();
}

// Settles a finished run: drops a result whose circumstances changed, after a failure checks
// whether the earlier model can stay, and after a success reads the workspace back before
// accepting the new one.
void LauncherController::onCreatorModelImportFinished()
{
    // A future can finish without holding a result, for instance when it was cancelled, and must
    // not be asked for one then.
    const CreatorAssetImportResult result = m_creatorImportWatcher.future().resultCount() > 0
        ? m_creatorImportWatcher.result()
        : CreatorAssetImportResult{};
    const QString previous = m_previousCreatorModelSha256.trimmed().toLower();
    // Evaluated before the job is reset below. It asks for more than isCreatorImportJobCurrent
    // does: the player must also still be logged in with the creator studio visible.
    const bool current = m_creatorImportBusy && m_creatorImportJob.importGeneration == m_creatorImportGeneration
        && m_creatorImportJob.workshopGeneration == m_sessionGeneration && m_loggedIn && creatorStudioVisible()
        && m_creatorImportJob.workspacePath == m_creatorWorkspacePath && m_creatorImportJob.userId == m_userId
        && m_creatorImportJob.creatorId == creatorId();
    // Has to come before the failure branch, which calls creatorModelUrl: that returns an empty
    // address while an import is busy, and an intact earlier model would then be taken for a
    // damaged one.
    m_creatorImportBusy = false;
    m_creatorImportJob = CreatorImportJob{};
    m_previousCreatorModelSha256.clear();
    if (!current)
        return;

    if (!result.success) {
        QString message =
            plainCreatorMessage(result.message, QStringLiteral("模型导入失败，请重新选择受支持的 3D 模型文件"));
        QString code = result.errorCode.trimmed();
        if (code.isEmpty())
            code = QStringLiteral("creator_glb_import_failed");
        // Starting an import does not lower this flag, so it still tells whether a model had been
        // accepted before. The failed run may have touched the file, which is why it is hashed
        // again.
        if (m_creatorModelReady) {
            QString readError;
            const QByteArray digest = readCreatorPreviewModelDigest(creatorModelUrl(), &readError);
            const QByteArray expected = QByteArray::fromHex(previous.toLatin1());
            // The length test matters when there is nothing to compare: an empty earlier digest
            // decodes to no bytes and a failed read also gives none, so equality alone would call
            // the model intact.
            const bool intact = matchesPattern(sha256HexPattern, previous) && expected.size() == 32 && expected == digest;
            // Raised even for an intact model. The start of the import cleared the handshake, so
            // the editor has to load the preview again under a new revision.
            ++m_creatorModelRevision;
            if (intact) {
                m_creatorModelSha256 = previous;
            } else {
                m_creatorModelReady = false;
                m_creatorModelSha256.clear();
                m_creatorPreviewLines.clear();
                m_creatorPreviewBounds.clear();
                m_creatorNodePaths.clear();
                m_creatorNodeMarkers.clear();
                m_creatorNodeDefinitions.clear();
                // Replaces the import's own error code, since losing the earlier model is the
                // graver outcome; the import's message is kept and only extended.
                code = QStringLiteral("creator_glb_previous_model_integrity_mismatch");
                message += readError.isEmpty() ? QStringLiteral("；旧模型完整性无法确认，请重新导入")
                                               : QStringLiteral("；模型完整性检查失败，请重新导入");
            }
        }
        // If the earlier model survived, its summary still describes what is in the workspace and
        // stays.
        if (!m_creatorModelReady)
            m_creatorModelSummary = message;
        m_creatorImportStage = FailedStage;
        m_creatorImportErrorCode = code;
        m_creatorImportError = message;
        m_creatorStudioStatus = message;
    } else {
        const QString sha = result.sha256.trimmed().toLower();
        // The task's word is not enough: the workspace is read back from disk, which also supplies
        // the device configuration and template taken over below.
        const CreatorWorkspaceLoadResult reread =
            loadCreatorWorkspace(m_creatorWorkspacePath, creatorId(), creatorNamespace(), m_creatorWorkspaceModId, QString());
        if (!reread.ok || reread.modelPath.isEmpty() || !matchesPattern(sha256HexPattern, sha)) {
            m_creatorModelReady = false;
            m_creatorModelSha256.clear();
            // The message names the first cause that applies: an unusable digest, then the
            // reader's own explanation, then a general sentence.
            if (!matchesPattern(sha256HexPattern, sha))
                m_creatorModelSummary = QStringLiteral("模型导入完成，但完整性检查失败，请重新导入");
            else if (!reread.errorMessage.trimmed().isEmpty())
                m_creatorModelSummary = plainCreatorMessage(reread.errorMessage, QStringLiteral("模型导入完成，但项目复查失败"));
            else
                m_creatorModelSummary = QStringLiteral("模型导入完成，但项目复查失败");
            m_creatorImportStage = FailedStage;
            // The task may already have reported 100, which would look finished beside a failed
            // stage; 100 becomes 99, while 60 stays 60.
            m_creatorImportProgress = std::min(m_creatorImportProgress, 99);
            m_creatorImportErrorCode = QStringLiteral("creator_workspace_reread_failed");
            m_creatorImportError = m_creatorModelSummary;
            m_creatorStudioStatus = m_creatorModelSummary;
        } else {
            clearCreatorPreviewHandshake();
            m_creatorModelReady = true;
            m_creatorModelSha256 = sha;
            // A new revision makes the editor ask for this model; begin and confirm calls that
            // still carry the old number are turned down.
            ++m_creatorModelRevision;
            m_creatorModelSummary =
                QStringLiteral("模型已通过检查：%1 个顶点，%2 个三角面").arg(result.vertexCount).arg(result.triangleCount);
            m_creatorPreviewLines = result.previewLines;
            m_creatorPreviewBounds = result.bounds;
            m_creatorNodePaths = result.nodePaths;
            m_creatorNodeMarkers = result.nodeMarkers;
            m_creatorNodeDefinitions = result.nodeDefinitions;
            m_creatorDeviceConfiguration = reread.deviceConfiguration;
            m_creatorDeviceTemplate = reread.deviceTemplate;
            // A package built earlier holds the former model and no longer matches the workspace.
            clearCreatorPackage();
            m_creatorImportStage = QStringLiteral("succeeded");
            m_creatorImportProgress = 100;
            m_creatorImportErrorCode.clear();
            m_creatorImportError.clear();
            m_creatorStudioStatus = m_creatorModelSummary;
        }
    }
    emit creatorImportChanged();
    emit workshopChanged();
}

// Returns the import to idle and forgets the model. It does not wait for a running task, and it
// emits no signal, so the caller has to announce the change.
void LauncherController::clearCreatorImportState()
{
    // Asks the running task to stop at its next check; null before the first import.
    if (m_creatorImportStillValid)
        m_creatorImportStillValid->store(false);
    // Makes reports and results that are already on their way belong to an outdated job.
    ++m_creatorImportGeneration;
    m_creatorImportBusy = false;
    m_creatorImportJob = CreatorImportJob{};
    m_creatorImportStage = QStringLiteral("idle");
    m_creatorImportProgress = 0;
    m_creatorImportFileName.clear();
    m_creatorImportErrorCode.clear();
    m_creatorImportError.clear();
    clearCreatorPreviewHandshake();
    // Only the loss of an accepted model is a change the preview has to notice, so without one the
    // revision stays.
    if (m_creatorModelReady)
        ++m_creatorModelRevision;
    m_creatorModelReady = false;
    m_creatorModelSha256.clear();
    m_previousCreatorModelSha256.clear();
    m_creatorModelSummary.clear();
    m_creatorPreviewLines.clear();
    m_creatorPreviewBounds.clear();
    m_creatorNodePaths.clear();
    m_creatorNodeMarkers.clear();
    m_creatorNodeDefinitions.clear();
}
