/*
 * Checks FakePlatformServer over real loopback connections, comparing what a client receives with
 * what the test scripted and what the server recorded. A test creates a server, calls listen(),
 * scripts its routes with ScriptedResponse values, sends a request, and then looks at the client's
 * reply as well as the server's recorded requests and counters. fetch() covers the plain case and
 * returns a finished reply as a value; tests that must look at a reply in flight hold the
 * QNetworkReply themselves. Client and server depend on the same thread's event loop, so a wait
 * has to run that loop for the server to answer.
 */
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/replywait.h"

#include "net/platformorigin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

// Makes the type known to Qt's meta-type system so that it can travel in a QVariant, which is how
// addColumn and QFETCH carry it from the data table to the test. The macro has to stand at global
// scope, outside the namespace below.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// A snapshot of a reply, copied out because fetch() gives up the QNetworkReply before it returns.
// Check `finished` before trusting `error`: a reply still running when the wait ran out also
// reports NoError, so the error alone does not tell a success from a time-out.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QNetworkReply::RawHeaderPair> headers;
    QUrl finalUrl;
    int progressSignals = 0;
    qint64 bytesReceived = 0;
    // Starts at -1 because Qt reports -1 for a length it does not know; a reply with no progress
    // signal therefore reads as one of unknown length.
    qint64 bytesTotal = -1;
    qint64 elapsedMs = 0;
    bool finished = false;

    // Finds the first header whose name matches, ignoring case as HTTP requires. A missing header
    // and an empty one both come back as an empty array, so a test that must tell them apart has
    // to look through `headers`.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
};

// Sends one request and runs the event loop until the reply finishes or kEventWaitMs has passed,
// which also gives the server its chance to answer. A wait that runs out is not reported as a
// failure here; it shows as `finished` being false. The request is taken by value, so a caller can
// use its own again. A GET with a body goes out as a custom request, because get(request) carries
// none.
Fetched fetch(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray &verb = "GET",
              const QByteArray &body = {})
{
    Fetched out;
    QElapsedTimer clock;
    clock.start();
    // HEAD through its own call: as a custom verb the client would wait for a body.
    QNetworkReply *reply = verb == "HEAD"                  ? nam.head(request)
        : verb == "GET" && body.isEmpty()                      ? nam.get(request)
                                                               : nam.sendCustomRequest(request, verb, body);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        ++out.progressSignals;
        out.bytesReceived = received;
        out.bytesTotal = total;
    });
    // Attaching the spy after the request was sent loses nothing: the reply delivers finished()
    // through the event loop, which does not run before the wait below.
    QSignalSpy done(reply, &QNetworkReply::finished);
    out.finished = done.wait(TestSupport::kEventWaitMs);
    out.elapsedMs = clock.elapsed();
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that ended by an abort, as after a transfer time-out, is closed. Reading it would
    // give only a warning from QIODevice, so the body then stays empty.
    if (reply->isOpen())
        out.body = reply->readAll();
    out.contentType = reply->rawHeader("Content-Type");
    out.headers = reply->rawHeaderPairs();
    // Taken from the reply and not from the request, because the two differ once the client has
    // followed a redirect.
    out.finalUrl = reply->url();
    // The manager is the reply's parent, so without this a reply would live on until the manager
    // goes. Deletion waits for the event loop, after the values above have been copied.
    reply->deleteLater();
    return out;
}

// Builds a request that carries the server's client TLS configuration, so the generated CA is
// accepted for this request alone and the process default stays as it was. Call it after listen(),
// since the URL contains the port the server got. Over plain HTTP the configuration has no effect,
// which lets the tests that run both transports use it too.
QNetworkRequest trustedRequest(const FakePlatformServer &server, const QString &pathAndQuery)
{
    QNetworkRequest request(server.url(pathAndQuery));
    request.setSslConfiguration(server.clientSslConfiguration());
    return request;
}

} // namespace

// QTest runs the private slots as tests, in the order declared. A slot ending in _data fills the
// table for the slot of the same name without the ending, which then runs once for each row. Each
// test builds its own server and client, so routes, counters and connections do not carry over
// from one test to the next.
class TestFakePlatformServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void httpsRequestTrustingOnlyTheGeneratedCaIsServedAndRecorded();
    void defaultTrustRejectsTheServer();
    void launcherOriginWithCaFileReachesTheServer();
    void plainHttpModeServesLoopback();
    void statusBodyAndHeadersAreDelivered_data();
    void statusBodyAndHeadersAreDelivered();
    void queuedRepliesComeFirstThenTheFixedOne();
    void routesMatchByMethodAndPrefix();
    void handlerSeesTheRecordedRequest();
    void unknownRouteGetsJson404();
    void delayHoldsTheReply();
    void heldReplyWaitsForRelease();
    void dripSendsTheBodyInPieces();
    void abortCutsTheConnectionAfterTheGivenBytes_data();
    void abortCutsTheConnectionAfterTheGivenBytes();
    void bodyWithoutLengthEndsWithTheConnection_data();
    void bodyWithoutLengthEndsWithTheConnection();
    void stallHoldsTheConnectionOpenAndSilent_data();
    void stallHoldsTheConnectionOpenAndSilent();
    void repeatedBodyIsWrittenAsTheClientReads_data();
    void repeatedBodyIsWrittenAsTheClientReads();
    void htmlErrorPageComesWithTheGivenStatus();
    void negotiatedTlsVersionIsRecorded_data();
    void negotiatedTlsVersionIsRecorded();
    void redirectIsFollowedOrReported();
    void headAnswersWithoutBodyAndKeepsTheConnectionUsable();
    void http2CanBeOffered();
    void serverGoingAwayWithPendingRepliesIsSafe();
    void earlierClientsAreNotReadAfterAReset_data();
    void earlierClientsAreNotReadAfterAReset();
};

