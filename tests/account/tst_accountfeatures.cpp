// Player name, registration and the player data reset with its local
// cleanup, against the fake platform server.
#include "accounttestsupport.h"
#include "tests/support/eventwait.h"

#include "controller/playerdataresetrecord.h"
#include "services/recruitmentservice.h"
#include "services/revenuewalletservice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>

using namespace AccountTest;

namespace {

// Creates missing parent folders and returns true only if all the bytes were written. The size
// matters to callers, since the reset status reports the number of bytes it removed.
bool writeFile(const QString &path, qsizetype size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Waits for both stages: the server request and the local file cleanup that can follow it. After a
// refused reset it returns true at once, because neither stage has started.
bool waitResetIdle(const LauncherController &c)
{
    return QTest::qWaitFor([&c] {
        return !c.playerDataResetBusy() && !LauncherControllerProbe::gameSaveCleanupRunning(c);
    }, TestSupport::kEventWaitMs);
}

// Opens the settings anew on each call, so the answer reflects what is stored at that moment and
// not what a controller holds in memory.
bool recordMatches(const QString &userId)
{
    SettingsFile settings;
    return matchesPlayerDataResetRecovery(readPlayerDataResetRecovery(settings), userId);
}

// Builds a reply with code 0, the value a confirmed reset carries. The message may be a value that
// is not a string, as partialServerStage uses it; an undefined value leaves the member out.
ScriptedResponse resetReply(const QJsonObject &data, const QJsonValue &message = QStringLiteral("已清除"))
{
    QJsonObject body{{"code", 0}, {"data", data}};
    if (!message.isUndefined())
        body.insert("message", message);
    return ScriptedResponse::json(body);
}

} // namespace

// The environment is set up once and emptied by init before each test function and each data row,
// so no routes, settings or game files pass from one case to the next. Each test then builds its
// own controller, scripts the server's replies, calls the controller and waits for its busy state
// to end before it checks texts, flags and recorded requests. A scripted reply stays in force for
// later requests to the same path until the test replaces it.
class AccountFeaturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void playerNameNeedsASession();
    void playerNameStatusReply();
    void playerNameChangeIsCheckedBeforeSending();
    void playerNameChangeApplied();
    void playerNameChangeFailed();
    void playerNameReplyOfAnotherSessionIsDropped();

    void registrationCode();
    void registrationChecksBeforeSending();
    void registrationCompletes();
    void registrationFailureKeepsTheCode();
    void registrationIgnoresCallsWhileBusy();

    void resetRefusals_data();
    void resetRefusals();
    void resetAcrossARestart();
    void resetRecordBelongsToOneUser();
    void resetKeepsFilesItCannotTieToThePlayer_data();
    void resetKeepsFilesItCannotTieToThePlayer();
    void partialServerStage();
    void rejectedServerStage_data();
    void rejectedServerStage();
    void sessionChangeStopsTheReset();
    void accountSwitchWaitsForTheReset();
    void resetStartsTheSessionServicesOver();

private:
    // A member, so that the server and the temporary folders outlive the controllers, which are
    // locals of the tests.
    Environment m_env;
};

void AccountFeaturesTest::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void AccountFeaturesTest::init()
{
    m_env.reset();
}

// --- Player name ---------------------------------------------------------------

void AccountFeaturesTest::playerNameNeedsASession()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy changed(&c, &LauncherController::playerNameChanged);
    c.refreshPlayerName();
    QCOMPARE(c.playerNameStatus(), QStringLiteral("玩家名字需要联网登录后才能同步"));
    c.submitPlayerNameChange(QStringLiteral("Keeper"), QString());
    QCOMPARE(c.playerNameStatus(), QStringLiteral("修改玩家名字需要联网登录启动器账号"));
    // One signal for each of the two refused calls.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_env.server.requestCount(kNameStatusPath) + m_env.server.requestCount(kNameChangePath), 0);
}

