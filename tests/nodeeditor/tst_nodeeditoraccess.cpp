// The controller's node editor access: the grant from the platform (against
// the fake platform server), the properties the interface reads, starting the
// bridge with the bundled build and opening the editor page.
#include "../controller/controllertestsupport.h"
#include "nodeeditortestsupport.h"
#include "platform/fakeshell.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QTest>

using namespace NodeEditorTest;
using Probe = LauncherControllerProbe;

namespace {

// Scripted replies on one local platform server drive a real LauncherController, and its getters,
// timer and local bridge show what it made of them. The helpers below build a valid reply that a
// test changes in one place. The usual path is to set the response, sign in through the probe,
// refresh, let the event loop run until the controller is no longer busy, and then check. The
// server, the temporary folder and the copied build are shared by the whole run, so init() puts
// the server back to a plain full grant before a test, while each test makes its own controller.
const QString kAccessPath = QStringLiteral("/wp-json/calder/v1/node-editor/access");

// Starts from a full grant that is valid for an hour from the call and lays the changes over it
// key by key. A null value takes the key out, so this helper can produce a missing member but not
// a member that is null.
QJsonObject access(const QJsonObject &changes = {})
{
    QJsonObject a{{QStringLiteral("schemaVersion"), 1},
                  {QStringLiteral("enabled"), true},
                  {QStringLiteral("allowed"), true},
                  {QStringLiteral("grant"), QStringLiteral("full")},
                  {QStringLiteral("modes"), QJsonArray{QStringLiteral("full")}},
                  {QStringLiteral("matchedModes"), QJsonArray{QStringLiteral("full")}},
                  {QStringLiteral("expiresAt"), double(QDateTime::currentSecsSinceEpoch() + 3600)}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isUndefined() || it.value().isNull())
            a.remove(it.key());
        else
            a.insert(it.key(), it.value());
    }
    return a;
}

// Starts from a remote session that is expected to be accepted. Changes replace whole top-level
// members and are not merged into nested objects: passing a new sessionContext drops both the user
// and the session unless the caller copied them first. The user id 42 is the one grantAccess signs
// in with.
QJsonObject bootstrap(const QJsonObject &changes = {})
{
    QJsonObject b{{QStringLiteral("mode"), QStringLiteral("tarsenn")},
                  {QStringLiteral("authenticated"), true},
                  {QStringLiteral("wsUrl"), QStringLiteral("wss://broker.example/node-editor/ws")},
                  {QStringLiteral("oneTimeTicket"), QString(40, QLatin1Char('t'))},
                  {QStringLiteral("permissions"), QJsonObject{{QStringLiteral("access"), true},
                                                              {QStringLiteral("controlRealtime"), true}}},
                  {QStringLiteral("sessionContext"),
                   QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("42")}}},
                               {QStringLiteral("session"),
                                QJsonObject{{QStringLiteral("role"), QStringLiteral("game")},
                                            {QStringLiteral("expiresAt"),
                                             double(QDateTime::currentSecsSinceEpoch() + 900)}}}}}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        b.insert(it.key(), it.value());
    return b;
}

// Wraps the access object, and the bootstrap if there is one, in the success and data envelope. An
// empty bootstrap object leaves the member out altogether, which is how most tests ask for access
// without a remote session.
QJsonObject reply(const QJsonObject &accessObject, const QJsonObject &bootstrapObject = {})
{
    QJsonObject data{{QStringLiteral("nodeEditorAccess"), accessObject}};
    if (!bootstrapObject.isEmpty())
        data.insert(QStringLiteral("bootstrap"), bootstrapObject);
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, pairs a test with the slot of the
// same name ending in _data, and calls init() and cleanup() around every data row. Tests share the
// members below, so a test that changes the build folder has to put it back.
class tst_NodeEditorAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestShape();
    void accessReply_data();
    void accessReply();
    void effectiveExpiry_data();
    void effectiveExpiry();
    void remoteSession_data();
    void remoteSession();
    void signedOutAnswer();
    void transientFailureKeepsValidGrant();
    void staleRepliesAreDropped_data();
    void staleRepliesAreDropped();
    void oneRequestAtATime();

    void openNodeEditor_data();
    void openNodeEditor();
    void openTwiceReplacesTheEditor();
    void alteredBuildIsRefusedOnOpen();
    void signOutEndsEverything();

private:
    // Signs in and applies one scripted access reply.
    void grantAccess(LauncherController &controller, const ScriptedResponse &response);
    // False when the controller is still busy after the common time-out.
    bool waitIdle(LauncherController &controller);

    // Declared before the server, so it is destroyed after it. The CA file, the keys and the
    // application data of the run live in here.
    QTemporaryDir m_dir;
    FakePlatformServer m_server;
    // The copy of the build beside the test executable. It lies outside the temporary folder and
    // therefore outlives the run.
    QString m_dist;
};

