// The development server's node editor routes, driven by the launcher's own
// code: the demo account's access with a remote broker session, the relay
// and a remote editor on the development broker, and the seed's website
// commands reaching a game and being acknowledged.
#include "tests/controller/controllertestsupport.h"
#include "tests/nodeeditor/nodeeditortestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "tests/support/replywait.h"
#include "tools/localtls/localtls.h"

#include <QNetworkReply>
#include <QTest>

using namespace NodeEditorTest;
using Probe = LauncherControllerProbe;

// Connects three parties to one running server: a LauncherController, a peer playing the game and,
// in one test, a peer playing a remote editor. signInController() logs in over HTTP and hands the
// session token to the controller; startWithGame() builds on that, waits for access, opens the
// local bridge and joins the game to it. Commands then travel from the remote editor or the
// platform through the controller's local server to the game, and the answers go back. The server
// is shared by the tests, while controllers and peers are made anew in each.
class TestDevNodeEditorRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void accessNeedsAnOpenSession();
    void remoteEditorReachesTheGame();
    void websiteCommandsReachTheGameAndAreAcknowledged();

private:
    QJsonObject post(const QString &path, const QJsonObject &body);
    void signInController(LauncherController &controller);
    void startWithGame(LauncherController &controller, BridgePeer &game);

    DevPlatformFixture m_fixture;
    QNetworkAccessManager m_network;
};

void TestDevNodeEditorRoutes::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));

    const QString dist = QCoreApplication::applicationDirPath() + QStringLiteral("/node-editor-dist");
    // QFile::copy refuses to overwrite, so files left by an earlier run would make the copies
    // below fail. Removing the folder also drops files the source no longer has.
    QDir(dist).removeRecursively();
    const QDir source(QStringLiteral(TARSENN_NODE_EDITOR_DIST));
    // Copies only files directly in the source folder; subfolders are not followed.
    for (const QString &name : source.entryList(QDir::Files)) {
        QVERIFY(QDir().mkpath(dist));
        QVERIFY(QFile::copy(source.filePath(name), dist + QLatin1Char('/') + name));
    }
}

// Returns the answer's JSON object. A failed request or a body that isn't an object gives an empty
// one, whose fields read as empty strings, so callers notice by checking a field.
QJsonObject TestDevNodeEditorRoutes::post(const QString &path, const QJsonObject &body)
{
    QNetworkRequest request(QUrl(m_fixture.origin().toString(QUrl::StripTrailingSlash) + path));
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, QJsonDocument(body).toJson()));
    TestSupport::waitForReply(reply.get());
    return QJsonDocument::fromJson(reply->readAll()).object();
}

void TestDevNodeEditorRoutes::signInController(LauncherController &controller)
{
    // More than one test logs in as the same account on the shared server, so the takeover flag
    // asks for the session even if an earlier test's is still open.
    const QJsonObject session = post(QStringLiteral("/wp-json/tarsenn/api/user_login"),
                                     {{"token", "KESTRAFN"},
                                      {"user_name", "demo"},
                                      {"user_password", "demo1234"},
                                      {"client_type", "launcher"},
                                      {"launcher_device_id", "node-editor-test"},
                                      {"launcher_device_name", "Test PC"},
                                      {"force_takeover", "1"}});
    QCOMPARE(session.value("user_id").toString(), QStringLiteral("1001"));
    Probe::signIn(controller, QStringLiteral("1001"), QStringLiteral("demo"),
                  session.value("launcher_session_token").toString());
}

// The order is fixed: the access refresh needs the signed-in session, and the game needs the
// bridge's address and ticket. When it returns without a failure, the game has completed its
// handshake with the controller's local server.
void TestDevNodeEditorRoutes::startWithGame(LauncherController &controller, BridgePeer &game)
{
    signInController(controller);
    Probe::refreshNodeEditorAccess(controller);
    // The refresh is answered over the network, so the event loop has to run until the permission
    // arrives.
    QTRY_VERIFY_WITH_TIMEOUT(controller.nodeEditorAuthorized(), TestSupport::kEventWaitMs);
    QVERIFY(!Probe::nodeEditorRemoteWsUrl(controller).isEmpty());
    QString error;
    // Must come before bridgeUrl() and gameTicket() are read, since it brings up the local server
    // they describe.
    QVERIFY2(controller.ensureNodeEditorBridge(&error), qPrintable(error));
    NodeEditorLocalServer &server = Probe::nodeEditorServer(controller);
    QVERIFY(game.open(server.bridgeUrl()));
    // An empty result from hello() counts as a refused handshake. The game announces
    // device.command, the type of message the remote editor test later sends it.
    QVERIFY(!game.hello(QStringLiteral("game"), server.gameTicket(), {QStringLiteral("device.command")}).isEmpty());
}