// Follows one POST from end to end: the client must accept the certificate through the generated
// CA, receive the scripted JSON, and find its method, path, query, headers and body in the
// server's record as they were sent.
void TestFakePlatformServer::httpsRequestTrustingOnlyTheGeneratedCaIsServedAndRecorded()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    QVERIFY(server.port() != 0);
    QCOMPARE(server.originText(), QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    server.setResponse("POST", QStringLiteral("/wp-json/tarsenn/api/user_login"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("success"), true}}));

    QSignalSpy received(&server, &FakePlatformServer::requestReceived);
    QNetworkAccessManager nam;
    // The value of b is the UTF-8 percent-encoding of the one character compared further down, so
    // the record must keep the path apart from the query and the query must still decode to
    // non-ASCII text.
    QNetworkRequest request = trustedRequest(server, QStringLiteral("/wp-json/tarsenn/api/user_login?a=1&b=%E4%B8%AD"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    request.setRawHeader("Cache-Control", "no-store");
    request.setRawHeader("Authorization", "Bearer token-1");
    const QByteArray body = R"({"username":"demo","password":"x"})";
    const Fetched reply = fetch(nam, request, "POST", body);

    QVERIFY(reply.finished);
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
    // Comparing QJsonValues is stricter than toBool(): a missing key gives an undefined value and
    // a string stays a string, and neither equals true.
    QCOMPARE(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("success")), QJsonValue(true));
    QCOMPARE(received.size(), 1);
    // The signal's first argument is the request's index in the server's record, counted from 0,
    // so the first request announces 0 while requestCount() is 1.
    QCOMPARE(received.first().first().toInt(), 0);

    QCOMPARE(server.requestCount(), 1);
    const RecordedRequest seen = server.lastRequest();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.path, QStringLiteral("/wp-json/tarsenn/api/user_login"));
    QCOMPARE(seen.query.queryItemValue(QStringLiteral("a")), QStringLiteral("1"));
    QCOMPARE(seen.query.queryItemValue(QStringLiteral("b"), QUrl::FullyDecoded), QStringLiteral("中"));
    QCOMPARE(seen.body, body);
    QCOMPARE(seen.jsonBody().value(QStringLiteral("username")).toString(), QStringLiteral("demo"));
    // These lookups use lower, upper and mixed spellings of names the client sent in another case,
    // so the recorded headers must match without regard to case.
    QCOMPARE(seen.header("cache-control"), QByteArray("no-store"));
    QCOMPARE(seen.header("AUTHORIZATION"), QByteArray("Bearer token-1"));
    QVERIFY(seen.header("content-type").startsWith("application/json"));
    QVERIFY(!seen.hasHeader("x-not-sent"));
    // Qt 6 clients offer HTTP/2 unless told otherwise, so an HTTP/1.1 request here shows that the
    // server does not take the offer until setHttp2Allowed(true) is called.
    QVERIFY(!seen.http2);
    QVERIFY(seen.receivedAt.isValid());
    QCOMPARE(server.requests(QStringLiteral("/wp-json/tarsenn/api/user_login")).size(), 1);
    QCOMPARE(server.requestCount(QStringLiteral("/other")), 0);

    server.clearRequests();
    QCOMPARE(server.requestCount(), 0);
    // With nothing recorded, lastRequest() gives an empty record and does not fail, so an empty
    // method is the sign that there was no request.
    QCOMPARE(server.lastRequest().method, QByteArray());
}

void TestFakePlatformServer::defaultTrustRejectsTheServer()
{
    // The generated CA is trusted only where a client adds it; the system
    // store knows nothing of it.
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/wp-json/"), ScriptedResponse::json(QJsonObject{}));
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, QNetworkRequest(server.url(QStringLiteral("/wp-json/"))));
    QVERIFY(reply.finished);
    // The client gives up during the handshake, before it would send any HTTP. That is why the
    // server has a connection attempt but no recorded request, and the count below stays 0.
    QCOMPARE(reply.error, QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(server.requestCount(), 0);
}

// Goes the launcher's way to the server: a PlatformOrigin built from an override and a CA file
// prepares the request, and trustedRequest() is left out on purpose so that its TLS configuration
// cannot make the test pass.
void TestFakePlatformServer::launcherOriginWithCaFileReachesTheServer()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/wp-json/calder/v1/versions"),
                       ScriptedResponse::json(QJsonObject{{QStringLiteral("ok"), 1}}));
    // Lives until the end of the test, so the CA file is on disk whether it is read when the
    // origin is built or only when the request is prepared.
    QTemporaryDir temp;
    const QString caFile = temp.filePath(QStringLiteral("ca.pem"));
    QString error;
    QVERIFY2(server.writeCaFile(caFile, &error), qPrintable(error));

    // What the launcher does with TARSENN_PLATFORM_ORIGIN and TARSENN_PLATFORM_CA.
    const PlatformOrigin origin = PlatformOrigin::fromValues(QStringLiteral("https://platform.invalid"),
                                                             server.originText().toUtf8(), caFile.toUtf8());
    QVERIFY2(origin.isValid() && origin.errorText().isEmpty(), qPrintable(origin.errorText()));
    // The built-in origin above lies under .invalid, a top-level domain reserved so that it never
    // resolves. A request that arrives must therefore have used the server's own origin.
    QNetworkRequest request(origin.url(QStringLiteral("/wp-json/calder/v1/versions")));
    // This step brings the CA into the request. Without it the client would be left with its
    // default trust, which defaultTrustRejectsTheServer() shows to fail in the handshake.
    origin.prepare(request);
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, request);
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.status, 200);
    QCOMPARE(server.requestCount(QStringLiteral("/wp-json/calder/v1/versions")), 1);
}

// Uses a bare QNetworkRequest with no TLS configuration, so a success shows that the Http
// transport needs none. The origin must carry the http scheme, as url() is what the client
// follows.
void TestFakePlatformServer::plainHttpModeServesLoopback()
{
    FakePlatformServer server(FakePlatformServer::Transport::Http);
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    QCOMPARE(server.origin().scheme(), QStringLiteral("http"));
    QCOMPARE(server.origin().host(), QStringLiteral("127.0.0.1"));
    server.setResponse("GET", QStringLiteral("/plain"), ScriptedResponse::bytes("hello", "text/plain"));
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, QNetworkRequest(server.url(QStringLiteral("/plain"))));
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.body, QByteArray("hello"));
    QCOMPARE(reply.contentType, QByteArray("text/plain"));
}

