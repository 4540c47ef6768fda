/*
 * Starts the development platform server inside the test process and checks, over real HTTP
 * requests, that its routes answer as callers expect and that figures shown by different services
 * agree. The small helpers build and send requests; on top of them, requestAsDemo signs the seed's
 * demo account in for a call and hands back only the reply's "data" object. One fixture, started
 * in initTestCase, serves all slots, so gold spent, vouchers claimed and papers taken in one slot
 * are still there in the next. Balances are therefore compared with values read earlier in the
 * same slot, and slots that disable the account or switch the offered release put that back
 * through scope guards.
 */
#include "controller/usageevents.h"
#include "net/platformorigin.h"
#include "net/platformrequests.h"
#include "platform/settingsfile.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "tests/support/replywait.h"
#include "tools/localtls/localtls.h"

#include <QFile>
#include <QHttpServer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <zip.h>

namespace {

// What a test looks at in a reply. A body that is not a JSON object leaves json empty, so looking
// up a member then gives an undefined value and the comparison fails instead of crashing.
struct Answer
{
    // Stays 0 when no HTTP status arrived, for instance after a failed connection or TLS
    // handshake, so it cannot pass for a real status.
    int status = 0;
    QByteArray contentType;
    QJsonObject json;
};

// Sends one request and blocks until its reply is in. It carries no Authorization header: routes
// that need credentials get them in the body here, or are called through requestAsDemo. A GET
// drops the body, which is why callers pass {} for it.
Answer post(const QUrl &url, const QByteArray &body, const QByteArray &verb = "POST")
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    // The server's certificate comes from the in-process bundle, which the system's trust store
    // does not know; without this configuration the handshake would fail.
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // sendCustomRequest takes the verb as it stands, so a caller can try methods other than POST
    // without a further branch.
    QNetworkReply *reply = verb == "GET" ? nam.get(request) : nam.sendCustomRequest(request, verb, body);
    TestSupport::waitForReply(reply);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.json = QJsonDocument::fromJson(reply->readAll()).object();
    // The body and headers have been copied out by now. Deleting the reply here also ends it
    // before the manager that is its parent.
    delete reply;
    return answer;
}

// A fresh random id keeps an event apart from those of other rows and slots, since the recorded
// events are looked up by this id. The text is lower case and has no braces; one data row turns it
// to upper case on purpose.
QString newUsageSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A usage event as the launcher sends it: queued, then prepared for sending.
const QString kDeviceId(64, QLatin1Char('c'));

// Runs the event through the launcher's own queue functions instead of writing the wire form by
// hand, so a change in what the launcher sends reaches these tests. The token and device id are
// added only when the event is prepared for sending, not while it is queued.
QJsonObject launcherUsageEvent(const QString &userId, const QString &sessionToken, const QString &usageSessionId)
{
    const QJsonObject event{{"user_id", userId},
                            {"app_kind", "launcher"},
                            {"app_identifier", "Tarsenn"},
                            {"category", ""},
                            {"display_name", "Tarsenn Launcher"},
                            {"app_version", "3.3.64"},
                            {"launcher_version", "3.3.64"},
                            {"usage_session_id", usageSessionId},
                            {"event_type", "heartbeat"},
                            {"duration_seconds", 300},
                            {"event_time", "2025-03-01T10:15:00.250Z"}};
    // The queue starts empty, so the entry at index 0 is this event.
    const QJsonArray queue = enqueueUsageEvent({}, event, UsageEvents::kQueueLimit);
    return prepareUsageEventForSend(queue.at(0).toObject(), sessionToken, kDeviceId);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The server in process, as a route group sees it.
class TestDevPlatformRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the other slots and then runs them in the order declared. They
    // share server state, so reordering them changes what a later slot finds.
    void initTestCase();
    void indexAndUnknownRoutes();
    void routeHelpersParseAndAnswer();
    // Qt Test pairs this with usageEventReplies by the _data suffix and calls that slot once for
    // each row added.
    void usageEventReplies_data();
    void usageEventReplies();
    void resentUsageEventIsRecordedOnce();
    void launcherDeliversItsUsageEvents();
    void ownRankAgreesWithTheList();
    void goldIsOneWalletForEveryService();
    void seedPicturesAreServedFromTheOrigin();
    void offeredReleaseIsTheSameEverywhere();
    void quizVouchersAgreeWithTheWallet();
    void quizProfileAgreesWithItsHistory();
    void lumvexListingGivesTheSizeTheInstallTakes();

private:
    // The path must begin with a slash: the origin's own trailing slash is stripped so that the
    // two join with exactly one.
    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(m_fixture.origin().toString(QUrl::StripTrailingSlash) + pathAndQuery);
    }
    QJsonArray recordedUsageEvents(const QString &usageSessionId) const;
    // Signs the demo account in on the device (taking the session over) and
    // returns the session token.
    QString signIn(const QString &deviceId) const;
    // Signs the demo account in and POSTs body (with its user id) to path;
    // returns the reply's "data".
    QJsonObject postAsDemo(const QString &path, QJsonObject body) const;
    QJsonObject requestAsDemo(const QByteArray &verb, const QString &path, QJsonObject body) const;
    // Returns a pointer to the account inside the running server's seed, not a copy. Setting
    // enabled through it changes what the server sees, and reading balance gives the present
    // value. It is null when no account has the seed's demo user name.
    DevAccount *demoAccount() const
    {
        for (DevAccount &account : m_fixture.seed().accounts()) {
            if (account.username == m_fixture.seed().demoUsername())
                return &account;
        }
        return nullptr;
    }

    // Started once in initTestCase and kept for the whole run; the server and its seed live in it.
    DevPlatformFixture m_fixture;
};

// A refused login or a missing member gives an empty string, which callers must test for. Because
// the login forces a takeover, a slot that holds on to a token should not call this, or
// requestAsDemo, in between.
QString TestDevPlatformRoutes::signIn(const QString &deviceId) const
{
    const QJsonObject body{{"token", PlatformRequests::applicationToken()},
                           {"user_name", m_fixture.seed().demoUsername()},
                           {"user_password", m_fixture.seed().demoPassword()},
                           {"client_type", "launcher"},
                           {"launcher_device_id", deviceId},
                           {"launcher_device_name", "Test PC"},
                           {"force_takeover", "1"}};
    const Answer answer = post(url(QStringLiteral("/wp-json/tarsenn/api/user_login")), compact(body));
    return answer.json.value(QStringLiteral("launcher_session_token")).toString();
}

