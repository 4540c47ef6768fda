/*
 * Plays scripted HTTP replies to a client under test and records what it was asked. Engine passes
 * a request to handle(), which appends it to the records, looks up a route and takes its next
 * reply. A plain reply is written through the responder on the spot; one with a delay, hold, drip,
 * cut, stall or odd length becomes a PendingReply, which keeps the responder and works through
 * timers and socket signals until finish(). Routes, records and pending replies live in Private
 * and are shared by the public calls and the request path. Transport, HTTP/2 and TLS choices are
 * read by listen(), so they must be made before it, and the owning thread's event loop must run
 * for replies to progress.
 */
#include "tests/support/fakeplatformserver.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpHeaders>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <limits>
#include <list>
#include <optional>

// ---------------------------------------------------------------------------
// ScriptedResponse

ScriptedResponse ScriptedResponse::json(const QJsonObject &object, int statusCode)
{
    return json(QJsonDocument(object), statusCode);
}

ScriptedResponse ScriptedResponse::json(const QJsonDocument &document, int statusCode)
{
    // The content type is left at the struct's default.
    ScriptedResponse r;
    r.statusCode = statusCode;
    r.body = document.toJson(QJsonDocument::Compact);
    return r;
}

ScriptedResponse ScriptedResponse::bytes(const QByteArray &body, const QByteArray &contentType, int statusCode)
{
    ScriptedResponse r;
    r.statusCode = statusCode;
    r.body = body;
    r.contentType = contentType;
    return r;
}

ScriptedResponse ScriptedResponse::text(const QByteArray &body, int statusCode)
{
    return bytes(body, "text/html; charset=UTF-8", statusCode);
}

ScriptedResponse ScriptedResponse::status(int statusCode)
{
    // No body is set here, so a status such as 204 or 500 goes out without one unless the caller
    // fills it in.
    ScriptedResponse r;
    r.statusCode = statusCode;
    return r;
}

ScriptedResponse ScriptedResponse::redirect(const QByteArray &location, int statusCode)
{
    ScriptedResponse r;
    r.statusCode = statusCode;
    r.contentType = "text/html; charset=UTF-8";
    // The location is sent exactly as given, so a test can script relative or malformed targets as
    // well as full URLs.
    r.headers.append({"Location", location});
    return r;
}

ScriptedResponse ScriptedResponse::htmlErrorPage(int statusCode)
{
    // What a security gateway or a broken PHP page hands out in place of JSON.
    return text("<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
                "<body><h1>Bad Gateway</h1><p>The upstream server did not answer.</p>"
                "<hr><address>gateway</address></body></html>\n",
                statusCode);
}

// The with... methods change this object and return it, so calls can be chained on a freshly built
// reply. When the chain starts from a temporary, store the result by value: the reference ends
// with the statement.
ScriptedResponse &ScriptedResponse::withStatus(int code)
{
    statusCode = code;
    return *this;
}

ScriptedResponse &ScriptedResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

ScriptedResponse &ScriptedResponse::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

// A chunk size above 0 turns pacing on. A 10-byte body with chunks of 4 and an interval of 50 goes
// out as 4 bytes at once, 4 after about 50 ms and 2 after about 100 ms.
ScriptedResponse &ScriptedResponse::withDrip(int chunkBytes, int intervalMs)
{
    dripChunkBytes = chunkBytes;
    dripIntervalMs = intervalMs;
    return *this;
}

// A negative count means no cut; 0 closes the connection right after the headers. The
// Content-Length still states the whole body.
ScriptedResponse &ScriptedResponse::withAbortAfter(qint64 bodyBytes)
{
    abortAfterBytes = bodyBytes;
    return *this;
}

// The client then learns the end of the body from the closing connection, so the connection cannot
// be reused.
ScriptedResponse &ScriptedResponse::withoutContentLength()
{
    contentLength = false;
    return *this;
}

// Overrides the computed Content-Length without changing the body. Declaring 150 for a 100-byte
// body sends 100 bytes and then closes, which the client sees as a truncated transfer.
ScriptedResponse &ScriptedResponse::withDeclaredLength(qint64 length)
{
    declaredLength = length;
    return *this;
}

