// The launcher's account flow against the development server: the demo
// account signs in, the session survives a restart, a second device forces
// a take-over, and sign-out ends the session.
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "tools/localtls/localtls.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// The tests share one fixture, started once, so what a test changes on the server is still there
// for the next. Stored settings are cleared by each test itself, as there is no init slot to do
// it.
class AccountDevPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoSignsInSurvivesARestartAndSignsOut();
    void secondDeviceAndTakeOver();
    void registrationCodeAndReset();

private:
    bool signInDemo(LauncherController &c, bool automatic);
    bool openSecondDevice();

    DevPlatformFixture m_fixture;
};

void AccountDevPlatformTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none runs against a server that did
    // not start.
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

bool AccountDevPlatformTest::signInDemo(LauncherController &c, bool automatic)
{
    // The one flag serves as both remember and automatic sign-in: with true, the next controller
    // can restore the session without a call to login.
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), automatic, automatic);
    // An error text ends the wait at once instead of letting it run into the timeout; the
    // loggedIn() after it turns that case into false.
    return QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, TestSupport::kEventWaitMs)
        && c.loggedIn();
}

bool AccountDevPlatformTest::openSecondDevice()
{
    // Declared before the reply, so it is destroyed after it.
    QNetworkAccessManager network;
    QNetworkRequest request(m_fixture.origin().resolved(QUrl(QStringLiteral("/wp-json/tarsenn-dev/v1/second-device"))));
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArrayLiteral(R"({"user_name":"demo"})")));
    // The spy is in place before the event loop runs again, so the finished signal cannot slip
    // past it. On a timeout wait() is false and the error is not looked at.
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    return done.wait(TestSupport::kEventWaitMs) && reply->error() == QNetworkReply::NoError;
}

void AccountDevPlatformTest::demoSignsInSurvivesARestartAndSignsOut()
{
    ControllerTest::clearSettings();
    {
        LauncherController c(nullptr, nullptr, false);
        QVERIFY2(signInDemo(c, true), qPrintable(c.errorText()));
        QCOMPARE(c.username(), QStringLiteral("demo"));
        QCOMPARE(c.userId(), QStringLiteral("1001"));
        QCOMPARE(c.displayName(), QStringLiteral("Demo Player"));
        QVERIFY(c.sessionExpiresText().startsWith(QStringLiteral("会话有效期至")));
    }
    {
        // The first controller is gone with its scope; this one has just the stored settings to
        // start from.
        LauncherController restarted(nullptr, nullptr, false);
        // The constructor may already have set a text before the connection below exists, so the
        // list starts with the current one.
        QStringList statuses{restarted.statusText()};
        connect(&restarted, &LauncherController::stateChanged, this,
                [&] { statuses << restarted.statusText(); });
        QVERIFY(QTest::qWaitFor([&restarted] { return !restarted.busy(); }, TestSupport::kEventWaitMs));
        QVERIFY(restarted.loggedIn());
        // The valid session goes straight on into the game refresh.
        QVERIFY2(statuses.contains(QStringLiteral("启动器会话有效")), qPrintable(statuses.join(" | ")));
        QCOMPARE(restarted.userId(), QStringLiteral("1001"));
        restarted.logout();
        QVERIFY(!restarted.loggedIn());
    }
    // Sign-out keeps the remembered account but stops the automatic sign-in, so the controller
    // must be idle right after construction, without a wait.
    LauncherController afterSignOut(nullptr, nullptr, false);
    QVERIFY(!afterSignOut.busy());
    QVERIFY(!afterSignOut.loggedIn());
    QCOMPARE(afterSignOut.statusText(), QStringLiteral("已填写记住的账号，请登录"));
}

void AccountDevPlatformTest::secondDeviceAndTakeOver()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    QVERIFY2(signInDemo(c, false), qPrintable(c.errorText()));

    // Another device takes the session: the next check ends it here.
    QVERIFY(openSecondDevice());
    // Starts the session check by hand. The sign-out shows only after the server's reply, hence
    // the wait.
    LauncherControllerProbe::keepAliveTick(c);
    QVERIFY(QTest::qWaitFor([&c] { return !c.loggedIn(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.statusText(), QStringLiteral("启动器会话已失效"));

    // Called directly, not through signInDemo, because this sign-in is meant to end in a conflict
    // and not in a session.
    c.login(QStringLiteral("demo"), m_fixture.seed().demoPassword(), false, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy(); }, TestSupport::kEventWaitMs));
    QVERIFY(c.sessionConflict());
    c.takeOverSession();
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy(); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));
    // One entry marked as current among the bound devices is enough.
    bool current = false;
    for (const QVariant &device : c.userBoundDevices())
        current = current || device.toMap().value(QStringLiteral("current")).toBool();
    QVERIFY(current);
}

void AccountDevPlatformTest::registrationCodeAndReset()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    c.requestRegistrationCode(QStringLiteral("newcomer@example.invalid"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.registrationBusy(); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.registrationCodeSent(), qPrintable(c.registrationError()));

    QVERIFY2(signInDemo(c, false), qPrintable(c.errorText()));
    // The seed account is typed in capitals: the confirmation ignores case.
    c.resetPlayerGameData(QStringLiteral("DEMO"));
    // The server stage and the local cleanup report separately, so both must have ended.
    QVERIFY(QTest::qWaitFor([&c] { return !c.playerDataResetBusy() && !LauncherControllerProbe::gameSaveCleanupRunning(c); },
                            TestSupport::kEventWaitMs));
    QVERIFY2(c.playerDataResetSucceeded(), qPrintable(c.playerDataResetStatus()));
    QVERIFY(c.playerDataResetStatus().startsWith(QStringLiteral("游戏数据已永久清除")));
}

QTEST_MAIN(AccountDevPlatformTest)
#include "tst_accountdevplatform.moc"