// Reads the listing through a development route that is called without credentials, so it can be
// used while a test holds a session token without disturbing that session. The id is compared as
// exact text, upper and lower case included.
QJsonArray TestDevPlatformRoutes::recordedUsageEvents(const QString &usageSessionId) const
{
    const Answer listing = post(url(QStringLiteral("/wp-json/tarsenn-dev/v1/usage/events")), {}, "GET");
    QJsonArray matching;
    for (const QJsonValue &event : listing.json.value(QStringLiteral("events")).toArray()) {
        if (event.toObject().value(QStringLiteral("usage_session_id")).toString() == usageSessionId)
            matching.append(event);
    }
    return matching;
}

void TestDevPlatformRoutes::initTestCase()
{
    // A route as a later group would add it: echoes the parsed body.
    QVERIFY2(m_fixture.start(QStringLiteral("server"), [](DevPlatform &platform) {
                 platform.http().route(QStringLiteral("/wp-json/test/echo"), QHttpServerRequest::Method::Post,
                                       [](const QHttpServerRequest &request) {
                                           // Empty both for a body that is not a JSON object and
                                           // for one over the size cap; routeHelpersParseAndAnswer
                                           // tries both cases against this route.
                                           const auto body = DevPlatform::jsonBody(request);
                                           if (!body)
                                               return DevPlatform::error(QStringLiteral("rest_invalid_json"),
                                                                         QStringLiteral("Body is not a JSON object."),
                                                                         QHttpServerResponse::StatusCode::BadRequest);
                                           return DevPlatform::json(QJsonObject{{QStringLiteral("echo"), *body}});
                                       });
             }),
             qPrintable(m_fixture.errorString()));
    // The other slots build their URLs from the origin, which is of no use until the server
    // listens on a real port.
    QVERIFY(m_fixture.platform().port() != 0);
}

