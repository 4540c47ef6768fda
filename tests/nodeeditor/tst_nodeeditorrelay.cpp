// The relay from the local game to the platform's remote broker, against a
// broker stand-in speaking WebSocket over TLS on 127.0.0.1.
#include "nodeeditortestsupport.h"
#include "tests/support/eventwait.h"
#include "tools/localtls/localtls.h"

#include <QTest>
#include <QWebSocketServer>

#include <functional>

using namespace NodeEditorTest;
using Probe = NodeEditorLocalServerProbe;

namespace {

// Its 40 characters lie inside the accepted range of 32 to 2048, and the letter differs from the N
// of the renewed ticket, so a hello shows which of the two it carried.
const QString kRemoteTicket = QString(40, QLatin1Char('T'));

// The platform's broker as the relay meets it: records every text and every
// connection, and answers a hello as scripted.
class FakeBroker : public QObject
{
public:
    // The handlers are lambdas with this object as context, so the class needs no slots of its own
    // and they stop firing once its QObject part is gone.
    FakeBroker() : server(QStringLiteral("broker"), QWebSocketServer::SecureMode)
    {
        // The certificate comes from the same bundle whose authority init() hands to the relay,
        // which is how the TLS handshake can succeed.
        server.setSslConfiguration(LocalTls::processBundle().serverConfiguration());
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several queued connections, so the loop takes them until
            // the server returns null.
            while (QWebSocket *socket = server.nextPendingConnection()) {
                socket->setParent(this);
                sockets.append(socket);
                connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
                    // Text and parsed message are appended together and share an index, which
                    // waitFor() relies on. Text that is no JSON object still adds an empty object,
                    // so the two lists stay in step.
                    texts.append(text);
                    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                    messages.append(message);
                    if (message.value(QStringLiteral("type")).toString() == QLatin1String("hello")) {
                        // Kept apart from messages, because waitFor() removes what it finds there.
                        // The size of this list tells how many connections have got as far as a
                        // hello.
                        hellos.append(message);
                        // With no handler set the broker stays silent, and the relay is left
                        // waiting for its acknowledgement.
                        if (onHello)
                            onHello(socket, message);
                    }
                });
                // Adds one entry to each list per ended connection, so the size of closeCodes
                // counts closes. The socket stays in sockets, and current() can still return it
                // afterwards.
                connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                    closeCodes.append(int(socket->closeCode()));
                    closeReasons.append(socket->closeReason());
                });
            }
        });
    }

    // The accepted sockets' TLS connections belong to the server's listener
    // and report their disconnect while the server member is destroyed, which
    // is after the lists below; so the sockets are cut off and deleted first.
    ~FakeBroker() override
    {
        for (QWebSocket *socket : std::as_const(sockets))
            socket->disconnect(this);
        // The sockets are children of this object as well. Deleting them here takes them off the
        // parent, so they are not deleted a second time.
        qDeleteAll(sockets);
        sockets.clear();
    }

    // Port 0 lets the system pick a free port, so url() and origin() are meaningful only after
    // this has succeeded.
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("wss://127.0.0.1:%1/node-editor/ws").arg(server.serverPort())); }
    QUrl origin() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort())); }
    // The newest connection accepted, open or not, and null before the first. After a reconnect
    // this is the second socket.
    QWebSocket *current() const { return sockets.isEmpty() ? nullptr : sockets.last(); }
    // Needs an accepted connection, so tests call it once a hello has arrived.
    void send(const QJsonObject &message) { current()->sendTextMessage(QString::fromUtf8(toCompactJson(message))); }

    // Removes and returns the oldest message of the given type, so a second call with the same
    // type finds the next one. Messages of other types stay queued. On timeout the result is an
    // empty object, whose fields read as empty strings in the comparisons that follow.
    QJsonObject waitFor(const QString &type, int timeoutMs = TestSupport::kEventWaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (messages.at(i).value(QStringLiteral("type")).toString() == type) {
                    // The text goes with its message. Leaving it would shift the indexes, and a
                    // later call would drop the wrong text.
                    texts.removeAt(i);
                    return messages.takeAt(i);
                }
            }
            // Runs the event loop while waiting. Broker and test share a thread, so without this
            // no message could arrive.
            QTest::qWait(10);
        }
        return {};
    }

    QWebSocketServer server;
    QList<QWebSocket *> sockets;
    QList<QJsonObject> messages;
    QStringList texts;
    QList<QJsonObject> hellos;
    QList<int> closeCodes;
    QStringList closeReasons;
    std::function<void(QWebSocket *, const QJsonObject &)> onHello;
};

