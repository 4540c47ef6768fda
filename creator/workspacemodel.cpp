// Proves that a workspace's model is still the one its import recorded and
// hands back the same preview data an import gives. Reads only.
#include "creator/creatorfiles.h"
#include "creator/creatorpatterns.h"
#include "creator/creatorprojectfiles.h"
#include "creator/importprogress.h"
#include "creator/modcreatorservice.h"
#include "platform/pathsafety.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Ceiling handed to the snapshot read: 64 * 1024 * 1024 = 67108864 bytes.
constexpr qint64 MaxGlbBytes = 64 * 1024 * 1024;

// Sets only the code and the message, so every other field of a failed result keeps its default.
CreatorAssetImportResult verifyFailure(const QString &code, const QString &message)
{
    CreatorAssetImportResult result;
    result.errorCode = code;
    result.message = message;
    return result;
}

} // namespace

// Runs the checks in sequence and returns at the first one that fails, each with its own error
// code, so the caller can tell a broken workspace from a changed model.
CreatorAssetImportResult ModCreatorService::verifyWorkspaceModel(const QString &workspace, const QString &requiredSha256)
{
    QJsonObject project;
    if (!readCreatorProject(workspace, &project))
        return verifyFailure(QStringLiteral("creator_workspace_invalid"), QStringLiteral("Creator v2 工作区无效"));

    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(workspace));
    const QFileInfo models(QDir(root).filePath(QString::fromLatin1(CreatorProjectLayout::ModelsFolder)));
    const QString modelPath = QDir(root).filePath(QString::fromLatin1(CreatorProjectLayout::ModelFile));
    const QFileInfo model(modelPath);
    // isFile() and isDir() follow links, so a link to a regular file would pass them; the
    // isSymLink() tests are what turn links away.
    if (!models.isDir() || models.isSymLink() || !model.isFile() || model.isSymLink()
        || !isPathInsideRoot(modelPath, root))
        return verifyFailure(QStringLiteral("creator_glb_destination_invalid"),
                             QStringLiteral("Creator 工作区没有安全的 models/device.glb 普通文件"));

    QByteArray bytes;
    QString snapshotError;
    // Inspection, size check and hash all use this one buffer. Reopening the path for any of them
    // could judge different content if the file changed in between.
    if (!readStableSnapshot(modelPath, MaxGlbBytes, &bytes, &snapshotError))
        return verifyFailure(QStringLiteral("creator_glb_snapshot_failed"),
                             QStringLiteral("无法稳定读取工作区 GLB 快照：%1").arg(snapshotError));

    const GlbInspection inspection = inspectGlb(bytes, true);
    if (!inspection.ok)
        return verifyFailure(QStringLiteral("creator_glb_validation_failed"), inspection.error);
    if (!importBoundsWithinLimit(inspection))
        return verifyFailure(QStringLiteral("creator_glb_bounds_exceeded"), QStringLiteral("工作区 GLB 默认场景包围盒超过 256 m 安全上限"));

    bool present = false;
    QString recordedSha;
    qint64 recordedBytes = 0;
    QString recordError;
    if (!readModelIntegrity(project, &present, &recordedSha, &recordedBytes, &recordError))
        return verifyFailure(QStringLiteral("creator_glb_integrity_record_invalid"), recordError);
    // An absent record has its own code, apart from an unreadable one, because importing again
    // creates it.
    if (!present)
        return verifyFailure(QStringLiteral("creator_glb_integrity_record_missing"),
                             QStringLiteral("工作区 GLB 缺少导入 SHA-256 记录，请重新导入模型"));

    const QString digest = sha256Hex(bytes);
    // Trimming and lower-casing make " AB12… " and "ab12…" equal. A blank value means the caller
    // expects no particular hash, and the recorded one alone decides.
    const QString required = requiredSha256.trimmed().toLower();
    // Without this test a malformed argument would be reported below as a model that changed after
    // import.
    if (!required.isEmpty() && !matchesPattern(sha256HexPattern, required))
        return verifyFailure(QStringLiteral("creator_glb_required_hash_invalid"), QStringLiteral("调用方提供的 GLB SHA-256 格式无效"));
    if (bytes.size() != recordedBytes || digest != recordedSha || (!required.isEmpty() && digest != required))
        return verifyFailure(QStringLiteral("creator_glb_integrity_mismatch"),
                             QStringLiteral("工作区 GLB 已在导入后发生变化，请重新导入并预览模型"));

    CreatorAssetImportResult result;
    result.success = true;
    result.assetPath = model.canonicalFilePath();
    result.sha256 = digest;
    fillImportResultFromInspection(result, inspection);
    // Shows the first 16 of the 64 hex digits; the result's sha256 field carries the full digest.
    result.summary = QStringLiteral("工作区 GLB 已通过完整复检 · SHA-256 %1…").arg(digest.left(16));
    return result;
}
