// Workshop: actions on installed mods (delete, open the folder), the
// platform's mod web page, and the favourite catalogue ids.
#include "controller/launchercontroller.h"
#include "platform/pathsafety.h"
#include "platform/shell.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct DeleteOutcome
{
    bool ok = false;
    QString message;
};

// Only a direct sub-folder of the Mods folder may go, and never a link: a
// link among the mods (to a sibling mod or anywhere else) is refused rather
// than resolved, since deleting through it would empty its target. Links
// further down are removed themselves, never followed.
DeleteOutcome deleteModFolder(const QString &root, const QString &folder)
{
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir())
        return {false, QStringLiteral("游戏 Mod 目录不存在")};
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || (!folderInfo.exists() && !folderInfo.isSymLink()))
        return {false, QStringLiteral("本地 Mod 已不存在")};

    const QString refused = QStringLiteral("拒绝删除 Mod 目录之外的路径");
    if (QFileInfo(cleanAbsolutePath(folder)).isSymLink())
        return {false, refused};
    const QString canonicalRoot = QFileInfo(rootInfo.absoluteFilePath()).canonicalFilePath();
    const QString canonicalFolder = folderInfo.canonicalFilePath();
    // File names are case-sensitive here: "Mods" and "mods" are two folders.
    if (canonicalRoot.isEmpty() || canonicalFolder.isEmpty()
        || QFileInfo(canonicalFolder).absolutePath() != canonicalRoot
        || !isPathInsideRoot(canonicalFolder, canonicalRoot))
        return {false, refused};

    if (!QFileInfo(canonicalFolder).isDir())
        return {false, QStringLiteral("删除失败，请关闭游戏并检查目录权限")};
    switch (removeTreeWithoutFollowingLinks(canonicalFolder)) {
    case TreeRemoval::Removed:
        return {true, {}};
    case TreeRemoval::Link:
        return {false, refused};
    case TreeRemoval::Missing:
        return {false, QStringLiteral("本地 Mod 已不存在")};
    case TreeRemoval::Failed:
        break;
    }
    return {false, QStringLiteral("删除失败，请关闭游戏并检查目录权限")};
}

} // namespace

void LauncherController::deleteWorkshopMod(const QString &modFolder)
{
    if (gameRunning()) {
        setWorkshopIdle(QStringLiteral("请先退出游戏，再删除 Mod"));
        return;
    }
    if (workshopBusy())
        return;

    const DeleteOutcome outcome = deleteModFolder(modsDirectory(), modFolder);
    if (!outcome.ok) {
        setWorkshopIdle(outcome.message);
        return;
    }
    setWorkshopDone(QStringLiteral("本地 Mod 已删除"));
    refreshWorkshop(m_workshopFilter);
}

void LauncherController::openWorkshopModFolder(const QString &modFolder)
{
    m_installedMods = scanInstalledMods(modsDirectory());
    const QString wanted = modFolder.isEmpty() ? QString() : QFileInfo(modFolder).canonicalFilePath();
    if (!wanted.isEmpty()) {
        for (const InstalledMod &mod : std::as_const(m_installedMods)) {
            if (QFileInfo(mod.localFolder).canonicalFilePath() == wanted) {
                Shell::instance().openFolder(mod.localFolder);
                return;
            }
        }
    }
    setWorkshopIdle(QStringLiteral("本地 Mod 目录不存在或不在游戏 Mods 目录内"));
}

void LauncherController::openWorkshopWebPage()
{
    const QUrl page = m_requests.origin().url(QStringLiteral("/kestrafen-mod-dlc/"));
    if (page.isValid())
        openUrlInShell(page);
}

void LauncherController::loadWorkshopFavorites()
{
    // Stored as decimal texts; anything that is not a positive number is
    // skipped and a repeat keeps its first place.
    const QStringList stored = m_settings.value(QStringLiteral("workshop/favoriteIds")).toStringList();
    m_workshopFavoriteIds.clear();
    for (const QString &text : stored) {
        bool ok = false;
        const int id = text.toInt(&ok, 10);
        if (!ok || id <= 0 || m_workshopFavoriteIds.contains(QVariant(id)))
            continue;
        m_workshopFavoriteIds.append(id);
    }
}

void LauncherController::toggleWorkshopFavorite(int catalogId)
{
    if (catalogId <= 0)
        return;
    const qsizetype index = m_workshopFavoriteIds.indexOf(QVariant(catalogId));
    if (index >= 0)
        m_workshopFavoriteIds.removeAt(index);
    else
        m_workshopFavoriteIds.append(catalogId);

    QStringList stored;
    for (const QVariant &id : std::as_const(m_workshopFavoriteIds))
        stored.append(QString::number(id.toInt()));
    m_settings.setValue(QStringLiteral("workshop/favoriteIds"), stored);
    m_settings.sync();
    emit workshopChanged();
}