// Builds an acknowledgement the relay accepts as it stands, and tests that need a bad one change a
// single field of it. The session expiry goes out as a number of epoch seconds, the resume expiry
// as ISO text 600 s ahead, and the 48 letters R are what later checks look for as the resume
// token.
QJsonObject acknowledgement(const QDateTime &remoteExpiry)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("hello.ack")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("role"), QStringLiteral("game")},
                       {QStringLiteral("grant"), QStringLiteral("full")},
                       {QStringLiteral("resumeToken"), QString(48, QLatin1Char('R'))},
                       {QStringLiteral("expiresAt"), double(remoteExpiry.toSecsSinceEpoch())},
                       {QStringLiteral("resumeExpiresAt"), now.addSecs(600).toString(Qt::ISODateWithMs)},
                       {QStringLiteral("peerConnected"), false}};
}

} // namespace

// Each test plays both ends around the server under test: m_game is the local game on one side,
// m_broker the remote platform on the other. The Probe calls read the relay's inner state where
// neither end can see it.
class tst_NodeEditorRelay : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name. The first runs once, the other two around each test and
    // each data row, so every row gets a fresh broker and server.
    void initTestCase();
    void init();
    void cleanup();

    void remoteSessionRule_data();
    void remoteSessionRule();
    void upstreamFollowsTheGame();
    void trustedRootsReadWhenTheOriginIsReached();
    void trustedRootsNotAskedForAnotherOrigin();
    void acknowledgementRules_data();
    void acknowledgementRules();
    void refusalsBeforeAcknowledgement_data();
    void refusalsBeforeAcknowledgement();
    void messagesAfterAcknowledgement_data();
    void messagesAfterAcknowledgement();
    void messagesAfterTheCloseAreDropped();
    void reconnectResumes();
    void reconnectBackoff_data();
    void reconnectBackoff();
    void refreshWithNewTicketReconnects();

private:
    // Reads the broker's port and m_remoteExpiry, so it is usable only after init().
    NodeEditorGrant remoteGrant() const;
    void startWithGame(bool acknowledge);

    QTemporaryDir m_dir;
    QString m_build;
    QByteArray m_digest;
    // Goes into the grant and into the acknowledgement alike, so the two agree unless a test
    // shifts one of them.
    QDateTime m_remoteExpiry;
    std::unique_ptr<FakeBroker> m_broker;
    std::unique_ptr<NodeEditorLocalServer> m_server;
    std::unique_ptr<BridgePeer> m_game;
    // How often the relay asked for the broker origin's trusted roots.
    int m_rootReads = 0;
};

// The build directory and its digest are made once and shared, as the tests only pass them to
// start().
void tst_NodeEditorRelay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolate(m_dir);
    m_build = m_dir.filePath(QStringLiteral("build"));
    m_digest = writeBuild(m_build, defaultFiles());
    QVERIFY(LocalTls::processBundle().isValid());
}

void tst_NodeEditorRelay::init()
{
    m_broker = std::make_unique<FakeBroker>();
    QVERIFY(m_broker->listen());
    m_server = std::make_unique<NodeEditorLocalServer>();
    m_rootReads = 0;
    // Set before any start(), so it is in place when the first connection is made. The callback
    // counts its calls, which lets tests tell when the roots were asked for and not just whether
    // the connection worked.
    m_server->setUpstreamTrust(m_broker->origin(), [this] {
        ++m_rootReads;
        return QList<QSslCertificate>{LocalTls::processBundle().caCertificate};
    });
    // Built from whole seconds because the acknowledgement carries whole seconds. A fraction would
    // be cut off there and would blur the limit between 5 and 6 seconds that
    // acknowledgementRules() checks.
    m_remoteExpiry = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 1800, QTimeZone::UTC);
}

void tst_NodeEditorRelay::cleanup()
{
    // Clients go before what they connect to: the game before the server, and the server before
    // the broker its upstream leads to.
    m_game.reset();
    m_server.reset();
    m_broker.reset();
}

// Adds the three remote fields to the plain grant(), which has no remote session. The expiry is
// that of the current row, 30 minutes after init().
NodeEditorGrant tst_NodeEditorRelay::remoteGrant() const
{
    NodeEditorGrant g = grant();
    g.remoteWsUrl = m_broker->url();
    g.remoteTicket = kRemoteTicket;
    g.remoteExpiresAt = m_remoteExpiry;
    return g;
}

