// Sign-in, take-over, the start-up decision, validation, the hardware report,
// sign-out and the protected records, against the fake platform server.
#include "accounttestsupport.h"
#include "tests/support/eventwait.h"

#include "controller/accountapilog.h"
#include "platform/sha256.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QThread>

#include <atomic>

using namespace AccountTest;

namespace {

// Requests of the given path (any path when empty) still on their way.
int openReplies(LauncherController &c, const QString &path = QString())
{
    // Counts on the client's side, among the replies that the controller's network manager owns as
    // children. A request is therefore visible as soon as it is sent, and a count of 0 right after
    // a call shows that nothing went out, with no waiting for the server. Finished replies that
    // are not deleted yet are left out by isRunning().
    int count = 0;
    for (QNetworkReply *reply : LauncherControllerProbe::network(c).findChildren<QNetworkReply *>()) {
        if (reply->isRunning() && (path.isEmpty() || reply->url().path() == path))
            ++count;
    }
    return count;
}

// While a Hold lives, the system check of a new controller waits in its
// worker at its first hardware question, as on a machine slow to answer; the
// sign-in then comes first and cannot report the hardware. The probe lives as
// long as the process, so a released check never outlives it.
class HeldHardwareProbe : public FakeHardwareProbe
{
public:
    // Looks at the flag every 5 ms, so clearing it is all that is needed to let a waiting worker
    // go on. The answer is then that of the ordinary fake.
    QString processorName() const override
    {
        while (held.load())
            QThread::msleep(5);
        return FakeHardwareProbe::processorName();
    }
    // Written by Hold in the test's thread while the worker of the system check reads it, hence
    // atomic.
    mutable std::atomic<bool> held{false};

    // Scope guard for the held probe. Create it before the controller, so that the controller's
    // system check meets the held probe and not the usual one. Both probes are kept by reference
    // and must outlive the guard.
    struct Hold
    {
        Hold(HeldHardwareProbe &probe, HardwareProbe &usual) : m_probe(probe), m_usual(usual)
        {
            // The flag goes up before the probe is installed; the other way round, a check could
            // pass through in between.
            m_probe.held = true;
            HardwareProbe::setInstance(&m_probe);
        }
        ~Hold()
        {
            // Lets a waiting worker go first, then puts the usual probe back for the tests that
            // follow.
            m_probe.held = false;
            HardwareProbe::setInstance(&m_usual);
        }
        HeldHardwareProbe &m_probe;
        HardwareProbe &m_usual;
    };

    static HeldHardwareProbe &instance()
    {
        static HeldHardwareProbe probe;
        return probe;
    }
};

// Signs in without waiting for the system check.
bool signInAtOnce(Environment &env, LauncherController &c)
{
    // The answer is scripted before login() posts its request. Both choices are false, so this
    // sign-in leaves neither password nor session in the settings.
    env.server.setResponse("POST", kLoginPath, ScriptedResponse::json(loginReply()));
    c.login(QStringLiteral("demo"), QStringLiteral("pass1234"), false, false);
    return waitSignedIn(c);
}

// Reads the raw settings file, so that tests can search for secrets in what is really on disk and
// not in the values QSettings holds in memory. sync() writes pending changes out first. A file
// that cannot be opened gives an empty array.
QByteArray settingsFileBytes()
{
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test scripts the fake server, builds its own LauncherController, acts on it and then waits
// in the event loop for a signal or a condition. One Environment serves them all and is reset in
// between. A restart of the launcher is played by a second controller, which finds what the first
// one left in the settings. LauncherControllerProbe reaches the controller's inner timers, flags
// and ticks, so tests need not wait for real intervals.
class AccountSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startUpDecision_data();
    void startUpDecision();
    void storedCredentials_data();
    void storedCredentials();
    void signInSendsTheForm();
    void signInFillsTheProfile_data();
    void signInFillsTheProfile();
    void signInKeepsAmountsAndIds_data();
    void signInKeepsAmountsAndIds();
    void signInReadsDeviceFigures_data();
    void signInReadsDeviceFigures();
    void signInRefusals_data();
    void signInRefusals();
    void failedSignInIsLoggedWithoutSecrets();
    void emptyFieldsSendNothing();
    void conflictThenTakeOver();
    void conflictWithoutFlagIsAFailure();
    void takeOverWithoutConflict();
    void rememberChoices_data();
    void rememberChoices();
    void sealingFailureKeepsTheOldRecord();
    void validationOutcomes_data();
    void validationOutcomes();
    void silentRefusalStillEndsTheSession();
    void staleValidationReplyIsDropped();
    void hardwareReportRetriesAfterAServerError();
    void hardwareReportWaitsWhileBusy();
    void keepAliveSkipsWhileDownloading();
    void logoutKeepsThePasswordButNotAutomaticSignIn();
    void logoutWhileSignedOut();
    void loginPreferences();
    void refusedAutomaticLoginKeepsTheSessionOffDisk();
    void loginPreferencesThatCannotBeStored_data();
    void loginPreferencesThatCannotBeStored();

private:
    Environment m_env;
};

void AccountSessionTest::initTestCase()
{
    // When initTestCase() fails, Qt Test runs none of the test functions, so a broken environment
    // shows up once and not as a row of odd failures.
    QVERIFY(m_env.setUp());
}

void AccountSessionTest::init()
{
    // Qt Test calls init() before every test function and, with a table, before every row. The
    // tests depend on a fresh start: they read recorded requests by index from 0 and expect no
    // stored records but their own.
    m_env.reset();
}

void AccountSessionTest::startUpDecision_data()
{
    QTest::addColumn<int>("credentials");  // 0 none, 1 remember only, 2 automatic
    QTest::addColumn<int>("savedSession"); // 0 none, 1 valid, 2 expired, 3 no expiry
    // HTTP status of the start-up validation. Anything but 200 is queued as a single failing
    // answer, so a validation after it succeeds.
    QTest::addColumn<int>("validateStatus");
    QTest::addColumn<int>("validations");
    QTest::addColumn<int>("logins");
    QTest::addColumn<QString>("status");

    const QString signedIn = QStringLiteral("登录成功，正在进入 Tarsenn 启动程序…");
    QTest::newRow("nothing remembered") << 0 << 0 << 200 << 0 << 0 << QStringLiteral("请先登录启动器账号");
    // A valid session is stored here as well, yet nothing is sent: without the automatic choice
    // the launcher fills in the form and waits for the player.
    QTest::newRow("remembered password only") << 1 << 1 << 200 << 0 << 0
                                              << QStringLiteral("已填写记住的账号，请登录");
    QTest::newRow("automatic without a saved session") << 2 << 0 << 200 << 0 << 1 << signedIn;
    QTest::newRow("automatic with a valid session") << 2 << 1 << 200 << 1 << 0 << QStringLiteral("启动器会话有效");
    QTest::newRow("automatic, session without expiry") << 2 << 3 << 200 << 1 << 0
                                                       << QStringLiteral("启动器会话有效");
    // When the saved session is refused, or the server cannot answer as in the next row, the start
    // falls back on the stored password: one validation, then one login.
    QTest::newRow("automatic, session refused") << 2 << 1 << 401 << 1 << 1 << signedIn;
    QTest::newRow("automatic, server down") << 2 << 1 << 503 << 1 << 1 << signedIn;
    // Expiry is judged locally. A session that ended 60 seconds ago is not sent for validation,
    // and the start goes straight to the login. A session with no expiry at all, two rows of the
    // table earlier in kind, is still tried.
    QTest::newRow("automatic, session expired") << 2 << 2 << 200 << 0 << 1 << signedIn;
}

void AccountSessionTest::startUpDecision()
{
    QFETCH(int, credentials);
    QFETCH(int, savedSession);
    QFETCH(int, validateStatus);
    QFETCH(int, validations);
    QFETCH(int, logins);

    if (credentials > 0)
        storeCredentials(QStringLiteral("demo"), QStringLiteral("pass1234"), credentials == 2);
    // The records must be in the settings and the answers scripted before the controller exists,
    // because its constructor reads the records and may send a request at once.
    if (savedSession > 0) {
        StoredSession s = session();
        if (savedSession == 2)
            s.expiresAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        if (savedSession == 3)
            s.expiresAt = QDateTime();
        storeSession(s);
    }
    m_env.server.setResponse("POST", kLoginPath, ScriptedResponse::json(loginReply()));
    // The start-up validation gets the scripted answer; a later one, which
    // reports the hardware once the system check is done, is accepted.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    if (validateStatus != 200)
        m_env.server.enqueueResponse("POST", kValidatePath,
                                     ScriptedResponse::json(QJsonObject{{"success", false}}, validateStatus));

    LauncherController c(nullptr, nullptr, false);
    // The system check and perhaps a hardware report follow the decision before the status is
    // compared. The test therefore asks which texts were shown, not which one stands at the end.
    const ShownTexts shown(c);
    // A sign-in through either route counts as signed in, so the sum decides which branch applies.
    // Only the two rows without automatic sign-in take the other one.
    if (logins + validations > 0) {
        QVERIFY(waitSignedIn(c));
        QCOMPARE(c.userId(), QStringLiteral("42"));
    } else {
        // Nothing was sent: a sign-in or validation would be busy right away.
        QVERIFY(!c.busy());
        QVERIFY(!c.loggedIn());
    }
    // The start-up decision, apart from the hardware report that follows the
    // system check when the session began before it.
    QVERIFY(waitForSystemCheck(c));
    // Lets a validation still under way finish before the requests are counted.
    QVERIFY(QTest::qWaitFor([&c] { return openReplies(c, kValidatePath) == 0; }, TestSupport::kEventWaitMs));
    int decisionValidations = 0;
    // A validation that carries launcher_hardware is the later report and adds 0; any other adds
    // 1. With a valid session, a start-up validation followed by a report makes two requests but a
    // count of 1, as the table expects.
    for (const RecordedRequest &request : m_env.server.requests(kValidatePath))
        decisionValidations += request.jsonBody().contains("launcher_hardware") ? 0 : 1;
    QCOMPARE(decisionValidations, validations);
    QCOMPARE(m_env.server.requestCount(kLoginPath), logins);
    QFETCH(QString, status);
    QVERIFY2(shown.showedStatus(status), qPrintable(shown.describe()));
    // The remembered name and password are offered whether or not the start signed in by itself.
    if (credentials > 0) {
        QCOMPARE(c.rememberedUsername(), QStringLiteral("demo"));
        QCOMPARE(c.rememberedPassword(), QStringLiteral("pass1234"));
        QVERIFY(c.rememberPassword());
    }
}

void AccountSessionTest::storedCredentials_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("kept");

