/*
 * Exercises the local part of a player data reset against throwaway folders and an ini file that
 * stands in for the registry. Table tests first pin down how a user id, name and session token
 * become identity tokens and which file or preference names those tokens claim. The later tests
 * plant files and values, run cleanupLocalGameData on them, then compare both the report and what
 * is left on disk. They share the temporary folder that init replaces before each test, so no test
 * sees another's leftovers. The last tests cover the summary text and the default roots.
 */
#include "install/localgamesavecleanup.h"

#include "platform/registrystore.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QString kKey = QString(RegistryStore::GamePreferencesKey);

// Creates missing parent folders first, so a test can plant a deep path in one call. The result of
// mkpath is not checked because a missing parent makes the open below fail. A size of 0 still
// creates an empty file and returns true, as 0 bytes written equals the 0 asked for.
bool writeFile(const QString &path, qsizetype size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(QByteArray(size, 'x')) == size;
}

} // namespace

class LocalGameSaveCleanupTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and again for each data row. A slot ending in
    // _data fills the table for the slot of the same name without that ending, so the two names
    // must be changed together.
    void init();
    void identityTokens_data();
    void identityTokens();
    void tokenMatching_data();
    void tokenMatching();
    void sessionTokenMatching();
    void preferenceKeys_data();
    void preferenceKeys();
    void removesOnlyThisPlayersFiles();
    void namesSharingABeginningStay();
    void linkedPlayerFolderIsRefused();
    void linkedSubfolderIsRefused();
    void subfolderThatIsAFileIsRefused();
    void missingRootsCountNothing();
    void failedDeleteIsReported();
    void removesPreferenceValues();
    void summary_data();
    void summary();
    void defaultRoots();

private:
    // Root paths are built from m_dir on each call, so this and the two path helpers may be used
    // only after init has run.
    LocalGameSaveCleanupRequest request() const;
    QString root() const { return m_dir->filePath(QStringLiteral("LocalLow/ostrel/PowerKestrafen")); }
    QString registryFile() const { return m_dir->filePath(QStringLiteral("registry.ini")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void LocalGameSaveCleanupTest::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its contents
    // from disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(root()));
}

// Baseline request for player 42, named demo, with one folder root and one registry root. Tests
// that need something else change their own copy. Setting registryFilePath keeps the preference
// part inside the temporary folder.
LocalGameSaveCleanupRequest LocalGameSaveCleanupTest::request() const
{
    LocalGameSaveCleanupRequest r;
    r.folderRoots = {root()};
    r.registryRoots = {kKey};
    r.userId = QStringLiteral("42");
    r.username = QStringLiteral("demo");
    r.registryFilePath = registryFile();
    return r;
}

void LocalGameSaveCleanupTest::identityTokens_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("tokens");

    // Six bytes of the digest give twelve hex digits, so the session token appears in names only
    // as a short hash, not as its text.
    const QString tokenHash = QString::fromLatin1(Sha256::hash("abc").left(6).toHex());
    QTest::newRow("all three") << QStringLiteral(" 42 ") << QStringLiteral("demo") << QStringLiteral(" abc ")
                               << QStringList{QStringLiteral("id_42"), QStringLiteral("u_demo"),
                                              QStringLiteral("t_") + tokenHash};
    // Characters outside the accepted set each turn into one underscore: the dot and the Chinese
    // letter in this name both do, giving a_b_. Different names can therefore end up with the same
    // token, which is why matching has to be careful with underscores.
    QTest::newRow("dot and non-ascii") << QString() << QStringLiteral("a.b电") << QString()
                                       << QStringList{QStringLiteral("u_a_b_")};
    // The limit of 80 applies to the name without its prefix, so the whole token is 82 characters
    // long.
    QTest::newRow("cut to 80") << QString() << QString(100, u'n') << QString()
                               << QStringList{QStringLiteral("u_") + QString(80, u'n')};
    // A blank input yields no token at all. A bare "id_" or "u_" would otherwise claim the files
    // of other players.
    QTest::newRow("empty inputs") << QStringLiteral("  ") << QString() << QString() << QStringList();
}

