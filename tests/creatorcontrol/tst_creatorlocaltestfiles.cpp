// The file side of the creator local test: the path and identity rules, the
// game version check, staging a built package into the game's test folder
// (and keeping the previous copy on every failure), and verifying the
// installed copy before a game start, including a copy changed on disk.
#include "../creatortemplates/templatefixtures.h"
#include "controller/creatorlocaltestfiles.h"
#include "creator/creatorfiles.h"
#include "creator/creatorprojectcreation.h"
#include "creator/creatorprojectfiles.h"
#include "creator/devicetemplatecatalog.h"
#include "creator/modcreatorservice.h"
#include "tests/support/glbfixturebuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Exercises the staging and verifying functions on real files in temporary folders. One project is
// created and built into a package at the start, and the staging tests read that same package,
// while each of them makes its own small game folder. Staging returns a result with the installed
// path, mod id and SHA-256, and the snapshot tests pass these on to the verification, so a copy
// must be staged before it can be verified. Refusals are compared by error code, so the table rows
// also fix which check answers for which fault.
const QString kCreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");
const QString kPrefix = QStringLiteral("com.abcd.");

// Gives a marker text for a file that cannot be opened, so a missing file differs from an empty
// one and shows up clearly in a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates missing parent folders and replaces the whole content, which lets a test overwrite a
// version marker or an installed copy in place. The file closes when the function returns, so the
// next reader sees all bytes.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QJsonObject portEntry(const QString &key, const QString &anchor)
{
    return QJsonObject{{"portKey", key}, {"anchorPath", anchor}, {"voltageKv", 110}, {"portKind", 0}, {"enabled", true}};
}

// A created project with a model and ports, and its package built.
QString buildPackage(const QString &root)
{
    CreatorProjectRequest request;
    request.projectsRoot = root;
    request.creatorId = kCreatorId;
    request.creatorNamespace = "abcd";
    request.policyVersion = "mod-policy-2";
    request.minimumGameVersion = CreatorMinimumGameVersion;
    request.modId = "com.abcd.lamp";
    request.displayName = "路灯断路器";
    request.version = "1.0.0";
    request.deviceKind = "CircuitBreaker";
    request.categoryId = "CircuitBreaker";
    request.categoryCatalog = loadDeviceTemplateCatalog().entries;
    // The project has to exist before the model is written, because the writes below go into its
    // workspace and patch the JSON files created with it.
    const QString workspace = ModCreatorService::createProject(request).projectPath;
    GlbFixtureBuilder glb;
    const int body = glb.addNode("Breaker", glb.addBoxMesh(1, 2, 1));
    const int in = glb.addNode("TerminalIn");
    const int out = glb.addNode("TerminalOut");
    // Both terminals hang below the body node, which gives the anchor paths "Breaker/TerminalIn"
    // and "Breaker/TerminalOut" used for the ports. Renaming or moving a node means changing those
    // paths too.
    glb.addChild(body, in);
    glb.addChild(body, out);
    const QByteArray model = glb.build();
    writeBytes(workspace + "/models/device.glb", model);
    const QString project = workspace + "/creator.project.json";
    // The integrity record is made from the same bytes that were written as device.glb. If the
    // model changes, its hash and size have to be recorded again before the build.
    writeWorkspaceJsonFile(project, TemplateFixtures::patched(readJsonObjectFile(project, 1048576), "modelIntegrity",
                                                               makeModelIntegrityRecord(sha256Hex(model), model.size())));
    const QString profile = workspace + "/devices/device.device.json";
    writeWorkspaceJsonFile(profile, TemplateFixtures::patched(readJsonObjectFile(profile, 1048576), "ports",
                                                               QJsonArray{portEntry("in", "Breaker/TerminalIn"),
                                                                          portEntry("out", "Breaker/TerminalOut")}));
    const CreatorPackageInspection built = ModCreatorService::buildSourcePackage(workspace);
    // Only logs the reason. The failure itself surfaces in initTestCase(), which requires a
    // package path that is not empty.
    if (!built.valid)
        qWarning("build failed: %s", qPrintable(built.error));
    return built.packagePath;
}