// Brings the relay to the point where its hello has reached the broker and, if asked, has been
// acknowledged. With false it leaves onHello alone, so a handler the caller set beforehand still
// answers, and without one nobody does.
void tst_NodeEditorRelay::startWithGame(bool acknowledge)
{
    if (acknowledge)
        m_broker->onHello = [this](QWebSocket *socket, const QJsonObject &) {
            // Uses the expiry the grant was made with, so the acknowledgement matches the session.
            socket->sendTextMessage(QString::fromUtf8(toCompactJson(acknowledgement(m_remoteExpiry))));
        };
    QString error;
    QVERIFY2(m_server->start(m_build, m_digest, remoteGrant(), &error), qPrintable(error));
    m_game = std::make_unique<BridgePeer>();
    QVERIFY(m_game->open(m_server->bridgeUrl()));
    // The upstream is opened only for a game that is there, so this local hello is what sets the
    // relay going. Its capability list is also the one sent upstream.
    QVERIFY(!m_game->hello(QStringLiteral("game"), m_server->gameTicket(), {QStringLiteral("device.command")}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->hellos.size(), 1, TestSupport::kEventWaitMs);
    if (acknowledge)
        QTRY_VERIFY_WITH_TIMEOUT(Probe::upstreamAuthenticated(*m_server), TestSupport::kEventWaitMs);
}

// An expiry of 0 stands for no expiry and a length of 0 for no ticket. Ticket lengths are tried on
// both sides of each limit: 31 and 32, 2048 and 2049.
void tst_NodeEditorRelay::remoteSessionRule_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("ticketLength");
    QTest::addColumn<qint64>("expirySecs");
    QTest::addColumn<bool>("accepted");
    const QString good = QStringLiteral("wss://broker.example/node-editor/ws");
    // A grant without any remote field is valid and means local use only. The next row shows that
    // a URL on its own is not.
    QTest::newRow("no remote session") << QString() << 0 << qint64(0) << true;
    QTest::newRow("URL without ticket") << good << 0 << qint64(600) << false;
    QTest::newRow("ticket 31") << good << 31 << qint64(600) << false;
    QTest::newRow("ticket 32") << good << 32 << qint64(600) << true;
    QTest::newRow("ticket 2048") << good << 2048 << qint64(600) << true;
    QTest::newRow("ticket 2049") << good << 2049 << qint64(600) << false;
    // From here on the ticket has a valid 40 characters, so only the URL, or in the last row the
    // expiry, can be the cause of the refusal.
    QTest::newRow("scheme ws") << QStringLiteral("ws://broker.example/node-editor/ws") << 40 << qint64(600) << false;
    QTest::newRow("trailing slash") << QStringLiteral("wss://broker.example/node-editor/ws/") << 40 << qint64(600) << false;
    QTest::newRow("user name") << QStringLiteral("wss://me@broker.example/node-editor/ws") << 40 << qint64(600) << false;
    QTest::newRow("query") << QStringLiteral("wss://broker.example/node-editor/ws?a=1") << 40 << qint64(600) << false;
    QTest::newRow("fragment") << QStringLiteral("wss://broker.example/node-editor/ws#x") << 40 << qint64(600) << false;
    QTest::newRow("expired") << good << 40 << qint64(-1) << false;
}

// The two leading blanks make the limits tell: "ticket 31" passes 33 characters and must still
// fail, while "ticket 2048" passes 2050 and must still be accepted.
void tst_NodeEditorRelay::remoteSessionRule()
{
    QFETCH(QString, url);
    QFETCH(int, ticketLength);
    QFETCH(qint64, expirySecs);
    QFETCH(bool, accepted);
    NodeEditorGrant g = grant();
    g.remoteWsUrl = QUrl(url);
    // Blanks around the ticket do not count towards its length.
    g.remoteTicket = ticketLength ? QStringLiteral("  ") + QString(ticketLength, QLatin1Char('t')) : QString();
    g.remoteExpiresAt = expirySecs ? QDateTime::currentDateTimeUtc().addSecs(expirySecs) : QDateTime();
    QString error;
    // start() alone decides here. No game joins, so the example host is never contacted.
    QCOMPARE(m_server->start(m_build, m_digest, g, &error), accepted);
    if (!accepted)
        QCOMPARE(error, QStringLiteral("节点编辑器远程桥会话配置无效"));
}

