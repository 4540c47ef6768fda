/*
 * Drives a local development server over HTTPS and checks the status and JSON of its account
 * routes: sign-in, session check, sign-out, player name, registration and data reset. One server
 * runs for the whole class and keeps its state between tests, so init takes over the demo account
 * and signs it out before each of them. Requests go through post, which waits for the reply, and
 * most tests begin with signIn and pass its session token on. A token is good until a sign-out or
 * a takeover ends it.
 */
#include "tests/support/devplatformfixture.h"
#include "tests/support/replywait.h"
#include "tools/localtls/localtls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// A request that got no HTTP reply leaves the status at 0, and a body that is no JSON object
// leaves json empty, so the comparisons in the tests fail instead of reading old values.
struct Answer
{
    int status = 0;
    QJsonObject json;
};

} // namespace

// The account routes of the development server, as the launcher uses them.
class TestDevAccountRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void signInValidateAndSignOut();
    void secondDeviceConflictAndTakeOver();
    void wrongPasswordAndDisabledAccount();
    void playerNameChangeThenReview();
    void registrationNeedsTheMailedCode();
    void playerDataResetNeedsTheSession();

private:
    // The bearer token is for the route that wants it in a header; the other routes take the
    // session token in the body.
    Answer post(const QString &path, const QJsonObject &body, const QByteArray &bearer = {});
    QJsonObject signIn(const QString &deviceId, bool takeOver = false, int expectedStatus = 200);

    DevPlatformFixture m_fixture;
    QNetworkAccessManager m_network;
};

// The server is started once. If that fails, Qt Test skips the tests, and the fixture's own error
// text explains why.
void TestDevAccountRoutes::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void TestDevAccountRoutes::init()
{
    // Each test starts from a signed-out demo account.
    const QJsonObject session = signIn(QStringLiteral("reset-device"), true);
    // The forced sign-in works whatever session the previous test left and yields a token that is
    // valid now. Signing out needs exactly that token, so the two steps cannot be swapped.
    post(QStringLiteral("/wp-json/tarsenn/api/launcher_logout"),
         {{"token", "KESTRAFN"}, {"user_id", session.value("user_id")}, {"launcher_session_token",
                                                                          session.value("launcher_session_token")}});
}

Answer TestDevAccountRoutes::post(const QString &path, const QJsonObject &body, const QByteArray &bearer)
{
    // The paths begin with a slash, so the one at the end of the origin is removed to avoid a
    // double slash.
    QNetworkRequest request(QUrl(m_fixture.origin().toString(QUrl::StripTrailingSlash) + path));
    // The client settings come from the same local TLS helper that the development setup uses, and
    // must be set before the request is sent.
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // The caller owns a reply from the network manager, and the smart pointer deletes it on
    // return. The request runs asynchronously, so status and body may be read only after the wait.
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, QJsonDocument(body).toJson()));
    TestSupport::waitForReply(reply.get());
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.json = QJsonDocument::fromJson(reply->readAll()).object();
    return answer;
}

// The blanks around the user name are intended: the server has to trim them, since signing in
// gives the account demo.
QJsonObject TestDevAccountRoutes::signIn(const QString &deviceId, bool takeOver, int expectedStatus)
{
    QJsonObject body{{"token", "KESTRAFN"},
                     {"user_name", " demo "},
                     {"user_password", "demo1234"},
                     {"client_type", "launcher"},
                     {"launcher_device_id", deviceId},
                     {"launcher_device_name", "Test PC"}};
    // The member is left out entirely unless a takeover is wanted, so an ordinary sign-in can meet
    // a conflict.
    if (takeOver)
        body.insert("force_takeover", "1");
    const Answer answer = post(QStringLiteral("/wp-json/tarsenn/api/user_login"), body);
    // An unexpected status is only printed, because a check here could not stop the calling test.
    // Callers must check the returned JSON themselves.
    if (answer.status != expectedStatus)
        qWarning() << "sign-in answered" << answer.status << answer.json;
    return answer.json;
}