void AccountFeaturesTest::playerNameStatusReply()
{
    LauncherController c(nullptr, nullptr, false);
    // The extra member puts a known status in place at sign-in, which the failed reply further
    // down must leave alone.
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("42"), QStringLiteral("token-42"),
                                        {{"player_name_request_status", "pending"}})));
    QCOMPARE(c.playerNameRequestStatus(), QStringLiteral("pending"));

    // A failed reply still carries the prompt; a number is no status text.
    m_env.server.setResponse("POST", kNameStatusPath,
                             ScriptedResponse::json(QJsonObject{{"success", false},
                                                                {"player_name_prompt_required", true},
                                                                {"player_name_request_status", 3}},
                                                    500));
    c.refreshPlayerName();
    // The busy flag and the text are set within the call itself, before any reply can arrive.
    QVERIFY(c.playerNameBusy());
    QCOMPARE(c.playerNameStatus(), QStringLiteral("正在同步玩家名字…"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.playerNameBusy(); }, TestSupport::kEventWaitMs));
    QVERIFY(c.playerNamePromptRequired());
    QCOMPARE(c.playerNameRequestStatus(), QStringLiteral("pending"));
    QVERIFY(!c.playerNameStatus().isEmpty());
    // value(0) gives a default-made request if none was recorded, so a missing request shows up as
    // a failed comparison instead of an access out of range.
    const QJsonObject sent = m_env.server.requests(kNameStatusPath).value(0).jsonBody();
    // toString() is empty for a JSON number, so this also checks that the user id travels as a
    // string.
    QCOMPARE(sent.value("user_id").toString(), QStringLiteral("42"));
    QCOMPARE(sent.value("launcher_session_token").toString(), QStringLiteral("token-42"));

    m_env.server.setResponse("POST", kNameStatusPath,
                             ScriptedResponse::json(QJsonObject{{"success", true}, {"player_name", " New Name "}}));
    c.refreshPlayerName();
    QVERIFY(QTest::qWaitFor([&c] { return !c.playerNameBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.playerNameStatus(), QStringLiteral("玩家名字状态已同步"));
    // The name in the reply loses its outer blanks and replaces the nickname from the sign-in.
    QCOMPARE(c.displayName(), QStringLiteral("New Name"));
}

void AccountFeaturesTest::playerNameChangeIsCheckedBeforeSending()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    // 21 characters, one more than the limit.
    c.submitPlayerNameChange(QString(21, u'x'), QString());
    QCOMPARE(c.playerNameStatus(), QStringLiteral("玩家名字需为 2–20 个字符"));
    // The current name is "Grid Keeper". With the outer blanks cut, the inner run of three folded
    // to one and case ignored, the typed text is the same name.
    c.submitPlayerNameChange(QStringLiteral("  GRID   keeper "), QString());
    QCOMPARE(c.playerNameStatus(), QStringLiteral("新玩家名字不能与当前玩家名字相同"));
    // 201 blanks, one over the limit. The length is taken before trimming; trimmed first, the
    // reason would be empty and pass.
    c.submitPlayerNameChange(QStringLiteral("Keeper"), QString(201, u' '));
    QCOMPARE(c.playerNameStatus(), QStringLiteral("申请说明不能超过 200 个字符"));
    QVERIFY(!c.playerNameBusy());
    // Each of the three refusals happened locally, without a request.
    QCOMPARE(m_env.server.requestCount(kNameChangePath), 0);
}

void AccountFeaturesTest::playerNameChangeApplied()
{
    LauncherController c(nullptr, nullptr, false);
    // The first-change flag makes the controller announce a direct change below and not an
    // application for one. The last argument turns automatic sign-in on, with remember left off.
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("42"), QStringLiteral("token-42"),
                                        {{"player_name_first_change_available", true}}),
                   false, true));
    QSignalSpy completed(&c, &LauncherController::playerNameOperationCompleted);
    m_env.server.setResponse("POST", kNameChangePath,
                             ScriptedResponse::json(QJsonObject{{"success", true},
                                                                {"applied_immediately", true},
                                                                {"player_name", "Grid Master"},
                                                                {"player_name_first_change_available", false},
                                                                {"message", "已修改"}}));
    // The name is sent as "Grid Master": outer blanks are cut and the run of blank, tab, blank
    // becomes one blank. The reason is only trimmed: its 195 characters (7 and 188) lose the
    // leading blank and go out as 194, with the inner blank kept.
    c.submitPlayerNameChange(QStringLiteral("  Grid \t Master "), QStringLiteral(" 想换个名字 ") + QString(188, u'r'));
    QCOMPARE(c.playerNameStatus(), QStringLiteral("正在修改玩家名字…"));
    QVERIFY(completed.wait(TestSupport::kEventWaitMs));

    QCOMPARE(completed.first().at(0).toBool(), true);
    QCOMPARE(completed.first().at(1).toString(), QStringLiteral("已修改"));
    QCOMPARE(c.displayName(), QStringLiteral("Grid Master"));
    // The reply withdrew the flag that the sign-in had granted.
    QVERIFY(!c.playerNameFirstChangeAvailable());
    const QJsonObject sent = m_env.server.requests(kNameChangePath).value(0).jsonBody();
    QCOMPARE(sent.value("player_name").toString(), QStringLiteral("Grid Master"));
    QCOMPARE(sent.value("reason").toString(), QStringLiteral("想换个名字 ") + QString(188, u'r'));

    // The saved session carries the new name into the next start.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    // The sign-in above did not remember the password, so the credentials are written by hand with
    // automatic sign-in on for the second controller.
    storeCredentials(QStringLiteral("demo"), QStringLiteral("pass1234"), true);
    LauncherController restarted(nullptr, nullptr, false);
    QVERIFY(waitSignedIn(restarted));
    // The validation reply carries no name, and a new password sign-in would bring back "Grid
    // Keeper", so this name can only come from the stored session.
    QCOMPARE(restarted.displayName(), QStringLiteral("Grid Master"));
}

