#include "servers/lumvexlocalserver.h"

#include "platform/heldfolder.h"
#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// Files go out in pieces of this size so that a large bundle never sits in
// memory whole.
constexpr qint64 kChunkBytes = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

QByteArray headerBlock(int status, const QByteArray &contentType, qint64 length,
                       const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    out += "Cache-Control: no-cache\r\n";
    out += "Connection: close\r\n";
    // The pages are opened with the access token in their address; no other
    // site ever learns it from a Referer, whatever a browser's default.
    out += "Referrer-Policy: same-origin\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    return out;
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Compares without an early exit, so the time taken tells nothing about how
// much of a guessed token was right.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// The names by which a request may address this server: the address the
// connection came in on, and "localhost" on a loopback connection, each with
// the port it came in on. The name of some other site that was pointed at
// this computer (DNS rebinding) is none of them.
QList<QByteArray> authoritiesOf(const QTcpSocket *socket)
{
    const QByteArray port = ':' + QByteArray::number(socket->localPort());
    QList<QByteArray> authorities;
    bool isIpv4 = false;
    const quint32 address = socket->localAddress().toIPv4Address(&isIpv4);
    if (isIpv4)
        authorities.append(QHostAddress(address).toString().toLatin1() + port);
    if (socket->localAddress().isLoopback())
        authorities.append("localhost" + port);
    return authorities;
}

const QRegularExpression &usageIdPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return pattern;
}

// Streams an opened file to the socket in pieces as the socket drains.
void pumpFile(QTcpSocket *socket, QFile *file)
{
    while (socket->bytesToWrite() < kChunkBytes) {
        const QByteArray chunk = file->read(kChunkBytes);
        if (chunk.isEmpty()) {
            const bool complete = file->atEnd();
            file->close();
            file->deleteLater();
            if (complete)
                socket->disconnectFromHost();
            else
                socket->abort();
            return;
        }
        socket->write(chunk);
    }
}

} // namespace

QByteArray lumvexContentTypeForFile(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("js"))
        return "application/javascript";
    if (suffix == QLatin1String("css"))
        return "text/css";
    if (suffix == QLatin1String("json") || suffix == QLatin1String("webmanifest"))
        return "application/json";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("svg"))
        return "image/svg+xml";
    if (suffix == QLatin1String("wasm"))
        return "application/wasm";
    return "application/octet-stream";
}

LumvexLocalServer::LumvexLocalServer(QObject *parent)
    : QObject(parent)
{
    LocalHttpLimits limits;
    limits.maxHeadBytes = MaxRequestBytes;
    m_connections.setLimits(limits);
    m_connections.setHeadHandler([this](QTcpSocket *socket, const QByteArray &head) { handleRequest(socket, head); });
    m_connections.setAudience("Lumvex server", authoritiesOf);
}

LumvexLocalServer::~LumvexLocalServer()
{
    m_server.close();
}

bool LumvexLocalServer::start(const QString &rootPath, bool lan, quint16 preferredPort, QString *error)
{
    m_rootPath = cleanAbsolutePath(QDir(rootPath).absolutePath());
    const QFileInfo shell(QDir(m_rootPath).filePath(QStringLiteral("index.html")));
    if (!shell.isFile()) {
        if (error)
            *error = QStringLiteral("Lumvex WebGL 运行外壳缺失（LumvexTarsenn/index.html）");
        return false;
    }
    if (m_server.isListening()) {
        if (!m_lanMode && lan)
            m_server.close();
        else
            return true;
    }

    QList<quint16> ports;
    if (preferredPort != 0)
        ports.append(preferredPort);
    for (quint16 port = FirstPort; port <= LastPort; ++port) {
        if (port != preferredPort)
            ports.append(port);
    }
    const QHostAddress address = lan ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    for (const quint16 port : std::as_const(ports)) {
        if (m_server.listen(address, port)) {
            m_lanMode = lan;
            return true;
        }
    }
    if (error)
        *error = lan ? QStringLiteral("无法启动 Lumvex 局域网服务，请检查端口占用与防火墙权限")
                     : QStringLiteral("8899–8998 端口均不可用，无法启动 Lumvex 本地服务");
    return false;
}

