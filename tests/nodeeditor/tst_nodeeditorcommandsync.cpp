// The website command exchange end to end: a game on the bridge reports its
// context, the controller fetches the platform's commands for it from the
// fake platform server, the game gets them in an offline patch, and what it
// applied is acknowledged back, with retries and late replies dropped.
#include "../controller/controllertestsupport.h"
#include "nodeeditortestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QTest>

using namespace NodeEditorTest;
using Probe = LauncherControllerProbe;
using ServerProbe = NodeEditorLocalServerProbe;

namespace {

// Requests are scripted and counted per path, so the access check that comes with signing in stays
// out of the fetch and acknowledgement counts the tests compare.
const QString kAccessPath = QStringLiteral("/wp-json/calder/v1/node-editor/access");
const QString kFetchPath = QStringLiteral("/wp-json/calder/v1/node-editor/offline-commands");
const QString kAckPath = QStringLiteral("/wp-json/calder/v1/node-editor/offline-commands/ack");

// The test digest is the SHA-256 of the id alone, as hex text. Website commands, applied entries
// and expected bodies can therefore all derive the same digest from an id, without passing the
// command around.
QString digestOf(const QString &commandId)
{
    return QString::fromLatin1(Sha256::hashHex(commandId.toUtf8()));
}

// Builds on the shared command() helper and adds the digest and the two times. The times are taken
// relative to now, created a minute ago and expiring in an hour, so the command is current
// whenever the test runs.
QJsonObject websiteCommand(const QString &commandId, const QString &device, const QString &scene = QStringLiteral("s1"))
{
    QJsonObject c = command(commandId, device, QStringLiteral("switch.position"), QStringLiteral("close"), 2,
                            QStringLiteral("m1"), scene);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    c.insert(QStringLiteral("commandDigest"), digestOf(commandId));
    // JSON numbers are doubles in Qt. Seconds since the epoch are small enough to be held exactly.
    c.insert(QStringLiteral("createdAt"), double(now - 60));
    c.insert(QStringLiteral("expiresAt"), double(now + 3600));
    return c;
}

// Common frame of the fetch and acknowledgement replies, fixed to mission m1 and slot 2. A reply
// matches the context the tests report only if the scene agrees as well, which the "other scene"
// rows make use of.
QJsonObject envelope(const QString &scene, const QJsonObject &extra)
{
    QJsonObject e{{QStringLiteral("schemaVersion"), 1},
                  {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                  {QStringLiteral("missionKey"), QStringLiteral("m1")},
                  {QStringLiteral("sceneName"), scene},
                  {QStringLiteral("slotIndex"), 2}};
    // insert() replaces an existing key, so extra can also spoil a frame field. The "schema as
    // text" row turns schemaVersion 1 into "1" this way.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// A fetch reply carries its envelope under "data", while the acknowledgement replies in these
// tests are a bare envelope at the top level.
QJsonObject fetchReply(const QJsonArray &commands, const QString &scene = QStringLiteral("s1"))
{
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("data"), envelope(scene, {{QStringLiteral("commands"), commands}})}};
}

// What the game sends to report where it is. Its mission, scene and slot must match envelope() for
// a fetched batch to be accepted, and its "gen-1" is expected back in the patched command.
QJsonObject offlineContext(const QString &scene = QStringLiteral("s1"))
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.context")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("missionKey"), QStringLiteral("m1")},
                       {QStringLiteral("sceneName"), scene},
                       {QStringLiteral("slotIndex"), 2},
                       {QStringLiteral("sessionGeneration"), QStringLiteral("gen-1")}};
}

QJsonObject completed(const QString &commandId)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("command.completed")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("commandId"), commandId},
                       {QStringLiteral("appliedOffline"), true}};
}

// Makes count entries with ids numbered from from, padded to three digits: (150, 150) gives w150
// to w299. Ranges that don't overlap give distinct entries, so their pending counts add up.
QJsonArray appliedEntries(int from, int count)
{
    QJsonArray entries;
    for (int i = from; i < from + count; ++i) {
        const QString id = QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
        entries.append(QJsonObject{{QStringLiteral("commandId"), id}, {QStringLiteral("commandDigest"), digestOf(id)}});
    }
    return entries;
}

