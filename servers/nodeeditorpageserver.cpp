// Node editor server: the loopback HTTP/1.1 server that hands the verified
// web build and its start-up data to the browser. One request per connection.
#include "servers/nodeeditorlocalserver.h"

#include "platform/sha256.h"
#include "servers/nodeeditorvalidators.h"

#include <QDir>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Upper limit for a request head, handed to the connection handler in setUpPageConnections.
constexpr qsizetype kMaxRequestBytes = 65536;
// Placeholder in index.html that handlePageRequest replaces with the start-up script.
constexpr const char *kInjectionMarker = "/*__CALDER_HOST_BOOTSTRAP__*/";

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    default: return "Error";
    }
}

// Basic headers for every answer from the path handling onward; the caller adds the cache rule
// and, for the start page, the content policy.
HeaderList securityHeaders()
{
    return {{"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cross-Origin-Resource-Policy", "same-origin"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Permissions-Policy", "camera=(), microphone=(), geolocation=()"}};
}

} // namespace

// Wires the connection handler to this server: limits, the loopback-only admission test, the
// handler for a complete head, and the host names under which requests are accepted.
void NodeEditorLocalServer::setUpPageConnections()
{
    LocalHttpLimits limits;
    limits.maxHeadBytes = kMaxRequestBytes;
    m_pageConnections.setLimits(limits);
    m_pageConnections.setAdmissionTest([](const QTcpSocket *socket) { return socket->peerAddress().isLoopback(); });
    m_pageConnections.setHeadHandler(
        [this](QTcpSocket *socket, const QByteArray &head) { handlePageRequest(socket, head); });
    // The page is asked for by exactly the address the launcher opens. After
    // stop the listener's port reads 0, so a late request names no server.
    m_pageConnections.setAudience("Node editor page server", [this](const QTcpSocket *) {
        return QList<QByteArray>{"127.0.0.1:" + QByteArray::number(m_pageServer.serverPort())};
    });
}

// Answers one request. It checks the request line, turns the target into a path, and serves either
// the start-up JSON or a file listed in the manifest. Each branch writes exactly one response, and
// writeHttpResponse then closes the connection.
void NodeEditorLocalServer::handlePageRequest(QTcpSocket *socket, const QByteArray &request)
{
    const QList<QByteArray> lines = request.split('\n');
    // Splitting at the line feed leaves a carriage return at the end, which trimmed removes.
    // Method, target and version must then be exactly three parts.
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    if (parts.size() != 3) {
        writeHttpResponse(socket, 400, "text/plain", "Bad request", {}, false);
        return;
    }
    const QByteArray method = parts.at(0).toUpper();
    if (method != "GET" && method != "HEAD") {
        writeHttpResponse(socket, 405, "text/plain", "Method not allowed", {}, false);
        return;
    }
    // HEAD runs through the same path as GET, and only the body is held back at the end, so both
    // get the same headers.
    const bool head = method == "HEAD";
    // Host, Origin and the browser's fetch metadata were checked before this
    // (localrequestgate.h): only the editor's own pages and the player reach it.

    const QUrl target = QUrl::fromEncoded(parts.at(1), QUrl::StrictMode);
    if (!target.isValid() || !target.scheme().isEmpty() || !target.host().isEmpty()
        || !target.authority().isEmpty()) {
        writeHttpResponse(socket, 400, "text/plain", "Bad request", {}, head);
        return;
    }
    // Percent escapes are decoded before the path is checked, so "%2e%2e" reaches
    // pagePathToFilePath as "..".
    QString path = target.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/index.html");

    HeaderList extra = securityHeaders();
    // This path is no file of the build and has to be handled before the manifest lookup. The
    // answer carries the one-time ticket, so no cache may keep it.
    if (path == QLatin1String("/node-editor/bootstrap")) {
        extra.append(QPair<QByteArray, QByteArray>("Cache-Control", "no-store"));
        writeHttpResponse(socket, 200, "application/json; charset=utf-8", bootstrapJson(), extra, head);
        return;
    }

    const QString relative = pagePathToFilePath(path);
    // The manifest is the list of what may be served; a file that merely lies in the folder gets
    // the same 404 as one that does not exist.
    if (relative.isEmpty() || !m_manifestFiles.contains(relative)) {
        writeHttpResponse(socket, 404, "text/plain; charset=utf-8", "404 - File Not Found", extra, head);
        return;
    }
    QByteArray content;
    if (!readServedFile(relative, &content, nullptr)) {
        // The browser learns only that the build is damaged, not which file.
        writeHttpResponse(socket, 409, "text/plain; charset=utf-8",
                          QStringLiteral("节点编辑器文件完整性校验失败，请更新启动器").toUtf8(), extra, head);
        return;
    }
    // The start page is changed only after its stored content has passed the check in
    // readServedFile, since the inserted script would alter its bytes.
    if (relative == QLatin1String("index.html")) {
        // The script is built once and used for both the page and the policy. The hash in the
        // policy must cover the very bytes inserted, or the browser refuses to run them.
        const QByteArray script = bootstrapScript();
        content.replace(kInjectionMarker, script);
        extra.append(QPair<QByteArray, QByteArray>("Content-Security-Policy", contentSecurityPolicy(script)));
        extra.append(QPair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    } else {
        // Other files are sent unchanged and may stay in the browser's private cache for 31536000
        // seconds, which is 365 days.
        extra.append(QPair<QByteArray, QByteArray>("Cache-Control", "private, max-age=31536000, immutable"));
    }
    writeHttpResponse(socket, 200, mimeTypeForPath(relative), content, extra, head);
}

// Turns a URL path into a relative path inside the build folder, or into an empty string if it
// would lead out. "/a/../b.js" gives "b.js", while "/../x" is cleaned to "../x" and refused.
QString NodeEditorLocalServer::pagePathToFilePath(const QString &path)
{
    QString relative = path;
    // Backslashes are converted first, so that "..\x" is recognised as a step upward too.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // cleanPath resolves inner ".." parts, so any that remain stand at the front, where the test
    // below finds them.
    relative = QDir::cleanPath(relative);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")) || relative.startsWith(QLatin1Char('/')))
        return {};
    return relative;
}

// Picks the content type from the extension in any letter case, so "app.min.JS" counts as js.
// Unknown or missing extensions give the general binary type; with the nosniff header the browser
// will not guess a better one, so a new script or style type needs an entry here.
QByteArray NodeEditorLocalServer::mimeTypeForPath(const QString &relativePath)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("js"), "application/javascript; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("json"), "application/json; charset=utf-8"},
        {QStringLiteral("wasm"), "application/wasm"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("avif"), "image/avif"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("woff2"), "font/woff2"}};
    // Only the last path part is searched for a dot; in "v1.2/LICENSE" the dot belongs to the
    // folder and the file has no extension.
    const QString name = relativePath.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "application/octet-stream";
    return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

// Start-up data for the page, used in two ways: as the answer to the bootstrap path and inside the
// script of index.html. It holds the current editor ticket and the bridge address, so it is built
// afresh on each call.
QByteArray NodeEditorLocalServer::bootstrapJson() const
{
    return toCompactJson(QJsonObject{
        {QStringLiteral("authenticated"), true},
        {QStringLiteral("mode"), QStringLiteral("local")},
        {QStringLiteral("oneTimeTicket"), m_editorTicket},
        {QStringLiteral("permissions"), QJsonObject{{QStringLiteral("access"), true},
                                                    {QStringLiteral("controlOffline"), true},
                                                    {QStringLiteral("controlRealtime"), true},
                                                    {QStringLiteral("editLayout"), true},
                                                    {QStringLiteral("saveOffline"), true}}},
        {QStringLiteral("protocol"), QLatin1String(kProtocol)},
        {QStringLiteral("wsUrl"), QString::fromUtf8(bridgeUrl().toEncoded(QUrl::FullyEncoded))},
    });
}

// Wraps the start-up JSON in an assignment to a frozen object, ready to stand inside a script
// element.
QByteArray NodeEditorLocalServer::bootstrapScript() const
{
    QByteArray script = "window.__CALDER_BOOTSTRAP__=Object.freeze(" + bootstrapJson() + ");";
    // Nothing in the data may end the script element or a JavaScript line.
    script.replace("<", "\\u003c");
    // These are the UTF-8 bytes of U+2028, and the next line handles U+2029. Like "<", they can
    // occur only inside JSON strings here, where the escape stands for the same character and the
    // data keeps its value.
    script.replace("\xE2\x80\xA8", "\\u2028");
    script.replace("\xE2\x80\xA9", "\\u2029");
    return script;
}

// Allows the page its own files, the one inline script with this hash, and a connection to the
// bridge. The bridge must be named because its WebSocket address is a separate source, and any
// change to the script text changes the hash.
QByteArray NodeEditorLocalServer::contentSecurityPolicy(const QByteArray &script) const
{
    const QByteArray hash = Sha256::hash(script).toBase64();
    const QByteArray bridge = bridgeUrl().toEncoded(QUrl::FullyEncoded);
    return "default-src 'self'; script-src 'self' 'sha256-" + hash
        + "'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' "
        + bridge + "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'none'";
}

// Writes a complete response and closes the connection. Header names and values go out as given,
// so callers must pass them without line breaks.
void NodeEditorLocalServer::writeHttpResponse(QTcpSocket *socket, int status, const QByteArray &contentType,
                                              const QByteArray &body, const HeaderList &headers, bool headOnly)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    // The length is that of the full body even for HEAD, which tells the client what GET would
    // return.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        response += name + ": " + value + "\r\n";
    response += "\r\n";
    if (!headOnly)
        response += body;
    socket->write(response);
    // disconnectFromHost lets Qt send the data still waiting in the buffer before the socket
    // closes; abort would discard it.
    socket->disconnectFromHost();
}