// Sets up what all tests share. The origin and the CA file go into the environment before any test
// makes a controller, so that its requests go to the local server and the server's certificate can
// be checked against that CA.
void tst_NodeEditorAccess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ControllerTest::isolateSettings(m_dir);
    isolate(m_dir);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_dir.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));

    // The bundled build, where the launcher looks for it.
    m_dist = QCoreApplication::applicationDirPath() + QStringLiteral("/node-editor-dist");
    // Clears what an earlier run left. QFile::copy does not overwrite, so a remaining file would
    // make the copy below fail, and a file the source no longer has would stay in the build.
    QDir(m_dist).removeRecursively();
    const QDir source(QStringLiteral(TARSENN_NODE_EDITOR_DIST));
    // With no files in the source the loop below would do nothing and report nothing, so a wrong
    // source path has to fail here.
    QVERIFY(source.exists(QStringLiteral("node-editor-manifest.json")));
    // Takes only the files directly in the source folder. A build with subfolders would need a
    // recursive copy.
    for (const QString &name : source.entryList(QDir::Files)) {
        QVERIFY(QDir().mkpath(m_dist));
        QVERIFY(QFile::copy(source.filePath(name), m_dist + QLatin1Char('/') + name));
    }
}

void tst_NodeEditorAccess::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // Comes after the reset so that it is the response in force. A test that needs another answer
    // sets its own for the same method and path.
    m_server.setResponse("GET", kAccessPath, ScriptedResponse::json(reply(access())));
}

void tst_NodeEditorAccess::cleanup()
{
    // Qt Test calls this after a failed test as well, so a fake shell cannot stay installed for
    // the next one.
    Shell::setInstance(nullptr);
}

// Waits with qWait, which runs the event loop: the controller and its network reply live in this
// thread and would not move on during a plain sleep. The result comes from the busy flag and not
// from the deadline, so a reply handled during the last wait still counts.
bool tst_NodeEditorAccess::waitIdle(LauncherController &controller)
{
    QDeadlineTimer deadline(TestSupport::kEventWaitMs);
    while (controller.nodeEditorBusy() && !deadline.hasExpired())
        QTest::qWait(10);
    return !controller.nodeEditorBusy();
}

// Runs one complete refresh for user 42 with the given response, which may just as well refuse
// access. A failed check in here returns only from this helper; the calling test goes on with its
// own checks.
void tst_NodeEditorAccess::grantAccess(LauncherController &controller, const ScriptedResponse &response)
{
    m_server.setResponse("GET", kAccessPath, response);
    Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    Probe::refreshNodeEditorAccess(controller);
    // No events have run since the refresh was started, so the reply cannot have been handled yet.
    // This pins that the busy flag and its status text are set at once, before the answer.
    QVERIFY(controller.nodeEditorBusy());
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("正在同步节点编辑器权限…"));
    QVERIFY(waitIdle(controller));
}

