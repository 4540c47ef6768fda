// Requests the controller sends itself: the child services' requester and the
// creator tools' hand-off sign-in, against a loopback capture server.
#include "capturehttpserver.h"
#include "controllertestsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class tst_ControllerRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requesterStartsFromIdentityFields_data();
    void requesterStartsFromIdentityFields();
    void bothServicesShareTheRequesterRule();
    void accountAndPublicRequests();
    void handoff_data();
    void handoff();
    void handoffSessionExpires();

private:
    QJsonObject sendThroughRequester(LauncherController &controller, const QJsonObject &body,
                                     CaptureHttpServer::Request *request);

    QTemporaryDir m_settingsFolder;
    CaptureHttpServer m_server;
};

void tst_ControllerRequests::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
    QVERIFY(m_server.listen());
    // Read once per process, before any request is built.
    qputenv("TARSENN_PLATFORM_ORIGIN", QByteArray("http://127.0.0.1:") + QByteArray::number(m_server.port()));
}

void tst_ControllerRequests::init()
{
    ControllerTest::clearSettings();
    m_server.requests.clear();
    m_server.respond(200, "{}");
}

QJsonObject tst_ControllerRequests::sendThroughRequester(LauncherController &controller, const QJsonObject &body,
                                                         CaptureHttpServer::Request *request)
{
    PlatformRequester requester = LauncherControllerProbe::wallet(controller).requester();
    std::unique_ptr<QNetworkReply> reply(requester(QStringLiteral("launcher/recruitment/catalog"), body));
    if (!reply)
        return {};
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000) || m_server.requests.size() != 1)
        return {};
    *request = m_server.requests.first();
    return QJsonDocument::fromJson(request->body).object();
}

void tst_ControllerRequests::requesterStartsFromIdentityFields_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QByteArray>("authorization");

    QTest::newRow("signed out: the caller's surface wins, the user fields stay empty")
        << false << QJsonObject{{"limit", 30}, {"surface", "game"}, {"launcherUserId", "999"}}
        << QJsonObject{{"limit", 30},
                       {"surface", "game"},
                       {"launcherUserId", ""},
                       {"launcherUsername", ""},
                       {"launcherSessionToken", ""}}
        << QByteArray("Bearer");
    QTest::newRow("signed in: identity of the session")
        << true << QJsonObject{{"page", 2}}
        << QJsonObject{{"page", 2},
                       {"surface", "launcher"},
                       {"launcherUserId", "42"},
                       {"launcherUsername", "alice"},
                       {"launcherSessionToken", "tok-1"}}
        << QByteArray("Bearer tok-1");
}

void tst_ControllerRequests::requesterStartsFromIdentityFields()
{
    QFETCH(bool, signedIn);
    QFETCH(QJsonObject, body);
    QFETCH(QJsonObject, expected);
    QFETCH(QByteArray, authorization);
    LauncherController controller(nullptr, nullptr, false);
    if (signedIn)
        LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"),
                                        QStringLiteral("tok-1"));

    CaptureHttpServer::Request request;
    const QJsonObject sent = sendThroughRequester(controller, body, &request);

    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/wp-json/calder/v1/launcher/recruitment/catalog"));
    QCOMPARE(request.headers.value("authorization"), authorization);
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Tarsenn/3.3.64"));
    const QString deviceId = sent.value("launcherDeviceId").toString();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(deviceId).hasMatch());
    QJsonObject rest = sent;
    rest.remove(QStringLiteral("launcherDeviceId"));
    QCOMPARE(rest, expected);
}

void tst_ControllerRequests::bothServicesShareTheRequesterRule()
{
    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("5"), QStringLiteral("eve"), QStringLiteral("t5"));
    PlatformRequester requester = LauncherControllerProbe::recruitment(controller).requester();
    std::unique_ptr<QNetworkReply> reply(requester(QStringLiteral("launcher/recruitment/my"), {}));
    QVERIFY(reply);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_server.requests.size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(m_server.requests.first().body).object();
    QCOMPARE(sent.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(sent.value("launcherUserId").toString(), QStringLiteral("5"));
}

