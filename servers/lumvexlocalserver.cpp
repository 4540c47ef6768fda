#include "servers/lumvexlocalserver.h"

#include <QDir>
#include <QTcpSocket>

LumvexLocalServer::LumvexLocalServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LumvexLocalServer::acceptConnections);
}

bool LumvexLocalServer::start(const QString &rootPath, bool lan, quint16 preferredPort, QString *error)
{
    Q_UNUSED(lan);
    Q_UNUSED(preferredPort);
    m_rootPath = QDir::cleanPath(QDir(rootPath).absolutePath());
    if (error)
        *error = QStringLiteral("Lumvex 本地服务尚未开放");
    return false;
}

bool LumvexLocalServer::startLocal(const QString &rootPath, QString *error)
{
    return start(rootPath, false, 8899, error);
}

bool LumvexLocalServer::startLan(const QString &rootPath, quint16 port, QString *error)
{
    return start(rootPath, true, port, error);
}

void LumvexLocalServer::stop()
{
    m_server.close();
    m_tokens.clear();
    m_lanMode = false;
}

void LumvexLocalServer::addToken(const QString &token, const QDateTime &expiry)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it.value() < now)
            it = m_tokens.erase(it);
        else
            ++it;
    }
    if (!token.isEmpty() && expiry.isValid() && expiry > now)
        m_tokens.insert(token, expiry.toUTC());
}

void LumvexLocalServer::acceptConnections()
{
    // Nothing is served yet; a connection that slips in is closed at once.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->abort();
        socket->deleteLater();
    }
}
