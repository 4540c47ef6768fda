/*
 * Takes the connections waiting on one listener, reads each request head within a size and time
 * limit and hands an allowed head to the server's handler. The state of each open socket is its
 * entry in `m_open`: the entry starts in the head phase, and `readHead` switches it once to the
 * answering phase, where input is thrown away and written bytes extend the deadline. Signal
 * handlers look the socket up again each time and do nothing when its entry is gone, so removing
 * the entry is what ends a connection's handling.
 */
#include "servers/localhttpconnections.h"

#include "servers/localrequestgate.h"

#include "platform/localpeer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

LocalHttpConnections::LocalHttpConnections(QTcpServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpConnections::acceptConnections);
}

LocalHttpConnections::~LocalHttpConnections()
{
    // `abort()` emits `disconnected` at once. The map is emptied and the signals are cut first, so
    // no handler runs on an object half torn down.
    const QList<QTcpSocket *> sockets = m_open.keys();
    m_open.clear();
    for (QTcpSocket *socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
}

// Four bytes are the blank line alone, the shortest end a head can have. A body limit of 0 is
// valid and means that one byte after the head ends the connection. A lower connection limit takes
// hold at the next accept.
void LocalHttpConnections::setLimits(const LocalHttpLimits &limits)
{
    m_limits = limits;
    m_limits.maxConnections = qMax(1, m_limits.maxConnections);
    m_limits.maxHeadBytes = qMax<qsizetype>(4, m_limits.maxHeadBytes);
    m_limits.maxBodyBytes = qMax<qsizetype>(0, m_limits.maxBodyBytes);
}

void LocalHttpConnections::closeAll()
{
    // A copy of the keys, because `drop` erases from `m_open` while the loop runs.
    const QList<QTcpSocket *> sockets = m_open.keys();
    for (QTcpSocket *socket : sockets)
        drop(socket);
}

qsizetype LocalHttpConnections::headBytesAwaited() const
{
    qsizetype bytes = 0;
    for (const Connection &connection : m_open) {
        if (!connection.answering)
            bytes += connection.head.size();
    }
    return bytes;
}

QList<QByteArray> LocalHttpConnections::headerValues(const QByteArray &head, QByteArrayView name)
{
    QList<QByteArray> values;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon < 1)
            continue;
        if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            values.append(line.mid(colon + 1).trimmed());
    }
    return values;
}

void LocalHttpConnections::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Every user of this computer reaches its loopback address; what these
        // servers hand out is the player's alone.
        if (localPeerOf(socket) == LocalPeer::OtherUser) {
            qCWarning(lcLocalServers).noquote().nospace()
                << m_serverName << ": refused a connection of another user of this computer (from "
                << socket->peerAddress().toString() << ':' << socket->peerPort() << ')';
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_admissionTest && !m_admissionTest(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Runs before the insert below, so the new connection is counted within the limit.
        makeRoom();
        // Bytes beyond the head cap are never taken into memory.
        socket->setReadBufferSize(m_limits.maxHeadBytes + 1);

        // One timer serves both phases: first the head deadline, which arriving bytes do not
        // extend, then the stall deadline. As the socket's child it goes when the socket goes.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] { drop(socket); });
        timer->start(m_limits.headTimeoutMs);
        m_open.insert(socket, Connection{QByteArray(), timer, ++m_progressCount, 0, false});

        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const auto it = m_open.constFind(socket);
            if (it == m_open.cend())
                return;
            if (it->answering)
                discardInput(socket);
            else
                readHead(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { noteProgress(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
        // For a socket deleted elsewhere. It is already being torn down here, so its pointer
        // serves only as a key.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_open.remove(socket); });

        // Data that came with the connection is read now.
        if (socket->bytesAvailable() > 0)
            readHead(socket);
    }
}

void LocalHttpConnections::readHead(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    Connection &connection = it.value();
    const qsizetype before = connection.head.size();
    // Reads at most one byte past the cap; that byte shows that a head is too long. With a cap of
    // 65536, a blank line ending at byte 65537 is found but does not count as complete.
    connection.head += socket->read(m_limits.maxHeadBytes + 1 - before);
    // Only the newly arrived bytes (and the three before them) can complete the
    // blank line, so a trickled head is not searched over and over.
    const qsizetype end = connection.head.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
    const bool complete = end >= 0 && end + 4 <= m_limits.maxHeadBytes;
    if (!complete && connection.head.size() <= m_limits.maxHeadBytes)
        return;

    // A head over the cap is cut to 4096 bytes, used only for the log line.
    const QByteArray head = complete ? connection.head.left(end + 4) : connection.head.left(4096);
    // Bytes read along with the head count towards the body limit: of 300 bytes with the blank
    // line at 196, the head is 200 and 100 are counted as discarded.
    connection.discardedBytes = complete ? connection.head.size() - (end + 4) : 0;
    connection.head = QByteArray();
    // The switch is finished before any callback runs, as the handler may erase this entry;
    // `connection` must not be used after that.
    connection.answering = true;
    connection.activeAt = ++m_progressCount;
    connection.timer->start(m_limits.stallTimeoutMs);

    if (!complete) {
        logRefusedLocalRequest(m_serverName, socket, head, "request head over the size cap");
        drop(socket);
        return;
    }
    const LocalRequestVerdict verdict = checkLocalRequest(head, m_audience ? m_audience(socket) : QList<QByteArray>());
    if (!verdict.allowed) {
        // No answer at all: a page of another site cannot even tell this
        // server from a closed port.
        logRefusedLocalRequest(m_serverName, socket, head, verdict.reason);
        drop(socket);
        return;
    }

    // The handler may close or drop the socket, or stop the whole server.
    const QPointer<QTcpSocket> guard(socket);
    if (m_headHandler)
        m_headHandler(socket, head);
    if (guard)
        discardInput(socket);
}

void LocalHttpConnections::discardInput(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    const qint64 skipped = socket->skip(socket->bytesAvailable());
    if (skipped > 0)
        it->discardedBytes += skipped;
    // Checked even when nothing was skipped now, since `readHead` may have counted bytes already.
    if (it->discardedBytes > m_limits.maxBodyBytes)
        drop(socket);
}

// Only bytes written restart the stall timer. Input from the client does not, so sending more
// cannot keep a connection open.
void LocalHttpConnections::noteProgress(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end() || !it->answering)
        return;
    it->activeAt = ++m_progressCount;
    it->timer->start(m_limits.stallTimeoutMs);
}

void LocalHttpConnections::makeRoom()
{
    // A loop, as the limit may have been lowered: with 64 open and a new limit of 10, 55 are
    // dropped and the newcomer makes 10.
    while (!m_open.isEmpty() && m_open.size() >= m_limits.maxConnections) {
        auto oldest = m_open.begin();
        for (auto it = m_open.begin(); it != m_open.end(); ++it) {
            if (it->activeAt < oldest->activeAt)
                oldest = it;
        }
        drop(oldest.key());
    }
}

// The entry goes first, so the `disconnected` that `abort()` emits finds nothing left to forget.
// Deletion is deferred because this often runs inside a signal of the socket or of its timer.
void LocalHttpConnections::drop(QTcpSocket *socket)
{
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void LocalHttpConnections::forget(QTcpSocket *socket)
{
    const auto it = m_open.find(socket);
    if (it == m_open.end())
        return;
    it->timer->stop();
    m_open.erase(it);
}