void tst_ControllerRequests::accountAndPublicRequests()
{
    LauncherController controller(nullptr, nullptr, false);

    std::unique_ptr<QNetworkReply> get(controller.getPlatformUrl(QStringLiteral("/wp-json/calder/v1/versions")));
    QSignalSpy getFinished(get.get(), &QNetworkReply::finished);
    QVERIFY(getFinished.wait(10000));
    std::unique_ptr<QNetworkReply> post(controller.postAccountApi(QStringLiteral("/wp-json/tarsenn/api/player_name_status"),
                                                                  QJsonObject{{"user_id", "3"}}));
    QSignalSpy postFinished(post.get(), &QNetworkReply::finished);
    QVERIFY(postFinished.wait(10000));

    QCOMPARE(m_server.requests.size(), 2);
    const CaptureHttpServer::Request &list = m_server.requests.at(0);
    QCOMPARE(list.method, QByteArray("GET"));
    QCOMPARE(list.path, QByteArray("/wp-json/calder/v1/versions"));
    QCOMPARE(list.headers.value("accept"), QByteArray("application/json"));
    QVERIFY(!list.headers.contains("authorization"));
    const CaptureHttpServer::Request &account = m_server.requests.at(1);
    QCOMPARE(account.method, QByteArray("POST"));
    QCOMPARE(account.path, QByteArray("/wp-json/tarsenn/api/player_name_status"));
    // Nothing is added to an account body.
    QCOMPARE(QJsonDocument::fromJson(account.body).object(), (QJsonObject{{"user_id", "3"}}));
    QCOMPARE(account.headers.value("user-agent"), QByteArray("Tarsenn/3.3.64"));
    QVERIFY(!LauncherController::isRequestDeadlineExpired(post.get()));
}

namespace {

QByteArray handoffReply(const QJsonObject &dataOverrides, int code = 0)
{
    QJsonObject data{{"session_token", "creator-session"},
                     {"user_id", "81"},
                     {"steam_id", "76561198000000001"},
                     {"expires_at", double(QDateTime::currentSecsSinceEpoch() + 600)},
                     {"audience", "creator_tools"},
                     {"username", "maker"},
                     {"display_name", "Maker One"}};
    for (auto it = dataOverrides.begin(); it != dataOverrides.end(); ++it)
        data.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{"code", code}, {"data", data}}).toJson(QJsonDocument::Compact);
}

} // namespace

void tst_ControllerRequests::handoff_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("extraHeaders");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("userId");

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTest::newRow("valid") << 200 << handoffReply({}) << QByteArray() << true << "81";
    QTest::newRow("numeric user id") << 200 << handoffReply({{"user_id", 42}}) << QByteArray() << true << "42";
    QTest::newRow("expiry at the one-hour limit")
        << 200 << handoffReply({{"expires_at", double(now + 3660)}}) << QByteArray() << true << "81";
    QTest::newRow("boolean user id") << 200 << handoffReply({{"user_id", true}}) << QByteArray() << false << "";
    QTest::newRow("empty token") << 200 << handoffReply({{"session_token", ""}}) << QByteArray() << false << "";
    QTest::newRow("code not 0") << 200 << handoffReply({}, 1) << QByteArray() << false << "";
    QTest::newRow("audience in other case")
        << 200 << handoffReply({{"audience", "Creator_Tools"}}) << QByteArray() << false << "";
    QTest::newRow("16-digit Steam id")
        << 200 << handoffReply({{"steam_id", "7656119800000000"}}) << QByteArray() << false << "";
    QTest::newRow("18-digit Steam id")
        << 200 << handoffReply({{"steam_id", "765611980000000012"}}) << QByteArray() << false << "";
    QTest::newRow("expiry now") << 200 << handoffReply({{"expires_at", double(now)}}) << QByteArray() << false << "";
    QTest::newRow("expiry too far ahead")
        << 200 << handoffReply({{"expires_at", double(now + 3700)}}) << QByteArray() << false << "";
    QTest::newRow("redirect is not followed")
        << 302 << handoffReply({}) << QByteArray("Location: http://127.0.0.1:1/elsewhere\r\n") << false << "";
    QTest::newRow("server error") << 500 << handoffReply({}) << QByteArray() << false << "";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << QByteArray() << false << "";
}