bool LumvexLocalServer::startLocal(const QString &rootPath, QString *error)
{
    return start(rootPath, false, FirstPort, error);
}

bool LumvexLocalServer::startLan(const QString &rootPath, quint16 port, QString *error)
{
    return start(rootPath, true, port, error);
}

void LumvexLocalServer::stop()
{
    m_server.close();
    m_connections.closeAll();
    m_tokens.clear();
    m_tokens.squeeze();
    m_sharedFolders.clear();
    m_lanMode = false;
}

void LumvexLocalServer::setClock(std::function<QDateTime()> utcNow)
{
    m_utcNow = std::move(utcNow);
}

QDateTime LumvexLocalServer::now() const
{
    return m_utcNow ? m_utcNow() : QDateTime::currentDateTimeUtc();
}

void LumvexLocalServer::addToken(const QString &token, const QDateTime &expiry)
{
    const QDateTime now = this->now();
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it.value() < now)
            it = m_tokens.erase(it);
        else
            ++it;
    }
    if (!token.isEmpty() && expiry.isValid() && expiry > now)
        m_tokens.insert(token, expiry.toUTC());
}

void LumvexLocalServer::setLocalPeerTest(std::function<bool(const QHostAddress &)> isLocalPeer)
{
    m_isLocalPeer = std::move(isLocalPeer);
}

void LumvexLocalServer::setSharedFolders(const QStringList &folders)
{
    m_sharedFolders.clear();
    for (const QString &folder : folders)
        m_sharedFolders.append(cleanAbsolutePath(folder));
}

bool LumvexLocalServer::isTokenValid(const QString &token) const
{
    if (token.isEmpty())
        return false;
    const QByteArray given = token.toUtf8();
    const QDateTime now = this->now();
    bool valid = false;
    // Every entry is compared, so the answer takes as long for a miss as for a hit.
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it) {
        const bool same = constantTimeEquals(it.key().toUtf8(), given);
        valid |= same && !(now > it.value());
    }
    return valid;
}