void TestDevNodeEditorRoutes::accessNeedsAnOpenSession()
{
    LauncherController controller(nullptr, nullptr, false);
    // The user id and name are those of the real demo account and only the session token is made
    // up, so the refusal must come from the token.
    Probe::signIn(controller, QStringLiteral("1001"), QStringLiteral("demo"), QStringLiteral("not-a-session"));
    Probe::refreshNodeEditorAccess(controller);
    // The status text is read only once the controller is no longer busy, when the server's
    // refusal has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.nodeEditorBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(controller.nodeEditorStatus(), QStringLiteral("节点编辑器登录授权已失效，请重新登录"));
}

void TestDevNodeEditorRoutes::remoteEditorReachesTheGame()
{
    LauncherController controller(nullptr, nullptr, false);
    // Declared after the controller and so destroyed before it: the game's socket goes while the
    // local server still exists.
    BridgePeer game;
    startWithGame(controller, game);
    NodeEditorLocalServer &server = Probe::nodeEditorServer(controller);
    // The launcher's own link to the broker must be up before the editor joins, or there would be
    // nobody at the other end to relay to.
    QTRY_VERIFY_WITH_TIMEOUT(NodeEditorLocalServerProbe::upstreamAuthenticated(server), TestSupport::kEventWaitMs);

    const QJsonObject ticket = post(QStringLiteral("/wp-json/tarsenn-dev/v1/node-editor/remote-editor-ticket"),
                                    {{"user_name", "demo"}});
    BridgePeer remote;
    // The remote editor connects to the development server's broker, so it needs the local TLS
    // configuration. The game peer talks to the local bridge and gets none.
    remote.socket.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    QVERIFY(remote.open(QUrl(ticket.value("wsUrl").toString())));
    QVERIFY(!remote.hello(QStringLiteral("editor"), ticket.value("ticket").toString()).isEmpty());
    // The editor's handshake finishing doesn't mean the launcher has heard of it yet, so the
    // command waits for that too.
    QTRY_VERIFY_WITH_TIMEOUT(NodeEditorLocalServerProbe::upstreamPeerConnected(server), TestSupport::kEventWaitMs);

    // The id ties the round trip together: remote-1 reaches the game as a device.command, and the
    // game's command.accepted with the same id must come back to the editor.
    remote.send(command(QStringLiteral("remote-1")));
    QCOMPARE(game.waitFor(QStringLiteral("device.command")).value(QStringLiteral("commandId")).toString(),
             QStringLiteral("remote-1"));
    game.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("command.accepted")},
                          {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                          {QStringLiteral("commandId"), QStringLiteral("remote-1")}});
    QCOMPARE(remote.waitFor(QStringLiteral("command.accepted")).value(QStringLiteral("commandId")).toString(),
             QStringLiteral("remote-1"));
}

void TestDevNodeEditorRoutes::websiteCommandsReachTheGameAndAreAcknowledged()
{
    LauncherController controller(nullptr, nullptr, false);
    BridgePeer game;
    startWithGame(controller, game);
    // Announcing the offline context is what brings the waiting website commands, which arrive
    // together in one offline.patch.
    game.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.context")},
                          {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                          {QStringLiteral("missionKey"), QStringLiteral("tutorial-01")},
                          {QStringLiteral("sceneName"), QStringLiteral("substation-main")},
                          {QStringLiteral("slotIndex"), 0},
                          {QStringLiteral("sessionGeneration"), QStringLiteral("dev-1")}});
    const QJsonObject patch = game.waitFor(QStringLiteral("offline.patch"));
    QStringList ids;
    for (const QJsonValue &c : patch.value(QStringLiteral("commands")).toArray())
        ids << c.toObject().value(QStringLiteral("commandId")).toString();
    // Sorted so that the order within the patch doesn't matter; breaker comes before switch.
    ids.sort();
    QCOMPARE(ids, (QStringList{QStringLiteral("web-demo-breaker"), QStringLiteral("web-demo-switch")}));
    // Delivery alone doesn't clear a command: both stay pending until the game reports them
    // completed.
    QCOMPARE(controller.nodeEditorPendingOfflineCommands(), 2);

    for (const QString &id : std::as_const(ids))
        game.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("command.completed")},
                              {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                              {QStringLiteral("commandId"), id},
                              {QStringLiteral("appliedOffline"), true}});
    // Acknowledged on the platform, then the context's list is empty.
    QTRY_COMPARE_WITH_TIMEOUT(controller.nodeEditorPendingOfflineCommands(), 0, TestSupport::kEventWaitMs);
    // Counted apart from the pending commands: the acknowledgements still to be delivered to the
    // platform must run out as well.
    QTRY_COMPARE_WITH_TIMEOUT(Probe::pendingPlatformAcks(controller), 0, TestSupport::kEventWaitMs);
}

QTEST_MAIN(TestDevNodeEditorRoutes)
#include "tst_devnodeeditorroutes.moc"
