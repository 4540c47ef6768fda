// The creator local test: an install is refused without its preconditions,
// waits for a fresh creator status, builds and stages a package and records
// it (desktop) or writes the request file (creator tools); a withdrawal
// forgets it; a game start with a recorded test runs the launch check, whose
// pass carries the test into the launch configuration once. Also the choice
// of a finished formal package in the creator's namespace.
#include "../controller/controllertestsupport.h"
#include "../creatorcontrol/creatorcontroltestsupport.h"
#include "creator/creatorprojectcreation.h"
#include "install/gamecontentupdate.h"
#include "platform/fakeshell.h"
#include "platform/sha256.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/zipfixturebuilder.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Goes into the status reply, the local grant, the stored record and the folder of the installed
// copy; these have to agree for an install to succeed.
const QString kCreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");
const QString kStatusPath = QStringLiteral("/wp-json/calder/v1/mods/creator/status");
// Has to start with the modIdPrefix of creatorData(), "com.abcd.", as the workspace is created in
// that namespace.
const QString kModId = QStringLiteral("com.abcd.lamp");
// The closing status of a successful desktop install. The creator tools end with a different text,
// checked in their own test.
const QString kReady = QStringLiteral("本地测试已就绪：路灯断路器。请从启动器启动配套游戏，在“我的 Mod”查看“本地测试·未发布”。"
                                      "测试进程不会写入正式存档；修改后需重新提交。");