    // This record and the next open correctly, but their content gives nothing to fill in: one has
    // the remember flag off, the other an empty password.
    const QByteArray notRemembered = protectSessionData(R"({"username":"demo","password":"p","rememberPassword":false})");
    const QByteArray noPassword = protectSessionData(R"({"username":"demo","password":"","rememberPassword":true})");
    // Same key folder, different entropy: the blob is well formed, but the controller, which uses
    // the default entropy, cannot open it.
    const DataProtection otherEntropy(DataProtection::defaultKeyFolder(), QByteArray(DataProtection::EntropySize, 'e'));
    const QByteArray foreign =
        protectSessionData(credentialsRecordJson(QStringLiteral("demo"), QStringLiteral("p"), true), otherEntropy);

    QTest::newRow("random text") << QByteArray("bm90IGEgc2VhbGVkIGJsb2I=") << true;
    QTest::newRow("sealed with another entropy") << foreign << true;
    QTest::newRow("remember flag off") << notRemembered << false;
    QTest::newRow("empty password") << noPassword << false;
}

void AccountSessionTest::storedCredentials()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, kept);
    // An empty blob would test a missing record and not an unusable one.
    QVERIFY(!blob.isEmpty());
    {
        // The inner scope ends the QSettings object, and with it the write, before the controller
        // reads the settings.
        QSettings settings;
        settings.setValue(QStringLiteral("credentials/blob"), blob);
    }
    LauncherController c(nullptr, nullptr, false);
    // The outcome for the player is the same in every row: nothing is filled in and no sign-in
    // starts. The rows differ only in whether the record stays.
    QVERIFY(!c.rememberPassword());
    QVERIFY(!c.automaticLogin());
    QVERIFY(c.rememberedUsername().isEmpty());
    QVERIFY(c.rememberedPassword().isEmpty());
    QVERIFY(!c.busy());
    // Unreadable records wait for the next save; readable unusable ones go.
    QCOMPARE(settingsContain(QStringLiteral("credentials/blob")), kept);
}

void AccountSessionTest::signInSendsTheForm()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy rejected(&c, &LauncherController::loginRejected);
    m_env.server.setResponse("POST", kLoginPath, ScriptedResponse::json(loginReply()));
    // The arguments after the password are remember and automatic. The blanks test both fields:
    // the name is sent trimmed, while the password goes out exactly as typed, since a blank may
    // belong to it.
    c.login(QStringLiteral("  demo  "), QStringLiteral(" pass 1 "), false, true);
    // login() sets the busy flag and its status text before it returns, so both can be checked
    // without running the event loop.
    QVERIFY(c.busy());
    QCOMPARE(c.statusText(), QStringLiteral("正在安全登录…"));
    QVERIFY(waitSignedIn(c));

    // value(0) gives an empty request when none was recorded, so the comparisons below fail where
    // at(0) would stop the program.
    const RecordedRequest request = m_env.server.requests(kLoginPath).value(0);
    const QJsonObject body = request.jsonBody();
    QCOMPARE(body.value("user_name").toString(), QStringLiteral("demo"));
    QCOMPARE(body.value("user_password").toString(), QStringLiteral(" pass 1 "));
    // The choices travel as the texts "true" and "false", not as JSON bools. Remember was passed
    // as false but is sent as true, because automatic sign-in includes it.
    QCOMPARE(body.value("rememberpassword").toString(), QStringLiteral("true"));
    QCOMPARE(body.value("AutomaticLogin").toString(), QStringLiteral("true"));
    QCOMPARE(body.value("client_type").toString(), QStringLiteral("launcher"));
    QVERIFY(!body.value("token").toString().isEmpty());
    // The expected id is worked out here from the fake machine id and the fixed suffix. A change
    // to the suffix or the hash would give existing devices a new id, and fails here.
    QCOMPARE(body.value("launcher_device_id").toString(),
             QString::fromLatin1(Sha256::hashHex(m_env.probe.machineId + ":KestrafenLauncher:v2")));
    QCOMPARE(body.value("launcher_device_name").toString(), QStringLiteral("test-host · Debian GNU/Linux 13 (trixie)"));
    QVERIFY(body.value("launcher_hardware").isObject());
    // This field belongs to a take-over. An ordinary sign-in must not carry it, or it would push
    // out another device without asking.
    QVERIFY(!body.contains("force_takeover"));
    QCOMPARE(request.header("cache-control"), QByteArray("no-store"));
    // Automatic sign-in implies a remembered password.
    QVERIFY(c.rememberPassword());
    QVERIFY(c.automaticLogin());
    QCOMPARE(c.rememberedPassword(), QStringLiteral(" pass 1 "));
    QCOMPARE(rejected.count(), 0);
    QVERIFY(LauncherControllerProbe::keepAliveTimer(c).isActive());
}