void TestDevPlatformRoutes::indexAndUnknownRoutes()
{
    const QString origin = m_fixture.origin().toString(QUrl::StripTrailingSlash);
    // The index must answer with and without the trailing slash, and must report the origin in the
    // form without it.
    for (const QString &path : {QStringLiteral("/wp-json/"), QStringLiteral("/wp-json")}) {
        const Answer index = post(QUrl(origin + path), {}, "GET");
        QCOMPARE(index.status, 200);
        QVERIFY(index.contentType.startsWith("application/json"));
        QCOMPARE(index.json.value(QStringLiteral("url")).toString(), origin);
        QCOMPARE(index.json.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    }
    // The index answers GET only; other methods fall through to the 404.
    QCOMPARE(post(QUrl(origin + QStringLiteral("/wp-json/")), "{}").status, 404);
    const Answer unknown = post(QUrl(origin + QStringLiteral("/wp-json/calder/v1/nothing")), "{}");
    QCOMPARE(unknown.status, 404);
    // The JSON code shows that the platform's own not-found handler answered, not merely something
    // that returned 404.
    QCOMPARE(unknown.json.value(QStringLiteral("code")).toString(), QStringLiteral("rest_no_route"));
}

void TestDevPlatformRoutes::routeHelpersParseAndAnswer()
{
    // The path is absolute, so resolving it replaces whatever path the origin has.
    const QUrl echo = m_fixture.origin().resolved(QUrl(QStringLiteral("/wp-json/test/echo")));
    const Answer ok = post(echo, R"({"a":[1,2]})");
    QCOMPARE(ok.status, 200);
    // Two elements come back, so the nested array survived both parsing and serialising.
    QCOMPARE(ok.json.value(QStringLiteral("echo")).toObject().value(QStringLiteral("a")).toArray().size(), 2);

    // This is valid JSON, but its top level is an array, and jsonBody accepts objects only.
    const Answer notObject = post(echo, "[1]");
    QCOMPARE(notObject.status, 400);
    QCOMPARE(notObject.json.value(QStringLiteral("code")).toString(), QStringLiteral("rest_invalid_json"));
    // Error bodies repeat the HTTP status under data.status, so a caller can read it from the JSON
    // alone.
    QCOMPARE(notObject.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(), 400);

    // Over the cap: refused without being parsed, though it is valid JSON.
    const QByteArray huge = R"({"x":")" + QByteArray(DevPlatform::maxBodyBytes, 'x') + R"("})";
    // The wrapping adds six bytes before the x's and two after them, so the body is maxBodyBytes +
    // 8 bytes long: just over the cap.
    QCOMPARE(post(echo, huge).status, 400);
}

// Each row starts from a correct launcher event and changes one thing, so the expected status can
// only come from that change. When rawBody is set, it replaces the event altogether.
void TestDevPlatformRoutes::usageEventReplies_data()
{
    QTest::addColumn<QString>("member");      // changed member, empty for none
    QTest::addColumn<QJsonValue>("value");    // its new value; undefined removes it
    QTest::addColumn<QByteArray>("rawBody");  // sent instead of the event when not empty
    QTest::addColumn<bool>("accountEnabled");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");        // empty: accepted

    // An undefined value means removal of the named member. In rows with an empty member name it
    // is just a filler and is not looked at.
    const QJsonValue removed(QJsonValue::Undefined);
    QTest::newRow("as the launcher sends it") << "" << removed << QByteArray() << true << 200 << "";
    // The id is kept as it was sent: usageEventReplies later looks the event up under this same
    // upper-case text.
    QTest::newRow("upper-case session id") << "usage_session_id" << QJsonValue(newUsageSessionId().toUpper())
                                           << QByteArray() << true << 200 << "";
    QTest::newRow("catalogue application") << "app_kind" << QJsonValue("catalog") << QByteArray() << true << 200 << "";
    // Members the server does not know are tolerated, so a newer launcher may send more than this
    // server reads.
    QTest::newRow("unknown extra member") << "surface" << QJsonValue("launcher") << QByteArray() << true << 200 << "";

    // These bodies hold no credentials either, yet the answer is 400 and not 401: the body is
    // parsed before the session is looked at.
    QTest::newRow("not JSON") << "" << removed << QByteArray("<html>") << true << 400 << "rest_invalid_json";
    QTest::newRow("array") << "" << removed << QByteArray("[{}]") << true << 400 << "rest_invalid_json";

    QTest::newRow("no session token") << "launcher_session_token" << removed << QByteArray() << true << 401
                                      << "tarsenn_session_required";
    // An empty credential counts as a missing one and gets the same code as the row above. A
    // credential that is present but wrong gets tarsenn_session_invalid in the next row.
    QTest::newRow("empty device id") << "launcher_device_id" << QJsonValue("") << QByteArray() << true << 401
                                     << "tarsenn_session_required";
    QTest::newRow("not the open session") << "launcher_session_token" << QJsonValue("0123456789abcdef")
                                          << QByteArray() << true << 401 << "tarsenn_session_invalid";

    // The 422 rows carry a valid session and one bad member. For these, usageEventReplies also
    // requires the reply to name that member and no other.
    const QString invalid = QStringLiteral("rest_invalid_param");
    // Event types are matched with case: "Start" is refused although "start" is accepted in
    // launcherDeliversItsUsageEvents.
    QTest::newRow("type with a capital") << "event_type" << QJsonValue("Start") << QByteArray() << true << 422 << invalid;
    QTest::newRow("unknown kind") << "app_kind" << QJsonValue("game") << QByteArray() << true << 422 << invalid;
    // The first digit of the third group is the version, here the 6 in 6b7c. The rest of the id is
    // well formed, so the version alone causes the refusal.
    QTest::newRow("session id of version 6") << "usage_session_id"
                                             << QJsonValue("3f2b6c1e-8d4a-6b7c-9e0f-1a2b3c4d5e6f") << QByteArray()
                                             << true << 422 << invalid;
    // The first digit of the fourth group carries the variant. The usual UUID layout allows 8, 9,
    // a or b there; the c in ce0f lies outside it, while the version digit 4 is fine.
    QTest::newRow("session id of variant c") << "usage_session_id"
                                             << QJsonValue("3f2b6c1e-8d4a-4b7c-ce0f-1a2b3c4d5e6f") << QByteArray()
                                             << true << 422 << invalid;
    // Zero is still allowed: launcherDeliversItsUsageEvents has a start event with duration 0
    // accepted.
    QTest::newRow("negative duration") << "duration_seconds" << QJsonValue(-1) << QByteArray() << true << 422 << invalid;
    QTest::newRow("fractional duration") << "duration_seconds" << QJsonValue(1.5) << QByteArray() << true << 422
                                         << invalid;
    // Text is not converted to a number, even when it reads as one.
    QTest::newRow("duration as text") << "duration_seconds" << QJsonValue("5") << QByteArray() << true << 422 << invalid;
    QTest::newRow("unreadable time") << "event_time" << QJsonValue("yesterday") << QByteArray() << true << 422
                                     << invalid;
    QTest::newRow("name not text") << "display_name" << QJsonValue(5) << QByteArray() << true << 422 << invalid;
    // Leaving the player out is a malformed event and gives 422; the next row has a readable id
    // that is refused, which gives 403.
    QTest::newRow("no player") << "user_id" << removed << QByteArray() << true << 422 << invalid;

    QTest::newRow("unknown player") << "user_id" << QJsonValue("999") << QByteArray() << true << 403
                                    << "tarsenn_forbidden";
    // The event itself is correct and its session was opened while the account was enabled, so the
    // refusal comes from the account's state at the time of the event.
    QTest::newRow("disabled account") << "" << removed << QByteArray() << false << 403 << "tarsenn_forbidden";
}

// Posts one row's variant of the event, then checks the reply and also whether the server recorded
// anything, so a refusal that still stored the event would fail.
void TestDevPlatformRoutes::usageEventReplies()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, rawBody);
    QFETCH(bool, accountEnabled);
    QFETCH(int, status);
    QFETCH(QString, code);

    DevAccount *demo = demoAccount();
    // Also catches an earlier row that left the account disabled.
    QVERIFY(demo && demo->enabled);
    const QString token = signIn(kDeviceId);
    QVERIFY(!token.isEmpty());
    // This must come after signIn, so that the row tests an open session of a disabled account and
    // not a failed login.
    demo->enabled = accountEnabled;
    // A failing QCOMPARE returns from the slot at once; the guard enables the account again even
    // then, as the following rows and slots need it.
    const auto restore = qScopeGuard([demo] { demo->enabled = true; });

    const QString sessionId = newUsageSessionId();
    QJsonObject event = launcherUsageEvent(demo->userId, token, sessionId);
    // The event is built with 11 members, and preparing it adds launcher_session_token and
    // launcher_device_id. Exactly 13 also means that queue bookkeeping such as _attempts was not
    // sent along.
    QCOMPARE(event.size(), 13);
    if (!member.isEmpty()) {
        if (value.isUndefined())
            event.remove(member);
        else
            event.insert(member, value);
    }
    const Answer answer = post(url(QStringLiteral("/wp-json/tarsenn/v2/usage/events")),
                               rawBody.isEmpty() ? compact(event) : rawBody);
    QCOMPARE(answer.status, status);
    QVERIFY(answer.contentType.startsWith("application/json"));
    if (code.isEmpty()) {
        // Accepted as the launcher reads it: 2xx and "success" true.
        QCOMPARE(answer.json.value(QStringLiteral("success")), QJsonValue(true));
    } else {
        QCOMPARE(answer.json.value(QStringLiteral("code")).toString(), code);
        QCOMPARE(answer.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(), status);
        // Refusals may leave "success" out or set it to false; both pass here.
        QVERIFY(answer.json.value(QStringLiteral("success")).toBool(false) == false);
        if (status == 422) {
            const QJsonObject params =
                answer.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("params")).toObject();
            // Exactly one complaint is expected, under the name of the changed or removed member.
            // A second key would mean that the base event is not valid by itself.
            QCOMPARE(params.keys(), QStringList{member});
        }
    }
    // When a row changes the session id to other text, the event would be stored under that text.
    // Looking under the original id would find nothing and let a wrongly stored event go unseen.
    const QString storedId = member == QLatin1String("usage_session_id") && value.isString() ? value.toString()
                                                                                            : sessionId;
    QCOMPARE(recordedUsageEvents(storedId).size(), code.isEmpty() ? 1 : 0);
}