// The data of an approved creator's status reply. Members of changes replace the defaults of the
// same name, so a test names just what differs.
QJsonObject creatorData(const QJsonObject &changes = {})
{
    QJsonArray grants;
    // The grants come from the launcher's own template catalogue, so each of its device kinds is
    // covered and a new template needs no change here.
    for (const QVariant &entry : loadDeviceTemplateCatalog().entries) {
        const QVariantMap map = entry.toMap();
        grants.append(QJsonObject{{"categoryId", map.value("categoryId").toString()},
                                  {"deviceKind", map.value("deviceKind").toString()},
                                  {"role", map.value("role").toString()}});
    }
    QJsonObject data{{"status", "approved"},       {"isCreator", true},           {"canAccessStudio", true},
                     {"creatorId", kCreatorId},    {"creatorNamespace", "abcd"}, {"modIdPrefix", "com.abcd."},
                     {"creatorPolicyVersion", "mod-policy-2"}, {"canUpload", true}, {"categoryCatalog", grants}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

ScriptedResponse statusReply(const QJsonObject &changes = {})
{
    return ScriptedResponse::json(QJsonObject{{"code", 0}, {"message", "ok"}, {"data", creatorData(changes)}});
}

// True only if the whole content was accepted. Missing folders are created and an existing file is
// replaced; the file is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that is missing or can't be opened reads as empty, so a test that compares two files
// first checks that one of them is not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests drive a real LauncherController against a scripted platform server and reach its
// private state through CreatorControlProbe. The usual path is prepare(), then install(), then a
// look at the status line, the stored record and the files. The controller's third argument
// selects the mode: false for the desktop launcher, true for the creator tools. Network replies
// and background work need the event loop, hence the waits after each start.
class tst_CreatorLocalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void installRefusals_data();
    void installRefusals();
    void installRecordsTheTest();
    void staleStatusStopsTheInstall();
    void withdrawKeepsTheFiles();
    void recordThatCannotBeStoredIsReported();
    void withdrawalThatCannotBeStoredIsReported();
    void recordBelongsToUserAndGameFolder();
    void launchCheckCarriesTheTestOnce();
    void launchCheckRefusesAChangedCopy();
    void startRefusedAtItsLastStepUsesUpTheCheck_data();
    void startRefusedAtItsLastStepUsesUpTheCheck();
    void toolsModeWritesTheRequestFile();
    void toolsModeWithoutSteamAccount();
    void formalPackageSelection_data();
    void formalPackageSelection();

private:
    // A signed-in approved creator with an open project whose model passed
    // its 3D preview; the desktop game is installed unless told otherwise.
    void prepare(LauncherController &c, bool installGame = true);
    bool install(LauncherController &c);
    QString gameFolder(const LauncherController &c) const { return LauncherControllerProbe::gameDirectory(c); }
    // Where the desktop install puts the package: below the game folder, by creator and Mod ID.
    // The version is not in the path.
    QString installedCopy(const LauncherController &c) const
    {
        return gameFolder(c) + QStringLiteral("/PowerKestrafenData/CreatorTests/%1/%2/source.kstfmodsrc").arg(kCreatorId, kModId);
    }

    QTemporaryDir m_folder;
    FakePlatformServer m_server;
    FakeShell m_shell;
    // Raised by init() before each test and each data row; it keeps their data folders, model
    // folders and package files apart.
    int m_round = 0;
};

// Runs once. The server's address and certificate are put into the environment here, before init()
// constructs the first controller, and hold for all tests.
void tst_CreatorLocalTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    ControllerTest::isolateSettings(m_folder);
    Shell::setInstance(&m_shell);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_folder.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

void tst_CreatorLocalTest::init()
{
    ControllerTest::clearSettings();
    ++m_round;
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data-%1").arg(m_round))));
    m_shell.clear();
    m_server.resetForTest();
    // Requests that a test has not scripted get an empty JSON object.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
    // Made just to ask where the game folder is. The folder is removed so that the executable,
    // installed copies and update marks of one test do not reach the next.
    LauncherController c(nullptr, nullptr, false);
    QDir(gameFolder(c)).removeRecursively();
}

// The order matters: the workspace is created in the creator's namespace, which needs the sign-in
// and the grant, and the model is imported into the workspace that is then open.
void tst_CreatorLocalTest::prepare(LauncherController &c, bool installGame)
{
    CreatorControlProbe::signIn(c, QStringLiteral("42"), QStringLiteral("tok-1"));
    CreatorControlProbe::grantCreator(c, kCreatorId, QStringLiteral("abcd"));
    QVERIFY2(c.createCreatorWorkspace(kModId, QStringLiteral("路灯断路器"), QStringLiteral("说明"), QStringLiteral("1.0.0"),
                                      QStringLiteral("CircuitBreaker"), QStringLiteral("CircuitBreaker")),
             qPrintable(c.creatorWorkspaceError()));
    CreatorControlFixtures::importPreviewedModel(c, m_folder.filePath(QStringLiteral("models-%1").arg(m_round)));
    // A failed check inside importPreviewedModel() returns from that function alone, so the
    // failure is looked up here to stop before the game files are written.
    if (QTest::currentTestFailed() || !installGame)
        return;
    // These two small files are enough for the launcher to accept the folder as an installed game;
    // the version file holds plain text.
    QVERIFY(writeFile(gameFolder(c) + QStringLiteral("/PowerKestrafen.exe"), "game"));
    QVERIFY(writeFile(gameFolder(c) + QStringLiteral("/versions/PowerKestrafen_versions.dll"), "1.2.0\n"));
}

// Tells that a run was started and came to its end, not that it succeeded:
// toolsModeWithoutSteamAccount() gets true and a failure text. Callers therefore check the status
// line or creatorLocalTestReady() afterwards.
bool tst_CreatorLocalTest::install(LauncherController &c)
{
    // Queued before the install starts, as the install asks for the creator status first and goes
    // on with the reply.
    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    c.installCreatorLocalTest();
    // A refused precondition shows at once: the call returns without having become busy, and there
    // is nothing to wait for.
    if (!c.creatorLocalTestBusy())
        return false;
    // A minute, because the package is built and staged in this time, not just one reply awaited.
    return QTest::qWaitFor([&] { return !c.creatorLocalTestBusy(); }, 60000);
}

// Each row breaks one precondition of an otherwise complete setup. Signed out and offline share a
// text, and so do a closed project and a model that no longer is the previewed one.
void tst_CreatorLocalTest::installRefusals_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    const QString signIn = QStringLiteral("请联网登录已认证的创作者账号后提交本地测试。");
    QTest::newRow("signed out") << "signedout" << signIn;
    QTest::newRow("offline") << "offline" << signIn;
    QTest::newRow("no game") << "nogame" << "请先在启动器中安装或定位游戏；测试内容将安装到该游戏目录。";
    QTest::newRow("no project") << "noproject" << "请先保存项目参数，并等待当前模型完成 3D 预览。";
    QTest::newRow("model changed after preview") << "changed" << "请先保存项目参数，并等待当前模型完成 3D 预览。";
}