// Follows one session from start to end. It does not use startWithGame(), because it has to look
// at the relay before the game arrives and watch peerStateChanged from that moment on.
void tst_NodeEditorRelay::upstreamFollowsTheGame()
{
    QString error;
    QVERIFY2(m_server->start(m_build, m_digest, remoteGrant(), &error), qPrintable(error));
    // Nothing goes upstream while no game is there: no socket was even made.
    QVERIFY(!Probe::hasUpstream(*m_server));
    QVERIFY(m_broker->sockets.isEmpty());

    // Must be set before the game joins, since the relay's hello can arrive as soon as it has.
    m_broker->onHello = [this](QWebSocket *socket, const QJsonObject &) {
        socket->sendTextMessage(QString::fromUtf8(toCompactJson(acknowledgement(m_remoteExpiry))));
    };
    QSignalSpy peers(m_server.get(), &NodeEditorLocalServer::peerStateChanged);
    m_game = std::make_unique<BridgePeer>();
    QVERIFY(m_game->open(m_server->bridgeUrl()));
    QVERIFY(!m_game->hello(QStringLiteral("game"), m_server->gameTicket(), {QStringLiteral("device.command")}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->hellos.size(), 1, TestSupport::kEventWaitMs);
    const QJsonObject hello = m_broker->hellos.first();
    QCOMPARE(hello.value(QStringLiteral("role")).toString(), QStringLiteral("game"));
    QCOMPARE(hello.value(QStringLiteral("ticket")).toString(), kRemoteTicket);
    // A first connection identifies itself by ticket alone. reconnectResumes() checks the reverse,
    // a token and no ticket.
    QVERIFY(!hello.contains(QStringLiteral("resumeToken")));
    QCOMPARE(hello.value(QStringLiteral("capabilities")).toArray(), QJsonArray{QStringLiteral("device.command")});
    QTRY_VERIFY_WITH_TIMEOUT(Probe::upstreamAuthenticated(*m_server), TestSupport::kEventWaitMs);
    QVERIFY(Probe::remoteTicket(*m_server).isEmpty()); // used once
    // Kept from the acknowledgement, as it is what a later reconnect will send.
    QCOMPARE(Probe::upstreamResumeToken(*m_server), QString(48, QLatin1Char('R')));

    // A remote editor's command reaches the game in its checked form.
    QJsonObject remote = command(QStringLiteral("remote-1"));
    // A key the command format does not know. Its absence at the game shows that the message was
    // rebuilt and not passed on as received.
    remote.insert(QStringLiteral("extra"), 1);
    m_broker->send(remote);
    const QJsonObject atGame = m_game->waitFor(QStringLiteral("device.command"));
    QCOMPARE(atGame.value(QStringLiteral("commandId")).toString(), QStringLiteral("remote-1"));
    QVERIFY(!atGame.contains(QStringLiteral("extra")));

    // The game's answers go up unchanged.
    const QString answer = QStringLiteral(
        "{\"type\":\"command.accepted\",\"protocol\":\"calder-control.v1\",\"commandId\":\"remote-1\"}");
    // Sent as raw text with type first. QJsonObject keeps its keys sorted, so a parsed and
    // rewritten message would start with commandId and the comparison of texts would fail.
    m_game->sendText(answer);
    QTRY_VERIFY_WITH_TIMEOUT(m_broker->texts.contains(answer), TestSupport::kEventWaitMs);

    // Each change of the remote editor's presence is announced.
    const qsizetype announcedBefore = peers.size();
    m_broker->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("broker.peer")},
                               {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                               {QStringLiteral("role"), QStringLiteral("editor")},
                               {QStringLiteral("connected"), true}});
    QTRY_VERIFY_WITH_TIMEOUT(Probe::upstreamPeerConnected(*m_server), TestSupport::kEventWaitMs);
    // Only growth is checked, as the signal may also fire for other changes.
    QVERIFY(peers.size() > announcedBefore);

    // The game leaves: the upstream closes, without a reconnect or a refresh,
    // and the editor shows as gone.
    QSignalSpy refresh(m_server.get(), &NodeEditorLocalServer::remoteSessionRefreshRequested);
    const qsizetype announcedConnected = peers.size();
    m_game->socket.close();
    // The first close the broker has seen, so it belongs to the game leaving.
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->closeCodes.size(), 1, TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(peers.size() > announcedConnected, TestSupport::kEventWaitMs);
    QVERIFY(!Probe::upstreamPeerConnected(*m_server));
    QVERIFY(!Probe::hasUpstream(*m_server));
    QVERIFY(!Probe::reconnectTimer(*m_server).isActive());
    // A signal that must not come cannot be waited for, so this gives a late refresh request 200
    // ms to show up.
    QTest::qWait(200);
    QCOMPARE(refresh.size(), 0);
}

