#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

// Web server of the Lumvex applications, for this computer or the local
// network. The controller owns the one instance. Serving is not available
// yet: every start is refused with a clear message and nothing listens.
class LumvexLocalServer : public QObject
{
    Q_OBJECT

public:
    explicit LumvexLocalServer(QObject *parent = nullptr);

    bool start(const QString &rootPath, bool lan, quint16 preferredPort, QString *error);
    bool startLocal(const QString &rootPath, QString *error);
    bool startLan(const QString &rootPath, quint16 port, QString *error);
    // Closes the listener, drops every token and leaves local-network mode.
    void stop();
    void addToken(const QString &token, const QDateTime &expiry);

    // Listening in local-network mode.
    bool isLanRunning() const { return m_lanMode && m_server.isListening(); }
    const QTcpServer &tcpServer() const { return m_server; }

signals:
    void usageHeartbeat(const QString &usageSessionId);
    void usageEnded(const QString &usageSessionId);

private:
    void acceptConnections();

    QTcpServer m_server;
    QString m_rootPath;
    QHash<QString, QDateTime> m_tokens;
    bool m_lanMode = false;
};