void LumvexLocalServer::handleRequest(QTcpSocket *socket, const QByteArray &request)
{
    // Host, Origin and the browser's fetch metadata were checked before this
    // (localrequestgate.h): only this server's own pages and the player reach it.
    const QList<QByteArray> lines = request.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        writeHttpResponse(socket, 400, "text/plain", "Bad request");
        return;
    }

    const QByteArray method = requestLine.at(0).toUpper();
    // The target in origin form only ("/path?query"), decoded once: an
    // absolute form would name another server than the Host that was
    // checked, and a second decoding would make a different path of it.
    // Tolerant, since browsers leave some characters ("|", "^") unencoded.
    const QByteArray rawTarget = requestLine.at(1);
    const QUrl target = QUrl::fromEncoded(rawTarget, QUrl::TolerantMode);
    const bool originForm = rawTarget.startsWith('/') && !rawTarget.startsWith("//") && target.isValid()
        && target.scheme().isEmpty() && target.authority().isEmpty();

    // No cross-origin headers: the pages this server hands out load
    // everything from their own origin.
    Headers headers;
    if (method == "OPTIONS") {
        writeHttpResponse(socket, 200, "text/plain", QByteArray(), headers);
        return;
    }
    if (method != "GET") {
        writeHttpResponse(socket, 405, "text/plain", "Method not allowed", headers);
        return;
    }
    QString path = target.path(QUrl::FullyDecoded);
    if (!originForm || path.contains(QChar(0)) || path.contains(u'\\')) {
        writeHttpResponse(socket, 400, "text/plain", "Bad request", headers);
        return;
    }

    if (path.isEmpty() || path == QLatin1String("/"))
        path = m_lanMode ? QStringLiteral("/lan-index.html") : QStringLiteral("/index.html");

    const QUrlQuery query(target);
    QString token = query.queryItemValue(QStringLiteral("auth_token"), QUrl::FullyDecoded);
    if (token.isEmpty())
        token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (token.isEmpty()) {
        for (const QByteArray &line : lines) {
            if (line.size() < 7 || line.left(7).toLower() != "cookie:")
                continue;
            for (const QByteArray &rawPart : line.mid(7).trimmed().split(';')) {
                const QByteArray part = rawPart.trimmed();
                if (part.startsWith("lumvex_lan_token="))
                    token = QUrl::fromPercentEncoding(part.mid(int(qstrlen("lumvex_lan_token="))));
            }
        }
    }

    const bool valid = isTokenValid(token);
    const QHostAddress peer = socket->peerAddress();
    const bool remote = m_lanMode && !(m_isLocalPeer ? m_isLocalPeer(peer) : peer.isLoopback());
    // Every file wants a token that the launcher handed out, from this
    // computer's browser too: any page in it, or any program, could otherwise
    // read the applications' files and, while shared, the index page with the
    // token in it. The token check and the usage reports answer a missing
    // token in their own words.
    const bool usageReport = path == QLatin1String("/api/usage/heartbeat") || path == QLatin1String("/api/usage/end");
    if (!valid && path != QLatin1String("/api/verify-auth") && !usageReport) {
        const QString text = m_lanMode ? QStringLiteral("Lumvex 局域网访问令牌无效或已过期")
                                       : QStringLiteral("Lumvex 访问令牌无效或已过期，请从启动器重新打开应用");
        writeHttpResponse(socket, 401, "text/plain; charset=utf-8", text.toUtf8(), headers);
        return;
    }
    // The page's later requests (scripts, bundles, thumbnails) carry the token
    // as a cookie that its scripts cannot read and that the browser sends with
    // no request another site makes.
    if (valid)
        headers.emplaceBack("Set-Cookie", "lumvex_lan_token=" + QUrl::toPercentEncoding(token)
                                              + "; Path=/; HttpOnly; SameSite=Strict");

    if (path == QLatin1String("/api/verify-auth")) {
        const QJsonObject body{{QStringLiteral("valid"), valid},
                               {QStringLiteral("message"),
                                valid ? QStringLiteral("认证成功") : QStringLiteral("认证失败：无效或已过期的令牌")},
                               {QStringLiteral("timestamp"), nowSeconds()}};
        writeHttpResponse(socket, valid ? 200 : 401, "application/json; charset=utf-8", compactJson(body), headers);
        return;
    }
    if (path == QLatin1String("/api/heartbeat")) {
        const QJsonObject body{{QStringLiteral("status"), QStringLiteral("ok")},
                               {QStringLiteral("timestamp"), nowSeconds()},
                               {QStringLiteral("app"), QStringLiteral("Tarsenn")}};
        writeHttpResponse(socket, 200, "application/json; charset=utf-8", compactJson(body), headers);
        return;
    }
    if (usageReport) {
        serveUsage(socket, path, query.queryItemValue(QStringLiteral("usage_session_id"), QUrl::FullyDecoded), valid,
                   headers);
        return;
    }
    serveFile(socket, path, remote, headers);
}