void LocalGameSaveCleanupTest::identityTokens()
{
    QFETCH(QString, userId);
    QFETCH(QString, username);
    QFETCH(QString, token);
    const QStringList tokens = playerIdentityTokens(userId, username, token);
    QTEST(tokens, "tokens");
    // The session token comes last in the list, after the id and name tokens. Its length is the
    // two characters of "t_" plus twelve hex digits.
    if (!token.trimmed().isEmpty())
        QCOMPARE(tokens.last().size(), 2 + 12);
}

// A name matches when it equals a token or continues it after an underscore, unless that
// continuation could equally belong to another account. The rows below mark where the line is
// drawn, and a doubtful name counts as no match, since a wrong match would delete someone else's
// save.
void LocalGameSaveCleanupTest::tokenMatching_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    const QString session = QStringLiteral("t_") + QString::fromLatin1(Sha256::hash("abc").left(6).toHex());
    const auto row = [](const char *label, const char *id, const QString &user, const QString &name, bool matches) {
        QTest::newRow(label) << QString::fromLatin1(id) << user << name << matches;
    };
    row("id token", "12", "demo", "id_12", true);
    row("id token and more", "12", "demo", "id_12_slot1", true);
    // A numeric id cannot contain an underscore, so whatever follows "id_12_" cannot be part of a
    // longer id and further underscores are harmless.
    row("id token, more with an underscore", "12", "demo", "id_12_7_slot1", true);
    // A plain prefix test would accept this, because "id_123" begins with "id_12". The next
    // character has to be an underscore or the end of the name.
    row("longer id", "12", "demo", "id_123", false);
    row("other case", "12", "demo", "ID_12", false);
    row("name token", "12", "demo", "u_demo_world.bin", true);
    row("name token alone", "12", "demo", "u_demo", true);
    row("name token, dash after it", "12", "demo", "u_demo-2_world.bin", false);
    // Another account's name could continue this one's past the "_".
    row("wang, wang_2's world", "", "wang", "u_wang_2_world.bin", false);
    // What follows "u_wang_" is just "2", which could finish the name wang_2. The row after this
    // one has "world.bin" there, and its dot cannot come from an account name, because dots are
    // replaced when a token is made.
    row("wang, the folder named after wang_2", "", "wang", "u_wang_2", false);
    row("wang, own world", "", "wang", "u_wang_world.bin", true);
    // ... or be the shorter part before it.
    row("wang_2, a world wang may own", "", "wang_2", "u_wang_2_world.bin", false);
    // The dot in li.na becomes an underscore, so the token is "u_li_na" and looks just like the
    // name li followed by a file called na. A name token with an underscore inside is therefore
    // ambiguous even for a simple remainder, as the next row shows.
    row("li.na, her sister's photo", "", "li.na", "u_li_na_sister_1.jpg", false);
    row("li.na, a photo li may own", "", "li.na", "u_li_na_1.jpg", false);
    // Two replaced letters give "u_" and two underscores. The file has five underscores in a row,
    // which also fits three replaced letters plus the separator, so it is not claimed for the
    // shorter name.
    row("two Chinese letters, a three-letter name's save", "", QStringLiteral("王五"), "u_____save.bin", false);
    row("three Chinese letters, a save a shorter name may own", "", QStringLiteral("王小五"), "u_____save.bin",
        false);
    // No name token exceeds 80 characters after its prefix, so a token of full length cannot be
    // the beginning of a longer one. The extra underscores in "_x_y" are then no reason to refuse.
    row("a name of 80 characters, cut", "", QString(100, u'n'), QStringLiteral("u_") + QString(80, u'n') + "_x_y", true);
    // Ids that are not numbers may hold "_" too.
    row("id with a letter, more with an underscore", "ab_c", "", "id_ab_c_1", false);
    row("id with a letter, its own file", "abc", "", "id_abc_slot.bin", true);
    // Without a dot, the "1" may be the end of another id. The row above is accepted because
    // "slot.bin" has a dot.
    row("id with a letter, a file of the id abc_1", "abc", "", "id_abc_1", false);
}

void LocalGameSaveCleanupTest::tokenMatching()
{
    QFETCH(QString, userId);
    QFETCH(QString, username);
    QFETCH(QString, name);
    QTEST(nameMatchesPlayerTokens(name, playerIdentityTokens(userId, username, {})), "matches");
}