// Ids in patch order. A patch without a "commands" array gives an empty list, so a comparison then
// fails on the ids instead of crashing.
QStringList patchIds(const QJsonObject &patch)
{
    QStringList ids;
    for (const QJsonValue &c : patch.value(QStringLiteral("commands")).toArray())
        ids << c.toObject().value(QStringLiteral("commandId")).toString();
    return ids;
}

} // namespace

// Tests that check the exchange with the game go through startBridgeWithGame(). Those about
// acknowledgements alone sign in at most and call the controller's slots directly, which lets them
// choose the exact entries. The controller is new for each test and each data row; the directory
// and the server last for the whole run.
class tst_NodeEditorCommandSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void websiteCommandRoundTrip();
    // QtTest runs a test once per row of its _data function, with init() and cleanup() around each
    // row.
    void fetchFailureStillPatchesAndRetries_data();
    void fetchFailureStillPatchesAndRetries();
    void newerContextDropsTheOlderFetch();
    void noFetchForUnusableContexts_data();
    void noFetchForUnusableContexts();
    void acknowledgementsGoOutInBatches();
    void acknowledgementResolution_data();
    void acknowledgementResolution();
    void contextsAreAcknowledgedInKeyOrder();
    void appliedSignalsAreFiltered();
    void nothingIsSentSignedOut();
    void signOutDuringFetchLeavesNothingBehind();

private:
    // Signs in, grants access, starts the bridge and connects a game.
    void startBridgeWithGame();

    // Members are destroyed in reverse order, so the game and the controller go before the server
    // they talk to and the directory that holds its CA file.
    QTemporaryDir m_dir;
    FakePlatformServer m_server;
    std::unique_ptr<LauncherController> m_controller;
    std::unique_ptr<BridgePeer> m_game;
};

// Sets up what must exist before init() builds the first controller: isolated settings and paths,
// the listening server, and the environment variables that give its origin and CA file. The origin
// can be read only after listen() has succeeded.
void tst_NodeEditorCommandSync::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ControllerTest::isolateSettings(m_dir);
    isolate(m_dir);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_dir.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));

    // The editor files are copied next to the test binary. An old copy is removed first because
    // QFile::copy() doesn't overwrite, so a second run would otherwise fail here.
    const QString dist = QCoreApplication::applicationDirPath() + QStringLiteral("/node-editor-dist");
    QDir(dist).removeRecursively();
    const QDir source(QStringLiteral(TARSENN_NODE_EDITOR_DIST));
    // Only files directly in the source folder are copied, not subfolders. With no files there,
    // the loop doesn't run and no folder is made.
    for (const QString &name : source.entryList(QDir::Files)) {
        QVERIFY(QDir().mkpath(dist));
        QVERIFY(QFile::copy(source.filePath(name), dist + QLatin1Char('/') + name));
    }
}

// Gives each test and data row empty settings, no stored NodeEditor data and default replies. The
// controller is made last, so it starts with all of that in place.
void tst_NodeEditorCommandSync::init()
{
    ControllerTest::clearSettings();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/NodeEditor"))
        .removeRecursively();
    m_server.resetForTest();
    // Full access is the default, because startBridgeWithGame() waits for the controller to report
    // authorization before it starts the bridge.
    m_server.setResponse(
        "GET", kAccessPath,
        ScriptedResponse::json(QJsonObject{
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("nodeEditorAccess"),
                          QJsonObject{{QStringLiteral("schemaVersion"), 1},
                                      {QStringLiteral("enabled"), true},
                                      {QStringLiteral("allowed"), true},
                                      {QStringLiteral("grant"), QStringLiteral("full")},
                                      {QStringLiteral("modes"), QJsonArray{QStringLiteral("full")}},
                                      {QStringLiteral("matchedModes"), QJsonArray{QStringLiteral("full")}}}}}}}));
    // By default the platform has no commands. Tests that need some replace this reply or queue
    // others.
    m_server.setResponse("GET", kFetchPath, ScriptedResponse::json(fetchReply({})));
    // An empty object names no command, so tests that expect entries to be resolved script their
    // own acknowledgement reply.
    m_server.setResponse("POST", kAckPath, ScriptedResponse::json(QJsonObject{}));
    m_controller = std::make_unique<LauncherController>(nullptr, nullptr, false);
}

