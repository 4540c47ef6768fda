/*
 * Deletes one player's local game data, both files below the game's data roots and values in the
 * registry store. cleanupLocalGameData turns the account into identity tokens, gives them to
 * Cleaner for the folders and to cleanPreferences for the settings, and gathers counts and
 * warnings in one report that gameDataCleanupSummary puts into words. Names decide what goes:
 * nameMatchesPlayerTokens rejects a name whose start can also be read as a longer token. Device
 * settings go whoever the player is. A failed deletion becomes a warning and the run continues.
 */
#include "install/localgamesavecleanup.h"

#include "platform/pathsafety.h"
#include "platform/registrystore.h"
#include "platform/sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The per-player subfolders of a game data root; "Calderwick" is their
// common parent.
const QStringList kPlayerSubfolders = {
    QStringLiteral("Calderwick/TerrainBlobs"),  QStringLiteral("Calderwick/SceneSaveThumbnails"),
    QStringLiteral("TerrainWorlds"),            QStringLiteral("InspectionDrone/Photos"),
    QStringLiteral("InspectionRobot/Photos"),
};
// Tried only after the subfolders, since it can be empty only once those inside it are gone.
const QString kCommonParent = QStringLiteral("Calderwick");

// A player token is expected after each of these, with an optional version marker between. No
// entry is the start of another; keep it so, because the first one that fits decides.
const QStringList kPlayerPreferencePrefixes = {
    QStringLiteral("Calderwick_SceneSave_"),
    QStringLiteral("Calderwick_RoleProfiles_"),
    QStringLiteral("Calderwick_SelectedRole_"),
    QStringLiteral("Calderwick_ResidentEconomy_"),
    QStringLiteral("Calderwick_ResidentDataCenter_"),
    QStringLiteral("Calderwick_ResidentContractCancelQueue_"),
    QStringLiteral("Calderwick_PowerNodeRetireQueue_"),
    QStringLiteral("Calderwick_PowerNodeRetireIdentityQueue_"),
    QStringLiteral("Calderwick_PowerRetailPayoutKey_"),
    QStringLiteral("CampaignProgress_"),
    QStringLiteral("calder_platform_msg_store_v1_"),
    QStringLiteral("calder_platform_msg_last_id_v1_"),
    QStringLiteral("Calder_GameSettings_S2_"),
};

// Compared whole and with letter case, after the hash suffix is cut off. No token is needed, so
// these go even when the account is empty.
const QStringList kDevicePreferenceNames = {
    QStringLiteral("Campaign_MissionListSource"),
    QStringLiteral("CityVehicleSettings_v2"),
    QStringLiteral("MainMenu_EarlyAccessNotice_v1_Dismissed"),
    QStringLiteral("Calderwick.InGameUguiTopHud"),
    QStringLiteral("Calderwick_AllowLocalSceneSave_v1"),
    QStringLiteral("Calderwick_ShowSceneImportExport_v1"),
    QStringLiteral("Calderwick_IncludeTerrainInSceneSave_v1"),
    QStringLiteral("Calderwick_SceneExportDirectory_v1"),
    QStringLiteral("Calderwick_ArchiveSaveTarget_v1"),
    QStringLiteral("Calderwick.EnforceWirePhaseMatch"),
    QStringLiteral("UnityGraphicsQuality"),
    QStringLiteral("UnitySelectMonitor"),
};

// Whatever follows the prefix is accepted. The space at the end of "Screenmanager " is part of the
// match.
const QStringList kDevicePreferencePrefixes = {
    QStringLiteral("Calder_GameSettings_S3_"), QStringLiteral("Settings_"), QStringLiteral("Screenmanager "),
    QStringLiteral("unity.player_"),           QStringLiteral("unity.cloud_"),
};

// Hidden and system entries are included, so they are deleted too and a folder that holds one does
// not count as empty.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString withoutHashSuffix(const QString &name)
{
    // Unity adds "_h" and a number to its preference names in the Windows registry:
    // "CampaignProgress_id_42_h123" becomes "CampaignProgress_id_42". Only a suffix at the very
    // end is cut.
    static const QRegularExpression suffix(QStringLiteral("_h\\d+\\z"));
    QString result = name;
    result.remove(suffix);
    return result;
}

