// Who is at the other end of an accepted connection: this user's program, a
// program of another user of this computer, or another computer.

#include "platform/localpeer.h"
#include "tests/support/eventwait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

class TestLocalPeer : public QObject
{
    Q_OBJECT

private slots:
    void ownConnectionIsThisUsers_data();
    void ownConnectionIsThisUsers();
    void peerWithoutASocketHere_data();
    void peerWithoutASocketHere();
};

void TestLocalPeer::ownConnectionIsThisUsers_data()
{
    QTest::addColumn<QString>("client"); // the address the client binds to
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1");
    QTest::newRow("another loopback address") << QStringLiteral("127.0.0.2");
    QTest::newRow("dual-stack socket reaching the IPv4 address") << QStringLiteral("any");
}

void TestLocalPeer::ownConnectionIsThisUsers()
{
    QFETCH(QString, client);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket socket;
    const bool dualStack = client == QLatin1String("any");
    QVERIFY(socket.bind(dualStack ? QHostAddress(QHostAddress::Any) : QHostAddress(client)));
    socket.connectToHost(dualStack ? QHostAddress(QStringLiteral("::ffff:127.0.0.1")) : QHostAddress::LocalHost,
                         server.serverPort());
    QVERIFY(socket.waitForConnected(TestSupport::kEventWaitMs));
    // No event loop runs here, so both ends are driven by blocking waits. The client can connect
    // first because the system queues the connection until the server accepts it.
    QVERIFY(server.waitForNewConnection(TestSupport::kEventWaitMs));
    // The accepted socket is a child of the server and is deleted with it.
    QTcpSocket *accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    QCOMPARE(localPeerOwner(accepted->localAddress(), accepted->localPort(), accepted->peerAddress(),
                            accepted->peerPort()),
             qint64(::geteuid()));
    QCOMPARE(localPeerOf(accepted), LocalPeer::ThisUser);
}

void TestLocalPeer::peerWithoutASocketHere_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("expected");
    // Nothing found on the loopback address is nobody to trust.
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << int(LocalPeer::OtherUser);
    // From the range reserved for documentation, so no real host should have it.
    QTest::newRow("another computer") << QStringLiteral("192.0.2.7") << int(LocalPeer::OtherComputer);
}

void TestLocalPeer::peerWithoutASocketHere()
{
    QFETCH(QString, peer);
    QFETCH(int, expected);
    QTcpServer server;
    // The server only supplies a real local port; no client ever connects to it.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // A port nobody connects from.
    QCOMPARE(localPeerOwner(QHostAddress::LocalHost, server.serverPort(), QHostAddress(peer), 9), qint64(-1));
    // The owner is -1 in both rows, so the peer's address alone decides the answer: loopback
    // counts as another user, anything else here as another computer.
    QCOMPARE(int(localPeerOf(QHostAddress::LocalHost, server.serverPort(), QHostAddress(peer), 9)), expected);
}

QTEST_GUILESS_MAIN(TestLocalPeer)
#include "tst_localpeer.moc"
