/*
 * Drives PlatformRequests through a real QNetworkAccessManager against two local servers, one with
 * TLS and one plain, and checks both what arrives there and the settings and marks on the reply.
 * initTestCase starts the servers once and builds the requests object, which reads the session
 * through a callback, so a test changes the signed-in user by assigning m_session. Before each
 * test or data row, init resets servers, connections and session. A typical test scripts an
 * answer, sends a request, waits for its end, then compares the recorded request and the reply.
 */
#include "net/platformrequests.h"
#include "install/transferguard.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/hostileserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

// Lets a scripted response be a column of a test table, as the hostile server rows need.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// Finds the deadline by its object name among the reply's direct children, so other timers on the
// reply are not mistaken for it. A stopped timer counts as none, which lets the tests use a null
// result both for "never armed" and for "stopped at the end".
QTimer *deadlineTimer(QNetworkReply *reply)
{
    QTimer *timer = reply->findChild<QTimer *>(QLatin1String(PlatformRequests::kDeadlineTimerName),
                                               Qt::FindDirectChildrenOnly);
    return timer && timer->isActive() ? timer : nullptr;
}

bool finish(QNetworkReply *reply, int timeoutMs = TestSupport::kEventWaitMs)
{
    // A finished reply does not emit its signal again, so waiting for it here would run into the
    // time-out and report a failure.
    if (reply->isFinished())
        return true;
    QSignalSpy spy(reply, &QNetworkReply::finished);
    return spy.wait(timeoutMs);
}

} // namespace

class TestPlatformRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void getPlatformUrlSendsPublicHeaders();
    void getPlatformUrlTargets_data();
    void getPlatformUrlTargets();
    void getPlatformUrlEndsHostileServers_data();
    void getPlatformUrlEndsHostileServers();

    void postAccountApiSettingsFollowThePath_data();
    void postAccountApiSettingsFollowThePath();
    void postAccountApiSendsBodyUnchanged();
    void accountRedirectToPlainHttpIsRefused();
    void accountRedirectOverHttpsIsFollowed();

    void postFeatureApiAddsSessionFields();
    void postFeatureApiWithoutSession();
    void postFeatureApiTimeouts_data();
    void postFeatureApiTimeouts();
    void requesterMergesBodyOverIdentity();

    void apiUrlQuery_data();
    void apiUrlQuery();
    void apiRequestAuthorization_data();
    void apiRequestAuthorization();

    void deadlineAbortsAndMarksOpenReply();
    void deadlineNeverMarksFinishedReply();
    void deadlineOfZeroArmsNothing();
    void deadlineDiesWithDeletedReply();

    void replyBodyCap_data();
    void replyBodyCap();

    void identityObjects();

private:
    // Takes ownership of the reply, which then lives until the next init or the end of the
    // fixture. A tracked reply must therefore not be deleted by the test itself.
    QNetworkReply *track(QNetworkReply *reply)
    {
        m_replies.emplace_back(reply);
        return reply;
    }

    FakePlatformServer m_tls;
    // Stands where a step down from TLS would land. Its request count staying at 0 is the proof
    // that nothing was sent in the clear.
    FakePlatformServer m_plain{FakePlatformServer::Transport::Http};
    QTemporaryDir m_caDir;
    // The order of the members matters, as they are destroyed from the last to the first. The
    // manager is the parent of its replies, so m_replies must go before it or the replies would be
    // deleted twice. m_requests uses the manager and reads m_session, so it goes before both.
    QNetworkAccessManager m_network;
    PlatformSession m_session;
    std::unique_ptr<PlatformRequests> m_requests;
    std::vector<std::unique_ptr<QNetworkReply>> m_replies;
};

void TestPlatformRequests::initTestCase()
{
    QVERIFY2(m_tls.listen(), qPrintable(m_tls.errorString()));
    QVERIFY2(m_plain.listen(), qPrintable(m_plain.errorString()));
    // Keeps a proxy configured on the machine from getting between the client and the local
    // servers.
    m_network.setProxy(QNetworkProxy::NoProxy);
    const QString caFile = m_caDir.filePath(QStringLiteral("ca.pem"));
    QString error;
    QVERIFY2(m_tls.writeCaFile(caFile, &error), qPrintable(error));
    // The extra root is trusted for this origin only, as in development.
    const PlatformOrigin origin = PlatformOrigin::fromValues(m_tls.originText(), QByteArray(), caFile.toLocal8Bit());
    QVERIFY2(origin.isValid() && origin.errorText().isEmpty(), qPrintable(origin.errorText()));
    // The callback returns the member as it is at the time of the call, so the object can be built
    // before init has filled in a session.
    m_requests = std::make_unique<PlatformRequests>(&m_network, [this] { return m_session; }, origin);
}