// Each row pairs a scripted reply with what Qt's client must make of it. Statuses from 400 up
// become a network error while the body stays readable: 401 and 503 have error codes of their own,
// and 502 falls into UnknownServerError.
void TestFakePlatformServer::statusBodyAndHeadersAreDelivered_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    QTest::newRow("json 200") << ScriptedResponse::json(QJsonObject{{QStringLiteral("a"), 1}}) << 200
                              << QByteArray(R"({"a":1})") << QByteArray("application/json; charset=UTF-8")
                              << QNetworkReply::NoError;
    QTest::newRow("json 401") << ScriptedResponse::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("x")}}, 401)
                              << 401 << QByteArray(R"({"code":"x"})") << QByteArray("application/json; charset=UTF-8")
                              << QNetworkReply::AuthenticationRequiredError;
    QTest::newRow("html 502") << ScriptedResponse::text("<html>bad gateway</html>", 502) << 502
                              << QByteArray("<html>bad gateway</html>") << QByteArray("text/html; charset=UTF-8")
                              << QNetworkReply::UnknownServerError;
    // status() scripts no body but still names the JSON content type, so a client that looks at
    // the type alone would expect JSON and then have to cope with an empty document.
    QTest::newRow("empty 503") << ScriptedResponse::status(503) << 503 << QByteArray()
                               << QByteArray("application/json; charset=UTF-8")
                               << QNetworkReply::ServiceUnavailableError;
    // 299 has no assigned meaning, but it lies in the success range, so the client must report the
    // number unchanged and no error.
    QTest::newRow("unusual status") << ScriptedResponse::bytes("teapot", "text/plain", 299) << 299
                                    << QByteArray("teapot") << QByteArray("text/plain") << QNetworkReply::NoError;
    // An empty type must reach the client as no type at all, not as the default that the row below
    // gets by leaving the argument out.
    QTest::newRow("no content type") << ScriptedResponse::bytes("raw", QByteArray()) << 200 << QByteArray("raw")
                                     << QByteArray() << QNetworkReply::NoError;
    // The length 4 is given because a QByteArray made from a plain C string would end at the NUL
    // and hold just "a". The row also shows that the bytes after the NUL, including one that is
    // not valid UTF-8, arrive unchanged.
    QTest::newRow("binary with NUL") << ScriptedResponse::bytes(QByteArray("a\0b\xff", 4)) << 200
                                     << QByteArray("a\0b\xff", 4) << QByteArray("application/octet-stream")
                                     << QNetworkReply::NoError;
}

void TestFakePlatformServer::statusBodyAndHeadersAreDelivered()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QNetworkReply::NetworkError, error);

    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    // The extra header is added to the fetched copy of the row's reply, so each row also checks
    // that custom headers come through beside its own status and type, error statuses included.
    server.setResponse("GET", QStringLiteral("/r"), response.withHeader("X-Fake", "yes"));
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, trustedRequest(server, QStringLiteral("/r")));
    QVERIFY(reply.finished);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.error, error);
    QCOMPARE(reply.body, body);
    QCOMPARE(reply.contentType, contentType);
    QCOMPARE(reply.header("X-Fake"), QByteArray("yes"));
}

// Queued replies are used up one per request before the fixed reply takes over. The four requests
// get 500 "first", 201 "second", then 200 "always" twice. The fixed reply is set last here, so
// setting it must not drop what is already in the queue.
void TestFakePlatformServer::queuedRepliesComeFirstThenTheFixedOne()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const QString path = QStringLiteral("/wp-json/tarsenn/v2/usage/events");
    server.enqueueResponse("POST", path, ScriptedResponse::bytes("first", "text/plain", 500));
    server.enqueueResponse("POST", path, ScriptedResponse::bytes("second", "text/plain", 201));
    server.setResponse("POST", path, ScriptedResponse::bytes("always", "text/plain"));

    QNetworkAccessManager nam;
    QList<QByteArray> bodies;
    QList<int> statuses;
    for (int i = 0; i < 4; ++i) {
        const Fetched reply = fetch(nam, trustedRequest(server, path), "POST", QByteArray::number(i));
        bodies << reply.body;
        statuses << reply.status;
    }
    QCOMPARE(bodies, (QList<QByteArray>{"first", "second", "always", "always"}));
    QCOMPARE(statuses, (QList<int>{500, 201, 200, 200}));
    // The body sent is the loop counter, so the request at index 1 must hold "1": requests are
    // recorded in order of arrival.
    QCOMPARE(server.requests(path).at(1).body, QByteArray("1"));

    // A queue with nothing behind it says so instead of hanging the client.
    const QString once = QStringLiteral("/once");
    server.enqueueResponse("GET", once, ScriptedResponse::bytes("only", "text/plain"));
    QCOMPARE(fetch(nam, trustedRequest(server, once)).body, QByteArray("only"));
    // Has to come before the request that causes the warning. QTest then expects exactly this text
    // and fails the test if it never appears, so the message is checked and not merely silenced.
    QTest::ignoreMessage(QtWarningMsg, "FakePlatformServer: route GET /once has no reply left");
    const Fetched exhausted = fetch(nam, trustedRequest(server, once));
    QCOMPARE(exhausted.status, 500);
    QCOMPARE(QJsonDocument::fromJson(exhausted.body).object().value(QStringLiteral("code")).toString(),
             QStringLiteral("fake_no_reply_left"));
}

// Sets four routes that overlap and checks which one wins. An exact path beats a prefix, and a
// named method beats the empty one, which stands for any method. POST to the exact path therefore
// gets "exact-any" although the short prefix matches as well, and GET on /exact/more falls back to
// "long-prefix", because the exact route does not cover it and the other prefix is shorter.
void TestFakePlatformServer::routesMatchByMethodAndPrefix()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setPrefixResponse("", QStringLiteral("/wp-json/"), ScriptedResponse::bytes("any-prefix", "text/plain"));
    server.setPrefixResponse("GET", QStringLiteral("/wp-json/tarsenn/"), ScriptedResponse::bytes("long-prefix", "text/plain"));
    server.setResponse("GET", QStringLiteral("/wp-json/tarsenn/exact"), ScriptedResponse::bytes("exact-get", "text/plain"));
    server.setResponse("", QStringLiteral("/wp-json/tarsenn/exact"), ScriptedResponse::bytes("exact-any", "text/plain"));

    QNetworkAccessManager nam;
    const auto bodyOf = [&](const QByteArray &verb, const QString &path) {
        return fetch(nam, trustedRequest(server, path), verb).body;
    };
    QCOMPARE(bodyOf("GET", QStringLiteral("/wp-json/tarsenn/exact")), QByteArray("exact-get"));
    QCOMPARE(bodyOf("POST", QStringLiteral("/wp-json/tarsenn/exact")), QByteArray("exact-any"));
    QCOMPARE(bodyOf("GET", QStringLiteral("/wp-json/tarsenn/exact/more")), QByteArray("long-prefix"));
    QCOMPARE(bodyOf("POST", QStringLiteral("/wp-json/tarsenn/other")), QByteArray("any-prefix"));
    QCOMPARE(bodyOf("DELETE", QStringLiteral("/wp-json/calder/v1/x")), QByteArray("any-prefix"));
    // An exact route does not swallow longer paths.
    server.clearRoutes();
    server.setResponse("GET", QStringLiteral("/a"), ScriptedResponse::bytes("a", "text/plain"));
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/ab"))).status, 404);
    server.removeRoute("GET", QStringLiteral("/a"));
    // With its one route removed, the path is unknown again and gets the same 404 as a path that
    // never had a route.
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/a"))).status, 404);
}