// A negative count means no stall; 0 goes silent right after the headers. A point beyond the end
// of the body is not reached, and the reply ends normally.
ScriptedResponse &ScriptedResponse::withStallAfter(qint64 bodyBytes)
{
    stallAfterBytes = bodyBytes;
    return *this;
}

ScriptedResponse &ScriptedResponse::withHold()
{
    held = true;
    return *this;
}

// The argument is the total size, not a repeat count: "abc" with 8 sends "abcabcab". A negative
// value repeats without end, and 0 leaves the body as it is.
ScriptedResponse &ScriptedResponse::withRepeatedBody(qint64 totalBytes)
{
    repeatedBytes = totalBytes;
    return *this;
}

// ---------------------------------------------------------------------------
// RecordedRequest

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Header names are case-insensitive in HTTP. With duplicates the first one received wins; the
    // others can be read from the headers list.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    // A missing header and one with an empty value both give an empty result here; hasHeader()
    // tells them apart.
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject RecordedRequest::jsonBody() const
{
    // Invalid JSON, an empty body and a top-level array all come back as an empty object, so check
    // body itself when the difference matters.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// ---------------------------------------------------------------------------
// Internals

namespace {

// The names are upper case to match the method stored by routeFor(), since findRoute() compares
// them exactly.
QByteArray methodName(QHttpServerRequest::Method method)
{
    using M = QHttpServerRequest::Method;
    switch (method) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// Used just for status lines written by sendRaw(); writeWhole() leaves the status line to the
// responder.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void writeWhole(QHttpServerResponder &responder, const ScriptedResponse &response)
{
    QHttpHeaders headers;
    // An empty content type leaves the header out altogether, which lets a test script a reply
    // without one.
    if (!response.contentType.isEmpty())
        headers.append(QHttpHeaders::WellKnownHeader::ContentType, response.contentType);
    for (const auto &h : response.headers)
        headers.append(h.first, h.second);
    responder.write(response.body, headers, static_cast<QHttpServerResponder::StatusCode>(response.statusCode));
}

// True when the responder can write the reply in one go inside the request handler. It must stay
// in step with needsRawWrite(): an option missing here would be ignored, because no PendingReply
// would be made. HEAD is excluded because it needs the body's length in the headers but no body.
bool isImmediate(const ScriptedResponse &response, bool head)
{
    return !response.held && response.delayMs <= 0 && response.dripChunkBytes <= 0 && response.abortAfterBytes < 0
        && response.contentLength && response.declaredLength < 0 && response.stallAfterBytes < 0
        && response.repeatedBytes == 0 && !head;
}

// Reached when a matching route has an empty queue, no handler and no fixed reply, typically after
// more requests than were enqueued. The warning and the distinct code make this visible on both
// sides of the test.
ScriptedResponse exhaustedResponse(const RecordedRequest &request)
{
    qWarning("FakePlatformServer: route %s %s has no reply left", request.method.constData(),
             qPrintable(request.path));
    return ScriptedResponse::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("fake_no_reply_left")},
                                              {QStringLiteral("message"),
                                               QStringLiteral("The fake server has no scripted reply left.")}},
                                  500);
}

} // namespace

// One route can hold a queue, a handler and a fixed reply together; handle() tries them in that
// order.
struct FakePlatformServer::Route
{
    QByteArray method; // empty: any
    QString path;
    bool prefix = false;
    // Each entry answers one request and is then gone.
    QList<ScriptedResponse> queue;
    // Reused for as many requests as arrive once the queue is empty and if no handler is set.
    std::optional<ScriptedResponse> fixed;
    Handler handler;
};

// Takes requests before any routing by Qt, so that route matching and recording stay in
// FakePlatformServer.
class FakePlatformServer::Engine : public QAbstractHttpServer
{
public:
    explicit Engine(FakePlatformServer *owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QHttpServerResponder &responder) override
    {
        m_owner->handle(request, responder);
        // Claims the request as handled, also when the responder has been moved into a
        // PendingReply and the answer is still to come.
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QHttpServerResponder &responder) override
    {
        LocalHttpListener::writeNotFound(responder);
    }

private:
    // Not owned. The server deletes the engine in its own destructor, so the pointer outlives its
    // use.
    FakePlatformServer *m_owner;
};