void TestPlatformRequests::init()
{
    // Deletes what the last test left, running replies included, before connections and server
    // scripts are reset.
    m_replies.clear();
    // Fresh connections, so each test negotiates its own TLS settings.
    m_network.clearConnectionCache();
    for (FakePlatformServer *server : {&m_tls, &m_plain}) {
        server->resetForTest();
        // The default answer for GET and POST alike: tests that script nothing for their path rely
        // on getting an empty object without an error.
        server->setPrefixResponse("", QStringLiteral("/"), ScriptedResponse::json(QJsonObject()));
    }
    // Tests may overwrite this freely, since it is set anew before each row. The device id is 64
    // characters long, and the request tests expect it back in full.
    m_session = PlatformSession{true, QStringLiteral("42"), QStringLiteral("玩家 one"), QStringLiteral("sess-token-1"),
                                QByteArray(64, 'a')};
}

void TestPlatformRequests::getPlatformUrlSendsPublicHeaders()
{
    QNetworkReply *reply = track(m_requests->getPlatformUrl(QStringLiteral("/wp-json/calder/v1/versions")));
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(m_tls.requestCount(), 1);
    const RecordedRequest seen = m_tls.lastRequest();
    QCOMPARE(seen.method, QByteArray("GET"));
    QCOMPARE(seen.path, QStringLiteral("/wp-json/calder/v1/versions"));
    QVERIFY(seen.query.isEmpty());
    QCOMPARE(seen.header("Accept"), QByteArray("application/json"));
    QCOMPARE(seen.header("User-Agent"), QByteArray("Tarsenn/" TARSENN_VERSION));
    QVERIFY(!seen.hasHeader("Authorization"));
    QVERIFY(!seen.hasHeader("Content-Type"));
    QCOMPARE(reply->request().transferTimeout(), 15000);
    // A plain GET has no named deadline timer unless a test arms one; its overall limit sits in
    // the guard. The two POST calls arm the timer themselves.
    QVERIFY(!deadlineTimer(reply));
    // The time-out restarts on every byte; the guard gives the whole reply
    // the platform calls' 16 s and the throughput floor.
    const TransferGuard *guard = TransferGuard::of(reply);
    QVERIFY(guard);
    QCOMPARE(guard->limits().deadlineMs, qint64(16000));
    QVERIFY(guard->limits().throughputFloor);
    // A reply that ends by itself must not look as if the guard had stopped it.
    QCOMPARE(TransferGuard::stopOf(reply), TransferGuard::Stop::None);
}

// For each way a server can misbehave, the rows give who ends the reply and how that shows. A stop
// of -1 means that the reason may vary and is not compared.
void TestPlatformRequests::getPlatformUrlEndsHostileServers_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("stop"); // TransferGuard::Stop
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<bool>("failed");

    using Stop = TransferGuard::Stop;
    const QByteArray body(64 * 1024, ' ');
    QTest::newRow("drip") << HostileServer::drip(body, "application/json") << int(Stop::TooSlow) << false << true;
    QTest::newRow("stall") << HostileServer::stall(body, "application/json") << int(Stop::TooSlow) << false << true;
    QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(body, "application/json")
                                              << int(Stop::DeadlineExpired) << false << true;
    // The size cap ends this one, not the guard, so the stop reason stays None while the reply is
    // marked as too large.
    QTest::newRow("endless body") << HostileServer::endless(body, "application/json") << int(Stop::None) << true
                                  << true;
    // Delivered as it is; whether it is an answer is the handler's call.
    QTest::newRow("error page with 200") << ScriptedResponse::htmlErrorPage() << int(Stop::None) << false << false;
    // The guard watches the reply, not one hop of it: a redirect does not
    // start its clock afresh.
    QTest::newRow("redirect to a drip") << ScriptedResponse::redirect("/wp-json/calder/v1/slow") << int(Stop::TooSlow)
                                        << false << true;
    // Ended by the network library's redirect limit, or by the deadline on a
    // slow machine: either way it ends, as a failure.
    QTest::newRow("redirect to itself") << ScriptedResponse::redirect("/wp-json/calder/v1/versions") << -1 << false
                                        << true;
    // The port is already known here, because Qt Test calls the _data functions after
    // initTestCase.
    QTest::newRow("redirect to plain http")
        << ScriptedResponse::redirect(
               QStringLiteral("http://127.0.0.1:%1/wp-json/calder/v1/versions").arg(m_plain.port()).toLatin1())
        << int(Stop::None) << false << true;
}

