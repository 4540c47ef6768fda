// The creator workspace: creating a new device project or reopening an
// existing one of the same Mod ID, closing it, and showing its folder.
#include "controller/creatorworkspacefiles.h"
#include "controller/launchercontroller.h"
#include "controller/creatormessages.h"
#include "creator/creatorprojectcreation.h"
#include "creator/modcreatorservice.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Length at which a project's folder name is cut. The accepted form allows Mod IDs of up to 1 +
// 126 + 1 = 128 characters, so the longest ones are shortened.
constexpr int kMaxProjectFolderLength = 96;

} // namespace

// Always returns false, so a caller can record a refusal and leave in one statement. The code is
// stored as given, while the message may be replaced by a plainer sentence.
bool LauncherController::refuseCreatorWorkspace(const QString &code, const QString &message)
{
    const QString text = plainCreatorMessage(message, QStringLiteral("无法创建或恢复项目，请检查项目资料后重试"));
    m_creatorWorkspaceErrorCode = code;
    m_creatorWorkspaceError = text;
    m_creatorStudioStatus = text;
    emit workshopChanged();
    return false;
}

// Creates or restores the project of a Mod ID: checks first, then createProject, then loading the
// result back from disk. The open workspace is replaced only after all of this has passed, so a
// refusal leaves its path and configuration as they were.
bool LauncherController::createCreatorWorkspace(const QString &modId, const QString &displayName,
                                                const QString &description, const QString &version,
                                                const QString &deviceKind, const QString &categoryId)
{
    if (m_creatorLocalTestBusy)
        return false;
    m_creatorWorkspaceErrorCode.clear();
    m_creatorWorkspaceError.clear();
    m_creatorWorkspaceSuggestedModId.clear();

    if (m_creatorAccessChecking)
        return refuseCreatorWorkspace(QStringLiteral("creator_access_pending"),
                                      QStringLiteral("正在验证创作者权限，请稍候再创建项目"));
    if (!m_creatorStudioVisible)
        return refuseCreatorWorkspace(QStringLiteral("creator_access_denied"), QStringLiteral("当前账号没有创作者中心权限"));

    // Lowercased because the form below accepts only small letters and the folder name is taken
    // from this text. The prefix is compared without regard to case, as it may hold capitals.
    const QString normalized = modId.trimmed().toLower();
    if (m_creatorModIdPrefix.isEmpty() || !normalized.startsWith(m_creatorModIdPrefix, Qt::CaseInsensitive))
        return refuseCreatorWorkspace(
            QStringLiteral("creator_mod_id_invalid"),
            QStringLiteral("Mod ID 必须使用平台分配的命名空间：%1")
                .arg(m_creatorModIdPrefix.isEmpty() ? QStringLiteral("<平台尚未下发>") : m_creatorModIdPrefix));

    // Accepts one character or 3 to 128. Two never match, because the optional group needs at
    // least one character between its ends.
    static const QRegularExpression modIdForm(QStringLiteral("^[a-z0-9](?:[a-z0-9.-]{1,126}[a-z0-9])?$"));
    // Only an id of this form is joined to the root path here; any other skips the folder checks
    // and goes straight to createProject.
    if (modIdForm.match(normalized).hasMatch()) {
        const QString rootPath = creatorProjectsRoot();
        const QFileInfo root(rootPath);
        if (root.isSymLink() || (root.exists() && !root.isDir()))
            return refuseCreatorWorkspace(QStringLiteral("creator_workspace_root_invalid"),
                                          QStringLiteral("创作者项目目录无效，已拒绝写入"));
        const QFileInfo folder(QDir(rootPath).filePath(normalized.left(kMaxProjectFolderLength)));
        // isSymLink is asked separately because exists follows links: a link whose target is gone
        // reports as missing but still occupies the name.
        if (folder.exists() || folder.isSymLink()) {
            const QFileInfo projectFile(QDir(folder.filePath()).filePath(QStringLiteral("creator.project.json")));
            if (folder.isSymLink() || !folder.isDir() || !projectFile.exists())
                return refuseCreatorWorkspace(
                    QStringLiteral("creator_workspace_directory_conflict"),
                    QStringLiteral("同名目录不是可安全恢复的创作者项目，原文件未修改。请更换 Mod ID 后创建空项目。"));
        }
    }

    CreatorProjectRequest request;
    request.creatorId = m_creatorId;
    request.creatorNamespace = m_creatorNamespace;
    request.policyVersion = m_creatorPolicyVersion;
    request.minimumGameVersion = QString::fromLatin1(CreatorMinimumGameVersion);
    request.modId = normalized;
    request.displayName = displayName;
    request.description = description;
    request.version = version;
    request.deviceKind = deviceKind;
    request.categoryId = categoryId;
    request.categoryCatalog = m_creatorCategoryCatalog;
    const CreatorProjectResult created = ModCreatorService::createProject(request);
    const QString fallback = QStringLiteral("创作者项目创建结果无效，请重试");
    // An empty path marks a failure. With a path, created.created tells a new project from an
    // existing one.
    if (created.projectPath.trimmed().isEmpty())
        return refuseCreatorWorkspace(QStringLiteral("creator_workspace_create_failed"),
                                      created.message.trimmed().isEmpty() ? fallback : created.message);

    // A new project is loaded back as well, so new and restored projects fill the controller's
    // fields from the same source.
    const CreatorWorkspaceLoadResult loaded =
        loadCreatorWorkspace(created.projectPath, m_creatorId, m_creatorNamespace, normalized, QString());
    if (!loaded.ok) {
        // Another id is suggested only when an existing project fails on its template; other load
        // errors leave the suggestion empty.
        if (!created.created
            && (loaded.errorCode == QLatin1String("creator_workspace_legacy_template")
                || loaded.errorCode == QLatin1String("creator_workspace_template_mismatch")))
            m_creatorWorkspaceSuggestedModId = suggestNewCreatorModId(normalized, m_creatorNamespace, QString());
        QString reason = loaded.errorMessage.trimmed().isEmpty() ? created.message : loaded.errorMessage;
        if (reason.trimmed().isEmpty())
            reason = fallback;
        // The added prefix also steers plainCreatorMessage: if the reason holds technical terms,
        // the word 项目 selects the project sentence, unless a package word is found first.
        return refuseCreatorWorkspace(loaded.errorCode.isEmpty() ? QStringLiteral("creator_workspace_invalid") : loaded.errorCode,
                                      QStringLiteral("项目 %1：%2").arg(normalized, reason));
    }

    // An existing project keeps the device kind and category it was made with. Asking for others
    // is refused with a suggested new id instead of changing the project.
    if (deviceKind.trimmed() != loaded.deviceConfiguration.value(QStringLiteral("deviceKind")).toString()
        || categoryId.trimmed() != loaded.deviceConfiguration.value(QStringLiteral("categoryId")).toString()) {
        m_creatorWorkspaceSuggestedModId = suggestNewCreatorModId(normalized, m_creatorNamespace, QString());
        QString groupName =
            loaded.deviceTemplate.value(QStringLiteral("category")).toMap().value(QStringLiteral("primaryName")).toString();
        if (groupName.isEmpty())
            groupName = deviceKind;
        return refuseCreatorWorkspace(
            QStringLiteral("creator_workspace_category_conflict"),
            QStringLiteral("同一 Mod ID 已有“%1”项目，与当前所选设备分类不同。原项目未修改；请选择原分类恢复，或使用新 ID "
                           "创建空项目。")
                .arg(groupName));
    }

    // Closes the previous project before the new values go in; run after the assignments, it would
    // undo them.
    resetCreatorWorkspace();
    m_creatorWorkspacePath = loaded.workspacePath;
    m_creatorWorkspaceModId = normalized;
    m_creatorDeviceConfiguration = loaded.deviceConfiguration;
    m_creatorDeviceTemplate = loaded.deviceTemplate;
    m_creatorStudioStatus = created.created ? QStringLiteral("创作者项目已创建；下一步导入 3D 模型")
                                            : QStringLiteral("已安全恢复当前创作者的本地项目");
    emit workshopChanged();
    prepareCreatorConverter();
    // Only a restored project can bring a model of its own to reload; a new one waits for an
    // import.
    if (!created.created && !loaded.modelPath.isEmpty())
        startCreatorModelLoad(QUrl::fromLocalFile(loaded.modelPath), true);
    return true;
}