void AccountFeaturesTest::playerNameChangeFailed()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    QSignalSpy completed(&c, &LauncherController::playerNameOperationCompleted);
    // A failure without a message, so the controller has to fall back on its own text.
    m_env.server.setResponse("POST", kNameChangePath, ScriptedResponse::json(QJsonObject{{"success", false}}));
    c.submitPlayerNameChange(QStringLiteral("Keeper"), QString());
    // Without the first-change flag in the sign-in reply the same call is announced as an
    // application.
    QCOMPARE(c.playerNameStatus(), QStringLiteral("正在提交玩家名字修改申请…"));
    // Waits on the busy flag because the completion signal does not come on failure, as the last
    // check confirms.
    QVERIFY(QTest::qWaitFor([&c] { return !c.playerNameBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.playerNameStatus(), QStringLiteral("玩家名字操作未完成"));
    QCOMPARE(completed.count(), 0);
}

void AccountFeaturesTest::playerNameReplyOfAnotherSessionIsDropped()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    // The long delay keeps the reply of user 42 outstanding while that session ends and user 43
    // signs in.
    m_env.server.setResponse("POST", kNameStatusPath,
                             ScriptedResponse::json(QJsonObject{{"success", true}, {"player_name", "Stale Name"},
                                                                {"player_name_prompt_required", true}})
                                 .withDelay(1500));
    c.refreshPlayerName();

    c.logout();
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("43"), QStringLiteral("token-43"), {{"nickname", "Other"}})));
    // Every reply has come back or was dropped with the ended session.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    // Handlers still queued after the network went idle run here. Otherwise the checks could pass
    // just because the old reply had not been handled yet.
    QCoreApplication::processEvents();

    // "Other" comes from the second sign-in; "Stale Name" here would mean that the first session's
    // reply had been applied.
    QCOMPARE(c.displayName(), QStringLiteral("Other"));
    QVERIFY(!c.playerNamePromptRequired());
    // Ending the session must also release the busy flag, or the dropped reply would leave the
    // name operations blocked.
    QVERIFY(!c.playerNameBusy());
}

// --- Registration ----------------------------------------------------------------

void AccountFeaturesTest::registrationCode()
{
    LauncherController c(nullptr, nullptr, false);
    // An address whose domain has no dot is refused before anything is sent.
    c.requestRegistrationCode(QStringLiteral("player@example"));
    QCOMPARE(c.registrationError(), QStringLiteral("请输入有效的邮箱地址"));
    QCOMPARE(m_env.server.requestCount(kRegistrationPath), 0);

    m_env.server.setResponse("POST", kRegistrationPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    // The outer blanks are accepted here and cut before sending, as the recorded address shows.
    c.requestRegistrationCode(QStringLiteral("  player@example.cn "));
    QVERIFY(c.registrationBusy());
    QCOMPARE(c.registrationStatus(), QStringLiteral("正在发送验证码…"));
    QVERIFY(c.registrationError().isEmpty());
    QVERIFY(QTest::qWaitFor([&c] { return !c.registrationBusy(); }, TestSupport::kEventWaitMs));
    QVERIFY(c.registrationCodeSent());
    QCOMPARE(c.registrationStatus(), QStringLiteral("验证码已发送，请检查邮箱"));
    const RecordedRequest request = m_env.server.requests(kRegistrationPath).value(0);
    QCOMPARE(request.jsonBody().value("action").toString(), QStringLiteral("verification"));
    QCOMPARE(request.jsonBody().value("email").toString(), QStringLiteral("player@example.cn"));
    // Only its presence is checked, because the test does not set the value.
    QVERIFY(!request.jsonBody().value("token").toString().isEmpty());
    QCOMPARE(request.header("cache-control"), QByteArray("no-store"));
}

void AccountFeaturesTest::registrationChecksBeforeSending()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy changed(&c, &LauncherController::registrationChanged);
    // All four fields break their rule, and the text shown is the one for the user name: it is
    // checked first and the first failure ends the call. Its 11 characters are within the length
    // limit; the blank is what is refused.
    c.registerAccount(QStringLiteral("grid keeper"), QStringLiteral("bad"), QStringLiteral("x"), QStringLiteral("1"));
    QCOMPARE(c.registrationError(), QStringLiteral("用户名需为 3–32 位字母、数字、点、下划线或短横线"));
    // 128 characters is the longest length allowed, so the refusal comes from the missing digit.
    c.registerAccount(QStringLiteral("keeper"), QStringLiteral("a@b.cn"), QString(128, u'a'), QStringLiteral("123456"));
    QCOMPARE(c.registrationError(), QStringLiteral("密码需为 6–128 个字符，并同时包含字母和数字"));
    // Six full-width digits: the length is right and Unicode counts them as digits, yet only ASCII
    // digits are accepted.
    c.registerAccount(QStringLiteral("keeper"), QStringLiteral("a@b.cn"), QStringLiteral("abc123"),
                      QStringLiteral("１２３４５６"));
    QCOMPARE(c.registrationError(), QStringLiteral("请输入 6 位邮箱验证码"));
    // One signal for each refused call.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!c.registrationBusy());
    QCOMPARE(m_env.server.requestCount(kRegistrationPath), 0);
}