// Writes one scripted reply, possibly over time. Holding the responder keeps
// QHttpServer from reading the next request on this connection until the
// reply is done. Replies that need exact control of the bytes (drip, abort,
// HEAD, no length) are written straight to the HTTP/1.1 socket.
class FakePlatformServer::PendingReply : public QObject
{
public:
    PendingReply(QObject *parent, QHttpServerResponder &&responder, QAbstractSocket *socket, bool head,
                 bool http2, ScriptedResponse response)
        : QObject(parent)
        , m_responder(std::make_unique<QHttpServerResponder>(std::move(responder)))
        , m_socket(socket)
        , m_head(head)
        , m_http2(http2)
        , m_response(std::move(response))
    {
        m_timer.setSingleShot(true);
    }

    // The responder goes only here, never while QHttpServer is still inside
    // the handler that received the request: releasing it re-arms the
    // connection's reader, which the handler arms once more on its way out.
    ~PendingReply() override { m_responder.reset(); }

    // A finished reply exists until the event loop carries out deleteLater(), so the counting
    // methods must ask this as well as test the pointer.
    bool isDone() const { return m_done; }
    bool isHeld() const { return m_response.held && !m_done; }

    void start()
    {
        // The hold is checked before the delay, so a delay starts at release: a held reply with a
        // delay of 200 is sent about 200 ms after release().
        if (m_response.held)
            return; // until release()
        if (m_response.delayMs > 0) {
            // The connection removes itself after firing. The same timer later paces the body, and
            // a connection left behind would run send() again on each tick.
            connect(&m_timer, &QTimer::timeout, this, [this] { send(); }, Qt::SingleShotConnection);
            m_timer.start(m_response.delayMs);
        } else {
            send();
        }
    }

    void release()
    {
        if (!isHeld())
            return;
        m_response.held = false;
        start();
    }

private:
    // The same conditions as isImmediate() without hold and delay, which affect when a reply is
    // sent but not its bytes.
    bool needsRawWrite() const
    {
        return m_head || m_response.dripChunkBytes > 0 || m_response.abortAfterBytes >= 0
            || !m_response.contentLength || m_response.declaredLength >= 0 || m_response.stallAfterBytes >= 0
            || m_response.repeatedBytes != 0;
    }

    bool socketUsable() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    void send()
    {
        if (m_socket && !socketUsable()) {
            finish(); // the client went away meanwhile
            return;
        }
        // HTTP/2 carries its streams in binary frames over one connection, so HTTP/1.1 text
        // written to that socket would break it. Such replies fall back to writeWhole().
        if (needsRawWrite() && m_socket && !m_http2) {
            sendRaw();
            return;
        }
        if (needsRawWrite())
            qWarning("FakePlatformServer: drip, abort, HEAD and no length need an HTTP/1.1 connection; "
                     "sending the whole reply");
        writeWhole(*m_responder, m_response);
        finish();
    }

    qint64 bodySize() const
    {
        return m_response.repeatedBytes > 0 ? m_response.repeatedBytes : qint64(m_response.body.size());
    }

    bool endless() const { return m_response.repeatedBytes < 0; }