void tst_CreatorLocalTest::installRefusals()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    LauncherController c(nullptr, nullptr, false);
    prepare(c, state != "nogame");
    if (state == "signedout")
        CreatorControlProbe::endSession(c);
    else if (state == "offline")
        CreatorControlProbe::setOffline(c, true);
    else if (state == "noproject")
        c.closeCreatorWorkspace();
    else if (state == "changed")
        QVERIFY(writeFile(c.creatorWorkspacePath() + "/models/device.glb", CreatorControlFixtures::breakerModel(3)));

    // Created after the preparation, so that its signals are not counted.
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.installCreatorLocalTest();
    QCOMPARE(c.creatorLocalTestStatus(), status);
    QVERIFY(!c.creatorLocalTestBusy());
    QVERIFY(changed.count() >= 1);
    // The preconditions are checked before the network is used, so a refused install asks the
    // server nothing.
    QCOMPARE(m_server.requestCount(kStatusPath), 0);

    // A busy import leaves everything as it was, the status line included.
    CreatorControlProbe::setImportBusy(c, true);
    // The row's precondition is still broken here, yet no signal comes. The busy import is thus
    // checked first and ends the call before the status line is touched.
    const int signals_ = changed.count();
    c.installCreatorLocalTest();
    QCOMPARE(changed.count(), signals_);
    QCOMPARE(c.creatorLocalTestStatus(), status);
}