// A hashed session token has a fixed length and holds only hex digits after its prefix, so several
// underscores may follow it. A further digit directly after it still breaks the match.
void LocalGameSaveCleanupTest::sessionTokenMatching()
{
    const QStringList tokens = playerIdentityTokens({}, {}, QStringLiteral("abc"));
    const QString token = tokens.value(0);
    QVERIFY(nameMatchesPlayerTokens(token, tokens));
    QVERIFY(nameMatchesPlayerTokens(token + QStringLiteral("_a_b.bin"), tokens));
    QVERIFY(!nameMatchesPlayerTokens(token + QStringLiteral("0_a.bin"), tokens));
}

// Preference names carry the identity token in the middle, behind a marker such as S3, v2 or R12,
// and often end in "_h" and digits. Names tied to the device rather than to a player are removed
// as well, some by whole name and some by prefix.
void LocalGameSaveCleanupTest::preferenceKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("own scene save") << QStringLiteral("Calderwick_SceneSave_S3_id_42_slot1_h123456") << true;
    // The token is compared up to its underscore here too, so player 42 does not claim the value
    // of player 421.
    QTest::newRow("other player's scene save") << QStringLiteral("Calderwick_SceneSave_S3_id_421_slot1_h99") << false;
    QTest::newRow("own, no marker") << QStringLiteral("CampaignProgress_id_42") << true;
    QTest::newRow("own, v marker") << QStringLiteral("calder_platform_msg_store_v1_v2_u_demo_h1") << true;
    QTest::newRow("own, R marker") << QStringLiteral("Calderwick_RoleProfiles_R12_id_42") << true;
    QTest::newRow("graphics quality with hash") << QStringLiteral("UnityGraphicsQuality_h1234") << true;
    QTest::newRow("screen manager") << QStringLiteral("Screenmanager Resolution Width_h182942802") << true;
    QTest::newRow("device prefix") << QStringLiteral("Calder_GameSettings_S3_volume") << true;
    // Sharing the Calder_GameSettings beginning with the row above is not enough: this name holds
    // the id of player 7 and has to stay.
    QTest::newRow("per-player S2 of another") << QStringLiteral("Calder_GameSettings_S2_id_7_h5") << false;
    QTest::newRow("device name needs whole name") << QStringLiteral("UnitySelectMonitorX") << false;
    QTest::newRow("unknown") << QStringLiteral("SomethingElse") << false;
}

void LocalGameSaveCleanupTest::preferenceKeys()
{
    QFETCH(QString, name);
    QTEST(matchesPlayerPreferenceKey(name, playerIdentityTokens(QStringLiteral("42"), QStringLiteral("demo"), {})),
          "removed");
}