void TestPlatformRequests::getPlatformUrlEndsHostileServers()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, stop);
    QFETCH(bool, tooLarge);
    QFETCH(bool, failed);
    m_tls.setResponse("GET", QStringLiteral("/wp-json/calder/v1/versions"), response);
    // Reached only through the redirect row; it shows that the guard's verdict also holds for the
    // second hop.
    m_tls.setResponse("GET", QStringLiteral("/wp-json/calder/v1/slow"),
                      HostileServer::drip(QByteArray(64 * 1024, ' '), "application/json"));
    // A good answer on purpose: if the redirect to plain HTTP were followed, the reply would end
    // without an error and the row would fail.
    m_plain.setResponse("GET", QStringLiteral("/wp-json/calder/v1/versions"),
                        ScriptedResponse::json(QJsonObject{{"code", 0}}));
    // Exists before the request starts and stays until the function returns. The -1 of the table
    // is no Stop value, so it is replaced by None instead of being cast.
    const HostileServer::ShortGuard shortGuard(stop >= 0 ? TransferGuard::Stop(stop) : TransferGuard::Stop::None);
    QNetworkReply *reply = track(m_requests->getPlatformUrl(QStringLiteral("/wp-json/calder/v1/versions")));
    QVERIFY(finish(reply));
    if (stop >= 0) {
        QCOMPARE(int(TransferGuard::stopOf(reply)), stop);
        // Only the deadline counts as an expired request. A reply stopped for being too slow must
        // answer false here.
        QCOMPARE(PlatformRequests::isRequestDeadlineExpired(reply), stop == int(TransferGuard::Stop::DeadlineExpired));
    }
    QCOMPARE(PlatformRequests::isReplyBodyTooLarge(reply), tooLarge);
    QCOMPARE(reply->error() != QNetworkReply::NoError, failed);
    // A step from TLS down to plain HTTP is never taken.
    QCOMPARE(m_plain.requestCount(), 0);
}

void TestPlatformRequests::getPlatformUrlTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expectedUrl");
    QTest::addColumn<bool>("send");

    const QString tlsHost = QStringLiteral("127.0.0.1:%1").arg(m_tls.port());
    const QString plainHost = QStringLiteral("127.0.0.1:%1").arg(m_plain.port());
    QTest::newRow("path gets the platform origin")
        << "/wp-json/calder/v1/rankings?page=2" << "https://" + tlsHost + "/wp-json/calder/v1/rankings?page=2" << true;
    // QUrl turns the scheme into lower case, so the expected URL differs from the target in that
    // part only.
    QTest::newRow("capital scheme used unchanged")
        << "HTTPS://" + tlsHost + "/catalog.json" << "https://" + tlsHost + "/catalog.json" << true;
    QTest::newRow("plain http on loopback stays")
        << "http://" + plainHost + "/catalog.json" << "http://" + plainHost + "/catalog.json" << true;
    // Only loopback may keep plain HTTP. The request is not sent, the test looks just at the
    // rewritten URL.
    QTest::newRow("plain http elsewhere goes over TLS")
        << "http://cdn.example.invalid/list.json" << "https://cdn.example.invalid/list.json" << false;
}

void TestPlatformRequests::getPlatformUrlTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, expectedUrl);
    QFETCH(bool, send);
    // A request that must not leave the machine goes to a closed local port
    // as its proxy, so not even a name lookup of the foreign host starts (a
    // lookup still running at exit leaves the resolver's memory behind).
    QTcpServer closed;
    // Listening and closing again yields a port number that was free a moment ago, where a
    // connection is refused at once.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    if (!send)
        m_network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort));
    QNetworkReply *reply = track(m_requests->getPlatformUrl(target));
    if (!send) {
        // The reply is aborted and the event loop runs briefly while the dead proxy is still set,
        // so that no leftover work goes out directly.
        reply->abort();
        QTest::qWait(50);
        // Must come before the comparison: a failing QCOMPARE returns at once, and since init does
        // not touch the proxy, every later test would go to the closed port.
        m_network.setProxy(QNetworkProxy::NoProxy);
        QCOMPARE(reply->request().url(), QUrl(expectedUrl));
        return;
    }
    QCOMPARE(reply->request().url(), QUrl(expectedUrl));
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // The sum over both servers shows that there was one request and no second attempt at the
    // other one.
    QCOMPARE(m_tls.requestCount() + m_plain.requestCount(), 1);
    const RecordedRequest seen = expectedUrl.startsWith(QLatin1String("https")) ? m_tls.lastRequest()
                                                                                 : m_plain.lastRequest();
    QCOMPARE(seen.path, QUrl(expectedUrl).path());
    QCOMPARE(seen.query.query(QUrl::FullyEncoded), QUrl(expectedUrl).query(QUrl::FullyEncoded));
}