void AccountSessionTest::signInFillsTheProfile_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<bool>("placeholder");
    // Initials take the first letter of two words, "grid keeper" giving GK, or the first two
    // letters of a single word, "solo" giving SO, in capitals.
    QTest::newRow("two words") << QStringLiteral("grid keeper") << QStringLiteral("grid keeper") << QStringLiteral("GK")
                               << false;
    QTest::newRow("one word") << QStringLiteral("solo") << QStringLiteral("solo") << QStringLiteral("SO") << false;
    QTest::newRow("user name in other case") << QStringLiteral(" DEMO ") << QStringLiteral("玩家")
                                             << QStringLiteral("玩家") << true;
    QTest::newRow("e-mail address") << QStringLiteral("Demo@Example.test") << QStringLiteral("玩家")
                                    << QStringLiteral("玩家") << true;
    QTest::newRow("none") << QString() << QStringLiteral("玩家") << QStringLiteral("玩家") << true;
    // A player may really be called that: the name is then the player's own.
    QTest::newRow("named like the stand-in") << QStringLiteral("玩家") << QStringLiteral("玩家")
                                             << QStringLiteral("玩家") << false;
}

void AccountSessionTest::signInKeepsAmountsAndIds_data()
{
    // The columns hold QJsonValue so that a row fixes the JSON type too: the number 12.5 and the
    // text "12.50" take different paths.
    QTest::addColumn<QJsonValue>("balance");
    QTest::addColumn<QString>("shownBalance");
    QTest::addColumn<QJsonValue>("userId");
    QTest::addColumn<QString>("keptUserId");
    // A balance keeps its own digits; an id is the platform's text, whatever its shape.
    QTest::newRow("whole balance") << QJsonValue(12) << "12" << QJsonValue(42) << "42";
    QTest::newRow("balance with decimals") << QJsonValue(12.5) << "12.5" << QJsonValue("42") << "42";
    // A balance sent as text is shown unchanged, with its last zero; the number 12.5 in the row
    // above shows as 12.5.
    QTest::newRow("balance as text") << QJsonValue("12.50") << "12.50" << QJsonValue("u-42a") << "u-42a";
    // A number of this size gives an empty balance, not some 300 digits, while 1e16 further down
    // is still written out. The id keeps its leading zero; read as a number it would become 42, a
    // different id.
    QTest::newRow("balance 1e300") << QJsonValue(1e300) << "" << QJsonValue("042") << "042";
    // A number shows with two decimals, rounded on its own digits, then
    // trimmed: float noise never blanks the balance.
    QTest::newRow("balance 0.1 + 0.2") << QJsonValue(0.1 + 0.2) << "0.3" << QJsonValue(7) << "7";
    QTest::newRow("balance of eight decimals") << QJsonValue(1.23456789) << "1.23" << QJsonValue(7) << "7";
    QTest::newRow("balance 10.000000000000002") << QJsonValue(10.000000000000002) << "10" << QJsonValue(7) << "7";
    QTest::newRow("balance 1e16") << QJsonValue(1e16) << "10000000000000000" << QJsonValue(7) << "7";
    // 2.999 rounds to 3.00 and trims to 3. In the next row 0.001 rounds to 0.00 and trims to 0,
    // not to an empty text.
    QTest::newRow("balance 2.999") << QJsonValue(2.999) << "3" << QJsonValue(7) << "7";
    QTest::newRow("balance 0.001") << QJsonValue(0.001) << "0" << QJsonValue(7) << "7";
    // The half is rounded away from zero for negative amounts: -12.345 becomes -12.35.
    QTest::newRow("negative balance") << QJsonValue(-12.345) << "-12.35" << QJsonValue(7) << "7";
    QTest::newRow("id with a slash") << QJsonValue(0) << "0" << QJsonValue("42/../key") << "42/../key";
}

void AccountSessionTest::signInKeepsAmountsAndIds()
{
    QFETCH(QJsonValue, balance);
    QFETCH(QString, shownBalance);
    QFETCH(QJsonValue, userId);
    QFETCH(QString, keptUserId);
    // The id parameter of loginReply() is text, so it stays empty and the row's value goes in
    // through the extra fields, where it keeps its JSON type.
    const QJsonObject reply = loginReply(QString(), QStringLiteral("token-42"), {{"user_id", userId}, {"balance", balance}});
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c, reply));
    QCOMPARE(c.userId(), keptUserId);
    QCOMPARE(c.balance(), shownBalance);
}

void AccountSessionTest::signInFillsTheProfile()
{
    QFETCH(QString, nickname);
    // Apart from the nickname the fields are the same in each row, and several have an awkward
    // shape. The checks below show how they are read: a numeric logo gives the default logo, a
    // limit of 0 gives 3, a bound count of -2 gives 0, uses as the text "7" give 7, and the menu
    // name loses its blanks.
    const QJsonObject reply = loginReply(
        QString(), QStringLiteral("token-42"),
        {{"user_id", 42},
         {"nickname", nickname},
         {"user_logo", 5},
         {"avatar_url", "https://example.test/a.png"},
         {"user_DeviceID", "D001"},
         {"user_LimitingDevice", 0},
         {"user_BoundDeviceCount", -2},
         {"user_Numberofuses", "7"},
         {"user_BoundDevices", QJsonArray{QJsonObject{{"name", "PC"}, {"display_id", "D001"}, {"first_seen", "a"},
                                                      {"last_seen", "b"}, {"current", true}},
                                          QStringLiteral("junk"), QJsonObject{{"current", "true"}}}},
         {"space_sort", "  menu  "}});
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c, reply));

    QCOMPARE(c.userId(), QStringLiteral("42"));
    QCOMPARE(c.username(), QStringLiteral("demo"));
    QTEST(c.displayName(), "displayName");
    QTEST(c.accountInitials(), "initials");
    QTEST(c.displayNamePlaceholder(), "placeholder");
    QCOMPARE(c.balance(), QStringLiteral("12"));
    QCOMPARE(c.userLogo(), QStringLiteral("OstrelTarsenn"));
    QCOMPARE(c.userDeviceLimit(), 3);
    QCOMPARE(c.userBoundDeviceCount(), 0);
    QCOMPARE(c.userUsageCount(), 7);
    QCOMPARE(c.menuClassification(), QStringLiteral("menu"));
    // Three entries were sent. The plain string is dropped, while the object that has nothing but
    // a "current" field stays.
    QCOMPARE(c.userBoundDevices().size(), 2);
    const QVariantMap first = c.userBoundDevices().at(0).toMap();
    QCOMPARE(first.value("displayId").toString(), QStringLiteral("D001"));
    QVERIFY(first.value("current").toBool());
    // Only a JSON bool marks the current device.
    QVERIFY(!c.userBoundDevices().at(1).toMap().value("current").toBool());
    // Compares the beginning only, which leaves the time of day after it open.
    QVERIFY(c.sessionExpiresText().startsWith(QStringLiteral("会话有效期至 2099-01-01")));
}