// Covers the case where the server stored an event but its reply never reached the launcher, which
// then sends the same body again.
void TestDevPlatformRoutes::resentUsageEventIsRecordedOnce()
{
    const DevAccount *demo = demoAccount();
    QVERIFY(demo);
    const QString token = signIn(kDeviceId);
    QVERIFY(!token.isEmpty());
    const QString sessionId = newUsageSessionId();
    const QJsonObject event = launcherUsageEvent(demo->userId, token, sessionId);
    const QUrl events = url(QStringLiteral("/wp-json/tarsenn/v2/usage/events"));

    const Answer first = post(events, compact(event));
    QCOMPARE(first.status, 200);
    // The member is absent on a first delivery, not present with the value false.
    QVERIFY(!first.json.contains(QStringLiteral("duplicate")));
    // A resend after a lost reply is accepted again, so the launcher drops it,
    // but it counts once.
    const Answer again = post(events, compact(event));
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json.value(QStringLiteral("success")), QJsonValue(true));
    QCOMPARE(again.json.value(QStringLiteral("duplicate")), QJsonValue(true));
    QCOMPARE(recordedUsageEvents(sessionId).size(), 1);

    // The same session's next heartbeat is a new event.
    QJsonObject later = event;
    // Five minutes later, with the session's duration grown from 300 to 600 seconds. The session
    // id and event type stay the same, so neither of them alone may mark an event as a duplicate.
    later.insert(QStringLiteral("event_time"), QStringLiteral("2025-03-01T10:20:00.250Z"));
    later.insert(QStringLiteral("duration_seconds"), 600);
    QCOMPARE(post(events, compact(later)).json.contains(QStringLiteral("duplicate")), false);
    QCOMPARE(recordedUsageEvents(sessionId).size(), 2);
}

// Unlike the slots above, which post prepared bodies, this one drives the real queue, its timers
// and the launcher's request class.
void TestDevPlatformRoutes::launcherDeliversItsUsageEvents()
{
    // The launcher's own sender against the server: every event is accepted
    // and leaves the queue, in order, and no secret is kept. Once the session
    // is gone the next event waits in the queue without a retry.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    // The launcher's request code is told about the test certificate authority through a file, not
    // through the SSL configuration that the helpers here set on each request.
    QVERIFY2(LocalTls::processBundle().writeCaFile(caFile, &error), qPrintable(error));
    const PlatformOrigin origin = PlatformOrigin::fromValues(m_fixture.origin().toString(QUrl::StripTrailingSlash),
                                                             QByteArray(), caFile.toLocal8Bit());
    QVERIFY2(origin.isValid() && origin.errorText().isEmpty(), qPrintable(origin.errorText()));
    const DevAccount *demo = demoAccount();
    QVERIFY(demo);
    QNetworkAccessManager network;
    // Keeps proxy settings on the machine from catching requests to the local server.
    network.setProxy(QNetworkProxy::NoProxy);
    const QByteArray deviceId(64, 'f');
    const QString token = signIn(QString::fromLatin1(deviceId));
    QVERIFY(!token.isEmpty());
    // A fixed snapshot that both session callbacks below return by copy. The launcher side
    // therefore still believes it is signed in after the server has ended the session, which the
    // last part of the slot depends on.
    const PlatformSession session{true, demo->userId, demo->username, token, deviceId};
    PlatformRequests requests(&network, [session] { return session; }, origin);
    // Lies in the temporary directory, so the test's queue does not mix with a user's real
    // settings.
    SettingsFile settings(dir.filePath(QStringLiteral("settings.ini")));
    // Declared before usage, as are settings and requests, so they are destroyed after the object
    // that holds pointers and references to them.
    QTimer heartbeat, retry, expiry;
    UsageEvents usage(&settings, [session] { return session; },
                      [&requests](const QString &path, const QJsonObject &body) {
                          return requests.postAccountApi(path, body);
                      });
    // Attached before the first event is recorded; the test then reads the retry timer to learn
    // whether a failure scheduled another attempt.
    usage.attachTimers(&heartbeat, &retry, &expiry);

    const QString sessionId = newUsageSessionId();
    usage.recordUsageEvent("launcher", "Tarsenn", "", "Tarsenn Launcher", "3.3.64", sessionId, "start", 0, QDateTime());
    // Recorded right behind the start event, without waiting for its delivery. The event time lies
    // 42 seconds ahead so that it agrees with the duration, although no real time passes.
    usage.recordUsageEvent("launcher", "Tarsenn", "", "Tarsenn Launcher", "3.3.64", sessionId, "end", 42,
                           QDateTime::currentDateTimeUtc().addSecs(42));
    // Both conditions are needed: an empty queue shows that the events were accepted, and no
    // delivery in flight shows that the last reply has been dealt with.
    QVERIFY(QTest::qWaitFor([&usage] { return usage.pendingUsageEvents().isEmpty() && !usage.isDeliveryInFlight(); },
                            TestSupport::kEventWaitMs));
    QVERIFY(!retry.isActive()); // nothing failed

    const QJsonArray stored = recordedUsageEvents(sessionId);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("start"));
    QCOMPARE(stored.at(1).toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("end"));
    QCOMPARE(stored.at(1).toObject().value(QStringLiteral("duration_seconds")).toInt(), 42);
    QCOMPARE(stored.at(1).toObject().value(QStringLiteral("user_id")).toString(), demo->userId);
    // Searching the serialised text covers the stored events whole, whichever member a secret
    // might have ended up in. The device id here consists of f's, unlike kDeviceId, so a match
    // could only come from this slot.
    const QByteArray listing = QJsonDocument(stored).toJson();
    QVERIFY(!listing.contains(token.toUtf8()));
    QVERIFY(!listing.contains(deviceId));
    QVERIFY(!listing.contains("launcher_session_token"));

    // Signed out elsewhere: the server refuses the session with 401, and the
    // launcher parks the event until the next sign-in.
    const Answer signedOut = post(url(QStringLiteral("/wp-json/tarsenn/api/launcher_logout")),
                                  compact(QJsonObject{{"token", PlatformRequests::applicationToken()},
                                                      {"user_id", demo->userId},
                                                      {"launcher_session_token", token}}));
    QCOMPARE(signedOut.status, 200);
    usage.recordUsageEvent("launcher", "Tarsenn", "", "Tarsenn Launcher", "3.3.64", newUsageSessionId(), "start", 0,
                           QDateTime());
    // Waits for the attempt to end and not for the queue to empty, because this event is expected
    // to stay queued.
    QVERIFY(QTest::qWaitFor([&usage] { return !usage.isDeliveryInFlight(); }, TestSupport::kEventWaitMs));
    QCOMPARE(usage.pendingUsageEvents().size(), 1);
    // One attempt shows that the event was really sent and refused. Without this check, an event
    // that had never left the queue would pass as well.
    QCOMPARE(usage.pendingUsageEvents().at(0).toObject().value(QStringLiteral("_attempts")).toInt(), 1);
    QVERIFY(!retry.isActive());
}