void AccountFeaturesTest::registrationCompletes()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy completed(&c, &LauncherController::registrationCompleted);
    m_env.server.setResponse("POST", kRegistrationPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    c.requestRegistrationCode(QStringLiteral("a@b.cn"));
    QVERIFY(QTest::qWaitFor([&c] { return c.registrationCodeSent(); }, TestSupport::kEventWaitMs));

    // The user name and the code are trimmed before they are sent, but the password goes out with
    // its blanks, since they may be part of it. The name also shows that a dot and a hyphen may
    // stand next to each other.
    c.registerAccount(QStringLiteral(" a.-b "), QStringLiteral(" a@b.cn "), QStringLiteral(" abc123 "),
                      QStringLiteral(" 123456 "));
    QCOMPARE(c.registrationStatus(), QStringLiteral("正在创建账号…"));
    QVERIFY(completed.wait(TestSupport::kEventWaitMs));
    QCOMPARE(completed.first().at(0).toString(), QStringLiteral("a.-b"));
    // Success uses up the code, so the flag goes back; after a failure it stays set, as
    // registrationFailureKeepsTheCode checks.
    QVERIFY(!c.registrationCodeSent());
    QCOMPARE(c.registrationStatus(), QStringLiteral("账号注册成功，请使用新账号登录"));
    // Both steps post to the same path and differ by their action. Entry 0 is the request for the
    // code, entry 1 the registration.
    const QJsonObject sent = m_env.server.requests(kRegistrationPath).value(1).jsonBody();
    QCOMPARE(sent.value("action").toString(), QStringLiteral("reg"));
    QCOMPARE(sent.value("user_name").toString(), QStringLiteral("a.-b"));
    QCOMPARE(sent.value("password").toString(), QStringLiteral(" abc123 "));
    QCOMPARE(sent.value("verification_code").toString(), QStringLiteral("123456"));
}

void AccountFeaturesTest::registrationFailureKeepsTheCode()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy completed(&c, &LauncherController::registrationCompleted);
    m_env.server.setResponse("POST", kRegistrationPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    c.requestRegistrationCode(QStringLiteral("a@b.cn"));
    QVERIFY(QTest::qWaitFor([&c] { return c.registrationCodeSent(); }, TestSupport::kEventWaitMs));

    // Replaces the reply for the path, so the code request has succeeded and the registration now
    // fails.
    m_env.server.setResponse("POST", kRegistrationPath,
                             ScriptedResponse::json(QJsonObject{{"success", false}, {"message", "验证码错误"}}, 400));
    c.registerAccount(QStringLiteral("keeper"), QStringLiteral("a@b.cn"), QStringLiteral("abc123"),
                      QStringLiteral("654321"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.registrationBusy(); }, TestSupport::kEventWaitMs));
    // The server's own message is shown even though it came with HTTP status 400.
    QCOMPARE(c.registrationError(), QStringLiteral("验证码错误"));
    QVERIFY(c.registrationStatus().isEmpty());
    // The player can correct the code and try again without asking for another mail.
    QVERIFY(c.registrationCodeSent());
    QCOMPARE(completed.count(), 0);

    c.resetRegistrationState();
    QVERIFY(!c.registrationCodeSent());
    QVERIFY(c.registrationError().isEmpty());
}

void AccountFeaturesTest::registrationIgnoresCallsWhileBusy()
{
    LauncherController c(nullptr, nullptr, false);
    // The delay holds the first request open while the three calls below are made.
    m_env.server.setResponse("POST", kRegistrationPath,
                             ScriptedResponse::json(QJsonObject{{"success", true}}).withDelay(300));
    c.requestRegistrationCode(QStringLiteral("a@b.cn"));
    QVERIFY(c.registrationBusy());
    // Created after the first call, so it counts only signals that the ignored calls might cause.
    QSignalSpy changed(&c, &LauncherController::registrationChanged);
    c.requestRegistrationCode(QStringLiteral("c@d.cn"));
    c.registerAccount(QStringLiteral("keeper"), QStringLiteral("a@b.cn"), QStringLiteral("abc123"),
                      QStringLiteral("123456"));
    // Even the reset is ignored while a request runs; it would otherwise wipe the status of a
    // request still on its way.
    c.resetRegistrationState();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c.registrationStatus(), QStringLiteral("正在发送验证码…"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.registrationBusy(); }, TestSupport::kEventWaitMs));
    // Counted after the reply, when a second request would have been recorded too.
    QCOMPARE(m_env.server.requestCount(kRegistrationPath), 1);
}

// --- Player data reset -------------------------------------------------------------

void AccountFeaturesTest::resetRefusals_data()
{
    // The test function fetches the columns by these names, and QTEST compares with "status" by
    // name as well, so the strings must agree in both places.
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("status");
    QTest::newRow("signed out") << false << QStringLiteral("demo")
                                << QStringLiteral("清除游戏数据需要联网登录启动器账号");
    QTest::newRow("other account") << true << QStringLiteral("someone")
                                   << QStringLiteral("输入的账号与当前启动器账号不一致");
    // Blanks alone do not count as a confirmation and get the same text as a wrong account.
    QTest::newRow("blank") << true << QStringLiteral("   ") << QStringLiteral("输入的账号与当前启动器账号不一致");
}

void AccountFeaturesTest::resetRefusals()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, typed);
    LauncherController c(nullptr, nullptr, false);
    // The signed-out row skips this step and so reaches the check for a session, although its
    // typed name would be right for the demo account.
    if (signedIn)
        QVERIFY(signIn(m_env, c));
    QSignalSpy changed(&c, &LauncherController::playerDataResetChanged);
    c.resetPlayerGameData(typed);
    QTEST(c.playerDataResetStatus(), "status");
    QVERIFY(!c.playerDataResetBusy());
    QVERIFY(!c.playerDataResetSucceeded());
    // The refusal is announced once, so the new text reaches whoever listens to the signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_env.server.requestCount(kResetPath), 0);
}