// Pins the request as the server saw it: the id given to signIn travels in the query and the
// session token only in the authorization header. The first check covers the status text before
// any sign-in.
void tst_NodeEditorAccess::requestShape()
{
    LauncherController controller(nullptr, nullptr, false);
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("节点编辑器权限尚未同步"));
    grantAccess(controller, ScriptedResponse::json(reply(access())));
    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, kAccessPath);
    QCOMPARE(request.query.query(QUrl::FullyDecoded), QStringLiteral("launcherUserId=42"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer token-1"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    // The whole header is compared, so a change of the version in it has to be followed here.
    QCOMPARE(request.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
}

// One row for each kind of answer. The last column is the shortest wait expected before the next
// refresh: 45000 ms after an answer that could be understood, even a refusal, and 15000 ms after
// one that could not. Values are streamed in the order of the columns.
void tst_NodeEditorAccess::accessReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<int>("nextMinMs");

    const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const QString unavailable = QStringLiteral("节点编辑器权限服务暂时不可用");
    const QStringList full{QStringLiteral("full")};
    // The grant is expected to be trimmed and put in lower case. Of the four modes only one "full"
    // is left: " Full" becomes a duplicate of it, "admin" is dropped and 7 is not text.
    QTest::newRow("granted, modes cleaned")
        << json(reply(access({{QStringLiteral("grant"), QStringLiteral(" FULL ")},
                              {QStringLiteral("modes"), QJsonArray{QStringLiteral("full"), QStringLiteral(" Full"),
                                                                   QStringLiteral("admin"), 7}}})))
        << 200 << true << true << QStringLiteral("节点编辑器已授权（full）") << full << 45000;
    QTest::newRow("unrestricted") << json(reply(access({{QStringLiteral("grant"), QStringLiteral("unrestricted")},
                                                        {QStringLiteral("modes"), QJsonArray{QStringLiteral("unrestricted"),
                                                                                             QStringLiteral("full")}},
                                                        {QStringLiteral("matchedModes"),
                                                         QJsonArray{QStringLiteral("unrestricted")}}})))
                                  << 200 << true << true << QStringLiteral("节点编辑器已授权（unrestricted）")
                                  << QStringList{QStringLiteral("unrestricted"), QStringLiteral("full")} << 45000;
    QTest::newRow("top level, no data member")
        << json(QJsonObject{{QStringLiteral("nodeEditorAccess"), access()}}) << 200 << true << true
        << QStringLiteral("节点编辑器已授权（full）") << full << 45000;
    // Being allowed with a grant is not enough, the grant must also be among the matched modes.
    // The entry stays visible, but no modes are reported.
    QTest::newRow("grant not matched") << json(reply(access({{QStringLiteral("matchedModes"), QJsonArray{}}}))) << 200
                                       << true << false << QStringLiteral("当前账号未获得节点编辑器权限") << QStringList()
                                       << 45000;
    QTest::newRow("login required")
        << json(reply(access({{QStringLiteral("allowed"), false}, {QStringLiteral("reasonCode"), QStringLiteral(" login_required ")}})))
        << 200 << true << false << QStringLiteral("请先登录后使用节点编辑器") << QStringList() << 45000;
    // A proper answer that says no: the entry is hidden, yet the next refresh keeps the long
    // interval. "enabled as text" below is hidden too, but counts as a failure of the service.
    QTest::newRow("not open yet") << json(reply(access({{QStringLiteral("enabled"), false}}))) << 200 << false << false
                                  << QStringLiteral("节点编辑器功能尚未开放") << QStringList() << 45000;
    QTest::newRow("grant expired") << json(reply(access({{QStringLiteral("expiresAt"), QStringLiteral("2001-01-01T00:00:00Z")}})))
                                   << 200 << true << false << QStringLiteral("节点编辑器授权已过期，请稍后重新同步权限")
                                   << QStringList() << 45000;
    // Seconds with a fraction: the fraction is cut off, so an hour ago is
    // still past. An expiry that is there but cannot be read has expired.
    const double anHourAgo = double(QDateTime::currentSecsSinceEpoch() - 3600) + 0.75;
    QTest::newRow("fractional expiry in the past") << json(reply(access({{QStringLiteral("expiresAt"), anHourAgo}})))
                                                   << 200 << true << false
                                                   << QStringLiteral("节点编辑器授权已过期，请稍后重新同步权限")
                                                   << QStringList() << 45000;
    QTest::newRow("expiry that does not read")
        << json(reply(access({{QStringLiteral("expiresAt"), QStringLiteral("next week")}}))) << 200 << true << false
        << QStringLiteral("节点编辑器授权已过期，请稍后重新同步权限") << QStringList() << 45000;
    // A valid JSON number far beyond what a 64-bit integer can hold. It must count as expired and
    // not as a grant without an end.
    QTest::newRow("expiry past year 9999") << json(reply(access({{QStringLiteral("expiresAt"), 1e300}}))) << 200 << true
                                           << false << QStringLiteral("节点编辑器授权已过期，请稍后重新同步权限")
                                           << QStringList() << 45000;
    // The schema version has to be the number 1. The text "1" is treated like a failure of the
    // service, as is version 2.
    QTest::newRow("schema as text") << json(reply(access({{QStringLiteral("schemaVersion"), QStringLiteral("1")}}))) << 200
                                    << false << false << unavailable << QStringList() << 15000;
    QTest::newRow("schema 2") << json(reply(access({{QStringLiteral("schemaVersion"), 2}}))) << 200 << false << false
                              << unavailable << QStringList() << 15000;
    QTest::newRow("enabled as text") << json(reply(access({{QStringLiteral("enabled"), QStringLiteral("true")}}))) << 200
                                     << false << false << unavailable << QStringList() << 15000;
    QTest::newRow("server error") << QByteArray("{}") << 500 << false << false << unavailable << QStringList() << 15000;
    QTest::newRow("not JSON") << QByteArray("<html>") << 200 << false << false << unavailable << QStringList() << 15000;
    QTest::newRow("redirect not followed") << QByteArray() << 302 << false << false << unavailable << QStringList()
                                           << 15000;
}

void tst_NodeEditorAccess::accessReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, visible);
    QFETCH(bool, authorized);
    QFETCH(QString, statusText);
    QFETCH(QStringList, modes);
    QFETCH(int, nextMinMs);
    LauncherController controller(nullptr, nullptr, false);
    // Connected before the refresh starts, so that it counts both the change to busy and the
    // change when the reply is handled; hence at least two signals below.
    QSignalSpy changed(&controller, &LauncherController::nodeEditorChanged);
    ScriptedResponse response = status == 302 ? ScriptedResponse::redirect("/elsewhere")
                                              : ScriptedResponse::bytes(body, "application/json", status);
    // The redirect's target would grant full access, so following it would show in the visible and
    // authorized checks as well as in the request count at the end.
    m_server.setResponse("GET", QStringLiteral("/elsewhere"), ScriptedResponse::json(reply(access())));
    grantAccess(controller, response);
    QCOMPARE(controller.nodeEditorVisible(), visible);
    QCOMPARE(controller.nodeEditorAuthorized(), authorized);
    QCOMPARE(controller.nodeEditorStatus(), statusText);
    QCOMPARE(controller.nodeEditorAccessModes(), modes);
    QVERIFY(changed.size() >= 2);
    const QTimer &timer = Probe::nodeEditorAccessTimer(controller);
    QVERIFY(timer.isActive());
    // The interval may lie up to ten seconds above the row's minimum: 45000 to 55000 ms after a
    // usable answer, 15000 to 25000 ms after a failure.
    QVERIFY2(timer.interval() >= nextMinMs && timer.interval() <= nextMinMs + 10000,
             qPrintable(QString::number(timer.interval())));
    QCOMPARE(m_server.requestCount(QStringLiteral("/elsewhere")), 0);
}