// A game folder with its program and the installed version marker.
QString makeGame(const QString &folder, const QByteArray &version = "1.2.0")
{
    // The program's content does not matter to these tests, but its presence does: the "noprogram"
    // row removes it. The version marker holds plain version text despite its .dll name, and the
    // default 1.2.0 is above the 1.1.29 that the package asks for.
    writeBytes(folder + "/PowerKestrafen.exe", "game");
    writeBytes(folder + "/versions/PowerKestrafen_versions.dll", version);
    return folder;
}

} // namespace

// The workspace and package are built once and shared, so a test must leave both as it found them.
// m_dir owns them on disk and removes them at the end.
class tst_CreatorLocalTestFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pathRules_data();
    void pathRules();
    void identityRules();
    void gameVersion_data();
    void gameVersion();

    void stagesACheckedCopy();
    void stagingRefusals_data();
    void stagingRefusals();
    void cancelledBeforeCommitKeepsThePreviousCopy();
    void toolsModeNeedsNoGame();

    void snapshotOfTheInstalledCopy();
    void snapshotNoticesAChangedCopy();

private:
    QTemporaryDir m_dir;
    QString m_workspace;
    QString m_package;
};

void tst_CreatorLocalTestFiles::initTestCase()
{
    // The catalogue is checked first because buildPackage() takes its categories from it; a load
    // failure is then reported with its own message, not as a failed build.
    QVERIFY2(loadDeviceTemplateCatalog().ok, qPrintable(loadDeviceTemplateCatalog().message));
    m_package = buildPackage(m_dir.filePath("projects"));
    QVERIFY(!m_package.isEmpty());
    m_workspace = QFileInfo(QFileInfo(m_package).path()).path();
}

// Covers Windows drive paths and paths from the root. The refused forms include names Windows
// reserves or alters: device names count in any letter case and with a suffix, as in lpt1.txt, and
// a folder name may not end in a dot or blank.
void tst_CreatorLocalTestFiles::pathRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("drive path") << "C:/Games/Kestrafen" << true;
    QTest::newRow("drive path with backslashes") << "C:\\Games\\Kestrafen" << true;
    QTest::newRow("root path") << "/opt/games/kestrafen" << true;
    QTest::newRow("drive root alone") << "C:/" << false;
    QTest::newRow("network share") << "//server/share/game" << false;
    QTest::newRow("relative") << "games/kestrafen" << false;
    QTest::newRow("device name") << "C:/Games/CON/x" << false;
    QTest::newRow("device name with suffix") << "C:/Games/lpt1.txt" << false;
    QTest::newRow("trailing dot") << "C:/Games./x" << false;
    QTest::newRow("trailing blank") << "C:/Games /x" << false;
    QTest::newRow("surrounding blank") << " C:/Games" << false;
    // 3 + 1022 = 1025 characters, one more than allowed.
    QTest::newRow("over 1024") << "C:/" + QString(1022, 'a') << false;
}

void tst_CreatorLocalTestFiles::pathRules()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    // The preset text shows whether the function wrote its output: a refused path must leave it
    // alone, and an accepted one must replace it.
    QString out = QStringLiteral("kept");
    QCOMPARE(normalizeLocalTestPath(path, out), accepted);
    QCOMPARE(out == QLatin1String("kept"), !accepted);
}

// Identities are compared strictly. The creator id must be lower case, the three-letter namespace
// "abc" is refused where "abcd" passes, and a mod id needs the exact prefix plus a non-empty name,
// without an empty part as in "com.abcd..lamp".
void tst_CreatorLocalTestFiles::identityRules()
{
    QVERIFY(isValidCreatorIdentity(kCreatorId, kPrefix));
    QVERIFY(!isValidCreatorIdentity(kCreatorId.toUpper(), kPrefix));
    QVERIFY(!isValidCreatorIdentity(kCreatorId, "com.abc."));
    QVERIFY(isValidLocalTestModId("com.abcd.lamp", kPrefix));
    QVERIFY(!isValidLocalTestModId("com.abcd.", kPrefix));
    QVERIFY(!isValidLocalTestModId("com.abcd..lamp", kPrefix));
    QVERIFY(!isValidLocalTestModId("com.other.lamp", kPrefix));
    QVERIFY(!isValidLocalTestModId("COM.abcd.lamp", kPrefix));
}