// Follows one reset through two controllers. In the first the server stage succeeds but a link
// stops the local cleanup from finishing, which leaves a record for user 42. The second finds the
// record, repeats the local stage alone and deletes the record. A last call then runs both stages
// again.
void AccountFeaturesTest::resetAcrossARestart()
{
    const QString root = m_env.gameDataRoot();
    // One file carries the id of the signed-in player and the next that of another; only the first
    // may go.
    QVERIFY(writeFile(root + "/Calderwick/TerrainBlobs/id_42_world.bin", 10));
    QVERIFY(writeFile(root + "/Calderwick/TerrainBlobs/id_7_world.bin", 10));
    // The target of the link below. Its file must survive, which shows that the cleanup does not
    // follow links out of the game folder.
    const QString outside = m_env.path(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + "/keep.bin", 4));
    const QString link = root + "/TerrainWorlds/id_42";
    QVERIFY(QDir().mkpath(root + "/TerrainWorlds"));
    QVERIFY(QFile::link(outside, link));
    {
        // One stored preference for the cleanup to remove; it is the one item of game data and
        // settings in the status text. It has to be synced to the file before the controller reads
        // the registry.
        RegistryStore store;
        store.setValue(QString(RegistryStore::GamePreferencesKey), QStringLiteral("UnityGraphicsQuality_h12"), 2);
        QVERIFY(store.sync());
    }

    {
        LauncherController c(nullptr, nullptr, false);
        QVERIFY(signIn(m_env, c, loginReply(), false, true));
        // The sign-in did not remember the password, so the credentials for the automatic sign-in
        // of the second controller are written afterwards by hand.
        storeCredentials(QStringLiteral("demo"), QStringLiteral("pass1234"), true);
        m_env.server.setResponse("POST", kResetPath, resetReply({{"summary", " 3 项 "}, {"partial", false}}));
        // Accepted for the account "demo" because blanks and case do not matter. What is sent is
        // the trimmed text in the case it was typed, "DEMO".
        c.resetPlayerGameData(QStringLiteral(" DEMO "));
        QVERIFY(c.playerDataResetBusy());
        QCOMPARE(c.playerDataResetStatus(), QStringLiteral("正在由服务器永久清除游戏数据，请勿关闭启动器…"));
        QVERIFY(waitResetIdle(c));

        const RecordedRequest request = m_env.server.requests(kResetPath).value(0);
        const QJsonObject body = request.jsonBody();
        QCOMPARE(body.value("confirmation").toString(), QStringLiteral("RESET_PLAYER_DATA"));
        QCOMPARE(body.value("confirmationAccount").toString(), QStringLiteral("DEMO"));
        QCOMPARE(body.value("acknowledgeIrreversible"), QJsonValue(true));
        const QString requestId = body.value("requestId").toString();
        // The length of a UUID written with hyphens and without braces: 32 hex digits and 4
        // hyphens.
        QCOMPARE(requestId.size(), 36);
        QCOMPARE(requestId, requestId.toLower());
        // The session token travels in the header here, while the player name requests carry it in
        // the body.
        QCOMPARE(request.header("authorization"), QByteArray("Bearer token-42"));

        const QString warning = QStringLiteral("%1 是链接，已跳过").arg(QDir::toNativeSeparators(link));
        // Put together from the server's message, its trimmed summary and the local result: one
        // file of 10 bytes (id_42_world.bin), one stored preference, and one item left behind, the
        // link.
        QCOMPARE(c.playerDataResetStatus(),
                 QStringLiteral("已清除。3 项。本机已清除 本地游戏文件 1 个（10 字节）、游戏数据和设置 1 项；1 "
                                "项本地数据未能删除，请退出游戏后重试。服务器数据已经清除；退出游戏或关闭占用文件的程序"
                                "后，可点“重试本机清理”，不会重复清除服务器数据"));
        QCOMPARE(c.statusText(), QStringLiteral("服务器清除已完成，但本机仍有残留：%1").arg(warning));
        // The reset as a whole has not succeeded although its server stage has. This pair of flags
        // is what offers the retry of the local stage.
        QVERIFY(!c.playerDataResetSucceeded());
        QVERIFY(c.playerDataResetServerSucceeded());
        QVERIFY(c.playerDataResetLocalRetryAvailable());
        // The record is what tells the next start that the server stage is done and must not be
        // repeated.
        QVERIFY(recordMatches(QStringLiteral("42")));
        QVERIFY(!QFileInfo::exists(root + "/Calderwick/TerrainBlobs/id_42_world.bin"));
        QVERIFY(QFileInfo::exists(root + "/Calderwick/TerrainBlobs/id_7_world.bin"));
        QVERIFY(QFileInfo::exists(outside + "/keep.bin"));
    }

    // The launcher starts again and restores the session of the same user.
    m_env.server.forgetEarlierClients();
    // The restored session is accepted without any new account data, so the user id that selects
    // the record comes from the stored session.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(waitSignedIn(c));
    QCOMPARE(c.playerDataResetStatus(),
             QStringLiteral("服务器清除已在上次运行完成，本机清理尚未完成；输入当前账号后点“重试本机清理”，不会重复清除服务器数据"));
    QVERIFY(c.playerDataResetLocalRetryAvailable());

    // The player removes what held the data; the retry runs the local stage only.
    QVERIFY(QFile::remove(link));
    // The same call as for a full reset; the record for this user turns it into a local cleanup.
    c.resetPlayerGameData(QStringLiteral("demo"));
    QVERIFY(waitResetIdle(c));
    // The first run did send a request, but forgetEarlierClients started the count over; a request
    // here would mean that the retry had cleared the server again.
    QCOMPARE(m_env.server.requestCount(kResetPath), 0);
    QVERIFY(c.playerDataResetSucceeded());
    // Nothing is left to remove: the first run took the file and the preference, and the test
    // itself removed the link.
    QCOMPARE(c.playerDataResetStatus(),
             QStringLiteral("服务器清除已在上次运行完成，本机清理尚未完成。本机没有找到需要清除的本地游戏数据"));
    // A finished local stage deletes the record. If it stayed, the next confirmation would skip
    // the server.
    QVERIFY(!recordMatches(QStringLiteral("42")));
    QVERIFY(!c.playerDataResetLocalRetryAvailable());

    // After a finished reset, a new confirmation is a new complete reset.
    m_env.server.setResponse("POST", kResetPath, resetReply({{"partial", false}}));
    c.resetPlayerGameData(QStringLiteral("demo"));
    QVERIFY(waitResetIdle(c));
    // With the record gone, the same call goes to the server again.
    QCOMPARE(m_env.server.requestCount(kResetPath), 1);
}