void AccountSessionTest::signInReadsDeviceFigures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("boundCount");
    QTest::addColumn<int>("usageCount");
    // Numbers and numeric texts become integers (the fraction cut off); a
    // device limit below 1 or missing is 3, one that cannot be read allows
    // one device; a count that cannot be read is 0.
    const QJsonValue missing(QJsonValue::Undefined);
    // The fraction is cut off, not rounded: 2.5 gives 2, and the text 4.7 in the next row gives 4
    // once its blanks are gone.
    QTest::newRow("limit 2.5") << "user_LimitingDevice" << QJsonValue(2.5) << 2 << 0 << 0;
    QTest::newRow("limit as text 4.7") << "user_LimitingDevice" << QJsonValue(" 4.7 ") << 4 << 0 << 0;
    QTest::newRow("limit 0") << "user_LimitingDevice" << QJsonValue(0) << 3 << 0 << 0;
    QTest::newRow("limit missing") << "user_LimitingDevice" << missing << 3 << 0 << 0;
    QTest::newRow("limit as words") << "user_LimitingDevice" << QJsonValue("five") << 1 << 0 << 0;
    QTest::newRow("limit beyond an int") << "user_LimitingDevice" << QJsonValue(1e12) << 1 << 0 << 0;
    // The rows from here on send no limit, so they expect the default of 3 beside the count they
    // are about.
    QTest::newRow("bound count 2.9") << "user_BoundDeviceCount" << QJsonValue(2.9) << 3 << 2 << 0;
    QTest::newRow("bound count as words") << "user_BoundDeviceCount" << QJsonValue("two") << 3 << 0 << 0;
    QTest::newRow("uses as text 7.5") << "user_Numberofuses" << QJsonValue("7.5") << 3 << 0 << 7;
}

void AccountSessionTest::signInReadsDeviceFigures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject fields{{"user_id", 42}};
    // An undefined value stands for a field the server did not send, so the key is left out of the
    // reply.
    if (!value.isUndefined())
        fields.insert(key, value);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c, loginReply(QString(), QStringLiteral("token-42"), fields)));
    QTEST(c.userDeviceLimit(), "limit");
    QTEST(c.userBoundDeviceCount(), "boundCount");
    QTEST(c.userUsageCount(), "usageCount");
}

void AccountSessionTest::signInRefusals_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("status");
    // An empty text in this column means that the wording is open, but some error must be shown.
    QTest::addColumn<QString>("error");

    QJsonObject noUser = loginReply();
    noUser.remove("user_id");
    // The reply is otherwise a good sign-in with status 200; the switch alone refuses it. It comes
    // as the text "false" here and as a JSON bool in the validation table, and both must count as
    // off.
    QTest::newRow("disabled account") << loginReply(QStringLiteral("42"), QStringLiteral("t"),
                                                    {{"user_ApplicationSwitch", "false"}})
                                      << 200 << QStringLiteral("该用户已被禁用，请联系管理员");
    QTest::newRow("missing token") << loginReply(QStringLiteral("42"), QString()) << 200
                                   << QStringLiteral("登录响应缺少启动器会话信息");
    QTest::newRow("missing user id") << noUser << 200 << QStringLiteral("登录响应缺少启动器会话信息");
    QTest::newRow("server message") << QJsonObject{{"success", false}, {"message", "用户名或密码错误"}} << 403
                                    << QStringLiteral("用户名或密码错误");
    // Status 200 does not make a sign-in: success in the body decides, and the server's own
    // message is shown.
    QTest::newRow("success false") << QJsonObject{{"success", false}, {"message", "账号审核中"}} << 200
                                   << QStringLiteral("账号审核中");
    QTest::newRow("server error without message") << QJsonObject{} << 500 << QString();
}

void AccountSessionTest::signInRefusals()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, status);
    QFETCH(QString, error);

    LauncherController c(nullptr, nullptr, false);
    QSignalSpy rejected(&c, &LauncherController::loginRejected);
    m_env.server.setResponse("POST", kLoginPath, ScriptedResponse::json(reply, status));
    // Remember is on, so the check for session/blob below would notice a refused sign-in that
    // stored its session all the same.
    c.login(QStringLiteral("demo"), QStringLiteral("pass1234"), true, false);
    // The refusal comes with the server's reply, so the signal cannot arrive before wait() starts
    // listening.
    QVERIFY(rejected.wait(TestSupport::kEventWaitMs));

    QCOMPARE(rejected.count(), 1);
    QVERIFY(!c.loggedIn());
    QVERIFY(!c.busy());
    QVERIFY(!c.sessionConflict());
    QCOMPARE(c.statusText(), QStringLiteral("登录未完成"));
    if (error.isEmpty())
        QVERIFY(!c.errorText().isEmpty());
    else
        QCOMPARE(c.errorText(), error);
    QVERIFY(c.userId().isEmpty());
    QVERIFY(!settingsContain(QStringLiteral("session/blob")));
    // A refused sign-in leaves nothing to take over.
    c.takeOverSession();
    // Still the one request from login(): a plain refusal keeps no name and password ready for a
    // second try.
    QCOMPARE(m_env.server.requestCount(kLoginPath), 1);
}

void AccountSessionTest::failedSignInIsLoggedWithoutSecrets()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy rejected(&c, &LauncherController::loginRejected);
    // The server's answer repeats the password, so the log must leave out the secret in the reply
    // as well as in the request.
    m_env.server.setResponse("POST", kLoginPath, ScriptedResponse::text("<html>bad gateway pass-SECRET-9</html>", 502));
    c.login(QStringLiteral("demo"), QStringLiteral("pass-SECRET-9"), false, false);
    QVERIFY(rejected.wait(TestSupport::kEventWaitMs));

    QFile log(AccountApiLog().filePath());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QByteArray lines = log.readAll();
    // Proves that an entry was written. In an empty log the absence of the password would mean
    // nothing.
    QVERIFY(lines.contains("login"));
    QVERIFY(!lines.contains("pass-SECRET-9"));
}

