#include "servers/nodeeditorlocalserver.h"

#include <QWebSocketServer>

NodeEditorLocalServer::NodeEditorLocalServer(QObject *parent)
    : QObject(parent)
    , m_bridgeServer(new QWebSocketServer(QStringLiteral("Calderwick Node Editor Bridge"),
                                          QWebSocketServer::NonSecureMode, this))
{
    m_accessExpiryTimer.setSingleShot(true);
    m_reconnectTimer.setSingleShot(true);
    m_contextRequestTimer.setSingleShot(true);
    m_contextRequestTimer.setInterval(75);
}

NodeEditorLocalServer::~NodeEditorLocalServer() = default;

bool NodeEditorLocalServer::start(const QString &buildFolder, const QByteArray &manifestDigest,
                                  const NodeEditorGrant &grant, QString *error)
{
    Q_UNUSED(buildFolder);
    Q_UNUSED(manifestDigest);
    Q_UNUSED(grant);
    stop();
    m_stopping = false;
    if (error)
        *error = QStringLiteral("节点编辑器本地服务尚未开放");
    return false;
}

void NodeEditorLocalServer::stop()
{
    m_stopping = true;
    m_accessExpiryTimer.stop();
    m_reconnectTimer.stop();
    m_contextRequestTimer.stop();
    m_pageServer.close();
    m_bridgeServer->close();
    m_editorTicket.clear();
    m_gameTicket.clear();
    m_slotIndex = -1;
    // A value handed out in an earlier session never equals a later one.
    ++m_gameGeneration;
    ++m_contextGeneration;
}

bool NodeEditorLocalServer::refresh(const NodeEditorGrant &grant, QString *error)
{
    Q_UNUSED(grant);
    if (error)
        *error = QStringLiteral("节点编辑器会话无法安全更新");
    return false;
}

bool NodeEditorLocalServer::isRunning() const
{
    return m_pageServer.isListening() && m_bridgeServer->isListening() && !m_editorTicket.isEmpty()
        && !m_gameTicket.isEmpty();
}

QUrl NodeEditorLocalServer::pageUrl() const
{
    if (!m_pageServer.isListening())
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_pageServer.serverPort()));
}

QUrl NodeEditorLocalServer::bridgeUrl() const
{
    if (!m_bridgeServer->isListening())
        return {};
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2")
                    .arg(m_bridgeServer->serverPort())
                    .arg(QStringLiteral("/node-editor/ws")));
}

bool NodeEditorLocalServer::replaceGameSession()
{
    return isRunning();
}