void LocalGameSaveCleanupTest::removesOnlyThisPlayersFiles()
{
    const QString r = root();
    QVERIFY(writeFile(r + "/Calderwick/TerrainBlobs/id_42_world.bin", 1000));
    QVERIFY(writeFile(r + "/Calderwick/TerrainBlobs/id_421_world.bin", 10));
    QVERIFY(writeFile(r + "/Calderwick/SceneSaveThumbnails/u_demo/a.png", 24));
    // An empty hidden file in a nested folder checks that the removal of a player folder reaches
    // dotfiles and deeper levels. It adds one to the file count and nothing to the bytes.
    QVERIFY(writeFile(r + "/Calderwick/SceneSaveThumbnails/u_demo/deep/.hidden", 0));
    QVERIFY(writeFile(r + "/TerrainWorlds/id_42", 1));
    QVERIFY(writeFile(r + "/InspectionDrone/Photos/id_42_1.jpg", 3));
    QVERIFY(writeFile(r + "/InspectionRobot/Photos/shared.jpg", 5));
    QVERIFY(writeFile(r + "/Player.log", 7));
    QVERIFY(writeFile(r + "/Calderwick/id_42_outside_the_subfolders", 9));

    const GameSaveDataCleanupReport report = cleanupLocalGameData(request());

    QVERIFY2(report.warnings.isEmpty(), qPrintable(report.warnings.join(u'\n')));
    // Counts the world file, both files under u_demo, the TerrainWorlds entry and the drone photo.
    // The removed folders themselves are not counted.
    QCOMPARE(report.filesRemoved, 5);
    QCOMPARE(report.bytesRemoved, qint64(1000 + 24 + 0 + 1 + 3));
    QVERIFY(!QFileInfo::exists(r + "/Calderwick/TerrainBlobs/id_42_world.bin"));
    QVERIFY(QFileInfo::exists(r + "/Calderwick/TerrainBlobs/id_421_world.bin"));
    // Its only entry was the u_demo folder, so it was left empty and removed. TerrainBlobs stays
    // because player 421 still has a file in it.
    QVERIFY(!QFileInfo::exists(r + "/Calderwick/SceneSaveThumbnails"));
    // Emptied subfolders go, their parents outside the table stay.
    QVERIFY(!QFileInfo::exists(r + "/TerrainWorlds"));
    QVERIFY(!QFileInfo::exists(r + "/InspectionDrone/Photos"));
    QVERIFY(QFileInfo(r + "/InspectionDrone").isDir());
    QVERIFY(QFileInfo::exists(r + "/InspectionRobot/Photos/shared.jpg"));
    QVERIFY(QFileInfo::exists(r + "/Player.log"));
    QVERIFY(QFileInfo::exists(r + "/Calderwick/id_42_outside_the_subfolders"));

    // Once nothing else is left, the common parent goes as well.
    QVERIFY(QFile::remove(r + "/Calderwick/id_42_outside_the_subfolders"));
    QVERIFY(QFile::remove(r + "/Calderwick/TerrainBlobs/id_421_world.bin"));
    // TerrainBlobs is now empty without this run deleting a file from it. Pruning must not depend
    // on the file count, which is why 0 files and a vanished parent are expected together.
    const GameSaveDataCleanupReport second = cleanupLocalGameData(request());
    QCOMPARE(second.filesRemoved, 0);
    QVERIFY(!QFileInfo::exists(r + "/Calderwick"));
}

// Files of accounts whose names share a beginning lie side by side: a reset
// takes only what its name ties to this player alone, and a preference of
// another account stays as well.
void LocalGameSaveCleanupTest::namesSharingABeginningStay()
{
    const QString r = root();
    const QString blobs = r + "/Calderwick/TerrainBlobs/";
    for (const char *name : {"u_wang_world.bin", "u_wang_2_world.bin", "u_wang_2", "u_li_na_sister_1.jpg",
                             "id_42_world.bin", "id_421_world.bin", "u______save.bin"})
        QVERIFY(writeFile(blobs + name, 10));
    QVERIFY(writeFile(r + "/TerrainWorlds/u_wang/world.bin", 4));
    {
        // The inner scope ends this store before the cleanup opens the same file. The checked sync
        // makes sure the values have reached the disk by then.
        RegistryStore store(registryFile());
        store.setValue(kKey, QStringLiteral("Calderwick_SceneSave_S3_id_42_slot1_h1"), 1);
        store.setValue(kKey, QStringLiteral("Calderwick_SceneSave_S3_u_wang_2_slot1_h2"), 2);
        // "wang_slot1" could be an account of its own.
        store.setValue(kKey, QStringLiteral("Calderwick_SceneSave_S3_u_wang_slot1_h3"), 3);
        QVERIFY(store.sync());
    }
    // The local variable hides the member function of the same name, even within its own
    // initializer, so the call needs this->.
    LocalGameSaveCleanupRequest request = this->request();
    request.username = QStringLiteral("wang");

    const GameSaveDataCleanupReport report = cleanupLocalGameData(request);

    QVERIFY(report.isClean());
    // The three are u_wang_world.bin and id_42_world.bin among the blobs, and world.bin inside the
    // u_wang folder. Id and name are both used, so a file needs to match only one of them.
    QCOMPARE(report.filesRemoved, 3);
    QCOMPARE(report.settingsRemoved, 1);
    QCOMPARE(QDir(blobs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"id_421_world.bin", "u______save.bin", "u_li_na_sister_1.jpg", "u_wang_2",
                          "u_wang_2_world.bin"}));
    QVERIFY(!QFileInfo::exists(r + "/TerrainWorlds"));
    RegistryStore after(registryFile());
    QCOMPARE(after.valueNames(kKey), (QStringList{QStringLiteral("Calderwick_SceneSave_S3_u_wang_2_slot1_h2"),
                                                  QStringLiteral("Calderwick_SceneSave_S3_u_wang_slot1_h3")}));
}