// Each row names one edit to a valid acknowledgement, and the empty name leaves it as issued.
void tst_NodeEditorRelay::acknowledgementRules_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as issued") << QString() << true;
    QTest::newRow("hello.accepted") << QStringLiteral("accepted-type") << true;
    QTest::newRow("grant in other case with blanks") << QStringLiteral("grant-case") << true;
    // The broker may state an expiry slightly later than the grant's. With a session ending at
    // second 1800, 1805 is accepted and 1806 is refused.
    QTest::newRow("expiry 5 s after the session") << QStringLiteral("expiry+5") << true;
    QTest::newRow("expiry 6 s after the session") << QStringLiteral("expiry+6") << false;
    // One short of the 32 characters that are also the least for a ticket.
    QTest::newRow("resume token 31") << QStringLiteral("token-31") << false;
    QTest::newRow("role editor") << QStringLiteral("role") << false;
    QTest::newRow("other grant") << QStringLiteral("grant-other") << false;
    QTest::newRow("resume expiry past") << QStringLiteral("resume-past") << false;
}

void tst_NodeEditorRelay::acknowledgementRules()
{
    QFETCH(QString, change);
    QFETCH(bool, accepted);
    // The change is captured by value because the handler stays in the broker until cleanup(),
    // after this function's locals are gone.
    m_broker->onHello = [this, change](QWebSocket *socket, const QJsonObject &) {
        QJsonObject ack = acknowledgement(m_remoteExpiry);
        if (change == QLatin1String("accepted-type"))
            ack.insert(QStringLiteral("type"), QStringLiteral("hello.accepted"));
        else if (change == QLatin1String("grant-case"))
            ack.insert(QStringLiteral("grant"), QStringLiteral(" FULL "));
        else if (change == QLatin1String("expiry+5"))
            ack.insert(QStringLiteral("expiresAt"), double(m_remoteExpiry.toSecsSinceEpoch() + 5));
        else if (change == QLatin1String("expiry+6"))
            ack.insert(QStringLiteral("expiresAt"), double(m_remoteExpiry.toSecsSinceEpoch() + 6));
        else if (change == QLatin1String("token-31"))
            ack.insert(QStringLiteral("resumeToken"), QString(31, QLatin1Char('r')));
        else if (change == QLatin1String("role"))
            ack.insert(QStringLiteral("role"), QStringLiteral("editor"));
        else if (change == QLatin1String("grant-other"))
            ack.insert(QStringLiteral("grant"), QStringLiteral("unrestricted"));
        else if (change == QLatin1String("resume-past"))
            ack.insert(QStringLiteral("resumeExpiresAt"), QStringLiteral("2000-01-01T00:00:00Z"));
        socket->sendTextMessage(QString::fromUtf8(toCompactJson(ack)));
    };
    // Created before the start, so a request made right after the refusal is counted.
    QSignalSpy refresh(m_server.get(), &NodeEditorLocalServer::remoteSessionRefreshRequested);
    // False keeps the handler set above; true would replace it with the valid acknowledgement.
    startWithGame(false);
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(Probe::upstreamAuthenticated(*m_server), TestSupport::kEventWaitMs);
        QCOMPARE(Probe::reconnectAttempts(*m_server), 0u);
        QCOMPARE(refresh.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->closeCodes.size(), 1, TestSupport::kEventWaitMs);
    // 1008 is the WebSocket code for a policy violation. It shows that the relay refused the
    // answer, as opposed to a connection that merely broke.
    QCOMPARE(m_broker->closeCodes.first(), 1008);
    // All refused rows share this reason, including those where the role, the grant or an expiry
    // is wrong and the token is fine.
    QCOMPARE(m_broker->closeReasons.first(), QStringLiteral("invalid upstream resume token"));
    QVERIFY(refresh.size() >= 1);
    QVERIFY(!Probe::upstreamAuthenticated(*m_server));
}

// Each text is the broker's first answer to the hello. The peer notice is well formed and would be
// accepted later, so only its timing is wrong.
void tst_NodeEditorRelay::refusalsBeforeAcknowledgement_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("hello.rejected") << QStringLiteral("{\"type\":\"hello.rejected\",\"protocol\":\"calder-control.v1\"}")
                                    << QStringLiteral("upstream session rejected");
    QTest::newRow("peer notice before the acknowledgement")
        << QStringLiteral("{\"type\":\"broker.peer\",\"protocol\":\"calder-control.v1\",\"role\":\"editor\",\"connected\":true}")
        << QStringLiteral("upstream hello was not acknowledged");
    QTest::newRow("wrong protocol") << QStringLiteral("{\"type\":\"hello.ack\",\"protocol\":\"v0\"}")
                                    << QStringLiteral("invalid upstream protocol message");
}

