// The node editor server's session lifecycle and the control bridge's
// handshake, with real WebSocket peers on 127.0.0.1: one-time tickets, resume
// tokens, one peer per role, origin and endpoint checks, session replacement
// and the peer notices.
#include "nodeeditortestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/testsupport.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace NodeEditorTest;
using Probe = NodeEditorLocalServerProbe;

// Each test builds its own NodeEditorLocalServer on the build directory that initTestCase() writes
// once, so m_build and m_digest are what the cases share. BridgePeer clients then connect over a
// real socket, send a hello and compare the close code, the close reason or the messages that come
// back. Probe reaches the server's inner state: it reads tickets, deadlines and counters, and
// moves deadlines into the past so that expiry needs no long wait. A slot ending in _data supplies
// the rows for the slot of the same name, and the tag in a row chooses which single thing that
// test changes.
class tst_NodeEditorBridge : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others, and a failure here keeps them from running at all,
    // so the tests can rely on the build being there.
    void initTestCase();

    void grantRefusedAtStart_data();
    void grantRefusedAtStart();
    void startAgainEndsTheOldSession();
    void stopIsHarmlessAndAdvancesCounters();
    void refreshRefusals_data();
    void refreshRefusals();
    void refreshRedatesGameCredential_data();
    void refreshRedatesGameCredential();
    void accessExpiryEndsTheSession();

    void hello_data();
    void hello();
    void ticketWorksOnceThenResume();
    void secondPeerOfARoleIsRefused();
    void resumeTokenExpires();
    void originCheck_data();
    void originCheck();
    void endpointPath_data();
    void endpointPath();
    void endpointHost_data();
    void endpointHost();
    void anotherUserOfThisComputerGetsNothing();
    void binaryMessageCloses();
    void helloDeadline();
    void silentPeersAreBoundedAndEndWithStop();
    void peerNotices();
    void replaceSession();

private:
    // QVERIFY2 returns from this helper alone: a failed start is recorded with the server's own
    // message, but the calling test carries on to its next line.
    void startServer(NodeEditorLocalServer &server, const NodeEditorGrant &g = grant());
    QUrl bridgeUrlWithPath(const NodeEditorLocalServer &server, const QString &path) const;

    // The directory is deleted with the test object, so the build outlives the servers, which are
    // local to the test functions.
    QTemporaryDir m_dir;
    QString m_build;
    // start() takes this together with the directory. It is the value writeBuild() returned for
    // exactly those files, so files changed later in m_build would no longer go with it.
    QByteArray m_digest;
};

void tst_NodeEditorBridge::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolate(m_dir);
    m_build = m_dir.filePath(QStringLiteral("build"));
    m_digest = writeBuild(m_build, defaultFiles());
    QVERIFY(!m_digest.isEmpty());
}

void tst_NodeEditorBridge::startServer(NodeEditorLocalServer &server, const NodeEditorGrant &g)
{
    QString error;
    QVERIFY2(server.start(m_build, m_digest, g, &error), qPrintable(error));
}

// Changes the path on a copy of the live URL, so host and port still lead to the running server
// and the path alone can be the cause of a refusal.
QUrl tst_NodeEditorBridge::bridgeUrlWithPath(const NodeEditorLocalServer &server, const QString &path) const
{
    QUrl url = server.bridgeUrl();
    url.setPath(path);
    return url;
}

// --- Lifecycle -------------------------------------------------------------------

void tst_NodeEditorBridge::grantRefusedAtStart_data()
{
    // The tag picks the field that the test spoils, and the message is the exact text start() must
    // report. Missing details and a passed expiry have different texts, so a row also proves which
    // check answered.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("user scope of blanks") << QStringLiteral("scope") << QStringLiteral("节点编辑器缺少服务端授权信息");
    QTest::newRow("no modes") << QStringLiteral("modes") << QStringLiteral("节点编辑器缺少服务端授权信息");
    QTest::newRow("grant kind empty") << QStringLiteral("grant") << QStringLiteral("节点编辑器缺少服务端授权信息");
    // Equality counts as expired: the time is taken before start() is called, so by the time it is
    // checked the clock has reached or passed it.
    QTest::newRow("expiry now") << QStringLiteral("now") << QStringLiteral("节点编辑器本次授权已经过期");
    // A null date is reported as an expired grant, not as missing grant details.
    QTest::newRow("expiry invalid") << QStringLiteral("invalid") << QStringLiteral("节点编辑器本次授权已经过期");
    QTest::newRow("broker URL without ticket") << QStringLiteral("remote")
                                               << QStringLiteral("节点编辑器远程桥会话配置无效");
}