void TestPlatformRequests::postAccountApiSettingsFollowThePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("pinned"); // HTTP/2 off, no-store, TLS 1.2

    QTest::newRow("sign-in") << "/wp-json/tarsenn/api/user_login" << 30000 << true;
    QTest::newRow("registration") << "/wp-json/tarsenn/api/tarsenn_user_return" << 30000 << true;
    // The path is matched with regard to case, so capitals lose the longer time-out and the pinned
    // settings.
    QTest::newRow("sign-in in capitals") << "/wp-json/tarsenn/api/USER_LOGIN" << 15000 << false;
    QTest::newRow("session validation") << "/wp-json/tarsenn/api/launcher_session_validate" << 15000 << false;
    QTest::newRow("usage events") << "/wp-json/tarsenn/v2/usage/events" << 15000 << false;
}

void TestPlatformRequests::postAccountApiSettingsFollowThePath()
{
    QFETCH(QString, path);
    QFETCH(int, timeout);
    QFETCH(bool, pinned);

    QNetworkReply *reply = track(m_requests->postAccountApi(path, QJsonObject{{"a", 1}}));
    // Has to be fetched while the reply is open, since the end of the reply stops the timer and
    // the helper then returns null.
    QTimer *deadline = deadlineTimer(reply);
    QVERIFY(deadline);
    // The deadline lies one second after the transfer time-out, 31000 ms for sign-in and 16000 ms
    // for the others. A silent server thus runs into the transfer time-out first, and the deadline
    // is left for answers that keep trickling.
    QCOMPARE(deadline->interval(), timeout + 1000);
    QCOMPARE(reply->request().transferTimeout(), timeout);
    // The default of true makes an attribute that was never set count as HTTP/2 allowed.
    QCOMPARE(reply->request().attribute(QNetworkRequest::Http2AllowedAttribute, true).toBool(), !pinned);
    // This policy follows redirects from HTTPS to HTTPS but not to HTTP; the two redirect tests
    // further down show both halves.
    QCOMPARE(reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
             int(QNetworkRequest::NoLessSafeRedirectPolicy));
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    QCOMPARE(m_tls.requestCount(), 1);
    const RecordedRequest seen = m_tls.lastRequest();
    QCOMPARE(seen.path, path);
    // Comparing the two truth values also fails when an unpinned call carries the header.
    QCOMPARE(seen.header("Cache-Control") == "no-store", pinned);
    // The pinned calls never negotiate anything newer than TLS 1.2.
    if (pinned)
        QCOMPARE(seen.tlsProtocol, QSsl::TlsV1_2);
    else
        QCOMPARE(seen.tlsProtocol, QSsl::TlsV1_3);
    QVERIFY(!deadlineTimer(reply)); // stopped once finished
}