void tst_CreatorLocalTest::installRecordsTheTest()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    QStringList statuses;
    // The signal also reports changes other than the status line, so a text is recorded only when
    // it differs from the last one.
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        if (statuses.isEmpty() || statuses.last() != c.creatorLocalTestStatus())
            statuses.append(c.creatorLocalTestStatus());
    });
    QVERIFY(install(c));
    QCOMPARE(c.creatorLocalTestStatus(), kReady);
    QVERIFY(statuses.contains(QStringLiteral("正在核实创作者资格；模型与参数不会上传…")));
    QVERIFY(statuses.contains(QStringLiteral("正在准备本地测试…")));
    QCOMPARE(m_server.requestCount(kStatusPath), 1);
    QVERIFY(c.creatorLocalTestReady());

    // The installed copy is the package just built, and the record names it.
    const QByteArray copy = readFile(installedCopy(c));
    // Guards the comparison below, which two unreadable files would pass as two empty contents.
    QVERIFY(!copy.isEmpty());
    QCOMPARE(copy, readFile(c.creatorWorkspacePath() + "/releases/com.abcd.lamp-1.0.0.kstfmodsrc"));
    const QVariantMap record = CreatorControlProbe::storedLocalTest(c).toMap();
    QCOMPARE(record.value("version").toInt(), 1);
    QCOMPARE(record.value("creatorId").toString(), kCreatorId);
    QCOMPARE(record.value("modId").toString(), kModId);
    // The digest ties the record to these exact bytes; launchCheckRefusesAChangedCopy() shows what
    // happens when the copy no longer matches.
    QCOMPARE(record.value("sha256").toString(), QString::fromLatin1(Sha256::hashHex(copy)));
    QVERIFY(CreatorControlProbe::localTestSettingsKey(c).startsWith(QStringLiteral("creatorLocalTests/")));

    // A later fresh status reply reloads the record and says so.
    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    c.refreshCreatorAccess();
    QVERIFY(QTest::qWaitFor([&] { return !c.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.creatorLocalTestStatus(), QStringLiteral("已启用本地测试：com.abcd.lamp。下次通过启动器启动游戏生效。"));
    QVERIFY(c.creatorLocalTestReady());
}

// The grant given by prepare() satisfies the first checks, so the install becomes busy. The reply
// then has both flags false, and the fresh answer counts, not the earlier grant: nothing is staged
// and nothing recorded.
void tst_CreatorLocalTest::staleStatusStopsTheInstall()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    // The reply admits the creator but does not approve formal publishing.
    m_server.enqueueResponse("GET", kStatusPath, statusReply({{"canAccessStudio", false}, {"isCreator", false}}));
    c.installCreatorLocalTest();
    QVERIFY(c.creatorLocalTestBusy());
    QVERIFY(QTest::qWaitFor([&] { return !c.creatorLocalTestBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.creatorLocalTestStatus(), QStringLiteral("本地测试已停止：身份、项目或模型状态已改变，请检查后重试。"));
    QVERIFY(!c.creatorLocalTestReady());
    QVERIFY(!QFileInfo::exists(installedCopy(c)));
}

void tst_CreatorLocalTest::withdrawKeepsTheFiles()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    QVERIFY(install(c));
    QVERIFY(c.creatorLocalTestReady());
    c.disableCreatorLocalTest();
    QVERIFY(!c.creatorLocalTestReady());
    QCOMPARE(c.creatorLocalTestStatus(), QStringLiteral("已退出本地测试，下次启动只加载正常安装的 Mod。项目与测试文件仍保留。"));
    // An invalid QVariant means that the settings hold no entry under this key.
    QVERIFY(!CreatorControlProbe::storedLocalTest(c).isValid());
    QVERIFY(QFileInfo::exists(installedCopy(c)));
}

void tst_CreatorLocalTest::recordThatCannotBeStoredIsReported()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    // install() is not used, because the test has to step in between the staging and the storing
    // of the record.
    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    c.installCreatorLocalTest();
    QVERIFY(QTest::qWaitFor([&] { return c.creatorLocalTestStatus() == QStringLiteral("正在准备本地测试…"); }, TestSupport::kEventWaitMs));
    // The staging task ends with the copy's commit. Once the copy is there,
    // only its completion is left, which stores the record: the disk is full
    // by then.
    const QString copy = installedCopy(c);
    QElapsedTimer waited;
    waited.start();
    // Sleeps without running the event loop. The staging goes on in its own thread, but its
    // completion can't be delivered to this one, so the record can't be stored before the blocker
    // below is in place. A wait with qWaitFor would lose that order.
    while (!QFileInfo::exists(copy) && waited.elapsed() < 60000)
        QThread::msleep(5);
    QVERIFY(QFileInfo::exists(copy));
    {
        // Holds for this block. The wait inside it runs the event loop again, so the completion
        // arrives while writes fail.
        const ControllerTest::FileWriteBlocker blocked;
        QVERIFY(blocked.isActive());
        QVERIFY(QTest::qWaitFor([&] { return !c.creatorLocalTestBusy(); }, 60000));
    }
    QCOMPARE(c.creatorLocalTestStatus(), QStringLiteral("测试包已验证，但写入本地测试记录失败，请重新提交。"));
    QVERIFY(!c.creatorLocalTestReady());
    // Nothing that failed reaches the disk later either.
    QVERIFY(!CreatorControlProbe::storedLocalTest(c).isValid());
    // A second QSettings on the same file: its sync() would write out changes that are still
    // pending, so a failed record that was merely kept in memory would show up in the file.
    QSettings settings;
    settings.sync();
    const QString key = CreatorControlProbe::localTestSettingsKey(c);
    // Only the digest after the slash is searched for, since an INI file writes the part before it
    // as a section name and the whole key would not be found in one piece.
    QVERIFY(!readFile(settings.fileName()).contains(key.mid(key.indexOf('/') + 1).toLatin1()));
}

void tst_CreatorLocalTest::withdrawalThatCannotBeStoredIsReported()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    QVERIFY(install(c));
    QVERIFY(c.creatorLocalTestReady());
    // Kept to compare the whole record after the failed withdrawal, not just its presence.
    const QVariant record = CreatorControlProbe::storedLocalTest(c);
    {
        const ControllerTest::FileWriteBlocker blocked;
        QVERIFY(blocked.isActive());
        c.disableCreatorLocalTest();
    }
    QCOMPARE(c.creatorLocalTestStatus(),
             QStringLiteral("退出本地测试失败：无法写入启动器设置，请检查磁盘空间和权限后重试。"));
    // Still enabled, as the disk says; a restart finds the same record.
    QVERIFY(c.creatorLocalTestReady());
    // The entry has to be back in the settings as well, or the controller would report a test that
    // the next start of the launcher no longer finds.
    QCOMPARE(CreatorControlProbe::storedLocalTest(c), record);
    QSettings settings;
    settings.sync();
    const QString key = CreatorControlProbe::localTestSettingsKey(c);
    QVERIFY(readFile(settings.fileName()).contains(key.mid(key.indexOf('/') + 1).toLatin1()));

    // Once the disk takes it, the withdrawal goes through.
    c.disableCreatorLocalTest();
    QVERIFY(!c.creatorLocalTestReady());
    QVERIFY(!CreatorControlProbe::storedLocalTest(c).isValid());
}

