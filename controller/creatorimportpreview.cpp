// The 3D preview handshake: the editor may load only the accepted model, its
// successful load is confirmed against the same bytes, and every later step
// passes a gate that re-hashes the file against what the player saw.
#include "controller/creatorimportpreview.h"

#include "controller/creatormessages.h"
#include "controller/launchercontroller.h"
#include "creator/creatorpatterns.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// 128 MiB is 134217728 bytes. The product is computed as int, which holds it; a limit of 2048 MiB
// or more would need a 64-bit factor.
constexpr qint64 MaxPreviewModelBytes = 128 * 1024 * 1024;
constexpr qint64 ReadBlockBytes = 1024 * 1024;

// Gives callers one form of failure: an empty digest, which their test for 32 bytes turns down,
// with the reason in *error if they asked for it.
QByteArray digestFailure(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return {};
}

bool isPlainDirectory(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

} // namespace

QByteArray readCreatorPreviewModelDigest(const QUrl &url, QString *error)
{
    if (error)
        error->clear();
    if (!url.isValid() || !url.isLocalFile())
        return digestFailure(error, QStringLiteral("3D 预览模型来源不是本地文件"));
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QFileInfo before(path);
    if (!before.isFile() || before.isSymLink() || before.size() < 1 || before.size() > MaxPreviewModelBytes)
        return digestFailure(error, QStringLiteral("3D 预览模型不存在、不是普通文件或超过 128 MiB 上限，请重新导入"));
    // Resolves links in the parent folders too; the link test above looks only at the last part of
    // the path.
    const QString canonical = before.canonicalFilePath();
    if (canonical.isEmpty())
        return digestFailure(error, QStringLiteral("无法解析 3D 预览模型的安全路径"));
    // Size and time are noted before the file is opened, so that a change at any point of the read
    // shows up in the comparison afterwards.
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return digestFailure(error, QStringLiteral("无法读取 3D 预览模型文件"));
    Sha256 hash;
    QByteArray block;
    while (!file.atEnd()) {
        block.resize(ReadBlockBytes);
        const qint64 n = file.read(block.data(), ReadBlockBytes);
        if (n < 0)
            return digestFailure(error, QStringLiteral("读取 3D 预览模型时发生错误"));
        // Ends the loop if the file turns out shorter than atEnd suggested; without it a read that
        // yields nothing could repeat forever.
        if (n == 0)
            break;
        // Only the bytes read are hashed, not the whole block: a file of 2.5 MiB can end with a
        // block that is half filled.
        hash.addData(QByteArrayView(block.constData(), n));
    }
    file.close();
    // A new object is needed because QFileInfo caches what it has read; asking the first one again
    // could repeat the old size and time.
    const QFileInfo after(path);
    if (!after.isFile() || after.isSymLink() || after.size() != size || after.lastModified() != modified)
        return digestFailure(error, QStringLiteral("3D 预览模型在校验过程中发生变化，请重新导入"));
    return hash.result();
}

// The one source of the model's address for the preview steps. It is empty while an import is
// busy, without an accepted model, or when the file is not a plain file inside the workspace, and
// the callers take that as "no model to load".
QUrl LauncherController::creatorModelUrl() const
{
    if (!creatorStudioVisible() || m_creatorImportBusy || !m_creatorModelReady || m_creatorWorkspacePath.trimmed().isEmpty())
        return {};
    const QString root = QDir::cleanPath(m_creatorWorkspacePath);
    const QFileInfo rootInfo(root);
    const QFileInfo models(QDir(root).filePath(QStringLiteral("models")));
    const QFileInfo model(QDir(root).filePath(QStringLiteral("models/device.glb")));
    // Links are refused for the workspace, its models folder and the file, since a link could lead
    // to a model outside the project.
    if (!isPlainDirectory(rootInfo) || !isPlainDirectory(models) || !model.isFile() || model.isSymLink())
        return {};
    const QString rootCanonical = rootInfo.canonicalFilePath();
    const QString modelCanonical = model.canonicalFilePath();
    if (rootCanonical.isEmpty() || modelCanonical.isEmpty())
        return {};
    // The closing slash keeps a neighbour with a longer name out: "/work/mod" is also the start of
    // "/work/mod2/models/device.glb", but "/work/mod/" is not.
    const QString prefix = rootCanonical.endsWith(QLatin1Char('/')) ? rootCanonical : rootCanonical + QLatin1Char('/');
    // Linux names are case-sensitive, so the containment test is too.
    if (!modelCanonical.startsWith(prefix))
        return {};
    return QUrl::fromLocalFile(modelCanonical);
}

// A cheap test that compares records without reading the file's content;
// requireCreatorModelPreviewed adds the hash before an action relies on it.
bool LauncherController::creatorRuntimePreviewReady() const
{
    const QUrl url = creatorModelUrl();
    return !url.isEmpty() && m_confirmedPreview.revision == m_creatorModelRevision && m_confirmedPreview.url == url
        && m_confirmedPreview.digest.size() == 32;
}

void LauncherController::clearCreatorPreviewHandshake()
{
    m_authorizedPreview = CreatorPreviewRecord{};
    m_confirmedPreview = CreatorPreviewRecord{};
}