    // Over TLS, bytesToWrite() counts plain bytes not yet encrypted and encryptedBytesToWrite()
    // those encrypted but not yet sent. Both are needed to know what has not left.
    qint64 pendingOnSocket() const
    {
        qint64 pending = m_socket->bytesToWrite();
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket.data()))
            pending += ssl->encryptedBytesToWrite();
        return pending;
    }

    // Writes the headers, then works out how far the body may go. A 1000-byte body cut after 300
    // announces Content-Length 1000 but gets m_limit 300; a HEAD reply announces the same length
    // with m_limit 0.
    void sendRaw()
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.statusCode) + ' '
            + reasonPhrase(m_response.statusCode) + "\r\n";
        if (!m_response.contentType.isEmpty())
            head += "Content-Type: " + m_response.contentType + "\r\n";
        for (const auto &h : std::as_const(m_response.headers))
            head += h.first + ": " + h.second + "\r\n";
        // The whole body's length, also when the connection is cut early:
        // that is what makes the client see a truncated transfer. Without a
        // length the closed connection is what ends the body.
        if (m_response.contentLength && (!endless() || m_response.declaredLength >= 0))
            head += "Content-Length: "
                + QByteArray::number(m_response.declaredLength >= 0 ? m_response.declaredLength : bodySize())
                + "\r\n\r\n";
        else
            head += "Connection: close\r\n\r\n";
        m_socket->write(head);

        m_limit = m_head ? 0 : (endless() ? std::numeric_limits<qint64>::max() : bodySize());
        if (m_response.abortAfterBytes >= 0)
            m_limit = qMin<qint64>(m_limit, m_response.abortAfterBytes);
        // HEAD has no body to stall in, so the stall is switched off for it.
        m_stallAt = m_head ? -1 : m_response.stallAfterBytes;
        m_sent = 0;
        const bool paced = m_response.dripChunkBytes > 0 || m_response.repeatedBytes != 0 || m_stallAt >= 0;
        // A stall enters this branch even with an empty body, since writeNextPiece() is what leads
        // to stall(). An empty drip has nothing to pace and goes straight to bodyWritten().
        if (paced && (m_limit > 0 || m_stallAt >= 0)) {
            connect(&m_timer, &QTimer::timeout, this, [this] { writeNextPiece(); });
            m_timer.setSingleShot(false);
            // The timer starts before the first piece because that piece may already finish the
            // body and stop or reuse the timer; starting it afterwards would undo that.
            m_timer.start(m_response.dripChunkBytes > 0 ? qMax(0, m_response.dripIntervalMs) : 1);
            writeNextPiece();
            return;
        }
        // Unpaced replies have no repetition, so m_limit is at most body.size() and the read stays
        // inside the body.
        if (m_limit > 0)
            m_socket->write(m_response.body.constData(), m_limit);
        m_sent = m_limit;
        bodyWritten();
    }

    // The body is read cyclically, so a repeated body is never held whole.
    QByteArray bodyBytes(qint64 offset, qint64 count) const
    {
        // The single space stands in for an empty body, as the modulo below needs a size above 0.
        const QByteArray &piece = m_response.body.isEmpty() ? QByteArray(" ") : m_response.body;
        QByteArray out;
        out.reserve(count);
        // Copies up to the end of the body, then wraps round. With "abc", offset 2 and count 5,
        // the turns take "c", "abc" and "a".
        while (count > 0) {
            const qint64 at = offset % piece.size();
            const qint64 take = qMin<qint64>(count, piece.size() - at);
            out.append(piece.constData() + at, take);
            offset += take;
            count -= take;
        }
        return out;
    }

    void writeNextPiece()
    {
        if (!socketUsable()) {
            m_timer.stop();
            finish();
            return;
        }
        // Checked before writing so that a stall at 0 sends no body byte.
        if (m_stallAt >= 0 && m_sent >= m_stallAt) {
            stall();
            return;
        }
        // Written as fast as the client reads: a slow or stopped reader holds
        // the server back instead of filling its memory.
        if (pendingOnSocket() > 256 * 1024)
            return;
        const qint64 chunk = m_response.dripChunkBytes > 0 ? m_response.dripChunkBytes : 64 * 1024;
        // Pieces stop exactly at the stall point: a 10-byte body dripped by 4 with a stall at 6
        // sends 4, then 2, then falls silent.
        const qint64 end = m_stallAt >= 0 ? qMin(m_limit, m_stallAt) : m_limit;
        const qint64 piece = qMin<qint64>(chunk, end - m_sent);
        if (piece > 0) {
            m_socket->write(bodyBytes(m_sent, piece));
            m_sent += piece;
        }
        if (m_stallAt >= 0 && m_sent >= m_stallAt) {
            stall();
            return;
        }
        if (m_sent >= m_limit) {
            m_timer.stop();
            // Removes the pacing slot before bodyWritten() may reuse the timer for flushing;
            // otherwise both slots would run on its ticks.
            m_timer.disconnect(this);
            bodyWritten();
        }
    }

    // Silence on an open connection: only the client's giving up (or the
    // server going away) ends the reply.
    void stall()
    {
        m_timer.stop();
        m_timer.disconnect(this);
        if (m_stalled)
            return;
        m_stalled = true;
        if (!socketUsable()) {
            finish();
            return;
        }
        // Until the client disconnects, the reply stays unfinished and pendingReplies() counts it.
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { finish(); });
    }

    void bodyWritten()
    {
        // The connection stays open only if the client can tell from the length where the reply
        // ends. No length, an endless body, a cut or a declared length unlike the real one calls
        // for a close. HEAD is exempt from the last two, as it sends no body.
        const bool closeAfter = !m_response.contentLength || endless()
            || (m_response.abortAfterBytes >= 0 && !m_head)
            || (m_response.declaredLength >= 0 && m_response.declaredLength != bodySize() && !m_head);
        if (!closeAfter) {
            finish();
            return;
        }
        // Let what was written reach the client, then close the connection.
        m_flushClock.start();
        m_timer.disconnect(this);
        m_timer.setSingleShot(false);
        connect(&m_timer, &QTimer::timeout, this, [this] { closeWhenFlushed(); });
        m_timer.start(5);
        closeWhenFlushed();
    }

    // Runs every 5 ms until nothing is waiting to be sent. Closing straight away could lose the
    // last bytes the test expects the client to get.
    void closeWhenFlushed()
    {
        if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_timer.stop();
            finish();
            return;
        }
        qint64 pending = m_socket->bytesToWrite();
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket.data()))
            pending += ssl->encryptedBytesToWrite();
        // After 5 seconds a client that does not read is no longer waited for.
        if (pending > 0 && m_flushClock.elapsed() < 5000)
            return;
        m_timer.stop();
        // Connected before the disconnect call, which may close the socket at once. finish() can
        // then be reached from here and from the check below, and its m_done guard absorbs the
        // second call.
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { finish(); });
        m_socket->disconnectFromHost();
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
        else
            QTimer::singleShot(2000, this, [this] {
                // A client that does not complete the close within 2 seconds is cut off. The timer
                // is bound to this object, so it does not fire once the reply is deleted.
                if (m_socket)
                    m_socket->abort();
                finish();
            });
    }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        // Deletion is deferred because finish() often runs inside a signal of m_timer, a member,
        // or of the socket; deleting here would destroy the timer while it is still emitting.
        deleteLater();
    }

    std::unique_ptr<QHttpServerResponder> m_responder;
    // A guarded pointer, as the socket can be deleted while the reply still waits on a timer.
    QPointer<QAbstractSocket> m_socket;
    bool m_head = false;
    bool m_http2 = false;
    ScriptedResponse m_response;
    QTimer m_timer;
    QElapsedTimer m_flushClock;
    // Number of body bytes to write in total, after HEAD, repetition and any cut are taken into
    // account.
    qint64 m_limit = 0;
    qint64 m_sent = 0;
    qint64 m_stallAt = -1;
    bool m_stalled = false;
    bool m_done = false;
};

