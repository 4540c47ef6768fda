#pragma once

#include "platform/dataprotection.h"
#include "platform/sha256.h"
#include "servers/nodeeditorlocalserver.h"
#include "servers/nodeeditorvalidators.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QWebSocket>

// Reaches the server's state that has no public face.
struct NodeEditorLocalServerProbe
{
    using S = NodeEditorLocalServer;
    static QString editorTicket(const S &s) { return s.m_editorTicket; }
    static quint64 gameGeneration(const S &s) { return s.m_gameGeneration; }
    static quint64 contextGeneration(const S &s) { return s.m_contextGeneration; }
    static QString missionKey(const S &s) { return s.m_missionKey; }
    static QString sceneName(const S &s) { return s.m_sceneName; }
    static int slotIndex(const S &s) { return s.m_slotIndex; }
    static QString sessionGeneration(const S &s) { return s.m_sessionGeneration; }
    static QDateTime gameTicketExpiresAt(const S &s) { return s.m_gameTicketExpiresAt; }
    static QDateTime gameResumeExpiresAt(const S &s) { return s.m_gameResumeExpiresAt; }
    static void setTicketExpiry(S &s, bool editor, const QDateTime &expiry)
    {
        (editor ? s.m_editorTicketExpiresAt : s.m_gameTicketExpiresAt) = expiry;
    }
    static void setResumeExpiry(S &s, bool editor, const QDateTime &expiry)
    {
        (editor ? s.m_editorResumeExpiresAt : s.m_gameResumeExpiresAt) = expiry;
    }
    static QHash<QString, QJsonObject> offlineQueue(const S &s) { return s.m_offlineQueue; }
    static QHash<QString, QJsonObject> platformCommands(const S &s) { return s.m_platformCommands; }
    static QString pendingPatchId(const S &s) { return s.m_pendingPatchId; }
    static bool upstreamAuthenticated(const S &s) { return s.m_upstreamAuthenticated; }
    static bool upstreamPeerConnected(const S &s) { return s.m_upstreamPeerConnected; }
    static bool hasUpstream(const S &s) { return !s.m_upstreamSocket.isNull(); }
    static QWebSocket *upstreamSocket(const S &s) { return s.m_upstreamSocket.data(); }
    static QString upstreamResumeToken(const S &s) { return s.m_upstreamResumeToken; }
    static QString remoteTicket(const S &s) { return s.m_remoteTicket; }
    static const QTimer &reconnectTimer(const S &s) { return s.m_reconnectTimer; }
    static quint32 reconnectAttempts(const S &s) { return s.m_reconnectAttempts; }
    static void scheduleReconnect(S &s) { s.scheduleReconnect(); }
    static void setReconnectAttempts(S &s, quint32 n) { s.m_reconnectAttempts = n; }
    static QString userScope(const S &s) { return s.m_userScope; }
    static void setPageLimits(S &s, const LocalHttpLimits &limits) { s.m_pageConnections.setLimits(limits); }
    static int openPageConnections(const S &s) { return s.m_pageConnections.openConnections(); }
    // An editor, a game or a peer that has not said hello yet is connected.
    static bool hasPeers(const S &s)
    {
        if (!s.m_editorSocket.isNull() || !s.m_gameSocket.isNull())
            return true;
        for (const QPointer<QWebSocket> &peer : s.m_waitingPeers) {
            if (!peer.isNull())
                return true;
        }
        return false;
    }
    static qsizetype pageHeadBytesAwaited(const S &s) { return s.m_pageConnections.headBytesAwaited(); }
    static LocalHttpLimits pageLimits(const S &s) { return s.m_pageConnections.limits(); }