QJsonObject TestDevPlatformRoutes::postAsDemo(const QString &path, QJsonObject body) const
{
    return requestAsDemo("POST", path, body);
}

// Signs in afresh for the call, then names the player in the body, the query and the bearer token.
// body is taken by value because the user id is added to it. Any verb other than GET goes out as
// POST, and a GET sends no body at all.
QJsonObject TestDevPlatformRoutes::requestAsDemo(const QByteArray &verb, const QString &path, QJsonObject body) const
{
    const QString token = signIn(kDeviceId);
    DevAccount *demo = demoAccount();
    // The HTTP status is not passed on. A failed sign-in, an error reply and a reply without
    // "data" all look like an empty object, so callers must check for a member they expect.
    if (token.isEmpty() || !demo)
        return {};
    body.insert(QStringLiteral("launcherUserId"), demo->userId);
    QUrl target = url(path);
    // The feature family names the player in the query as well.
    QUrlQuery query(target);
    // Added to whatever query the path already has, since the query object was read from the
    // target.
    query.addQueryItem(QStringLiteral("launcherUserId"), demo->userId);
    target.setQuery(query);
    QNetworkAccessManager nam;
    QNetworkRequest request(target);
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = verb == "GET" ? nam.get(request) : nam.post(request, compact(body));
    TestSupport::waitForReply(reply);
    const QJsonObject data = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toObject();
    delete reply;
    return data;
}

// Every service that shows or charges the player's gold keeps one wallet.
void TestDevPlatformRoutes::goldIsOneWalletForEveryService()
{
    // The summary sends the balance as text, which is converted here. A missing balance becomes 0
    // and is caught by the check that it is positive.
    const auto summaryGold = [this] {
        return postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/account-summary"), {})
            .value(QStringLiteral("goldBalance")).toString().toLongLong();
    };
    // A scene's detail also reports the viewer's gold, as a number. The first listed scene will
    // do, since the balance belongs to the viewer and not to the scene.
    const auto sceneGold = [this] {
        const QJsonArray scenes = requestAsDemo("GET", QStringLiteral("/wp-json/calder/v1/community/scenes"), {})
                                      .value(QStringLiteral("items")).toArray();
        // With no scenes the result is -1, which cannot equal a real balance, so the comparison
        // fails. The cast gives both return statements the same type, as the lambda's deduced
        // result needs.
        if (scenes.isEmpty())
            return qint64(-1);
        const QString id = QString::number(scenes.first().toObject().value(QStringLiteral("id")).toInteger());
        return qint64(requestAsDemo("GET", QStringLiteral("/wp-json/calder/v1/community/scenes/") + id, {})
                          .value(QStringLiteral("viewerGoldBalance")).toInteger(-1));
    };
    const qint64 before = summaryGold();
    QVERIFY(before > 0);
    QCOMPARE(sceneGold(), before);

    // A DLC bought with gold is paid from the same wallet.
    QJsonObject pack;
    // Picks a pack that costs gold, is within the balance and is not owned yet. The loop runs on
    // to the end, so the last one that fits is used.
    for (const QJsonValue &item : requestAsDemo("GET", QStringLiteral("/wp-json/calder/v1/dlc"), {})
                                      .value(QStringLiteral("items")).toArray()) {
        const qint64 price = item.toObject().value(QStringLiteral("priceGold")).toInteger();
        if (price > 0 && price <= before && !item.toObject().value(QStringLiteral("owned")).toBool())
            pack = item.toObject();
    }
    QVERIFY(!pack.isEmpty());
    const qint64 price = pack.value(QStringLiteral("priceGold")).toInteger();
    // The order repeats the price and manifest hash just read from the listing, so it refers to
    // the pack as it was offered.
    const QJsonObject order = postAsDemo(
        QStringLiteral("/wp-json/calder/v1/dlc/%1/orders").arg(pack.value(QStringLiteral("id")).toInteger()),
        QJsonObject{{"method", "gold"}, {"expectedAmount", price},
                    {"manifestHash", pack.value(QStringLiteral("manifestHash"))}});
    QCOMPARE(order.value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    // The summary and the scene are read again separately. With a balance of 1000 and a price of
    // 200, both would have to show 800, and 770 after the mod below.
    QCOMPARE(summaryGold(), before - price);
    QCOMPARE(sceneGold(), before - price);

    // A paid mod is charged to the same wallet, never to the account's
    // voucher balance.
    const QString vouchers = demoAccount()->balance;
    const QJsonObject grant = postAsDemo(QStringLiteral("/wp-json/calder/v1/mods/2103/download"),
                                         QJsonObject{{"expectedPriceGold", 30}});
    QCOMPARE(grant.value(QStringLiteral("goldSpent")).toInt(), 30);
    QCOMPARE(summaryGold(), before - price - 30);
    QCOMPARE(sceneGold(), before - price - 30);
    // demoAccount reads the live seed, so this compares the balance after the charge with the copy
    // taken before it.
    QCOMPARE(demoAccount()->balance, vouchers);
}

// Collects the picture addresses the seed hands out, fetches each and decodes it. Afterwards it
// asks for names with a wrong ending, a wrong prefix, an empty or upper-case part, and an encoded
// slash that would climb out of the directory.
void TestDevPlatformRoutes::seedPicturesAreServedFromTheOrigin()
{
    const QString origin = m_fixture.origin().toString(QUrl::StripTrailingSlash);
    QStringList addresses;
    for (const QJsonValue &item : requestAsDemo("GET", QStringLiteral("/wp-json/calder/v1/dlc"), {})
                                      .value(QStringLiteral("items")).toArray()) {
        for (const QJsonValue &cover : item.toObject().value(QStringLiteral("covers")).toArray())
            addresses.append(cover.toString());
    }
    QVERIFY(!addresses.isEmpty());
    const QJsonObject home = postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/dashboard"), {})
                                 .value(QStringLiteral("homeContent")).toObject();
    for (const QJsonValue &group : home.value(QStringLiteral("communityGroups")).toArray())
        addresses.append(group.toObject().value(QStringLiteral("qrUrl")).toString());

    for (const QString &address : std::as_const(addresses)) {
        // Addresses are absolute and must lie under this server's own origin, so showing them
        // needs no outside host.
        QVERIFY2(address.startsWith(origin + QStringLiteral("/dev-images/")), qPrintable(address));
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(address)};
        request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
        // Declared after the manager, so the reply is released first, also when a failed check
        // leaves the loop early.
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        // The spy is connected before the event loop runs again, so the finished signal cannot be
        // missed.
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(TestSupport::kEventWaitMs));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("image/png"));
        // The picture decodes: signature, chunk checksums and the zlib stream hold.
        QImage image;
        QVERIFY2(image.loadFromData(reply->readAll(), "PNG"), qPrintable(address));
        QVERIFY(image.width() >= 100 && image.height() >= 100);
        // Not one flat colour.
        QVERIFY(image.pixel(0, 0) != image.pixel(image.width() / 2, image.height() / 2)
                || image.pixel(0, 0) != image.pixel(image.width() - 1, image.height() - 1));
    }

    // Names the seed cannot have are not found.
    for (const QString &name : {QStringLiteral("qr-x.jpg"), QStringLiteral("other-x.png"), QStringLiteral("cover-.png"),
                                QStringLiteral("cover-A.png"), QStringLiteral("..%2Fseed.json")})
        QCOMPARE(post(url(QStringLiteral("/dev-images/") + name), {}, "GET").status, 404);
}

