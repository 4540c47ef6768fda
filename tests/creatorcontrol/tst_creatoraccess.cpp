// Creator access: how each creator status reply (and its failures) sets the
// creator identity, the flags and the two status lines; stale replies; the
// offline and signed-out branches; the categories the platform grants; the
// re-check on activation; and the application service fed by the reply.
#include "../controller/controllertestsupport.h"
#include "creatorcontroltestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

// The failure table stores ScriptedResponse values in a QVariant, which needs the type declared to
// Qt's meta-type system.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kStatusPath = QStringLiteral("/wp-json/calder/v1/mods/creator/status");
// The third group starts with 4, the UUID version; identityRules swaps that digit for 6 to get an
// id that must be refused.
const QString kCreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");

// Reduces local catalogue entries to the three fields a platform grant carries, so the grants
// match the launcher's own templates by construction.
QJsonArray grantsFor(const QVariantList &entries)
{
    QJsonArray grants;
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        grants.append(QJsonObject{{"categoryId", map.value("categoryId").toString()},
                                  {"deviceKind", map.value("deviceKind").toString()},
                                  {"role", map.value("role").toString()}});
    }
    return grants;
}

// Builds the data of a full creator reply. With no changes, the flags, identity and grants are
// those of a valid creator, so a row states just what differs.
QJsonObject creatorData(const QString &status, const QJsonObject &changes = {})
{
    QJsonObject data{{"status", status},
                     {"isCreator", true},
                     {"canAccessStudio", true},
                     {"creatorId", kCreatorId},
                     {"creatorNamespace", "abcd"},
                     {"modIdPrefix", "com.abcd."},
                     {"creatorPolicyVersion", "mod-policy-2"},
                     {"canUpload", true},
                     {"categoryCatalog", grantsFor(loadDeviceTemplateCatalog().entries)}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // Null or undefined removes the key, which is how a row tests a missing field; a literal
        // null is therefore never sent.
        if (it.value().isUndefined() || it.value().isNull())
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    return data;
}

// Wraps data in the platform's success form. The code of 0 matters: the failure rows leave it out
// or change it and the same data is then refused.
ScriptedResponse envelope(const QJsonObject &data)
{
    return ScriptedResponse::json(QJsonObject{{"code", 0}, {"message", "ok"}, {"data", data}});
}

} // namespace

// Each test drives its own controller against one shared fake server. Most go through applyReply,
// then read the outcome through public getters and, for private members, through the probe.
class tst_CreatorAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void statusReply_data();
    void statusReply();
    void identityRules_data();
    void identityRules();
    void failedReplyKeepsTheOpenCentreButPausesPublishing_data();
    void failedReplyKeepsTheOpenCentreButPausesPublishing();
    void requestSendsTheUserAndRunsOnce();
    void staleReplyAfterAnotherSignInIsDropped();
    void offlineAndSignedOut();
    void grantedCategoriesFollowTheLocalOrder();
    void activationRechecksOnlyAnOldStatus_data();
    void activationRechecksOnlyAnOldStatus();
    void replyFeedsTheApplicationService();

private:
    // Signs in as user 42 and lets one status reply be applied.
    void applyReply(LauncherController &controller, const ScriptedResponse &response);

    // Holds the settings, the data folder and the CA file for the whole run; it is removed with
    // the test object.
    QTemporaryDir m_settingsFolder;
    FakePlatformServer m_server;
};

void tst_CreatorAccess::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    // Has to come before a controller is built, so that no test reads or writes the developer's
    // own settings.
    ControllerTest::isolateSettings(m_settingsFolder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_settingsFolder.filePath("data")));
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_settingsFolder.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    // The origin and the CA file go through the environment, so both are set before the first
    // controller is created and point it at the fake server over TLS.
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
    // The expected grants are built from this catalogue. Without it the base reply would grant no
    // category, and the rows for an open studio would see a different status text.
    QVERIFY2(loadDeviceTemplateCatalog().ok, qPrintable(loadDeviceTemplateCatalog().message));
}

void tst_CreatorAccess::init()
{
    // Settings and server state are cleared before each test and data row, since the tests compare
    // exact request counts.
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // A fallback for paths without a response of their own: the controller gets an empty JSON
    // object there, while the status path is scripted by each test.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
}