// What the sanitising keeps of a name: ASCII letters and digits, "-", "_".
bool isPlayerTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

bool isPlayerIdDigit(QChar c)
{
    // ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The longest sanitised value of a token.
constexpr qsizetype kMaxTokenValue = 80;

QString sanitizeIdentity(const QString &text)
{
    // Cut before replacing, and each character gives exactly one, so the result has at most 80. "a
    // b.c" becomes "a_b_c".
    const QString head = text.left(kMaxTokenValue);
    QString out;
    out.reserve(head.size());
    for (const QChar c : head)
        out += isPlayerTokenCharacter(c) ? c : QChar(u'_');
    return out.isEmpty() ? QStringLiteral("x") : out;
}

// Keeps the first spelling, so a root listed twice in different letter case is handled once.
void appendUnique(QStringList &list, const QString &entry)
{
    for (const QString &existing : std::as_const(list)) {
        if (existing.compare(entry, Qt::CaseInsensitive) == 0)
            return;
    }
    list.append(entry);
}

QStringList normalizedFolderRoots(const QStringList &roots)
{
    QStringList result;
    for (const QString &root : roots) {
        // Blank entries are dropped before cleanAbsolutePath could turn them into a folder to
        // clean.
        if (!root.trimmed().isEmpty())
            appendUnique(result, cleanAbsolutePath(root.trimmed()));
    }
    return result;
}

QStringList normalizedRegistryRoots(const QStringList &roots)
{
    QStringList result;
    for (const QString &root : roots) {
        if (!root.trimmed().isEmpty())
            appendUnique(result, root.trimmed());
    }
    return result;
}

bool existsOrIsLink(const QFileInfo &info)
{
    // exists() follows links and is false for a dangling one, so the second test is what lets such
    // a link be noticed and reported.
    return info.exists() || info.isSymLink();
}

// One root with its link-resolved form, against which real locations are
// compared.
struct Root
{
    QString path;
    // Needed when the root itself is reached through a link: if /data leads to /mnt/d, the real
    // location /mnt/d/x is inside `canonical` but not inside `path`.
    QString canonical;
};

// Cleans one root per cleanRoot call and adds the outcome to the caller's report. It holds
// references to the tokens and the report, so both must outlive it.
class Cleaner
{
public:
    Cleaner(const QStringList &tokens, GameSaveDataCleanupReport &report)
        : m_tokens(tokens)
        , m_report(report)
    {
    }

    void cleanRoot(const QString &rootPath)
    {
        const QFileInfo rootInfo(rootPath);
        // A root that does not exist is normal, for instance when the game never ran, and gives no
        // warning.
        if (!rootInfo.isDir())
            return;
        const Root root{rootPath, rootInfo.canonicalFilePath()};
        if (root.canonical.isEmpty())
            return;
        for (const QString &subfolder : kPlayerSubfolders)
            cleanSubfolder(root, subfolder);
        removeIfEmpty(root, cleanAbsolutePath(root.path + u'/' + kCommonParent));
    }

private:
    void warn(const QString &templ, const QString &path)
    {
        m_report.warnings.append(templ.arg(QDir::toNativeSeparators(path)));
    }

    bool realLocationInside(const QFileInfo &info, const Root &root) const
    {
        // The canonical path has its links resolved and is empty for a missing target, which
        // therefore counts as outside.
        const QString canonical = info.canonicalFilePath();
        return !canonical.isEmpty() && isPathLexicallyInsideRoot(canonical, root.canonical);
    }

    void cleanSubfolder(const Root &root, const QString &subfolder)
    {
        const QString folder = cleanAbsolutePath(root.path + u'/' + subfolder);
        if (!isPathLexicallyInsideRoot(folder, root.path))
            return;
        const QFileInfo info(folder);
        // A missing subfolder is passed over silently; one that exists but fails the checks below
        // is reported.
        if (!existsOrIsLink(info))
            return;
        // A link anywhere below the root (the folder itself or its parent)
        // could lead the walk elsewhere.
        if (!info.isDir() || info.isSymLink() || !isPathInsideRoot(folder, root.path)) {
            warn(QStringLiteral("%1 不是安全的游戏数据目录，已跳过"), folder);
            return;
        }
        if (!realLocationInside(info, root)) {
            warn(QStringLiteral("%1 的实际位置不在游戏数据目录内，已跳过"), folder);
            return;
        }
        // The list is complete before the first deletion, so removing entries cannot disturb the
        // loop. Names are matched at this level only: a matching folder goes with all it holds,
        // whatever the names inside.
        const QFileInfoList entries = QDir(folder).entryInfoList(kAllEntries, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            if (nameMatchesPlayerTokens(entry.fileName(), m_tokens))
                removeEntry(root, entry.filePath());
        }
        removeIfEmpty(root, folder);
    }

    // Repeats the location checks for the single entry, because a sound folder can still hold a
    // link that leads out of the root.
    void removeEntry(const Root &root, const QString &entryPath)
    {
        const QString path = cleanAbsolutePath(entryPath);
        if (!isPathLexicallyInsideRoot(path, root.path))
            return;
        const QFileInfo info(path);
        if (!existsOrIsLink(info))
            return;
        // Tested before isDir(), which follows links and would treat a link to a folder as the
        // folder.
        if (info.isSymLink()) {
            warn(QStringLiteral("%1 是链接，已跳过"), path);
            return;
        }
        if (!realLocationInside(info, root) || !isPathInsideRoot(path, root.path)) {
            warn(QStringLiteral("%1 的实际位置不在游戏数据目录内，已跳过"), path);
            return;
        }

        // Counted before the deletion, while the sizes can still be read, and added to the report
        // only after it succeeded.
        int files = 0;
        qint64 bytes = 0;
        bool removed = false;
        if (info.isDir()) {
            // Links inside are counted and unlinked, never followed.
            QDirIterator it(path, kAllEntries, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo child = it.nextFileInfo();
                // Real folders are not counted. Two files of 10 and 20 bytes and one link give 3
                // files and 30 bytes; an empty folder gives 0.
                if (child.isDir() && !child.isSymLink())
                    continue;
                ++files;
                if (!child.isSymLink())
                    bytes += child.size();
            }
            // Any result other than Removed is treated as a failure, and none of these counts
            // reaches the report.
            removed = removeTreeWithoutFollowingLinks(path) == TreeRemoval::Removed;
        } else {
            files = 1;
            bytes = info.size();
            removed = QFile::remove(path);
        }
        if (!removed) {
            warn(QStringLiteral("%1 删除失败"), path);
            return;
        }
        m_report.filesRemoved += files;
        m_report.bytesRemoved += bytes;
    }

    void removeIfEmpty(const Root &root, const QString &folder)
    {
        if (!isPathInsideRoot(folder, root.path))
            return;
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink())
            return;
        // rmdir itself refuses a folder that is not empty, so a file that appears after the test
        // is not lost. A folder that stays behind gives no warning.
        if (QDir(folder).isEmpty(kAllEntries))
            QDir().rmdir(folder);
    }

    const QStringList &m_tokens;
    GameSaveDataCleanupReport &m_report;
};