    // The offline queue without a running session: a user scope is all it needs.
    static void setUserScope(S &s, const QString &scope) { s.m_userScope = scope; }
    static bool enqueue(S &s, const QJsonObject &command, QString *error)
    {
        return s.enqueueOfflineCommand(nullptr, command, error);
    }
    static void load(S &s) { s.loadOfflineQueue(); }
    static bool save(S &s, QString *error) { return s.saveOfflineQueue(error); }
    static void insertQueued(S &s, const QString &key, const QJsonObject &command) { s.m_offlineQueue.insert(key, command); }
};

namespace NodeEditorTest {

inline const char *const kProtocol = "calder-control.v1";

// Keeps the data protection key and the application data of one test run
// inside a temporary folder.
inline void isolate(const QTemporaryDir &folder)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncher"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    DataProtection::setDefaultKeyFolder(folder.filePath(QStringLiteral("keys")));
}

inline QByteArray indexHtml()
{
    return "<!DOCTYPE html><html><head><script>/*__CALDER_HOST_BOOTSTRAP__*/</script>"
           "<script src=\"app.js\"></script></head><body>editor</body></html>";
}

// A web build folder: files (relative path to content) and a manifest listing
// them (or the given manifest text); returns the manifest's digest.
inline QByteArray writeBuild(const QString &folder, const QMap<QString, QByteArray> &files,
                             const QJsonObject &manifestOverride = {})
{
    QDir().mkpath(folder);
    QJsonObject entries;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(it.value());
        entries.insert(it.key(), QJsonObject{{QStringLiteral("sha256"), QString::fromLatin1(Sha256::hashHex(it.value()))},
                                             {QStringLiteral("size"), it.value().size()}});
    }
    QJsonObject manifest = manifestOverride;
    if (manifest.isEmpty())
        manifest = QJsonObject{{QStringLiteral("product"), QStringLiteral("substation-node-editor")},
                               {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                               {QStringLiteral("sourceMaps"), false},
                               {QStringLiteral("files"), entries}};
    const QByteArray text = QJsonDocument(manifest).toJson();
    QFile file(folder + QStringLiteral("/node-editor-manifest.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text);
    return Sha256::hashHex(text);
}

inline QMap<QString, QByteArray> defaultFiles()
{
    return {{QStringLiteral("index.html"), indexHtml()},
            {QStringLiteral("app.js"), QByteArrayLiteral("console.log('editor');\n")},
            {QStringLiteral("assets/style.css"), QByteArrayLiteral("body{color:#123}\n")}};
}

inline NodeEditorGrant grant(const QString &user = QStringLiteral("1001"), qint64 secondsValid = 3600)
{
    NodeEditorGrant g;
    g.userScope = user;
    g.grant = QStringLiteral("full");
    g.expiresAt = QDateTime::currentDateTimeUtc().addSecs(secondsValid);
    g.modes = {QStringLiteral("full")};
    return g;
}

inline QJsonObject command(const QString &commandId, const QString &device = QStringLiteral("QF-1"),
                           const QString &capability = QStringLiteral("switch.position"),
                           const QString &operation = QStringLiteral("open"), int slot = 2,
                           const QString &mission = QStringLiteral("m1"), const QString &scene = QStringLiteral("s1"))
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("device.command")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("commandId"), commandId},
                       {QStringLiteral("capability"), capability},
                       {QStringLiteral("operation"), operation},
                       {QStringLiteral("missionKey"), mission},
                       {QStringLiteral("sceneName"), scene},
                       {QStringLiteral("slotIndex"), slot},
                       {QStringLiteral("target"), QJsonObject{{QStringLiteral("persistentDeviceIds"), QJsonArray{device}}}}};
}

// A ping on the socket and its pong from the other end, which handles frames
// in the order they come: once the pong is here, the other end has handled
// all this socket sent before the ping, and everything it sent this socket
// before answering has arrived. False when the socket closed first.
inline bool pingRoundTrip(QWebSocket &socket, const QByteArray &payload)
{
    bool answered = false;
    const QMetaObject::Connection pong =
        QObject::connect(&socket, &QWebSocket::pong, [&](quint64, const QByteArray &echoed) {
            answered = answered || echoed == payload;
        });
    socket.ping(payload);
    const bool ended = QTest::qWaitFor(
        [&] { return answered || socket.state() != QAbstractSocket::ConnectedState; }, TestSupport::kEventWaitMs);
    QObject::disconnect(pong);
    return ended && answered;
}