// The reply is computed from the request, so the server must have recorded the path, headers and
// full body before it calls the handler. The handler echoes one value from each of these, and the
// client reads them back.
void TestFakePlatformServer::handlerSeesTheRecordedRequest()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setPrefixHandler("POST", QStringLiteral("/echo/"), [](const RecordedRequest &request) {
        return ScriptedResponse::json(QJsonObject{
            {QStringLiteral("path"), request.path},
            {QStringLiteral("user"), request.jsonBody().value(QStringLiteral("user"))},
            {QStringLiteral("auth"), QString::fromLatin1(request.header("authorization"))},
        });
    });
    QNetworkAccessManager nam;
    QNetworkRequest request = trustedRequest(server, QStringLiteral("/echo/x"));
    request.setRawHeader("Authorization", "Bearer abc");
    const Fetched reply = fetch(nam, request, "POST", R"({"user":"42"})");
    const QJsonObject echoed = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(echoed.value(QStringLiteral("path")).toString(), QStringLiteral("/echo/x"));
    QCOMPARE(echoed.value(QStringLiteral("user")).toString(), QStringLiteral("42"));
    QCOMPARE(echoed.value(QStringLiteral("auth")).toString(), QStringLiteral("Bearer abc"));
}

// The 404 has the shape of WordPress's REST API: a code of rest_no_route, with the status repeated
// inside data. Client code that reads the error from the JSON and code that reads the HTTP status
// thus see the same number.
void TestFakePlatformServer::unknownRouteGetsJson404()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, trustedRequest(server, QStringLiteral("/wp-json/nowhere")), "POST", "{}");
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.error, QNetworkReply::ContentNotFoundError);
    QVERIFY(reply.contentType.startsWith("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("rest_no_route"));
    QCOMPARE(body.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(), 404);
    QCOMPARE(server.requestCount(), 1); // unknown routes are recorded too
}

// A held reply goes out on release and not before, however long that takes;
// a release with nothing held sends nothing.
void TestFakePlatformServer::heldReplyWaitsForRelease()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("POST", QStringLiteral("/grant"), ScriptedResponse::json(QJsonObject{{"code", 0}}).withHold());
    server.setResponse("GET", QStringLiteral("/list"), ScriptedResponse::bytes("list", "text/plain"));
    QNetworkAccessManager nam;
    // Posted directly and not through fetch(), which would sit waiting for a reply that does not
    // come until releaseHeld() is called further down.
    QNetworkReply *held = nam.post(trustedRequest(server, QStringLiteral("/grant")), QByteArray("{}"));
    QVERIFY(QTest::qWaitFor([&server] { return server.heldReplies() == 1; }, TestSupport::kEventWaitMs));
    // A held reply counts as pending too, so the two counters agree here. A test that waits for
    // pendingReplies() to reach 0 must release held replies first.
    QCOMPARE(server.pendingReplies(), 1);

    // Another request is answered meanwhile; the held one still waits.
    const Fetched list = fetch(nam, trustedRequest(server, QStringLiteral("/list")));
    QCOMPARE(list.body, QByteArray("list"));
    QVERIFY(!held->isFinished());
    QCOMPARE(server.heldReplies(), 1);

    // Created before the release, so the finish cannot slip by between the release and the wait.
    QSignalSpy done(held, &QNetworkReply::finished);
    // The return value is the number of replies let go: 1 for the one held here, and 0 on the
    // second call below, when nothing is left.
    QCOMPARE(server.releaseHeld(), 1);
    QCOMPARE(server.heldReplies(), 0);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    QVERIFY(held->readAll().contains("\"code\""));
    QCOMPARE(server.releaseHeld(), 0);
    delete held;
}

void TestFakePlatformServer::delayHoldsTheReply()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/slow"), ScriptedResponse::bytes("late", "text/plain").withDelay(400));
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(trustedRequest(server, QStringLiteral("/slow")));
    // Returns once the request is recorded, while its reply is still 400 ms away. That gap is what
    // lets the next checks see a pending reply and an unfinished client.
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(server.pendingReplies(), 1);
    QVERIFY(!reply->isFinished());
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    QCOMPARE(reply->readAll(), QByteArray("late"));
    QVERIFY2(server.lastRequest().elapsedMs >= 0, "recorded time");
    // Polled and not compared once, because the client can have the complete reply before the
    // server has finished its own bookkeeping for it.
    QTRY_COMPARE_WITH_TIMEOUT(server.pendingReplies(), 0, TestSupport::kEventWaitMs);
    delete reply;

    // A delay that outlives the client's patience: the client's time-out
    // fires while the server still holds the reply.
    server.setResponse("GET", QStringLiteral("/slower"), ScriptedResponse::status(200).withDelay(3000));
    QNetworkRequest request = trustedRequest(server, QStringLiteral("/slower"));
    // The client gives up after 300 ms against a delay of 3000 ms, a gap wide enough that a slow
    // machine does not turn the result round. Qt reports its own time-out as
    // OperationCanceledError, the same code as an abort() by the caller.
    request.setTransferTimeout(300);
    const Fetched timedOut = fetch(nam, request);
    QCOMPARE(timedOut.error, QNetworkReply::OperationCanceledError);
}