void TestPlatformRequests::postAccountApiSendsBodyUnchanged()
{
    const QJsonObject body{{"token", PlatformRequests::applicationToken()}, {"username", "用户"}, {"n", 3}};
    QNetworkReply *reply = track(m_requests->postAccountApi(QStringLiteral("/wp-json/tarsenn/api/player_name_status"), body));
    QVERIFY(finish(reply));
    QCOMPARE(m_tls.requestCount(), 1);
    const RecordedRequest seen = m_tls.lastRequest();
    QCOMPARE(seen.method, QByteArray("POST"));
    QCOMPARE(seen.path, QStringLiteral("/wp-json/tarsenn/api/player_name_status"));
    // Byte for byte the compact form, so neither session fields nor escapes for the non-ASCII name
    // may slip in.
    QCOMPARE(seen.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QCOMPARE(seen.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(seen.header("Accept"), QByteArray("application/json"));
    QCOMPARE(seen.header("User-Agent"), QByteArray("Tarsenn/" TARSENN_VERSION));
    // A session is set at this point, yet account calls do not send its token as a header.
    QVERIFY(!seen.hasHeader("Authorization"));
}

void TestPlatformRequests::accountRedirectToPlainHttpIsRefused()
{
    // Code 307 tells a client to repeat method and body, so following it here would put the
    // password on a plain connection.
    const QByteArray target = m_plain.url(QStringLiteral("/wp-json/tarsenn/api/user_login")).toEncoded();
    m_tls.setResponse("POST", QStringLiteral("/wp-json/tarsenn/api/user_login"), ScriptedResponse::redirect(target, 307));
    QNetworkReply *reply = track(m_requests->postAccountApi(QStringLiteral("/wp-json/tarsenn/api/user_login"),
                                                             QJsonObject{{"password", "hunter2"}}));
    QVERIFY(finish(reply));
    // The caller sees this error and not an empty success.
    QCOMPARE(reply->error(), QNetworkReply::InsecureRedirectError);
    QCOMPARE(m_tls.requestCount(), 1);
    QCOMPARE(m_plain.requestCount(), 0);
}

void TestPlatformRequests::accountRedirectOverHttpsIsFollowed()
{
    const QString oldPath = QStringLiteral("/wp-json/tarsenn/api/old");
    const QString newPath = QStringLiteral("/wp-json/tarsenn/api/new");
    // The redirect closes its connection: Qt 6.8 at times fails a POST that
    // follows a 307 on a kept-alive connection (UnknownNetworkError after the
    // whole reply arrived), a fault of Qt's client, not of these requests.
    m_tls.setResponse("POST", oldPath,
                      ScriptedResponse::redirect(newPath.toUtf8(), 307).withHeader("Connection", "close"));
    m_tls.setResponse("POST", newPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    QNetworkReply *reply = track(m_requests->postAccountApi(oldPath, QJsonObject{{"x", 1}}));
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->url().path(), newPath);
    QCOMPARE(reply->readAll(), QByteArray(R"({"success":true})"));
    // Two requests in all and one at the old path, so the entry at index 1 is the followed one.
    QCOMPARE(m_tls.requestCount(), 2);
    QCOMPARE(m_tls.requestCount(oldPath), 1);
    const RecordedRequest followed = m_tls.requests().at(1);
    QCOMPARE(followed.path, newPath);
    // After a 307 the POST must stay a POST with its whole body; a client that switched to GET
    // would fail here.
    QCOMPARE(followed.method, QByteArray("POST"));
    QCOMPARE(followed.body, QByteArray(R"({"x":1})"));
}

void TestPlatformRequests::postFeatureApiAddsSessionFields()
{
    // The body claims another user id on purpose. The session's fields win over members of the
    // same name, so "999" must arrive as "42", while channel passes through.
    const QJsonObject body{{"launcherUserId", "999"}, {"channel", "stable"}};
    QNetworkReply *reply = track(m_requests->postFeatureApi(QStringLiteral("launcher/game-release"), body));
    QVERIFY(finish(reply));
    QCOMPARE(m_tls.requestCount(), 1);
    const RecordedRequest seen = m_tls.lastRequest();
    QCOMPARE(seen.path, QStringLiteral("/wp-json/calder/v1/launcher/game-release"));
    QCOMPARE(seen.header("Authorization"), QByteArray("Bearer sess-token-1"));
    QCOMPARE(seen.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(seen.header("User-Agent"), QByteArray("Tarsenn/" TARSENN_VERSION));
    const QJsonObject sent = seen.jsonBody();
    QCOMPARE(sent.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(sent.value("launcherUsername").toString(), QStringLiteral("玩家 one"));
    QCOMPARE(sent.value("launcherSessionToken").toString(), QStringLiteral("sess-token-1"));
    QCOMPARE(sent.value("launcherDeviceId").toString(), QString(64, QLatin1Char('a')));
    QCOMPARE(sent.value("channel").toString(), QStringLiteral("stable"));
    // Four session fields and channel; the replaced user id does not add a sixth.
    QCOMPARE(sent.size(), 5);
}

void TestPlatformRequests::postFeatureApiWithoutSession()
{
    m_session = PlatformSession();
    QNetworkReply *reply = track(m_requests->postFeatureApi(QStringLiteral("launcher/game-release"), QJsonObject()));
    QVERIFY(finish(reply));
    QCOMPARE(m_tls.requestCount(), 1);
    const RecordedRequest seen = m_tls.lastRequest();
    // "Bearer " and nothing else; Qt drops the trailing blank of a field value,
    // as HTTP does, so the server sees "Bearer".
    QCOMPARE(seen.header("Authorization"), QByteArray("Bearer"));
    const QJsonObject sent = seen.jsonBody();
    // Without a session the fields are sent as empty strings, not left out. isString() has to be
    // asked as well, because toString() of a missing member is empty too.
    for (const char *key : {"launcherUserId", "launcherUsername", "launcherSessionToken"}) {
        QVERIFY2(sent.value(QLatin1String(key)).isString(), key);
        QVERIFY2(sent.value(QLatin1String(key)).toString().isEmpty(), key);
    }
}

void TestPlatformRequests::postFeatureApiTimeouts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeout");
    QTest::newRow("player data reset") << "launcher/player-data/reset" << 120000;
    // Only the exact path gets the two minutes; one more slash puts it back to the normal 15
    // seconds.
    QTest::newRow("reset with trailing slash") << "launcher/player-data/reset/" << 15000;
    QTest::newRow("game release") << "launcher/game-release" << 15000;
}

void TestPlatformRequests::postFeatureApiTimeouts()
{
    QFETCH(QString, path);
    QFETCH(int, timeout);
    QNetworkReply *reply = track(m_requests->postFeatureApi(path, QJsonObject()));
    QCOMPARE(reply->request().transferTimeout(), timeout);
    // Read before the wait for the same reason as in the account test; the margin of one second
    // holds here too, so the reset path has 121000 ms.
    QTimer *deadline = deadlineTimer(reply);
    QVERIFY(deadline);
    QCOMPARE(deadline->interval(), timeout + 1000);
    QVERIFY(finish(reply));
}

void TestPlatformRequests::requesterMergesBodyOverIdentity()
{
    const PlatformRequester request = m_requests->requester();
    // The identity fields bring "launcher" as their surface, and here the body's "wallet" must
    // replace it. That is the reverse of the session fields in postFeatureApi, where the body
    // loses.
    QNetworkReply *reply = track(request(QStringLiteral("wallet/summary"),
                                         QJsonObject{{"surface", "wallet"}, {"limit", 20}}));
    QVERIFY(finish(reply));
    QCOMPARE(m_tls.requestCount(), 1);
    const RecordedRequest seen = m_tls.lastRequest();
    QCOMPARE(seen.path, QStringLiteral("/wp-json/calder/v1/wallet/summary"));
    const QJsonObject sent = seen.jsonBody();
    QCOMPARE(sent.value("surface").toString(), QStringLiteral("wallet"));
    QCOMPARE(sent.value("limit").toInt(), 20);
    QCOMPARE(sent.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(sent.value("launcherUsername").toString(), QStringLiteral("玩家 one"));
    QCOMPARE(sent.value("launcherSessionToken").toString(), QStringLiteral("sess-token-1"));
}

void TestPlatformRequests::apiUrlQuery_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<QString>("expected"); // path and query

    // With an empty user id no parameter is added, not even an empty one, although the flag asks
    // for it.
    QTest::newRow("nobody signed in") << "" << "workshop/items" << true << "/wp-json/calder/v1/workshop/items";
    QTest::newRow("user added") << "42" << "workshop/items" << true
                                << "/wp-json/calder/v1/workshop/items?launcherUserId=42";
    QTest::newRow("after existing query") << "42" << "workshop/items?page=1" << true
                                          << "/wp-json/calder/v1/workshop/items?page=1&launcherUserId=42";
    QTest::newRow("flag off") << "42" << "workshop/items?page=1" << false
                              << "/wp-json/calder/v1/workshop/items?page=1";
    QTest::newRow("empty path") << "42" << "" << true << "/wp-json/calder/v1/?launcherUserId=42";
    // If the id were inserted raw, "&" would start a new parameter and "#" would cut the query
    // off. They become %26 and %23, "=" becomes %3D, and "+" becomes %2B because many servers read
    // a bare plus as a blank.
    QTest::newRow("delimiters in the id stay inside it")
        << "4&admin=1+2#x" << "maps" << true << "/wp-json/calder/v1/maps?launcherUserId=4%26admin%3D1%2B2%23x";
}

void TestPlatformRequests::apiUrlQuery()
{
    QFETCH(QString, userId);
    QFETCH(QString, path);
    QFETCH(bool, withUser);
    QFETCH(QString, expected);
    m_session.userId = userId;
    const QUrl url = m_requests->apiUrl(path, withUser);
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.port(), int(m_tls.port()));
    QCOMPARE(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded), expected);
    // The way back: decoding the query must return the id exactly as it was in the session.
    if (withUser && !userId.isEmpty())
        QCOMPARE(QUrlQuery(url).queryItemValue("launcherUserId", QUrl::FullyDecoded), userId);
}

void TestPlatformRequests::apiRequestAuthorization_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<QByteArray>("authorization"); // empty: no header

    QTest::newRow("session token") << "sess-token-1" << true << QByteArray("Bearer sess-token-1");
    // Differs from postFeatureApi, which sends an empty Bearer value without a session; here the
    // application token takes its place.
    QTest::newRow("no session: launcher token")
        << "" << true << QByteArray("Bearer " + PlatformRequests::applicationToken().toLatin1());
    QTest::newRow("other host gets no token") << "sess-token-1" << false << QByteArray();
}