void cleanPreferences(const QString &key, const QStringList &tokens, RegistryStore &store,
                      GameSaveDataCleanupReport &report)
{
    QStringList removed;
    // The names are copied out first, so removing values does not change the list being walked.
    const QStringList names = store.valueNames(key);
    for (const QString &name : names) {
        if (matchesPlayerPreferenceKey(name, tokens)) {
            store.removeValue(key, name);
            removed.append(name);
        }
    }
    // With nothing to remove, the store is not synced.
    if (removed.isEmpty())
        return;
    // A failed write drops the changes, so the values show up again below.
    store.sync();
    // Reading the names again is how a failure is noticed: a value counts as removed only when it
    // is gone now. Letter case is ignored, as Windows does for value names.
    const QStringList remaining = store.valueNames(key);
    for (const QString &name : std::as_const(removed)) {
        if (remaining.contains(name, Qt::CaseInsensitive))
            report.warnings.append(QStringLiteral("本地游戏数据或设置 %1 删除失败").arg(withoutHashSuffix(name)));
        else
            ++report.settingsRemoved;
    }
}

QString byteText(qint64 bytes)
{
    // The units are powers of 1024 and tested from the largest down: 1536 gives "1.5 KB" and 1023
    // stays in bytes. Rounding can show 1048575 as "1024.0 KB".
    if (bytes >= 1073741824)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1073741824.0, 0, 'f', 2);
    if (bytes >= 1048576)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
}

} // namespace