// The key is the prefix plus a SHA-256 over the user ID, a line feed and the cleaned, lower-case
// game folder. Two spellings of a folder that differ in case thus share one record.
void tst_CreatorLocalTest::recordBelongsToUserAndGameFolder()
{
    LauncherController c(nullptr, nullptr, false);
    CreatorControlProbe::signIn(c, QStringLiteral("42"), QStringLiteral("tok-1"));
    const QString key = CreatorControlProbe::localTestSettingsKey(c);
    // The prefix has 18 characters and the digest 64, which makes 82; mid(18) below cuts off the
    // prefix.
    QCOMPARE(key.size(), QStringLiteral("creatorLocalTests/").size() + 64);
    const QString folder = QDir::cleanPath(QFileInfo(gameFolder(c)).absoluteFilePath()).toLower();
    QCOMPARE(key.mid(18), QString::fromLatin1(Sha256::hashHex(QByteArray("42\n") + folder.toUtf8())));

    // Another user, with the game folder left as it is, so the user ID by itself has to change the
    // key.
    LauncherController other(nullptr, nullptr, false);
    CreatorControlProbe::signIn(other, QStringLiteral("43"), QStringLiteral("tok-2"));
    QVERIFY(CreatorControlProbe::localTestSettingsKey(other) != key);
}

void tst_CreatorLocalTest::launchCheckCarriesTheTestOnce()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    QVERIFY(install(c));
    const QString sha = CreatorControlProbe::localTestSha(c);

    // The start asks for the creator status and waits; the passed check
    // starts the game with the test in its launch configuration.
    QByteArray configuration;
    // The configuration is built inside the signal, at the moment the check reports its pass,
    // because the snapshot is gone once the start has moved on. The isEmpty() test keeps the first
    // result if the signal comes again.
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        if (c.creatorLocalTestStatus() == QStringLiteral("本地测试检查通过，正在启动游戏…") && configuration.isEmpty())
            configuration = c.buildGameLaunchConfiguration();
    });
    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    // The install has already asked once, so requests are counted from here.
    const int asked = m_server.requestCount(kStatusPath);
    c.launchGame();
    // While the creator status is awaited the launch itself does not count as busy. Waiting for
    // !gameLaunchBusy() right after launchGame() would therefore end at once and prove nothing.
    QVERIFY(!c.gameLaunchBusy());
    QVERIFY(QTest::qWaitFor([&] { return !configuration.isEmpty(); }, TestSupport::kEventWaitMs));
    QCOMPARE(m_server.requestCount(kStatusPath), asked + 1);
    const QJsonObject data = QJsonDocument::fromJson(configuration).object();
    QCOMPARE(data.value("CreatorLocalTestModId").toString(), kModId);
    QCOMPARE(data.value("CreatorLocalTestSha256").toString(), sha);
    QCOMPARE(data.value("CreatorLocalTestCreatorId").toString(), kCreatorId);

    // One pass serves one start: whatever became of it, the snapshot is gone
    // once the start has moved on.
    QVERIFY(QTest::qWaitFor([&] { return !c.gameLaunchBusy() && !c.gameRunning(); }, TestSupport::kEventWaitMs));
    QVERIFY(!CreatorControlProbe::localTestSnapshotCurrent(c));
    // The configuration can still be built, but without the test's members: a start without a
    // passed check loads no local test.
    QVERIFY(!QJsonDocument::fromJson(c.buildGameLaunchConfiguration()).object().contains("CreatorLocalTestModId"));
}