// The game is dropped first, while the bridge it is connected to still exists. QtTest calls this
// after a failed test too, so nothing is carried into the next one.
void tst_NodeEditorCommandSync::cleanup()
{
    m_game.reset();
    m_controller.reset();
}

// The order matters: the access check needs the signed-in session, the bridge is started once
// access is granted, and the game ticket comes from the server that bridge runs.
void tst_NodeEditorCommandSync::startBridgeWithGame()
{
    Probe::signIn(*m_controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    Probe::refreshNodeEditorAccess(*m_controller);
    // The grant arrives with a network reply, so it is polled for and not read straight after the
    // refresh.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->nodeEditorAuthorized(), TestSupport::kEventWaitMs);
    QString error;
    QVERIFY2(m_controller->ensureNodeEditorBridge(&error), qPrintable(error));
    NodeEditorLocalServer &server = Probe::nodeEditorServer(*m_controller);
    m_game = std::make_unique<BridgePeer>();
    QVERIFY(m_game->open(server.bridgeUrl()));
    // The game introduces itself with the ticket of this very server; an empty answer means the
    // handshake didn't succeed.
    QVERIFY(!m_game->hello(QStringLiteral("game"), server.gameTicket()).isEmpty());
}

// Follows one command all the way: fetched for the reported context, patched to the game, reported
// as completed, acknowledged to the platform, and gone from the pending count after a second
// fetch.
void tst_NodeEditorCommandSync::websiteCommandRoundTrip()
{
    m_server.setResponse("GET", kFetchPath,
                         ScriptedResponse::json(fetchReply({websiteCommand(QStringLiteral("w-1"), QStringLiteral("QF-5"))})));
    startBridgeWithGame();
    // The spy is attached before the context is sent, so a change signalled during the fetch or
    // the patch is recorded.
    QSignalSpy changed(m_controller.get(), &LauncherController::nodeEditorChanged);
    m_game->send(offlineContext());

    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    QCOMPARE(patchIds(patch), QStringList{QStringLiteral("w-1")});
    const QJsonObject sent = patch.value(QStringLiteral("commands")).toArray().at(0).toObject();
    QCOMPARE(sent.value(QStringLiteral("commandDigest")).toString(), digestOf(QStringLiteral("w-1")));
    // The generation is the one the game reported in its context, which ties the patch to that
    // game session.
    QCOMPARE(sent.value(QStringLiteral("sessionGeneration")).toString(), QStringLiteral("gen-1"));
    QCOMPARE(m_controller->nodeEditorPendingOfflineCommands(), 1);
    QVERIFY(!changed.isEmpty());

    const RecordedRequest fetch = m_server.requests(kFetchPath).first();
    QCOMPARE(fetch.method, QByteArray("GET"));
    // Comparing the whole query as text checks the parameter order too, and that nothing else is
    // sent. User 42 and token-1 come from the sign-in in startBridgeWithGame().
    QCOMPARE(fetch.query.query(QUrl::FullyDecoded),
             QStringLiteral("launcherUserId=42&missionKey=m1&sceneName=s1&slotIndex=2"));
    QCOMPARE(fetch.header("authorization"), QByteArray("Bearer token-1"));

    // The game applied it: the platform hears of it, then the context is
    // fetched again.
    m_server.setResponse("POST", kAckPath,
                         ScriptedResponse::json(envelope(QStringLiteral("s1"),
                                                         {{QStringLiteral("acknowledgedCommands"),
                                                           QJsonArray{QJsonObject{{QStringLiteral("commandId"), QStringLiteral("w-1")},
                                                                                  {QStringLiteral("commandDigest"),
                                                                                   digestOf(QStringLiteral("w-1"))}}}}})));
    // The command must be gone from the fetch reply before the game reports completion, since the
    // acknowledgement leads to another fetch. With the old reply still in place, w-1 would be
    // offered again.
    m_server.setResponse("GET", kFetchPath, ScriptedResponse::json(fetchReply({})));
    m_game->send(completed(QStringLiteral("w-1")));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kAckPath), 1, TestSupport::kEventWaitMs);
    const RecordedRequest ack = m_server.requests(kAckPath).first();
    QCOMPARE(ack.query.query(QUrl::FullyDecoded), QStringLiteral("launcherUserId=42"));
    QCOMPARE(ack.header("content-type"), QByteArray("application/json; charset=utf-8"));
    // The body can be compared byte for byte because QJsonObject keeps its keys sorted and the
    // compact form has no spaces. A new field in the request changes this text.
    QCOMPARE(ack.body,
             QByteArray("{\"appliedCommands\":[{\"commandDigest\":\"") + digestOf(QStringLiteral("w-1")).toLatin1()
                 + "\",\"commandId\":\"w-1\"}],\"missionKey\":\"m1\",\"protocol\":\"calder-control.v1\","
                   "\"sceneName\":\"s1\",\"slotIndex\":2}");
    // One fetch for the context and one after the acknowledgement make two.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kFetchPath), 2, TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->nodeEditorPendingOfflineCommands(), 0, TestSupport::kEventWaitMs);
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), 0);
}