// Sends 64 KiB in pieces of 8 KiB with 40 ms between them, which makes 8 pieces and 7 pauses. The
// client must see the body grow over time, know its full length from the header, and end up with
// the exact bytes.
void TestFakePlatformServer::dripSendsTheBodyInPieces()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    QByteArray body(64 * 1024, '\0');
    // Neighbouring bytes differ by 7 and the pattern repeats after 256 bytes, so lost or shifted
    // data shows in the comparison, where a body of one repeated byte would hide a shift.
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7);
    server.setResponse("GET", QStringLiteral("/PowerKestrafen.zip"),
                       ScriptedResponse::bytes(body, "application/zip").withDrip(8 * 1024, 40));
    QNetworkAccessManager nam;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = nam.get(trustedRequest(server, QStringLiteral("/PowerKestrafen.zip")));
    QByteArray received;
    // Counts readyRead signals, which are not the same as pieces sent: the client may join pieces
    // that arrive close together. The check below therefore asks for at least 4 and not for 8.
    int pieces = 0;
    qint64 totalAnnounced = -1;
    connect(reply, &QIODevice::readyRead, this, [&] {
        ++pieces;
        received += reply->readAll();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64, qint64 total) { totalAnnounced = total; });
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    // Picks up what may have arrived after the last readyRead, so the comparison sees the whole
    // body.
    received += reply->readAll();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received, body);
    QCOMPARE(reply->rawHeader("Content-Length"), QByteArray::number(body.size()));
    QCOMPARE(totalAnnounced, qint64(body.size()));
    // Eight pieces arrive apart, over at least the seven pauses between them.
    QVERIFY2(pieces >= 4, qPrintable(QString::number(pieces)));
    // Seven pauses of 40 ms give 280 ms as the lower bound. There is no upper bound, since a
    // loaded machine may take much longer.
    QVERIFY2(clock.elapsed() >= 7 * 40, qPrintable(QString::number(clock.elapsed())));
    delete reply;

    // The connection stays usable for the next request.
    server.setResponse("GET", QStringLiteral("/next"), ScriptedResponse::bytes("next", "text/plain"));
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/next"))).body, QByteArray("next"));
}

// The cut falls at three places: after the headers, inside a body sent in one go, and inside a
// dripped one. In the last row 3000 is no multiple of 1024, so the limit lies within the third
// piece: two full pieces make 2048 bytes and 952 more are due.
void TestFakePlatformServer::abortCutsTheConnectionAfterTheGivenBytes_data()
{
    QTest::addColumn<qint64>("abortAfter");
    QTest::addColumn<int>("dripChunk");

    QTest::newRow("before the body") << qint64(0) << 0;
    QTest::newRow("mid body at once") << qint64(1000) << 0;
    QTest::newRow("mid body while dripping") << qint64(3000) << 1024;
}

void TestFakePlatformServer::abortCutsTheConnectionAfterTheGivenBytes()
{
    QFETCH(qint64, abortAfter);
    QFETCH(int, dripChunk);

    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const QByteArray body(10000, 'z');
    ScriptedResponse response = ScriptedResponse::bytes(body, "application/zip").withAbortAfter(abortAfter);
    // The with... calls change the response in place, so the result can be ignored here. Were they
    // to return a changed copy alone, the drip would be lost without notice.
    if (dripChunk > 0)
        response.withDrip(dripChunk, 10);
    server.setResponse("GET", QStringLiteral("/cut"), response);

    QNetworkAccessManager nam;
    QByteArray received;
    QNetworkReply *reply = nam.get(trustedRequest(server, QStringLiteral("/cut")));
    connect(reply, &QIODevice::readyRead, this, [&] { received += reply->readAll(); });
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    received += reply->readAll();
    QVERIFY2(reply->error() != QNetworkReply::NoError, "a cut transfer must not look complete");
    // The status line arrives before the cut, even when no body byte follows, so the status says
    // 200 for a broken transfer. Only the reply's error tells the client that the body is not
    // whole.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The limit is exact on the client's side: what was sent before the cut still arrives, and
    // nothing beyond it. For the first row this means an empty body.
    QCOMPARE(received, body.left(abortAfter));
    delete reply;
    QTRY_COMPARE_WITH_TIMEOUT(server.pendingReplies(), 0, TestSupport::kEventWaitMs);

    // The server keeps serving new connections.
    server.setResponse("GET", QStringLiteral("/after"), ScriptedResponse::bytes("fine", "text/plain"));
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/after"))).body, QByteArray("fine"));
}

void TestFakePlatformServer::bodyWithoutLengthEndsWithTheConnection_data()
{
    QTest::addColumn<int>("dripChunk");
    QTest::newRow("at once") << 0;
    QTest::newRow("dripping") << 4096;
}

// In HTTP/1.1 a reply with neither Content-Length nor Transfer-Encoding ends where the connection
// closes. The client then takes the close as a normal end, which is why the error is NoError here,
// while the cut in the abort test is an error.
void TestFakePlatformServer::bodyWithoutLengthEndsWithTheConnection()
{
    QFETCH(int, dripChunk);
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    QByteArray body(50000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 13);
    ScriptedResponse response = ScriptedResponse::bytes(body).withoutContentLength();
    if (dripChunk > 0)
        response.withDrip(dripChunk, 5);
    server.setResponse("GET", QStringLiteral("/unannounced"), response);

    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(trustedRequest(server, QStringLiteral("/unannounced")));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(!reply->hasRawHeader("Content-Length"));
    QVERIFY(!reply->hasRawHeader("Transfer-Encoding"));
    // The server announces the close, so the client knows not to send its next request on this
    // connection.
    QCOMPARE(reply->rawHeader("Connection"), QByteArray("close"));
    // No readyRead handler is connected, so the reply has buffered the whole body and one read
    // returns all 50000 bytes, also when they came in 4096-byte pieces.
    QCOMPARE(reply->readAll(), body);
    delete reply;
    QTRY_COMPARE_WITH_TIMEOUT(server.pendingReplies(), 0, TestSupport::kEventWaitMs);

    // The closed connection is replaced by a new one.
    server.setResponse("GET", QStringLiteral("/after"), ScriptedResponse::bytes("fine", "text/plain"));
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/after"))).body, QByteArray("fine"));
}

// The silence begins right after the headers, or after 3000 of 10000 bytes. In the dripping row
// 3000 is exactly three pieces of 1000, so the stall falls on the border between two pieces,
// unlike the abort row that ends inside one.
void TestFakePlatformServer::stallHoldsTheConnectionOpenAndSilent_data()
{
    QTest::addColumn<qint64>("stallAfter");
    QTest::addColumn<int>("dripChunk");
    QTest::newRow("after the headers") << qint64(0) << 0;
    QTest::newRow("mid body") << qint64(3000) << 0;
    QTest::newRow("mid body while dripping") << qint64(3000) << 1000;
}