void tst_CreatorLocalTest::launchCheckRefusesAChangedCopy()
{
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    QVERIFY(install(c));
    // The installed copy is swapped for another valid-looking file.
    QVERIFY(writeFile(installedCopy(c), "not the package"));
    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    c.launchGame();
    // The reason after the colon is left open; the test asks for the stop, not for its exact
    // wording.
    QVERIFY(QTest::qWaitFor(
        [&] { return c.creatorLocalTestStatus().startsWith(QStringLiteral("本地测试启动已停止：")); }, TestSupport::kEventWaitMs));
    // The refusal also goes to the general error text, so it is seen outside the creator's page.
    QCOMPARE(c.errorText(), c.creatorLocalTestStatus());
    QVERIFY(!c.creatorLocalTestBusy());
    QVERIFY(!c.gameLaunchBusy());
    QVERIFY(!CreatorControlProbe::localTestSnapshotCurrent(c));
    // The record stays; only the start was stopped.
    QVERIFY(c.creatorLocalTestReady());
}

void tst_CreatorLocalTest::startRefusedAtItsLastStepUsesUpTheCheck_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("refusal");
    // Both rows leave a mark file in the content state folder; its name decides which refusal the
    // start ends with.
    QTest::newRow("interrupted update") << QStringLiteral("pending.json")
                                        << QStringLiteral("请先恢复上次中断的游戏更新");
    QTest::newRow("files lost") << QString::fromLatin1(GameContentUpdate::RepairMarkName)
                                << QStringLiteral("游戏文件不完整，请先修复游戏");
}

// A start that the passed check let through but that stops at the game
// folder's state has used that check up: once the folder is mended, the next
// start, well within the creator status' 300 s, checks again.
void tst_CreatorLocalTest::startRefusedAtItsLastStepUsesUpTheCheck()
{
    QFETCH(QString, mark);
    QFETCH(QString, refusal);
    LauncherController c(nullptr, nullptr, false);
    prepare(c);
    QVERIFY(install(c));
    const QString markPath = GameContentUpdate::contentStateDirectory(gameFolder(c)) + QLatin1Char('/') + mark;
    // Placed after the install, which would otherwise have to cope with the mark as well. The
    // start meets it late, when the creator check has already passed.
    QVERIFY(writeFile(markPath, "{}"));
    // The start's earlier steps pass: the session is valid and nothing is owed.
    m_server.setResponse("POST", QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate"),
                         ScriptedResponse::json(QJsonObject{{"success", true}, {"session_valid", true}}));
    const QJsonObject claim{{"target", "earned_grid_vouchers"}, {"deferred", false}, {"claimedAmount", 0}};
    m_server.setResponse("POST", QStringLiteral("/wp-json/calder/v1/launcher/quiz-income/claim"),
                         ScriptedResponse::json(QJsonObject{
                             {"code", 0}, {"message", "ok"},
                             {"data", QJsonObject{{"target", "earned_grid_vouchers"}, {"claim", claim},
                                                  {"earnedVoucherPending", "0"}}}}));

    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    const int asked = m_server.requestCount(kStatusPath);
    c.launchGame();
    // The refusal appears in the launcher's general status line, not in that of the local test,
    // which has already reported its pass.
    QVERIFY2(QTest::qWaitFor([&] { return c.statusText() == refusal && !c.gameLaunchBusy(); }, 60000),
             qPrintable(c.statusText()));
    QCOMPARE(m_server.requestCount(kStatusPath), asked + 1);
    QVERIFY(!c.gameRunning());
    QVERIFY(!CreatorControlProbe::localTestSnapshotCurrent(c));

    // Mended; the next start waits for a new creator status before anything else.
    QVERIFY(QFile::remove(markPath));
    // Collected from here on, so the pass reported by the first start can't be taken for that of
    // the second.
    QStringList statuses;
    connect(&c, &LauncherController::workshopChanged, this, [&] { statuses << c.creatorLocalTestStatus(); });
    m_server.enqueueResponse("GET", kStatusPath, statusReply());
    c.launchGame();
    QVERIFY(!c.gameLaunchBusy());
    QVERIFY(QTest::qWaitFor([&] { return statuses.contains(QStringLiteral("本地测试检查通过，正在启动游戏…")); },
                            60000));
    QVERIFY(statuses.contains(QStringLiteral("正在检查本地测试内容并启动游戏…")));
    // asked was read after the install, so the two requests are those of the two starts. A reused
    // check would leave the count at asked + 1.
    QCOMPARE(m_server.requestCount(kStatusPath), asked + 2);
    // Lets the start come to its end before the controller goes out of scope.
    QVERIFY(QTest::qWaitFor([&] { return !c.gameLaunchBusy() && !c.gameRunning(); }, 60000));
}