void tst_NodeEditorRelay::refusalsBeforeAcknowledgement()
{
    QFETCH(QString, answer);
    QFETCH(QString, reason);
    // Replaces the acknowledgement altogether, so the relay never becomes authenticated in these
    // rows.
    m_broker->onHello = [answer](QWebSocket *socket, const QJsonObject &) { socket->sendTextMessage(answer); };
    QSignalSpy refresh(m_server.get(), &NodeEditorLocalServer::remoteSessionRefreshRequested);
    startWithGame(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->closeCodes.size(), 1, TestSupport::kEventWaitMs);
    QCOMPARE(m_broker->closeCodes.first(), 1008);
    QCOMPARE(m_broker->closeReasons.first(), reason);
    // A refused session needs a new ticket from outside, so a refresh must be requested. For the
    // protocol row the test leaves open whether one is.
    if (reason != QLatin1String("invalid upstream protocol message"))
        QVERIFY(refresh.size() >= 1);
}

void tst_NodeEditorRelay::messagesAfterAcknowledgement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason"); // empty: stays open
    // The value is the string "true", and the relay wants a real boolean.
    QTest::newRow("peer state as text")
        << QStringLiteral("{\"type\":\"broker.peer\",\"protocol\":\"calder-control.v1\",\"role\":\"editor\",\"connected\":\"true\"}")
        << QStringLiteral("invalid upstream peer state");
    // The upstream peer of the game is the editor, so a notice about the role game is refused.
    QTest::newRow("peer state of the game")
        << QStringLiteral("{\"type\":\"broker.peer\",\"protocol\":\"calder-control.v1\",\"role\":\"game\",\"connected\":true}")
        << QStringLiteral("invalid upstream peer state");
    QTest::newRow("known broker error")
        << QStringLiteral("{\"type\":\"broker.error\",\"protocol\":\"calder-control.v1\",\"code\":\"relay_failed\"}") << QString();
    QTest::newRow("unknown broker error")
        << QStringLiteral("{\"type\":\"broker.error\",\"protocol\":\"calder-control.v1\",\"code\":\"boom\"}")
        << QStringLiteral("invalid upstream broker error");
    QTest::newRow("other type") << QStringLiteral("{\"type\":\"offline.context\",\"protocol\":\"calder-control.v1\"}")
                                << QStringLiteral("upstream message type is not allowed");
    // With no protocol field it fails the same check as a wrong protocol, before its type is
    // looked at.
    QTest::newRow("empty object") << QStringLiteral("{}") << QStringLiteral("invalid upstream protocol message");
    QTest::newRow("invalid layout request")
        << QStringLiteral("{\"type\":\"layout.snapshot.request\",\"protocol\":\"calder-control.v1\",\"requestId\":\"-r\"}")
        << QStringLiteral("layout snapshot requestId is invalid");
    // A bad command is the one invalid message here that is answered and does not end the
    // connection. The blanks around the id are there to be trimmed.
    QTest::newRow("invalid device command")
        << QStringLiteral("{\"type\":\"device.command\",\"protocol\":\"calder-control.v1\",\"commandId\":\" r-9 \"}")
        << QString();
}

// An empty reason means the connection has to survive the text. Otherwise the close with that
// reason is the whole expectation.
void tst_NodeEditorRelay::messagesAfterAcknowledgement()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    startWithGame(true);
    m_broker->current()->sendTextMessage(text);
    if (reason.isEmpty()) {
        if (text.contains(QLatin1String("device.command"))) {
            const QJsonObject rejected = m_broker->waitFor(QStringLiteral("command.rejected"));
            // Sent as " r-9 " and returned trimmed, so the remote editor can match the rejection
            // to its command.
            QCOMPARE(rejected.value(QStringLiteral("commandId")).toString(), QStringLiteral("r-9"));
            QCOMPARE(rejected.value(QStringLiteral("reasonCode")).toString(), QStringLiteral("invalid_command"));
        }
        // The bridge has handled the message and kept the connection.
        QVERIFY(pingRoundTrip(*m_broker->current(), "after"));
        // Checked after the ping has come back, because before that a close might still be on its
        // way.
        QVERIFY(m_broker->closeCodes.isEmpty());
        QVERIFY(Probe::upstreamAuthenticated(*m_server));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->closeCodes.size(), 1, TestSupport::kEventWaitMs);
    QCOMPARE(m_broker->closeCodes.first(), 1008);
    QCOMPARE(m_broker->closeReasons.first(), reason);
}