namespace {

// Looks up the rank in the row marked as the signed-in player. A result of 0 means that no such
// row was listed, which is why callers first require a rank above 0.
int currentPlayerRank(const QJsonObject &data)
{
    for (const QJsonValue &row : data.value(QStringLiteral("items")).toArray()) {
        if (row.toObject().value(QStringLiteral("isCurrentPlayer")).toBool())
            return row.toObject().value(QStringLiteral("rank")).toInt();
    }
    return 0;
}

} // namespace

// The figures that name the player's place agree with the list they sit over.
void TestDevPlatformRoutes::ownRankAgreesWithTheList()
{
    // The player is only found if the place lies within the 100 rows asked for.
    const QJsonObject testers = postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/player-testers"),
                                           QJsonObject{{"limit", 100}});
    const int listed = currentPlayerRank(testers);
    QVERIFY(listed > 0);
    QCOMPARE(testers.value(QStringLiteral("myRank")).toInt(), listed);
    const QJsonObject reward = testers.value(QStringLiteral("reward")).toObject();
    QCOMPARE(reward.value(QStringLiteral("rank")).toInt(), listed);
    // The last paid place counts: with topN at 10, rank 10 is eligible and rank 11 is not.
    QCOMPARE(reward.value(QStringLiteral("eligible")).toBool(), listed <= reward.value(QStringLiteral("topN")).toInt());

    // A new quiz player with no points yet is listed, and the header says where.
    postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/bootstrap"), {});
    const QJsonObject board = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/leaderboard"), QJsonObject{{"limit", 20}});
    const int quizListed = currentPlayerRank(board);
    QVERIFY(quizListed > 0);
    QCOMPARE(board.value(QStringLiteral("myRank")).toInt(), quizListed);

    // A quiz result names the same reward as the history entry it leaves:
    // the first paper shows the answers, the same paper again is answered right.
    const auto takePaper = [this](const QJsonObject &answers) {
        // Opens a random paper of five questions, then submits the answers, keyed by question id,
        // to the attempt that the paper names.
        const QJsonObject paper = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/papers"),
                                             QJsonObject{{"context", "launcher_random"}, {"count", 5}});
        return postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/attempts/%1/submit")
                              .arg(paper.value(QStringLiteral("attemptId")).toString()),
                          QJsonObject{{"answers", answers}});
    };
    QJsonObject rightAnswers;
    // Submitting no answers still returns the correct options for each question. They are stored
    // in the same shape that the submit route takes, so they can be sent back as they are.
    for (const QJsonValue &row : takePaper({}).value(QStringLiteral("results")).toArray())
        rightAnswers.insert(row.toObject().value(QStringLiteral("questionId")).toString(),
                            row.toObject().value(QStringLiteral("correctOptionIds")));
    QVERIFY(!rightAnswers.isEmpty());
    const QJsonObject result = takePaper(rightAnswers);
    const int points = result.value(QStringLiteral("score")).toInt();
    // Without this, two zeros would satisfy the comparisons below.
    QVERIFY(points > 0);
    QCOMPARE(result.value(QStringLiteral("reward")).toObject().value(QStringLiteral("amount")).toInt(), points);
    const QJsonArray history = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/history"), {})
                                   .value(QStringLiteral("history")).toArray();
    QVERIFY(!history.isEmpty());
    // The history lists the newest paper first, so its first entry must be the one just submitted.
    QCOMPARE(history.first().toObject().value(QStringLiteral("rewardPoints")).toInt(), points);

    // Each certificate's exam asks the pass mark its card shows.
    for (const auto &[certificate, passScore] : {std::pair{"cert-operator", 60}, std::pair{"cert-maintainer", 70}}) {
        const QJsonObject paper = postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/recruitment/exams/start"),
                                             QJsonObject{{"certificateId", certificate}});
        QCOMPARE(paper.value(QStringLiteral("passScore")).toInt(), passScore);
    }
}