void AccountFeaturesTest::resetRecordBelongsToOneUser()
{
    {
        // Writes the record as an earlier run for user 42 would have left it, and closes the
        // settings before the controller starts.
        SettingsFile settings;
        QVERIFY(savePlayerDataResetRecovery(settings, QStringLiteral("42")));
    }
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("43"), QStringLiteral("token-43"))));
    QVERIFY(c.playerDataResetStatus().isEmpty());
    QVERIFY(!c.playerDataResetLocalRetryAvailable());
    // Another user's sign-in neither shows the record nor deletes it, so user 42 can still finish
    // the cleanup later.
    QVERIFY(recordMatches(QStringLiteral("42")));

    c.logout();
    // A new token for the same user id: the record is tied to the user and not to the session.
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("42"), QStringLiteral("token-42b"))));
    QVERIFY(c.playerDataResetLocalRetryAvailable());
    QVERIFY(c.playerDataResetStatus().startsWith(QStringLiteral("服务器清除已在上次运行完成")));
}

// Several accounts share one computer: the reset of one takes only the files
// whose names tie them to it and to no other account they could belong to.
void AccountFeaturesTest::resetKeepsFilesItCannotTieToThePlayer_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("kept");
    // Near misses on purpose: "id_421" begins like "id_42", and "u_wang_2_world.bin" may be the
    // file "2_world.bin" of "wang" or the file "world.bin" of "wang_2". A prefix alone therefore
    // does not settle the owner.
    const QStringList names{"u_wang_world.bin", "u_wang_2_world.bin", "u_wang_2", "u_li_na_sister_1.jpg",
                            "u_li_na", "id_42_world.bin", "id_421_world.bin", "u______save.bin"};
    // Derives the kept files from the removed ones, so each row accounts for all eight names:
    // "wang" removes two and keeps six, the other rows remove one and keep seven.
    const auto without = [&names](const QStringList &removed) {
        QStringList kept = names;
        for (const QString &name : removed)
            kept.removeAll(name);
        return kept;
    };
    // "u_wang_world.bin" goes by the name and "id_42_world.bin" by the id. Both files with
    // "u_wang_2" stay, since they may belong to the account "wang_2".
    const QStringList wang{"u_wang_world.bin", "id_42_world.bin"};
    QTest::newRow("wang") << "wang" << wang << without(wang);
    // Even a name that is exactly the player's token could be a shorter
    // account's ("wang" and "_2"): only the id ties these players' files.
    const QStringList idOnly{"id_42_world.bin"};
    QTest::newRow("wang_2") << "wang_2" << idOnly << without(idOnly);
    QTest::newRow("li.na") << "li.na" << idOnly << without(idOnly);
    // A login without a single ASCII letter or digit gives no usable name either, so the file with
    // the row of underscores stays.
    QTest::newRow("two Chinese letters") << QStringLiteral("王五") << idOnly << without(idOnly);
}

