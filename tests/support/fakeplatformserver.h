#pragma once

#include "tests/support/eventwait.h"
#include "tools/localtls/localhttplistener.h"
#include "tools/localtls/localtls.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSsl>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QHttpServerRequest;
class QHttpServerResponder;

// One scripted reply of the fake platform server.
//
//   ScriptedResponse::json({{"success", true}})              200, JSON body
//   ScriptedResponse::bytes(zip, "application/zip")          200, raw body
//   ScriptedResponse::redirect("/elsewhere")                 302 + Location
//   ScriptedResponse::status(503).withDelay(200)             empty 503 after 200 ms
//   ScriptedResponse::bytes(big).withDrip(1024, 20)          1 KiB every 20 ms
//   ScriptedResponse::bytes(big).withAbortAfter(100)         Content-Length of the
//                                                            whole body, then the
//                                                            connection is closed
//                                                            after 100 body bytes
//   ScriptedResponse::bytes(big).withoutContentLength()      no length: the body
//                                                            ends when the server
//                                                            closes the connection
//   ScriptedResponse::json(reply).withHold()                 nothing until the test calls
//                                                            releaseHeld(): a request that
//                                                            stays pending exactly as long
//                                                            as the test needs
//   ScriptedResponse::bytes(part).withDeclaredLength(n)      Content-Length n whatever
//                                                            the body holds; the
//                                                            connection is closed
//                                                            after the body when n
//                                                            differs from its size
//
// Hostile servers, for the transfer guard and every download path:
//   ScriptedResponse::bytes(big).withDrip(16, 100)           drip-fed: 160 bytes a second
//   ScriptedResponse::bytes(big).withStallAfter(1024)        1 KiB, then silence on an
//                                                            open connection until the
//                                                            client gives up
//   ScriptedResponse::htmlErrorPage()                        a gateway's error page
//                                                            served with 200
//   ScriptedResponse::redirect("/elsewhere")                 302 + Location
//   ScriptedResponse::bytes(piece).withRepeatedBody(n)       the piece over and over
//                                                            until n bytes (n < 0:
//                                                            never ending), written
//                                                            as fast as the client
//                                                            reads, never held whole;
//                                                            with withDeclaredLength
//                                                            an endless body announces
//                                                            that length
struct ScriptedResponse
{
    int statusCode = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=UTF-8";
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers, in order
    int delayMs = 0;           // pause before the status line
    int dripChunkBytes = 0;    // > 0: body in pieces of this size ...
    int dripIntervalMs = 0;    // ... with this pause between pieces
    qint64 abortAfterBytes = -1; // >= 0: close the connection after this many body bytes
    bool contentLength = true; // false: no Content-Length, the connection is closed after the body
    qint64 declaredLength = -1; // >= 0: the Content-Length sent instead of the body's size
    qint64 stallAfterBytes = -1; // >= 0: stop sending after this many body bytes, keep the connection
    qint64 repeatedBytes = 0;    // != 0: the body repeated to this many bytes; < 0: without end
    bool held = false;           // wait for releaseHeld() before anything is sent

    static ScriptedResponse json(const QJsonObject &object, int statusCode = 200);
    static ScriptedResponse json(const QJsonDocument &document, int statusCode = 200);
    static ScriptedResponse bytes(const QByteArray &body, const QByteArray &contentType = "application/octet-stream",
                                  int statusCode = 200);
    static ScriptedResponse text(const QByteArray &body, int statusCode = 200); // text/html, for garbage bodies
    static ScriptedResponse status(int statusCode);
    static ScriptedResponse redirect(const QByteArray &location, int statusCode = 302);
    static ScriptedResponse htmlErrorPage(int statusCode = 200);

    ScriptedResponse &withStatus(int code);
    ScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value);
    ScriptedResponse &withDelay(int ms);
    ScriptedResponse &withDrip(int chunkBytes, int intervalMs);
    ScriptedResponse &withAbortAfter(qint64 bodyBytes);
    ScriptedResponse &withoutContentLength();
    ScriptedResponse &withDeclaredLength(qint64 length);
    ScriptedResponse &withStallAfter(qint64 bodyBytes);
    ScriptedResponse &withRepeatedBody(qint64 totalBytes);
    ScriptedResponse &withHold();
};