void TestFakePlatformServer::stallHoldsTheConnectionOpenAndSilent()
{
    QFETCH(qint64, stallAfter);
    QFETCH(int, dripChunk);
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const QByteArray body(10000, 's');
    ScriptedResponse response = ScriptedResponse::bytes(body).withStallAfter(stallAfter);
    if (dripChunk > 0)
        response.withDrip(dripChunk, 10);
    server.setResponse("GET", QStringLiteral("/stall"), response);

    QNetworkAccessManager nam;
    QNetworkRequest request = trustedRequest(server, QStringLiteral("/stall"));
    // Set far beyond the 600 ms this test watches, so the client's own time-out does not end the
    // reply while its silence is being checked.
    request.setTransferTimeout(60000);
    QNetworkReply *reply = nam.get(request);
    QByteArray received;
    connect(reply, &QIODevice::readyRead, this, [&] { received += reply->readAll(); });
    QSignalSpy headers(reply, &QNetworkReply::metaDataChanged);
    QVERIFY(headers.wait(TestSupport::kEventWaitMs));
    // Time for more data to show up if the server were still sending: at 10 ms a piece, the whole
    // dripped body of ten pieces would arrive well within it.
    QTest::qWait(600);
    // The whole length was announced, part of it came, and then nothing: the
    // client is left waiting.
    QVERIFY(!reply->isFinished());
    QCOMPARE(reply->rawHeader("Content-Length"), QByteArray::number(body.size()));
    QCOMPARE(received, body.left(stallAfter));
    QCOMPARE(server.pendingReplies(), 1);

    // Giving up ends the reply on the server's side too.
    reply->abort();
    delete reply;
    // The server learns that the client has gone through its event loop, so the count has to be
    // polled until the stalled reply is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(server.pendingReplies(), 0, TestSupport::kEventWaitMs);
    server.setResponse("GET", QStringLiteral("/after"), ScriptedResponse::bytes("fine", "text/plain"));
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/after"))).body, QByteArray("fine"));
}

void TestFakePlatformServer::repeatedBodyIsWrittenAsTheClientReads_data()
{
    QTest::addColumn<qint64>("total"); // < 0: without end
    QTest::addColumn<bool>("contentLength");
    // The total of 3145733 bytes is no multiple of the 17-byte piece: 185043 whole pieces make
    // 3145731, so the last repetition must be cut after two bytes.
    QTest::newRow("announced") << qint64(3 * 1024 * 1024 + 5) << true;
    QTest::newRow("unannounced") << qint64(3 * 1024 * 1024 + 5) << false;
    QTest::newRow("without end") << qint64(-1) << false;
}

// The scripted body is one short piece that the server repeats up to the total, or without end
// when the total is negative. The client compares the bytes as they come and keeps none of them,
// which is how the endless row can be checked at all.
void TestFakePlatformServer::repeatedBodyIsWrittenAsTheClientReads()
{
    QFETCH(qint64, total);
    QFETCH(bool, contentLength);
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const QByteArray piece("0123456789abcdef-");
    ScriptedResponse response = ScriptedResponse::bytes(piece).withRepeatedBody(total);
    if (!contentLength)
        response.withoutContentLength();
    server.setResponse("GET", QStringLiteral("/repeat"), response);

    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(trustedRequest(server, QStringLiteral("/repeat")));
    // For the endless row this is the point at which the client stops by itself, after 8 MiB. For
    // the others it is the full total.
    const qint64 wanted = total >= 0 ? total : qint64(8 * 1024 * 1024);
    qint64 received = 0;
    bool matches = true;
    connect(reply, &QIODevice::readyRead, this, [&] {
        const QByteArray bytes = reply->readAll();
        // The expected byte follows from the position in the whole stream, not in this read,
        // because reads do not line up with pieces. With 20 bytes already received, the first new
        // byte must be piece[20 % 17], which is piece[3]. The loop stops at the first mismatch and
        // later reads are then skipped.
        for (qsizetype i = 0; i < bytes.size() && matches; ++i)
            matches = bytes.at(i) == piece.at((received + i) % piece.size());
        // Added after the loop, which needs the old count as the offset of this read's first byte.
        received += bytes.size();
        if (total < 0 && received >= wanted)
            reply->abort();
    });
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    // An aborted reply is closed and has nothing to read, so the endless row adds 0 here. The
    // others add what came after the last readyRead.
    received += reply->isOpen() ? reply->readAll().size() : 0;
    QVERIFY(matches);
    if (total >= 0) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, total);
        QCOMPARE(reply->hasRawHeader("Content-Length"), contentLength);
        if (contentLength)
            QCOMPARE(reply->rawHeader("Content-Length"), QByteArray::number(total));
    } else {
        // Still coming when the client stopped it.
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(received >= wanted);
        QVERIFY(!reply->hasRawHeader("Content-Length"));
    }
    delete reply;
    // For the endless row this also shows that the server stops writing when the client leaves, as
    // that reply has no end of its own to reach.
    QTRY_COMPARE_WITH_TIMEOUT(server.pendingReplies(), 0, TestSupport::kEventWaitMs);
}

// Without an argument the error page comes with status 200, the case in which the HTTP layer
// reports success and only the content type and body tell the client that this is not the JSON it
// asked for. With an argument the same page carries that status.
void TestFakePlatformServer::htmlErrorPageComesWithTheGivenStatus()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/ok-but-not"), ScriptedResponse::htmlErrorPage());
    server.setResponse("GET", QStringLiteral("/bad"), ScriptedResponse::htmlErrorPage(502));
    QNetworkAccessManager nam;
    const Fetched page = fetch(nam, trustedRequest(server, QStringLiteral("/ok-but-not")));
    QCOMPARE(page.error, QNetworkReply::NoError);
    QCOMPARE(page.status, 200);
    QVERIFY(page.contentType.startsWith("text/html"));
    QVERIFY(page.body.startsWith("<!DOCTYPE html>"));
    QCOMPARE(fetch(nam, trustedRequest(server, QStringLiteral("/bad"))).status, 502);
}

// The protocols are kept as plain int so that the columns need no meta-type of their own; the test
// casts the client's value back. When the client allows TLS 1.3 both sides settle on it, a pinned
// client gets 1.2, and plain HTTP is recorded as UnknownProtocol because there was no handshake.
void TestFakePlatformServer::negotiatedTlsVersionIsRecorded_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("clientProtocol"); // QSsl::SslProtocol
    QTest::addColumn<int>("recorded");
    QTest::newRow("client allows TLS 1.3") << true << int(QSsl::TlsV1_2OrLater) << int(QSsl::TlsV1_3);
    QTest::newRow("client pinned to TLS 1.2") << true << int(QSsl::TlsV1_2) << int(QSsl::TlsV1_2);
    QTest::newRow("plain HTTP") << false << int(QSsl::TlsV1_2OrLater) << int(QSsl::UnknownProtocol);
}

