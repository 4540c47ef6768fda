#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// How much one small local HTTP server lets its clients hold.
struct LocalHttpLimits
{
    // From accept until the blank line that ends the request head; a client
    // that trickles its head in byte by byte is cut off all the same.
    int headTimeoutMs = 10000;
    // While an answer goes out: longest time without any byte accepted by the
    // peer before the connection is dropped.
    int stallTimeoutMs = 30000;
    // Open connections of one listener; a new one pushes out the one idle longest.
    int maxConnections = 64;
    // The head, blank line included.
    qsizetype maxHeadBytes = 65536;
    // Bytes after the head. They are never read as a body, only discarded,
    // and a client that sends more is cut off.
    qsizetype maxBodyBytes = 65536;
};

// The connection handling shared by the launcher's loopback and local-network
// HTTP servers, one request per connection: takes every connection of one
// listener (a connection of another user of this computer is closed at once,
// see platform/localpeer.h), collects the request head under a size cap and a deadline, lets
// through only requests for this server from its own pages or the player
// (localrequestgate.h), hands the head to the server once, then watches the answer
// going out and discards whatever else the client sends. A refused request
// and a head over the cap are logged and their connection closed without a
// word: an answer would tell a page of another site that a server is there
// (a browser sends a head that large for a long enough address). At most
// maxConnections stay open. closeAll() ends every connection at once, so a
// stopped server holds no socket a client could still be answered on.
class LocalHttpConnections : public QObject
{
    Q_OBJECT

public:
    // Gets the head from the request line through the blank line; must write
    // an answer (the socket closes itself once the answer is out).
    using HeadHandler = std::function<void(QTcpSocket *socket, const QByteArray &head)>;
    // Decides at accept whether a peer may talk to the server at all.
    using AdmissionTest = std::function<bool(const QTcpSocket *socket)>;
    // The authorities ("host:port", lower case) by which a request may name
    // the server, asked for each request. Without them nothing is answered.
    using Audience = std::function<QList<QByteArray>(const QTcpSocket *socket)>;

    explicit LocalHttpConnections(QTcpServer *server, QObject *parent = nullptr);
    ~LocalHttpConnections() override;

    void setLimits(const LocalHttpLimits &limits);
    const LocalHttpLimits &limits() const { return m_limits; }
    void setHeadHandler(HeadHandler handler) { m_headHandler = std::move(handler); }
    void setAdmissionTest(AdmissionTest test) { m_admissionTest = std::move(test); }
    // serverName: how the log calls the server.
    void setAudience(const char *serverName, Audience audience)
    {
        m_serverName = serverName;
        m_audience = std::move(audience);
    }

    int openConnections() const { return int(m_open.size()); }
    // Bytes of request heads received and still awaiting their end, over
    // all connections.
    qsizetype headBytesAwaited() const;
    void closeAll();

    // Every value of one header of a request head, trimmed, in order
    // (the name compared without letter case).
    static QList<QByteArray> headerValues(const QByteArray &head, QByteArrayView name);

private:
    struct Connection
    {
        QByteArray head;
        QTimer *timer = nullptr;
        // Order of the connection's last progress: its accept while the head is
        // awaited (a trickling client earns nothing), else its last write.
        quint64 activeAt = 0;
        qint64 discardedBytes = 0;
        bool answering = false;
    };

    void acceptConnections();
    void readHead(QTcpSocket *socket);
    void discardInput(QTcpSocket *socket);
    void noteProgress(QTcpSocket *socket);
    void makeRoom();
    void drop(QTcpSocket *socket);
    void forget(QTcpSocket *socket);

    QTcpServer *m_server;
    LocalHttpLimits m_limits;
    HeadHandler m_headHandler;
    AdmissionTest m_admissionTest;
    Audience m_audience;
    const char *m_serverName = "local server";
    QHash<QTcpSocket *, Connection> m_open;
    quint64 m_progressCount = 0;
};