void AccountSessionTest::emptyFieldsSendNothing()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy rejected(&c, &LauncherController::loginRejected);
    // Three blanks count as no name, because the name is trimmed before it is checked. The second
    // call covers the empty password.
    c.login(QStringLiteral("   "), QStringLiteral("pass1234"), false, false);
    c.login(QStringLiteral("demo"), QString(), false, false);
    // Both refusals are raised inside login(), without a request, so the count is already complete
    // here; waiting for the signal now would time out.
    QCOMPARE(rejected.count(), 2);
    QCOMPARE(c.errorText(), QStringLiteral("请输入用户名或邮箱和密码"));
    QVERIFY(!c.busy());
    QCOMPARE(openReplies(c, kLoginPath), 0);
}

void AccountSessionTest::conflictThenTakeOver()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy rejected(&c, &LauncherController::loginRejected);
    m_env.server.setResponse("POST", kLoginPath,
                             ScriptedResponse::json(QJsonObject{{"success", false}, {"launcher_session_conflict", true}}, 409));
    c.login(QStringLiteral(" demo "), QStringLiteral("pass 1234"), true, false);
    // Waits for the end of the busy state, since a conflict is a question to the player and does
    // not raise loginRejected.
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy(); }, TestSupport::kEventWaitMs));

    QVERIFY(c.sessionConflict());
    QVERIFY(!c.loggedIn());
    QCOMPARE(c.statusText(), QStringLiteral("账号已在其他设备登录"));
    QCOMPARE(c.errorText(), QStringLiteral("该账号已在其他设备登录，确认后可下线旧设备"));
    QCOMPARE(rejected.count(), 0);

    m_env.server.setResponse("POST", kLoginPath, ScriptedResponse::json(loginReply()));
    // Takes no arguments: the controller has kept the name, password and choices of the attempt
    // that met the conflict. The request checked below repeats them and adds force_takeover.
    c.takeOverSession();
    QCOMPARE(c.statusText(), QStringLiteral("正在接管启动器会话…"));
    QVERIFY(waitSignedIn(c));
    QVERIFY(!c.sessionConflict());

    const QJsonObject takeOver = m_env.server.requests(kLoginPath).value(1).jsonBody();
    QCOMPARE(takeOver.value("force_takeover").toString(), QStringLiteral("1"));
    QCOMPARE(takeOver.value("user_name").toString(), QStringLiteral("demo"));
    QCOMPARE(takeOver.value("user_password").toString(), QStringLiteral("pass 1234"));
    QCOMPARE(takeOver.value("rememberpassword").toString(), QStringLiteral("true"));
    QVERIFY(!m_env.server.requests(kLoginPath).value(0).jsonBody().contains("force_takeover"));
}

void AccountSessionTest::conflictWithoutFlagIsAFailure()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy rejected(&c, &LauncherController::loginRejected);
    // Status 409 by itself is no conflict. Without launcher_session_conflict in the body the reply
    // goes through the ordinary refusal, with the server's message.
    m_env.server.setResponse("POST", kLoginPath,
                             ScriptedResponse::json(QJsonObject{{"success", false}, {"message", "冲突"}}, 409));
    c.login(QStringLiteral("demo"), QStringLiteral("pass1234"), false, false);
    QVERIFY(rejected.wait(TestSupport::kEventWaitMs));
    QVERIFY(!c.sessionConflict());
    QCOMPARE(c.errorText(), QStringLiteral("冲突"));
}

void AccountSessionTest::takeOverWithoutConflict()
{
    LauncherController c(nullptr, nullptr, false);
    // With no conflict pending there is no stored attempt to repeat, so the call sets an error at
    // once and sends nothing.
    c.takeOverSession();
    QCOMPARE(c.errorText(), QStringLiteral("没有可接管的登录会话，请重新输入账号密码"));
    QCOMPARE(openReplies(c, kLoginPath), 0);
}

void AccountSessionTest::rememberChoices_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("credentialsStored");
    // Whether a second controller signs in by itself from what the first one stored.
    QTest::addColumn<bool>("restartSignedIn");
    QTest::addColumn<QString>("restartStatus");

    QTest::newRow("neither") << false << false << false << false << QStringLiteral("请先登录启动器账号");
    QTest::newRow("remember only") << true << false << true << false << QStringLiteral("已填写记住的账号，请登录");
    QTest::newRow("automatic") << false << true << true << true << QStringLiteral("启动器会话有效");
}

void AccountSessionTest::rememberChoices()
{
    QFETCH(bool, remember);
    QFETCH(bool, automatic);
    QFETCH(bool, credentialsStored);
    QFETCH(bool, restartSignedIn);

    // An older remembered account is replaced or removed by the sign-in.
    storeCredentials(QStringLiteral("older"), QStringLiteral("older-pass"), false);
    {
        // The scope destroys the first controller before the second is built, so that the restart
        // depends on the stored records alone.
        LauncherController c(nullptr, nullptr, false);
        QVERIFY(signIn(m_env, c, loginReply(), remember, automatic));
        QCOMPARE(c.rememberPassword(), credentialsStored);
        QCOMPARE(settingsContain(QStringLiteral("credentials/blob")), credentialsStored);
        // Remember alone is enough for the sign-in to store the session too. The restart still
        // does not use it: that row expects the launcher to stay signed out.
        QCOMPARE(settingsContain(QStringLiteral("session/blob")), remember || automatic);
        // Neither the password nor the session token is readable on disk.
        const QByteArray file = settingsFileBytes();
        QVERIFY(!file.contains("pass1234"));
        QVERIFY(!file.contains("token-42"));
        QVERIFY(!file.contains("older-pass"));
    }

    // Drops the record of the first controller's requests. Its login would otherwise be counted
    // below, where 0 logins are expected.
    m_env.server.forgetEarlierClients();
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    LauncherController restarted(nullptr, nullptr, false);
    const ShownTexts shown(restarted);
    if (restartSignedIn) {
        QVERIFY(waitSignedIn(restarted));
        QCOMPARE(restarted.userId(), QStringLiteral("42"));
        QCOMPARE(restarted.displayName(), QStringLiteral("Grid Keeper"));
        // The saved session was validated; no password was sent.
        QCOMPARE(m_env.server.requestCount(kLoginPath), 0);
        QCOMPARE(m_env.server.requests(kValidatePath).value(0).jsonBody().value("launcher_session_token").toString(),
                 QStringLiteral("token-42"));
    } else {
        QVERIFY(!restarted.loggedIn());
        QVERIFY(!restarted.busy());
    }
    QFETCH(QString, restartStatus);
    QVERIFY2(shown.showedStatus(restartStatus), qPrintable(shown.describe()));
    // In the automatic row remember was passed as false, yet the password is there after the
    // restart, because automatic sign-in needs it as a fallback.
    QCOMPARE(restarted.rememberedPassword(), credentialsStored ? QStringLiteral("pass1234") : QString());
}