void TestPlatformRequests::apiRequestAuthorization()
{
    QFETCH(QString, token);
    QFETCH(bool, sameOrigin);
    QFETCH(QByteArray, authorization);
    m_session.sessionToken = token;
    // The foreign URL is only put into a request object and never sent, so the host need not
    // exist.
    const QUrl url = sameOrigin ? m_requests->apiUrl(QStringLiteral("community/levels"), true)
                                : QUrl(QStringLiteral("https://elsewhere.example/wp-json/calder/v1/x"));
    const QNetworkRequest request = m_requests->apiRequest(url);
    QCOMPARE(request.url(), url);
    QCOMPARE(request.rawHeader("Accept"), QByteArray("application/json"));
    QCOMPARE(request.rawHeader("User-Agent"), QByteArray("Tarsenn/" TARSENN_VERSION));
    // Asked separately because rawHeader() returns an empty value both for a missing header and
    // for an empty one.
    QCOMPARE(request.hasRawHeader("Authorization"), !authorization.isEmpty());
    QCOMPARE(request.rawHeader("Authorization"), authorization);
    QCOMPARE(request.transferTimeout(), 60000);
    QVERIFY(request.header(QNetworkRequest::ContentTypeHeader).isNull());
    // The development root is trusted for the platform only.
    QCOMPARE(request.sslConfiguration().caCertificates().contains(m_tls.caCertificates().first()), sameOrigin);
}