struct FakePlatformServer::Private
{
    Transport transport = Transport::Https;
    bool http2 = false;
    std::optional<LocalTlsBundle> tls;
    Engine *engine = nullptr;
    LocalHttpListener::Result listener;
    QString error;
    // A list keeps a Route at its address when others are added, so a handler may register further
    // routes while handle() is still using its own.
    std::list<Route> routes;
    QList<RecordedRequest> records;
    QElapsedTimer clock;
    // Guarded pointers, because replies delete themselves when done. Null entries stay until
    // handle() prunes them or the list is cleared.
    QList<QPointer<PendingReply>> pending;

    // Falls back to the process-wide bundle. The listener and the client-side getters both come
    // through here, so they agree on the CA as long as the bundle is not changed after listen().
    const LocalTlsBundle &bundle() const { return tls ? *tls : LocalTls::processBundle(); }
};

// ---------------------------------------------------------------------------
// FakePlatformServer

FakePlatformServer::FakePlatformServer(QObject *parent) : FakePlatformServer(Transport::Https, parent) {}

FakePlatformServer::FakePlatformServer(Transport transport, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->transport = transport;
    d->engine = new Engine(this);
}

FakePlatformServer::~FakePlatformServer()
{
    // Responders refer to connections the engine owns: drop them first.
    for (const QPointer<PendingReply> &reply : std::as_const(d->pending))
        delete reply.data();
    d->pending.clear();
    delete d->engine;
}