// The sample game on offer is the one the catalogue's game row and the
// version notes speak of, before and after the switch to the newer release.
void TestDevPlatformRoutes::offeredReleaseIsTheSameEverywhere()
{
    // Reads the version from the application table, in the row whose 应用ID is 1.
    const auto gameRowVersion = [this] {
        const Answer table = post(url(QStringLiteral("/wp-json/tarsenn/api/ReadALLContentsTable")),
                                  compact({{"token", "QRVMPLAZ"}, {"tablename", "application"}, {"dbname", "ostrel_content"}}));
        for (const QJsonValue &row : table.json.value(QStringLiteral("data")).toArray()) {
            if (row.toObject().value(QStringLiteral("应用ID")).toInt() == 1)
                return row.toObject().value(QStringLiteral("应用版本")).toString();
        }
        // Text that cannot equal a version, so a missing row fails the comparison and shows the
        // reason in the message.
        return QStringLiteral("<no game row>");
    };
    const auto newestNote = [this] {
        const Answer notes = post(url(QStringLiteral("/wp-json/calder/v1/versions")), {}, "GET");
        const QJsonArray documents = notes.json.value(QStringLiteral("data")).toObject()
                                         .value(QStringLiteral("updateDocuments")).toArray();
        // The first document is taken as the newest note.
        return documents.first().toObject().value(QStringLiteral("version")).toString();
    };
    const auto release = [this] {
        return postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/game-release"), {})
            .value(QStringLiteral("version")).toString();
    };
    // Switches the release on offer through a development route and returns the HTTP status, so
    // the loop can check that the switch was accepted before it reads the three places.
    const auto offer = [this](const QString &version) {
        return post(url(QStringLiteral("/wp-json/tarsenn-dev/v1/game-release")),
                    compact({{"version", version}})).status;
    };
    // Puts the first release back even when a check in the loop fails, so other slots do not meet
    // the newer one.
    const auto restore = qScopeGuard([&offer] { offer(QStringLiteral("1.0.0")); });

    // Going back to 1.0.0 at the end shows that a switch to an older release also reaches all
    // three places.
    for (const QString version : {QStringLiteral("1.0.0"), QStringLiteral("1.1.0"), QStringLiteral("1.0.0")}) {
        QCOMPARE(offer(version), 200);
        QCOMPARE(release(), version);
        QCOMPARE(gameRowVersion(), version);
        QCOMPARE(newestNote(), version);
    }
}

// The vouchers the quiz says the player earned are the quiz rewards in the
// wallet's ledger plus those still waiting to be claimed, before and after a
// quiz and the claim that follows it.
void TestDevPlatformRoutes::quizVouchersAgreeWithTheWallet()
{
    // Accepts amounts sent as text or as numbers and turns them into whole cents, so sums compare
    // exactly. Rounding matters: 0.29 * 100 comes out slightly below 29 in floating point, and
    // cutting it off would give 28.
    const auto cents = [](const QJsonValue &value) {
        return qRound64((value.isString() ? value.toString().toDouble() : value.toDouble()) * 100.0);
    };
    const auto quizTotal = [&] {
        return cents(postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/bootstrap"), {})
                         .value(QStringLiteral("profile")).toObject().value(QStringLiteral("earnedGridVouchers")));
    };
    // Adds up only income rows whose source is the quiz; other income and spending stay out. The
    // ledger is read up to 100 rows, so the sum is complete only while the ledger fits in that.
    const auto walletQuizRows = [&] {
        const QJsonArray items = postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/revenue-wallet/ledger"),
                                            QJsonObject{{"limit", 100}})
                                     .value(QStringLiteral("items")).toArray();
        qint64 sum = 0;
        for (const QJsonValue &item : items) {
            const QJsonObject row = item.toObject();
            if (row.value(QStringLiteral("source")).toString() == QLatin1String("quiz")
                && row.value(QStringLiteral("direction")).toString() == QLatin1String("income"))
                sum += cents(row.value(QStringLiteral("amount")));
        }
        return sum;
    };
    const auto pending = [&] {
        return cents(postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/account-summary"), {})
                         .value(QStringLiteral("earnedVoucherPending")));
    };

    QVERIFY(walletQuizRows() > 0);
    // The rule this slot checks at each stage. With 500 cents in the ledger and 120 waiting, the
    // quiz must say 620; claiming moves the 120 into the ledger and leaves the total at 620.
    QCOMPARE(quizTotal(), walletQuizRows() + pending());

    // A quiz answered right earns vouchers: pending until claimed, then a ledger row.
    const auto takePaper = [this](const QJsonObject &answers) {
        const QJsonObject paper = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/papers"),
                                             QJsonObject{{"context", "launcher_random"}, {"count", 5}});
        return postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/attempts/%1/submit")
                              .arg(paper.value(QStringLiteral("attemptId")).toString()),
                          QJsonObject{{"answers", answers}});
    };
    QJsonObject rightAnswers;
    for (const QJsonValue &row : takePaper({}).value(QStringLiteral("results")).toArray())
        rightAnswers.insert(row.toObject().value(QStringLiteral("questionId")).toString(),
                            row.toObject().value(QStringLiteral("correctOptionIds")));
    // Read after the paper that only served to learn the answers, so the difference below belongs
    // to the second paper alone.
    const qint64 before = quizTotal();
    const QJsonObject result = takePaper(rightAnswers);
    const qint64 earned = cents(result.value(QStringLiteral("earnedGridVouchers")));
    QVERIFY(earned > 0);
    // The reply names its target and what now waits, as the launcher reads them.
    QCOMPARE(result.value(QStringLiteral("target")).toString(), QStringLiteral("earned_grid_vouchers"));
    // The reply's figure is the whole amount now waiting, not just what this paper added.
    QCOMPARE(cents(result.value(QStringLiteral("earnedVoucherPending"))), pending());
    QCOMPARE(quizTotal(), before + earned);
    QCOMPARE(quizTotal(), walletQuizRows() + pending());

    const QJsonObject claim = postAsDemo(QStringLiteral("/wp-json/calder/v1/launcher/quiz-income/claim"),
                                         QJsonObject{{"target", "earned_grid_vouchers"}});
    // The claim may be larger than this paper's earnings, because vouchers from earlier papers can
    // be waiting too.
    QVERIFY(cents(claim.value(QStringLiteral("claim")).toObject().value(QStringLiteral("claimedAmount"))) >= earned);
    QCOMPARE(pending(), 0);
    QCOMPARE(quizTotal(), walletQuizRows());
}