void TestFakePlatformServer::negotiatedTlsVersionIsRecorded()
{
    QFETCH(bool, https);
    QFETCH(int, clientProtocol);
    QFETCH(int, recorded);
    FakePlatformServer server(https ? FakePlatformServer::Transport::Https : FakePlatformServer::Transport::Http);
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/tls"), ScriptedResponse::bytes("ok", "text/plain"));
    QNetworkRequest request = trustedRequest(server, QStringLiteral("/tls"));
    // sslConfiguration() returns a copy, so the changed one has to be set on the request again.
    // Starting from the request's own keeps the generated CA, without which the handshake would
    // fail whatever the version.
    QSslConfiguration configuration = request.sslConfiguration();
    configuration.setProtocol(QSsl::SslProtocol(clientProtocol));
    request.setSslConfiguration(configuration);
    QNetworkAccessManager nam;
    const Fetched reply = fetch(nam, request);
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(int(server.lastRequest().tlsProtocol), recorded);
}

void TestFakePlatformServer::redirectIsFollowedOrReported()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/old"), ScriptedResponse::redirect("/new"));
    server.setResponse("GET", QStringLiteral("/new"), ScriptedResponse::bytes("moved here", "text/plain"));
    // Points at this server's own port with the scheme changed to http, so scheme and nothing else
    // makes the target less secure than the request.
    server.setResponse("GET", QStringLiteral("/to-http"),
                       ScriptedResponse::redirect("http://127.0.0.1:" + QByteArray::number(server.port()) + "/new"));

    QNetworkAccessManager nam;
    QNetworkRequest follow = trustedRequest(server, QStringLiteral("/old"));
    // This policy follows a redirect unless it leads from https to http. The first request stays
    // on https and is followed; the last one in this test is refused by the same setting.
    follow.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const Fetched followed = fetch(nam, follow);
    QCOMPARE(followed.error, QNetworkReply::NoError);
    QCOMPARE(followed.body, QByteArray("moved here"));
    QCOMPARE(followed.finalUrl.path(), QStringLiteral("/new"));
    // Qt 6.8's client at times sends the redirected request twice on one
    // connection before following; the fake records what really arrived.
    QVERIFY(server.requestCount(QStringLiteral("/old")) >= 1);
    QCOMPARE(server.requestCount(QStringLiteral("/new")), 1);

    QNetworkRequest manual = trustedRequest(server, QStringLiteral("/old"));
    manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // With the manual policy the client stops at the redirect, so the 302 and its Location are
    // visible exactly as the server sent them, with the path still relative.
    const Fetched reported = fetch(nam, manual);
    QCOMPARE(reported.status, 302);
    QCOMPARE(reported.header("Location"), QByteArray("/new"));

    // A downgrade to http is refused by a no-less-safe client.
    QNetworkRequest downgrade = trustedRequest(server, QStringLiteral("/to-http"));
    downgrade.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Compared before and after, since /new was already requested once above. An unchanged count
    // shows that the client refused before sending anything to the target.
    const int newBefore = server.requestCount(QStringLiteral("/new"));
    const Fetched refused = fetch(nam, downgrade);
    QCOMPARE(refused.error, QNetworkReply::InsecureRedirectError);
    QCOMPARE(server.requestCount(QStringLiteral("/new")), newBefore);
}

void TestFakePlatformServer::headAnswersWithoutBodyAndKeepsTheConnectionUsable()
{
    FakePlatformServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    const QByteArray body(12345, 'p');
    // The empty method lets one route answer both the HEAD and the GET below.
    server.setResponse("", QStringLiteral("/PowerKestrafen.zip"), ScriptedResponse::bytes(body, "application/zip"));
    QNetworkAccessManager nam;
    const Fetched head = fetch(nam, trustedRequest(server, QStringLiteral("/PowerKestrafen.zip")), "HEAD");
    QCOMPARE(head.error, QNetworkReply::NoError);
    QCOMPARE(head.status, 200);
    // The length is that of the body a GET would receive, although none is sent here, as HTTP
    // allows for HEAD.
    QCOMPARE(head.header("Content-Length"), QByteArray("12345"));
    QVERIFY(head.body.isEmpty());
    QCOMPARE(server.lastRequest().method, QByteArray("HEAD"));

    // Were the body sent after all, this request would read it as its reply.
    const Fetched get = fetch(nam, trustedRequest(server, QStringLiteral("/PowerKestrafen.zip")));
    QCOMPARE(get.error, QNetworkReply::NoError);
    QCOMPARE(get.body, body);
}

// HTTP/2 is used when both sides agree during the TLS handshake, so the choice belongs to a
// connection and not to a single request. The server allows it here, and the client's attribute
// then decides between the two cases.
void TestFakePlatformServer::http2CanBeOffered()
{
    FakePlatformServer server;
    server.setHttp2Allowed(true);
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/h2"), ScriptedResponse::bytes("two", "text/plain"));
    QNetworkAccessManager nam;

    QNetworkRequest allowed = trustedRequest(server, QStringLiteral("/h2"));
    allowed.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    const Fetched viaHttp2 = fetch(nam, allowed);
    QCOMPARE(viaHttp2.body, QByteArray("two"));
    QVERIFY(server.lastRequest().http2);

    // A second manager has no open connections. The first one still holds an HTTP/2 connection to
    // this server, and a fresh handshake is what lets the refusal take effect without depending on
    // how that one is reused.
    QNetworkAccessManager nam2;
    QNetworkRequest refused = trustedRequest(server, QStringLiteral("/h2"));
    refused.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const Fetched viaHttp1 = fetch(nam2, refused);
    QCOMPARE(viaHttp1.body, QByteArray("two"));
    QVERIFY(!server.lastRequest().http2);
}