void FakePlatformServer::setHttp2Allowed(bool allowed)
{
    // Read by listen(), so a later change does not affect a running listener.
    d->http2 = allowed;
}

void FakePlatformServer::setTlsBundle(const LocalTlsBundle &bundle)
{
    d->tls = bundle;
}

bool FakePlatformServer::listen()
{
    // A repeated call keeps the running listener and its port. After a failure, listener.ok() is
    // false and the next call tries again.
    if (d->listener.ok())
        return true;
    LocalHttpListener::Options options;
    options.transport = d->transport;
    options.allowHttp2 = d->http2;
    d->listener = LocalHttpListener::listen(d->engine, d->bundle(), options);
    d->error = d->listener.errorString;
    if (d->listener.ok())
        d->clock.start();
    return d->listener.ok();
}

bool FakePlatformServer::isListening() const
{
    return d->listener.ok();
}

QString FakePlatformServer::errorString() const
{
    return d->error;
}

quint16 FakePlatformServer::port() const
{
    return d->listener.port;
}

QUrl FakePlatformServer::origin() const
{
    return d->listener.origin;
}

QString FakePlatformServer::originText() const
{
    return d->listener.origin.toString(QUrl::StripTrailingSlash);
}

QUrl FakePlatformServer::url(const QString &pathAndQuery) const
{
    QString tail = pathAndQuery;
    if (!tail.startsWith(QLatin1Char('/')))
        tail.prepend(QLatin1Char('/'));
    // Joined as text so that a query survives: "items?page=2" becomes the origin plus
    // "/items?page=2".
    return QUrl(originText() + tail);
}

QList<QSslCertificate> FakePlatformServer::caCertificates() const
{
    return {d->bundle().caCertificate};
}

QSslConfiguration FakePlatformServer::clientSslConfiguration() const
{
    return d->bundle().clientConfiguration();
}

bool FakePlatformServer::writeCaFile(const QString &path, QString *error) const
{
    return d->bundle().writeCaFile(path, error);
}

// Finds or creates the single route for a method, path and kind, so successive set and enqueue
// calls add to the same one. An empty method stays empty and means any method.
FakePlatformServer::Route &FakePlatformServer::routeFor(const QByteArray &method, const QString &path, bool prefix)
{
    const QByteArray upper = method.toUpper();
    for (Route &route : d->routes) {
        if (route.method == upper && route.path == path && route.prefix == prefix)
            return route;
    }
    d->routes.push_back(Route{upper, path, prefix, {}, std::nullopt, {}});
    return d->routes.back();
}

FakePlatformServer::Route *FakePlatformServer::findRoute(const QByteArray &method, const QString &path)
{
    // Exact path beats prefix; a named method beats "any"; a longer prefix
    // beats a shorter one.
    Route *best = nullptr;
    int bestScore = -1;
    for (Route &route : d->routes) {
        if (!route.method.isEmpty() && route.method != method)
            continue;
        int score;
        if (!route.prefix) {
            if (route.path != path)
                continue;
            // Far above the score of a prefix of realistic length, so an exact path wins.
            score = 1 << 30;
        } else {
            // A plain text prefix, not whole path segments: "/api" also matches "/apix". An empty
            // prefix matches every path with the lowest score.
            if (!path.startsWith(route.path))
                continue;
            // Doubled so that the extra point for a named method cannot outweigh one more
            // character: "/api/" for any method scores 10, while "/api" for GET scores 9.
            score = int(route.path.size()) * 2;
        }
        if (!route.method.isEmpty())
            score += 1;
        // Two matching routes cannot tie, because routeFor() keeps one per method, path and kind;
        // list order therefore does not matter.
        if (score > bestScore) {
            best = &route;
            bestScore = score;
        }
    }
    return best;
}