void tst_CreatorLocalTestFiles::gameVersion_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("message");
    const QString cannotConfirm = QStringLiteral("无法从当前配套游戏目录确认安装版本，请先更新或重新安装游戏");
    // Parts are compared as numbers: 10 is above 9, although as text "1.10.0" sorts before
    // "1.9.9". The line break at the end of the marker is ignored.
    QTest::newRow("newer by number") << QByteArray("1.10.0\n") << "1.9.9" << "";
    QTest::newRow("same") << QByteArray("1.1.29") << "1.1.29" << "";
    QTest::newRow("older") << QByteArray("1.1.28") << "1.1.29"
                           << "本地测试需要游戏 1.1.29，当前安装版本为 1.1.28，请先更新游戏";
    // A marker of blanks and an empty one get different messages: blanks are reported as an
    // unknown installed version, an empty file as a missing or invalid marker.
    QTest::newRow("blank marker") << QByteArray("   ") << "1.1.29"
                                  << "本地测试需要游戏 1.1.29，当前安装版本为 未知，请先更新游戏";
    QTest::newRow("empty marker") << QByteArray() << "1.1.29" << "当前游戏版本标记缺失或无效，请先更新或重新安装游戏";
    // The installed 1.2.0 would be new enough here. The refusal comes from the minimum, which must
    // be three numbers without leading zeros.
    QTest::newRow("minimum with a leading zero") << QByteArray("1.2.0") << "1.01.0" << cannotConfirm;
    QTest::newRow("minimum of two numbers") << QByteArray("1.2.0") << "1.2" << cannotConfirm;
}

void tst_CreatorLocalTestFiles::gameVersion()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, minimum);
    QFETCH(QString, message);
    QTemporaryDir game;
    makeGame(game.path(), marker);
    HeldPathSet held;
    const CreatorLocalTestResult result = checkCreatorLocalTestGameVersion(game.path(), minimum, held);
    // An empty message column stands for an accepted version. All refusals share one error code,
    // so the message is what tells them apart.
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.message, message);
    if (!result.ok)
        QCOMPARE(result.errorCode, QStringLiteral("creator_local_test_game_incompatible"));
}

void tst_CreatorLocalTestFiles::stagesACheckedCopy()
{
    QTemporaryDir game;
    makeGame(game.path());
    CreatorLocalTestStageRequest request{game.path(), m_workspace, m_package, kCreatorId, kPrefix, false, {}};
    const CreatorLocalTestResult result = stageCreatorLocalTest(request);
    QVERIFY2(result.ok, qPrintable(result.message));
    // The path is made from the creator id and mod id with a fixed file name, so staging the same
    // mod again replaces the earlier copy instead of adding one.
    const QString expected = game.path() + "/PowerKestrafenData/CreatorTests/" + kCreatorId + "/com.abcd.lamp/source.kstfmodsrc";
    QCOMPARE(result.installedPath, expected);
    QCOMPARE(readAll(expected), readAll(m_package));
    QCOMPARE(result.modId, QStringLiteral("com.abcd.lamp"));
    // Comes from the package, which was created with CreatorMinimumGameVersion. If that constant
    // is raised, this text and the versions in the other tests have to follow.
    QCOMPARE(result.minimumGameVersion, QStringLiteral("1.1.29"));
    QCOMPARE(result.bytes, QFileInfo(m_package).size());
}

// The setup word selects the branch in stagingRefusals() that spoils one thing. A word without a
// branch would leave the request valid, and the row would fail because staging succeeds.
void tst_CreatorLocalTestFiles::stagingRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("code");
    QTest::newRow("bad identity") << "identity" << "creator_local_test_identity_invalid";
    QTest::newRow("relative game path") << "relative" << "creator_local_test_path_invalid";
    QTest::newRow("missing game folder") << "nogame" << "creator_local_test_game_path_unavailable";
    QTest::newRow("no game program") << "noprogram" << "creator_local_test_game_executable_unavailable";
    QTest::newRow("package outside releases") << "outside" << "creator_local_test_source_outside_project";
    QTest::newRow("package with a second name") << "hardlink" << "creator_local_test_source_unavailable";
    QTest::newRow("game too old") << "oldgame" << "creator_local_test_game_incompatible";
    QTest::newRow("destination is a folder") << "folder" << "creator_local_test_path_invalid";
    QTest::newRow("foreign namespace") << "foreign" << "creator_local_test_ownership_mismatch";
}