void AccountSessionTest::sealingFailureKeepsTheOldRecord()
{
    storeCredentials(QStringLiteral("older"), QStringLiteral("older-pass"), false);
    QByteArray before;
    {
        QSettings settings;
        before = settings.value(QStringLiteral("credentials/blob")).toByteArray();
    }
    LauncherController c(nullptr, nullptr, false);
    const ShownTexts shown(c);
    // A key folder that cannot exist: sealing fails closed.
    QFile blocker(m_env.path(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString keys = DataProtection::defaultKeyFolder();
    DataProtection::setDefaultKeyFolder(m_env.path(QStringLiteral("not-a-folder/keys")));
    // The result is kept and checked only after the key folder is put back. QVERIFY leaves the
    // function on failure, and a check at this point could leave the unusable folder set for the
    // following tests.
    const bool signedIn = signIn(m_env, c, loginReply(), true, true);
    DataProtection::setDefaultKeyFolder(keys);
    QVERIFY(signedIn);

    // Both records failed; the player learns of both.
    QVERIFY2(shown.showedError(QStringLiteral("Windows 凭据保护失败，账号密码未写入磁盘；Windows 凭据保护失败，会话未写入磁盘")),
             qPrintable(shown.describe()));
    QSettings settings;
    // The old record is still there byte for byte, although another account has signed in: a
    // failed save must not cost the player what was stored before.
    QCOMPARE(settings.value(QStringLiteral("credentials/blob")).toByteArray(), before);
    QVERIFY(!settings.contains(QStringLiteral("session/blob")));
    QVERIFY(!settingsFileBytes().contains("pass1234"));
}

void AccountSessionTest::validationOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    // True cuts the connection while the reply is being sent, so a good answer arrives incomplete.
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("keptSession");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("error");

    const QString ended = QStringLiteral("启动器会话已失效");
    const QString down = QStringLiteral("服务器连接异常");
    const QString transient = QStringLiteral("暂时无法验证启动器会话，请检查网络");
    QTest::newRow("valid") << 200 << validReply({{"user_Numberofuses", 9}}) << false << true << true
                           << QStringLiteral("启动器会话有效") << QString();
    // Status 401 and 403 are clear answers about the session and end it, as does a disabled
    // account at status 200. The server's message is shown when there is one, otherwise a fixed
    // text.
    QTest::newRow("401 with message") << 401 << QJsonObject{{"message", "已在别处登录"}} << false << false << false
                                      << ended << QStringLiteral("已在别处登录");
    QTest::newRow("403 without message") << 403 << QJsonObject{} << false << false << false << ended
                                         << QStringLiteral("账号可能已在其他设备登录，请重新登录");
    QTest::newRow("disabled") << 200 << validReply({{"user_ApplicationSwitch", false}}) << false << false << false
                              << ended << QStringLiteral("该用户已被禁用，请联系管理员");
    // This row and those after it leave open whether the session is still good. The validation
    // fails, but the player stays signed in and the stored session is kept, so a short outage
    // signs nobody out.
    QTest::newRow("server error") << 500 << QJsonObject{} << false << false << true << down << transient;
    QTest::newRow("success false") << 200 << QJsonObject{{"success", false}} << false << false << true << down
                                   << transient;
    QTest::newRow("session_valid false") << 200 << validReply({{"session_valid", false}}) << false << false << true
                                         << down << transient;
    QTest::newRow("connection cut") << 200 << validReply() << true << false << true << down << transient;
}

void AccountSessionTest::validationOutcomes()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    QFETCH(bool, cut);
    QFETCH(bool, keptSession);

    LauncherController c(nullptr, nullptr, false);
    // Automatic sign-in puts the session on disk, which lets the checks below see whether the
    // outcome removes it.
    QVERIFY(signIn(m_env, c, loginReply(), false, true));
    QVERIFY(settingsContain(QStringLiteral("session/blob")));

    ScriptedResponse response = ScriptedResponse::json(reply, status);
    if (cut)
        response.withAbortAfter(3);
    m_env.server.setResponse("POST", kValidatePath, response);
    // A list and not a flag, so that a completion called twice would be noticed.
    QList<bool> completions;
    // With false as the last argument the validation is a visible one: it sets the busy flag and
    // its own status text before it returns.
    LauncherControllerProbe::validateSession(c, [&completions](bool valid) { completions.append(valid); }, false);
    QVERIFY(c.busy());
    QCOMPARE(c.statusText(), QStringLiteral("正在验证启动器会话…"));
    QVERIFY(QTest::qWaitFor([&completions] { return !completions.isEmpty(); }, TestSupport::kEventWaitMs));

    QTEST(completions.first(), "valid");
    QCOMPARE(completions.size(), 1);
    QVERIFY(!c.busy());
    // Compared with keptSession and not with valid: after a server error the validation counts as
    // failed while the session goes on.
    QCOMPARE(c.loggedIn(), keptSession);
    QTEST(c.statusText(), "statusText");
    QTEST(c.errorText(), "error");
    QCOMPARE(settingsContain(QStringLiteral("session/blob")), keptSession);
    const QJsonObject sent = m_env.server.requests(kValidatePath).value(0).jsonBody();
    QCOMPARE(sent.value("user_id").toString(), QStringLiteral("42"));
    QCOMPARE(sent.value("launcher_session_token").toString(), QStringLiteral("token-42"));
    // A successful validation also refreshes the profile; the new usage count of 9 came with its
    // reply.
    if (keptSession && completions.first())
        QCOMPARE(c.userUsageCount(), 9);
}

void AccountSessionTest::silentRefusalStillEndsTheSession()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(QJsonObject{{"success", false}}, 401));
    // The interface hears of it: a change signal comes with the player signed out.
    bool announcedSignedOut = false;
    // Latches when a signal arrives while loggedIn() is already false. A signal sent before the
    // state has changed would not count, since the interface would then read the old state.
    connect(&c, &LauncherController::stateChanged, this,
            [&] { announcedSignedOut = announcedSignedOut || !c.loggedIn(); });
    // The keep-alive validates in the background without setting the busy flag. Its refusal must
    // still be shown, stop the timer and reset the expiry text.
    LauncherControllerProbe::keepAliveTick(c);
    QVERIFY(!c.busy());
    QVERIFY(QTest::qWaitFor([&c] { return !c.loggedIn(); }, TestSupport::kEventWaitMs));
    QVERIFY(announcedSignedOut);
    QCOMPARE(c.statusText(), QStringLiteral("启动器会话已失效"));
    QCOMPARE(c.errorText(), QStringLiteral("账号可能已在其他设备登录，请重新登录"));
    QVERIFY(!LauncherControllerProbe::keepAliveTimer(c).isActive());
    QCOMPARE(c.sessionExpiresText(), QStringLiteral("启动器会话已加密保存"));
}