// Each row is a different way for a fetch to fail. Only the first fails by status; the others
// answer 200 and must be refused for their content.
void tst_NodeEditorCommandSync::fetchFailureStillPatchesAndRetries_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    QTest::newRow("server error") << QByteArray("{}") << 503;
    QTest::newRow("schema as text")
        << json(QJsonObject{{QStringLiteral("data"), envelope(QStringLiteral("s1"),
                                                              {{QStringLiteral("schemaVersion"), QStringLiteral("1")},
                                                               {QStringLiteral("commands"), QJsonArray{}}})}})
        << 200;
    // The game reports s1, so an otherwise well-formed reply for s9 must not be used.
    QTest::newRow("other scene") << json(fetchReply({}, QStringLiteral("s9"))) << 200;
    // Only the letter case of the digest is changed, so this batch differs from an accepted one in
    // that alone.
    QJsonObject upper = websiteCommand(QStringLiteral("w-1"), QStringLiteral("QF-5"));
    upper.insert(QStringLiteral("commandDigest"), digestOf(QStringLiteral("w-1")).toUpper());
    QTest::newRow("batch refused by the bridge") << json(fetchReply({upper})) << 200;
    QTest::newRow("not JSON") << QByteArray("<html>") << 200;
}

// A failed fetch must not hold back what is already queued locally: the game still gets its patch,
// a retry is scheduled, and nothing from the failed reply is kept.
void tst_NodeEditorCommandSync::fetchFailureStillPatchesAndRetries()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    m_server.setResponse("GET", kFetchPath, ScriptedResponse::bytes(body, "application/json", status));
    startBridgeWithGame();
    // A command queued by the editor while the game was in another context.
    QJsonObject queued = command(QStringLiteral("local-1"));
    queued.insert(QStringLiteral("queuedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The command is put straight into the bridge's queue under its own context key, before the
    // game reports that context. It is then the one thing the patch can contain without the
    // platform.
    ServerProbe::insertQueued(Probe::nodeEditorServer(*m_controller),
                              NodeEditorLocalServer::commandContextKey(queued), queued);

    m_game->send(offlineContext());
    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    // The exact list also shows that w-1 from the refused batch did not slip into the patch.
    QCOMPARE(patchIds(patch), QStringList{QStringLiteral("local-1")});
    const QTimer &retry = Probe::platformFetchRetryTimer(*m_controller);
    QTRY_VERIFY_WITH_TIMEOUT(retry.isActive(), TestSupport::kEventWaitMs);
    // The delay is checked as a range, 5 to 10 seconds, and read from the running timer, so the
    // test needn't wait for the retry to fire.
    QVERIFY2(retry.interval() >= 5000 && retry.interval() <= 10000, qPrintable(QString::number(retry.interval())));
    QVERIFY(ServerProbe::platformCommands(Probe::nodeEditorServer(*m_controller)).isEmpty());
}

// Two contexts are reported in quick succession, and the reply to the first is held back so that
// the second overtakes it. The game must receive commands for the second context only.
void tst_NodeEditorCommandSync::newerContextDropsTheOlderFetch()
{
    startBridgeWithGame();
    // The replies are queued in the order of the fetches: the first gets "old" after 1.5 seconds,
    // the second gets "new" at once. They are queued after the bridge is up, so its setup runs on
    // the default replies.
    m_server.enqueueResponse(
        "GET", kFetchPath,
        ScriptedResponse::json(fetchReply({websiteCommand(QStringLiteral("old"), QStringLiteral("QF-1"))})).withDelay(1500));
    m_server.enqueueResponse("GET", kFetchPath,
                             ScriptedResponse::json(fetchReply({websiteCommand(QStringLiteral("new"), QStringLiteral("QF-2"),
                                                                               QStringLiteral("s2"))},
                                                               QStringLiteral("s2"))));
    m_game->send(offlineContext(QStringLiteral("s1")));
    // The first fetch itself, not any two requests: the controller's session
    // check can reach the server first on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kFetchPath), 1, TestSupport::kEventWaitMs);
    // Sent only once the first fetch has reached the server, so that the delayed reply belongs to
    // s1 and the prompt one to s2.
    m_game->send(offlineContext(QStringLiteral("s2")));

    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    QCOMPARE(patchIds(patch), QStringList{QStringLiteral("new")});
    // An absent patch can be checked only after everything has settled. First the controller
    // finishes with its replies, then a round trip lets whatever the bridge has already sent reach
    // the game.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(*m_controller));
    QVERIFY(m_game->roundTrip());
    // The aborted fetch leaves no patch and no retry behind.
    QCOMPARE(m_game->count(QStringLiteral("offline.patch")), 0);
    QVERIFY(!Probe::platformFetchRetryTimer(*m_controller).isActive());
    QCOMPARE(m_server.requestCount(kFetchPath), 2);
}

// Each row spoils one argument and keeps the others usable, so a fetch that goes out points to the
// check that let it through.
void tst_NodeEditorCommandSync::noFetchForUnusableContexts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("sessionGeneration");
    // QFETCH needs exactly the column's type, so the rows cast their numbers to qulonglong; a
    // plain int would not match.
    QTest::addColumn<qulonglong>("generation");
    QTest::newRow("slot 100") << 100 << QStringLiteral("g") << qulonglong(5);
    QTest::newRow("live slot") << -1 << QStringLiteral("g") << qulonglong(5);
    // Two spaces, not an empty string: a generation made only of blanks has to count as none.
    QTest::newRow("no session generation") << 2 << QStringLiteral("  ") << qulonglong(5);
    QTest::newRow("generation 0") << 2 << QStringLiteral("g") << qulonglong(0);
}