// A player folder that is a link could lead the recursive removal out of the game's data. The link
// is neither followed nor deleted, and the warning keeps the report from counting as clean.
void LocalGameSaveCleanupTest::linkedPlayerFolderIsRefused()
{
    const QString outside = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeFile(outside + "/precious.bin", 4));
    QVERIFY(QDir().mkpath(root() + "/TerrainWorlds"));
    const QString link = root() + "/TerrainWorlds/id_42";
    QVERIFY(QFile::link(outside, link));

    const GameSaveDataCleanupReport report = cleanupLocalGameData(request());

    QCOMPARE(report.warnings, QStringList{QStringLiteral("%1 是链接，已跳过").arg(QDir::toNativeSeparators(link))});
    QCOMPARE(report.filesRemoved, 0);
    QVERIFY(QFileInfo::exists(outside + "/precious.bin"));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(!report.isClean());
}

// Here the link is the subfolder that would be searched, and the name inside it does match player
// 42. The refusal has to come before the entries are listed, or the file outside would be deleted.
void LocalGameSaveCleanupTest::linkedSubfolderIsRefused()
{
    const QString outside = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeFile(outside + "/id_42_world.bin", 4));
    QVERIFY(QDir().mkpath(root() + "/Calderwick"));
    const QString link = root() + "/Calderwick/TerrainBlobs";
    QVERIFY(QFile::link(outside, link));

    const GameSaveDataCleanupReport report = cleanupLocalGameData(request());

    QCOMPARE(report.warnings,
             QStringList{QStringLiteral("%1 不是安全的游戏数据目录，已跳过").arg(QDir::toNativeSeparators(link))});
    QVERIFY(QFileInfo::exists(outside + "/id_42_world.bin"));
}

void LocalGameSaveCleanupTest::subfolderThatIsAFileIsRefused()
{
    QVERIFY(writeFile(root() + "/TerrainWorlds", 3));
    const GameSaveDataCleanupReport report = cleanupLocalGameData(request());
    QCOMPARE(report.warnings.size(), 1);
    QVERIFY(report.warnings.first().endsWith(QStringLiteral("不是安全的游戏数据目录，已跳过")));
    QVERIFY(QFileInfo::exists(root() + "/TerrainWorlds"));
}

// A root that does not exist and a root of blanks are both passed over without a warning, since a
// player may never have started the game here. No registry file was written either, so both counts
// stay 0.
void LocalGameSaveCleanupTest::missingRootsCountNothing()
{
    LocalGameSaveCleanupRequest r = request();
    r.folderRoots = {m_dir->filePath(QStringLiteral("missing")), QStringLiteral("  ")};
    const GameSaveDataCleanupReport report = cleanupLocalGameData(r);
    QVERIFY(report.isClean());
    QCOMPARE(report.filesRemoved, 0);
    QCOMPARE(report.settingsRemoved, 0);
    QCOMPARE(gameDataCleanupSummary(report), QStringLiteral("本机没有找到需要清除的本地游戏数据"));
}

void LocalGameSaveCleanupTest::failedDeleteIsReported()
{
    if (::geteuid() == 0)
        QSKIP("a folder's permissions do not stop the superuser");
    const QString folder = root() + "/TerrainWorlds";
    QVERIFY(writeFile(folder + "/id_42", 5));
    // On Unix, deleting a file needs write permission on its folder, not on the file, so taking it
    // from the folder makes the removal fail.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const GameSaveDataCleanupReport report = cleanupLocalGameData(request());
    // Restored before the comparisons, because a failed comparison returns at once and would leave
    // a folder that QTemporaryDir cannot empty.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(report.warnings,
             QStringList{QStringLiteral("%1 删除失败").arg(QDir::toNativeSeparators(folder + "/id_42"))});
    QCOMPARE(report.filesRemoved, 0);
    QVERIFY(gameDataCleanupSummary(report).endsWith(QStringLiteral("；1 项本地数据未能删除，请退出游戏后重试")));
}