// The expected end is the earliest of the grant's expiry, the session's expiry and eight hours
// from now. A grant of three days with a session of 7200 s gives 7200; without a session expiry it
// gives 28800.
void tst_NodeEditorAccess::effectiveExpiry_data()
{
    QTest::addColumn<QJsonValue>("grantExpiry");
    QTest::addColumn<qint64>("sessionSecs"); // 0: no session expiry
    QTest::addColumn<qint64>("expectedSecs");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTest::newRow("session ends first") << QJsonValue(double(now + 3 * 86400)) << qint64(7200) << qint64(7200);
    QTest::newRow("eight hours at most") << QJsonValue(double(now + 3 * 86400)) << qint64(0) << qint64(28800);
    QTest::newRow("grant ends first") << QJsonValue(double(now + 600)) << qint64(7200) << qint64(600);
    // Zero and negative numbers mean that the grant sets no end, so the eight-hour limit applies.
    // This differs from text that cannot be read, which accessReply expects to count as expired.
    QTest::newRow("zero counts as none") << QJsonValue(0) << qint64(0) << qint64(28800);
    QTest::newRow("negative counts as none") << QJsonValue(-5) << qint64(0) << qint64(28800);
    QTest::newRow("fraction cut off") << QJsonValue(double(now + 600) + 0.9) << qint64(7200) << qint64(600);
    // The text carries no time zone and is made from UTC, so reading it as local time would be off
    // by the zone's offset wherever that is not zero.
    QTest::newRow("server text time")
        << QJsonValue(QDateTime::currentDateTimeUtc().addSecs(1200).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        << qint64(0) << qint64(1200);
}

void tst_NodeEditorAccess::effectiveExpiry()
{
    QFETCH(QJsonValue, grantExpiry);
    QFETCH(qint64, sessionSecs);
    QFETCH(qint64, expectedSecs);
    LauncherController controller(nullptr, nullptr, false);
    // Set before the reply is handled, because the shorter of the two expiries is to be used. The
    // sign-in inside grantAccess must leave it in place.
    if (sessionSecs)
        Probe::setSessionExpiresAt(controller, QDateTime::currentDateTimeUtc().addSecs(sessionSecs));
    grantAccess(controller, ScriptedResponse::json(reply(access({{QStringLiteral("expiresAt"), grantExpiry}}))));
    QVERIFY(controller.nodeEditorAuthorized());
    const qint64 secs = QDateTime::currentDateTimeUtc().secsTo(Probe::nodeEditorExpiresAt(controller));
    // Time has passed since the expiry was worked out, so the rest can only be smaller than
    // expected. Five seconds are allowed for that: 595 to 600 passes for an expected 600.
    QVERIFY2(secs >= expectedSecs - 5 && secs <= expectedSecs, qPrintable(QString::number(secs)));
}

// Each refused row differs from the accepted bootstrap in one point, so a refusal can be traced to
// that point.
void tst_NodeEditorAccess::remoteSession_data()
{
    QTest::addColumn<QJsonObject>("bootstrap");
    QTest::addColumn<bool>("accepted");
    const QJsonObject base = bootstrap();
    // Changes one member of the nested session. toObject() returns a copy, so the changed session
    // has to be put back into the context, and the context into a new bootstrap; the user and the
    // other session members are kept.
    const auto sessionWith = [&base](const char *key, const QJsonValue &value) {
        QJsonObject context = base.value(QStringLiteral("sessionContext")).toObject();
        QJsonObject session = context.value(QStringLiteral("session")).toObject();
        session.insert(QLatin1StringView(key), value);
        context.insert(QStringLiteral("session"), session);
        return bootstrap({{QStringLiteral("sessionContext"), context}});
    };
    QJsonObject numericUser = base.value(QStringLiteral("sessionContext")).toObject();
    numericUser.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 42}});
    QTest::newRow("accepted") << base << true;
    // The id 42 as a number must match the signed-in user "42".
    QTest::newRow("user id as a number") << bootstrap({{QStringLiteral("sessionContext"), numericUser}}) << true;
    // 31 characters are refused and the 40 of the base are accepted; the rows do not pin the limit
    // between them.
    QTest::newRow("ticket 31") << bootstrap({{QStringLiteral("oneTimeTicket"), QString(31, QLatin1Char('t'))}}) << false;
    QTest::newRow("query") << bootstrap({{QStringLiteral("wsUrl"), QStringLiteral("wss://broker.example/node-editor/ws?x=1")}})
                           << false;
    QTest::newRow("fragment") << bootstrap({{QStringLiteral("wsUrl"), QStringLiteral("wss://broker.example/node-editor/ws#f")}})
                              << false;
    QTest::newRow("user info") << bootstrap({{QStringLiteral("wsUrl"), QStringLiteral("wss://u@broker.example/node-editor/ws")}})
                               << false;
    QTest::newRow("scheme ws") << bootstrap({{QStringLiteral("wsUrl"), QStringLiteral("ws://broker.example/node-editor/ws")}})
                               << false;
    QTest::newRow("trailing slash") << bootstrap({{QStringLiteral("wsUrl"), QStringLiteral("wss://broker.example/node-editor/ws/")}})
                                    << false;
    // Mode and role are compared with their case, unlike the grant, which is accepted in capitals.
    QTest::newRow("mode in capitals") << bootstrap({{QStringLiteral("mode"), QStringLiteral("Tarsenn")}}) << false;
    QTest::newRow("role in capitals") << sessionWith("role", QStringLiteral("Game")) << false;
    // Five seconds after the start of 1970, so long past.
    QTest::newRow("session expired") << sessionWith("expiresAt", 5) << false;
    QTest::newRow("no realtime control")
        << bootstrap({{QStringLiteral("permissions"), QJsonObject{{QStringLiteral("access"), true}}}}) << false;
}