void tst_CreatorAccess::applyReply(LauncherController &controller, const ScriptedResponse &response)
{
    // Signing in again with the same user and token is harmless, so a test can call this helper
    // twice on one controller.
    CreatorControlProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("tok-1"));
    // The reply is queued before the refresh, because the request may reach the server as soon as
    // events run.
    m_server.enqueueResponse("GET", kStatusPath, response);
    controller.refreshCreatorAccess();
    // The checking flag and its text are set inside refreshCreatorAccess itself, so they can be
    // checked before the event loop runs.
    QVERIFY(controller.creatorAccessChecking());
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("正在验证创作者权限…"));
    QVERIFY(QTest::qWaitFor([&] { return !controller.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
}

void tst_CreatorAccess::statusReply_data()
{
    QTest::addColumn<QJsonObject>("data");
    // Three separate outcomes: visible means the studio opens, approved means publishing is
    // allowed, and canUpload is the workshop upload right.
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<bool>("canUpload");
    QTest::addColumn<QString>("workshopText");

    QTest::newRow("approved creator") << creatorData("approved") << true << true << true
                                      << QStringLiteral("✓ 已认证 Mod 创作者，可上传 Mod 包");
    // The status is trimmed and compared without regard to case, so this row must give the same
    // result as plain "approved".
    QTest::newRow("status in capitals with a blank") << creatorData(" APPROVED ") << true << true << true
                                                     << QStringLiteral("✓ 已认证 Mod 创作者，可上传 Mod 包");
    // isCreator alone opens the studio and keeps the upload right, but publishing also needs
    // canAccessStudio to be true.
    QTest::newRow("approved without the studio flag")
        << creatorData("approved", {{"canAccessStudio", QJsonValue::Null}}) << true << false << true
        << QStringLiteral("✓ 已认证 Mod 创作者，可上传 Mod 包");
    QTest::newRow("creator with the studio flag false")
        << creatorData("approved", {{"canAccessStudio", false}}) << true << false << true
        << QStringLiteral("✓ 已认证 Mod 创作者，可上传 Mod 包");
    // The reverse case: canAccessStudio opens the studio for an account that is no creator yet.
    // The pending status blocks publishing, and the text speaks of access rather than
    // certification.
    QTest::newRow("pending with studio access only")
        << creatorData("pending", {{"isCreator", false}}) << true << false << true
        << QStringLiteral("✓ 当前账号已获准使用 Mod 创作中心");
    // canUpload is still true in this reply, yet no upload right results, because neither flag
    // opens the studio.
    QTest::newRow("pending") << creatorData("pending", {{"isCreator", false}, {"canAccessStudio", false}}) << false
                             << false << false << QStringLiteral("⏳ 创作者申请审核中，通过后可上传 Mod");
    // The flags arrive as the strings "0" and "no" and must be read as false, not as true for
    // being non-empty.
    QTest::newRow("rejected") << creatorData("rejected", {{"isCreator", "0"}, {"canAccessStudio", "no"}}) << false
                              << false << false << QStringLiteral("✕ 创作者申请未通过，可重新申请或联系管理员");
    // A status the launcher does not know falls back to the text for an account that has not
    // applied.
    QTest::newRow("unknown status") << creatorData("paused", {{"isCreator", false}, {"canAccessStudio", false}})
                                    << false << false << false << QStringLiteral("未认证创作者 — 上传 Mod 需先申请创作者");
    QTest::newRow("no status at all")
        << creatorData("", {{"status", QJsonValue::Null}, {"isCreator", false}, {"canAccessStudio", QJsonValue::Null}})
        << false << false << false << QStringLiteral("未认证创作者 — 上传 Mod 需先申请创作者");
    // Both flags and canUpload are true here; the revoked status overrides all three.
    QTest::newRow("revoked whatever the flags say") << creatorData("revoked") << false << false << false
                                                     << QStringLiteral("✕ 创作者资格已撤销，请联系管理员");
    // The text "false" removes the upload right alone. Studio, publishing and the workshop line
    // stay as for an approved creator.
    QTest::newRow("no upload right") << creatorData("approved", {{"canUpload", "false"}}) << true << true << false
                                     << QStringLiteral("✓ 已认证 Mod 创作者，可上传 Mod 包");
}

void tst_CreatorAccess::statusReply()
{
    QFETCH(QJsonObject, data);
    QFETCH(bool, visible);
    QFETCH(bool, approved);
    QFETCH(bool, canUpload);
    QFETCH(QString, workshopText);

    LauncherController controller(nullptr, nullptr, false);
    // Attached before the refresh so that signals from the start of the check are counted too.
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);
    applyReply(controller, envelope(data));
    QCOMPARE(controller.creatorStudioVisible(), visible);
    QCOMPARE(CreatorControlProbe::publishingApproved(controller), approved);
    QCOMPARE(controller.workshopCanUpload(), canUpload);
    QCOMPARE(controller.workshopCreatorStatus(), workshopText);
    // A lower bound, so that additional notifications do not fail the row.
    QVERIFY(changed.count() >= 2);
    if (visible) {
        QCOMPARE(CreatorControlProbe::creatorId(controller), kCreatorId);
        QCOMPARE(CreatorControlProbe::prefix(controller), QStringLiteral("com.abcd."));
        QCOMPARE(controller.creatorNamespace(), QStringLiteral("abcd"));
        // A valid check time marks a status that can grow old, which the activation test relies
        // on.
        QVERIFY(CreatorControlProbe::statusCheckedAt(controller).isValid());
        QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("创作者权限有效，可以在启动器内完成 Mod 制作"));
    } else {
        QVERIFY(CreatorControlProbe::creatorId(controller).isEmpty());
        QVERIFY(CreatorControlProbe::prefix(controller).isEmpty());
        // The reply lists the full catalogue even in these rows, so an empty list shows that
        // grants are ignored when the studio stays closed.
        QVERIFY(controller.creatorCategoryCatalog().isEmpty());
        // With the studio closed both status lines carry the same text; with it open they differ.
        QCOMPARE(controller.creatorStudioStatus(), workshopText);
    }
}