QStringList playerIdentityTokens(const QString &userId, const QString &username, const QString &sessionToken)
{
    // User id "42" and name "a b" give "id_42" and "u_a_b". A blank part adds no token; with all
    // three blank the list is empty, no file matches, and only device settings are removed.
    QStringList tokens;
    const auto add = [&tokens](const QString &token) {
        if (!tokens.contains(token))
            tokens.append(token);
    };
    if (!userId.trimmed().isEmpty())
        add(QStringLiteral("id_") + sanitizeIdentity(userId.trimmed()));
    if (!username.trimmed().isEmpty())
        add(QStringLiteral("u_") + sanitizeIdentity(username.trimmed()));
    // Six bytes of the hash give 12 lower-case hexadecimal digits, so the session token itself
    // never appears in the name.
    if (!sessionToken.trimmed().isEmpty())
        add(QStringLiteral("t_")
            + QString::fromLatin1(Sha256::hash(sessionToken.trimmed().toUtf8()).left(6).toHex()));
    return tokens;
}

namespace {

// Every value of one kind of token ("id_", "u_" or "t_") that the game could
// have written at the start of name: a value the sanitising can give (at
// most 80 characters of letters, digits, "-" and "_"; a session token's 12
// hexadecimal digits; an id of digits only where this platform's ids are
// numbers), followed by "_" or by the end of the name.
QStringList possibleTokenOwners(const QString &name, const QString &prefix, bool digitsOnly, qsizetype exactLength)
{
    QStringList owners;
    if (!name.startsWith(prefix))
        return owners;
    const QString value = name.mid(prefix.size());
    // For the prefix "id_", the name "id_42_7_a.png" gives "42" and "42_7", each followed by "_".
    // With digitsOnly the walk ends at the first "_" and gives "42" alone.
    for (qsizetype length = 1; length <= value.size() && length <= kMaxTokenValue; ++length) {
        const QChar last = value.at(length - 1);
        // A longer value would contain this character as well, so the search can end here.
        if (!(digitsOnly ? isPlayerIdDigit(last) : isPlayerTokenCharacter(last)))
            break;
        // Shorter lengths are skipped, not ended, because their characters must still be checked.
        // Zero means that any length will do.
        if (exactLength > 0 && length != exactLength)
            continue;
        // The end is tested first, which keeps at(length) within the text.
        if (length == value.size() || value.at(length) == u'_')
            owners.append(value.left(length));
    }
    return owners;
}

} // namespace

bool nameMatchesPlayerTokens(const QString &name, const QStringList &tokens)
{
    for (const QString &token : tokens) {
        // The token must end where the name ends or a "_" follows, so "id_4" does not match
        // "id_42".
        if (name != token && !(name.size() > token.size() && name.startsWith(token) && name.at(token.size()) == u'_'))
            continue;
        // The name carries this token; it is the player's only when no other
        // account's token of the same kind could stand at its start too:
        // "u_wang_2_world.bin" may be wang's or wang_2's, and stays.
        const qsizetype separator = token.indexOf(u'_');
        // Split at the first underscore, which stays with the prefix: "u_a_b" gives "u_" and
        // "a_b".
        const QString prefix = token.left(separator + 1);
        const QString value = token.mid(separator + 1);
        const bool session = prefix == QLatin1String("t_");
        // When the player's id is a number, other accounts' ids are taken to be numbers too, so
        // "id_42_7" can only belong to 42.
        const bool numericId = prefix == QLatin1String("id_") && !value.isEmpty()
            && std::all_of(value.cbegin(), value.cend(), isPlayerIdDigit);
        // The player's value must be the only reading. "u_wang_world.bin" matches wang, since a
        // dot follows "world", but a folder "u_wang_world" could be wang_world's and stays. A
        // rejected token does not end the loop; the next may still match.
        if (possibleTokenOwners(name, prefix, numericId, session ? value.size() : 0) == QStringList{value})
            return true;
    }
    return false;
}