void LauncherController::closeCreatorWorkspace()
{
    if (m_creatorLocalTestBusy)
        return;
    // The last refusal is cleared even when no project is open, so an old error does not outlive
    // this call.
    m_creatorWorkspaceErrorCode.clear();
    m_creatorWorkspaceError.clear();
    m_creatorWorkspaceSuggestedModId.clear();
    if (m_creatorWorkspacePath.isEmpty()) {
        m_creatorStudioStatus = QStringLiteral("当前没有已打开的 Creator 项目");
    } else {
        resetCreatorWorkspace();
        m_creatorStudioStatus = QStringLiteral("已关闭当前本地项目（磁盘文件未删除），可以创建或恢复其他 Mod");
    }
    emit workshopChanged();
}

void LauncherController::openCreatorWorkspace()
{
    // The folder may have been removed from disk since the project was opened, so a stored path
    // alone is not enough. Both cases end in the same message.
    const QFileInfo folder(m_creatorWorkspacePath);
    if (!m_creatorWorkspacePath.isEmpty() && folder.isDir()) {
        openUrlInShell(QUrl::fromLocalFile(folder.absoluteFilePath()));
        return;
    }
    m_creatorStudioStatus = QStringLiteral("请先创建 Creator 项目");
    emit workshopChanged();
}