// Once the launcher has closed the upstream, what still arrives on it never
// reaches the game. Here a command arrives just as the launcher closes the
// connection for a message it refuses, as from a broker that keeps sending
// after the close.
void tst_NodeEditorRelay::messagesAfterTheCloseAreDropped()
{
    startWithGame(true);
    // Taken while connected, since the hook below has to be on the very socket the relay is about
    // to close.
    QWebSocket *upstream = Probe::upstreamSocket(*m_server);
    QVERIFY(upstream);
    const QString late = QString::fromUtf8(toCompactJson(command(QStringLiteral("late-1"))));
    int delivered = 0;
    // aboutToClose is emitted from within the relay's own call to close. Emitting
    // textMessageReceived there puts a message exactly between the decision to close and the end
    // of the connection, which real network traffic could not do reliably.
    connect(upstream, &QWebSocket::aboutToClose, this, [upstream, late, &delivered] {
        if (delivered++ == 0)
            emit upstream->textMessageReceived(late);
    });

    // A type the relay refuses after the acknowledgement, used here to make it close the upstream
    // itself.
    m_broker->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.context")},
                               {QStringLiteral("protocol"), QLatin1String(kProtocol)}});
    QVERIFY(QTest::qWaitFor([&] { return m_broker->closeCodes.size() == 1; }, 60000));
    QCOMPARE(m_broker->closeReasons.first(), QStringLiteral("upstream message type is not allowed"));
    // Proves that the late command was really injected. Without this the count of 0 below could
    // pass for the wrong reason.
    QVERIFY(delivered > 0);

    // Whatever the launcher routed to the game went out before its answer to
    // a ping sent now.
    QSignalSpy pong(&m_game->socket, &QWebSocket::pong);
    m_game->socket.ping();
    QVERIFY(pong.wait(60000));
    QCOMPARE(m_game->count(QStringLiteral("device.command")), 0);
    // Closing the upstream must not take the local game down with it.
    QVERIFY(!m_game->closed);
}

void tst_NodeEditorRelay::trustedRootsReadWhenTheOriginIsReached()
{
    // Running without a game makes no connection, so nothing is read yet.
    QString error;
    QVERIFY2(m_server->start(m_build, m_digest, remoteGrant(), &error), qPrintable(error));
    QCOMPARE(m_rootReads, 0);
    // Ends the first run so that startWithGame() can start the same server again.
    m_server->stop();

    // The first connection asks for them and is trusted with them: the broker's
    // certificate is signed by that authority alone.
    startWithGame(true);
    // At least one, as the test does not fix how often the roots are read per connection.
    QVERIFY(m_rootReads >= 1);
    QVERIFY(Probe::upstreamAuthenticated(*m_server));
}

void tst_NodeEditorRelay::trustedRootsNotAskedForAnotherOrigin()
{
    // Roots meant for another port of the same host are neither read nor used:
    // the broker's certificate then finds no trusted issuer.
    QUrl elsewhere = m_broker->origin();
    // Always gives a different port: a broker on 50000 yields 1, and one on 1 yields 2.
    elsewhere.setPort(elsewhere.port() == 1 ? 2 : 1);
    // Replaces the trust set in init() and keeps the same counter, so any read would show in
    // m_rootReads.
    m_server->setUpstreamTrust(elsewhere, [this] {
        ++m_rootReads;
        return QList<QSslCertificate>{LocalTls::processBundle().caCertificate};
    });
    QString error;
    QVERIFY2(m_server->start(m_build, m_digest, remoteGrant(), &error), qPrintable(error));
    m_game = std::make_unique<BridgePeer>();
    QVERIFY(m_game->open(m_server->bridgeUrl()));
    QVERIFY(!m_game->hello(QStringLiteral("game"), m_server->gameTicket(), {QStringLiteral("device.command")}).isEmpty());
    // The running timer marks that the connection attempt has failed and been dealt with, so the
    // zero counts below are not just checked too early.
    QTRY_VERIFY_WITH_TIMEOUT(Probe::reconnectTimer(*m_server).isActive(), TestSupport::kEventWaitMs);
    // The handshake fails below the WebSocket, so the ticket in the hello never leaves the relay.
    QCOMPARE(m_broker->hellos.size(), 0);
    QCOMPARE(m_rootReads, 0);
    QVERIFY(!Probe::upstreamAuthenticated(*m_server));
}