// Calls the controller directly, so the arguments reach its own checks without passing through the
// bridge's handling of a game message.
void tst_NodeEditorCommandSync::noFetchForUnusableContexts()
{
    QFETCH(int, slot);
    QFETCH(QString, sessionGeneration);
    QFETCH(qulonglong, generation);
    startBridgeWithGame();
    // Clears what signing in and starting the bridge have sent, leaving only requests made by the
    // call below.
    m_server.clearRequests();
    m_controller->fetchNodeEditorOfflineCommands(QStringLiteral("m1"), QStringLiteral("s1"), slot, sessionGeneration,
                                                 generation, generation);
    // Checked right after the call, without waiting: an unusable context is refused before a
    // request is even opened, so there is no later reply to wait for and no retry to schedule.
    QCOMPARE(LauncherControllerProbe::openReplies(*m_controller), 0);
    QCOMPARE(m_server.requestCount(kFetchPath), 0);
    QVERIFY(!Probe::platformFetchRetryTimer(*m_controller).isActive());
}

// 300 entries for one context must go out as 256 and then 44, and all of them must be resolved by
// the two answers.
void tst_NodeEditorCommandSync::acknowledgementsGoOutInBatches()
{
    Probe::signIn(*m_controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    // The reply repeats the ids of the request it answers, so each batch resolves exactly its own
    // entries. A fixed reply could not fit both batches.
    m_server.setHandler("POST", kAckPath, [](const RecordedRequest &request) {
        QJsonArray ids;
        for (const QJsonValue &entry : request.jsonBody().value(QStringLiteral("appliedCommands")).toArray())
            ids.append(entry.toObject().value(QStringLiteral("commandId")));
        return ScriptedResponse::json(envelope(QStringLiteral("s1"), {{QStringLiteral("acknowledgedCommandIds"), ids}}));
    });
    // Gathered while nothing may be sent, then sent at once.
    Probe::setOfflineMode(*m_controller, true);
    // Two calls are needed to gather more than 256 entries, because a single call with 257 is
    // dropped whole, as appliedSignalsAreFiltered() shows.
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, appliedEntries(0, 150));
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, appliedEntries(150, 150));
    QCOMPARE(m_server.requestCount(kAckPath), 0);
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), 300);
    Probe::setOfflineMode(*m_controller, false);
    m_controller->acknowledgeNodeEditorOfflineCommands();
    // The test asks for sending once; the second request has to follow from the handling of the
    // first answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kAckPath), 2, TestSupport::kEventWaitMs);
    const QList<RecordedRequest> sent = m_server.requests(kAckPath);
    QCOMPARE(sent.at(0).jsonBody().value(QStringLiteral("appliedCommands")).toArray().size(), 256);
    QCOMPARE(sent.at(1).jsonBody().value(QStringLiteral("appliedCommands")).toArray().size(), 44);
    QTRY_COMPARE_WITH_TIMEOUT(Probe::pendingPlatformAcks(*m_controller), 0, TestSupport::kEventWaitMs);
}