void AccountSessionTest::staleValidationReplyIsDropped()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    // The delay keeps the validation of the first account open while that account signs out and
    // another signs in. Applied late, the reply would give the second player the name of the
    // first.
    m_env.server.setResponse("POST", kValidatePath,
                             ScriptedResponse::json(validReply({{"player_name", "Stale Name"}})).withDelay(1500));
    bool completed = false;
    LauncherControllerProbe::validateSession(c, [&completed](bool) { completed = true; }, true);

    // Another account signs in while the validation is on its way.
    c.logout();
    QVERIFY(signIn(m_env, c, loginReply(QStringLiteral("43"), QStringLiteral("token-43"), {{"nickname", "Other"}})));
    // Every reply has come back or was dropped with the ended session.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    // Delivers events still queued once the network is idle, so a late completion would have
    // happened before the checks.
    QCoreApplication::processEvents();

    // The completion of a dropped validation is not called at all, not even with false; its caller
    // belongs to a session that has ended.
    QVERIFY(!completed);
    QVERIFY(c.loggedIn());
    QCOMPARE(c.userId(), QStringLiteral("43"));
    QCOMPARE(c.displayName(), QStringLiteral("Other"));
}

void AccountSessionTest::hardwareReportRetriesAfterAServerError()
{
    const HeldHardwareProbe::Hold slowMachine(HeldHardwareProbe::instance(), m_env.probe);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAtOnce(m_env, c));
    const QTimer &timer = LauncherControllerProbe::hardwareReportTimer(c);
    // The hardware is still unknown while the probe is held, so no report is planned yet.
    QVERIFY(!timer.isActive());

    // The system check finishes: the hardware goes along with a validation.
    m_env.server.enqueueResponse("POST", kValidatePath, ScriptedResponse::json(QJsonObject{{"success", false}}, 500));
    m_env.server.enqueueResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    // The result is made by hand and passed in directly, because the real check is still waiting
    // in its worker.
    SystemEnvironmentResult result;
    result.processorName = QStringLiteral("Test CPU");
    result.graphicsAdapterName = QStringLiteral("Test GPU");
    // 16 GiB in bytes. The value is widened before the shift, since 16 shifted by 30 does not fit
    // in an int.
    result.memoryBytes = qint64(16) << 30;
    result.hardwareKnown = true;
    LauncherControllerProbe::applySystemEnvironmentResult(c, result);
    QVERIFY(timer.isActive());
    QVERIFY(QTest::qWaitFor([&] { return m_env.server.requestCount(kValidatePath) == 1; }, TestSupport::kEventWaitMs));
    // After the server error the report is planned again in 5 seconds. Both conditions are needed:
    // the timer is active before the first report too, so that alone would not show that the
    // failure was handled.
    QVERIFY(QTest::qWaitFor([&timer] { return timer.isActive() && timer.interval() == 5000; }, TestSupport::kEventWaitMs));
    QVERIFY(c.loggedIn());
    QCOMPARE(m_env.server.requests(kValidatePath).value(0).jsonBody().value("launcher_hardware"),
             QJsonValue(PlatformRequests::clientInfo(HardwareSummary{QStringLiteral("Test CPU"),
                                                                     QStringLiteral("Test GPU"), qint64(16) << 30})));

    // The retry, once its time has come.
    LauncherControllerProbe::hardwareReportTick(c);
    QVERIFY(QTest::qWaitFor([&] { return m_env.server.requestCount(kValidatePath) == 2 && !timer.isActive(); }, TestSupport::kEventWaitMs));
    QVERIFY(m_env.server.requests(kValidatePath).value(1).jsonBody().contains("launcher_hardware"));
    // The server may have counted the request before the controller has read the answer. The
    // report is known to be done only once the reply is finished, and the next validation depends
    // on that.
    QVERIFY(QTest::qWaitFor([&c] { return openReplies(c, kValidatePath) == 0; }, TestSupport::kEventWaitMs));

    // Reported: later validations leave it out.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    LauncherControllerProbe::keepAliveTick(c);
    QVERIFY(QTest::qWaitFor([&] { return m_env.server.requestCount(kValidatePath) == 3; }, TestSupport::kEventWaitMs));
    QVERIFY(!m_env.server.requests(kValidatePath).value(2).jsonBody().contains("launcher_hardware"));
}

void AccountSessionTest::hardwareReportWaitsWhileBusy()
{
    const HeldHardwareProbe::Hold slowMachine(HeldHardwareProbe::instance(), m_env.probe);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAtOnce(m_env, c));
    // Makes the report due by setting the flag directly; the system check itself is still held.
    LauncherControllerProbe::setHardwareSummaryReady(c, true);
    LauncherControllerProbe::setBusy(c, true);
    LauncherControllerProbe::hardwareReportTick(c);
    const QTimer &timer = LauncherControllerProbe::hardwareReportTimer(c);
    QVERIFY(timer.isActive());
    // While another action is running the report tries again after half a second, sooner than the
    // five seconds after a server error, and sends nothing meanwhile.
    QCOMPARE(timer.interval(), 500);
    QCOMPARE(openReplies(c, kValidatePath), 0);
}

void AccountSessionTest::keepAliveSkipsWhileDownloading()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    LauncherControllerProbe::setDownloading(c, true);
    LauncherControllerProbe::keepAliveTick(c);
    // Can be read right after the tick, because a request would already be open.
    QCOMPARE(openReplies(c, kValidatePath), 0);
    LauncherControllerProbe::setDownloading(c, false);
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    LauncherControllerProbe::keepAliveTick(c);
    // The counterpart of the 0 above: with the download over, the same tick does send, so it was
    // the download that held it back.
    QCOMPARE(openReplies(c, kValidatePath), 1);
}

void AccountSessionTest::logoutKeepsThePasswordButNotAutomaticSignIn()
{
    {
        LauncherController c(nullptr, nullptr, false);
        QVERIFY(signIn(m_env, c, loginReply(), true, true));
        m_env.server.setResponse("POST", kLogoutPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
        // Signs out locally without waiting for the server: the checks that follow run before the
        // event loop does, and the request is awaited only after them.
        c.logout();

        QVERIFY(!c.loggedIn());
        QCOMPARE(c.statusText(), QStringLiteral("已安全退出账号"));
        QVERIFY(c.errorText().isEmpty());
        QVERIFY(c.rememberPassword());
        // Switched off by signing out, otherwise the next start would sign the player in again.
        // The password stays, so the form can be filled in.
        QVERIFY(!c.automaticLogin());
        QCOMPARE(c.rememberedPassword(), QStringLiteral("pass1234"));
        QVERIFY(c.userId().isEmpty());
        QCOMPARE(c.displayName(), QStringLiteral("玩家"));
        QVERIFY(c.displayNamePlaceholder());
        QCOMPARE(c.userDeviceLimit(), 3);
        QCOMPARE(c.sessionExpiresText(), QStringLiteral("启动器会话已加密保存"));
        QVERIFY(!settingsContain(QStringLiteral("session/blob")));
        QVERIFY(settingsContain(QStringLiteral("credentials/blob")));
        QVERIFY(QTest::qWaitFor([&] { return m_env.server.requestCount(kLogoutPath) == 1; }, TestSupport::kEventWaitMs));
        const QJsonObject sent = m_env.server.requests(kLogoutPath).value(0).jsonBody();
        // The controller has already forgotten the id by now, so the request must have taken id
        // and token before the state was cleared.
        QCOMPARE(sent.value("user_id").toString(), QStringLiteral("42"));
        QCOMPARE(sent.value("launcher_session_token").toString(), QStringLiteral("token-42"));
    }
    m_env.server.forgetEarlierClients();
    LauncherController restarted(nullptr, nullptr, false);
    QVERIFY(!restarted.busy());
    QCOMPARE(restarted.statusText(), QStringLiteral("已填写记住的账号，请登录"));
    QCOMPARE(restarted.rememberedUsername(), QStringLiteral("demo"));
}

void AccountSessionTest::logoutWhileSignedOut()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy reset(&c, &LauncherController::playerDataResetChanged);
    c.logout();
    QCOMPARE(c.statusText(), QStringLiteral("已安全退出账号"));
    // The reset of the player's data is announced once even though nobody was signed in. With no
    // session to end, no request goes out.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(openReplies(c, kLogoutPath), 0);
}