// The quiz profile's figures are those of the answers in its history: the
// seed's earlier vouchers came from papers the history lists, and each paper
// taken now adds to both.
void TestDevPlatformRoutes::quizProfileAgreesWithItsHistory()
{
    // Rebuilds the profile's figures from the history and returns the differences as text; an
    // empty string means agreement. It returns text because QVERIFY leaves its function with a
    // plain return, which does not fit a lambda that gives back a QString.
    const auto check = [this]() -> QString {
        const QJsonObject profile = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/bootstrap"), {})
                                        .value(QStringLiteral("profile")).toObject();
        const QJsonArray history = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/history"), {})
                                       .value(QStringLiteral("history")).toArray();
        int points = 0;
        int questions = 0;
        int wrong = 0;
        qint64 vouchers = 0;
        for (const QJsonValue &value : history) {
            const QJsonObject record = value.toObject();
            points += record.value(QStringLiteral("rewardPoints")).toInt();
            questions += record.value(QStringLiteral("questionCount")).toInt();
            wrong += record.value(QStringLiteral("wrongCount")).toInt();
            vouchers += qRound64(record.value(QStringLiteral("earnedGridVouchers")).toDouble() * 100.0);
            // Each paper's review is fetched too and must list as many items as the paper has
            // wrong answers. The first mismatch ends the check, before the totals are compared.
            const QJsonObject review = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/attempts/%1/review")
                                                      .arg(record.value(QStringLiteral("attemptId")).toString()),
                                                  {});
            if (review.value(QStringLiteral("items")).toArray().size() != record.value(QStringLiteral("wrongCount")).toInt())
                return QStringLiteral("a paper's review does not list its wrong answers");
        }
        // Mismatches are gathered, not reported one at a time, so a single failure message shows
        // which figures disagree.
        QStringList problems;
        if (profile.value(QStringLiteral("totalAttempts")).toInt() != history.size())
            problems << QStringLiteral("attempts %1, history %2").arg(profile.value(QStringLiteral("totalAttempts")).toInt()).arg(history.size());
        if (profile.value(QStringLiteral("knowledgePoints")).toDouble() != points)
            problems << QStringLiteral("points %1, history %2").arg(profile.value(QStringLiteral("knowledgePoints")).toDouble()).arg(points);
        // The integer division gives one level for each full hundred points: 0 to 99 points is
        // level 1, 100 is level 2 and 250 is level 3.
        if (profile.value(QStringLiteral("knowledgeLevel")).toInt() != 1 + points / 100)
            problems << QStringLiteral("level %1 for %2 points").arg(profile.value(QStringLiteral("knowledgeLevel")).toInt()).arg(points);
        // Share of right answers in whole percent: 10 questions with 3 wrong give 70, and 3 with 1
        // wrong give 67. An empty history gives 0 and avoids dividing by zero.
        const int accuracy = questions > 0 ? qRound(100.0 * (questions - wrong) / questions) : 0;
        if (profile.value(QStringLiteral("accuracy")).toInt() != accuracy)
            problems << QStringLiteral("accuracy %1, history %2").arg(profile.value(QStringLiteral("accuracy")).toInt()).arg(accuracy);
        if (qRound64(profile.value(QStringLiteral("earnedGridVouchers")).toDouble() * 100.0) != vouchers)
            problems << QStringLiteral("vouchers %1, history %2").arg(profile.value(QStringLiteral("earnedGridVouchers")).toDouble()).arg(vouchers / 100.0);
        return problems.join(QStringLiteral("; "));
    };
    // Checked on the state found first, so a mismatch already there is not blamed on the paper
    // taken next.
    const QString before = check();
    QVERIFY2(before.isEmpty(), qPrintable(before));
    const QJsonObject paper = postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/papers"),
                                         QJsonObject{{"context", "launcher_random"}, {"count", 5}});
    // Submitted without answers, so the paper has to show up in the attempts and accuracy even if
    // it earns nothing.
    postAsDemo(QStringLiteral("/wp-json/calder/v1/quiz/attempts/%1/submit").arg(paper.value(QStringLiteral("attemptId")).toString()),
               QJsonObject{{"answers", QJsonObject{}}});
    const QString after = check();
    QVERIFY2(after.isEmpty(), qPrintable(after));
}

// A cloud resource's listed size is what its download is, and within a
// percent of what its files take once installed.
void TestDevPlatformRoutes::lumvexListingGivesTheSizeTheInstallTakes()
{
    const Answer listing = post(url(QStringLiteral("/wp-json/unity-ab/v1/bundles?page=1&per_page=50")), {}, "GET");
    // Stays -1 when the resource is not on the first page of 50, and the check after the loop then
    // fails.
    qint64 listed = -1;
    for (const QJsonValue &item : listing.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("items")).toArray()) {
        if (item.toObject().value(QStringLiteral("id")).toInt() == 101)
            listed = item.toObject().value(QStringLiteral("file_size")).toInteger();
    }
    QVERIFY(listed > 0);

    QNetworkAccessManager nam;
    QNetworkRequest request(url(QStringLiteral("/wp-json/unity-ab/v1/download-zip/101")));
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    QNetworkReply *reply = nam.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(TestSupport::kEventWaitMs));
    const QByteArray package = reply->readAll();
    delete reply;
    // The listed size must match to the byte; the one percent of leeway below applies only to the
    // unpacked files.
    QCOMPARE(qint64(package.size()), listed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sample.3dlumvex"));
    {
        // The inner scope closes the file, and so flushes it, before libzip opens it by name.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(package), package.size());
    }
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    QVERIFY(archive);
    // Only reading is done, so the archive is discarded and nothing is written back. The guard is
    // declared after the temporary directory and so closes the archive before the directory is
    // removed.
    const auto close = qScopeGuard([archive] { zip_discard(archive); });
    qint64 installed = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        QCOMPARE(zip_stat_index(archive, zip_uint64_t(i), 0, &stat), 0);
        // This is the entry's uncompressed size, the space it takes once unpacked.
        installed += qint64(stat.size);
    }
    // One percent in whole numbers, without division: for 1,000,000 bytes installed, a listing of
    // 1,010,000 still passes and 1,010,001 does not.
    QVERIFY2(qAbs(listed - installed) * 100 <= installed,
             qPrintable(QStringLiteral("listed %1 B, installed %2 B").arg(listed).arg(installed)));
}

// Runs on a core application without a window system; decoding the pictures with QImage does not
// need one. The generated moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDevPlatformRoutes)
#include "tst_devplatformroutes.moc"