// The pending entry is w000 for mission m1, scene s1, slot 2. The remaining column says whether
// the answer settles it (0) or leaves it to be sent again (1).
void tst_NodeEditorCommandSync::acknowledgementResolution_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("remaining");
    const QString id = QStringLiteral("w000");
    const QJsonObject exact{{QStringLiteral("commandId"), id}, {QStringLiteral("commandDigest"), digestOf(id)}};
    // The id is right but the digest belongs to another text, so this answer is about a different
    // command and must not settle the entry.
    const QJsonObject otherDigest{{QStringLiteral("commandId"), id}, {QStringLiteral("commandDigest"), digestOf(QStringLiteral("x"))}};
    // Each of the 257 copies would settle the entry by itself, so the size of the list is the only
    // reason for it to stay pending.
    QJsonArray tooMany;
    for (int i = 0; i < 257; ++i)
        tooMany.append(exact);
    QTest::newRow("acknowledged") << envelope(QStringLiteral("s1"), {{QStringLiteral("acknowledgedCommands"), QJsonArray{exact}}})
                                  << 200 << 0;
    // A command the platform no longer knows can't be acknowledged later either, so it is settled
    // like an acknowledged one and not sent again.
    QTest::newRow("missing counts alike") << envelope(QStringLiteral("s1"), {{QStringLiteral("missingCommands"), QJsonArray{exact}}})
                                          << 200 << 0;
    // With an id and no digest, the id decides. The blanks around it show that it is trimmed
    // before it is compared.
    QTest::newRow("id alone, any digest")
        << envelope(QStringLiteral("s1"), {{QStringLiteral("acknowledgedCommandIds"), QJsonArray{QStringLiteral(" w000 ")}}})
        << 200 << 0;
    QTest::newRow("other digest") << envelope(QStringLiteral("s1"), {{QStringLiteral("acknowledgedCommands"), QJsonArray{otherDigest}}})
                                  << 200 << 1;
    QTest::newRow("257 entries ignored") << envelope(QStringLiteral("s1"), {{QStringLiteral("acknowledgedCommands"), tooMany}})
                                         << 200 << 1;
    QTest::newRow("other scene") << envelope(QStringLiteral("s2"), {{QStringLiteral("acknowledgedCommands"), QJsonArray{exact}}})
                                 << 200 << 1;
    QTest::newRow("server error") << QJsonObject{} << 500 << 1;
}