void LocalGameSaveCleanupTest::removesPreferenceValues()
{
    {
        RegistryStore store(registryFile());
        store.setValue(kKey, QStringLiteral("Calderwick_SceneSave_S3_id_42_slot1_h123456"), QStringLiteral("a"));
        store.setValue(kKey, QStringLiteral("Calderwick_SceneSave_S3_id_421_slot1_h99"), QStringLiteral("b"));
        store.setValue(kKey, QStringLiteral("UnityGraphicsQuality_h1"), 3);
        store.setValue(kKey, QStringLiteral("Screenmanager Is Fullscreen mode_h3630240806"), 1);
        store.setValue(RegistryStore::LauncherKey, QStringLiteral("AutoCheckUpdates"), true);
        store.setValue(RegistryStore::LauncherKey, QStringLiteral("UnityGraphicsQuality"), 1);
        QVERIFY(store.sync());
    }
    LocalGameSaveCleanupRequest r = request();
    r.folderRoots.clear();
    // The second root differs in case and has blanks around it. It must neither cause a warning
    // nor raise the count above the three matching values.
    r.registryRoots = {kKey, QStringLiteral(" hkey_current_user\\software\\ostrel\\powerkestrafen ")};
    const GameSaveDataCleanupReport report = cleanupLocalGameData(r);

    QVERIFY(report.isClean());
    QCOMPARE(report.settingsRemoved, 3);
    RegistryStore after(registryFile());
    QCOMPARE(after.valueNames(kKey), QStringList{QStringLiteral("Calderwick_SceneSave_S3_id_421_slot1_h99")});
    // Another key is outside the root even for a device-level name.
    QCOMPARE(after.valueNames(RegistryStore::LauncherKey).size(), 2);
    QCOMPARE(gameDataCleanupSummary(report), QStringLiteral("本机已清除 游戏数据和设置 3 项"));
}

// Rows sit on both sides of the step from bytes to KB, which divides by 1024. A part with a count
// of 0 is left out of the sentence, and the warning count is added at the end even when nothing
// was removed.
void LocalGameSaveCleanupTest::summary_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("settings");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("text");
    QTest::newRow("1023 bytes") << 1 << 0 << qint64(1023) << 0 << QStringLiteral("本机已清除 本地游戏文件 1 个（1023 字节）");
    QTest::newRow("1024 bytes") << 2 << 0 << qint64(1024) << 0 << QStringLiteral("本机已清除 本地游戏文件 2 个（1.0 KB）");
    QTest::newRow("megabytes") << 3 << 4 << qint64(1572864) << 0
                               << QStringLiteral("本机已清除 本地游戏文件 3 个（1.5 MB）、游戏数据和设置 4 项");
    // The qint64 conversion has to come before the multiplication: three times 1073741824 is
    // 3221225472, more than a 32-bit int holds. GB values show two decimals, smaller units one.
    QTest::newRow("gigabytes") << 1 << 0 << qint64(1073741824) * 3 / 2 << 0
                               << QStringLiteral("本机已清除 本地游戏文件 1 个（1.50 GB）");
    QTest::newRow("nothing, with warnings") << 0 << 0 << qint64(0) << 2
                                            << QStringLiteral("本机没有找到需要清除的本地游戏数据；2 项本地数据未能删除，请退出游戏后重试");
}

void LocalGameSaveCleanupTest::summary()
{
    QFETCH(int, files);
    QFETCH(int, settings);
    QFETCH(qint64, bytes);
    QFETCH(int, warnings);
    GameSaveDataCleanupReport report;
    report.filesRemoved = files;
    report.settingsRemoved = settings;
    report.bytesRemoved = bytes;
    for (int i = 0; i < warnings; ++i)
        report.warnings.append(QStringLiteral("w"));
    QTEST(gameDataCleanupSummary(report), "text");
}

void LocalGameSaveCleanupTest::defaultRoots()
{
    // The variable belongs to the whole process, so it is put back right after the call and before
    // a comparison can end the test early. A null value means it was not set, and then it is unset
    // again instead of being left empty.
    const QByteArray saved = qgetenv("USERPROFILE");
    qputenv("USERPROFILE", m_dir->path().toUtf8() + "/profile/");
    const QStringList roots = localGameDataRoots();
    if (saved.isNull())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", saved);
    QCOMPARE(roots, QStringList{m_dir->path() + QStringLiteral("/profile/AppData/LocalLow/ostrel/PowerKestrafen")});
    QCOMPARE(localGameSettingsRoots(), QStringList{kKey});
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(LocalGameSaveCleanupTest)
#include "tst_localgamesavecleanup.moc"