void AccountSessionTest::loginPreferences()
{
    LauncherController c(nullptr, nullptr, false);
    // There is no account yet whose password could be stored, so the call is refused with an
    // error.
    c.setLoginPreferences(true, true);
    QCOMPARE(c.errorText(), QStringLiteral("请先登录，再修改登录偏好"));

    QVERIFY(signIn(m_env, c));
    QVERIFY(!settingsContain(QStringLiteral("credentials/blob")));
    // No password is passed in: the one stored is that of the current sign-in, which the
    // controller still holds in memory.
    c.setLoginPreferences(true, false);
    QCOMPARE(c.statusText(), QStringLiteral("登录偏好已保存"));
    QVERIFY(c.rememberPassword());
    QVERIFY(!c.automaticLogin());
    QVERIFY(settingsContain(QStringLiteral("credentials/blob")));
    // Through this setting, remember alone stores the password and not the session. The session is
    // written once automatic is chosen, in the next step.
    QVERIFY(!settingsContain(QStringLiteral("session/blob")));

    c.setLoginPreferences(false, true);
    QVERIFY(c.automaticLogin());
    QVERIFY(settingsContain(QStringLiteral("session/blob")));

    // With both choices off, the two records and the password kept for the form are removed, while
    // the player stays signed in.
    c.setLoginPreferences(false, false);
    QCOMPARE(c.statusText(), QStringLiteral("已清除记住的密码和自动登录设置"));
    QVERIFY(!c.rememberPassword());
    QVERIFY(!c.automaticLogin());
    QVERIFY(c.rememberedPassword().isEmpty());
    QVERIFY(!settingsContain(QStringLiteral("credentials/blob")));
    QVERIFY(!settingsContain(QStringLiteral("session/blob")));
}

void AccountSessionTest::refusedAutomaticLoginKeepsTheSessionOffDisk()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    QVERIFY(!settingsContain(QStringLiteral("session/blob")));
    // Leaves a signed-in session with no password in memory, so there is nothing to store for a
    // later automatic sign-in.
    LauncherControllerProbe::forgetCurrentPassword(c);

    c.setLoginPreferences(false, true);
    // Automatic sign-in must be able to fall back on a password when the saved session is refused.
    // Without one the choice is turned down and the flag stays off.
    QCOMPARE(c.errorText(), QStringLiteral("当前会话没有可保存的密码，请重新登录后设置"));
    QVERIFY(!c.automaticLogin());

    // A later update of the account must not store the session either.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    bool done = false;
    LauncherControllerProbe::validateSession(c, [&done](bool) { done = true; }, true);
    QVERIFY(QTest::qWaitFor([&done] { return done; }, TestSupport::kEventWaitMs));
    QVERIFY(c.loggedIn());
    QVERIFY(!settingsContain(QStringLiteral("session/blob")));
}

void AccountSessionTest::loginPreferencesThatCannotBeStored_data()
{
    QTest::addColumn<bool>("sealing");   // true: sealing fails; false: the settings file cannot be written
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("error");

    const QString sealedPassword = QStringLiteral("Windows 凭据保护失败，账号密码未写入磁盘");
    const QString sealedSession = QStringLiteral("Windows 凭据保护失败，会话未写入磁盘");
    const QString diskPassword = QStringLiteral("账号密码未能写入磁盘，请检查磁盘空间和权限");
    const QString diskSession = QStringLiteral("会话未能写入磁盘，请检查磁盘空间和权限");
    // Both failures are told; the second does not hide the first.
    QTest::newRow("sealing, password and session") << true << true << true << sealedPassword + "；" + sealedSession;
    // With remember alone the session is not written, so a single failure is told.
    QTest::newRow("sealing, password only") << true << true << false << sealedPassword;
    QTest::newRow("disk, password and session") << false << true << true << diskPassword + "；" + diskSession;
    QTest::newRow("disk, password only") << false << true << false << diskPassword;
}

void AccountSessionTest::loginPreferencesThatCannotBeStored()
{
    QFETCH(bool, sealing);
    QFETCH(bool, remember);
    QFETCH(bool, automatic);

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signIn(m_env, c));
    const ShownTexts shown(c);
    QVERIFY(!c.rememberPassword());

    // Saved so that it can be put back right after the attempt, before any check on the result can
    // leave the function.
    const QString keys = DataProtection::defaultKeyFolder();
    if (sealing) {
        // A key folder that cannot exist: sealing fails closed.
        QFile blocker(m_env.path(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DataProtection::setDefaultKeyFolder(m_env.path(QStringLiteral("not-a-folder/keys")));
        c.setLoginPreferences(remember, automatic);
        DataProtection::setDefaultKeyFolder(keys);
    } else {
        const ControllerTest::FileWriteBlocker blocked;
        // If the block did not take hold, the writes would succeed and the row would test nothing.
        QVERIFY(blocked.isActive());
        c.setLoginPreferences(remember, automatic);
    }

    QTEST(c.errorText(), "error");
    // The success text must not appear even for a moment, so the whole record of shown texts is
    // searched.
    QVERIFY2(!shown.showedStatus(QStringLiteral("登录偏好已保存")), qPrintable(shown.describe()));
    // The preferences are those before the attempt.
    QVERIFY(!c.rememberPassword());
    QVERIFY(!c.automaticLogin());
    QVERIFY(c.rememberedPassword().isEmpty());
    // Nothing that failed turns up on disk later, and no later update of the
    // account writes the session.
    m_env.server.setResponse("POST", kValidatePath, ScriptedResponse::json(validReply()));
    bool done = false;
    LauncherControllerProbe::validateSession(c, [&done](bool) { done = true; }, true);
    // Sealing and writing work again by now, so a record that the controller still meant to save
    // would reach the disk during this validation.
    QVERIFY(QTest::qWaitFor([&done] { return done; }, TestSupport::kEventWaitMs));
    QVERIFY(c.loggedIn());
    QVERIFY(!settingsContain(QStringLiteral("credentials/blob")));
    QVERIFY(!settingsContain(QStringLiteral("session/blob")));
    // Both records use the key blob, which the settings file writes as blob=, so one search of the
    // raw file covers the two.
    QVERIFY(!settingsFileBytes().contains("blob="));
}

// Creates the application whose event loop carries the replies, timers and signals that the waits
// in these tests depend on.
QTEST_MAIN(AccountSessionTest)
#include "tst_accountsession.moc"