void tst_CreatorLocalTestFiles::stagingRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, code);
    QTemporaryDir game;
    // 1.0.0 is below the 1.1.29 the package needs; the other rows use a version that passes, so
    // they are refused for their own reason.
    makeGame(game.path(), setup == "oldgame" ? "1.0.0" : "1.2.0");
    QTemporaryDir copy;
    CreatorLocalTestStageRequest request{game.path(), m_workspace, m_package, kCreatorId, kPrefix, false, {}};
    const QString destination = game.path() + "/PowerKestrafenData/CreatorTests/" + kCreatorId + "/com.abcd.lamp/source.kstfmodsrc";
    if (setup == "identity")
        request.creatorId = "not-a-uuid";
    else if (setup == "relative")
        request.targetRoot = "game";
    else if (setup == "nogame")
        request.targetRoot = game.filePath("missing");
    else if (setup == "noprogram")
        QVERIFY(QFile::remove(game.filePath("PowerKestrafen.exe")));
    else if (setup == "outside") {
        // The same bytes one folder deeper, still inside the project. The package must lie
        // directly in releases, so only its place causes the refusal.
        request.packagePath = m_workspace + "/releases/nested/com.abcd.lamp-1.0.0.kstfmodsrc";
        writeBytes(request.packagePath, readAll(m_package));
    } else if (setup == "hardlink") {
        // A second hard link raises the link count of the shared package without touching its
        // content. Hard links cannot cross file systems, so both temporary folders have to be on
        // the same one.
        QVERIFY(::link(QFile::encodeName(m_package).constData(), QFile::encodeName(copy.filePath("second")).constData()) == 0);
    } else if (setup == "folder")
        QVERIFY(QDir().mkpath(destination));
    else if (setup == "foreign")
        request.modIdPrefix = "com.wxyz.";

    // In the "foreign" row the prefix com.wxyz. is well formed, so the identity check passes and
    // the refusal comes from the package's own id, com.abcd.lamp, not lying under it.
    const CreatorLocalTestResult result = stageCreatorLocalTest(request);
    QVERIFY(!result.ok);
    QCOMPARE(result.errorCode, code);
    QVERIFY(!result.message.isEmpty());
    // The "folder" row made the destination itself; in the other rows a refusal must leave nothing
    // there.
    if (setup != "folder")
        QVERIFY(!QFileInfo::exists(destination));
    // Gives the shared package a single name again, since staging refuses it otherwise and later
    // tests use it.
    if (setup == "hardlink")
        QVERIFY(QFile::remove(copy.filePath("second")));
}