// While online and signed in, reporting an applied command sends the acknowledgement without a
// separate call. The test then follows one of two ends: the entry is settled and no timer runs, or
// it stays and a retry is due.
void tst_NodeEditorCommandSync::acknowledgementResolution()
{
    QFETCH(QJsonObject, answer);
    QFETCH(int, status);
    QFETCH(int, remaining);
    Probe::signIn(*m_controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    m_server.setResponse("POST", kAckPath, ScriptedResponse::json(answer, status));
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, appliedEntries(0, 1));
    QVERIFY(m_server.waitForRequests(1));
    const QTimer &retry = Probe::platformAckTimer(*m_controller);
    if (remaining == 0) {
        QTRY_COMPARE_WITH_TIMEOUT(Probe::pendingPlatformAcks(*m_controller), 0, TestSupport::kEventWaitMs);
        QVERIFY(!retry.isActive());
        return;
    }
    // The timer is waited for first because the entry is pending before the answer as well. Only
    // once the retry has been scheduled does the count show what the answer did.
    QTRY_VERIFY_WITH_TIMEOUT(retry.isActive(), TestSupport::kEventWaitMs);
    QVERIFY(retry.interval() >= 5000 && retry.interval() <= 10000);
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), remaining);
}

// Two contexts are pending at once. Each request may hold commands of one context only, and the
// context that owns the smallest key goes first.
void tst_NodeEditorCommandSync::contextsAreAcknowledgedInKeyOrder()
{
    Probe::signIn(*m_controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    // The answer takes its scene from the request, because one for another scene settles nothing
    // and its entries would stay pending.
    m_server.setHandler("POST", kAckPath, [](const RecordedRequest &request) {
        const QJsonObject body = request.jsonBody();
        QJsonArray ids;
        for (const QJsonValue &entry : body.value(QStringLiteral("appliedCommands")).toArray())
            ids.append(entry.toObject().value(QStringLiteral("commandId")));
        return ScriptedResponse::json(envelope(body.value(QStringLiteral("sceneName")).toString(),
                                               {{QStringLiteral("acknowledgedCommandIds"), ids}}));
    });
    // Offline mode holds both groups back, so they are pending together when sending starts.
    // Otherwise sA could go out on arrival and the order would prove nothing.
    Probe::setOfflineMode(*m_controller, true);
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("sA"), 2, appliedEntries(0, 2));
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("sB"), 2, appliedEntries(2, 2));
    Probe::setOfflineMode(*m_controller, false);

    // The group under the smallest key goes first, whole.
    QStringList keys;
    // The expected order is worked out with the controller's own key function instead of assuming
    // that sA comes before sB. The entries repeat those reported above: w000 and w001 for sA, w002
    // and w003 for sB.
    for (const QString &scene : {QStringLiteral("sA"), QStringLiteral("sB")})
        for (const QJsonValue &entry : appliedEntries(scene == QLatin1String("sA") ? 0 : 2, 2))
            keys << LauncherController::platformAckKey(QStringLiteral("m1"), scene, 2,
                                                       entry.toObject().value(QStringLiteral("commandId")).toString(),
                                                       entry.toObject().value(QStringLiteral("commandDigest")).toString())
                        + QLatin1Char('|') + scene;
    std::sort(keys.begin(), keys.end());
    // The scene was appended after a '|' so that it survives the sort, and is read back as
    // everything after the first '|'. This relies on the key itself containing none.
    const QString firstScene = keys.first().section(QLatin1Char('|'), 1);

    m_controller->acknowledgeNodeEditorOfflineCommands();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kAckPath), 2, TestSupport::kEventWaitMs);
    const QList<RecordedRequest> sent = m_server.requests(kAckPath);
    QCOMPARE(sent.at(0).jsonBody().value(QStringLiteral("sceneName")).toString(), firstScene);
    // Both entries of the first scene travel together, even if a key of the other scene sorts
    // between them.
    QCOMPARE(sent.at(0).jsonBody().value(QStringLiteral("appliedCommands")).toArray().size(), 2);
    QVERIFY(sent.at(1).jsonBody().value(QStringLiteral("sceneName")).toString() != firstScene);
}