// What the fake saw of one request.
struct RecordedRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path;      // decoded path, no query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // as received (names lower case)
    QByteArray body;
    QDateTime receivedAt;
    qint64 elapsedMs = 0; // since the server started listening
    bool http2 = false;
    QSsl::SslProtocol tlsProtocol = QSsl::UnknownProtocol; // negotiated version; unknown over plain HTTP
    quint16 clientPort = 0; // tells connections apart: equal on a reused connection

    QByteArray header(const QByteArray &name) const; // first match, case-insensitive
    bool hasHeader(const QByteArray &name) const;
    QJsonObject jsonBody() const; // empty when the body is not a JSON object
};

// A scriptable stand-in for the platform server: QHttpServer's parser over a
// loopback listener (HTTPS with a certificate made at run time, or plain
// HTTP). Routes are method + exact path, or method + path prefix; an empty
// method matches any. A route answers from its queue first (one scripted
// reply per request), then its handler, then its fixed reply. Unknown routes
// get 404 with a JSON body. Every request is recorded.
//
// HTTP/2 is off by default so replies can be written by hand (drip, abort,
// HEAD); enable it with setHttp2Allowed(true) before listen().
class FakePlatformServer : public QObject
{
    Q_OBJECT
public:
    using Transport = LocalHttpListener::Transport;
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit FakePlatformServer(QObject *parent = nullptr);
    explicit FakePlatformServer(Transport transport, QObject *parent = nullptr);
    ~FakePlatformServer() override;

    void setHttp2Allowed(bool allowed); // before listen()
    void setTlsBundle(const LocalTlsBundle &bundle); // before listen(); default: LocalTls::processBundle()

    // Binds 127.0.0.1 on a free port.
    bool listen();
    bool isListening() const;
    QString errorString() const;

    quint16 port() const;
    QUrl origin() const;                         // "https://127.0.0.1:PORT"
    QString originText() const;                  // the same, as text without a trailing slash
    QUrl url(const QString &pathAndQuery) const; // origin + "/path?query"

    // Trust material for clients.
    QList<QSslCertificate> caCertificates() const;
    QSslConfiguration clientSslConfiguration() const; // trusts only the generated CA
    bool writeCaFile(const QString &path, QString *error = nullptr) const;

    // Scripting. method: "GET", "POST", ... or empty for any.
    void setResponse(const QByteArray &method, const QString &path, const ScriptedResponse &response);
    void enqueueResponse(const QByteArray &method, const QString &path, const ScriptedResponse &response);
    void setPrefixResponse(const QByteArray &method, const QString &pathPrefix, const ScriptedResponse &response);
    void enqueuePrefixResponse(const QByteArray &method, const QString &pathPrefix, const ScriptedResponse &response);
    void setHandler(const QByteArray &method, const QString &path, Handler handler);
    void setPrefixHandler(const QByteArray &method, const QString &pathPrefix, Handler handler);
    void removeRoute(const QByteArray &method, const QString &path);
    // Also releases what is held, so nothing held outlives its script.
    void clearRoutes();

    // Record.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &path) const;
    int requestCount() const;
    int requestCount(const QString &path) const;
    RecordedRequest lastRequest() const; // empty record when none
    void clearRequests();

    // Ends every open connection and every reply still being written, so a
    // request an earlier client left on its way is never read, answered or
    // recorded: what the next test counts is its own. Connections the
    // listener has not taken yet are taken and ended too: over plain HTTP a
    // request can wait there whole.
    void dropConnections();

    // Where a new client starts and the earlier ones are gone (a restart
    // inside a test): their connections are dropped, then the records
    // cleared. Routes stay. Never while a client that is still used has a
    // request open: that request would be cut.
    void forgetEarlierClients();

    // From a test's init(): no routes, nothing held, and nothing an earlier
    // test's client sent is read or counted any more.
    void resetForTest();

    // Waits (running the event loop) until count requests arrived in total.
    bool waitForRequests(int count, int timeoutMs = TestSupport::kEventWaitMs) const;

    // Replies still being written (delayed, dripping, about to be cut, held).
    int pendingReplies() const;
    // Held replies waiting for release; releaseHeld() sends them all (each
    // then as scripted: a delay, a drip and so on still apply) and returns
    // how many it released.
    int heldReplies() const;
    int releaseHeld();

Q_SIGNALS:
    void requestReceived(int index);

private:
    class Engine;
    class PendingReply;
    struct Route;

    void handle(const QHttpServerRequest &request, QHttpServerResponder &responder);
    Route *findRoute(const QByteArray &method, const QString &path);
    Route &routeFor(const QByteArray &method, const QString &path, bool prefix);

    struct Private;
    std::unique_ptr<Private> d;
};