void TestPlatformRequests::deadlineAbortsAndMarksOpenReply()
{
    // Data keeps flowing (a byte every 20 ms for minutes), so no transfer
    // time-out fires and only the deadline can end it.
    m_tls.setResponse("GET", QStringLiteral("/slow"),
                      ScriptedResponse::bytes(QByteArray(10000, 'x')).withDrip(1, 20));
    QNetworkReply *reply = track(m_requests->getPlatformUrl(QStringLiteral("/slow")));
    // This comes on top of the guard's own 16 seconds; 300 ms runs out long before them, so the
    // end can be put down to this timer.
    PlatformRequests::armReplyDeadline(reply, 300);
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // The error code alone does not tell a deadline from any other abort, which is why the reply
    // also carries a mark.
    QVERIFY(PlatformRequests::isRequestDeadlineExpired(reply));
    QCOMPARE(reply->property("tarsennRequestDeadlineExpired").toBool(), true);
    QCOMPARE(m_tls.requestCount(QStringLiteral("/slow")), 1);
}

void TestPlatformRequests::deadlineNeverMarksFinishedReply()
{
    // A deadline the reply always beats, however busy the machine: its end
    // stops the deadline, which then can mark nothing any more.
    QNetworkReply *reply = track(m_requests->getPlatformUrl(QStringLiteral("/fast")));
    PlatformRequests::armReplyDeadline(reply, TestSupport::kEventWaitMs);
    // Held weakly, as the timer may be stopped or deleted when the reply ends; the check after the
    // wait accepts both.
    const QPointer<QTimer> timer = deadlineTimer(reply);
    QVERIFY(timer);
    QVERIFY(finish(reply));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(!timer || !timer->isActive());
    QVERIFY(!PlatformRequests::isRequestDeadlineExpired(reply));
    // The property must not exist at all, which is stricter than being false.
    QVERIFY(!reply->property("tarsennRequestDeadlineExpired").isValid());
}

void TestPlatformRequests::deadlineOfZeroArmsNothing()
{
    QNetworkReply *reply = track(m_requests->getPlatformUrl(QStringLiteral("/x")));
    // Counted first because the request may already have timers of its own below the reply; only
    // an increase would be wrong.
    const qsizetype before = reply->findChildren<QTimer *>().size();
    PlatformRequests::armReplyDeadline(reply, 0);
    PlatformRequests::armReplyDeadline(reply, -5);
    // A null reply is allowed both when arming and when asking, and asking then gives false.
    PlatformRequests::armReplyDeadline(nullptr, 100);
    QCOMPARE(reply->findChildren<QTimer *>().size(), before);
    QVERIFY(!PlatformRequests::isRequestDeadlineExpired(nullptr));
    QVERIFY(finish(reply));
}