// Destroys the server while one reply waits on its delay and another is in the middle of its body.
// Both clients must then end with an error and not hang, and no timer of the destroyed server may
// fire into freed memory while the waits run the loop.
void TestFakePlatformServer::serverGoingAwayWithPendingRepliesIsSafe()
{
    QNetworkAccessManager nam;
    auto server = std::make_unique<FakePlatformServer>();
    QVERIFY2(server->listen(), qPrintable(server->errorString()));
    // Both replies last far longer than the steps before the reset: this one waits 5 s, and the
    // other needs 1000 pieces of 100 bytes at 50 ms, about 50 s. They are thus still pending when
    // the server goes.
    server->setResponse("GET", QStringLiteral("/held"), ScriptedResponse::status(200).withDelay(5000));
    server->setResponse("GET", QStringLiteral("/dripping"),
                        ScriptedResponse::bytes(QByteArray(100000, 'd')).withDrip(100, 50));
    QNetworkReply *held = nam.get(trustedRequest(*server, QStringLiteral("/held")));
    QNetworkReply *dripping = nam.get(trustedRequest(*server, QStringLiteral("/dripping")));
    QVERIFY(server->waitForRequests(2));
    QCOMPARE(server->pendingReplies(), 2);
    server.reset();

    QSignalSpy heldDone(held, &QNetworkReply::finished);
    QSignalSpy drippingDone(dripping, &QNetworkReply::finished);
    // The spies are attached after the reset, so a finish delivered earlier would not be counted;
    // isFinished() covers that case.
    QVERIFY(heldDone.wait(TestSupport::kEventWaitMs) || held->isFinished());
    // The loop that ran for the first reply may have finished this one as well. The count is
    // checked first, because waiting for a signal that has already come would use up the whole
    // time and then fail.
    QVERIFY(drippingDone.count() > 0 || drippingDone.wait(TestSupport::kEventWaitMs) || dripping->isFinished());
    QVERIFY(held->error() != QNetworkReply::NoError);
    QVERIFY(dripping->error() != QNetworkReply::NoError);
    delete held;
    delete dripping;
}

void TestFakePlatformServer::earlierClientsAreNotReadAfterAReset_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("taken");      // the server took the connection before the reset
    QTest::addColumn<bool>("keepRoutes"); // forgetEarlierClients() rather than resetForTest()
    // No row combines https with a connection not yet taken: the client counts as connected there
    // once it is encrypted, and that needs the server's half of the handshake.
    QTest::newRow("https, connection in use") << true << true << false;
    QTest::newRow("http, connection in use, routes kept") << false << true << true;
    // Over plain HTTP a whole request can wait in the listener's queue.
    QTest::newRow("http, connection not yet taken") << false << false << false;
}

// Leaves a request on the wire that the server has not read, resets the server, and checks that
// this request is neither answered nor recorded. Raw sockets are used because the test must
// control exactly when bytes are written and when the server's event loop gets to run.
void TestFakePlatformServer::earlierClientsAreNotReadAfterAReset()
{
    QFETCH(bool, https);
    QFETCH(bool, taken);
    QFETCH(bool, keepRoutes);
    FakePlatformServer server(https ? FakePlatformServer::Transport::Https : FakePlatformServer::Transport::Http);
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    server.setResponse("GET", QStringLiteral("/first"), ScriptedResponse::bytes("first", "text/plain"));
    server.setResponse("GET", QStringLiteral("/late"), ScriptedResponse::bytes("late", "text/plain"));
    // The smallest complete HTTP/1.1 request: a Host header and the empty line that ends the
    // headers. Being complete, it would be answered if the server ever read it.
    const auto request = [](const QByteArray &path) {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    };

    // An earlier test's client on one connection.
    QSslSocket client;
    // One QSslSocket serves both transports, since it acts as a plain TCP socket until encryption
    // is started. The encrypted wait runs the event loop, because the server has to do its part of
    // the handshake.
    if (https) {
        client.setSslConfiguration(server.clientSslConfiguration());
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(QTest::qWaitFor([&] { return client.isEncrypted(); }, TestSupport::kEventWaitMs));
    } else {
        // The operating system completes the TCP connection in the listener's queue, so the client
        // can be connected before the server has accepted it. That is the state the row with
        // `taken` false needs.
        client.connectToHost(QHostAddress::LocalHost, server.port());
        // Waits on the client's side only: the server's loop does not run.
        QVERIFY(client.waitForConnected(TestSupport::kEventWaitMs));
    }
    if (taken) {
        client.write(request("/first"));
        QByteArray answer;
        // The answer may arrive in several parts, so it is collected until it ends with the
        // scripted body. After this the server has accepted the connection and served one request
        // on it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += client.readAll();
                return answer.endsWith("first");
            },
            TestSupport::kEventWaitMs));
    }
    // What it sent last before it went: written, not yet read by the server.
    client.write(request("/late"));
    // Blocks on this socket alone and does not run the event loop, so the bytes leave the client
    // while the server has no chance to read them. A wait that ran the loop would let the server
    // answer /late and defeat the test.
    QVERIFY(client.waitForBytesWritten(TestSupport::kEventWaitMs));

    if (keepRoutes)
        server.forgetEarlierClients();
    else
        server.resetForTest();
    // The rows that were served /first had one request on record, so the reset must clear the
    // record as well as the connections.
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(server.pendingReplies(), 0);

    // The client finds its connection ended with no answer: the request was
    // never read.
    QVERIFY(QTest::qWaitFor(
        [&] { return client.state() == QAbstractSocket::UnconnectedState || client.bytesAvailable() > 0; },
        TestSupport::kEventWaitMs));
    QCOMPARE(client.readAll(), QByteArray());
    // The wait above also ends when bytes arrive, so that a wrong answer fails at once. Both
    // checks are needed: nothing received, and the connection closed.
    QCOMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(server.requestCount(), 0);

    // A new client is served as scripted from here on, and only it is counted.
    QNetworkAccessManager nam;
    const Fetched next = fetch(nam, trustedRequest(server, QStringLiteral("/first")));
    // forgetEarlierClients() drops connections and records but keeps the routes, so /first still
    // gives 200. resetForTest() clears the routes too, and the same path gives 404.
    QCOMPARE(next.status, keepRoutes ? 200 : 404);
    // By now the loop has run for a full request, so a late read of the old client's /late would
    // have been counted here as a second one.
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(server.lastRequest().path, QStringLiteral("/first"));
}

// Runs the tests under a QCoreApplication, which gives the event loop that sockets and timers need
// without requiring a display.
QTEST_GUILESS_MAIN(TestFakePlatformServer)
#include "tst_fakeplatformserver.moc"
