#pragma once

#include "servers/localhttpconnections.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QHostAddress;
class QTcpSocket;

// Web server of the Lumvex applications: serves the Lumvex root folder (the
// WebGL runtime shell and the installed applications) to the browser of this
// computer on 127.0.0.1, or in local-network mode to the devices of the
// player's network on every IPv4 interface. One request per connection.
//
// Besides files it answers "/api/verify-auth", "/api/heartbeat" and the two
// usage reports, which become usageHeartbeat and usageEnded.
//
// Only requests addressed to this server by name, from its own pages or the
// player, are answered at all (localrequestgate.h): the Host must be
// "localhost" or the address the connection came in on, with the bound port,
// and requests that pages of other sites make are closed unanswered. No
// answer permits other origins to read it. Every request also needs a
// registered access token, in both modes and from this computer too: the
// launcher and the shared index hand the token over in the address, and the
// server turns it into an HttpOnly, SameSite=Strict cookie for the page's
// later requests. Another host only reaches the runtime shell and the shared
// applications.
class LumvexLocalServer : public QObject
{
    Q_OBJECT

public:
    // Requests are answered once their header block is complete; a client that
    // sends more than this without one is refused.
    static constexpr qsizetype MaxRequestBytes = 65536;
    static constexpr quint16 FirstPort = 8899;
    static constexpr quint16 LastPort = 8998;

    explicit LumvexLocalServer(QObject *parent = nullptr);
    ~LumvexLocalServer() override;

    bool start(const QString &rootPath, bool lan, quint16 preferredPort, QString *error);
    bool startLocal(const QString &rootPath, QString *error);
    bool startLan(const QString &rootPath, quint16 port, QString *error);
    // Closes the listener and every open connection, drops every token and
    // leaves local-network mode.
    void stop();
    // Purges expired tokens, then registers token until expiry.
    void addToken(const QString &token, const QDateTime &expiry);
    // The UTC time that token expiry is measured against (tests move it).
    void setClock(std::function<QDateTime()> utcNow);

    // The application folders that other hosts may load in local-network
    // mode; everything else under the data folder stays private.
    void setSharedFolders(const QStringList &folders);

    // Which peers count as this computer; the loopback addresses unless a
    // test names a second loopback address as another host.
    void setLocalPeerTest(std::function<bool(const QHostAddress &)> isLocalPeer);

    // Bounds on the clients' connections (tests shorten the time limits).
    void setConnectionLimits(const LocalHttpLimits &limits) { m_connections.setLimits(limits); }
    int openConnections() const { return m_connections.openConnections(); }

    // Listening in local-network mode.
    bool isLanRunning() const { return m_lanMode && m_server.isListening(); }
    const QTcpServer &tcpServer() const { return m_server; }
    QString rootPath() const { return m_rootPath; }

signals:
    void usageHeartbeat(const QString &usageSessionId);
    void usageEnded(const QString &usageSessionId);

private:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void handleRequest(QTcpSocket *socket, const QByteArray &request);
    void serveUsage(QTcpSocket *socket, const QString &path, const QString &query, bool valid, Headers headers);
    void serveFile(QTcpSocket *socket, const QString &path, bool remote, Headers headers);
    bool isTokenValid(const QString &token) const;
    QDateTime now() const;
    bool remoteMayRead(const QString &file) const;

    static void writeHttpResponse(QTcpSocket *socket, int status, const QByteArray &contentType,
                                  const QByteArray &body, const Headers &headers = {});

    QTcpServer m_server;
    LocalHttpConnections m_connections{&m_server};
    QString m_rootPath;
    QHash<QString, QDateTime> m_tokens;
    QStringList m_sharedFolders;
    std::function<bool(const QHostAddress &)> m_isLocalPeer;
    std::function<QDateTime()> m_utcNow;
    bool m_lanMode = false;
};

// Content type of a served file by its last suffix.
QByteArray lumvexContentTypeForFile(const QString &fileName);
