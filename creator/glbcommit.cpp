// Makes a checked GLB the model of a creator workspace: model, device profile
// and project file are all updated, or the workspace is put back as it was.
#include "creator/creatorfiles.h"
#include "creator/creatorprojectfiles.h"
#include "creator/importprogress.h"
#include "creator/modcreatorservice.h"
#include "platform/pathsafety.h"
#include "platform/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// Passed to readStableSnapshot both for the chosen source and for the written model when it is
// read back.
constexpr qint64 MaxGlbBytes = 64 * 1024 * 1024;

const QString StageFailed = QStringLiteral("failed");

// isFile() follows links, so a link to a regular file would pass without the second test.
bool isPlainFile(const QFileInfo &info)
{
    return info.isFile() && !info.isSymLink();
}

// Removes the call's temporary folder however the call ends.
struct FolderGuard
{
    // Empty means there is no folder to remove.
    QString path;
    ~FolderGuard()
    {
        if (!path.isEmpty())
            removeTreeIfPresent(path);
    }
};

// Carries one import from check to commit. run() works forward and sets a written flag after each
// file it replaces; rollback() reads those flags and the saved copies to undo exactly these
// writes. The saved state belongs to a single import, so use a new object for each call.
class GlbCommit
{
public:
    GlbCommit(const QString &workspace, const QString &source, const ImportProgressCallback &progress,
              const ImportStillValid &stillValid)
        : m_tracker(progress, QStringLiteral("GLB 导入失败，请重试"))
        , m_stillValid(stillValid)
        , m_source(source)
        , m_workspace(QDir::cleanPath(QDir::fromNativeSeparators(workspace)))
    {
    }

    CreatorAssetImportResult run();

private:
    // An empty callback means that the caller sets no condition, and the import counts as still
    // valid.
    bool valid() const { return !m_stillValid || m_stillValid(); }
    CreatorAssetImportResult fail(const QString &code, const QString &message) { return m_tracker.fail(code, message); }
    // For use before the first write, when there is nothing to undo; after it,
    // cancelWithRollback() is the one to call.
    CreatorAssetImportResult cancel()
    {
        return fail(QStringLiteral("creator_glb_import_cancelled"),
                    QStringLiteral("账号、创作者权限或工作区已经变化，已安全取消 GLB 导入"));
    }
    CreatorAssetImportResult cancelWithRollback()
    {
        return rollback(QStringLiteral("creator_glb_import_cancelled"),
                        QStringLiteral("账号、创作者权限或工作区已经变化，已回滚 GLB 导入"));
    }
    CreatorAssetImportResult rollback(const QString &code, const QString &message);

    ImportTracker m_tracker;
    ImportStillValid m_stillValid;
    QString m_source;
    QString m_workspace;
    QString m_target;
    // Set only when an old model exists and is not itself the chosen source.
    QString m_backup;
    // The source bytes as first read. When source and target are the same file they are also the
    // old model, and rollback() writes them back.
    QByteArray m_snapshot;
    // Both saved files are kept as parsed objects, so a rollback rewrites their content through
    // the JSON writer and not byte for byte.
    QJsonObject m_savedProject;
    QJsonObject m_savedProfile;
    QString m_profilePath;
    QString m_projectPath;
    // Each flag is raised only after its write has succeeded; raising it earlier would make
    // rollback() touch a file that was not changed.
    bool m_modelWritten = false;
    bool m_profileWritten = false;
    bool m_projectWritten = false;
    bool m_targetExisted = false;
    bool m_samePath = false;
};