void LumvexLocalServer::serveUsage(QTcpSocket *socket, const QString &path, const QString &query, bool valid,
                                   Headers headers)
{
    const QString id = query.trimmed().toLower();
    if (!valid) {
        const QJsonObject body{{QStringLiteral("accepted"), false},
                               {QStringLiteral("message"), QStringLiteral("Lumvex 使用统计令牌无效或已过期")}};
        writeHttpResponse(socket, 401, "application/json; charset=utf-8", compactJson(body), headers);
        return;
    }
    if (!usageIdPattern().match(id).hasMatch()) {
        const QJsonObject body{{QStringLiteral("accepted"), false},
                               {QStringLiteral("message"), QStringLiteral("Lumvex 使用会话 ID 无效")}};
        writeHttpResponse(socket, 400, "application/json; charset=utf-8", compactJson(body), headers);
        return;
    }
    const QJsonObject body{{QStringLiteral("accepted"), true}, {QStringLiteral("timestamp"), nowSeconds()}};
    writeHttpResponse(socket, 200, "application/json; charset=utf-8", compactJson(body), headers);
    if (path.endsWith(QLatin1String("/end")))
        emit usageEnded(id);
    else
        emit usageHeartbeat(id);
}

bool LumvexLocalServer::remoteMayRead(const QString &file) const
{
    const QString dataFolder = QDir(m_rootPath).filePath(QStringLiteral("abdata"));
    if (!isPathLexicallyInsideRoot(file, dataFolder) && cleanAbsolutePath(file) != cleanAbsolutePath(dataFolder))
        return true; // the runtime shell and the index page
    for (const QString &folder : m_sharedFolders) {
        if (isPathLexicallyInsideRoot(file, folder))
            return true;
    }
    return false;
}

void LumvexLocalServer::serveFile(QTcpSocket *socket, const QString &path, bool remote, Headers headers)
{
    // path is decoded already; it is never decoded again.
    const QString rel = QDir::cleanPath(path.mid(1));
    const QString file = cleanAbsolutePath(QDir(m_rootPath).filePath(rel));
    if (m_rootPath.isEmpty() || !isPathLexicallyInsideRoot(file, m_rootPath)) {
        writeHttpResponse(socket, 403, "text/plain", "Forbidden", headers);
        return;
    }
    // Dot-files (the launch token file, launch metadata) are the launcher's own
    // records, and other hosts see only what is shared.
    const QString below = file.mid(m_rootPath.size() + 1);
    const bool hidden = below.startsWith(QLatin1Char('.')) || below.contains(QLatin1String("/."));
    if (hidden || (remote && !remoteMayRead(file))) {
        writeHttpResponse(socket, 403, "text/plain", "Forbidden", headers);
        return;
    }

    // Opened relative to the root, one folder at a time and never through a
    // link, then checked as opened: a folder or file that another program
    // swaps for a link, a pipe or a device after a look by path can neither
    // lead out nor stall the server.
    int error = 0;
    int fd = -1;
    const HeldFolder root = HeldFolder::open(m_rootPath, HeldFolder::AtPath::FollowLink, &error);
    if (!error)
        error = root.openFile(below, O_RDONLY | O_NONBLOCK, 0, &fd);
    if (error == ELOOP) {
        writeHttpResponse(socket, 403, "text/plain", "Forbidden", headers);
        return;
    }
    struct stat st {};
    if (!error && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        error = EISDIR;
    auto *input = new QFile(socket);
    if (error || !input->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0 && !input->isOpen())
            ::close(fd);
        delete input;
        writeHttpResponse(socket, 404, "text/plain", "404 - File Not Found", headers);
        return;
    }
    if (file.endsWith(QLatin1String(".unityweb"), Qt::CaseInsensitive) && input->peek(2) == QByteArray("\x1f\x8b", 2))
        headers.emplaceBack("Content-Encoding", "gzip");

    socket->write(headerBlock(200, lumvexContentTypeForFile(file), input->size(), headers));
    QPointer<QFile> guard(input);
    connect(socket, &QTcpSocket::bytesWritten, input, [socket, guard] {
        if (guard && guard->isOpen())
            pumpFile(socket, guard);
    });
    pumpFile(socket, input);
}

void LumvexLocalServer::writeHttpResponse(QTcpSocket *socket, int status, const QByteArray &contentType,
                                          const QByteArray &body, const Headers &headers)
{
    socket->write(headerBlock(status, contentType, body.size(), headers) + body);
    socket->disconnectFromHost();
}