// Checks what is let into the pending list. Offline mode keeps entries from being sent, so the
// count shows only what was accepted.
void tst_NodeEditorCommandSync::appliedSignalsAreFiltered()
{
    Probe::signIn(*m_controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("token-1"));
    Probe::setOfflineMode(*m_controller, true);
    // An empty list and one of 257 entries are both dropped whole: although the 257 entries are
    // valid one by one, none of them is kept.
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, QJsonArray{});
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, appliedEntries(0, 257));
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), 0);

    // In a list of acceptable size, bad entries are skipped one by one. Only w000 is good; the
    // others have an upper-case digest, a digest of 65 characters instead of 64, an id of 129
    // characters, and no object at all.
    QJsonArray mixed = appliedEntries(0, 1);
    mixed.append(QJsonObject{{QStringLiteral("commandId"), QStringLiteral("a")},
                             {QStringLiteral("commandDigest"), digestOf(QStringLiteral("a")).toUpper()}});
    mixed.append(QJsonObject{{QStringLiteral("commandId"), QStringLiteral("b")},
                             {QStringLiteral("commandDigest"), digestOf(QStringLiteral("b")) + QLatin1Char('0')}});
    mixed.append(QJsonObject{{QStringLiteral("commandId"), QString(129, QLatin1Char('c'))},
                             {QStringLiteral("commandDigest"), digestOf(QStringLiteral("c"))}});
    mixed.append(QStringLiteral("not an object"));
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, mixed);
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), 1);
    // The same entry again replaces itself.
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral(" m1 "), QStringLiteral("s1"), 2, appliedEntries(0, 1));
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), 1);
}

// No sign-in here. Applied commands are still remembered, so they can be acknowledged later, but
// no request is opened and no retry timer is started. All of this holds as soon as the call
// returns, so nothing is waited for.
void tst_NodeEditorCommandSync::nothingIsSentSignedOut()
{
    m_controller->onNodeEditorOfflineCommandsApplied(QStringLiteral("m1"), QStringLiteral("s1"), 2, appliedEntries(0, 3));
    QCOMPARE(LauncherControllerProbe::openReplies(*m_controller), 0);
    QCOMPARE(m_server.requestCount(kAckPath), 0);
    QVERIFY(!Probe::platformAckTimer(*m_controller).isActive());
    QCOMPARE(Probe::pendingPlatformAcks(*m_controller), 3);
}

// Ends the session while a fetch is still open. The bridge must stop, the game must be
// disconnected, and the late end of the fetch must not start anything again.
void tst_NodeEditorCommandSync::signOutDuringFetchLeavesNothingBehind()
{
    startBridgeWithGame();
    // The one-second delay keeps the fetch unanswered until the session has been ended below.
    m_server.setResponse("GET", kFetchPath, ScriptedResponse::json(fetchReply({})).withDelay(1000));
    m_game->send(offlineContext());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(kFetchPath), 1, TestSupport::kEventWaitMs);
    Probe::endSession(*m_controller);
    QVERIFY(!Probe::platformFetchRetryTimer(*m_controller).isActive());
    QVERIFY(!Probe::nodeEditorServer(*m_controller).isRunning());
    QVERIFY(m_game->waitClosed());
    // 1001 is the WebSocket close code for "going away", sent when an endpoint shuts down, so the
    // game sees an orderly close and not a dropped connection.
    QCOMPARE(m_game->closeCode(), 1001);
    // The timer was already idle right after sign-out. It is checked again once the open reply has
    // been dealt with, because that is when a failed fetch would schedule its retry.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(*m_controller));
    QCOMPARE(m_server.requestCount(kFetchPath), 1);
    QVERIFY(!Probe::platformFetchRetryTimer(*m_controller).isActive());
}

// The test class is defined in this .cpp file, so the code moc generates for its Q_OBJECT has to
// be included here, after the class definition.
QTEST_MAIN(tst_NodeEditorCommandSync)
#include "tst_nodeeditorcommandsync.moc"