// A WebSocket peer of the bridge that records what it receives.
class BridgePeer : public QObject
{
public:
    explicit BridgePeer(const QString &origin = {}) : socket(origin)
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            texts.append(text);
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
    }

    // The socket still reports its close while it is destroyed, which is
    // after the members its handlers write to.
    ~BridgePeer() override { socket.disconnect(this); }

    bool open(const QUrl &url, int timeoutMs = TestSupport::kEventWaitMs)
    {
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(url);
        return connected.wait(timeoutMs) || socket.state() == QAbstractSocket::ConnectedState;
    }

    void send(const QJsonObject &message) { socket.sendTextMessage(QString::fromUtf8(toCompactJson(message))); }
    void sendText(const QString &text) { socket.sendTextMessage(text); }

    QJsonObject hello(const QString &role, const QString &ticket, const QStringList &capabilities = {},
                      const QString &resumeToken = {})
    {
        QJsonObject message{{QStringLiteral("type"), QStringLiteral("hello")},
                            {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                            {QStringLiteral("role"), role},
                            {QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities)}};
        if (!ticket.isEmpty())
            message.insert(QStringLiteral("ticket"), ticket);
        if (!resumeToken.isEmpty())
            message.insert(QStringLiteral("resumeToken"), resumeToken);
        send(message);
        return waitFor(QStringLiteral("hello.ack"));
    }

    // The first message of the type received from now or before (consumed);
    // empty after the time-out or when the socket closed.
    QJsonObject waitFor(const QString &type, int timeoutMs = TestSupport::kEventWaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (messages.at(i).value(QStringLiteral("type")).toString() == type) {
                    texts.removeAt(i);
                    return messages.takeAt(i);
                }
            }
            if (closed || deadline.hasExpired())
                return {};
            QTest::qWait(10);
        }
    }

    bool waitClosed(int timeoutMs = TestSupport::kEventWaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!closed && !deadline.hasExpired())
            QTest::qWait(10);
        return closed;
    }

    // A ping and its pong through the bridge, which handles frames in the
    // order they come: once the pong is here, the bridge has handled all
    // this peer sent before the ping, and everything it sent this peer
    // before answering it has arrived. False when the socket closed first.
    bool roundTrip() { return pingRoundTrip(socket, QByteArray::number(++pings)); }

    int closeCode() const { return int(socket.closeCode()); }
    QString closeReason() const { return socket.closeReason(); }
    int count(const QString &type) const
    {
        int n = 0;
        for (const QJsonObject &m : messages)
            n += m.value(QStringLiteral("type")).toString() == type;
        return n;
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    QStringList texts;
    bool closed = false;
    int pings = 0;
};

// One raw HTTP exchange with the page server; the whole answer until close.
// closed (when given): whether the server closed the connection in time.
inline QByteArray httpExchange(quint16 port, const QByteArray &request, int timeoutMs = TestSupport::kEventWaitMs,
                               bool *closed = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray answer;
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QTest::qWait(5);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (closed)
        *closed = socket.state() == QAbstractSocket::UnconnectedState;
    return answer;
}

inline QByteArray getRequest(const QByteArray &target, quint16 port, const QByteArray &method = "GET",
                             const QByteArray &extraHeaders = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n"
        + extraHeaders + "\r\n";
}

struct HttpAnswer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

inline HttpAnswer parseAnswer(const QByteArray &raw)
{
    HttpAnswer answer;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(split).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            answer.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    answer.body = raw.mid(split + 4);
    return answer;
}

} // namespace NodeEditorTest