// The fetched variable hides the bootstrap() helper inside this function, so the reply carries the
// row's object.
void tst_NodeEditorAccess::remoteSession()
{
    QFETCH(QJsonObject, bootstrap);
    QFETCH(bool, accepted);
    LauncherController controller(nullptr, nullptr, false);
    grantAccess(controller, ScriptedResponse::json(reply(access(), bootstrap)));
    // Access is granted either way; only the remote session depends on it.
    QVERIFY(controller.nodeEditorAuthorized());
    // Address and ticket must be kept together or dropped together.
    QCOMPARE(Probe::nodeEditorRemoteWsUrl(controller).isEmpty(), !accepted);
    QCOMPARE(Probe::nodeEditorRemoteTicket(controller).isEmpty(), !accepted);
}

// A 401 ends the grant at once, although it would still have run for about an hour. The bridge is
// started first so that its stop can be seen, and the refresh timer must stop too, since asking
// again without a new login is pointless.
void tst_NodeEditorAccess::signedOutAnswer()
{
    LauncherController controller(nullptr, nullptr, false);
    grantAccess(controller, ScriptedResponse::json(reply(access())));
    QVERIFY(controller.nodeEditorAuthorized());
    QString error;
    QVERIFY2(controller.ensureNodeEditorBridge(&error), qPrintable(error));

    m_server.setResponse("GET", kAccessPath, ScriptedResponse::json(QJsonObject{}, 401));
    Probe::refreshNodeEditorAccess(controller);
    QVERIFY(waitIdle(controller));
    QVERIFY(!controller.nodeEditorAuthorized());
    QVERIFY(!controller.nodeEditorVisible());
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("节点编辑器登录授权已失效，请重新登录"));
    QVERIFY(!Probe::nodeEditorServer(controller).isRunning());
    QVERIFY(!Probe::nodeEditorAccessTimer(controller).isActive());
}

