// The creator tools' hand-off sign-in: codes refused before any request, the
// reply rules that decide whether the tools sign in, and what a successful
// hand-off sets up (no Authorization header, the creator status request).
#include "../controller/controllertestsupport.h"
#include "creatorcontroltestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QDateTime>
#include <QTest>

// Runs the hand-off against a FakePlatformServer inside the test process, whose origin and CA file
// reach the controller through environment variables. The metatype declaration lets a whole
// scripted reply be a column of the data table. Each row of reply() installs its reply, starts the
// hand-off, waits until the controller is idle and then compares both sides: what the server
// recorded and what the controller shows. Codes of the wrong form are tested apart, since they
// must fail before the network is used. The server is shared by all rows, so init() resets it
// before each one.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kConsumePath = QStringLiteral("/wp-json/calder/v1/steam/creator/handoff/consume");
const QString kCode = QString(64, QLatin1Char('a'));

// Builds a reply that is accepted as it stands, then lays the changes over it; insert() replaces
// the value of an existing key. A row thus differs from a good reply in one field only, and a
// refusal can be put down to that field.
QJsonObject handoffData(const QJsonObject &changes = {})
{
    QJsonObject data{{"session_token", "creator-session"}, {"user_id", "1001"},  {"steam_id", "76561198000000001"},
                     {"expires_at", double(QDateTime::currentSecsSinceEpoch() + 1800)},
                     {"audience", "creator_tools"},   {"username", "demo"}, {"display_name", "造物者"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

} // namespace

class tst_CreatorHandoff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refusedCodesSendNothing_data();
    void refusedCodesSendNothing();
    void reply_data();
    void reply();

private:
    QTemporaryDir m_folder;
    FakePlatformServer m_server;
};

// The server has to listen before its origin is read, and both variables are set before the first
// controller is built. If a step fails here, Qt Test runs none of the tests.
void tst_CreatorHandoff::initTestCase()
{
    QVERIFY(m_folder.isValid());
    ControllerTest::isolateSettings(m_folder);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_folder.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

void tst_CreatorHandoff::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // Answers paths without a reply of their own with an empty object, such as the creator status
    // request after a sign-in. It has to follow the reset, and the POST reply set in reply() takes
    // precedence over it.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
}

void tst_CreatorHandoff::refusedCodesSendNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("upper case") << QString(64, QLatin1Char('A'));
    QTest::newRow("63 characters") << QString(63, QLatin1Char('a'));
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a'));
    // A valid code with a blank on each side, 66 characters in all: the code is refused as given,
    // not trimmed first.
    QTest::newRow("surrounding blanks") << " " + kCode + " ";
    QTest::newRow("empty") << QString();
}

void tst_CreatorHandoff::refusedCodesSendNothing()
{
    QFETCH(QString, code);
    LauncherController controller(nullptr, nullptr, true);
    controller.consumeSteamCreatorHandoff(code);
    QCOMPARE(controller.errorText(), QStringLiteral("请从 Steam 游戏的 Mod 工坊打开创作工具；一次性连接已失效。"));
    QVERIFY(!controller.busy());
    // Both counts are needed. The event loop has not run since the call, so a request just sent
    // might not have reached the server yet, but it would show as an open reply.
    QCOMPARE(LauncherControllerProbe::openReplies(controller), 0);
    QCOMPARE(m_server.requestCount(kConsumePath), 0);
}