void tst_CreatorLocalTest::toolsModeWritesTheRequestFile()
{
    LauncherController c(nullptr, nullptr, true);
    // No game files are written: the creator tools stage into a folder of their own, so the
    // desktop's demand for an installed game does not apply.
    prepare(c, false);
    CreatorControlProbe::setSteamId(c, QStringLiteral("76561198000000001"));
    const QString root = CreatorControlProbe::localTestRoot(c);
    // The folder ends with the Steam ID, which keeps the requests of several accounts on one
    // computer apart.
    QVERIFY(root.endsWith(QStringLiteral("/Ostrel/Calderwick/SteamCreatorTests/production/76561198000000001")));
    QVERIFY(install(c));
    QVERIFY2(c.creatorLocalTestReady(), qPrintable(c.creatorLocalTestStatus()));
    QVERIFY(c.creatorLocalTestStatus().startsWith(QStringLiteral("本地测试已准备：路灯断路器。")));

    const QJsonObject request = QJsonDocument::fromJson(readFile(root + "/pending.json")).object();
    // QJsonObject lists its keys in sorted order, so this comparison demands exactly these eight
    // members, no fewer and no more.
    QCOMPARE(request.keys(), (QStringList{"creatorId", "expiresAt", "modId", "nonce", "schemaVersion", "sha256",
                                          "steamId", "userId"}));
    QCOMPARE(request.value("schemaVersion").toInt(), 1);
    QCOMPARE(request.value("steamId").toString(), QStringLiteral("76561198000000001"));
    QCOMPARE(request.value("userId").toString(), QStringLiteral("42"));
    QCOMPARE(request.value("creatorId").toString(), kCreatorId);
    QCOMPARE(request.value("modId").toString(), kModId);
    const QString copy = root + QStringLiteral("/PowerKestrafenData/CreatorTests/%1/%2/source.kstfmodsrc").arg(kCreatorId, kModId);
    QCOMPARE(request.value("sha256").toString(), QString::fromLatin1(Sha256::hashHex(readFile(copy))));
    // The nonce has the text form of a UUID in lower case, without braces.
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(request.value("nonce").toString()).hasMatch());
    const qint64 expires = request.value("expiresAt").toInteger();
    // The request is valid for one hour. A minute of leeway covers the time between writing the
    // file and reading the clock here.
    QVERIFY(qAbs(expires - (QDateTime::currentSecsSinceEpoch() + 3600)) <= 60);
    // The tools mode keeps nothing in the settings.
    QVERIFY(!CreatorControlProbe::storedLocalTest(c).isValid());

    c.openCreatorLocalTestFolder();
    QCOMPARE(m_shell.calls(FakeShell::Kind::OpenUrl).size(), 1);
    QCOMPARE(m_shell.calls().first().url, QUrl::fromLocalFile(root));

    // In this mode the request file takes the place of the settings record, so withdrawing means
    // deleting it.
    c.disableCreatorLocalTest();
    QVERIFY(!QFileInfo::exists(root + "/pending.json"));
    QVERIFY(!c.creatorLocalTestReady());
    QCOMPARE(c.creatorLocalTestStatus(), QStringLiteral("已撤回待载入请求。已进入测试的 Steam 游戏仍需重启后恢复正式存档。"));
}

void tst_CreatorLocalTest::toolsModeWithoutSteamAccount()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c, false);
    // 16 digits, one fewer than the ID in the test above, so it does not name an account folder.
    CreatorControlProbe::setSteamId(c, QStringLiteral("7656119800000000"));
    // True although the test fails in the end: the missing account does not stop the install at
    // its start but shows once the run is under way.
    QVERIFY(install(c));
    QCOMPARE(c.creatorLocalTestStatus(), QStringLiteral("无法创建 Steam 账号本地测试目录。"));
    QVERIFY(!c.creatorLocalTestReady());
    c.openCreatorLocalTestFolder();
    QVERIFY(m_shell.calls().isEmpty());
}