// A 500 says nothing about the user's rights, so a grant that still runs survives it: only the
// status text changes and the next try comes sooner. The unchanged page address shows that the
// bridge was not restarted.
void tst_NodeEditorAccess::transientFailureKeepsValidGrant()
{
    LauncherController controller(nullptr, nullptr, false);
    grantAccess(controller, ScriptedResponse::json(reply(access())));
    QVERIFY(controller.ensureNodeEditorBridge());
    const QUrl page = Probe::nodeEditorServer(controller).pageUrl();

    m_server.setResponse("GET", kAccessPath, ScriptedResponse::status(500));
    Probe::refreshNodeEditorAccess(controller);
    QVERIFY(waitIdle(controller));
    QVERIFY(controller.nodeEditorAuthorized());
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("节点编辑器权限服务暂时不可用"));
    QCOMPARE(Probe::nodeEditorServer(controller).pageUrl(), page);
    const int interval = Probe::nodeEditorAccessTimer(controller).interval();
    QVERIFY(interval >= 15000 && interval <= 25000);

    // Once the held grant has run out, a failure drops it and the bridge.
    Probe::setNodeEditorExpiresAt(controller, QDateTime::currentDateTimeUtc().addSecs(-1));
    Probe::refreshNodeEditorAccess(controller);
    QVERIFY(waitIdle(controller));
    QVERIFY(!controller.nodeEditorVisible());
    QVERIFY(!Probe::nodeEditorServer(controller).isRunning());
}

void tst_NodeEditorAccess::staleRepliesAreDropped_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("signed out") << QStringLiteral("signout");
    QTest::newRow("another user") << QStringLiteral("user");
    QTest::newRow("new session token") << QStringLiteral("token");
    QTest::newRow("state cleared") << QStringLiteral("clear");
}