void tst_NodeEditorBridge::grantRefusedAtStart()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    // Starts from a grant that is otherwise accepted and spoils one field, so nothing else can
    // explain the refusal. Scope and grant kind are set to blanks rather than to an empty string,
    // which shows that whitespace counts as missing. The last branch serves the "remote" row and
    // would also catch a mistyped tag.
    NodeEditorGrant g = grant();
    if (change == QLatin1String("scope"))
        g.userScope = QStringLiteral("   ");
    else if (change == QLatin1String("modes"))
        g.modes.clear();
    else if (change == QLatin1String("grant"))
        g.grant = QStringLiteral(" ");
    else if (change == QLatin1String("now"))
        g.expiresAt = QDateTime::currentDateTimeUtc();
    else if (change == QLatin1String("invalid"))
        g.expiresAt = QDateTime();
    else
        g.remoteWsUrl = QUrl(QStringLiteral("wss://broker.example/node-editor/ws"));
    NodeEditorLocalServer server;
    QString error;
    QVERIFY(!server.start(m_build, m_digest, g, &error));
    QCOMPARE(error, message);
    QVERIFY(!server.isRunning());
}

void tst_NodeEditorBridge::startAgainEndsTheOldSession()
{
    NodeEditorLocalServer server;
    startServer(server);
    // The old address, ticket and counter have to be read now, because the second start replaces
    // them on the same object.
    const QUrl oldBridge = server.bridgeUrl();
    const QString oldTicket = server.gameTicket();
    const quint64 gameGeneration = Probe::gameGeneration(server);
    BridgePeer editor;
    QVERIFY(editor.open(server.bridgeUrl()));
    QVERIFY(!editor.hello(QStringLiteral("editor"), Probe::editorTicket(server)).isEmpty());

    // Starting a running server has to end its session first. The connected editor sees the same
    // code and reason as when access expires, 1001 being the WebSocket code for an endpoint that
    // is going away.
    startServer(server);
    QVERIFY(editor.waitClosed());
    QCOMPARE(editor.closeCode(), 1001);
    QCOMPARE(editor.closeReason(), QStringLiteral("launcher session ended"));
    QVERIFY(server.isRunning());
    QVERIFY(server.bridgeUrl() != oldBridge);
    QVERIFY(server.gameTicket() != oldTicket);
    // Growth is all that is asked here, not a fixed step, as a restart both ends one session and
    // begins another.
    QVERIFY(Probe::gameGeneration(server) > gameGeneration);
}

// stop() needs no running session and still advances both counters by one per call. A server whose
// game counter reads 1 beforehand reads 3 after the two calls.
void tst_NodeEditorBridge::stopIsHarmlessAndAdvancesCounters()
{
    NodeEditorLocalServer server;
    const quint64 game = Probe::gameGeneration(server);
    const quint64 context = Probe::contextGeneration(server);
    server.stop();
    server.stop();
    QVERIFY(!server.isRunning());
    QCOMPARE(Probe::gameGeneration(server), game + 2);
    QCOMPARE(Probe::contextGeneration(server), context + 2);
    // With no session to replace, both calls report failure instead of starting one.
    QVERIFY(!server.replaceEditorSession());
    QVERIFY(!server.replaceGameSession());
}

void tst_NodeEditorBridge::refreshRefusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    // This row never starts the server, so it shares the general refusal text with the row for
    // another user. The past expiry has a text of its own.
    QTest::newRow("stopped") << QStringLiteral("stopped") << QStringLiteral("节点编辑器会话无法安全更新");
    QTest::newRow("other user") << QStringLiteral("user") << QStringLiteral("节点编辑器会话无法安全更新");
    QTest::newRow("expiry in the past") << QStringLiteral("past") << QStringLiteral("节点编辑器授权已过期");
}

void tst_NodeEditorBridge::refreshRefusals()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    NodeEditorLocalServer server;
    const NodeEditorGrant original = grant(QStringLiteral("1001"), 3600);
    if (change != QLatin1String("stopped"))
        startServer(server, original);
    const QString ticket = server.gameTicket();
    // Valid as it stands for a running session of user 1001. The rows below change one field each,
    // while the "stopped" row leaves it alone and is refused for want of a session.
    NodeEditorGrant next = grant(QStringLiteral("1001"), 7200);
    if (change == QLatin1String("user"))
        next.userScope = QStringLiteral("1002");
    if (change == QLatin1String("past"))
        next.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Taken just before the refused call. The comparison below is to the millisecond, so even
    // dating the ticket anew to the same length of time would show.
    const QDateTime deadline = Probe::gameTicketExpiresAt(server);
    QString error;
    QVERIFY(!server.refresh(next, &error));
    QCOMPARE(error, message);
    // A refusal must leave no half-applied change: the ticket already handed out keeps both its
    // text and its deadline.
    QCOMPARE(server.gameTicket(), ticket);
    QCOMPARE(Probe::gameTicketExpiresAt(server), deadline);
}

// A pending ticket gets the shorter of the grant's remaining time and 600 seconds: a grant of 300
// gives 300, one of 7200 still gives 600. The claimed row checks that a resume token is cut to the
// grant's end in the same way.
void tst_NodeEditorBridge::refreshRedatesGameCredential_data()
{
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<qint64>("grantSecs");
    QTest::addColumn<qint64>("expectedSecs");
    QTest::newRow("pending ticket, grant ends in 5 minutes") << false << qint64(300) << qint64(300);
    QTest::newRow("pending ticket, grant ends in 2 hours") << false << qint64(7200) << qint64(600);
    QTest::newRow("resume token, grant ends in 5 minutes") << true << qint64(300) << qint64(300);
}