void TestDevAccountRoutes::signInValidateAndSignOut()
{
    const QJsonObject session = signIn(QStringLiteral("device-a"));
    QCOMPARE(session.value("success"), QJsonValue(true));
    QCOMPARE(session.value("user_id").toString(), QStringLiteral("1001"));
    QCOMPARE(session.value("user_login").toString(), QStringLiteral("demo"));
    const QString token = session.value("launcher_session_token").toString();
    QCOMPARE(token.size(), 64);
    QVERIFY(!session.value("launcher_session_expires").toString().isEmpty());

    const QJsonObject auth{{"token", "KESTRAFN"}, {"user_id", "1001"}, {"launcher_session_token", token}};
    const Answer valid = post(QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate"), auth);
    QCOMPARE(valid.status, 200);
    QCOMPARE(valid.json.value("session_valid"), QJsonValue(true));

    // The same credentials are sent before and after the sign-out, so the change from 200 to 401
    // can only come from the session having ended.
    QCOMPARE(post(QStringLiteral("/wp-json/tarsenn/api/launcher_logout"), auth).status, 200);
    const Answer after = post(QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate"), auth);
    QCOMPARE(after.status, 401);
    QCOMPARE(after.json.value("session_valid"), QJsonValue(false));
}

void TestDevAccountRoutes::secondDeviceConflictAndTakeOver()
{
    const QJsonObject first = signIn(QStringLiteral("device-a"));
    // This development route plays the part of another computer signing in to the account. It has
    // to come after the first sign-in, whose session it puts in conflict.
    QCOMPARE(post(QStringLiteral("/wp-json/tarsenn-dev/v1/second-device"), {{"user_name", "demo"}}).status, 200);

    // Without a takeover the sign-in is refused with 409, even though this device was signed in a
    // moment ago.
    const QJsonObject conflict = signIn(QStringLiteral("device-a"), false, 409);
    QCOMPARE(conflict.value("launcher_session_conflict"), QJsonValue(true));
    QVERIFY(!conflict.value("message").toString().isEmpty());

    const QJsonObject taken = signIn(QStringLiteral("device-a"), true);
    QCOMPARE(taken.value("success"), QJsonValue(true));
    // The old session is gone; the new one is valid.
    const Answer old = post(QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate"),
                            {{"token", "KESTRAFN"}, {"user_id", "1001"},
                             {"launcher_session_token", first.value("launcher_session_token")}});
    QCOMPARE(old.status, 401);
    // The device list may hold several entries, so one that is both current and named as signIn
    // names this device is enough.
    bool current = false;
    for (const QJsonValue &device : taken.value("user_BoundDevices").toArray())
        current = current || (device.toObject().value("current").toBool() && device.toObject().value("name") == "Test PC");
    QVERIFY(current);
}

void TestDevAccountRoutes::wrongPasswordAndDisabledAccount()
{
    const Answer wrong = post(QStringLiteral("/wp-json/tarsenn/api/user_login"),
                              {{"token", "KESTRAFN"}, {"user_name", "demo"}, {"user_password", "nope"},
                               {"launcher_device_id", "d"}});
    QCOMPARE(wrong.status, 403);
    QCOMPARE(wrong.json.value("success"), QJsonValue(false));

    const Answer disabled = post(QStringLiteral("/wp-json/tarsenn/api/user_login"),
                                 {{"token", "KESTRAFN"}, {"user_name", "disabled"}, {"user_password", "disabled1234"},
                                  {"launcher_device_id", "d"}});
    // A disabled account is answered with 200, unlike a wrong password with 403. A client must
    // therefore look at the switch in the JSON, and it gets no session token.
    QCOMPARE(disabled.status, 200);
    QCOMPARE(disabled.json.value("user_ApplicationSwitch"), QJsonValue(false));
    QVERIFY(!disabled.json.contains("launcher_session_token"));
}

void TestDevAccountRoutes::playerNameChangeThenReview()
{
    const QJsonObject session = signIn(QStringLiteral("device-a"));
    QJsonObject auth{{"token", "KESTRAFN"}, {"user_id", "1001"},
                     {"launcher_session_token", session.value("launcher_session_token")}};
    const Answer status = post(QStringLiteral("/wp-json/tarsenn/api/player_name_status"), auth);
    QCOMPARE(status.json.value("success"), QJsonValue(true));

    // Outer blanks are to be dropped and inner runs reduced to one, which gives "Grid Keeper".
    auth.insert("player_name", "  Grid   Keeper ");
    const Answer change = post(QStringLiteral("/wp-json/tarsenn/api/player_name_change"), auth);
    QCOMPARE(change.json.value("success"), QJsonValue(true));
    // Whether a change applies at once depends on what the server already knows of this account,
    // and init does not reset names. If the first change was applied, a second one right after it
    // must wait for review; otherwise the first is already waiting.
    if (change.json.value("applied_immediately").toBool()) {
        QCOMPARE(change.json.value("player_name").toString(), QStringLiteral("Grid Keeper"));
        auth.insert("player_name", "Keeper Two");
        const Answer again = post(QStringLiteral("/wp-json/tarsenn/api/player_name_change"), auth);
        QCOMPARE(again.json.value("applied_immediately"), QJsonValue(false));
        QCOMPARE(again.json.value("player_name_request_status").toString(), QStringLiteral("pending"));
        QCOMPARE(again.json.value("player_name_requested").toString(), QStringLiteral("Keeper Two"));
    } else {
        QCOMPARE(change.json.value("player_name_request_status").toString(), QStringLiteral("pending"));
    }
}

void TestDevAccountRoutes::registrationNeedsTheMailedCode()
{
    const QString path = QStringLiteral("/wp-json/tarsenn/api/tarsenn_user_return");
    const Answer code = post(path, {{"token", "KESTRAFN"}, {"action", "verification"}, {"email", "new@example.invalid"}});
    QCOMPARE(code.json.value("success"), QJsonValue(true));
    // Uses the address for which a code was just requested, so the wrong code is what makes the
    // registration fail.
    const Answer wrongCode = post(path, {{"token", "KESTRAFN"}, {"action", "reg"}, {"user_name", "newbie"},
                                         {"email", "new@example.invalid"}, {"password", "abc123"},
                                         {"verification_code", "000000x"}});
    QCOMPARE(wrongCode.json.value("success"), QJsonValue(false));
    // For an address that already belongs to an account, the request for a code is itself refused.
    const Answer taken = post(path, {{"token", "KESTRAFN"}, {"action", "verification"},
                                     {"email", "demo@example.invalid"}});
    QCOMPARE(taken.json.value("success"), QJsonValue(false));
}

void TestDevAccountRoutes::playerDataResetNeedsTheSession()
{
    const QJsonObject session = signIn(QStringLiteral("device-a"));
    const QByteArray token = session.value("launcher_session_token").toString().toLatin1();
    // The confirmation must name the signed-in account, but blanks and case are ignored: " DEMO "
    // is accepted for demo.
    const QJsonObject body{{"confirmation", "RESET_PLAYER_DATA"}, {"confirmationAccount", " DEMO "},
                           {"acknowledgeIrreversible", true}, {"requestId", "x"}, {"launcherUserId", "1001"}};
    const QString path = QStringLiteral("/wp-json/calder/v1/launcher/player-data/reset");
    // The body is complete and correct here, so the 401 is due to the token alone.
    QCOMPARE(post(path, body, "not-the-token").status, 401);
    const Answer done = post(path, body, token);
    QCOMPARE(done.status, 200);
    QCOMPARE(done.json.value("code"), QJsonValue(0));
    QVERIFY(done.json.value("data").isObject());
    // Only the account name differs from the accepted body. The answer is 400 and not 401, which
    // also shows that the session is still valid after the reset.
    QJsonObject wrongAccount = body;
    wrongAccount.insert("confirmationAccount", "someone");
    QCOMPARE(post(path, wrongAccount, token).status, 400);
}

QTEST_GUILESS_MAIN(TestDevAccountRoutes)
#include "tst_devaccountroutes.moc"