void FakePlatformServer::setResponse(const QByteArray &method, const QString &path, const ScriptedResponse &response)
{
    // Replaces an earlier fixed reply but leaves the queue and handler alone, and both of those
    // still go first.
    routeFor(method, path, false).fixed = response;
}

void FakePlatformServer::enqueueResponse(const QByteArray &method, const QString &path,
                                         const ScriptedResponse &response)
{
    routeFor(method, path, false).queue.append(response);
}

void FakePlatformServer::setPrefixResponse(const QByteArray &method, const QString &pathPrefix,
                                           const ScriptedResponse &response)
{
    routeFor(method, pathPrefix, true).fixed = response;
}

void FakePlatformServer::enqueuePrefixResponse(const QByteArray &method, const QString &pathPrefix,
                                               const ScriptedResponse &response)
{
    routeFor(method, pathPrefix, true).queue.append(response);
}

void FakePlatformServer::setHandler(const QByteArray &method, const QString &path, Handler handler)
{
    // The handler runs inside handle() and must return its reply without waiting; use withDelay()
    // or withHold() on the reply for a late answer.
    routeFor(method, path, false).handler = std::move(handler);
}

void FakePlatformServer::setPrefixHandler(const QByteArray &method, const QString &pathPrefix, Handler handler)
{
    routeFor(method, pathPrefix, true).handler = std::move(handler);
}

void FakePlatformServer::removeRoute(const QByteArray &method, const QString &path)
{
    const QByteArray upper = method.toUpper();
    // Drops both the exact and the prefix route of this path. An empty method removes just the
    // route registered for any method, not those with a named one.
    d->routes.remove_if([&](const Route &r) { return r.method == upper && r.path == path; });
}

void FakePlatformServer::clearRoutes()
{
    d->routes.clear();
    // Held replies carry their own copy of the script, so they can still be sent after their
    // routes are gone.
    releaseHeld();
}

void FakePlatformServer::dropConnections()
{
    // Replies go before the sockets, so that aborting does not call back into them through the
    // disconnected signal.
    for (const QPointer<PendingReply> &reply : std::as_const(d->pending))
        delete reply.data();
    d->pending.clear();
    // Connections still waiting in the listener's queue become sockets below
    // the engine here and are ended with the rest; a turn that takes none
    // ends the loop.
    if (QTcpServer *listener = d->listener.tcpServer) {
        while (listener->isListening()) {
            const qsizetype before = d->engine->findChildren<QAbstractSocket *>().size();
            // The timeout of 0 takes what is already queued without blocking. Comparing the socket
            // counts ends the loop even if the call keeps reporting success without adding a
            // socket.
            if (!listener->waitForNewConnection(0) || d->engine->findChildren<QAbstractSocket *>().size() == before)
                break;
        }
    }
    // Unread bytes go with the socket.
    const auto sockets = d->engine->findChildren<QAbstractSocket *>();
    for (QAbstractSocket *socket : sockets)
        socket->abort();
}

void FakePlatformServer::forgetEarlierClients()
{
    // The records are cleared second, so a request recorded during the drop does not survive into
    // the next test.
    dropConnections();
    clearRequests();
}

void FakePlatformServer::resetForTest()
{
    // Clearing the routes releases held replies first; those not finished by then are deleted with
    // their connections. The listener, its port and the TLS bundle stay as they are.
    clearRoutes();
    forgetEarlierClients();
}

QList<RecordedRequest> FakePlatformServer::requests() const
{
    return d->records;
}

QList<RecordedRequest> FakePlatformServer::requests(const QString &path) const
{
    QList<RecordedRequest> result;
    for (const RecordedRequest &r : std::as_const(d->records)) {
        // The recorded path has no query part, so pass the path alone.
        if (r.path == path)
            result.append(r);
    }
    return result;
}

int FakePlatformServer::requestCount() const
{
    return int(d->records.size());
}

int FakePlatformServer::requestCount(const QString &path) const
{
    return int(requests(path).size());
}

RecordedRequest FakePlatformServer::lastRequest() const
{
    return d->records.isEmpty() ? RecordedRequest() : d->records.constLast();
}