void tst_ControllerRequests::handoff()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, extraHeaders);
    QFETCH(bool, succeeds);
    QFETCH(QString, userId);
    m_server.respond(status, body, extraHeaders);
    LauncherController controller(nullptr, nullptr, true);
    const QString code = QStringLiteral("0123456789abcdef").repeated(4);

    controller.consumeSteamCreatorHandoff(code);
    QVERIFY(controller.busy());
    QCOMPARE(controller.statusText(), QStringLiteral("正在连接 Steam 创作身份…"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.busy(), 10000);

    QCOMPARE(m_server.requests.size(), 1);
    const CaptureHttpServer::Request &request = m_server.requests.first();
    QCOMPARE(request.path, QByteArray("/wp-json/calder/v1/steam/creator/handoff/consume"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(!request.headers.contains("authorization"));
    QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"handoff_code", code}}));

    QCOMPARE(LauncherControllerProbe::loggedIn(controller), succeeds);
    QCOMPARE(LauncherControllerProbe::userId(controller), userId);
    if (succeeds) {
        QCOMPARE(controller.statusText(), QStringLiteral("已连接 Steam 创作身份，正在核实创作者权限…"));
        QVERIFY(controller.errorText().isEmpty());
        QCOMPARE(LauncherControllerProbe::sessionToken(controller), QStringLiteral("creator-session"));
        QCOMPARE(LauncherControllerProbe::handoffSteamId(controller), QStringLiteral("76561198000000001"));
        QVERIFY(LauncherControllerProbe::keepAliveTimer(controller).isActive());
        QCOMPARE(LauncherControllerProbe::keepAliveTimer(controller).interval(), 1000);
        // A second hand-off while signed in does nothing.
        controller.consumeSteamCreatorHandoff(code);
        QVERIFY(!controller.busy());
    } else {
        QCOMPARE(controller.statusText(), QStringLiteral("创作身份未连接"));
        QCOMPARE(controller.errorText(), QStringLiteral("连接已失效，请回 Steam 游戏重新打开创作工具。"));
        QVERIFY(LauncherControllerProbe::sessionToken(controller).isEmpty());
        QVERIFY(!LauncherControllerProbe::keepAliveTimer(controller).isActive());
    }
}

void tst_ControllerRequests::handoffSessionExpires()
{
    m_server.respond(200, handoffReply({{"expires_at", double(QDateTime::currentSecsSinceEpoch() + 2)}}));
    LauncherController controller(nullptr, nullptr, true);
    controller.consumeSteamCreatorHandoff(QString(64, QLatin1Char('f')));
    QTRY_VERIFY_WITH_TIMEOUT(LauncherControllerProbe::loggedIn(controller), 10000);

    QTRY_VERIFY_WITH_TIMEOUT(!LauncherControllerProbe::loggedIn(controller), 10000);
    QCOMPARE(controller.errorText(), QStringLiteral("创作连接已到期；请从 Steam 游戏重新打开。本地项目仍保留。"));
    QVERIFY(LauncherControllerProbe::userId(controller).isEmpty());
    QVERIFY(LauncherControllerProbe::sessionToken(controller).isEmpty());
    QVERIFY(!LauncherControllerProbe::keepAliveTimer(controller).isActive());
}

QTEST_MAIN(tst_ControllerRequests)
#include "tst_controllerrequests.moc"