void tst_CreatorAccess::identityRules_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<bool>("valid");

    // Accepted, and stored in lower case: the test compares the result with the lower-case
    // kCreatorId.
    QTest::newRow("upper-case creator id") << QJsonObject{{"creatorId", kCreatorId.toUpper()}} << true;
    QTest::newRow("uuid version 6") << QJsonObject{{"creatorId", "3f2c1b7a-9d4e-6c1b-8a2f-0123456789ab"}} << false;
    // The prefix is changed along with the namespace here and in the next row, so the length is
    // the one thing wrong. The base namespace "abcd" shows that 4 characters pass.
    QTest::newRow("namespace of 3") << QJsonObject{{"creatorNamespace", "abc"}, {"modIdPrefix", "com.abc."}} << false;
    QTest::newRow("namespace of 33")
        << QJsonObject{{"creatorNamespace", QString(33, 'a')}, {"modIdPrefix", "com." + QString(33, 'a') + "."}} << false;
    // The prefix has to be exactly "com." plus the namespace plus a dot; a further segment is
    // refused even though the beginning matches.
    QTest::newRow("prefix with a tail") << QJsonObject{{"modIdPrefix", "com.abcd.x."}} << false;
    // Together with the next row this fixes the upper bound: a policy version of 64 characters
    // passes and one of 65 fails.
    QTest::newRow("policy of 64") << QJsonObject{{"creatorPolicyVersion", QString(64, 'p')}} << true;
    QTest::newRow("policy of 65") << QJsonObject{{"creatorPolicyVersion", QString(65, 'p')}} << false;
    // A missing policy version is not an error and becomes "mod-policy-2", while one that is too
    // long makes the whole identity invalid.
    QTest::newRow("policy missing is the default") << QJsonObject{{"creatorPolicyVersion", QJsonValue::Null}} << true;
}

void tst_CreatorAccess::identityRules()
{
    QFETCH(QJsonObject, changes);
    QFETCH(bool, valid);

    LauncherController controller(nullptr, nullptr, false);
    applyReply(controller, envelope(creatorData("approved", changes)));
    // One invalid identity field refuses the whole reply: neither the studio nor the upload right
    // survives, although the status is approved.
    QCOMPARE(controller.creatorStudioVisible(), valid);
    QCOMPARE(controller.workshopCanUpload(), valid);
    if (valid) {
        QCOMPARE(CreatorControlProbe::creatorId(controller), kCreatorId);
        if (!changes.contains("creatorPolicyVersion") || changes.value("creatorPolicyVersion").isNull())
            QCOMPARE(controller.creatorPolicyVersion(), QStringLiteral("mod-policy-2"));
    } else {
        QCOMPARE(controller.workshopCreatorStatus(), QStringLiteral("平台返回的 Creator v2 身份或命名空间无效"));
        // Left invalid, as after other failed checks, so the status does not count as verified.
        QVERIFY(!CreatorControlProbe::statusCheckedAt(controller).isValid());
        QVERIFY(CreatorControlProbe::creatorId(controller).isEmpty());
    }
}