void AccountFeaturesTest::resetKeepsFilesItCannotTieToThePlayer()
{
    QFETCH(QString, login);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, kept);
    const QString blobs = m_env.gameDataRoot() + "/Calderwick/TerrainBlobs/";
    // Both lists together are the full set, so each row starts from the same eight files.
    for (const QString &name : removed + kept)
        QVERIFY(writeFile(blobs + name, 10));

    LauncherController c(nullptr, nullptr, false);
    // The extra member replaces "demo" in the reply. The reset below has to be confirmed with this
    // login, while the user id is 42 in each row.
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("42"), QStringLiteral("token-42"), {{"user_login", login}})));
    m_env.server.setResponse("POST", kResetPath, resetReply({{"partial", false}}));
    c.resetPlayerGameData(login);
    QVERIFY(waitResetIdle(c));
    QVERIFY2(c.playerDataResetSucceeded(), qPrintable(c.playerDataResetStatus()));
    // Each file has 10 bytes, so "wang" must report 2 files with 20 bytes and the other rows 1
    // file with 10. This catches a wrong count as well as a wrong choice of files.
    QVERIFY2(c.playerDataResetStatus().contains(QStringLiteral("本机已清除 本地游戏文件 %1 个（%2 字节）")
                                                     .arg(removed.size())
                                                     .arg(10 * removed.size())),
             qPrintable(c.playerDataResetStatus()));
    for (const QString &name : removed)
        QVERIFY2(!QFileInfo::exists(blobs + name), qPrintable(name));
    // Checked after the cleanup has ended, so a file that is still there was really spared.
    for (const QString &name : kept)
        QVERIFY2(QFileInfo::exists(blobs + name), qPrintable(name));
}

void AccountFeaturesTest::partialServerStage()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    // Loosely typed values on purpose. The string " TRUE " counts as true after trimming and
    // without regard to case, the two blank warnings are passed over so that "W" is the first, and
    // the number 7 is no message, so the controller uses its own text.
    m_env.server.setResponse("POST", kResetPath,
                             resetReply({{"partial", " TRUE "}, {"cleanupWarnings", QJsonArray{"", "  ", "W"}}}, 7));
    c.resetPlayerGameData(QStringLiteral("demo"));
    QVERIFY(waitResetIdle(c));

    // A partial server stage counts as neither done nor rejected: the local stage still runs, but
    // no success is reported and no retry of the local stage alone is offered.
    QVERIFY(c.playerDataResetServerIncomplete());
    QVERIFY(!c.playerDataResetServerSucceeded());
    QVERIFY(!c.playerDataResetSucceeded());
    QVERIFY(!c.playerDataResetLocalRetryAvailable());
    QCOMPARE(c.playerDataResetStatus(),
             QStringLiteral("服务器已执行清除，但未确认全部完成。首项清理警告：W。本机没有找到需要清除的本地游戏数据。云端仍"
                            "有残留；可点“重试完整清理”再次检查，若仍出现同一提示请联系管理员"));
    QCOMPARE(c.statusText(), QStringLiteral("服务器报告云端清理未完整完成，请查看清理警告"));
    // No record is kept, because it would make the next call skip a server stage that is not
    // finished.
    QVERIFY(!recordMatches(QStringLiteral("42")));

    // Retrying is a complete reset again.
    c.resetPlayerGameData(QStringLiteral("demo"));
    QVERIFY(waitResetIdle(c));
    // Both calls reached the server; the second was not cut down to the local stage.
    QCOMPARE(m_env.server.requestCount(kResetPath), 2);
}

void AccountFeaturesTest::rejectedServerStage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("text");
    // HTTP status 200 is not enough: without a code of 0 the reset is not confirmed, and with no
    // message in the reply the controller shows its own text.
    QTest::newRow("code missing") << 200 << QJsonObject{{"data", QJsonObject{}}}
                                  << QStringLiteral("服务器没有确认游戏数据清除完成");
    QTest::newRow("code not zero with message") << 200 << QJsonObject{{"code", 5}, {"message", "不允许"}}
                                                << QStringLiteral("不允许");
    // The opposite case: the code is 0, but the HTTP status makes it a failure.
    QTest::newRow("server error with message") << 500 << QJsonObject{{"code", 0}, {"message", "维护中"}, {"data", QJsonObject{}}}
                                               << QStringLiteral("维护中");
}

void AccountFeaturesTest::rejectedServerStage()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    m_env.server.setResponse("POST", kResetPath, ScriptedResponse::json(reply, status));
    c.resetPlayerGameData(QStringLiteral("demo"));
    QVERIFY(waitResetIdle(c));
    QTEST(c.playerDataResetStatus(), "text");
    QVERIFY(!c.playerDataResetSucceeded());
    QVERIFY(!c.playerDataResetServerSucceeded());
    // A record would claim a finished server stage and let the next confirmation pass the server
    // by.
    QVERIFY(!recordMatches(QStringLiteral("42")));
}

