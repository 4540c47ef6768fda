// The Lumvex local server with real sockets on 127.0.0.1: routing, files,
// traversal, tokens, local-network mode and usage reports.
#include "servers/lumvexlocalserver.h"
#include "tests/lumvex/lumvextestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/testsupport.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <memory>
#include <vector>

using namespace LumvexTest;

namespace {

// The outcome of one request as the client saw it. The defaults describe a connection closed in
// silence, so tests for refused requests can compare status with 0 and answered with false without
// a special case.
struct Response
{
    // Closed without a single byte: refused before any answer.
    bool answered = false;
    // Stays 0 when no complete head arrived, and also when the second word of the status line is
    // not a number.
    int status = 0;
    // Status line and header lines, without the blank line that ends them. Empty if that blank
    // line never came, even when some bytes were received.
    QByteArray head;
    QByteArray body;

    // Looks a header up without regard to case and returns the first match, so a repeated header
    // shows only its first value. A missing header and an empty one both come back empty. The
    // tests rely on this: a missing Content-Length converts to 0, which equals the size of an
    // empty body.
    QByteArray header(const QByteArray &name) const
    {
        // Splitting at the line feed leaves a carriage return at the end of each line, and
        // trimmed() removes it from the value.
        for (const QByteArray &line : head.split('\n')) {
            // The first colon ends the name, so values holding colons, such as addresses with a
            // port, stay whole. The status line has no colon before its text in the usual form and
            // is passed over.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    // A body that is not JSON gives an empty object, and a field read from that is false or empty.
    // A test expecting false therefore also passes when the field is absent.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Sends raw bytes and reads until the server closes, running the event loop
// so the server in this thread can answer. A second loopback address stands
// for another host of the network.
Response exchange(quint16 port, const QByteArray &request, bool fromOtherHost = false)
{
    // The exchange is driven by signals because server and client share one thread: a blocking
    // wait on this socket would keep the server from running at all.
    QTcpSocket socket;
    // Binding before connecting fixes the source address the server sees. Without it the system
    // picks the ordinary loopback address and the request counts as local.
    if (fromOtherHost)
        socket.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    QByteArray data;
    bool closed = false;
    // The request is captured by reference, which holds because the caller's bytes outlive the
    // wait below. Nothing is written before the connection stands.
    QObject::connect(&socket, &QTcpSocket::connected, [&socket, &request] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&socket, &data] { data += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&closed] { closed = true; });
    // A failed connection attempt reports an error and never a disconnect, so without this handler
    // such a case would wait for the whole timeout.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&closed] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A timeout only warns. The function goes on with whatever arrived, and the caller's checks
    // decide whether that is a failure.
    if (!QTest::qWaitFor([&closed] { return closed; }, TestSupport::kEventWaitMs))
        qWarning("the server kept the connection open");
    // Takes in bytes that were still buffered when the wait ended. The answered flag must be set
    // after this, or a short answer could be mistaken for silence.
    data += socket.readAll();
    Response response;
    response.answered = !data.isEmpty();
    // The first blank line ends the head. A later one belongs to the body, so file contents may
    // hold the same four bytes.
    const qsizetype split = data.indexOf("\r\n\r\n");
    if (split < 0)
        return response;
    // From here the head is complete. For a head starting "HTTP/1.1 200 OK", splitting at spaces
    // gives "200" at index 1; value() returns an empty item instead of failing if there is no
    // second word.
    response.head = data.left(split);
    // The 4 skips the two line ends that separate head and body, so a body of the same bytes as
    // the served file compares equal.
    response.body = data.mid(split + 4);
    response.status = response.head.split(' ').value(1).toInt();
    return response;
}

Response get(quint16 port, const QByteArray &target, bool fromOtherHost = false, const QByteArray &extra = {})
{
    // The target goes in as it is, without encoding, and extra must consist of whole header lines,
    // each with its own line end, since the closing blank line follows directly. The Host is the
    // loopback name even when the request comes from the second address.
    return exchange(port, "GET " + target + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n" + extra
                        + "\r\n",
                    fromOtherHost);
}

// A raw request with PORT standing for the server's port.
Response exchangeOn(quint16 port, QByteArray request, bool fromOtherHost = false)
{
    // Each occurrence is replaced, in the request line, in headers and in a body alike. The port
    // is known only once the server listens, which is why data rows cannot hold it. The copy taken
    // by value leaves the caller's row unchanged.
    request.replace("PORT", QByteArray::number(port));
    return exchange(port, request, fromOtherHost);
}

// Runs the event loop until the condition holds, without the pauses of
// QTest::qWaitFor, for tests that wait on many small steps.
template<typename Condition>
bool spinUntil(Condition condition, int timeoutMs = TestSupport::kEventWaitMs)
{
    // The condition is tested before the first pass and again after each one, so a state reached
    // during the last pass before the deadline still counts as success.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Handles what is pending, for at most about 5 ms, and returns at once if there is
        // nothing. The loop therefore keeps the processor busy in exchange for reacting without
        // delay.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Written in capitals on purpose of the usage test, which expects the signal to carry the
// lower-case form. The third group starts with 4, which marks a version 4 UUID.
const QByteArray kUsageId = "6F1C2B9A-3D4E-4F50-8A61-72B3C4D5E6F7";
// The same value as token() in the class below, as bytes for building requests. Both must stay
// equal, or the servers would register one token while the requests carry another.
const QByteArray kToken = "1700000000." + QByteArray(64, 'a');

// The target with the access token the tests register.
QByteArray tokened(const QByteArray &target)
{
    // Joins with an ampersand if the target already has a query: "/index.html" gets
    // "?auth_token=", while "/index.html?bundle_id=Private" gets "&auth_token=". A second question
    // mark would become part of the previous value.
    return target + (target.contains('?') ? "&" : "?") + "auth_token=" + kToken;
}

// Expects the log line of one refused request.
void expectRefusalLogged()
{
    // Must run before the request is sent. Qt Test fails the test if the announced message never
    // comes, so this is an expectation and not merely a way to keep the output quiet. It covers
    // one message for each call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Lumvex server: refused ")));
}

} // namespace

// Each test starts its own server on a free choice of port over one shared folder tree, registers
// a token where it needs one, and judges the answer from the client's side. Tests that add files
// give them names of their own, so the tree set up at the start stays valid for the others.
class TestLumvexServer : public QObject
{
    Q_OBJECT

private:
    // The folder handed to the server as its root. It lies one level below the temporary folder,
    // which leaves room for a sibling path that has no runtime shell.
    QString root() const { return m_dir.filePath(QStringLiteral("LumvexTarsenn")); }
    // Where an application's folder lies in the served tree; the part after the root is also the
    // path used in requests, such as "/abdata/Shared/".
    QString app(const QString &name) const { return QDir(root()).filePath(QStringLiteral("abdata/") + name); }
    // The text form of kToken, for addToken(). Ten digits, a dot and 64 letters make 75
    // characters.
    QString token() const { return QStringLiteral("1700000000.") + QString(64, QLatin1Char('a')); }

    QTemporaryDir m_dir;
    // A separate tree, so a link pointing here really leaves the served root. Both folders are
    // deleted with the test object.
    QTemporaryDir m_outside;

private slots:
    // Runs once before the other tests and builds the files they share. Qt Test runs none of them
    // if a check here fails, so later tests need not ask whether a file exists.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writeRuntimeShell(root()));
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral("lan-index.html")), "<p>lan</p>"));
        // Holds another token than the one the tests register. The requests for it expect a
        // refusal even with a valid token.
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral(".auth_token")), "{\"token\":\"secret\"}"));
        QVERIFY(writeApplication(app(QStringLiteral("Shared"))));
        QVERIFY(writeApplication(app(QStringLiteral("Private"))));
        // The length is given because the bytes are data and not text: three escaped bytes and
        // "rest" make 7. They begin like a gzip stream but are not a complete one, so an attempt
        // to unpack them would fail.
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral("Build/data.unityweb")), QByteArray("\x1f\x8b\x08rest", 7)));
        // Same ending as the file above but without the gzip start, so the two together show that
        // the content decides the encoding header, not the name.
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral("Build/plain.unityweb")), "not gzip"));
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral("Build/code.wasm")), "wasm"));
        QVERIFY(writeFile(m_outside.filePath(QStringLiteral("secret.txt")), "outside"));
        // A link to a whole folder and, below, a link to a single file inside a shared
        // application. The two cover a link in the middle of a path and one at its end.
        QVERIFY(QFile::link(m_outside.path(), QDir(root()).filePath(QStringLiteral("outlink"))));
        QVERIFY(QFile::link(m_outside.filePath(QStringLiteral("secret.txt")),
                            QDir(app(QStringLiteral("Shared"))).filePath(QStringLiteral("outside.txt"))));
        // The name contains a literal percent sign. A request for "a%2541.js" decoded once gives
        // "a%41.js", this file; decoded twice it would give "aA.js", which does not exist.
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral("Build/a%41.js")), "percent"));
        QVERIFY(writeFile(QDir(root()).filePath(QStringLiteral("Build/x^2|y.js")), "caret"));
        // A named pipe with an ordinary file ending. Opening one for reading normally blocks until
        // a writer appears, and in the server's thread that would stop all other connections too.
        QCOMPARE(::mkfifo(QFile::encodeName(QDir(root()).filePath(QStringLiteral("Build/pipe.js"))).constData(), 0600), 0);
    }

    void refusesToStartWithoutRuntimeShell()
    {
        // The folder named here is never created, so the start has to fail before listening. The
        // message is compared in full, since it is what the caller gets to show.
        LumvexLocalServer server;
        QString error;
        QVERIFY(!server.startLocal(m_dir.filePath(QStringLiteral("empty")), &error));
        QCOMPARE(error, QStringLiteral("Lumvex WebGL 运行外壳缺失（LumvexTarsenn/index.html）"));
        QVERIFY(!server.tcpServer().isListening());
    }

    void answersRoutesOfTheLocalBrowser_data()
    {
        // The order of the columns is the order in which each row below supplies its values, and
        // the names must match those fetched in the test.
        QTest::addColumn<QByteArray>("request"); // PORT and TOKEN stand for the server's port and a valid token
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("bodyStart");
        // Completes a request line and ends the head, so a row only has to supply method and
        // target.
        const QByteArray host = " HTTP/1.1\r\nHost: localhost:PORT\r\n\r\n";
        const QByteArray notValid = QStringLiteral("Lumvex 访问令牌无效或已过期，请从启动器重新打开应用").toUtf8();
        QTest::newRow("shell at the root") << "GET /?auth_token=TOKEN" + host << 200
                                           << QByteArray("text/html; charset=utf-8") << QByteArray("<!doctype html>");
        // The method is matched without regard to case; the cookie check in the test allows for
        // this by comparing in capitals.
        QTest::newRow("lower-case method") << "get /index.html?auth_token=TOKEN" + host << 200
                                           << QByteArray("text/html; charset=utf-8") << QByteArray("<!doctype");
        // The cookie alone is enough. The page's own requests for scripts and data carry no token
        // in their address and depend on this.
        QTest::newRow("token as a cookie")
            << QByteArray("GET /index.html HTTP/1.1\r\nHost: localhost:PORT\r\nCookie: lumvex_lan_token=TOKEN\r\n\r\n")
            << 200 << QByteArray("text/html; charset=utf-8") << QByteArray("<!doctype");
        QTest::newRow("head refused") << "HEAD /?auth_token=TOKEN" + host << 405 << QByteArray("text/plain")
                                      << QByteArray("Method not allowed");
        QTest::newRow("post refused") << "POST /api/heartbeat?auth_token=TOKEN" + host << 405
                                      << QByteArray("text/plain") << QByteArray("Method not allowed");
        // Needs no token and has an empty body. The same method with a foreign Origin is closed in
        // silence, as the test of addressed requests shows.
        QTest::newRow("options") << "OPTIONS /x" + host << 200 << QByteArray("text/plain") << QByteArray();
        QTest::newRow("bad request line") << QByteArray("HELLO\r\nHost: localhost:PORT\r\n\r\n") << 400
                                          << QByteArray("text/plain") << QByteArray("Bad request");
        // A path that climbs above the root is told apart from one that is merely absent: 403
        // here, 404 for names inside the root that do not exist.
        QTest::newRow("dot segments out") << "GET /../../etc/passwd?auth_token=TOKEN" + host << 403
                                          << QByteArray("text/plain") << QByteArray("Forbidden");
        // The same climb with the dots encoded. Checking for dot segments before decoding would
        // let this one through.
        QTest::newRow("encoded dots out") << "GET /%2e%2e/%2e%2e/etc/passwd?auth_token=TOKEN" + host << 403
                                          << QByteArray("text/plain") << QByteArray("Forbidden");
        // Decoded once: folders named "%2e%2e", which are not there.
        QTest::newRow("double encoded dots out")
            << "GET /abdata/%252e%252e/%252e%252e/%252e%252e/etc/passwd?auth_token=TOKEN" + host << 404
            << QByteArray("text/plain") << QByteArray("404 - File Not Found");
        QTest::newRow("file name with a percent sign") << "GET /Build/a%2541.js?auth_token=TOKEN" + host << 200
                                                       << QByteArray("application/javascript") << QByteArray("percent");
        QTest::newRow("file name with characters a browser leaves as they are")
            << "GET /Build/x^2|y.js?auth_token=TOKEN" + host << 200 << QByteArray("application/javascript")
            << QByteArray("caret");
        QTest::newRow("encoded slash and dots out") << "GET /abdata/..%2f..%2f..%2fetc/passwd?auth_token=TOKEN" + host
                                                    << 403 << QByteArray("text/plain") << QByteArray("Forbidden");
        // These bytes are an overlong UTF-8 form of a dot, which the standard forbids. They must
        // not turn into dots; what remains is a strange name that does not exist, hence 404 and
        // not 403.
        QTest::newRow("overlong dots") << "GET /%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd?auth_token=TOKEN" + host << 404
                                       << QByteArray("text/plain") << QByteArray("404");
        // System calls end a path at a NUL, so the file opened would be index.html while the
        // ending seen by the server would be ".png". The request is rejected as malformed before
        // it becomes a path.
        QTest::newRow("NUL in the path") << "GET /index.html%00.png?auth_token=TOKEN" + host << 400
                                         << QByteArray("text/plain") << QByteArray("Bad request");
        QTest::newRow("backslash in the path") << "GET /abdata%5c..%5c..%5cetc%5cpasswd?auth_token=TOKEN" + host << 400
                                               << QByteArray("text/plain") << QByteArray("Bad request");
        // The Host that was checked names the server; a target in absolute
        // form would name another one.
        QTest::newRow("absolute form naming another server")
            << "GET http://evil.example:PORT/abdata/Private/scene.ostrelabc?auth_token=TOKEN" + host << 400
            << QByteArray("text/plain") << QByteArray("Bad request");
        QTest::newRow("absolute form naming this server")
            << "GET http://localhost:PORT/abdata/Private/scene.ostrelabc?auth_token=TOKEN" + host << 400
            << QByteArray("text/plain") << QByteArray("Bad request");
        QTest::newRow("authority form") << "GET //evil.example/abdata/Private/scene.ostrelabc?auth_token=TOKEN" + host
                                        << 400 << QByteArray("text/plain") << QByteArray("Bad request");
        // Answered like a missing file. The test would run into its timeout if the server opened
        // the pipe and waited on it.
        QTest::newRow("pipe") << "GET /Build/pipe.js?auth_token=TOKEN" + host << 404 << QByteArray("text/plain")
                              << QByteArray("404");
        // The token is valid and the link lies inside an application, yet what it points to is
        // outside, and that decides.
        QTest::newRow("link inside an application") << "GET /abdata/Shared/outside.txt?auth_token=TOKEN" + host << 403
                                                    << QByteArray("text/plain") << QByteArray("Forbidden");
        QTest::newRow("link leading out") << "GET /outlink/secret.txt?auth_token=TOKEN" + host << 403
                                          << QByteArray("text/plain") << QByteArray("Forbidden");
        QTest::newRow("token file") << "GET /.auth_token?auth_token=TOKEN" + host << 403 << QByteArray("text/plain")
                                    << QByteArray("Forbidden");
        // A folder has no listing and is answered exactly like a missing file.
        QTest::newRow("folder") << "GET /abdata?auth_token=TOKEN" + host << 404 << QByteArray("text/plain")
                                << QByteArray("404 - File Not Found");
        QTest::newRow("unknown api") << "GET /api/other?auth_token=TOKEN" + host << 404 << QByteArray("text/plain")
                                     << QByteArray("404");
        QTest::newRow("liveness") << "GET /api/heartbeat?auth_token=TOKEN" + host << 200
                                  << QByteArray("application/json; charset=utf-8") << QByteArray("{\"app\":\"Tarsenn\"");
        QTest::newRow("wasm") << "GET /Build/code.wasm?auth_token=TOKEN" + host << 200 << QByteArray("application/wasm")
                              << QByteArray("wasm");
        // Local clients with a token reach this application although it is not shared; sharing
        // limits only other hosts.
        QTest::newRow("bundle") << "GET /abdata/Private/scene.ostrelabc?auth_token=TOKEN" + host << 200
                                << QByteArray("application/octet-stream") << QByteArray("bbbb");
        // Any page in this computer's browser, or any program, could
        // otherwise read the applications' files.
        QTest::newRow("shell without token") << "GET /" + host << 401 << QByteArray("text/plain; charset=utf-8")
                                             << notValid;
        QTest::newRow("bundle without token") << "GET /abdata/Private/scene.ostrelabc" + host << 401
                                              << QByteArray("text/plain; charset=utf-8") << notValid;
        // Has the same shape and length as the valid token. It is refused because it was never
        // registered, not because it is malformed.
        QTest::newRow("bundle with a wrong token")
            << "GET /abdata/Private/scene.ostrelabc?auth_token=1700000000." + QByteArray(64, 'b') + host << 401
            << QByteArray("text/plain; charset=utf-8") << notValid;
        QTest::newRow("loader without token") << "GET /Build/Lumvex.loader.js" + host << 401
                                              << QByteArray("text/plain; charset=utf-8") << notValid;
        QTest::newRow("liveness without token") << "GET /api/heartbeat" + host << 401
                                                << QByteArray("text/plain; charset=utf-8") << notValid;
        // The API answers with JSON where files answer with text, so a page can read the reason.
        // The prefix includes the key, which pins it as the first one in the object.
        QTest::newRow("token check without token")
            << "GET /api/verify-auth" + host << 401 << QByteArray("application/json; charset=utf-8")
            << QByteArray("{\"message\":\"") + QStringLiteral("认证失败：无效或已过期的令牌").toUtf8();
        // Being on this computer does not replace the token. The identifier is a valid one, so
        // only the missing token can explain the refusal.
        QTest::newRow("usage without token from loopback")
            << "GET /api/usage/heartbeat?usage_session_id=" + kUsageId + host << 401
            << QByteArray("application/json; charset=utf-8") << QByteArray("{\"accepted\":false");
    }
    void answersRoutesOfTheLocalBrowser()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bodyStart);
        LumvexLocalServer server;
        QString error;
        // A fresh server for each row, so no token or connection of one row can affect the next.
        QVERIFY2(server.startLocal(root(), &error), qPrintable(error));
        // The local mode must be reachable from this computer alone, which the listening address
        // guarantees independently of the token.
        QCOMPARE(server.tcpServer().serverAddress(), QHostAddress(QHostAddress::LocalHost));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        // Must precede both the request and the cookie check at the end, which looks for the real
        // token in this text. That check expects a cookie for 403 and 404 answers as well, since
        // the token was valid there, but none for 400, where the request was rejected before the
        // token mattered.
        request.replace("TOKEN", kToken);
        const Response response = exchangeOn(server.tcpServer().serverPort(), request);
        QCOMPARE(response.status, status);
        QCOMPARE(response.header("Content-Type"), contentType);
        // The body was read until the connection closed, so equality proves that neither too few
        // nor too many bytes followed the head.
        QCOMPARE(response.header("Content-Length").toLongLong(), response.body.size());
        // A prefix is enough to tell the answers apart and leaves the rest of the page or message
        // free to change. On failure the real body is printed.
        QVERIFY2(response.body.startsWith(bodyStart), response.body.constData());
        // No answer lets pages of other origins read it.
        QVERIFY(response.header("Access-Control-Allow-Origin").isEmpty());
        QVERIFY(response.header("Access-Control-Allow-Methods").isEmpty());
        // The token in a page's address never goes to another site as its Referer.
        QCOMPARE(response.header("Referrer-Policy"), QByteArray("same-origin"));
        // A valid token on a GET becomes the page's cookie; nothing else sets one.
        QCOMPARE(!response.header("Set-Cookie").isEmpty(),
                 request.toUpper().startsWith("GET ") && request.contains(kToken) && status != 400);
    }

    // Everyone logged in beside the player reaches 127.0.0.1, and the token
    // travels in the address the browser was given. A program of another user
    // gets nothing, token or not.
    void anotherUserOfThisComputerGetsNothing()
    {
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        const QString port = QString::number(server.tcpServer().serverPort());
        // Set by the helper when it cannot change the user; the result is then meaningless and the
        // test is skipped instead of failing.
        bool skipped = false;
        // Announced before the helper runs, because the refusal happens while it waits. The
        // request itself is well formed and carries a valid token, so the user is the only ground
        // for refusing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused a connection of another user")));
        // The line ends are doubly escaped, so the argument holds backslash sequences and not real
        // line breaks, which makes it a single printable argument for the helper.
        const QByteArray answer = TestSupport::runAsOtherUser(
            {QStringLiteral("http"), port,
             QStringLiteral("GET /abdata/Private/scene.ostrelabc?auth_token=%1 HTTP/1.1\\r\\nHost: localhost:%2"
                            "\\r\\n\\r\\n")
                 .arg(token(), port)},
            &skipped);
        if (skipped)
            QSKIP("becoming another user needs root (CI and ./dev.sh run as root)");
        // The exact word means that the other program saw its connection end without an answer,
        // not even an error page.
        QCOMPARE(answer, QByteArray("closed"));
        // This user's browser is answered as before.
        QCOMPARE(get(server.tcpServer().serverPort(), tokened("/abdata/Private/scene.ostrelabc")).status, 200);
    }

    // Another program swaps an application's folder for a link to an outside
    // folder and back, again and again, while the page loads the file: no
    // answer ever carries the outside file.
    void folderSwappedForALinkIsNeverFollowed()
    {
        // Three names in one folder, so each rename below stays on one file system and replaces
        // the name in a single step.
        const QString folder = app(QStringLiteral("Flip"));
        const QString aside = app(QStringLiteral("Flip-real"));
        const QString link = app(QStringLiteral("Flip-link"));
        // The file has the same name as the one outside. The request path then resolves in both
        // states of the swap, and the body alone tells which file was read.
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("secret.txt")), "inside"));
        QVERIFY(QFile::link(m_outside.path(), link));
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));

        // Read by the second thread while this one sets it, so it has to be atomic.
        std::atomic<bool> stop{false};
        // The thread uses locals by reference and has to be joined before they go away. For that
        // reason no check that can return early stands between here and the join; leaving with the
        // thread still running would end the whole program.
        std::thread swapper([&] {
            // The names are converted once, outside the loop, to keep the swaps as fast as
            // possible and the window for a mix-up frequent.
            const QByteArray f = QFile::encodeName(folder), a = QFile::encodeName(aside), l = QFile::encodeName(link);
            // One round: the real folder steps aside, the link takes its name, the link goes back,
            // the folder returns. Between the second and third step the path leads outside;
            // between the others it is missing or real. The flag is read only between rounds, so
            // the real folder is in place at the end.
            while (!stop.load()) {
                ::rename(f.constData(), a.constData());
                ::rename(l.constData(), f.constData());
                ::rename(f.constData(), l.constData());
                ::rename(a.constData(), f.constData());
            }
        });
        int inside = 0, outside = 0;
        // The outcome depends on timing, so many requests are made to meet the swap at different
        // moments, including between the server's check of a path and its opening of the file.
        for (int i = 0; i < 600; ++i) {
            const Response response =
                get(server.tcpServer().serverPort(), tokened("/abdata/Flip/secret.txt"));
            // Answers that are neither text, such as a 404 while the name is absent, count for
            // neither side.
            inside += response.body == "inside";
            outside += response.body == "outside";
        }
        stop.store(true);
        swapper.join();
        qInfo("%d answers with the file inside, %d with the outside file", inside, outside);
        QCOMPARE(outside, 0);
        // Without this a server that refused everything would pass as well.
        QVERIFY(inside > 0);
    }

    void passesCompressedBuildsThrough()
    {
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        // The body must arrive byte for byte as stored. The header tells the browser to unpack it,
        // so unpacking on the server too would break the page.
        const Response gz = get(server.tcpServer().serverPort(), tokened("/Build/data.unityweb"));
        QCOMPARE(gz.header("Content-Encoding"), QByteArray("gzip"));
        QCOMPARE(gz.body, QByteArray("\x1f\x8b\x08rest", 7));
        // Announcing gzip for this one would make a browser reject the file, since its bytes are
        // plain.
        const Response plain = get(server.tcpServer().serverPort(), tokened("/Build/plain.unityweb"));
        QVERIFY(plain.header("Content-Encoding").isEmpty());
        QCOMPARE(plain.header("Content-Type"), QByteArray("application/octet-stream"));
    }

    void streamsLargeFilesWhole()
    {
        // The odd 123 bytes make the last piece shorter than the rest, whatever power of two the
        // server reads at a time.
        QByteArray big(5 * 1024 * 1024 + 123, 'x');
        // Each block of 4096 bytes starts with its own number, so lost, doubled or swapped blocks
        // change the content. The file has 1280 full blocks and a partial one, 1281 marks; the
        // number is cut to one byte and repeats after 256 blocks, or 1 MiB.
        for (int i = 0; i < big.size(); i += 4096)
            big[i] = char(i / 4096);
        QVERIFY(writeFile(QDir(app(QStringLiteral("Private"))).filePath(QStringLiteral("big.data")), big));
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        const Response response = get(server.tcpServer().serverPort(), tokened("/abdata/Private/big.data"));
        QCOMPARE(response.status, 200);
        // The sizes are compared first, so a cut-off answer is reported by its length before the
        // contents are looked at.
        QCOMPARE(response.body.size(), big.size());
        QVERIFY(response.body == big);
    }

    void refusesOversizedRequests()
    {
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        // One byte over the cap, and no blank line: the server never waits for
        // more, and ends the connection without a word, so a page of another
        // site that makes the browser send so long an address learns nothing.
        QByteArray request = "GET " + tokened("/index.html") + " HTTP/1.1\r\nX-Fill: ";
        // Fills up to exactly one byte past the limit. If 120 bytes are there already,
        // MaxRequestBytes + 1 - 120 letters are added. The text so far must be shorter than the
        // limit, or the count would be negative.
        request += QByteArray(LumvexLocalServer::MaxRequestBytes + 1 - request.size(), 'a');
        // The path appears in the log even though the head never ended, and the pattern continues
        // with a space after it, so the query does not follow directly.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Lumvex server: refused GET /index.html .*request head over the size cap")));
        const Response response = exchange(server.tcpServer().serverPort(), request);
        // The status would be 0 for a broken answer as well; this check demands that not a single
        // byte came back.
        QVERIFY(!response.answered);
    }

    void checksTokensOfOtherHosts_data()
    {
        // The servers of these rows run in local-network mode, and the third column decides which
        // of the two source addresses the request comes from.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("extraHeaders");
        QTest::addColumn<bool>("fromOtherHost");
        QTest::addColumn<int>("status");
        // The two differ in their letters but not in length or form.
        const QByteArray good = "1700000000." + QByteArray(64, 'a');
        const QByteArray wrong = "1700000000." + QByteArray(64, 'b');
        // Any page in this computer's browser could otherwise read the index
        // page and the token in it.
        QTest::newRow("loopback without token") << QByteArray("/") << QByteArray() << false << 401;
        QTest::newRow("loopback liveness without token") << QByteArray("/api/heartbeat") << QByteArray() << false << 401;
        QTest::newRow("loopback with token") << "/?auth_token=" + good << QByteArray() << false << 200;
        QTest::newRow("loopback with cookie") << QByteArray("/Build/Lumvex.loader.js")
                                              << "Cookie: lumvex_lan_token=" + good + "\r\n" << false << 200;
        // The local player may open applications that were not chosen for sharing; the row further
        // down makes the same request from another host and gets 403.
        QTest::newRow("loopback reaches applications not shared") << "/abdata/Private/scene.ostrelabc?auth_token=" + good
                                                                  << QByteArray() << false << 200;
        QTest::newRow("other host without token") << QByteArray("/") << QByteArray() << true << 401;
        QTest::newRow("other host with wrong token") << "/?auth_token=" + wrong << QByteArray() << true << 401;
        QTest::newRow("other host with token") << "/?auth_token=" + good << QByteArray() << true << 200;
        // The query may name the token in two ways, and both lead to the same check.
        QTest::newRow("token by second name") << "/?token=" + good << QByteArray() << true << 200;
        // A wrong token in the address is not rescued by a good cookie. Otherwise an expired link
        // would seem to work in one browser and fail in another.
        QTest::newRow("query wins over cookie") << "/?auth_token=" + wrong << "Cookie: lumvex_lan_token=" + good + "\r\n"
                                                << true << 401;
        // With the same cookie name sent twice the later value counts. The wrong one stands first
        // here, so taking the first would give 401.
        QTest::newRow("last cookie wins") << QByteArray("/")
                                          << "Cookie: lumvex_lan_token=" + wrong + "; lumvex_lan_token=" + good + "\r\n"
                                          << true << 200;
        // Also covers a header name in lower case and a foreign cookie in front of ours, which
        // must be skipped without losing the one after it.
        QTest::newRow("cookie") << QByteArray("/Build/code.wasm") << "cookie: a=b; lumvex_lan_token=" + good + "\r\n"
                                << true << 200;
        QTest::newRow("shared application") << "/abdata/Shared/scene.ostrelabc?auth_token=" + good << QByteArray()
                                            << true << 200;
        // The token is valid, so the answer is 403 and not 401: the client is known but this
        // folder was not offered to it.
        QTest::newRow("application not shared") << "/abdata/Private/scene.ostrelabc?auth_token=" + good
                                                << QByteArray() << true << 403;
        QTest::newRow("token file for another host") << "/.auth_token?auth_token=" + good << QByteArray() << true
                                                     << 403;
        QTest::newRow("verify without token") << QByteArray("/api/verify-auth") << QByteArray() << true << 401;
        QTest::newRow("verify with token") << "/api/verify-auth?auth_token=" + good << QByteArray() << true << 200;
    }
    void checksTokensOfOtherHosts()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, extraHeaders);
        QFETCH(bool, fromOtherHost);
        QFETCH(int, status);
        LumvexLocalServer server;
        // Replaces the decision of who counts as local. The second address is a loopback address
        // too, so it has to be declared foreign for this one machine to play both hosts.
        server.setLocalPeerTest([](const QHostAddress &peer) { return peer == QHostAddress(QHostAddress::LocalHost); });
        QString error;
        // Port 0 states no preference, and the real port is read back from the listening socket
        // afterwards.
        QVERIFY2(server.startLan(root(), 0, &error), qPrintable(error));
        QCOMPARE(server.tcpServer().serverAddress(), QHostAddress(QHostAddress::AnyIPv4));
        QVERIFY(server.isLanRunning());
        // Only this application is offered to other hosts. The private one exists beside it in the
        // same tree, so a 403 for it comes from the sharing list and not from a missing file.
        server.setSharedFolders({app(QStringLiteral("Shared"))});
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));

        const Response response = get(server.tcpServer().serverPort(), target, fromOtherHost, extraHeaders);
        QCOMPARE(response.status, status);
        // Pages get a readable text of their own for this mode, different from the one of the
        // local mode. API targets are left out because they answer with JSON.
        if (status == 401 && !target.startsWith("/api/"))
            QCOMPARE(QString::fromUtf8(response.body), QStringLiteral("Lumvex 局域网访问令牌无效或已过期"));
        if (target.startsWith("/api/verify-auth")) {
            // The flag in the body has to agree with the status, since a page may look at either.
            QCOMPARE(response.json().value("valid").toBool(), status == 200);
            QCOMPARE(response.json().value("message").toString(),
                     status == 200 ? QStringLiteral("认证成功") : QStringLiteral("认证失败：无效或已过期的令牌"));
        }
        // A browser that proved itself gets the token as a cookie for later
        // requests, one its scripts cannot read and other sites cannot send.
        const bool cookie = status != 401;
        // The cookie is compared as a whole, so a lost attribute fails the test. The 403 rows
        // expect it as well: the token was accepted there, only the target was not.
        QCOMPARE(response.header("Set-Cookie"),
                 cookie ? "lumvex_lan_token=" + token().toLatin1() + "; Path=/; HttpOnly; SameSite=Strict" : QByteArray());
        // Also covers the row that sends the good token in its cookie beside a wrong one in the
        // address: the refusal must not repeat it.
        if (status == 401)
            QVERIFY(!response.body.contains(token().toLatin1()));
    }

    void forgetsTokensThatExpiredOrWereDropped()
    {
        LumvexLocalServer server;
        // Makes the second loopback address a foreign host, as in the test above.
        server.setLocalPeerTest([](const QHostAddress &peer) { return peer == QHostAddress(QHostAddress::LocalHost); });
        QVERIFY(server.startLan(root(), 0, nullptr));
        const QByteArray target = "/index.html?auth_token=" + token().toLatin1();
        // Already past when it is added. Adding it is no error, but it must not open anything.
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(-1));
        QCOMPARE(get(server.tcpServer().serverPort(), target, true).status, 401);
        // Adding the same token again with a later time makes it valid, so the earlier, expired
        // entry must not stand in its way.
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(60));
        QCOMPARE(get(server.tcpServer().serverPort(), target, true).status, 200);

        // Stopping drops the tokens; the next start needs new ones.
        server.stop();
        // Both states have to be cleared: the socket no longer listens and the mode is no longer
        // reported as shared.
        QVERIFY(!server.tcpServer().isListening());
        QVERIFY(!server.isLanRunning());
        QVERIFY(server.startLan(root(), 0, nullptr));
        // The token had time left when the server stopped, so only the stop can have removed it.
        QCOMPARE(get(server.tcpServer().serverPort(), target, true).status, 401);
    }

    // A stored token stops working the moment it expires, without another
    // token being added (which is when expired ones are purged).
    void storedTokenExpiresAtItsTime_data()
    {
        // Each row moves the clock by secondsLater, while the token expires 600 seconds after the
        // start.
        QTest::addColumn<bool>("lan");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("status");
        const QByteArray file = "/abdata/Private/scene.ostrelabc?auth_token=" + kToken;
        const QByteArray usage = "/api/usage/heartbeat?usage_session_id=" + kUsageId + "&auth_token=" + kToken;
        QTest::newRow("file, a second before") << false << file << 599 << 200;
        // The moment of expiry itself still counts as valid, so 600 passes and 601 is the first
        // refusal. A change of the comparison by one shows up in one of these rows.
        QTest::newRow("file, at the expiry") << false << file << 600 << 200;
        QTest::newRow("file, a second after") << false << file << 601 << 401;
        QTest::newRow("file, a day after") << false << file << 86400 << 401;
        QTest::newRow("shared file, a second after") << true << file << 601 << 401;
        // Files, usage reports and the token check are all tried past the expiry, so none of them
        // may keep an older judgement of the token.
        QTest::newRow("usage report, a second after") << false << usage << 601 << 401;
        QTest::newRow("token check, a second after") << false << "/api/verify-auth?auth_token=" + kToken << 601 << 401;
        QTest::newRow("token check, before") << false << "/api/verify-auth?auth_token=" + kToken << 10 << 200;
    }
    void storedTokenExpiresAtItsTime()
    {
        QFETCH(bool, lan);
        QFETCH(QByteArray, target);
        QFETCH(int, secondsLater);
        QFETCH(int, status);
        // The server reads this variable through the function below, so moving it makes time pass
        // without waiting. It is declared before the server and therefore outlives it.
        QDateTime now = QDateTime::currentDateTimeUtc();
        LumvexLocalServer server;
        // Set before the token is added, so the expiry and later comparisons use the same clock.
        server.setClock([&now] { return now; });
        QVERIFY(lan ? server.startLan(root(), 0, nullptr) : server.startLocal(root(), nullptr));
        server.addToken(token(), now.addSecs(600));
        // The port is kept because the same running server is asked twice, before and after the
        // clock moves.
        const quint16 port = server.tcpServer().serverPort();
        // Valid when stored.
        QCOMPARE(get(port, tokened("/Build/code.wasm")).status, 200);

        // No addToken() call follows, so old tokens are not cleared out on the way and the
        // comparison at the request has to notice the expiry.
        now = now.addSecs(secondsLater);
        const Response response = get(port, target);
        QCOMPARE(response.status, status);
        if (status == 401)
            QVERIFY(response.header("Set-Cookie").isEmpty());
        // Reading the flag separately catches an answer whose status changed but whose body still
        // claims a valid token.
        if (target.startsWith("/api/verify-auth"))
            QCOMPARE(response.json().value("valid").toBool(), status == 200);
    }

    // The last two columns count the signals expected. Rejected identifiers expect none of either
    // kind.
    void reportsUsage_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("heartbeats");
        QTest::addColumn<int>("ends");
        // The encoded spaces have to be decoded before trimming. The identifier in the signal is
        // then the bare lower-case form, so one session is not counted twice because of its
        // spelling.
        QTest::newRow("heartbeat, id trimmed and lower-cased") << QByteArray("/api/usage/heartbeat")
                                                               << "%20" + kUsageId + "%20" << 200 << 1 << 0;
        QTest::newRow("end") << QByteArray("/api/usage/end") << kUsageId << 200 << 0 << 1;
        // Differs from the good identifier only in the digit that gives the UUID version, 6
        // instead of 4, so it is well formed and still refused.
        QTest::newRow("version 6 id") << QByteArray("/api/usage/heartbeat")
                                      << QByteArray("6f1c2b9a-3d4e-6f50-8a61-72b3c4d5e6f7") << 400 << 0 << 0;
        QTest::newRow("malformed id") << QByteArray("/api/usage/end") << QByteArray("not-a-uuid") << 400 << 0 << 0;
    }
    void reportsUsage()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, id);
        QFETCH(int, status);
        QFETCH(int, heartbeats);
        QFETCH(int, ends);
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(60));
        // The spies must exist before the request, since a signal emitted earlier would go unseen.
        QSignalSpy heartbeat(&server, &LumvexLocalServer::usageHeartbeat);
        QSignalSpy ended(&server, &LumvexLocalServer::usageEnded);
        // The identifier is placed in the query unchanged, so rows that need special characters
        // bring them already encoded.
        const Response response = get(server.tcpServer().serverPort(),
                                      path + "?auth_token=" + token().toLatin1() + "&usage_session_id=" + id);
        QCOMPARE(response.status, status);
        QCOMPARE(response.json().value("accepted").toBool(), status == 200);
        // Both counts are checked in each row, so a heartbeat that also ended the session would
        // fail.
        QCOMPARE(heartbeat.size(), heartbeats);
        QCOMPARE(ended.size(), ends);
        // Takes the arguments of whichever signal the row expects. For rejected identifiers the
        // list is empty and the comparison below is skipped.
        const QList<QVariant> args = heartbeats ? heartbeat.value(0) : (ends ? ended.value(0) : QList<QVariant>());
        if (!args.isEmpty())
            QCOMPARE(args.value(0).toString(), QString::fromLatin1(kUsageId).toLower());
    }

    void answersOnlyRequestsAddressedToIt_data()
    {
        QTest::addColumn<QByteArray>("request"); // PORT stands for the server's port
        QTest::addColumn<bool>("lan");
        QTest::addColumn<int>("status");         // 0: closed without an answer
        // Each GET in these rows carries a valid token, so a closed connection can only be due to
        // how the request is addressed.
        const QByteArray good = "?auth_token=" + kToken;
        const QByteArray host = "Host: localhost:PORT\r\n";
        QTest::newRow("loopback name") << "GET /index.html" + good + " HTTP/1.1\r\n" + host + "\r\n" << false << 200;
        // Host names have no case, so this spelling must be accepted while other spellings further
        // down are not.
        QTest::newRow("name in capitals") << "GET /" + good + " HTTP/1.1\r\nHost: LocalHost:PORT\r\n\r\n" << false
                                          << 200;
        QTest::newRow("address the connection came in on")
            << "GET /" + good + " HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n" << false << 200;
        // The origin has to agree in scheme, name and port; the rows below change one of these at
        // a time.
        QTest::newRow("own origin") << "GET /" + good + " HTTP/1.1\r\n" + host + "Origin: http://localhost:PORT\r\n\r\n"
                                    << false << 200;
        // A page whose own name was pointed at this computer reads nothing,
        // not even that a server is there.
        QTest::newRow("rebinding name") << "GET /" + good + " HTTP/1.1\r\nHost: rebind.attacker.example:PORT\r\n\r\n"
                                        << false << 0;
        // Comparing only the beginning of the name would accept this one.
        QTest::newRow("rebinding name that begins like ours")
            << "GET /" + good + " HTTP/1.1\r\nHost: localhost.attacker.example:PORT\r\n\r\n" << false << 0;
        QTest::newRow("rebinding name while shared")
            << "GET /lan-index.html" + good + " HTTP/1.1\r\nHost: rebind.attacker.example:PORT\r\n\r\n" << true << 0;
        QTest::newRow("foreign address") << "GET /" + good + " HTTP/1.1\r\nHost: 192.0.2.7:PORT\r\n\r\n" << false << 0;
        // Sharing on the network widens who may connect but not which names the server answers to.
        QTest::newRow("foreign address while shared")
            << "GET /" + good + " HTTP/1.1\r\nHost: 192.0.2.7:PORT\r\n\r\n" << true << 0;
        // In DNS this is the same name, but the comparison is by spelling, so it is turned away
        // like any other.
        QTest::newRow("name with a trailing dot")
            << "GET /" + good + " HTTP/1.1\r\nHost: localhost.:PORT\r\n\r\n" << false << 0;
        QTest::newRow("IPv6 loopback") << "GET /" + good + " HTTP/1.1\r\nHost: [::1]:PORT\r\n\r\n" << false << 0;
        QTest::newRow("HTTP/1.0 without Host") << "GET /" + good + " HTTP/1.0\r\n\r\n" << false << 0;
        QTest::newRow("second spelling of the address")
            << "GET /" + good + " HTTP/1.1\r\nHost: 127.1:PORT\r\n\r\n" << false << 0;
        QTest::newRow("another port") << "GET /" + good + " HTTP/1.1\r\nHost: localhost:1\r\n\r\n" << false << 0;
        // The replacement turns "0PORT" into the real port with a zero before it. As a number it
        // would be equal, so this shows that the text is compared.
        QTest::newRow("port with a leading zero")
            << "GET /" + good + " HTTP/1.1\r\nHost: localhost:0PORT\r\n\r\n" << false << 0;
        // A missing port means port 80 in HTTP, which is not where this server listens.
        QTest::newRow("no port") << "GET /" + good + " HTTP/1.1\r\nHost: localhost\r\n\r\n" << false << 0;
        QTest::newRow("no Host") << "GET /" + good + " HTTP/1.1\r\n\r\n" << false << 0;
        // The first Host is the right one, so taking the first and ignoring the second would
        // answer. Two of them are refused whatever they say.
        QTest::newRow("two Hosts") << "GET /" + good + " HTTP/1.1\r\n" + host + "Host: rebind.attacker.example:PORT\r\n\r\n"
                                   << false << 0;
        QTest::newRow("hostile origin") << "GET /" + good + " HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n"
                                        << false << 0;
        QTest::newRow("hostile origin while shared")
            << "GET /api/verify-auth" + good + " HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n" << true
            << 0;
        // Browsers send the word null for pages without an origin of their own, such as sandboxed
        // frames. It must not be treated like an absent header.
        QTest::newRow("opaque origin") << "GET /" + good + " HTTP/1.1\r\n" + host + "Origin: null\r\n\r\n" << false << 0;
        QTest::newRow("origin on another port")
            << "GET /" + good + " HTTP/1.1\r\n" + host + "Origin: http://localhost:1\r\n\r\n" << false << 0;
        QTest::newRow("origin over https") << "GET /" + good + " HTTP/1.1\r\n" + host
                                                  + "Origin: https://localhost:PORT\r\n\r\n"
                                           << false << 0;
        // Plain OPTIONS requests are answered with 200 elsewhere in these tests. The foreign
        // Origin has to be noticed before the method is, or a page could learn that a server is
        // here.
        QTest::newRow("preflight of another origin")
            << "OPTIONS /api/heartbeat HTTP/1.1\r\n" + host
                   + "Origin: http://evil.example\r\nAccess-Control-Request-Method: GET\r\n\r\n"
            << false << 0;
        // A header line of a body is no header.
        QTest::newRow("Host only in the body")
            << "GET /" + good + " HTTP/1.1\r\nContent-Length: 21\r\n\r\nHost: localhost:PORT\r\n" << false << 0;
    }
    void answersOnlyRequestsAddressedToIt()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, lan);
        QFETCH(int, status);
        LumvexLocalServer server;
        QString error;
        // The conditional picks the mode of the row; in shared mode port 0 leaves the choice to
        // the server.
        QVERIFY2(lan ? server.startLan(root(), 0, &error) : server.startLocal(root(), &error), qPrintable(error));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        // Announced only for rows that expect it, because an announced warning that never comes
        // would fail the accepted ones.
        if (status == 0)
            expectRefusalLogged();
        const Response response = exchangeOn(server.tcpServer().serverPort(), request);
        // Together with the status this tells a silent close from a broken answer, which would
        // also read as status 0 but with bytes received.
        QCOMPARE(response.answered, status != 0);
        QCOMPARE(response.status, status);
        // Holds for silent closes too: the missing header reads as 0 and the body is empty.
        QCOMPARE(response.header("Content-Length").toLongLong(), response.body.size());
        QVERIFY(response.header("Access-Control-Allow-Origin").isEmpty());
    }

    // Pages of other sites make the browser send requests of their own: many
    // (script, image and style includes) without an Origin. The browser's
    // fetch metadata tells them from the server's own pages and from the
    // player's own navigation, and they get no answer at all, even when the
    // browser adds the page's cookie with the token, as it does for a page on
    // another port of this host.
    void refusesRequestsOfOtherSites_data()
    {
        // The targets carry a token only where the row is about an address being opened; the
        // cookie added in the test covers the others.
        QTest::addColumn<bool>("lan");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("metadata"); // site, mode, dest; empty: none sent
        QTest::addColumn<int>("status");          // 0: closed without an answer
        const QByteArray app = "/abdata/Private/scene.ostrelabc";
        const QByteArray script = "/Build/Lumvex.loader.js";
        QTest::newRow("own page's script") << false << script << QByteArray("same-origin no-cors script") << 200;
        QTest::newRow("own page's fetch") << false << app << QByteArray("same-origin cors empty") << 200;
        QTest::newRow("address opened by the launcher")
            << false << tokened("/index.html") << QByteArray("none navigate document") << 200;
        // Has no token in the address, so it works only because the cookie from the first visit is
        // accepted for a direct navigation.
        QTest::newRow("reload of the opened page") << false << QByteArray("/index.html") << QByteArray("none navigate document")
                                                   << 200;
        // Programs and browsers that send no such headers are not turned away for it; the Host and
        // the token still decide.
        QTest::newRow("no metadata") << false << script << QByteArray() << 200;
        QTest::newRow("script include of another site") << false << script << QByteArray("cross-site no-cors script") << 0;
        QTest::newRow("image of another site") << false << app << QByteArray("cross-site no-cors image") << 0;
        QTest::newRow("style of another site") << false << app << QByteArray("cross-site no-cors style") << 0;
        QTest::newRow("no-cors fetch of another site") << false << app << QByteArray("cross-site no-cors empty") << 0;
        // The address itself holds a valid token, and the request is still refused because another
        // site started it.
        QTest::newRow("navigation from another site")
            << false << tokened("/index.html") << QByteArray("cross-site navigate document") << 0;
        QTest::newRow("frame of another site") << false << QByteArray("/index.html") << QByteArray("cross-site navigate iframe")
                                               << 0;
        // Browsers leave the port out when they decide what the same site is, so the cookie's
        // SameSite rule does not stop this request. Only same-origin may be accepted here.
        QTest::newRow("page on another port of this host")
            << false << script << QByteArray("same-site no-cors script") << 0;
        QTest::newRow("fetch from another port of this host") << false << app << QByteArray("same-site cors empty") << 0;
        // The value none stands for an action of the user, and that is believed only together with
        // a navigation of a whole document. This row changes the destination, the one below the
        // mode.
        QTest::newRow("player's address in a frame") << false << QByteArray("/index.html") << QByteArray("none navigate iframe")
                                                     << 0;
        QTest::newRow("player's fetch") << false << app << QByteArray("none cors empty") << 0;
        // A value the server does not know is refused, not treated as if the header were missing.
        QTest::newRow("unknown site value") << false << script << QByteArray("somewhere no-cors script") << 0;
        QTest::newRow("shared: index page for another site")
            << true << QByteArray("/lan-index.html") << QByteArray("cross-site no-cors script") << 0;
        QTest::newRow("shared: share address typed")
            << true << tokened("/lan-index.html") << QByteArray("none navigate document") << 200;
        // The index page and the application share one origin, so this navigation passes and the
        // cookie alone supplies the token.
        QTest::newRow("shared: card of the index page")
            << true << QByteArray("/index.html?bundle_id=Private") << QByteArray("same-origin navigate document") << 200;
    }
    void refusesRequestsOfOtherSites()
    {
        QFETCH(bool, lan);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, metadata);
        QFETCH(int, status);
        LumvexLocalServer server;
        QVERIFY(lan ? server.startLan(root(), 0, nullptr) : server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        // Sent in each row, including those that expect a refusal, so a missing token can never be
        // the reason for one.
        QByteArray headers = "Cookie: lumvex_lan_token=" + kToken + "\r\n";
        // "cross-site no-cors script" becomes three headers in that order. The parts are read by
        // position, so a row must supply all three or leave the text empty, in which case none is
        // sent.
        if (!metadata.isEmpty()) {
            const QList<QByteArray> parts = metadata.split(' ');
            headers += "Sec-Fetch-Site: " + parts.at(0) + "\r\nSec-Fetch-Mode: " + parts.at(1)
                + "\r\nSec-Fetch-Dest: " + parts.at(2) + "\r\n";
        }
        if (status == 0)
            expectRefusalLogged();
        const Response response = get(server.tcpServer().serverPort(), target, false, headers);
        QCOMPARE(response.answered, status != 0);
        QCOMPARE(response.status, status);
    }

    void repeatedFetchMetadataIsRefused()
    {
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        // The first value alone would be accepted and the second alone refused, so answering would
        // mean that only one of them was looked at.
        expectRefusalLogged();
        const Response response = get(server.tcpServer().serverPort(), tokened("/Build/Lumvex.loader.js"), false,
                                      "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n");
        QVERIFY(!response.answered);
    }

    // The log names what was refused, never the token in the address.
    void refusalsAreLoggedWithoutTheToken()
    {
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        QStringList lines;
        // A Qt message handler is a plain function and cannot capture locals, so the list is
        // reached through this static pointer.
        static QStringList *sink = nullptr;
        sink = &lines;
        // While this handler is installed, messages of other categories are dropped. The previous
        // one is kept for putting back.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                // Keeps only the server's own log category, so an unrelated Qt warning cannot
                // disturb the count below.
                if (QByteArrayView(context.category) == "tarsenn.localservers")
                    sink->append(text);
            });
        const Response response = get(server.tcpServer().serverPort(), tokened("/abdata/Private/scene.ostrelabc"), false,
                                      "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n"
                                      "Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: script\r\n");
        // Put back before the first check: a failing check leaves the function, and the handler
        // would then write into a list that no longer exists.
        qInstallMessageHandler(previous);
        QVERIFY(!response.answered);
        // One refused request leaves exactly one line, although both its Origin and its fetch
        // metadata are grounds for refusing.
        QCOMPARE(lines.size(), 1);
        const QString line = lines.constFirst();
        // The path is followed directly by the sender, which shows that the query was cut off and
        // not merely masked.
        QVERIFY2(line.startsWith(QLatin1String("Lumvex server: refused GET /abdata/Private/scene.ostrelabc from 127.0.0.1")),
                 qPrintable(line));
        QVERIFY2(line.contains(QLatin1String("Origin http://evil.example")), qPrintable(line));
        QVERIFY2(line.contains(QLatin1String("Sec-Fetch-Site cross-site")), qPrintable(line));
        // Not even the name of the parameter may appear, so a shortened or masked token would fail
        // as well.
        QVERIFY2(!line.contains(QLatin1String(kToken)) && !line.contains(QLatin1String("auth_token")), qPrintable(line));
    }

    void keepsAtMostTheCapOfIdleConnections()
    {
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        const quint16 port = server.tcpServer().serverPort();
        constexpr int kClients = 200;
        // Read from the default limits and not repeated as a number. The test needs it to be well
        // below kClients, or no client would be pushed out.
        const int cap = LocalHttpLimits().maxConnections;
        // Sockets can be neither copied nor moved, so the growing vector holds pointers to them.
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        // The order of connecting is the order of idleness here, since none of these clients sends
        // anything.
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, port);
            // One at a time, so the server sees them in this order.
            QVERIFY(clients.back()->waitForConnected(TestSupport::kEventWaitMs));
            // Below the limit the count rises by one with each client, so after client i it is i +
            // 1. Waiting for that number makes sure the server has taken this client before the
            // next one comes.
            if (i < cap) {
                QVERIFY(spinUntil([&] { return server.openConnections() == i + 1; }));
            } else {
                // Each newcomer pushes out the one idle longest.
                QVERIFY(spinUntil([&] { return clients.at(i - cap)->state() == QAbstractSocket::UnconnectedState; }));
                // At client i the one numbered i - cap goes: the first newcomer past the limit
                // ends client 0, the next ends client 1. The count stays at the limit, so one
                // leaves for each that enters.
                QCOMPARE(server.openConnections(), cap);
            }
        }
        // Counts from the clients' side, which shows that the connections really ended and were
        // not just dropped from the server's count.
        const auto closed = [&clients] {
            return std::count_if(clients.cbegin(), clients.cend(), [](const std::unique_ptr<QTcpSocket> &client) {
                return client->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // The ones idle longest went first; the newest are still there.
        QTRY_COMPARE_WITH_TIMEOUT(closed(), std::ptrdiff_t(kClients - cap), TestSupport::kEventWaitMs);
        // With kClients - cap closed, the remaining cap clients are the last ones in the list, and
        // each of them must still be connected.
        for (int i = kClients - cap; i < kClients; ++i)
            QCOMPARE(clients.at(i)->state(), QAbstractSocket::ConnectedState);

        // A real request still gets through and pushes out one more idle client.
        QCOMPARE(get(port, tokened("/index.html")).status, 200);
        // The request's own connection was one more newcomer, so the oldest survivor, at index
        // kClients - cap, has to go and its neighbour has to stay.
        QTRY_COMPARE_WITH_TIMEOUT(clients.at(kClients - cap)->state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
        QCOMPARE(clients.at(kClients - cap + 1)->state(), QAbstractSocket::ConnectedState);
        QVERIFY(server.openConnections() <= cap);
    }

    // Each row names a client that occupies a connection in its own way, and the test sets the
    // matching limit low.
    void cutsOffConnectionsThatOverstay_data()
    {
        QTest::addColumn<QString>("client");
        QTest::newRow("head trickled in past its deadline") << QStringLiteral("drip");
        QTest::newRow("answer never read") << QStringLiteral("stall");
        QTest::newRow("more sent after the head than allowed") << QStringLiteral("flood");
    }
    void cutsOffConnectionsThatOverstay()
    {
        QFETCH(QString, client);
        // Larger than every socket buffer between the two ends, and sparse.
        const QString bigFile = QDir(app(QStringLiteral("Private"))).filePath(QStringLiteral("huge.data"));
        // The size is also what the final check compares against: a client that received less was
        // cut off in the middle.
        constexpr qint64 kBigSize = 96LL * 1024 * 1024;
        {
            // Setting the size without writing makes the file long without storing its content.
            // The block closes it before the server opens it.
            QFile file(bigFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(kBigSize));
        }
        LumvexLocalServer server;
        LocalHttpLimits limits;
        // Only the behaviour under test may end the connection within the
        // wait below: every other limit is far beyond it.
        limits.headTimeoutMs = client == QLatin1String("drip") ? 300 : 3600000;
        // The low value applies to one row only. In the other rows an hour stands here, so a
        // connection ending within the wait cannot be credited to the wrong limit.
        limits.stallTimeoutMs = client == QLatin1String("stall") ? 300 : 3600000;
        // Set for all rows but reached by just one: the flooding client sends 8192 bytes after its
        // head, twice what is allowed.
        limits.maxBodyBytes = 4096;
        // Applied before the server starts, so the first connection is already held to these
        // limits.
        server.setConnectionLimits(limits);
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        const quint16 port = server.tcpServer().serverPort();
        // Written out by hand because the helper above reads the answer to its end, which is what
        // two of these clients must not do.
        const QByteArray bigRequest = "GET " + tokened("/abdata/Private/huge.data") + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port)
            + "\r\n\r\n";

        QTcpSocket socket;
        QByteArray received;
        // The slow client reads normally, so that any answer to its unfinished request would be
        // seen.
        if (client == QLatin1String("drip")) {
            connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        } else {
            // The client takes in one byte and then nothing more.
            socket.setReadBufferSize(1);
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(TestSupport::kEventWaitMs));
        // Time is measured from the moment the server has the connection, not from the attempt to
        // connect.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, TestSupport::kEventWaitMs);
        QElapsedTimer clock;
        clock.start();

        if (client == QLatin1String("drip")) {
            // A header line every 40 ms: never quiet for long, never done.
            socket.write("GET /index.html HTTP/1.1\r\n");
            // Lives only in this block, so no more lines are sent once the connection has ended.
            QTimer drip;
            connect(&drip, &QTimer::timeout, &socket, [&socket] { socket.write("X-Drip: 1\r\n"); });
            drip.start(40);
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
            // The deadline is 300 ms, but the server may have started counting slightly before
            // this clock, so 250 is the lower bound. About seven lines go out in that time; a
            // deadline that restarted with each one would never be reached.
            QVERIFY2(clock.elapsed() >= 250, QByteArray::number(clock.elapsed()).constData());
            // An unfinished head gets no error page when its time is over.
            QVERIFY(received.isEmpty());
        } else if (client == QLatin1String("stall")) {
            // The file fills the buffers between the two ends and then nothing moves, which is
            // when the limit for a stalled answer has to act.
            socket.write(bigRequest);
        } else {
            // Head and surplus go out in one write, so the server meets the extra bytes while it
            // still has the answer to send.
            socket.write(bigRequest + QByteArray(8192, 'x'));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, TestSupport::kEventWaitMs);
        // The server ended it before the answer was out.
        socket.setReadBufferSize(0);
        // A socket whose small buffer is full stops reading and would not notice the close.
        // Lifting the limit to 0, meaning none, lets it drain what is left and reach the end.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
        // The head is counted along with the body here, and even so the total stays below the
        // file's size.
        QVERIFY(received.size() + socket.readAll().size() < kBigSize);
        QVERIFY(QFile::remove(bigFile));
    }

    void stopClosesOpenConnections()
    {
        const QString bigFile = QDir(app(QStringLiteral("Private"))).filePath(QStringLiteral("stop.data"));
        {
            QFile file(bigFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.resize(96LL * 1024 * 1024));
        }
        LumvexLocalServer server;
        QVERIFY(server.startLocal(root(), nullptr));
        server.addToken(token(), QDateTime::currentDateTimeUtc().addSecs(600));
        const quint16 port = server.tcpServer().serverPort();

        // Three stages of a connection at once: nothing sent, a head cut off in the middle, and an
        // answer under way.
        QTcpSocket idle;
        QTcpSocket halfHead;
        QTcpSocket downloading;
        // Keeps the download from finishing before the stop; the file is far larger than the
        // buffers can take in.
        downloading.setReadBufferSize(1);
        for (QTcpSocket *client : {&idle, &halfHead, &downloading}) {
            client->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(client->waitForConnected(TestSupport::kEventWaitMs));
        }
        // Ends inside the Host value, so no blank line has arrived and the request cannot have
        // been handled yet.
        halfHead.write("GET /index.html HTTP/1.1\r\nHost: localhost:");
        downloading.write("GET " + tokened("/abdata/Private/stop.data") + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port)
                          + "\r\n\r\n");
        // Connecting succeeds in the system before the server accepts, so the count is awaited;
        // otherwise the stop could come before the server knows all three.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 3, TestSupport::kEventWaitMs);
        // One byte at the client proves that the answer has begun.
        QTRY_VERIFY_WITH_TIMEOUT(downloading.bytesAvailable() > 0, TestSupport::kEventWaitMs);

        server.stop();
        // Checked without running the event loop in between, so the connections must be gone by
        // the time stop() returns.
        QCOMPARE(server.openConnections(), 0);
        // Needed for the same reason as in the test above: with its buffer full, this client would
        // not see the close.
        downloading.setReadBufferSize(0);
        for (QTcpSocket *client : {&idle, &halfHead, &downloading})
            QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, TestSupport::kEventWaitMs);
        // The half-sent request is never answered, not even after the stop.
        QCOMPARE(halfHead.readAll(), QByteArray());
        QVERIFY(QFile::remove(bigFile));
    }

    void choosesPortsAndSwitchesModes()
    {
        // Hold the preferred port so the start must fall back into the range.
        QTcpServer holder;
        quint16 held = 0;
        // Takes the first free port of the range and stops there. Ports used by other programs are
        // passed over, so the test does not depend on a particular one being free.
        for (quint16 port = LumvexLocalServer::FirstPort; port <= LumvexLocalServer::LastPort && !held; ++port) {
            if (holder.listen(QHostAddress::AnyIPv4, port))
                held = port;
        }
        // Without an occupied port the rest would prove nothing about falling back.
        QVERIFY(held != 0);
        LumvexLocalServer server;
        // Asks for the very port that is taken. The start must still succeed and settle on another
        // one from the range.
        QVERIFY(server.startLan(root(), held, nullptr));
        const quint16 bound = server.tcpServer().serverPort();
        QVERIFY(bound != held);
        QVERIFY(bound >= LumvexLocalServer::FirstPort && bound <= LumvexLocalServer::LastPort);

        // A running local-network server stays what it is when a launch asks
        // for the local one.
        QVERIFY(server.startLocal(root(), nullptr));
        // The call for the local mode reported success, yet the mode is unchanged. Falling back to
        // loopback would have cut off the other hosts.
        QVERIFY(server.isLanRunning());
        QCOMPARE(server.tcpServer().serverAddress(), QHostAddress(QHostAddress::AnyIPv4));

        // A local server is rebound for the network when sharing starts.
        server.stop();
        // Starting from a stopped server gives the local mode again, so the earlier sharing leaves
        // nothing behind.
        QVERIFY(server.startLocal(root(), nullptr));
        QCOMPARE(server.tcpServer().serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(!server.isLanRunning());
        // Here the running server must change its listening address, unlike in the opposite
        // direction above: starting to share replaces the local mode, but a local start never ends
        // sharing.
        QVERIFY(server.startLan(root(), 0, nullptr));
        QVERIFY(server.isLanRunning());
        QCOMPARE(server.tcpServer().serverAddress(), QHostAddress(QHostAddress::AnyIPv4));
    }
};

// Creates an application object without a window system, which the sockets and timers need for
// their event loop. The generated file is included because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestLumvexServer)
#include "tst_lumvexserver.moc"