void tst_CreatorAccess::failedReplyKeepsTheOpenCentreButPausesPublishing_data()
{
    QTest::addColumn<ScriptedResponse>("failure");
    QTest::addColumn<bool>("sessionExpired");

    QTest::newRow("HTTP 500") << ScriptedResponse::status(500) << false;
    // The data is that of an approved creator, so a result that ignored the code would wrongly
    // succeed.
    QTest::newRow("code not 0") << ScriptedResponse::json(QJsonObject{{"code", 7}, {"data", creatorData("approved")}})
                                << false;
    // A missing code must not be read as 0.
    QTest::newRow("no code") << ScriptedResponse::json(QJsonObject{{"data", creatorData("approved")}}) << false;
    QTest::newRow("not JSON") << ScriptedResponse::text("<html>") << false;
    QTest::newRow("redirect is not followed") << ScriptedResponse::redirect("/elsewhere") << false;
    // 401 and 403 mean the session is no longer accepted, which ends creator access instead of
    // pausing it.
    QTest::newRow("HTTP 401") << ScriptedResponse::status(401) << true;
    QTest::newRow("HTTP 403") << ScriptedResponse::status(403) << true;
}

void tst_CreatorAccess::failedReplyKeepsTheOpenCentreButPausesPublishing()
{
    QFETCH(ScriptedResponse, failure);
    QFETCH(bool, sessionExpired);

    LauncherController controller(nullptr, nullptr, false);
    // Starts from an open studio, since the point is what a later failure takes away and what it
    // leaves.
    applyReply(controller, envelope(creatorData("approved")));
    QVERIFY(controller.creatorStudioVisible());

    m_server.enqueueResponse("GET", kStatusPath, failure);
    controller.refreshCreatorAccess();
    QVERIFY(QTest::qWaitFor([&] { return !controller.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
    // Both kinds of failure drop the upload right, the publishing approval and the check time; the
    // branches below differ in studio access and identity.
    QVERIFY(!controller.workshopCanUpload());
    QVERIFY(!CreatorControlProbe::publishingApproved(controller));
    QVERIFY(!CreatorControlProbe::statusCheckedAt(controller).isValid());
    if (sessionExpired) {
        QVERIFY(!controller.creatorStudioVisible());
        QVERIFY(CreatorControlProbe::creatorId(controller).isEmpty());
        QCOMPARE(controller.workshopCreatorStatus(), QStringLiteral("创作者会话已失效，请重新登录验证"));
        QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("创作者会话已失效，请重新登录验证"));
    } else {
        // The studio and the identity stay, so a network fault does not lock a creator out of
        // local drafts.
        QVERIFY(controller.creatorStudioVisible());
        QCOMPARE(CreatorControlProbe::creatorId(controller), kCreatorId);
        QCOMPARE(controller.workshopCreatorStatus(), QStringLiteral("暂时无法验证创作者权限，正式发布已暂停"));
        QCOMPARE(controller.creatorStudioStatus(),
                 QStringLiteral("网络或平台接口暂时不可用；当前本地草稿已保留，可继续编辑，正式发布已暂停"));
    }
}

void tst_CreatorAccess::requestSendsTheUserAndRunsOnce()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("tok-1"));
    // The delay of 300 ms keeps the first request open while the second refresh is called.
    m_server.enqueueResponse("GET", kStatusPath, envelope(creatorData("approved")).withDelay(300));
    controller.refreshCreatorAccess();
    // Ignored because a check is already running; the count of 1 below proves it.
    controller.refreshCreatorAccess();
    QVERIFY(QTest::qWaitFor([&] { return !controller.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
    QCOMPARE(m_server.requestCount(kStatusPath), 1);
    const RecordedRequest request = m_server.requests(kStatusPath).first();
    QCOMPARE(request.query.queryItemValue("launcherUserId"), QStringLiteral("42"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
}

void tst_CreatorAccess::staleReplyAfterAnotherSignInIsDropped()
{
    LauncherController controller(nullptr, nullptr, false);
    CreatorControlProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("tok-1"));
    // The first player is a creator; the second one's reply is held back.
    m_server.setHandler("GET", kStatusPath, [](const RecordedRequest &request) {
        // Both requests use the same path, so the handler tells the players apart by the user id
        // in the query.
        if (request.query.queryItemValue("launcherUserId") == QLatin1String("42"))
            return envelope(creatorData("approved")).withDelay(200);
        return envelope(creatorData("pending", {{"isCreator", false}, {"canAccessStudio", false}})).withHold();
    });
    controller.refreshCreatorAccess();

    // Ends the first session with its request still open. The second refresh must start despite
    // that request, and the old reply must no longer change anything.
    CreatorControlProbe::endSession(controller);
    CreatorControlProbe::signIn(controller, QStringLiteral("77"), QStringLiteral("tok-2"));
    controller.refreshCreatorAccess();
    // The first player's reply arrives and is handled while the second check
    // runs.
    QVERIFY(QTest::qWaitFor([&] {
        // True once the second player's reply is held at the server and is the last one open on
        // both sides, which means the first reply has gone through the controller.
        return m_server.heldReplies() == 1 && LauncherControllerProbe::openReplies(controller) == 1
            && m_server.pendingReplies() == 1;
    }, TestSupport::kEventWaitMs));
    // Still checking: the old reply must neither grant access nor clear the busy flag that belongs
    // to the second check.
    QVERIFY(controller.creatorAccessChecking());
    QVERIFY(!controller.creatorStudioVisible());
    m_server.releaseHeld();
    QVERIFY(QTest::qWaitFor([&] { return !controller.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
    QVERIFY(!controller.creatorStudioVisible());
    QCOMPARE(controller.workshopCreatorStatus(), QStringLiteral("⏳ 创作者申请审核中，通过后可上传 Mod"));
}

void tst_CreatorAccess::offlineAndSignedOut()
{
    LauncherController controller(nullptr, nullptr, false);
    applyReply(controller, envelope(creatorData("approved")));
    // Taken after the online check, so the later comparison covers the offline step alone.
    const quint64 before = CreatorControlProbe::accessGeneration(controller);

    CreatorControlProbe::setOffline(controller, true);
    CreatorControlProbe::requestCreatorStatus(controller);
    // The one request is that of applyReply; the offline branch sends none.
    QCOMPARE(m_server.requestCount(kStatusPath), 1);
    // The access generation grows in the offline branch as well, although nothing is sent.
    QVERIFY(CreatorControlProbe::accessGeneration(controller) > before);
    // Offline keeps the studio and the identity for local work but drops the upload right, much
    // like a network failure.
    QVERIFY(controller.creatorStudioVisible());
    QCOMPARE(CreatorControlProbe::creatorId(controller), kCreatorId);
    QVERIFY(!controller.workshopCanUpload());
    QCOMPARE(controller.workshopCreatorStatus(), QStringLiteral("离线状态无法重新验证创作者资格"));
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("离线时可继续编辑已打开的本地草稿，正式发布已暂停"));

    // Switched back online so that the checks below reach the signed-out branch and not the
    // offline one.
    CreatorControlProbe::setOffline(controller, false);
    CreatorControlProbe::endSession(controller);
    QVERIFY(!controller.creatorStudioVisible());
    QVERIFY(CreatorControlProbe::creatorId(controller).isEmpty());
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("请先登录启动器账号"));

    // Created after endSession, so it counts the refresh alone: one notification even though no
    // request follows.
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);
    controller.refreshCreatorAccess();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_server.requestCount(kStatusPath), 1);
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("请先登录启动器账号"));

    QSignalSpy asked(&controller, &LauncherController::creatorApplicationRequested);
    // Applying needs a signed-in account, so the page is not asked to open the application form.
    controller.applyWorkshopCreator();
    QCOMPARE(asked.count(), 0);
}

void tst_CreatorAccess::grantedCategoriesFollowTheLocalOrder()
{
    const QVariantList local = loadDeviceTemplateCatalog().entries;
    // The cases below use the entries at 0, 1 and 2.
    QVERIFY(local.size() >= 3);
    // The platform lists the second and the first entry, in that order, and
    // one category the launcher has no template for.
    QJsonArray grants = grantsFor({local.at(1), local.at(0)});
    grants.append(QJsonObject{{"categoryId", "Unknown"}, {"deviceKind", "Unknown"}, {"role", "gameplay"}});
    // Takes a real third entry and changes the role alone. Id and device kind still match, so its
    // absence from the result shows that the role is compared too.
    QJsonObject wrongRole = grantsFor({local.at(2)}).first().toObject();
    wrongRole.insert("role", "other-role");
    grants.append(wrongRole);

    LauncherController controller(nullptr, nullptr, false);
    applyReply(controller, envelope(creatorData("approved", {{"categoryCatalog", grants}})));
    // The result holds the full local entries in local order: the platform sent entry 1 before
    // entry 0, and the unknown and wrong-role grants are gone.
    QCOMPARE(controller.creatorCategoryCatalog(), (QVariantList{local.at(0), local.at(1)}));

    // The second reply replaces the grants of the first. An empty list keeps the permission but
    // shows its own status text.
    applyReply(controller, envelope(creatorData("approved", {{"categoryCatalog", QJsonArray()}})));
    QVERIFY(controller.creatorCategoryCatalog().isEmpty());
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("创作者权限有效，但平台尚未开放启动器支持的六类设备"));
}

void tst_CreatorAccess::activationRechecksOnlyAnOldStatus_data()
{
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("rechecks");
    // The limit is 300 seconds and is exclusive: 301 starts a new check, 300 does not.
    QTest::newRow("301 s") << 301 << true;
    QTest::newRow("300 s") << 300 << false;
    // -1 stands for an invalid check time. Activation then leaves the status alone instead of
    // treating it as infinitely old.
    QTest::newRow("after a failed check") << -1 << false;
}

void tst_CreatorAccess::activationRechecksOnlyAnOldStatus()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, rechecks);

    LauncherController controller(nullptr, nullptr, false);
    applyReply(controller, envelope(creatorData("approved")));
    // Moves the check time into the past rather than waiting: 301 becomes now minus 301 seconds.
    CreatorControlProbe::setStatusCheckedAt(
        controller, ageSeconds < 0 ? QDateTime() : QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    // A standing response, not a queued one, since half of the question is whether a request comes
    // at all.
    m_server.setResponse("GET", kStatusPath, envelope(creatorData("approved")));
    CreatorControlProbe::activate(controller);
    // Read straight after the activation, because a re-check sets the flag before any reply can
    // arrive.
    QCOMPARE(controller.creatorAccessChecking(), rechecks);
    QVERIFY(QTest::qWaitFor([&] { return !controller.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
    // applyReply accounts for one request; a re-check adds the second.
    QCOMPARE(m_server.requestCount(kStatusPath), rechecks ? 2 : 1);
}

void tst_CreatorAccess::replyFeedsTheApplicationService()
{
    LauncherController controller(nullptr, nullptr, false);
    // The controller hands the service out as a general object, and the cast gives null if the
    // type is another one.
    auto *service = qobject_cast<CreatorApplicationService *>(controller.creatorApplication());
    QVERIFY(service);
    // A small policy is enough to make the service ready; the form rules are tested with the
    // service itself.
    const QJsonObject policy{{"termsVersion", "t-1"}, {"modelingSoftware", QJsonArray{QJsonObject{{"value", "blender"}}}}};
    applyReply(controller, envelope(creatorData("rejected", {{"isCreator", false},
                                                            {"canAccessStudio", false},
                                                            {"applicationPolicy", policy},
                                                            {"application", QJsonObject{{"penName", ""}}}})));
    QVERIFY(service->ready());
    QVERIFY(service->editable());
    QCOMPARE(service->status(), QStringLiteral("rejected"));
    // The reply's pen name is empty, so the controller's display name fills the form.
    QCOMPARE(service->application().value("penName").toString(), controller.displayName());

    // The session expiring takes the application with it.
    m_server.enqueueResponse("GET", kStatusPath, ScriptedResponse::status(401));
    controller.refreshCreatorAccess();
    QVERIFY(QTest::qWaitFor([&] { return !controller.creatorAccessChecking(); }, TestSupport::kEventWaitMs));
    // The 401 clears the policy as well as the ready flag, so the form of the ended session is not
    // shown on.
    QVERIFY(!service->ready());
    QVERIFY(service->policy().isEmpty());
}

QTEST_MAIN(tst_CreatorAccess)
#include "tst_creatoraccess.moc"