bool matchesPlayerPreferenceKey(const QString &valueName, const QStringList &tokens)
{
    const QString name = withoutHashSuffix(valueName);
    // Device names and prefixes come before the player's, so no token is looked for in them:
    // "Calder_GameSettings_S3_" goes for any player, "Calder_GameSettings_S2_" only with a
    // matching token.
    if (kDevicePreferenceNames.contains(name))
        return true;
    for (const QString &prefix : kDevicePreferencePrefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    for (const QString &prefix : kPlayerPreferencePrefixes) {
        if (!name.startsWith(prefix))
            continue;
        // Removes one marker at the start: "Calderwick_SceneSave_v2_id_42" leaves "v2_id_42" and
        // then "id_42", where the token can be matched.
        static const QRegularExpression versionMarker(QStringLiteral("\\A(?:[SR]|v)\\d+_"));
        QString rest = name.mid(prefix.size());
        rest.remove(versionMarker);
        // The first prefix that fits decides, and later ones are not tried.
        return nameMatchesPlayerTokens(rest, tokens);
    }
    return false;
}

GameSaveDataCleanupReport cleanupLocalGameData(const LocalGameSaveCleanupRequest &request)
{
    GameSaveDataCleanupReport report;
    const QStringList tokens = playerIdentityTokens(request.userId, request.username, request.sessionToken);

    // The cleaner writes into the same report that cleanPreferences adds to below.
    Cleaner cleaner(tokens, report);
    for (const QString &root : normalizedFolderRoots(request.folderRoots))
        cleaner.cleanRoot(root);

    const QStringList keys = normalizedRegistryRoots(request.registryRoots);
    // Without registry roots no store is created. Otherwise one store serves all the keys.
    if (!keys.isEmpty()) {
        RegistryStore store(request.registryFilePath.isEmpty() ? RegistryStore::defaultFilePath()
                                                               : request.registryFilePath);
        for (const QString &key : keys)
            cleanPreferences(key, tokens, store, report);
    }
    return report;
}

QString gameDataCleanupSummary(const GameSaveDataCleanupReport &report)
{
    QStringList parts;
    // The size is shown only together with a file count, so removed folders that held no files
    // leave no trace in the text.
    if (report.filesRemoved >= 1)
        parts.append(QStringLiteral("本地游戏文件 %1 个（%2）").arg(report.filesRemoved).arg(byteText(report.bytesRemoved)));
    if (report.settingsRemoved > 0)
        parts.append(QStringLiteral("游戏数据和设置 %1 项").arg(report.settingsRemoved));
    QString text = parts.isEmpty() ? QStringLiteral("本机没有找到需要清除的本地游戏数据")
                                   : QStringLiteral("本机已清除 %1").arg(parts.join(QStringLiteral("、")));
    // Follows either sentence, so a run that removed nothing still tells of its warnings. Skipped
    // links are in this number as well as failed deletions.
    if (!report.warnings.isEmpty())
        text += QStringLiteral("；%1 项本地数据未能删除，请退出游戏后重试").arg(report.warnings.size());
    return text;
}

QStringList localGameDataRoots()
{
    // The Windows profile variable comes first, and Qt's home path stands in when it is unset or
    // blank.
    QString home = qEnvironmentVariable("USERPROFILE").trimmed();
    if (home.isEmpty())
        home = QDir::homePath();
    if (home.isEmpty())
        return {};
    // The folder need not exist; cleanRoot passes over a missing one.
    return normalizedFolderRoots({home + QStringLiteral("/AppData/LocalLow/ostrel/PowerKestrafen")});
}

QStringList localGameSettingsRoots()
{
    // Names a key inside the registry store, not a folder, so it belongs in registryRoots of the
    // request.
    return normalizedRegistryRoots({QString(RegistryStore::GamePreferencesKey)});
}