// The reply is held back for 500 ms so that the event falls between the request and its answer.
// "user" keeps the token and "token" keeps the user, so a change of either one alone must be
// enough to drop the reply.
void tst_NodeEditorAccess::staleRepliesAreDropped()
{
    QFETCH(QString, event);
    LauncherController controller(nullptr, nullptr, false);
    m_server.setResponse("GET", kAccessPath, ScriptedResponse::json(reply(access())).withDelay(500));
    Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    Probe::refreshNodeEditorAccess(controller);
    // Makes sure the request has left before the session changes; otherwise there might be no late
    // reply to drop.
    QVERIFY(m_server.waitForRequests(1));
    if (event == QLatin1String("signout"))
        Probe::signOut(controller);
    else if (event == QLatin1String("user"))
        Probe::signIn(controller, QStringLiteral("43"), QStringLiteral("bob"), QStringLiteral("token-1"));
    else if (event == QLatin1String("token"))
        Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-2"));
    else
        controller.clearNodeEditorState();
    // Without this wait the checks below could pass simply because the reply had not come yet.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(controller));
    QVERIFY(!controller.nodeEditorVisible());
    QVERIFY(!controller.nodeEditorAuthorized());
    // The status text differs between the events, so the test only rules out the one that the late
    // reply would have set.
    QVERIFY(controller.nodeEditorStatus() != QStringLiteral("节点编辑器已授权（full）"));
}

// The three calls follow each other without events in between, and the reply is delayed, so the
// second and third find the first still under way. They must neither send a request nor queue one
// behind it.
void tst_NodeEditorAccess::oneRequestAtATime()
{
    LauncherController controller(nullptr, nullptr, false);
    m_server.setResponse("GET", kAccessPath, ScriptedResponse::json(reply(access())).withDelay(300));
    Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    Probe::refreshNodeEditorAccess(controller);
    Probe::refreshNodeEditorAccess(controller);
    Probe::refreshNodeEditorAccess(controller);
    QVERIFY(waitIdle(controller));
    QCOMPARE(m_server.requestCount(kAccessPath), 1);
    QVERIFY(controller.nodeEditorAuthorized());
}

void tst_NodeEditorAccess::openNodeEditor_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("signed out") << QStringLiteral("signed-out") << QStringLiteral("节点编辑器需要先联网登录");
    QTest::newRow("offline session") << QStringLiteral("offline") << QStringLiteral("节点编辑器需要先联网登录");
    QTest::newRow("request in flight") << QStringLiteral("busy") << QStringLiteral("正在同步节点编辑器权限，请稍候");
    QTest::newRow("refused") << QStringLiteral("refused") << QStringLiteral("当前账号未获得节点编辑器权限");
    QTest::newRow("browser fails") << QStringLiteral("no-browser") << QStringLiteral("无法打开节点编辑器页面");
    QTest::newRow("opened") << QStringLiteral("granted") << QString();
}

void tst_NodeEditorAccess::openNodeEditor()
{
    QFETCH(QString, state);
    QFETCH(QString, errorText);
    // Made before the controller, so it is destroyed after it and the fake shell is in place for
    // the controller's whole life.
    ScopedFakeShell shell;
    LauncherController controller(nullptr, nullptr, false);
    if (state == QLatin1String("offline")) {
        Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
        Probe::setOfflineMode(controller, true);
    } else if (state == QLatin1String("busy")) {
        m_server.setResponse("GET", kAccessPath, ScriptedResponse::json(reply(access())).withDelay(500));
        Probe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
        Probe::refreshNodeEditorAccess(controller);
    } else if (state == QLatin1String("refused")) {
        grantAccess(controller, ScriptedResponse::json(reply(access({{QStringLiteral("allowed"), false}}))));
    } else if (state != QLatin1String("signed-out")) {
        // Serves both "granted" and "no-browser": they differ only in what the shell answers. In
        // the second case the address is still recorded and the call reports failure.
        grantAccess(controller, ScriptedResponse::json(reply(access())));
        if (state == QLatin1String("no-browser"))
            shell.shell.setResult(false);
    }

    // Connected after the grant, so it sees only the signals from opening.
    QSignalSpy changed(&controller, &LauncherController::nodeEditorChanged);
    controller.openNodeEditor();
    QCOMPARE(controller.errorText(), errorText);
    const QList<FakeShell::Call> opened = shell.shell.calls(FakeShell::Kind::OpenUrl);
    if (state == QLatin1String("granted") || state == QLatin1String("no-browser")) {
        QCOMPARE(opened.size(), 1);
        // Only the page server's root: the ticket never travels in the URL.
        QCOMPARE(opened.first().url, Probe::nodeEditorServer(controller).pageUrl());
        QCOMPARE(opened.first().url.path(), QStringLiteral("/"));
        QVERIFY(!opened.first().url.hasQuery());
    } else {
        QVERIFY(opened.isEmpty());
        QVERIFY(!Probe::nodeEditorServer(controller).isRunning());
    }
    if (state == QLatin1String("granted")) {
        QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("节点编辑器已在浏览器中打开"));
        QVERIFY(!changed.isEmpty());
        QVERIFY(controller.nodeEditorRuntimeReady());
        // The page the browser gets is served from the bundled build.
        const quint16 port = quint16(opened.first().url.port());
        const HttpAnswer page = parseAnswer(httpExchange(port, getRequest("/", port)));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("window.__CALDER_BOOTSTRAP__"));
        QCOMPARE(parseAnswer(httpExchange(port, getRequest("/app.js", port))).status, 200);
    }
    // The delayed reply of the "busy" row may still be on its way. It is handled here, before the
    // controller goes and the next row resets the server.
    QVERIFY(waitIdle(controller));
}