void FakePlatformServer::clearRequests()
{
    // The index sent with requestReceived is a position in this list, so it starts at 0 again
    // after clearing.
    d->records.clear();
}

// The count is the total recorded since the last clear, not the number of new requests. The nested
// event loop lets a server in this thread go on answering while the caller waits.
bool FakePlatformServer::waitForRequests(int count, int timeoutMs) const
{
    if (requestCount() >= count)
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &FakePlatformServer::requestReceived, &loop, [&] {
        if (requestCount() >= count)
            loop.quit();
    });
    timeout.start(timeoutMs);
    loop.exec();
    // Counted again because the loop also ends on the timeout.
    return requestCount() >= count;
}

int FakePlatformServer::pendingReplies() const
{
    int count = 0;
    for (const QPointer<PendingReply> &reply : std::as_const(d->pending)) {
        if (reply && !reply->isDone())
            ++count;
    }
    return count;
}

int FakePlatformServer::heldReplies() const
{
    int count = 0;
    for (const QPointer<PendingReply> &reply : std::as_const(d->pending)) {
        if (reply && reply->isHeld())
            ++count;
    }
    return count;
}

int FakePlatformServer::releaseHeld()
{
    int count = 0;
    // Iterates over a copy, so the loop does not depend on the shared list staying unchanged while
    // replies are released.
    const QList<QPointer<PendingReply>> pending = d->pending;
    for (const QPointer<PendingReply> &reply : pending) {
        if (reply && reply->isHeld()) {
            reply->release();
            ++count;
        }
    }
    return count;
}

void FakePlatformServer::handle(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    RecordedRequest record;
    record.method = methodName(request.method());
    record.path = request.url().path();
    record.query = request.query();
    const QHttpHeaders &headers = request.headers();
    // The name is copied into a QByteArray of its own because nameAt() returns a view, and the
    // record outlives the request.
    for (qsizetype i = 0; i < headers.size(); ++i)
        record.headers.append({QByteArray(headers.nameAt(i).data(), headers.nameAt(i).size()), headers.valueAt(i).toByteArray()});
    record.body = request.body();
    record.receivedAt = QDateTime::currentDateTimeUtc();
    record.elapsedMs = d->clock.isValid() ? d->clock.elapsed() : 0;
    record.http2 = LocalHttpListener::isHttp2(request);
    if (d->transport == Transport::Https)
        record.tlsProtocol = request.sslConfiguration().sessionProtocol();
    record.clientPort = request.remotePort();

    // Recorded before a reply is chosen, so requests that end in 404 are kept too and a handler
    // already finds its own request in requests().
    d->records.append(record);
    const int index = int(d->records.size()) - 1;

    ScriptedResponse response;
    if (Route *route = findRoute(record.method, record.path)) {
        // With two 503 replies queued and a fixed 200, the client gets 503, 503 and then 200 from
        // there on.
        if (!route->queue.isEmpty())
            response = route->queue.takeFirst();
        else if (route->handler)
            response = route->handler(record);
        else if (route->fixed)
            response = *route->fixed;
        else
            response = exhaustedResponse(record);
    } else {
        response = ScriptedResponse::bytes(LocalHttpListener::notFoundBody(), "application/json; charset=UTF-8", 404);
    }

    if (isImmediate(response, record.method == "HEAD")) {
        // Emitted before the reply is written, so a connected slot runs while the client is still
        // waiting.
        Q_EMIT requestReceived(index);
        writeWhole(responder, response);
        return;
    }

    // Finished replies are pruned here, which keeps the list from growing over a long test run.
    d->pending.removeIf([](const QPointer<PendingReply> &p) { return p.isNull(); });
    // The responder is moved into the reply because the one passed in lasts no longer than this
    // call, while the answer may come much later.
    auto *reply = new PendingReply(this, std::move(responder), LocalHttpListener::socketFor(d->engine, request),
                                   record.method == "HEAD", record.http2, std::move(response));
    // Added before the signal, so a slot that asks pendingReplies() or heldReplies() already finds
    // this reply counted.
    d->pending.append(reply);

    Q_EMIT requestReceived(index);
    reply->start();
}