void tst_NodeEditorRelay::reconnectResumes()
{
    startWithGame(true);
    // The broker drops the connection; the relay comes back with its token.
    m_broker->current()->close();
    QTRY_VERIFY_WITH_TIMEOUT(Probe::reconnectTimer(*m_server).isActive(), TestSupport::kEventWaitMs);
    const int interval = Probe::reconnectTimer(*m_server).interval();
    // The first delay is 500 ms plus a spread of up to 200 ms, the same rule reconnectBackoff()
    // checks for the later attempts.
    QVERIFY2(interval >= 500 && interval <= 700, qPrintable(QString::number(interval)));
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->hellos.size(), 2, TestSupport::kEventWaitMs);
    const QJsonObject again = m_broker->hellos.at(1);
    QCOMPARE(again.value(QStringLiteral("resumeToken")).toString(), QString(48, QLatin1Char('R')));
    // The ticket was cleared once acknowledged, so the token is all the relay has left to identify
    // itself with.
    QVERIFY(!again.contains(QStringLiteral("ticket")));
    QTRY_VERIFY_WITH_TIMEOUT(Probe::upstreamAuthenticated(*m_server), TestSupport::kEventWaitMs);
    // The acknowledgement sets the count back, so the next drop starts again from the shortest
    // delay.
    QCOMPARE(Probe::reconnectAttempts(*m_server), 0u);
}

// The delay doubles from 500 ms with each attempt: after 4 attempts it is 500 * 16 = 8000. After 5
// it would be 16000, which the cap cuts to 15000.
void tst_NodeEditorRelay::reconnectBackoff_data()
{
    QTest::addColumn<quint32>("attempts");
    QTest::addColumn<int>("lowest");
    QTest::newRow("first") << 0u << 500;
    QTest::newRow("second") << 1u << 1000;
    QTest::newRow("third") << 2u << 2000;
    QTest::newRow("fourth") << 3u << 4000;
    QTest::newRow("fifth") << 4u << 8000;
    QTest::newRow("sixth, capped") << 5u << 15000;
    QTest::newRow("later, capped") << 9u << 15000;
}

// Sets the attempt count and schedules directly, then reads the timer's interval, so no row has to
// sit through its delay.
void tst_NodeEditorRelay::reconnectBackoff()
{
    QFETCH(quint32, attempts);
    QFETCH(int, lowest);
    startWithGame(true);
    Probe::setReconnectAttempts(*m_server, attempts);
    Probe::scheduleReconnect(*m_server);
    const int interval = Probe::reconnectTimer(*m_server).interval();
    // The spread is added on top of the cap as well, so a capped delay may reach 15200.
    QVERIFY2(interval >= lowest && interval <= lowest + 200, qPrintable(QString::number(interval)));
    // The count goes on rising even where the delay no longer does.
    QCOMPARE(Probe::reconnectAttempts(*m_server), attempts + 1);
}

void tst_NodeEditorRelay::refreshWithNewTicketReconnects()
{
    startWithGame(false); // the broker never answers
    // Same URL, ticket and expiry as in use, so the refresh must leave the pending connection
    // alone.
    NodeEditorGrant same = remoteGrant();
    QVERIFY(m_server->refresh(same, nullptr));
    // Time for a wrongly made close or second hello to reach the broker before their absence is
    // checked.
    QTest::qWait(200);
    QVERIFY(m_broker->closeCodes.isEmpty());
    QCOMPARE(m_broker->hellos.size(), 1);

    NodeEditorGrant renewed = remoteGrant();
    renewed.remoteTicket = QString(40, QLatin1Char('N'));
    QVERIFY(m_server->refresh(renewed, nullptr));
    // The new hello and the close of the old connection may reach the broker in either order, so
    // each is waited for on its own.
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->hellos.size(), 2, TestSupport::kEventWaitMs);
    QCOMPARE(m_broker->hellos.at(1).value(QStringLiteral("ticket")).toString(), renewed.remoteTicket);
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->closeCodes.size(), 1, TestSupport::kEventWaitMs);

    // Without a remote session the upstream is dropped.
    QVERIFY(m_server->refresh(grant(), nullptr));
    // The second close is that of the connection made with the renewed ticket.
    QTRY_COMPARE_WITH_TIMEOUT(m_broker->closeCodes.size(), 2, TestSupport::kEventWaitMs);
    QVERIFY(!Probe::hasUpstream(*m_server));
}

// Runs the tests under a QCoreApplication, which supplies the event loop that sockets and timers
// need without a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(tst_NodeEditorRelay)
#include "tst_nodeeditorrelay.moc"