// Undoes the writes in reverse order: project, profile, model. A failed step does not stop the
// later ones, so as much as possible is restored, and the failure then shows in the returned code.
CreatorAssetImportResult GlbCommit::rollback(const QString &code, const QString &message)
{
    bool restored = true;
    // The write stands to the left of && so that it still runs when an earlier step has failed.
    if (m_projectWritten)
        restored = writeWorkspaceJsonFile(m_projectPath, m_savedProject) && restored;
    if (m_profileWritten)
        restored = writeWorkspaceJsonFile(m_profilePath, m_savedProfile) && restored;
    if (m_modelWritten) {
        // There was no model before the import, so restoring means removing the new one. exists()
        // is false for a dangling link, hence the separate link test; a file that is already gone
        // needs no work.
        if (!m_targetExisted) {
            const QFileInfo now(m_target);
            if (now.exists() || now.isSymLink())
                restored = QFile::remove(m_target) && restored;
        } else if (m_samePath) {
            // No backup file was made in this case, because the snapshot already holds the old
            // content.
            restored = writeFileAtomically(m_target, m_snapshot) && restored;
        } else {
            restored = copyFileAtomically(m_backup, m_target) && restored;
        }
    }
    m_modelWritten = m_profileWritten = m_projectWritten = false;
    if (restored)
        return fail(code, message);
    // The suffix keeps the original cause readable: creator_glb_import_cancelled becomes
    // creator_glb_import_cancelled_rollback_failed.
    return fail(code + QStringLiteral("_rollback_failed"), QStringLiteral("%1；并且导入前工作区自动恢复失败").arg(message));
}