// First half of the handshake: the editor asks before it loads. Permission is given only if the
// file still has the digest accepted at import, and that digest is recorded for the confirmation.
bool LauncherController::beginCreatorRuntimePreviewLoad(qulonglong modelRevision, const QUrl &source)
{
    const QUrl url = creatorModelUrl();
    // A late call for an earlier revision or address is only refused. It says nothing about the
    // present model, which therefore must not be rejected here.
    if (!m_loggedIn || !creatorStudioVisible() || m_creatorImportBusy || !m_creatorModelReady || url.isEmpty()
        || modelRevision != m_creatorModelRevision || source != url)
        return false;
    clearCreatorPreviewHandshake();
    QString error;
    const QByteArray digest = readCreatorPreviewModelDigest(url, &error);
    const QString expectedText = m_creatorModelSha256.trimmed().toLower();
    const QByteArray expected = QByteArray::fromHex(expectedText.toLatin1());
    // Both lengths are tested because a failed read and a missing digest are both empty and would
    // compare equal.
    if (digest.size() == 32 && expected.size() == 32 && matchesPattern(sha256HexPattern, expectedText) && digest == expected) {
        m_authorizedPreview = CreatorPreviewRecord{ modelRevision, url, digest };
        m_creatorStudioStatus = QStringLiteral("正在加载当前模型的 3D 预览…");
        emit workshopChanged();
        return true;
    }
    // An empty error means the file was read but its digest differs; otherwise the reader's reason
    // is shown.
    rejectCreatorModel(error.isEmpty() ? QStringLiteral("项目模型在导入后发生变化，请重新导入") : error);
    emit workshopChanged();
    return false;
}

// Second half: called once the editor has loaded the model. It needs the permission from
// beginCreatorRuntimePreviewLoad for the same revision and address, and hashes the file again to
// notice a change made during loading.
bool LauncherController::confirmCreatorRuntimePreviewLoaded(qulonglong modelRevision, const QUrl &source)
{
    const QUrl url = creatorModelUrl();
    if (!m_loggedIn || !creatorStudioVisible() || m_creatorImportBusy || !m_creatorModelReady || url.isEmpty()
        || modelRevision != m_creatorModelRevision || source != url || m_authorizedPreview.revision != modelRevision
        || m_authorizedPreview.url != url || m_authorizedPreview.digest.size() != 32)
        return false;
    QString error;
    const QByteArray digest = readCreatorPreviewModelDigest(url, &error);
    if (digest.size() == 32 && digest == m_authorizedPreview.digest) {
        m_confirmedPreview = CreatorPreviewRecord{ modelRevision, url, digest };
        // The permission is used up, so a second confirmation needs a new begin.
        m_authorizedPreview = CreatorPreviewRecord{};
        m_creatorStudioStatus = QStringLiteral("当前模型已完成 3D 加载，可以保存参数并进入发布步骤");
        emit workshopChanged();
        return true;
    }
    rejectCreatorModel(error.isEmpty() ? QStringLiteral("模型文件在 3D 加载期间发生变化，请重新导入") : error);
    emit workshopChanged();
    return false;
}

// The gate for saving parameters and for local tests. It sets the status text but does not emit
// workshopChanged; its callers do that.
bool LauncherController::requireCreatorModelPreviewed(const QString &actionName)
{
    // A preview that is still missing is no fault of the model, so only the package is dropped and
    // the model stays accepted.
    if (!creatorRuntimePreviewReady()) {
        clearCreatorPackage();
        m_creatorStudioStatus = QStringLiteral("%1前必须等待当前模型完成 3D 加载").arg(actionName);
        return false;
    }
    QString error;
    const QByteArray digest = readCreatorPreviewModelDigest(creatorModelUrl(), &error);
    if (digest.size() == 32 && digest == m_confirmedPreview.digest)
        return true;
    rejectCreatorModel(error.isEmpty() ? QStringLiteral("模型文件已在 3D 预览后发生变化，请重新导入并等待预览成功") : error);
    return false;
}

// Takes back the acceptance of the model: after this creatorModelUrl is empty, and a new import is
// needed before a preview can be loaded. It announces only the import state; callers emit
// workshopChanged.
void LauncherController::rejectCreatorModel(const QString &message)
{
    const QString text = plainCreatorMessage(message, QStringLiteral("模型完整性检查失败，请重新导入"));
    clearCreatorPreviewHandshake();
    m_creatorModelSha256.clear();
    // Raised only when an accepted model is lost, so a repeated rejection does not count as
    // another change.
    if (m_creatorModelReady)
        ++m_creatorModelRevision;
    m_creatorModelReady = false;
    m_creatorModelSummary = text;
    m_creatorPreviewLines.clear();
    m_creatorPreviewBounds.clear();
    m_creatorNodePaths.clear();
    m_creatorNodeMarkers.clear();
    m_creatorNodeDefinitions.clear();
    clearCreatorPackage();
    m_creatorImportStage = QStringLiteral("failed");
    m_creatorImportErrorCode = QStringLiteral("creator_model_changed_after_preview");
    m_creatorImportError = text;
    m_creatorStudioStatus = text;
    emit creatorImportChanged();
}