void tst_CreatorLocalTestFiles::cancelledBeforeCommitKeepsThePreviousCopy()
{
    QTemporaryDir game;
    makeGame(game.path());
    const QString destination = game.path() + "/PowerKestrafenData/CreatorTests/" + kCreatorId + "/com.abcd.lamp/source.kstfmodsrc";
    writeBytes(destination, "previous test content");
    // The callback answers true while staging may go on. It allows the first question and denies
    // the second, so the cancellation comes after work has begun but before the previous copy is
    // replaced.
    int asked = 0;
    CreatorLocalTestStageRequest request{game.path(), m_workspace, m_package, kCreatorId, kPrefix, false,
                                         [&] { return ++asked == 1; }};
    const CreatorLocalTestResult result = stageCreatorLocalTest(request);
    // Fixes the number of questions up to the cancellation. Another check added to staging before
    // this point would move the moment of cancellation and has to be reflected here.
    QCOMPARE(asked, 2);
    QCOMPARE(result.errorCode, QStringLiteral("creator_local_test_cancelled"));
    QCOMPARE(result.message, QStringLiteral("创作者身份或当前项目已变化，上一测试包已保留"));
    QCOMPARE(readAll(destination), QByteArray("previous test content"));
    // Hidden files are counted as well, so a temporary file left next to the previous copy would
    // fail the test.
    QCOMPARE(QDir(QFileInfo(destination).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_CreatorLocalTestFiles::toolsModeNeedsNoGame()
{
    // The folder is empty, with neither the game program nor a version marker. With the flag set
    // to true staging must succeed all the same, where the "noprogram" row is refused without it.
    QTemporaryDir steam;
    CreatorLocalTestStageRequest request{steam.path(), m_workspace, m_package, kCreatorId, kPrefix, true, {}};
    const CreatorLocalTestResult result = stageCreatorLocalTest(request);
    QVERIFY2(result.ok, qPrintable(result.message));
    QVERIFY(QFileInfo(result.installedPath).isFile());
}

void tst_CreatorLocalTestFiles::snapshotOfTheInstalledCopy()
{
    QTemporaryDir game;
    makeGame(game.path());
    CreatorLocalTestStageRequest request{game.path(), m_workspace, m_package, kCreatorId, kPrefix, false, {}};
    const CreatorLocalTestResult staged = stageCreatorLocalTest(request);
    QVERIFY2(staged.ok, qPrintable(staged.message));

    const CreatorLocalTestResult verified =
        verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, staged.modId, staged.sha256);
    QVERIFY2(verified.ok, qPrintable(verified.message));
    QCOMPARE(verified.installedPath, staged.installedPath);

    // Swaps the first digit for one that is certain to differ and is still valid hex. The hash
    // therefore passes the format check and fails on comparison, unlike "xyz" below, which is
    // refused for its form.
    QString otherSha = staged.sha256;
    otherSha[0] = otherSha.at(0) == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    QCOMPARE(verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, staged.modId, otherSha).errorCode,
             QStringLiteral("creator_local_test_snapshot_changed"));
    // A valid id under the right prefix, but nothing was staged for it, so the refusal concerns
    // the path and not the identity.
    QCOMPARE(verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, "com.abcd.pole", staged.sha256).errorCode,
             QStringLiteral("creator_local_test_path_invalid"));
    QCOMPARE(verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, staged.modId, "xyz").errorCode,
             QStringLiteral("creator_local_test_identity_invalid"));

    // The game was downgraded since.
    writeBytes(game.path() + "/versions/PowerKestrafen_versions.dll", "1.0.0");
    // The copy and its hash still match; the version is read again on each verification. This
    // check comes last because the older marker would make the ones above fail too.
    QCOMPARE(verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, staged.modId, staged.sha256).errorCode,
             QStringLiteral("creator_local_test_game_incompatible"));
}

void tst_CreatorLocalTestFiles::snapshotNoticesAChangedCopy()
{
    QTemporaryDir game;
    makeGame(game.path());
    CreatorLocalTestStageRequest request{game.path(), m_workspace, m_package, kCreatorId, kPrefix, false, {}};
    const CreatorLocalTestResult staged = stageCreatorLocalTest(request);
    QVERIFY2(staged.ok, qPrintable(staged.message));

    // One byte of the installed copy changes after the test was recorded.
    QByteArray bytes = readAll(staged.installedPath);
    const qsizetype at = bytes.indexOf("Breaker");
    // indexOf() gives -1 when the text is absent, and the write below would then be out of range.
    QVERIFY(at > 0);
    // Changing "B" to "b" keeps the file size, so the change can only be noticed from the content.
    bytes[at] = 'b';
    writeBytes(staged.installedPath, bytes);
    const CreatorLocalTestResult verified =
        verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, staged.modId, staged.sha256);
    QVERIFY(!verified.ok);
    // Both codes are accepted because the change can be caught either by checking the package
    // itself or by comparing its hash with the recorded one.
    QVERIFY(verified.errorCode == QLatin1String("creator_local_test_source_invalid")
            || verified.errorCode == QLatin1String("creator_local_test_snapshot_changed"));

    // A link in place of the copy is refused as unsafe.
    QVERIFY(QFile::remove(staged.installedPath));
    // The old file has to go first, as QFile::link() does not replace an existing name. The link
    // leads to the original package with matching bytes, so it is refused for being a link and not
    // for its content.
    QVERIFY(QFile::link(m_package, staged.installedPath));
    QCOMPARE(verifyCreatorLocalTestSnapshot(game.path(), kCreatorId, kPrefix, staged.modId, staged.sha256).errorCode,
             QStringLiteral("creator_local_test_path_invalid"));
}

QTEST_MAIN(tst_CreatorLocalTestFiles)
#include "tst_creatorlocaltestfiles.moc"