void tst_CreatorLocalTest::formalPackageSelection_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("status");

    // Builds a small package with one device. The manifest's deviceProfileFile has to name the
    // profile's path in the archive, and the stable ID, kind and category have to be the same in
    // both.
    const auto package = [](const char *modId) {
        const QJsonObject manifest{
            {"schemaVersion", 1}, {"modId", modId}, {"displayName", "Pole A"}, {"version", "1.2.0"},
            {"devices", QJsonArray{QJsonObject{{"catalogStableId", "pole-1"}, {"deviceKind", "CircuitBreaker"},
                                               {"categoryId", "CircuitBreaker"},
                                               {"deviceProfileFile", "devices/pole.device.json"}}}}};
        const QJsonObject profile{
            {"schemaVersion", 1}, {"catalogStableId", "pole-1"}, {"deviceKind", "CircuitBreaker"},
            {"backpack", QJsonObject{{"categoryId", "CircuitBreaker"},
                                     {"footprint", QJsonObject{{"width", 2}, {"depth", 1}}}}}};
        return ZipFixtureBuilder()
            .addFile("mod.manifest.json", QJsonDocument(manifest).toJson())
            .addFile("devices/pole.device.json", QJsonDocument(profile).toJson())
            .addFile("bundles/pole.bundle.kstf", "encrypted")
            .build();
    };
    const QString accepted = QStringLiteral("正式发布内容已通过本地检查，可提交平台审核");
    // The prefix differs from the package's ID in case alone and is accepted, so namespaces are
    // compared without regard to case.
    QTest::newRow("own namespace, other case") << "com.ABC." << package("com.abc.tower") << true
                                               << "Pole A · 1.2.0 · 发布内容已就绪" << accepted;
    QTest::newRow("foreign namespace") << "com.abd." << package("com.abc.tower") << false
                                       << "包内 Mod ID 不属于当前创作者命名空间：com.abd."
                                       << "包内 Mod ID 不属于当前创作者命名空间：com.abd.";
    QTest::newRow("no namespace") << "" << package("com.abc.tower") << false
                                  << "包内 Mod ID 不属于当前创作者命名空间：" << "包内 Mod ID 不属于当前创作者命名空间：";
    // "<failed>" is a mark for the test function, not an expected text: the wording then comes
    // from the package check and is merely required to be there.
    QTest::newRow("not a package") << "com.abc." << QByteArray("plain text") << false << "<failed>" << "<failed>";
}

void tst_CreatorLocalTest::formalPackageSelection()
{
    QFETCH(QString, prefix);
    QFETCH(QByteArray, package);
    QFETCH(bool, ready);
    QFETCH(QString, summary);
    QFETCH(QString, status);

    const QString path = m_folder.filePath(QStringLiteral("pole-%1.kstfmod").arg(m_round));
    QVERIFY(writeFile(path, package));
    LauncherController c(nullptr, nullptr, false);
    // The first attempt comes before the sign-in and is turned down for lack of permission, even
    // with a package that would pass.
    c.selectCreatorPackage(QUrl::fromLocalFile(path));
    QCOMPARE(c.creatorStudioStatus(), QStringLiteral("当前账号没有创作者中心权限"));
    QVERIFY(!c.creatorPackageReady());

    CreatorControlProbe::signIn(c, QStringLiteral("42"), QStringLiteral("tok-1"));
    CreatorControlProbe::grantCreator(c, kCreatorId, QStringLiteral("abcd"));
    // Set after the grant, so that the row's prefix is the one in force when the package is
    // chosen.
    CreatorControlProbe::setModIdPrefix(c, prefix);
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    c.selectCreatorPackage(QUrl::fromLocalFile(path));
    // One signal per choice, whether the package is accepted or not.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.creatorPackageReady(), ready);
    // A refused package leaves no path behind, so there is nothing that could be submitted by
    // mistake.
    QCOMPARE(c.creatorPackagePath().isEmpty(), !ready);
    if (ready)
        QCOMPARE(QFileInfo(c.creatorPackagePath()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    if (summary == "<failed>") {
        // The check's own reason, in plain words.
        QVERIFY(!c.creatorPackageSummary().isEmpty());
        // The reason is shown in both places, word for word.
        QCOMPARE(c.creatorStudioStatus(), c.creatorPackageSummary());
    } else {
        QCOMPARE(c.creatorPackageSummary(), summary);
        QCOMPARE(c.creatorStudioStatus(), status);
    }
}

QTEST_MAIN(tst_CreatorLocalTest)
#include "tst_creatorlocaltest.moc"