void tst_NodeEditorAccess::openTwiceReplacesTheEditor()
{
    ScopedFakeShell shell;
    LauncherController controller(nullptr, nullptr, false);
    grantAccess(controller, ScriptedResponse::json(reply(access())));
    controller.openNodeEditor();
    NodeEditorLocalServer &server = Probe::nodeEditorServer(controller);
    const QUrl page = server.pageUrl();
    BridgePeer editor;
    QVERIFY(editor.open(server.bridgeUrl()));
    // hello() returns an empty object on a time-out or a closed socket, so a non-empty one means
    // that the bridge acknowledged this editor. The ticket is read from the server because the
    // page address does not carry it.
    QVERIFY(!editor.hello(QStringLiteral("editor"), NodeEditorLocalServerProbe::editorTicket(server)).isEmpty());

    // The second opening must close the connected editor with a stated reason while the server
    // keeps its address, and must open the browser again.
    controller.openNodeEditor();
    QVERIFY(editor.waitClosed());
    QCOMPARE(editor.closeReason(), QStringLiteral("editor session replaced"));
    QCOMPARE(server.pageUrl(), page); // no restart
    QCOMPARE(shell.shell.calls(FakeShell::Kind::OpenUrl).size(), 2);
}

void tst_NodeEditorAccess::alteredBuildIsRefusedOnOpen()
{
    ScopedFakeShell shell;
    LauncherController controller(nullptr, nullptr, false);
    grantAccess(controller, ScriptedResponse::json(reply(access())));
    const QString manifest = m_dist + QStringLiteral("/node-editor-manifest.json");
    QFile file(manifest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    // The same QFile is opened again below, and open() fails on a file that is already open.
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A space after the end is still valid JSON with the same content, so only a comparison of the
    // digest can notice the change.
    file.write(original + " ");
    file.close();

    // Only existence is checked up front; the digest at the start.
    QVERIFY(controller.nodeEditorRuntimeReady());
    controller.openNodeEditor();
    QCOMPARE(controller.errorText(), QStringLiteral("节点编辑器构建清单已被修改，启动已拒绝"));
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("节点编辑器构建清单已被修改，启动已拒绝"));
    QVERIFY(shell.shell.calls(FakeShell::Kind::OpenUrl).isEmpty());

    // Puts the original bytes back, because the next test starts the bridge from the same folder.
    // The file is flushed and closed when it goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(original);
}

// Ending the session has to clear the entry, stop the bridge and stop the timer, without any
// request to the platform.
void tst_NodeEditorAccess::signOutEndsEverything()
{
    LauncherController controller(nullptr, nullptr, false);
    grantAccess(controller, ScriptedResponse::json(reply(access())));
    QVERIFY(controller.ensureNodeEditorBridge());
    Probe::endSession(controller);
    QVERIFY(!controller.nodeEditorVisible());
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("请先登录后使用节点编辑器"));
    QVERIFY(!Probe::nodeEditorServer(controller).isRunning());
    QVERIFY(!Probe::nodeEditorAccessTimer(controller).isActive());
    // Without a session no request is made at all.
    m_server.clearRequests();
    Probe::refreshNodeEditorAccess(controller);
    // Checked right after the call, before any events run: an open reply would show that a request
    // was started even though the server could not have seen it yet.
    QCOMPARE(LauncherControllerProbe::openReplies(controller), 0);
    QCOMPARE(m_server.requestCount(kAccessPath), 0);
}

// Supplies main() and runs the slots. The moc file is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_MAIN(tst_NodeEditorAccess)
#include "tst_nodeeditoraccess.moc"