// Does all checks that need no change to the workspace first, then writes model, profile and
// project in that order. Until the model is written an exit goes through fail() or cancel(); after
// that it must go through rollback() or cancelWithRollback(). Validity is asked again around the
// long steps and after each write, since the answer can change while they run.
CreatorAssetImportResult GlbCommit::run()
{
    m_tracker.report(5, QStringLiteral("preflight"), QStringLiteral("正在检查 Creator 工作区与所选文件…"));
    if (!valid())
        return cancel();

    QJsonObject project;
    if (!readCreatorProject(m_workspace, &project))
        return fail(QStringLiteral("creator_workspace_invalid"), QStringLiteral("Creator v2 工作区无效"));

    const QFileInfo sourceInfo(m_source);
    // The suffix test ignores case, so "Model.GLB" is accepted.
    if (!isPlainFile(sourceInfo) || sourceInfo.suffix().compare(QLatin1String("glb"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("creator_glb_source_invalid"), QStringLiteral("请选择普通文件形式的 .glb 模型"));

    m_tracker.report(15, QStringLiteral("validating"), QStringLiteral("正在安全解析 GLB 结构、网格、材质与节点…"));
    QString snapshotError;
    // From here on the work is done on these bytes, so a later change to the source file cannot
    // slip unchecked content into the import.
    if (!readStableSnapshot(sourceInfo.absoluteFilePath(), MaxGlbBytes, &m_snapshot, &snapshotError))
        return fail(QStringLiteral("creator_glb_snapshot_failed"), QStringLiteral("无法稳定读取 GLB 安全快照：%1").arg(snapshotError));
    if (!valid())
        return cancel();

    const GlbInspection first = ModCreatorService::inspectGlb(m_snapshot, true);
    if (!first.ok)
        return fail(QStringLiteral("creator_glb_validation_failed"), first.error);
    // An empty normalizedGlb means that the inspection had nothing to rewrite, and the source
    // bytes are committed as they are.
    const QByteArray committed = first.normalizedGlb.isEmpty() ? m_snapshot : first.normalizedGlb;
    const QString expectedDigest = sha256Hex(committed);

    m_tracker.report(65, QStringLiteral("validated"), QStringLiteral("GLB 安全预检通过，正在核对场景边界…"));
    if (!importBoundsWithinLimit(first))
        return fail(QStringLiteral("creator_glb_bounds_exceeded"),
                    QStringLiteral("GLB 默认场景包围盒超过 Box 碰撞体 256 m 安全上限，请应用模型变换后重试"));

    const QDir workspace(m_workspace);
    m_profilePath = workspace.filePath(QString::fromLatin1(CreatorProjectLayout::DeviceProfileFile));
    m_projectPath = workspace.filePath(QString::fromLatin1(CreatorProjectLayout::ProjectFile));
    // An empty object is taken as a failed read, so a profile that holds just {} is refused too.
    const QJsonObject profile = readJsonObjectFile(m_profilePath, CreatorProjectLayout::MaxJsonFileBytes);
    if (profile.isEmpty())
        return fail(QStringLiteral("creator_profile_invalid"), QStringLiteral("Creator 设备 Profile 无法读取，已取消模型导入"));
    m_savedProfile = profile;
    m_savedProject = project;

    const QFileInfo models(workspace.filePath(QString::fromLatin1(CreatorProjectLayout::ModelsFolder)));
    if (!models.isDir() || models.isSymLink())
        return fail(QStringLiteral("creator_glb_destination_invalid"), QStringLiteral("Creator 工作区 models 目录无效或包含符号链接"));
    m_target = workspace.filePath(QString::fromLatin1(CreatorProjectLayout::ModelFile));
    const QFileInfo target(m_target);
    // exists() reports false for a link whose target is missing; the link test makes such an entry
    // count as present, and the plain-file test then refuses it.
    const bool targetPresent = target.exists() || target.isSymLink();
    // The three files must lie inside the workspace with no link on the way.
    if ((targetPresent && !isPlainFile(target)) || !isPathInsideRoot(m_target, m_workspace)
        || !isPathInsideRoot(m_profilePath, m_workspace) || !isPathInsideRoot(m_projectPath, m_workspace))
        return fail(QStringLiteral("creator_glb_destination_invalid"), QStringLiteral("Creator 工作区模型目标不是安全的普通文件"));

    m_targetExisted = targetPresent;
    // Linux names are case-sensitive: a different letter case is a different
    // file, which must get its backup like any other.
    const QString sourceCanonical = sourceInfo.canonicalFilePath();
    // The canonical path of a missing file is empty, so a first import never counts as same-path.
    const QString targetCanonical = target.canonicalFilePath();
    m_samePath = !sourceCanonical.isEmpty() && !targetCanonical.isEmpty() && sourceCanonical == targetCanonical;

    // Declared in run() itself so that the folder outlives every rollback below, which may still
    // need to copy the backup out of it.
    FolderGuard backupFolder{ PrivateTemp::createFolder(QStringLiteral("CalderCreatorGlbBackup-")) };
    if (backupFolder.path.isEmpty())
        return fail(QStringLiteral("creator_glb_backup_failed"), QStringLiteral("无法准备旧模型回滚副本，已取消本次导入"));
    if (m_targetExisted && !m_samePath) {
        m_backup = QDir(backupFolder.path).filePath(QStringLiteral("device.glb"));
        if (!copyFileAtomically(m_target, m_backup))
            return fail(QStringLiteral("creator_glb_backup_failed"), QStringLiteral("无法准备旧模型回滚副本，已取消本次导入"));
    }

    m_tracker.report(75, QStringLiteral("copying"),
                     m_samePath ? QStringLiteral("模型已位于 Creator 工作区，正在提交已验证的同路径快照…")
                                : QStringLiteral("正在把已验证模型安全复制到 Creator 工作区…"));
    // The last point at which the import can be dropped with the workspace untouched.
    if (!valid())
        return cancel();
    if (!writeFileAtomically(m_target, committed))
        return fail(QStringLiteral("creator_glb_copy_failed"), QStringLiteral("无法把已验证的 GLB 快照写入 Creator 工作区"));
    // From this line on, leaving early without a rollback would keep a model that profile and
    // project do not match.
    m_modelWritten = true;

    m_tracker.report(90, QStringLiteral("configuring"), QStringLiteral("模型快照已提交，正在完整复检并更新碰撞盒与完整性记录…"));
    if (!valid())
        return cancelWithRollback();

    QByteArray reread;
    QString rereadError;
    // The committed file is judged by what is on disk, not by the buffer that was handed to the
    // writer.
    if (!isPlainFile(QFileInfo(m_target)) || !readStableSnapshot(m_target, MaxGlbBytes, &reread, &rereadError))
        return rollback(QStringLiteral("creator_glb_commit_validation_failed"),
                        QStringLiteral("最终 GLB 文件无法安全复读：%1").arg(rereadError));
    const QString digest = sha256Hex(reread);
    if (reread.size() != committed.size() || digest != expectedDigest)
        return rollback(QStringLiteral("creator_glb_commit_integrity_mismatch"), QStringLiteral("最终 GLB 与已验证快照的 SHA-256 不一致"));
    // The second inspection supplies the bounds and counts that are recorded, so they describe the
    // file that was read back.
    const GlbInspection second = ModCreatorService::inspectGlb(reread, true);
    if (!second.ok)
        return rollback(QStringLiteral("creator_glb_commit_validation_failed"), QStringLiteral("最终 GLB 完整复检失败：%1").arg(second.error));
    if (!importBoundsWithinLimit(second))
        return rollback(QStringLiteral("creator_glb_commit_bounds_exceeded"),
                        QStringLiteral("最终 GLB 完整复检发现默认场景包围盒超过 256 m 安全上限"));
    if (!valid())
        return cancelWithRollback();

    const QVariantMap bounds = importBoundsMap(second);
    QJsonObject newProfile = m_savedProfile;
    QJsonObject collision = newProfile.value(QLatin1String("collision")).toObject();
    // Only a box takes its centre and size from the model; another shape keeps the values it has.
    if (collision.value(QLatin1String("shape")).toString() == QLatin1String("box")) {
        collision.insert(QStringLiteral("center"), QJsonArray{ bounds.value(QStringLiteral("centerX")).toDouble(),
                                                               bounds.value(QStringLiteral("centerY")).toDouble(),
                                                               bounds.value(QStringLiteral("centerZ")).toDouble() });
        collision.insert(QStringLiteral("size"), QJsonArray{ bounds.value(QStringLiteral("sizeX")).toDouble(),
                                                             bounds.value(QStringLiteral("sizeY")).toDouble(),
                                                             bounds.value(QStringLiteral("sizeZ")).toDouble() });
    }
    newProfile.insert(QStringLiteral("collision"), collision);
    // Built from the saved object, so the other project members are carried over unchanged.
    QJsonObject newProject = m_savedProject;
    newProject.insert(QStringLiteral("modelIntegrity"), makeModelIntegrityRecord(digest, reread.size()));

    // Both files must still open once written: the model goes back otherwise.
    if (!workspaceJsonFits(newProfile) || !workspaceJsonFits(newProject))
        return rollback(QStringLiteral("creator_workspace_file_too_large"),
                        QStringLiteral("项目文件超过 512 KiB，保存后无法再打开项目，已取消导入"));
    // A failure here restores just the model, because m_profileWritten is still false.
    if (!writeWorkspaceJsonFile(m_profilePath, newProfile))
        return rollback(QStringLiteral("creator_profile_update_failed"), QStringLiteral("无法更新碰撞盒配置；已恢复导入前的工作区"));
    m_profileWritten = true;
    if (!valid())
        return cancelWithRollback();
    if (!writeWorkspaceJsonFile(m_projectPath, newProject))
        return rollback(QStringLiteral("creator_integrity_update_failed"), QStringLiteral("无法保存模型 SHA-256 完整性记录；已回滚 GLB 导入"));
    m_projectWritten = true;
    if (!valid())
        return cancelWithRollback();

    // The import is final from here: with the flags down, rollback() would have nothing to undo.
    m_modelWritten = m_profileWritten = m_projectWritten = false;
    CreatorAssetImportResult &result = m_tracker.result();
    result.success = true;
    result.assetPath = workspace.filePath(QString::fromLatin1(CreatorProjectLayout::ModelFile));
    result.sha256 = digest;
    fillImportResultFromInspection(result, second);
    QString summary = QStringLiteral("GLB 已通过安全预检：%1 个网格，%2 顶点，%3 三角面，%4 材质，%5 纹理")
                          .arg(second.meshCount)
                          .arg(second.vertexCount)
                          .arg(second.triangleCount)
                          .arg(second.materialCount)
                          .arg(second.textureCount);
    // These notices come from the first inspection. The second one sees the rewritten file, where
    // names and colours are already in place, and would report no change.
    if (first.materialsRecoloured)
        summary.prepend(QStringLiteral("已将导出器的纯黑 fallback Material 统一为可受光的标准 PBR 灰色；"));
    if (first.nodeNamesAssigned)
        summary.prepend(QStringLiteral("已为无名节点写入稳定名称，确保部件选择与挂点路径一致；"));
    result.summary = summary;
    m_tracker.report(100, QStringLiteral("succeeded"), summary);
    return result;
}

} // namespace

// A fresh GlbCommit per call keeps flags and saved copies of one import from reaching the next.
CreatorAssetImportResult ModCreatorService::importGlb(const QString &workspace, const QString &source,
                                                      const ImportProgressCallback &progress,
                                                      const ImportStillValid &stillValid)
{
    GlbCommit commit(workspace, source, progress, stillValid);
    return commit.run();
}