void TestPlatformRequests::deadlineDiesWithDeletedReply()
{
    // Never answered while the test runs.
    m_tls.setResponse("GET", QStringLiteral("/hang"), ScriptedResponse::status(200).withDelay(600000));
    // Not passed to track(), since the test deletes the reply itself and a second owner would
    // delete it again.
    QNetworkReply *reply = m_requests->getPlatformUrl(QStringLiteral("/hang"));
    PlatformRequests::armReplyDeadline(reply, 50);
    QPointer<QTimer> timer = deadlineTimer(reply);
    QVERIFY(timer);
    reply->abort();
    delete reply;
    // The timer is a child of the reply and goes with it, which the weak pointer shows by turning
    // null.
    QVERIFY(!timer);
    // Twice the 50 ms of the deadline, so an expiry that was still pending would have fired by
    // now.
    QTest::qWait(100); // an expiry after deletion would touch freed memory
}

void TestPlatformRequests::replyBodyCap_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<bool>("tooLarge");
    const qint64 cap = PlatformRequests::kDefaultReplyBodyCap;
    // The cap itself is still allowed; the first size refused is one byte more.
    QTest::newRow("at the cap") << cap << true << false;
    QTest::newRow("over the cap, announced") << cap + 1 << true << true;
    // Without an announced length the excess shows only while the data arrives, so these rows test
    // the counting and not the header.
    QTest::newRow("over the cap, unannounced") << cap + 4096 << false << true;
    QTest::newRow("far over the cap, unannounced") << 8 * cap << false << true;
}

void TestPlatformRequests::replyBodyCap()
{
    QFETCH(qint64, size);
    QFETCH(bool, withLength);
    QFETCH(bool, tooLarge);
    ScriptedResponse response = ScriptedResponse::bytes(QByteArray(size, ' '), "application/json");
    if (!withLength)
        response.withoutContentLength(); // the body ends when the connection closes
    m_tls.setResponse("POST", QStringLiteral("/wp-json/calder/v1/big"), response);
    QNetworkReply *reply = track(m_requests->postFeatureApi(QStringLiteral("big"), QJsonObject()));
    QVERIFY(finish(reply));
    QCOMPARE(m_tls.requestCount(QStringLiteral("/wp-json/calder/v1/big")), 1);
    QVERIFY2(PlatformRequests::isReplyBodyTooLarge(reply) == tooLarge, qPrintable(reply->errorString() + QString::number(reply->bytesAvailable())));
    if (tooLarge) {
        // A body that is too large must not be taken for a time-out, as callers can ask for both.
        QVERIFY(!PlatformRequests::isRequestDeadlineExpired(reply));
    } else {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Watching the size must not use up any data: the complete body is still there to read
        // after the end.
        QCOMPARE(reply->readAll().size(), size);
    }
}

void TestPlatformRequests::identityObjects()
{
    const QJsonObject auth = m_requests->accountAuthFields();
    // The application token and the session token are separate members here. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(auth, (QJsonObject{{"token", PlatformRequests::applicationToken()},
                                {"user_id", "42"},
                                {"launcher_session_token", "sess-token-1"},
                                {"launcher_device_id", QString(64, QLatin1Char('a'))}}));
    QCOMPARE(PlatformRequests::applicationToken().size(), 8);
    for (QChar c : PlatformRequests::applicationToken())
        QVERIFY(c >= QLatin1Char('A') && c <= QLatin1Char('Z'));

    // These fields hold no session token, although requests made through requester() do carry one.
    QCOMPARE(m_requests->platformIdentityFields(),
             (QJsonObject{{"launcherUserId", "42"}, {"launcherUsername", "玩家 one"}, {"surface", "launcher"}}));

    // Before the first system check the hardware is unknown.
    QCOMPARE(PlatformRequests::clientInfo(HardwareSummary()),
             (QJsonObject{{"cpu", ""}, {"gpu", ""}, {"memory_bytes", 0}, {"launcher_name", "Tarsenn"},
                          {"launcher_version", TARSENN_VERSION}}));
    const HardwareSummary known{QStringLiteral("Ryzen"), QStringLiteral("Radeon"), 17179869184};
    // The value is 16 GiB and does not fit into 32 bits, so it is read with toInteger(); toInt()
    // would fall back to 0.
    QCOMPARE(PlatformRequests::clientInfo(known).value("memory_bytes").toInteger(), 17179869184);
    // A negative size is reported as 0, the same as unknown memory.
    QCOMPARE(PlatformRequests::clientInfo(HardwareSummary{QString(), QString(), -5}).value("memory_bytes").toInteger(), 0);
    QCOMPARE(PlatformRequests::userAgent(), QByteArray("Tarsenn/" TARSENN_VERSION));
}

QTEST_GUILESS_MAIN(TestPlatformRequests)
#include "tst_platformrequests.moc"