void AccountFeaturesTest::sessionChangeStopsTheReset()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    // The delay lets the validation reply, scripted below without one, arrive and end the session
    // first.
    m_env.server.setResponse("POST", kResetPath, resetReply({{"partial", false}}).withDelay(1500));
    bool resetArrived = false;
    // The controller's requests share one network manager, so the path picks out the reply to the
    // reset. Once set, the flag stays set whatever finishes later.
    connect(&LauncherControllerProbe::network(c), &QNetworkAccessManager::finished, this,
            [&resetArrived](QNetworkReply *reply) { resetArrived = resetArrived || reply->url().path() == kResetPath; });
    c.resetPlayerGameData(QStringLiteral("demo"));

    // The server ends the session while the reset is on its way.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(QJsonObject{{"success", false}}, 401));
    // Starts the validation that gets the 401 reply.
    LauncherControllerProbe::keepAliveTick(c);
    QVERIFY(QTest::qWaitFor([&c] { return !c.loggedIn(); }, TestSupport::kEventWaitMs));
    // Signing out is not the end of the story: the reset request still has to finish, with a reply
    // or by being aborted, before the checks below mean anything.
    QVERIFY(QTest::qWaitFor([&resetArrived] { return resetArrived; }, TestSupport::kEventWaitMs));
    // Lets handlers that are still queued for the finished request run.
    QCoreApplication::processEvents();

    QVERIFY(!c.playerDataResetBusy());
    // The server's answer came too late for this session, so it must not start deleting local
    // files.
    QVERIFY(!LauncherControllerProbe::gameSaveCleanupRunning(c));
    QCOMPARE(c.playerDataResetStatus(),
             QStringLiteral("账号会话已变化，已停止本地清除；请重新登录原账号核查服务器结果"));
    // Without the session the result of the server stage is not taken as confirmed, so nothing is
    // noted for a later local retry.
    QVERIFY(!recordMatches(QStringLiteral("42")));
}

void AccountFeaturesTest::accountSwitchWaitsForTheReset()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    // Long enough for the calls below to meet a reset that is still running.
    m_env.server.setResponse("POST", kResetPath, resetReply({{"partial", false}}).withDelay(300));
    c.resetPlayerGameData(QStringLiteral("demo"));
    // Created after the first call, so that it sees only what the second one does, which must be
    // nothing.
    QSignalSpy resetChanged(&c, &LauncherController::playerDataResetChanged);
    c.resetPlayerGameData(QStringLiteral("demo"));
    QCOMPARE(resetChanged.count(), 0);

    const QString waitText = QStringLiteral("正在清除游戏数据，请等待完成后再切换账号");
    // Refused while the reset runs, because ending the session now would stop the local cleanup,
    // as sessionChangeStopsTheReset shows.
    c.logout();
    QCOMPARE(c.errorText(), waitText);
    QVERIFY(c.loggedIn());
    // Removes the text of the refused sign-out, so that the same text below can only come from the
    // refused sign-in.
    c.clearError();
    c.login(QStringLiteral("other"), QStringLiteral("pass1234"), false, false);
    QCOMPARE(c.errorText(), waitText);
    QVERIFY(waitResetIdle(c));
    QCOMPARE(m_env.server.requestCount(kResetPath), 1);
    // The one sign-in is that of the test's start; the refused one did not reach the server.
    QCOMPARE(m_env.server.requestCount(kLoginPath), 1);
}

// Once the platform has deleted the player's data, nothing of it stays on
// screen: the revenue wallet and the career service start over with the
// session given back to them, instead of keeping the old balance until the
// player signs out.
void AccountFeaturesTest::resetStartsTheSessionServicesOver()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c, loginReply()));
    // The reload that follows the reset brings no balance of its own here.
    m_env.server.setResponse("POST", QStringLiteral("/wp-json/calder/v1/launcher/account-summary"),
                             ScriptedResponse::status(503));
    // A reference to the controller's own wallet, so the test sees what happens to it during the
    // reset.
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
    QVERIFY(wallet.isUsable());
    // Gives the wallet a balance directly, without a request. Without a balance beforehand, an
    // empty one after the reset would prove nothing.
    QVERIFY(wallet.applySummary(QJsonObject{{"target", "earned_grid_vouchers"},
                                            {"earnedVoucherBalance", "88.5"},
                                            {"ledgerEpoch", 1},
                                            {"walletRevision", 1}}));
    QCOMPARE(wallet.balance(), QStringLiteral("88.5"));

    // A marker that cannot be mistaken for a balance. If the signal never came with the server
    // stage done, the comparison below would fail instead of passing on an empty string.
    QString balanceAtReset = QStringLiteral("not seen");
    bool usableAtReset = false;
    bool careerOnlineAtReset = false;
    connect(&c, &LauncherController::playerDataResetChanged, this, [&] {
        // Takes the values once, at the first signal that shows the server stage as done. By then
        // the marker is overwritten, so later signals do not change them.
        if (c.playerDataResetServerSucceeded() && balanceAtReset == QLatin1String("not seen")) {
            balanceAtReset = wallet.balance();
            usableAtReset = wallet.isUsable();
            careerOnlineAtReset = LauncherControllerProbe::recruitment(c).online();
        }
    });
    m_env.server.setResponse("POST", kResetPath, resetReply({{"partial", false}}));
    c.resetPlayerGameData(QStringLiteral("demo"));
    QVERIFY(waitResetIdle(c));
    // The old "88.5" is already gone when the success is announced, not just after a later reload.
    QCOMPARE(balanceAtReset, QString());
    // Cleared but not signed out: at that same signal the wallet and the career service already
    // have the session again.
    QVERIFY(usableAtReset);
    QVERIFY(careerOnlineAtReset);
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    // Checked again once the replies that followed are handled; the scripted 503 brought no
    // balance, so the old one must not return.
    QVERIFY(wallet.balance().isEmpty());
    QVERIFY(c.loggedIn());
}

QTEST_MAIN(AccountFeaturesTest)
#include "tst_accountfeatures.moc"