void tst_CreatorHandoff::reply_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("userId");

    const auto ok = [](const QJsonObject &changes) {
        return ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", handoffData(changes)}});
    };
    // Taken once for the whole table, so each expiry is slightly nearer by the time its row runs.
    // The margins allow for that.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    QTest::newRow("accepted") << ok({}) << true << "1001";
    QTest::newRow("numeric user id") << ok({{"user_id", 42}}) << true << "42";
    QTest::newRow("boolean user id") << ok({{"user_id", true}}) << false << "";
    QTest::newRow("audience in capitals") << ok({{"audience", "Creator_Tools"}}) << false << "";
    QTest::newRow("16-digit steam id") << ok({{"steam_id", "7656119800000000"}}) << false << "";
    QTest::newRow("18-digit steam id") << ok({{"steam_id", "765611980000000011"}}) << false << "";
    // This row and the next enclose the upper limit: 3650 seconds ahead passes and 3700 does not.
    // Time spent before the row runs shortens the distance, so a very slow run could bring the
    // second value within the limit.
    QTest::newRow("expiry an hour ahead and a minute") << ok({{"expires_at", now + 3650}}) << true << "1001";
    QTest::newRow("expiry too far ahead") << ok({{"expires_at", now + 3700}}) << false << "";
    QTest::newRow("expired") << ok({{"expires_at", now - 1}}) << false << "";
    // Seconds since the epoch, the fraction truncated.
    QTest::newRow("expiry with a fraction") << ok({{"expires_at", now + 1800.5}}) << true << "1001";
    // now + 0.9 truncates to now, which is no longer in the future, so it is refused. With
    // rounding up it would count as one second ahead.
    QTest::newRow("fraction of a second past now") << ok({{"expires_at", now + 0.9}}) << false << "";
    // Format 'f' with no decimals writes plain digits without an exponent, so the text is a
    // well-formed number and is refused only for being a string.
    QTest::newRow("expiry as text") << ok({{"expires_at", QString::number(now + 1800, 'f', 0)}}) << false << "";
    // The data is complete and valid here; the code alone decides.
    QTest::newRow("code not 0") << ScriptedResponse::json(QJsonObject{{"code", 1}, {"data", handoffData()}}) << false << "";
    QTest::newRow("redirect") << ScriptedResponse::redirect("/elsewhere") << false << "";
}

void tst_CreatorHandoff::reply()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, connected);
    QFETCH(QString, userId);

    LauncherController controller(nullptr, nullptr, true);
    m_server.setResponse("POST", kConsumePath, response);
    controller.consumeSteamCreatorHandoff(kCode);
    // Busy and the status text must be set before the call returns, otherwise the wait below would
    // end at once.
    QVERIFY(controller.busy());
    QCOMPARE(controller.statusText(), QStringLiteral("正在连接 Steam 创作身份…"));
    QVERIFY(QTest::qWaitFor([&] { return !controller.busy(); }, TestSupport::kEventWaitMs));

    const RecordedRequest request = m_server.requests(kConsumePath).first();
    QCOMPARE(request.jsonBody().value("handoff_code").toString(), kCode);
    QVERIFY(!request.hasHeader("authorization"));
    QCOMPARE(controller.loggedIn(), connected);
    if (connected) {
        QCOMPARE(controller.userId(), userId);
        QCOMPARE(controller.statusText(), QStringLiteral("已连接 Steam 创作身份，正在核实创作者权限…"));
        // The status request is sent after the sign-in and can arrive once busy has already
        // cleared, so it gets a wait of its own. Its bearer token is the session_token from the
        // reply.
        QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount("/wp-json/calder/v1/mods/creator/status") == 1; }, TestSupport::kEventWaitMs));
        QCOMPARE(m_server.requests("/wp-json/calder/v1/mods/creator/status").first().header("authorization"),
                 QByteArray("Bearer creator-session"));
    } else {
        QCOMPARE(controller.statusText(), QStringLiteral("创作身份未连接"));
        QCOMPARE(controller.errorText(), QStringLiteral("连接已失效，请回 Steam 游戏重新打开创作工具。"));
        // A refused reply must leave no part of the identity behind, even where its user_id was
        // valid, as in the expired row.
        QVERIFY(controller.userId().isEmpty());
    }
}

QTEST_MAIN(tst_CreatorHandoff)
#include "tst_creatorhandoff.moc"