void tst_NodeEditorBridge::refreshRedatesGameCredential()
{
    QFETCH(bool, claimed);
    QFETCH(qint64, grantSecs);
    QFETCH(qint64, expectedSecs);
    NodeEditorLocalServer server;
    startServer(server);
    BridgePeer game;
    // The hello uses up the ticket and leaves a resume token in its place, so the later refresh
    // has a different credential to date anew.
    if (claimed) {
        QVERIFY(game.open(server.bridgeUrl()));
        QVERIFY(!game.hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
    }
    // Taken before the refresh, so the measured span includes the time the call itself needs.
    // secsTo() drops the fraction: a deadline 300.02 seconds away counts as 300 and stays within
    // the upper bound.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QVERIFY(server.refresh(grant(QStringLiteral("1001"), grantSecs), nullptr));
    const QDateTime deadline = claimed ? Probe::gameResumeExpiresAt(server) : Probe::gameTicketExpiresAt(server);
    const qint64 secs = before.secsTo(deadline);
    // Two seconds of slack below the target cover rounding in the server. For an expected 300 the
    // accepted values are 298, 299 and 300.
    QVERIFY2(secs >= expectedSecs - 2 && secs <= expectedSecs, qPrintable(QString::number(secs)));
}

void tst_NodeEditorBridge::accessExpiryEndsTheSession()
{
    NodeEditorLocalServer server;
    NodeEditorGrant g = grant();
    // Long enough for two peers to connect and say hello, short enough to wait out. The handshakes
    // below must be finished within this time.
    g.expiresAt = QDateTime::currentDateTimeUtc().addMSecs(1500);
    startServer(server, g);
    BridgePeer editor;
    BridgePeer game;
    QVERIFY(editor.open(server.bridgeUrl()));
    QVERIFY(game.open(server.bridgeUrl()));
    QVERIFY(!editor.hello(QStringLiteral("editor"), Probe::editorTicket(server)).isEmpty());
    QVERIFY(!game.hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
    // The spy counts from here on, so it has to be in place before the grant runs out.
    QSignalSpy expired(&server, &NodeEditorLocalServer::accessExpired);
    QVERIFY(expired.wait(TestSupport::kEventWaitMs));
    QCOMPARE(expired.size(), 1);
    QVERIFY(!server.isRunning());
    // Both roles are told the same thing, so neither the page nor the game is left on a dead
    // connection.
    for (BridgePeer *peer : {&editor, &game}) {
        QVERIFY(peer->waitClosed());
        QCOMPARE(peer->closeCode(), 1001);
        QCOMPARE(peer->closeReason(), QStringLiteral("launcher session ended"));
    }
    // A short quiet period after the end, to show that the signal is not sent a second time once
    // the session is gone.
    QTest::qWait(200);
    QCOMPARE(expired.size(), 1);
}

// --- Handshake -------------------------------------------------------------------

void tst_NodeEditorBridge::hello_data()
{
    QTest::addColumn<QString>("variant");
    // A refused row must end in the same close code and reason whatever was wrong with it, so the
    // peer cannot tell a wrong ticket from an expired one or from bad JSON.
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ticket") << QStringLiteral("ticket") << true;
    QTest::newRow("sessionTicket when ticket is empty") << QStringLiteral("sessionTicket") << true;
    QTest::newRow("wrong ticket") << QStringLiteral("wrong") << false;
    QTest::newRow("the game's ticket for the editor") << QStringLiteral("game-ticket") << false;
    QTest::newRow("protocol differs") << QStringLiteral("protocol") << false;
    QTest::newRow("type is hello.ack") << QStringLiteral("type") << false;
    QTest::newRow("role broker") << QStringLiteral("role") << false;
    QTest::newRow("not JSON") << QStringLiteral("garbage") << false;
    QTest::newRow("ticket expired") << QStringLiteral("expired") << false;
    QTest::newRow("resume token before any claim") << QStringLiteral("resume") << false;
}

void tst_NodeEditorBridge::hello()
{
    QFETCH(QString, variant);
    QFETCH(bool, accepted);
    NodeEditorLocalServer server;
    startServer(server);
    const QString ticket = Probe::editorTicket(server);
    // Puts the editor ticket's deadline one second into the past. The text of the ticket stays
    // right, so its age is the one reason left for refusing it.
    if (variant == QLatin1String("expired"))
        Probe::setTicketExpiry(server, true, QDateTime::currentDateTimeUtc().addSecs(-1));

    // A complete editor hello that the "ticket" row sends unchanged. The other rows alter one
    // aspect of it, replace it with broken text or let its ticket expire.
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("hello")},
                        {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                        {QStringLiteral("role"), QStringLiteral("editor")},
                        {QStringLiteral("ticket"), ticket}};
    if (variant == QLatin1String("sessionTicket")) {
        // The ticket field stays present but empty, which shows that an empty value also makes the
        // server look at sessionTicket.
        message.insert(QStringLiteral("ticket"), QString());
        message.insert(QStringLiteral("sessionTicket"), ticket);
    } else if (variant == QLatin1String("wrong")) {
        // Keeps the first 42 characters and ends in A, or in B if the ticket already ended in A.
        // For a ticket of 43 characters that gives the same length with just the last character
        // different, so a check of a prefix or of the length would wrongly let it pass.
        message.insert(QStringLiteral("ticket"), ticket.left(42) + (ticket.endsWith(u'A') ? u'B' : u'A'));
    } else if (variant == QLatin1String("game-ticket")) {
        message.insert(QStringLiteral("ticket"), server.gameTicket());
    } else if (variant == QLatin1String("protocol")) {
        // The trailing blank is deliberate: the protocol name has to match exactly and is not
        // trimmed first.
        message.insert(QStringLiteral("protocol"), QStringLiteral("calder-control.v1 "));
    } else if (variant == QLatin1String("type")) {
        message.insert(QStringLiteral("type"), QStringLiteral("hello.ack"));
    } else if (variant == QLatin1String("role")) {
        message.insert(QStringLiteral("role"), QStringLiteral("broker"));
    } else if (variant == QLatin1String("resume")) {
        // Offers the valid ticket as a resume token. No token has been issued yet, so the two
        // kinds of credential must not be interchangeable.
        message.remove(QStringLiteral("ticket"));
        message.insert(QStringLiteral("resumeToken"), ticket);
    }

    BridgePeer editor;
    // Set up before the peer connects, so that a signal sent during the handshake is counted as
    // well.
    QSignalSpy peers(&server, &NodeEditorLocalServer::peerStateChanged);
    QVERIFY(editor.open(server.bridgeUrl()));
    if (variant == QLatin1String("garbage"))
        editor.sendText(QStringLiteral("{not json"));
    else
        editor.send(message);

    if (!accepted) {
        QVERIFY(editor.waitClosed());
        QCOMPARE(editor.closeCode(), 1008);
        QCOMPARE(editor.closeReason(), QStringLiteral("invalid or already claimed session"));
        // A refused peer learns nothing but the close: no ack and no notice about the other role
        // may reach it.
        QVERIFY(editor.messages.isEmpty());
        // A refused attempt spends nothing: the right ticket still works.
        if (variant != QLatin1String("expired")) {
            // The "expired" row is left out because its ticket stays past its deadline for a
            // second peer too.
            BridgePeer second;
            QVERIFY(second.open(server.bridgeUrl()));
            QVERIFY(!second.hello(QStringLiteral("editor"), ticket).isEmpty());
        }
        return;
    }
    const QJsonObject ack = editor.waitFor(QStringLiteral("hello.ack"));
    QCOMPARE(ack.value(QStringLiteral("protocol")).toString(), QLatin1String(kProtocol));
    QCOMPARE(ack.value(QStringLiteral("role")).toString(), QStringLiteral("broker"));
    QCOMPARE(ack.value(QStringLiteral("resumeToken")).toString().size(), 43);
    QVERIFY(ack.value(QStringLiteral("resumeExpiresAt")).toString().endsWith(QLatin1Char('Z')));
    // Compared as JSON values: a field left out would be undefined and fail, whereas toBool()
    // would turn it into false and pass. The empty capability list below is checked in the same
    // way.
    QCOMPARE(ack.value(QStringLiteral("peerConnected")), QJsonValue(false));
    QCOMPARE(ack.value(QStringLiteral("peerCapabilities")), QJsonValue(QJsonArray()));
    // The default of -1 tells a missing or non-numeric field apart from a real count of zero.
    QCOMPARE(ack.value(QStringLiteral("pendingOfflineCommands")).toInt(-1), 0);
    QVERIFY(peers.size() >= 1);
}

void tst_NodeEditorBridge::ticketWorksOnceThenResume()
{
    NodeEditorLocalServer server;
    startServer(server);
    const QString ticket = Probe::editorTicket(server);
    // Declared outside the block because the first peer is destroyed at its end and the token is
    // needed afterwards.
    QString token;
    {
        BridgePeer first;
        QVERIFY(first.open(server.bridgeUrl()));
        token = first.hello(QStringLiteral("editor"), ticket).value(QStringLiteral("resumeToken")).toString();
        QVERIFY(!token.isEmpty());
        first.socket.close();
        QVERIFY(first.waitClosed());
    }
    // The bridge has let the closed peer go.
    QTRY_VERIFY_WITH_TIMEOUT(!Probe::hasPeers(server), TestSupport::kEventWaitMs);

    BridgePeer again;
    QVERIFY(again.open(server.bridgeUrl()));
    // The role is free again by now, so the refusal comes from the spent ticket and not from an
    // editor that is still connected.
    QVERIFY(again.hello(QStringLiteral("editor"), ticket).isEmpty());
    QCOMPARE(again.closeReason(), QStringLiteral("invalid or already claimed session"));

    BridgePeer resumed;
    QVERIFY(resumed.open(server.bridgeUrl()));
    // Resuming sends an empty ticket and passes the token as the last argument. The ack carries
    // the next token, which has to be kept for the connection after this one.
    const QString rotated = resumed.hello(QStringLiteral("editor"), QString(), {}, token)
                                .value(QStringLiteral("resumeToken")).toString();
    QVERIFY(!rotated.isEmpty());
    QVERIFY(rotated != token);
    resumed.socket.close();
    QVERIFY(resumed.waitClosed());
    // The client being closed does not mean the server has dropped it yet. Without this wait the
    // next hello could be refused because the role is still taken.
    QTRY_VERIFY_WITH_TIMEOUT(!Probe::hasPeers(server), TestSupport::kEventWaitMs);

    // Every accepted hello rotates the token: the old one is spent.
    BridgePeer stale;
    QVERIFY(stale.open(server.bridgeUrl()));
    QVERIFY(stale.hello(QStringLiteral("editor"), QString(), {}, token).isEmpty());
    // Accepted straight after the stale attempt, so a refused token does not disturb the one now
    // in force.
    BridgePeer current;
    QVERIFY(current.open(server.bridgeUrl()));
    QVERIFY(!current.hello(QStringLiteral("editor"), QString(), {}, rotated).isEmpty());
}

void tst_NodeEditorBridge::secondPeerOfARoleIsRefused()
{
    NodeEditorLocalServer server;
    startServer(server);
    BridgePeer first;
    QVERIFY(first.open(server.bridgeUrl()));
    const QString token = first.hello(QStringLiteral("game"), server.gameTicket()).value(QStringLiteral("resumeToken")).toString();
    QVERIFY(!token.isEmpty());

    BridgePeer second;
    QVERIFY(second.open(server.bridgeUrl()));
    // The token itself is good, as the third peer shows later. It is refused here because the
    // first game still holds the role.
    QVERIFY(second.hello(QStringLiteral("game"), QString(), {}, token).isEmpty());
    QCOMPARE(second.closeCode(), 1008);
    QCOMPARE(second.closeReason(), QStringLiteral("invalid or already claimed session"));

    first.socket.close();
    QVERIFY(first.waitClosed());
    QTRY_VERIFY_WITH_TIMEOUT(!Probe::hasPeers(server), TestSupport::kEventWaitMs);
    BridgePeer third;
    QVERIFY(third.open(server.bridgeUrl()));
    // The same token is accepted once the place is free, so the refusal above neither spent nor
    // rotated it.
    QVERIFY(!third.hello(QStringLiteral("game"), QString(), {}, token).isEmpty());
}

void tst_NodeEditorBridge::resumeTokenExpires()
{
    NodeEditorLocalServer server;
    // A grant of 300 seconds, short enough to be the limit on the resume token as well.
    startServer(server, grant(QStringLiteral("1001"), 300));
    BridgePeer first;
    QVERIFY(first.open(server.bridgeUrl()));
    const QJsonObject ack = first.hello(QStringLiteral("editor"), Probe::editorTicket(server));
    // Never later than the grant itself.
    const QDateTime resumeExpiry = QDateTime::fromString(ack.value(QStringLiteral("resumeExpiresAt")).toString(),
                                                         Qt::ISODateWithMs);
    // The clock is read after the server started, so now plus 300 seconds lies no earlier than the
    // grant's end, and a token bounded by the grant fits under it.
    QVERIFY(resumeExpiry <= QDateTime::currentDateTimeUtc().addSecs(300));
    first.socket.close();
    QVERIFY(first.waitClosed());
    QTRY_VERIFY_WITH_TIMEOUT(!Probe::hasPeers(server), TestSupport::kEventWaitMs);

    // Done after the hello, because it is the hello that issues the token and its deadline. The
    // ack still holds the token's right text, so age alone can refuse it.
    Probe::setResumeExpiry(server, true, QDateTime::currentDateTimeUtc().addSecs(-1));
    BridgePeer late;
    QVERIFY(late.open(server.bridgeUrl()));
    QVERIFY(late.hello(QStringLiteral("editor"), QString(), {}, ack.value(QStringLiteral("resumeToken")).toString())
                .isEmpty());
    QCOMPARE(late.closeReason(), QStringLiteral("invalid or already claimed session"));
}

void tst_NodeEditorBridge::originCheck_data()
{
    QTest::addColumn<QString>("origin"); // PORT stands for the page port
    QTest::addColumn<bool>("admitted");
    // The game is not a web page and sends no Origin header, so a missing origin has to be let in.
    QTest::newRow("none (the game)") << QString() << true;
    QTest::newRow("the page server") << QStringLiteral("http://127.0.0.1:PORT") << true;
    // Origins are compared as text: localhost and a trailing slash are refused although both name
    // the same page server.
    QTest::newRow("localhost") << QStringLiteral("http://localhost:PORT") << false;
    QTest::newRow("trailing slash") << QStringLiteral("http://127.0.0.1:PORT/") << false;
    QTest::newRow("another site") << QStringLiteral("https://evil.example") << false;
}

void tst_NodeEditorBridge::originCheck()
{
    QFETCH(QString, origin);
    QFETCH(bool, admitted);
    NodeEditorLocalServer server;
    startServer(server);
    // The port is known only once the server runs, so the data rows carry a placeholder for it.
    origin.replace(QStringLiteral("PORT"), QString::number(server.pageUrl().port()));
    // Registered before the connection is made. It also makes the warning compulsory: Qt Test
    // fails the row if no such message is logged.
    if (!admitted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Node editor bridge: refused a connection from the page of another origin")));
    BridgePeer peer(origin);
    // A wrong origin fails the WebSocket handshake itself, so the peer never opens and gets no
    // close reason. A wrong path or host is handled differently: there the socket opens and is
    // then closed with 1008.
    const bool opened = peer.open(server.bridgeUrl(), 3000);
    QCOMPARE(opened, admitted);
    if (admitted)
        QVERIFY(!peer.hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
}

void tst_NodeEditorBridge::endpointPath_data()
{
    QTest::addColumn<QString>("path");
    // The path has to match to the letter, so an added slash or another letter case is already a
    // different endpoint.
    QTest::newRow("trailing slash") << QStringLiteral("/node-editor/ws/");
    QTest::newRow("letter case") << QStringLiteral("/Node-Editor/ws");
    QTest::newRow("root") << QStringLiteral("/");
}

void tst_NodeEditorBridge::endpointPath()
{
    QFETCH(QString, path);
    NodeEditorLocalServer server;
    startServer(server);
    BridgePeer peer;
    // The open is expected to succeed, as the path is judged after the handshake. That way the
    // client receives a code and a reason.
    QVERIFY(peer.open(bridgeUrlWithPath(server, path)));
    QVERIFY(peer.waitClosed());
    QCOMPARE(peer.closeCode(), 1008);
    QCOMPARE(peer.closeReason(), QStringLiteral("invalid bridge endpoint"));
}

// The bridge answers only the address the page and the game are given; a
// name pointed at this computer is another server as far as it knows.
void tst_NodeEditorBridge::endpointHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("the address given out") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("a name for this computer") << QStringLiteral("localhost") << false;
}

void tst_NodeEditorBridge::endpointHost()
{
    QFETCH(QString, host);
    QFETCH(bool, admitted);
    NodeEditorLocalServer server;
    startServer(server);
    QUrl url = server.bridgeUrl();
    // Port and path stay as given out, so the connection reaches the same server and just the name
    // in the Host header differs.
    url.setHost(host);
    if (!admitted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Node editor bridge: refused a connection for another server \\(Host localhost:")));
    BridgePeer peer;
    QVERIFY(peer.open(url));
    if (admitted) {
        QVERIFY(!peer.hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
        return;
    }
    // No hello has been sent at this point: the host alone is enough for the server to close the
    // connection.
    QVERIFY(peer.waitClosed());
    QCOMPARE(peer.closeCode(), 1008);
    QCOMPARE(peer.closeReason(), QStringLiteral("invalid bridge endpoint"));
    // The game can still join with the ticket.
    BridgePeer game;
    QVERIFY(game.open(server.bridgeUrl()));
    QVERIFY(!game.hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
}

void tst_NodeEditorBridge::anotherUserOfThisComputerGetsNothing()
{
    // Everyone logged in beside the player reaches 127.0.0.1. A program of
    // another user must neither read the editor's ticket from the page server
    // nor hold the editor's place on the bridge with it; the player's own
    // editor page still claims the ticket afterwards.
    NodeEditorLocalServer server;
    startServer(server);
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server.pageUrl().port());
    // Read through the probe, so the test knows what to look for in the other user's reply without
    // claiming the ticket.
    const QString ticket = Probe::editorTicket(server);
    bool skipped = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection of another user")));
    // The doubled backslashes put a backslash and a letter into the argument, not real line
    // breaks, so the whole request travels as one line of text.
    const QByteArray page = TestSupport::runAsOtherUser(
        {QStringLiteral("http"), QString::number(server.pageUrl().port()),
         QStringLiteral("GET /node-editor/bootstrap HTTP/1.1\\r\\nHost: %1\\r\\n\\r\\n").arg(QString::fromLatin1(host))},
        &skipped);
    // Checked before the reply is used: without root no request was made as another user, and the
    // reply would prove nothing.
    if (skipped)
        QSKIP("becoming another user needs root (CI and ./dev.sh run as root)");
    // Comes before the exact comparison so that a leaked ticket is reported as such, with the
    // whole reply in the failure text.
    QVERIFY2(!page.contains(ticket.toLatin1()), page.constData());
    QCOMPARE(page, QByteArray("closed"));

    // One ignoreMessage() call covers one warning, so the second attempt needs its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection of another user")));
    // Correct in each field and with the real ticket, so the refusal can rest only on who is
    // connecting.
    const QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                            {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                            {QStringLiteral("role"), QStringLiteral("editor")},
                            {QStringLiteral("ticket"), ticket},
                            {QStringLiteral("capabilities"), QJsonArray{}}};
    const QByteArray bridge = TestSupport::runAsOtherUser(
        {QStringLiteral("ws"), server.bridgeUrl().toString(), QString::fromUtf8(toCompactJson(hello))}, &skipped);
    QCOMPARE(bridge, QByteArray("refused"));

    // The same ticket still gets its ack, so the other user's attempt did not use it up.
    BridgePeer editor;
    QVERIFY(editor.open(server.bridgeUrl()));
    QCOMPARE(editor.hello(QStringLiteral("editor"), ticket).value(QStringLiteral("type")).toString(),
             QStringLiteral("hello.ack"));
}

void tst_NodeEditorBridge::binaryMessageCloses()
{
    NodeEditorLocalServer server;
    startServer(server);
    BridgePeer peer;
    QVERIFY(peer.open(server.bridgeUrl()));
    // The content would be valid JSON as text. It is the binary frame type that ends the
    // connection, with 1003, the WebSocket code for unsupported data.
    peer.socket.sendBinaryMessage("{}");
    QVERIFY(peer.waitClosed());
    QCOMPARE(peer.closeCode(), 1003);
    QCOMPARE(peer.closeReason(), QStringLiteral("JSON text messages required"));
}

void tst_NodeEditorBridge::helloDeadline()
{
    NodeEditorLocalServer server;
    startServer(server);
    // Connects and sends nothing. The server has to end the connection by itself, and waitClosed()
    // must wait longer than the hello deadline for this to pass.
    BridgePeer silent;
    QVERIFY(silent.open(server.bridgeUrl()));
    QVERIFY(silent.waitClosed());
    QCOMPARE(silent.closeCode(), 1008);
    QCOMPARE(silent.closeReason(), QStringLiteral("hello timeout"));
}

void tst_NodeEditorBridge::silentPeersAreBoundedAndEndWithStop()
{
    NodeEditorLocalServer server;
    startServer(server);
    // Far more peers than the page and the game, none of them saying hello.
    constexpr int kPeers = 60;
    // Held by pointer, so the vector can grow without moving a peer whose socket is live.
    std::vector<std::unique_ptr<BridgePeer>> silent;
    for (int i = 0; i < kPeers; ++i) {
        silent.push_back(std::make_unique<BridgePeer>());
        QVERIFY(silent.back()->open(server.bridgeUrl()));
    }
    const auto open = [&silent] {
        return std::count_if(silent.cbegin(), silent.cend(),
                             [](const std::unique_ptr<BridgePeer> &peer) { return !peer->closed; });
    };
    // The oldest were pushed out, well before their hello deadline.
    const auto cap = std::ptrdiff_t(NodeEditorLocalServer::kMaxWaitingPeers);
    // The evictions reach the clients with some delay, so the count is polled until it has come
    // down to the cap.
    QTRY_COMPARE_WITH_TIMEOUT(open(), cap, TestSupport::kEventWaitMs);
    // Peers are pushed out in order of arrival. With a cap of 16, for example, numbers 0 to 43
    // would be closed and 44 to 59 still open. The cast to a signed type above keeps this
    // subtraction signed.
    for (int i = 0; i < kPeers; ++i)
        QCOMPARE(silent.at(i)->closed, i < kPeers - cap);
    // A peer that is pushed out gets no reason, which tells it apart from one that ran into the
    // hello deadline.
    QVERIFY(silent.front()->closeReason().isEmpty());

    // The crowd does not keep the editor out.
    BridgePeer editor;
    QVERIFY(editor.open(server.bridgeUrl()));
    QVERIFY(!editor.hello(QStringLiteral("editor"), Probe::editorTicket(server)).isEmpty());

    // Stopping ends every peer at once, also those that never said hello.
    server.stop();
    QVERIFY(editor.waitClosed());
    for (const std::unique_ptr<BridgePeer> &peer : silent) {
        QVERIFY(peer->waitClosed());
        // Holds for the peers pushed out earlier as well as for those ended by stop(). A timeout
        // reason would mean that the deadline and not stop() had closed them.
        QVERIFY(peer->closeReason() != QLatin1String("hello timeout"));
    }
}

void tst_NodeEditorBridge::peerNotices()
{
    NodeEditorLocalServer server;
    startServer(server);
    BridgePeer editor;
    QVERIFY(editor.open(server.bridgeUrl()));
    QVERIFY(!editor.hello(QStringLiteral("editor"), Probe::editorTicket(server), {QStringLiteral("device.command")})
                 .isEmpty());
    // Each accepted hello is followed by a notice about the other role.
    QCOMPARE(editor.waitFor(QStringLiteral("broker.peer")).value(QStringLiteral("connected")), QJsonValue(false));

    // Builds a list that tests filtering, duplicates and the limit together. The five entries go
    // in after cap.2: one with a blank, one with a leading hyphen, one of 65 characters, Cap.0 and
    // a second cap.0. The remaining cap.3 to cap.19 follow, 25 entries in all.
    QStringList offered;
    for (int i = 0; i < 20; ++i)
        offered << QStringLiteral("cap.%1").arg(i);
    offered.insert(3, QStringLiteral("has space"));
    offered.insert(4, QStringLiteral("-leading"));
    offered.insert(5, QString(65, QLatin1Char('x')));
    offered.insert(6, QStringLiteral("Cap.0"));
    offered.insert(7, QStringLiteral("cap.0"));
    BridgePeer game;
    QVERIFY(game.open(server.bridgeUrl()));
    // Read after the game has connected but before its hello, so the difference at the end counts
    // the hello and the departure and not the mere connection.
    const quint64 generation = Probe::contextGeneration(server);
    const QJsonObject ack = game.hello(QStringLiteral("game"), server.gameTicket(), offered);
    // The editor is already there, so the game learns its state and capabilities from the ack and
    // need not wait for a notice.
    QCOMPARE(ack.value(QStringLiteral("peerConnected")), QJsonValue(true));
    QCOMPARE(ack.value(QStringLiteral("peerCapabilities")).toArray(), QJsonArray{QStringLiteral("device.command")});

    // This must be a new notice: the editor's first one said that no game was connected.
    const QJsonObject notice = editor.waitFor(QStringLiteral("broker.peer"));
    QCOMPARE(notice.value(QStringLiteral("role")).toString(), QStringLiteral("game"));
    QCOMPARE(notice.value(QStringLiteral("connected")), QJsonValue(true));
    // The three malformed names and the repeated cap.0 are gone, while Cap.0 stays because letter
    // case counts. That leaves 4 names, and cap.3 to cap.14 add 12, which makes 16. cap.15 to
    // cap.19 are cut off, and the dropped names do not use up places.
    QStringList expected{QStringLiteral("cap.0"), QStringLiteral("cap.1"), QStringLiteral("cap.2"), QStringLiteral("Cap.0")};
    for (int i = 3; i < 15; ++i)
        expected << QStringLiteral("cap.%1").arg(i);
    QCOMPARE(notice.value(QStringLiteral("peerCapabilities")).toArray(), QJsonArray::fromStringList(expected));

    game.socket.close();
    QVERIFY(game.waitClosed());
    const QJsonObject gone = editor.waitFor(QStringLiteral("broker.peer"));
    QCOMPARE(gone.value(QStringLiteral("connected")), QJsonValue(false));
    // Capabilities belong to the connected peer, so they are emptied with its departure and not
    // kept for the next game.
    QCOMPARE(gone.value(QStringLiteral("peerCapabilities")).toArray(), QJsonArray());
    // A game's arrival and departure each begin a new context.
    QCOMPARE(Probe::contextGeneration(server), generation + 2);
}

void tst_NodeEditorBridge::replaceSession()
{
    NodeEditorLocalServer server;
    startServer(server);
    const QString ticket = Probe::editorTicket(server);
    BridgePeer editor;
    QVERIFY(editor.open(server.bridgeUrl()));
    const QString token = editor.hello(QStringLiteral("editor"), ticket).value(QStringLiteral("resumeToken")).toString();
    BridgePeer game;
    QVERIFY(game.open(server.bridgeUrl()));
    QVERIFY(!game.hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
    // Drops what the game received while joining, so the notice awaited below must be the one
    // caused by the replacement.
    game.messages.clear();

    QSignalSpy peers(&server, &NodeEditorLocalServer::peerStateChanged);
    QVERIFY(server.replaceEditorSession());
    QVERIFY(peers.size() >= 1);
    QVERIFY(editor.waitClosed());
    // 1000 is the WebSocket code for a normal closure. It sets a replacement apart from the end of
    // the whole session, which closes with 1001.
    QCOMPARE(editor.closeCode(), 1000);
    QCOMPARE(editor.closeReason(), QStringLiteral("editor session replaced"));
    // The game keeps its connection while the editor is exchanged and is merely told that its peer
    // has gone.
    QCOMPARE(game.waitFor(QStringLiteral("broker.peer")).value(QStringLiteral("connected")), QJsonValue(false));

    // Read after the replacement, which issues a new ticket at once. Both old credentials, the
    // spent ticket and the unused resume token, must be dead from then on.
    const QString fresh = Probe::editorTicket(server);
    QVERIFY(fresh != ticket);
    BridgePeer oldTicket;
    QVERIFY(oldTicket.open(server.bridgeUrl()));
    QVERIFY(oldTicket.hello(QStringLiteral("editor"), ticket).isEmpty());
    BridgePeer oldToken;
    QVERIFY(oldToken.open(server.bridgeUrl()));
    QVERIFY(oldToken.hello(QStringLiteral("editor"), QString(), {}, token).isEmpty());
    BridgePeer next;
    QVERIFY(next.open(server.bridgeUrl()));
    // Comes last because a connected editor would by itself cause the two refusals above, whatever
    // credentials were offered.
    QVERIFY(!next.hello(QStringLiteral("editor"), fresh).isEmpty());

    // A replaced game is closed with its own reason.
    const QString oldGameTicket = server.gameTicket();
    QVERIFY(server.replaceGameSession());
    QVERIFY(game.waitClosed());
    QCOMPARE(game.closeCode(), 1000);
    QCOMPARE(game.closeReason(), QStringLiteral("game session replaced"));
    QVERIFY(server.gameTicket() != oldGameTicket);
}

// Supplies main() with a QCoreApplication, so the sockets and timers have an event loop and no
// display is needed. The moc include below is required because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_NodeEditorBridge)
#include "tst_nodeeditorbridge.moc"
