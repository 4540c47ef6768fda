// Messages between the editor page and the game through the bridge, with real
// WebSocket peers: forwarding, refusals by reply and by close, the offline
// queue when the game is away, offline patches for the game's context and
// the intake of the website's commands.
#include "nodeeditortestsupport.h"
#include "tests/support/eventwait.h"

#include <QTest>

using namespace NodeEditorTest;
using Probe = NodeEditorLocalServerProbe;

namespace {

// The defaults name mission m1, scene s1, slot 2 and generation g1. A command built by command()
// with its own defaults falls into this same context, so tests can queue such a command and find
// it in the patch without spelling the context out. Change a default here and the queue tests stop
// matching.
QJsonObject offlineContext(const QString &scene = QStringLiteral("s1"), int slot = 2,
                           const QString &generation = QStringLiteral("g1"))
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.context")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("missionKey"), QStringLiteral("m1")},
                       {QStringLiteral("sceneName"), scene},
                       {QStringLiteral("slotIndex"), slot},
                       {QStringLiteral("sessionGeneration"), generation}};
}

// appliedOffline is a QJsonValue rather than a bool so that a test can send the wrong type. With
// true the report takes the command off the offline queue; gameResponsesReachTheEditorUnchanged
// passes the string "true" instead, which is merely forwarded.
QJsonObject completed(const QString &commandId, const QJsonValue &appliedOffline = true)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("command.completed")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("commandId"), commandId},
                       {QStringLiteral("appliedOffline"), appliedOffline}};
}

// Starts from command() and so keeps its default mission, scene and slot; device decides whether
// two commands share a context key. Times are whole seconds since the epoch, stored as JSON
// numbers, and the command expires 3600 seconds after creation. The default digest is 64
// lower-case characters, the form the server accepts; platformBatchRefused shows that 63
// characters or upper case are refused.
QJsonObject platformCommand(const QString &commandId, const QString &device, qint64 createdAt,
                            const QString &digest = QString(64, QLatin1Char('d')))
{
    QJsonObject c = command(commandId, device);
    c.insert(QStringLiteral("commandDigest"), digest);
    c.insert(QStringLiteral("createdAt"), double(createdAt));
    c.insert(QStringLiteral("expiresAt"), double(createdAt + 3600));
    return c;
}

// Keeps the order of the patch, and the callers compare whole lists, so they check the order as
// well as the content. A patch without a "commands" array gives an empty list, because toArray()
// on a missing value is empty.
QStringList commandIds(const QJsonObject &patch)
{
    QStringList ids;
    for (const QJsonValue &c : patch.value(QStringLiteral("commands")).toArray())
        ids << c.toObject().value(QStringLiteral("commandId")).toString();
    return ids;
}

} // namespace

// Qt Test runs the private slots in order of declaration, with init() and cleanup() around each
// test and each data row. A test therefore gets a new server and new peers, while the build folder
// and its digest are written once and shared. The usual path is connectPeers(), then
// enterContext() if a patch is wanted, then messages from one peer and a check of what reached the
// other. A roundTrip() before a check for absence makes sure that earlier messages have arrived.
class tst_NodeEditorRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandReachesGameSanitised();
    void gameResponsesReachTheEditorUnchanged();
    void editorClosedFor_data();
    void editorClosedFor();
    void invalidCommandIsAnsweredNotClosed();
    void layoutRequestWithoutGame();
    void layoutRequestReachesGame();
    void gameClosedFor_data();
    void gameClosedFor();
    void replacedGameIsNotRouted();

    void commandQueuedWhileGameIsAway();
    void queuedCommandReachesGameInPatch();
    void contextBurstAsksOnce();
    void patchesHoldAtMost64();
    void patchAcknowledgement_data();
    void patchAcknowledgement();

    void platformBatchRefused_data();
    void platformBatchRefused();
    void platformCommandWinsATie();
    void newerQueuedCommandSupersedesPlatformCommand();
    void forgottenPlatformCommandsLeaveTheCount();

private:
    // Starts the server and connects the peers asked for.
    void connectPeers(bool editor, bool game);
    // The game enters context m1/s1/2; returns the generations of the request.
    QList<QVariant> enterContext(const QJsonObject &context = offlineContext());

    // Holds the build for the whole run. QTemporaryDir deletes its folder when destroyed, so it
    // must outlive the servers, which cleanup() releases after each test.
    QTemporaryDir m_dir;
    QString m_build;
    QByteArray m_digest;
    // Made by init() but not started there; connectPeers() starts it on first use. Tests that use
    // the server before connecting a peer would meet one that is not running.
    std::unique_ptr<NodeEditorLocalServer> m_server;
    std::unique_ptr<BridgePeer> m_editor;
    // Stays null until a test asks for a game, and enterContext() uses it without a check, so
    // connectPeers() with game set must come first.
    std::unique_ptr<BridgePeer> m_game;
};

// A failed check here makes Qt Test skip all the tests, which is right because none can start a
// server without the build. The digest returned by writeBuild() belongs to exactly these files and
// is passed to start() along with the folder, so the two must be renewed together.
void tst_NodeEditorRouting::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolate(m_dir);
    m_build = m_dir.filePath(QStringLiteral("build"));
    m_digest = writeBuild(m_build, defaultFiles());
}

// The folder goes before the server is constructed, so that the new server cannot pick up commands
// left by the previous test, whenever it reads its file. Removing a folder that does not exist is
// no error, which covers the first test.
void tst_NodeEditorRouting::init()
{
    // Each test starts with an empty queue file.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/NodeEditor"))
        .removeRecursively();
    m_server = std::make_unique<NodeEditorLocalServer>();
}

// The peers go first, so their sockets are closed while the server still exists. Qt Test also
// calls this after a failed test, and reset() on a null pointer does nothing, so it does not
// matter how many peers the test had connected.
void tst_NodeEditorRouting::cleanup()
{
    m_editor.reset();
    m_game.reset();
    m_server.reset();
}

// May be called more than once in a test: a first call with the editor alone, a second one that
// adds the game to the same running server. The QVERIFY checks return from this helper only, so
// after a failure here the calling test is marked as failed but still runs on.
void tst_NodeEditorRouting::connectPeers(bool editor, bool game)
{
    // Skipping the start on a second call keeps the server, its queue and the editor's connection,
    // which the tests that queue first and connect the game later depend on.
    if (!m_server->isRunning()) {
        QString error;
        QVERIFY2(m_server->start(m_build, m_digest, grant(), &error), qPrintable(error));
    }
    if (editor) {
        m_editor = std::make_unique<BridgePeer>();
        QVERIFY(m_editor->open(m_server->bridgeUrl()));
        QVERIFY(!m_editor->hello(QStringLiteral("editor"), Probe::editorTicket(*m_server)).isEmpty());
        // The editor is told about its peer right after the hello. Taking that message out here
        // lets the tests expect an empty message list later on.
        m_editor->waitFor(QStringLiteral("broker.peer"));
    }
    if (game) {
        m_game = std::make_unique<BridgePeer>();
        QVERIFY(m_game->open(m_server->bridgeUrl()));
        QVERIFY(!m_game->hello(QStringLiteral("game"), m_server->gameTicket()).isEmpty());
        m_game->waitFor(QStringLiteral("broker.peer"));
        // Looks at m_editor, not at the editor argument, because the editor may come from an
        // earlier call. It then receives a second broker.peer for the arriving game, which would
        // otherwise turn up in the middle of the test.
        if (m_editor)
            m_editor->waitFor(QStringLiteral("broker.peer"));
    }
}

// Returns the signal's arguments: 0 mission, 1 scene, 2 slot, 3 session generation, and 4 and 5,
// the two numbers a test must hand back to deliverOfflinePatchIfCurrent() or
// acceptPlatformOfflineCommands(). Number 5 is the context generation. On a timeout the list is
// empty, and value() on it then yields zeros and empty strings instead of failing.
QList<QVariant> tst_NodeEditorRouting::enterContext(const QJsonObject &context)
{
    // The spy must exist before the context is sent, or the signal could be missed. This also
    // means that a context equal to the current one times out, since the server asks nothing for
    // it.
    QSignalSpy requested(m_server.get(), &NodeEditorLocalServer::offlineContextRequested);
    m_game->send(context);
    if (!requested.wait(TestSupport::kEventWaitMs))
        return {};
    return requested.takeFirst();
}

// --- Forwarding and refusals -------------------------------------------------------

void tst_NodeEditorRouting::commandReachesGameSanitised()
{
    connectPeers(true, true);
    // The blanks around the id and the extra "script" field are what the bridge has to clean away:
    // the game must see "c1" and no script.
    QJsonObject sent = command(QStringLiteral(" c1 "));
    sent.insert(QStringLiteral("script"), QStringLiteral("evil()"));
    sent.insert(QStringLiteral("commandDigest"), QString(64, QLatin1Char('a')));
    m_editor->send(sent);
    const QJsonObject received = m_game->waitFor(QStringLiteral("device.command"));
    QJsonObject expected;
    // The expected message comes from the server's own validator, so this shows that the game gets
    // exactly the validated form. The two checks after it name concrete results, because a
    // validator that let everything through would satisfy the comparison alone.
    QVERIFY(NodeEditorLocalServer::validateDeviceCommand(sent, &expected, nullptr));
    QCOMPARE(received, expected);
    QCOMPARE(received.value(QStringLiteral("commandId")).toString(), QStringLiteral("c1"));
    QVERIFY(!received.contains(QStringLiteral("script")));
    // The bridge itself answers nothing; the game does.
    QVERIFY(m_editor->roundTrip());
    // The round trip has brought in whatever the server had sent earlier, so an empty list means
    // that nothing was sent, not that it is still on its way.
    QVERIFY(m_editor->messages.isEmpty());
}

void tst_NodeEditorRouting::gameResponsesReachTheEditorUnchanged()
{
    connectPeers(true, true);
    // The uneven spacing and the unknown "extra" field are deliberate. Parsing and writing the
    // message again would change the spacing, and the comparison with the raw texts would fail.
    const QString text = QStringLiteral("{ \"type\":\"command.accepted\", \"protocol\":\"calder-control.v1\", "
                                        "\"commandId\":\"c1\", \"extra\": [1, 2] }");
    // Byte for byte: the received text is forwarded, not re-encoded.
    m_game->sendText(text);
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->texts.contains(text), TestSupport::kEventWaitMs);
    // "appliedOffline" as a string is no applied report, but still forwarded.
    m_game->send(completed(QStringLiteral("c1"), QStringLiteral("true")));
    QVERIFY(!m_editor->waitFor(QStringLiteral("command.completed")).isEmpty());
}

// Code 1007 stands for data that cannot be read as a JSON object, 1008 for a readable message that
// breaks the rules. An array is valid JSON but still gets 1007, because a message has to be an
// object.
void tst_NodeEditorRouting::editorClosedFor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QStringLiteral("{oops") << 1007 << QStringLiteral("valid JSON object required");
    QTest::newRow("JSON array") << QStringLiteral("[1,2]") << 1007 << QStringLiteral("valid JSON object required");
    QTest::newRow("no protocol") << QStringLiteral("{\"type\":\"device.command\"}") << 1008
                                 << QStringLiteral("protocol is required on every message");
    // Differs from the accepted protocol name only in the capital C, which shows that the
    // comparison respects case.
    QTest::newRow("protocol differs") << QStringLiteral("{\"type\":\"device.command\",\"protocol\":\"Calder-control.v1\"}")
                                      << 1008 << QStringLiteral("protocol is required on every message");
    QTest::newRow("offline context") << QString::fromUtf8(toCompactJson(offlineContext())) << 1008
                                     << QStringLiteral("message type is not allowed for editor");
    QTest::newRow("second hello")
        << QStringLiteral("{\"type\":\"hello\",\"protocol\":\"calder-control.v1\",\"role\":\"editor\"}") << 1008
        << QStringLiteral("message type is not allowed for editor");
    // This message is welcome from the game, as is the offline context above. The refusal comes
    // from the sender's role, not from the content.
    QTest::newRow("game response") << QString::fromUtf8(toCompactJson(completed(QStringLiteral("c1")))) << 1008
                                   << QStringLiteral("message type is not allowed for editor");
    // All other fields are those of a valid request, as in layoutRequestReachesGame. Only "gzip"
    // in place of "gzip+base64" is wrong, so the reason can come from nothing else.
    QTest::newRow("layout request with wrong encoding")
        << QStringLiteral("{\"type\":\"layout.snapshot.request\",\"protocol\":\"calder-control.v1\",\"requestId\":\"r1\","
                          "\"capability\":\"layout.snapshot.v1\",\"snapshotFormat\":\"calder.layout.snapshot.v1\","
                          "\"encoding\":\"gzip\"}")
        << 1008 << QStringLiteral("layout snapshot request metadata is invalid");
}

void tst_NodeEditorRouting::editorClosedFor()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, reason);
    connectPeers(true, true);
    m_editor->sendText(text);
    QVERIFY(m_editor->waitClosed());
    QCOMPARE(m_editor->closeCode(), code);
    QCOMPARE(m_editor->closeReason(), reason);
    // Serves two ends: the game's connection must have survived the editor's fault, and anything
    // forwarded before the close has arrived by now. Without it the zero count below could pass
    // too early.
    QVERIFY(m_game->roundTrip());
    QCOMPARE(m_game->count(QStringLiteral("offline.context")) + m_game->count(QStringLiteral("device.command")), 0);
}

void tst_NodeEditorRouting::invalidCommandIsAnsweredNotClosed()
{
    connectPeers(true, true);
    // The id is padded to show that the rejection carries the trimmed form "c-bad", even though
    // the command as a whole was refused. An editor has to match replies by the trimmed id.
    QJsonObject bad = command(QStringLiteral("  c-bad  "));
    bad.insert(QStringLiteral("capability"), QStringLiteral("breaker.energy"));
    m_editor->send(bad);
    const QJsonObject rejected = m_editor->waitFor(QStringLiteral("command.rejected"));
    QCOMPARE(rejected.value(QStringLiteral("commandId")).toString(), QStringLiteral("c-bad"));
    QCOMPARE(rejected.value(QStringLiteral("reasonCode")).toString(), QStringLiteral("invalid_command"));
    QCOMPARE(rejected.value(QStringLiteral("message")).toString(), QStringLiteral("当前设备能力或操作不在安全白名单中"));
    QCOMPARE(rejected.value(QStringLiteral("protocol")).toString(), QLatin1String(kProtocol));
    QVERIFY(!m_editor->closed);
    // A good command on the same socket proves that the connection is still usable. It also proves
    // that the bad one was held back, because that would have reached the game first and been
    // found here as "c-bad".
    m_editor->send(command(QStringLiteral("c-good")));
    QCOMPARE(m_game->waitFor(QStringLiteral("device.command")).value(QStringLiteral("commandId")).toString(),
             QStringLiteral("c-good"));
}

// Unlike a device command, a layout request is not queued while the game is away, because the
// reply says at once that the game is unavailable. The id "req:1_a" also shows that colon and
// underscore are allowed in a request id.
void tst_NodeEditorRouting::layoutRequestWithoutGame()
{
    connectPeers(true, false);
    m_editor->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("layout.snapshot.request")},
                               {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                               {QStringLiteral("requestId"), QStringLiteral("req:1_a")},
                               {QStringLiteral("capability"), QStringLiteral("layout.snapshot.v1")},
                               {QStringLiteral("snapshotFormat"), QStringLiteral("calder.layout.snapshot.v1")},
                               {QStringLiteral("encoding"), QStringLiteral("gzip+base64")}});
    const QJsonObject rejection = m_editor->waitFor(QStringLiteral("layout.snapshot.rejected"));
    // Compares the whole object, so an added or missing field fails the test. The same text is
    // expected under both "message" and "reason".
    QCOMPARE(rejection,
             (QJsonObject{{QStringLiteral("type"), QStringLiteral("layout.snapshot.rejected")},
                          {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                          {QStringLiteral("requestId"), QStringLiteral("req:1_a")},
                          {QStringLiteral("reasonCode"), QStringLiteral("game_unavailable")},
                          {QStringLiteral("message"), QStringLiteral("游戏未连接，无法同步当前关卡布局。")},
                          {QStringLiteral("reason"), QStringLiteral("游戏未连接，无法同步当前关卡布局。")}}));
    QVERIFY(!m_editor->closed);
}

void tst_NodeEditorRouting::layoutRequestReachesGame()
{
    connectPeers(true, true);
    const QString request = QStringLiteral(
        "{\"type\":\"layout.snapshot.request\",\"protocol\":\"calder-control.v1\",\"requestId\":\"r1\","
        "\"capability\":\"layout.snapshot.v1\",\"snapshotFormat\":\"calder.layout.snapshot.v1\",\"encoding\":\"gzip+base64\"}");
    // Sent as text so that the game's raw copy can be compared character by character, as for the
    // game's responses in the other direction.
    m_editor->sendText(request);
    QTRY_VERIFY_WITH_TIMEOUT(m_game->texts.contains(request), TestSupport::kEventWaitMs);
    // The bridge does not compare messages: an index past the count passes.
    const QString chunk = QStringLiteral("{\"type\":\"layout.snapshot.chunk\",\"protocol\":\"calder-control.v1\","
                                         "\"requestId\":\"r1\",\"transferId\":\"t1\",\"index\":10,\"data\":\"QUJD\"}");
    m_game->sendText(chunk);
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->texts.contains(chunk), TestSupport::kEventWaitMs);
}

void tst_NodeEditorRouting::gameClosedFor_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("reason");
    QTest::newRow("device command") << command(QStringLiteral("c1")) << QStringLiteral("message type is not allowed for game");
    // The id consists of valid characters and is wrong only in its length of 129.
    QTest::newRow("commandId 129")
        << QJsonObject{{QStringLiteral("type"), QStringLiteral("command.accepted")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("commandId"), QString(129, QLatin1Char('c'))}}
        << QStringLiteral("game response commandId is invalid");
    QTest::newRow("layout begin without transfer")
        << QJsonObject{{QStringLiteral("type"), QStringLiteral("layout.snapshot.begin")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("requestId"), QStringLiteral("r1")}}
        << QStringLiteral("layout snapshot transferId is invalid");
    // One object serves three rows. Streaming it into a row stores a copy, so the later changes do
    // not reach the rows already added.
    QJsonObject badContext = offlineContext();
    badContext.insert(QStringLiteral("slotIndex"), 2.5);
    QTest::newRow("context slot 2.5") << badContext << QStringLiteral("offline context is invalid");
    badContext.insert(QStringLiteral("slotIndex"), -1);
    QTest::newRow("context live slot") << badContext << QStringLiteral("offline context is invalid");
    // Starts again from a valid context. With the slot still at -1 from the row before, the
    // message would be refused for the slot, and the length of the mission key would go untested.
    badContext = offlineContext();
    badContext.insert(QStringLiteral("missionKey"), QString(257, QLatin1Char('m')));
    QTest::newRow("context mission 257") << badContext << QStringLiteral("offline context is invalid");
    // No patch has been sent in this test, so there is no id that an acknowledgement could match,
    // and it counts as stale whatever it names.
    QTest::newRow("patch acknowledgement without a patch")
        << QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.patch.applied")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("patchId"), QStringLiteral("p")}}
        << QStringLiteral("offline patch acknowledgement is stale");
}

void tst_NodeEditorRouting::gameClosedFor()
{
    QFETCH(QJsonObject, message);
    QFETCH(QString, reason);
    connectPeers(true, true);
    m_game->send(message);
    QVERIFY(m_game->waitClosed());
    QCOMPARE(m_game->closeCode(), 1008);
    QCOMPARE(m_game->closeReason(), reason);
    // The editor learns only that the game went away.
    QCOMPARE(m_editor->waitFor(QStringLiteral("broker.peer")).value(QStringLiteral("connected")), QJsonValue(false));
    // The broker.peer message has been taken out by the wait above, so an empty list shows that
    // the refused message was not passed on to the editor.
    QCOMPARE(m_editor->messages.size(), 0);
}

// The peer object still has its socket when it sends, so the message may be on its way while the
// server has already dropped the session. Only command.accepted is counted, since other messages
// about the change of game may reach the editor.
void tst_NodeEditorRouting::replacedGameIsNotRouted()
{
    connectPeers(true, true);
    QVERIFY(m_server->replaceGameSession());
    // Sent after the launcher has let the old game go.
    m_game->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("command.accepted")},
                             {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                             {QStringLiteral("commandId"), QStringLiteral("late")}});
    QVERIFY(m_game->waitClosed());
    QVERIFY(m_editor->roundTrip());
    QCOMPARE(m_editor->count(QStringLiteral("command.accepted")), 0);
}

// --- Offline queue and patches -----------------------------------------------------

void tst_NodeEditorRouting::commandQueuedWhileGameIsAway()
{
    connectPeers(true, false);
    QSignalSpy changed(m_server.get(), &NodeEditorLocalServer::offlineQueueChanged);
    QJsonObject sent = command(QStringLiteral("c1"));
    sent.insert(QStringLiteral("createdAt"), 1700000000);
    m_editor->send(sent);
    const QJsonObject accepted = m_editor->waitFor(QStringLiteral("command.accepted"));
    QCOMPARE(accepted, (QJsonObject{{QStringLiteral("type"), QStringLiteral("command.accepted")},
                                    {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                                    {QStringLiteral("commandId"), QStringLiteral("c1")},
                                    {QStringLiteral("queuedOffline"), true}}));
    // The editor gets a completion although no game has acted: queuedOffline true with applied
    // false tells it that the command is stored, not carried out. A client that looks at the
    // message type alone would mistake the two.
    const QJsonObject done = m_editor->waitFor(QStringLiteral("command.completed"));
    QCOMPARE(done.value(QStringLiteral("queuedOffline")), QJsonValue(true));
    QCOMPARE(done.value(QStringLiteral("applied")), QJsonValue(false));
    QCOMPARE(m_server->pendingOfflineCommandCount(), 1);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toInt(), 1);
    // The queue is on disk by the time the editor has its answer, not just in memory.
    QVERIFY(QFileInfo::exists(m_server->offlineQueueFilePath()));

    // The live slot has no place in the queue.
    m_editor->send(command(QStringLiteral("c2"), QStringLiteral("QF-1"), QStringLiteral("switch.position"),
                           QStringLiteral("open"), -1));
    const QJsonObject refused = m_editor->waitFor(QStringLiteral("command.rejected"));
    // The code differs from the invalid_command of a malformed command: here the queue turned the
    // command down. For the same reason the editor gets a reply and no close.
    QCOMPARE(refused.value(QStringLiteral("reasonCode")).toString(), QStringLiteral("offline_queue_failed"));
    QCOMPARE(refused.value(QStringLiteral("message")).toString(), QStringLiteral("离线命令缺少稳定设备 ID 或 capability"));
}

void tst_NodeEditorRouting::queuedCommandReachesGameInPatch()
{
    connectPeers(true, false);
    m_editor->send(command(QStringLiteral("c1")));
    QVERIFY(!m_editor->waitFor(QStringLiteral("command.completed")).isEmpty());
    // Same mission and slot but scene s2, so it tells a patch limited to the current scene from
    // one that sends the whole queue. Waiting for the completion makes sure it is stored before
    // the game connects.
    m_editor->send(command(QStringLiteral("other-scene"), QStringLiteral("QF-9"), QStringLiteral("switch.position"),
                           QStringLiteral("open"), 2, QStringLiteral("m1"), QStringLiteral("s2")));
    QVERIFY(!m_editor->waitFor(QStringLiteral("command.completed")).isEmpty());

    connectPeers(false, true);
    const QList<QVariant> request = enterContext();
    QCOMPARE(request.value(0).toString(), QStringLiteral("m1"));
    QCOMPARE(request.value(1).toString(), QStringLiteral("s1"));
    QCOMPARE(request.value(2).toInt(), 2);
    QCOMPARE(request.value(3).toString(), QStringLiteral("g1"));
    // No patch before the controller answers.
    QVERIFY(m_game->roundTrip());
    // Entering a context raises the request signal and sends nothing yet. The patch waits for
    // deliverOfflinePatchIfCurrent(), which gives the controller time to bring in website commands
    // first.
    QCOMPARE(m_game->count(QStringLiteral("offline.patch")), 0);

    // A late answer for an earlier context falls through.
    m_server->deliverOfflinePatchIfCurrent(request.value(4).toULongLong(), request.value(5).toULongLong() - 1,
                                           QStringLiteral("m1"), QStringLiteral("s1"), 2);
    QVERIFY(m_game->roundTrip());
    QCOMPARE(m_game->count(QStringLiteral("offline.patch")), 0);

    // Both numbers now match the request, so the patch goes out. The padded " m1 " still counts as
    // m1, because the names are trimmed before they are compared.
    m_server->deliverOfflinePatchIfCurrent(request.value(4).toULongLong(), request.value(5).toULongLong(),
                                           QStringLiteral(" m1 "), QStringLiteral("s1"), 2);
    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    // 36 characters is the length of a UUID in text form without braces: 32 digits and 4 hyphens.
    QCOMPARE(patch.value(QStringLiteral("patchId")).toString().size(), 36);
    QCOMPARE(commandIds(patch), QStringList{QStringLiteral("c1")});
    const QJsonObject carried = patch.value(QStringLiteral("commands")).toArray().at(0).toObject();
    QCOMPARE(carried.value(QStringLiteral("sessionGeneration")).toString(), QStringLiteral("g1"));

    // Acknowledging the patch does not take c1 off the queue, even though its id is listed. The
    // command.completed below does that, as patchAcknowledgement confirms from the other side.
    m_game->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.patch.applied")},
                             {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                             {QStringLiteral("patchId"), patch.value(QStringLiteral("patchId"))},
                             {QStringLiteral("appliedCommandIds"), QJsonArray{QStringLiteral("c1")}}});
    QSignalSpy changed(m_server.get(), &NodeEditorLocalServer::offlineQueueChanged);
    m_game->send(completed(QStringLiteral("c1")));
    QVERIFY(!m_editor->waitFor(QStringLiteral("command.completed")).isEmpty());
    QVERIFY(!m_game->closed);
    QCOMPARE(m_server->pendingOfflineCommandCount(), 1); // the other scene's command stays
    QVERIFY(!changed.isEmpty());
    // c1 was the patch's one command, so its completion closes the patch. As long as an id is
    // pending here, the next patch is held back.
    QVERIFY(Probe::pendingPatchId(*m_server).isEmpty());
}

// Two contexts sent back to back must lead to one request, for the later one. The server counts
// both changes but asks only after the burst: from generation N, s1 makes N+1, s2 makes N+2, and
// the signal carries s2 with N+2. An answer meant for N+1 would be ignored as out of date.
void tst_NodeEditorRouting::contextBurstAsksOnce()
{
    connectPeers(false, true);
    QSignalSpy requested(m_server.get(), &NodeEditorLocalServer::offlineContextRequested);
    const quint64 before = Probe::contextGeneration(*m_server);
    m_game->send(offlineContext(QStringLiteral("s1")));
    m_game->send(offlineContext(QStringLiteral("s2")));
    QVERIFY(requested.wait(TestSupport::kEventWaitMs));
    // Gives a second request the time to arrive, so that the count of one below is meaningful.
    QVERIFY(m_game->roundTrip());
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("s2"));
    QCOMPARE(Probe::contextGeneration(*m_server), before + 2);
    QCOMPARE(requested.at(0).at(5).toULongLong(), before + 2);

    // The same context again changes nothing and asks nothing.
    m_game->send(offlineContext(QStringLiteral("s2")));
    QVERIFY(m_game->roundTrip());
    QCOMPARE(requested.size(), 1);
    QCOMPARE(Probe::contextGeneration(*m_server), before + 2);
}

void tst_NodeEditorRouting::patchesHoldAtMost64()
{
    connectPeers(false, true);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The number is padded to two digits so that text order equals number order: without it "c10"
    // would come before "c9". All 70 share one queuedAt, so time cannot decide the order. Each has
    // its own device and with it its own context key; with a shared key they would replace one
    // another in the queue.
    for (int i = 0; i < 70; ++i) {
        QJsonObject queued = command(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0')));
        queued.insert(QStringLiteral("queuedAt"), now);
        // Puts the commands straight into the queue and so saves 70 exchanges with an editor. The
        // key has to come from commandContextKey(), as the server finds and replaces entries by
        // it.
        Probe::insertQueued(*m_server, NodeEditorLocalServer::commandContextKey(queued), queued);
    }
    const QList<QVariant> request = enterContext();
    QVERIFY(!request.isEmpty());
    m_server->deliverOfflinePatchIfCurrent(request.value(4).toULongLong(), request.value(5).toULongLong(),
                                           QStringLiteral("m1"), QStringLiteral("s1"), 2);
    const QJsonObject first = m_game->waitFor(QStringLiteral("offline.patch"));
    const QStringList firstIds = commandIds(first);
    QCOMPARE(firstIds.size(), 64);
    QCOMPARE(firstIds.first(), QStringLiteral("c00"));
    QCOMPARE(firstIds.last(), QStringLiteral("c63"));
    // Completes 63 of the 64 commands, c00 to c62. The check after the loop shows that a patch
    // with one command open still blocks the next.
    for (const QString &id : firstIds) {
        if (id != firstIds.last())
            m_game->send(completed(id));
    }
    QVERIFY(m_game->roundTrip());
    QCOMPARE(m_game->count(QStringLiteral("offline.patch")), 0);
    // The last completion sets off the second patch by itself, with no new context and no further
    // call from the controller. It holds the remaining 70 - 64 = 6 commands.
    m_game->send(completed(firstIds.last()));
    const QJsonObject second = m_game->waitFor(QStringLiteral("offline.patch"));
    QCOMPARE(commandIds(second), (QStringList{QStringLiteral("c64"), QStringLiteral("c65"), QStringLiteral("c66"),
                                              QStringLiteral("c67"), QStringLiteral("c68"), QStringLiteral("c69")}));
    QVERIFY(second.value(QStringLiteral("patchId")) != first.value(QStringLiteral("patchId")));
}

void tst_NodeEditorRouting::patchAcknowledgement_data()
{
    QTest::addColumn<QJsonObject>("acknowledgement"); // PATCH stands for the patch id
    QTest::addColumn<QString>("reason");              // empty: accepted, connection stays
    // The real patch id exists only once the server has sent the patch, so the rows carry the
    // placeholder PATCH and the test puts the id in. A row with another id is left as it is.
    const auto ack = [](const QJsonArray &ids, const QJsonArray &results) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("offline.patch.applied")},
                           {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                           {QStringLiteral("patchId"), QStringLiteral("PATCH")},
                           {QStringLiteral("appliedCommandIds"), ids},
                           {QStringLiteral("results"), results}};
    };
    QJsonArray many;
    // All 65 entries name c1, a command that is in the patch, so the length of the list is the one
    // thing wrong. A patch holds at most 64 commands.
    for (int i = 0; i < 65; ++i)
        many.append(QStringLiteral("c1"));
    QTest::newRow("empty arrays") << ack({}, {}) << QString();
    // An unknown id is tolerated as long as the result says it was not applied. The row "applied
    // result not in the patch" has the same id with applied true and is refused, so the id matters
    // only where success is claimed.
    QTest::newRow("not applied, unknown id")
        << ack({}, {QJsonObject{{QStringLiteral("commandId"), QStringLiteral("zz")}, {QStringLiteral("applied"), false}}})
        << QString();
    QTest::newRow("65 ids") << ack(many, {}) << QStringLiteral("offline patch acknowledgement is too large");
    QTest::newRow("id not in the patch") << ack({QStringLiteral("zz")}, {})
                                         << QStringLiteral("offline patch acknowledgement contains an invalid id");
    QTest::newRow("applied result not in the patch")
        << ack({}, {QJsonObject{{QStringLiteral("commandId"), QStringLiteral("zz")}, {QStringLiteral("applied"), true}}})
        << QStringLiteral("offline patch result contains an invalid id");
    QJsonObject stale = ack({}, {});
    stale.insert(QStringLiteral("patchId"), QStringLiteral("other"));
    QTest::newRow("other patch") << stale << QStringLiteral("offline patch acknowledgement is stale");
}

void tst_NodeEditorRouting::patchAcknowledgement()
{
    QFETCH(QJsonObject, acknowledgement);
    QFETCH(QString, reason);
    // The order matters: c1 is queued only because the game is not there yet. With both peers
    // connected from the start it would be forwarded, and there would be no patch to acknowledge.
    connectPeers(true, false);
    m_editor->send(command(QStringLiteral("c1")));
    QVERIFY(!m_editor->waitFor(QStringLiteral("command.completed")).isEmpty());
    connectPeers(false, true);
    const QList<QVariant> request = enterContext();
    m_server->deliverOfflinePatchIfCurrent(request.value(4).toULongLong(), request.value(5).toULongLong(),
                                           QStringLiteral("m1"), QStringLiteral("s1"), 2);
    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    if (acknowledgement.value(QStringLiteral("patchId")).toString() == QLatin1String("PATCH"))
        acknowledgement.insert(QStringLiteral("patchId"), patch.value(QStringLiteral("patchId")));
    // Clears what came in during the setup, so that the later count of zero speaks of the
    // acknowledgement alone.
    m_editor->messages.clear();
    m_game->send(acknowledgement);
    if (reason.isEmpty()) {
        // First the game's round trip, so the server has handled the acknowledgement, then the
        // editor's, so anything sent on because of it has arrived. The other way round, a
        // forwarded message could still be missed.
        QVERIFY(m_game->roundTrip());
        QVERIFY(m_editor->roundTrip());
        QVERIFY(!m_game->closed);
        // A valid acknowledgement changes nothing and goes nowhere.
        QCOMPARE(m_server->pendingOfflineCommandCount(), 1);
        QCOMPARE(m_editor->messages.size(), 0);
        // An accepted acknowledgement leaves the socket open, so going on would wait for a close
        // that does not come.
        return;
    }
    QVERIFY(m_game->waitClosed());
    QCOMPARE(m_game->closeCode(), 1008);
    QCOMPARE(m_game->closeReason(), reason);
}

// --- Website commands --------------------------------------------------------------

void tst_NodeEditorRouting::platformBatchRefused_data()
{
    // The fault is a keyword rather than a finished batch, because the faults depend on the
    // context generation and on the clock, which are known only when the test runs. The keywords
    // must match the comparisons in platformBatchRefused(); an unmatched one would leave the batch
    // valid.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("earlier context") << QStringLiteral("stale") << QStringLiteral("游戏场景已切换，已丢弃过期的官网离线命令响应");
    QTest::newRow("257 commands") << QStringLiteral("too-many") << QStringLiteral("官网离线命令超过 256 条安全上限");
    QTest::newRow("not an object") << QStringLiteral("not-object") << QStringLiteral("官网离线命令不是 JSON 对象");
    QTest::newRow("device command refused") << QStringLiteral("invalid") << QStringLiteral("命令类型或协议版本无效");
    QTest::newRow("other scene") << QStringLiteral("scene") << QStringLiteral("官网离线命令场景不匹配");
    QTest::newRow("upper-case digest") << QStringLiteral("digest-upper")
                                       << QStringLiteral("官网离线命令缺少有效的 canonical 摘要");
    QTest::newRow("digest 63") << QStringLiteral("digest-short") << QStringLiteral("官网离线命令缺少有效的 canonical 摘要");
    QTest::newRow("created 302 s ahead") << QStringLiteral("future") << QStringLiteral("官网离线命令时间范围无效");
    QTest::newRow("expires now") << QStringLiteral("expired") << QStringLiteral("官网离线命令时间范围无效");
    QTest::newRow("lives too long") << QStringLiteral("long") << QStringLiteral("官网离线命令时间范围无效");
    QTest::newRow("no creation time") << QStringLiteral("no-created") << QStringLiteral("官网离线命令时间范围无效");
}

// Checks that a batch is taken whole or not at all. The refused batch must report its error and
// leave the stored commands as they were, with p0 still there and none of the good commands around
// the bad one added.
void tst_NodeEditorRouting::platformBatchRefused()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    connectPeers(false, true);
    const QList<QVariant> request = enterContext();
    quint64 contextGeneration = request.value(5).toULongLong();
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // A first, good batch that a refused one must leave in place.
    QVERIFY(m_server->acceptPlatformOfflineCommands(request.value(4).toULongLong(), contextGeneration,
                                                    QStringLiteral("m1"), QStringLiteral("s1"), 2,
                                                    QJsonArray{platformCommand(QStringLiteral("p0"), QStringLiteral("A"), now)},
                                                    nullptr));
    const QHash<QString, QJsonObject> before = Probe::platformCommands(*m_server);

    // 200 valid commands, p1 to p200 on devices D0 to D199. Apart from the additions below,
    // nothing in them gives a reason to refuse the batch.
    QJsonArray batch;
    for (int i = 0; i < 200; ++i)
        batch.append(platformCommand(QStringLiteral("p%1").arg(i + 1), QStringLiteral("D%1").arg(i), now));
    QJsonObject bad = platformCommand(QStringLiteral("bad"), QStringLiteral("X"), now);
    if (fault == QLatin1String("stale")) {
        // The batch itself stays valid; only the number of the context is one too low, as if the
        // answer had been requested before the last change of scene.
        contextGeneration -= 1;
    } else if (fault == QLatin1String("too-many")) {
        // Grows the batch from 200 to 257 with valid commands, q200 to q256, one above the limit
        // of 256. The devices differ, so the count is the only fault.
        while (batch.size() < 257)
            batch.append(platformCommand(QStringLiteral("q%1").arg(batch.size()), QStringLiteral("E%1").arg(batch.size()), now));
    } else if (fault == QLatin1String("not-object")) {
        batch.append(QStringLiteral("command"));
    } else if (fault == QLatin1String("invalid")) {
        bad.insert(QStringLiteral("type"), QStringLiteral("other"));
    } else if (fault == QLatin1String("scene")) {
        bad.insert(QStringLiteral("sceneName"), QStringLiteral("s9"));
    } else if (fault == QLatin1String("digest-upper")) {
        bad.insert(QStringLiteral("commandDigest"), QString(64, QLatin1Char('D')));
    } else if (fault == QLatin1String("digest-short")) {
        bad.insert(QStringLiteral("commandDigest"), QString(63, QLatin1Char('d')));
    } else if (fault == QLatin1String("future")) {
        // Read the clock afresh: building the batch can take a second on a
        // slow build, and one second of margin absorbs the check's own.
        bad = platformCommand(QStringLiteral("bad"), QStringLiteral("X"), QDateTime::currentSecsSinceEpoch() + 302);
    } else if (fault == QLatin1String("expired")) {
        // Sits on the boundary: when the server checks, its clock is at or past this second, and a
        // command that expires in the current second is already refused.
        bad.insert(QStringLiteral("expiresAt"), double(now));
    } else if (fault == QLatin1String("long")) {
        // The command was created now and is still valid, so it is the length of its life, 2592301
        // seconds, that is refused.
        bad.insert(QStringLiteral("expiresAt"), double(now + 2592301));
    } else if (fault == QLatin1String("no-created")) {
        bad.remove(QStringLiteral("createdAt"));
    }
    // The bad command goes into the middle, with 100 good ones before it, so a server that stored
    // commands while still checking would be caught. The three excluded faults leave "bad"
    // unchanged and valid, and inserting it would add nothing to them.
    if (fault != QLatin1String("too-many") && fault != QLatin1String("not-object") && fault != QLatin1String("stale"))
        batch.insert(100, bad);

    QString error;
    QVERIFY(!m_server->acceptPlatformOfflineCommands(request.value(4).toULongLong(), contextGeneration,
                                                     QStringLiteral("m1"), QStringLiteral("s1"), 2, batch, &error));
    QCOMPARE(error, message);
    // Compares the full map with the copy taken after the first batch, which catches additions and
    // replacements as well as losses.
    QCOMPARE(Probe::platformCommands(*m_server), before);
}

void tst_NodeEditorRouting::platformCommandWinsATie()
{
    connectPeers(false, true);
    const QList<QVariant> request = enterContext();
    // A queued command and a website command for the same key, same time.
    const QDateTime now =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 10, QTimeZone::UTC);
    QJsonObject queued = command(QStringLiteral("local-1"));
    queued.insert(QStringLiteral("queuedAt"), now.toString(Qt::ISODateWithMs));
    Probe::insertQueued(*m_server, NodeEditorLocalServer::commandContextKey(queued), queued);
    const QString digest(64, QLatin1Char('e'));
    // Accepting the batch also sends the patch, so no call to deliverOfflinePatchIfCurrent()
    // follows here.
    QVERIFY(m_server->acceptPlatformOfflineCommands(
        request.value(4).toULongLong(), request.value(5).toULongLong(), QStringLiteral("m1"), QStringLiteral("s1"), 2,
        QJsonArray{platformCommand(QStringLiteral("web-1"), QStringLiteral("QF-1"), now.toSecsSinceEpoch(), digest)},
        nullptr));
    // The queued and the website command share device QF-1 and one context key, and so they count
    // as one change still waiting, not as two.
    QCOMPARE(m_server->pendingOfflineCommandCount(), 1);
    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    QCOMPARE(commandIds(patch), QStringList{QStringLiteral("web-1")});
    QCOMPARE(patch.value(QStringLiteral("commands")).toArray().at(0).toObject().value(QStringLiteral("commandDigest")).toString(),
             digest);

    QSignalSpy applied(m_server.get(), &NodeEditorLocalServer::tarsennOfflineCommandsApplied);
    m_game->send(completed(QStringLiteral("web-1")));
    QVERIFY(applied.wait(TestSupport::kEventWaitMs));
    QCOMPARE(applied.at(0).at(0).toString(), QStringLiteral("m1"));
    QCOMPARE(applied.at(0).at(2).toInt(), 2);
    // The report carries the id with its digest, so the receiver can tell exactly which version of
    // the command was applied. local-1 is not in it, because it did not come from the website.
    QCOMPARE(applied.at(0).at(3).toJsonArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("commandId"), QStringLiteral("web-1")},
                                     {QStringLiteral("commandDigest"), digest}}}));
    // The superseded queued command leaves the queue too.
    QVERIFY(Probe::offlineQueue(*m_server).isEmpty());
}

void tst_NodeEditorRouting::newerQueuedCommandSupersedesPlatformCommand()
{
    connectPeers(false, true);
    const QList<QVariant> request = enterContext();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject queued = command(QStringLiteral("local-1"));
    queued.insert(QStringLiteral("queuedAt"), now.toString(Qt::ISODateWithMs));
    // local-1 is queued now, while web-old for the same device QF-1 is dated 60 seconds earlier.
    // The later one wins, in contrast to the tie above, where the website command goes first.
    Probe::insertQueued(*m_server, NodeEditorLocalServer::commandContextKey(queued), queued);
    const QString digest(64, QLatin1Char('f'));
    QVERIFY(m_server->acceptPlatformOfflineCommands(
        request.value(4).toULongLong(), request.value(5).toULongLong(), QStringLiteral("m1"), QStringLiteral("s1"), 2,
        QJsonArray{platformCommand(QStringLiteral("web-old"), QStringLiteral("QF-1"), now.toSecsSinceEpoch() - 60, digest),
                   platformCommand(QStringLiteral("web-bad-digest"), QStringLiteral("QF-2"), now.toSecsSinceEpoch(),
                                   QString(64, QLatin1Char('0')))},
        nullptr));
    const QJsonObject patch = m_game->waitFor(QStringLiteral("offline.patch"));
    // Despite its name, web-bad-digest is accepted and sent: it has the device QF-2 to itself, so
    // no queued command competes with it. web-old is missing from the patch.
    QCOMPARE(commandIds(patch), (QStringList{QStringLiteral("local-1"), QStringLiteral("web-bad-digest")}));

    QSignalSpy applied(m_server.get(), &NodeEditorLocalServer::tarsennOfflineCommandsApplied);
    m_game->send(completed(QStringLiteral("local-1")));
    QVERIFY(applied.wait(TestSupport::kEventWaitMs));
    // Reported although it was never sent: the game applied what replaced it.
    QCOMPARE(applied.at(0).at(3).toJsonArray(),
             (QJsonArray{QJsonObject{{QStringLiteral("commandId"), QStringLiteral("web-old")},
                                     {QStringLiteral("commandDigest"), digest}}}));
}

void tst_NodeEditorRouting::forgottenPlatformCommandsLeaveTheCount()
{
    connectPeers(false, true);
    // The numbers from this request stay usable for all three batches below, because the game does
    // not change its context until the end of the test.
    const QList<QVariant> request = enterContext();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(m_server->acceptPlatformOfflineCommands(
        request.value(4).toULongLong(), request.value(5).toULongLong(), QStringLiteral("m1"), QStringLiteral("s1"), 2,
        QJsonArray{platformCommand(QStringLiteral("w1"), QStringLiteral("A"), now),
                   platformCommand(QStringLiteral("w2"), QStringLiteral("B"), now)},
        nullptr));
    QCOMPARE(m_server->pendingOfflineCommandCount(), 2);
    QSignalSpy changed(m_server.get(), &NodeEditorLocalServer::offlineQueueChanged);
    // The padded " w1 " is trimmed and found, and the id of 129 characters matches nothing and is
    // passed over without an error. The count drops from 2 to 1 and is announced once for the
    // whole call, not once per id.
    m_server->forgetPlatformCommands({QStringLiteral(" w1 "), QString(129, QLatin1Char('x'))});
    QCOMPARE(m_server->pendingOfflineCommandCount(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);

    // An empty batch for the context empties the set.
    QVERIFY(m_server->acceptPlatformOfflineCommands(request.value(4).toULongLong(), request.value(5).toULongLong(),
                                                    QStringLiteral("m1"), QStringLiteral("s1"), 2, QJsonArray{}, nullptr));
    // w2 was still stored before this batch, so the count of zero shows that an accepted batch
    // replaces the earlier set instead of adding to it.
    QCOMPARE(m_server->pendingOfflineCommandCount(), 0);

    // A new context drops the website commands of the old one.
    QVERIFY(m_server->acceptPlatformOfflineCommands(
        request.value(4).toULongLong(), request.value(5).toULongLong(), QStringLiteral("m1"), QStringLiteral("s1"), 2,
        QJsonArray{platformCommand(QStringLiteral("w3"), QStringLiteral("C"), now)}, nullptr));
    // w3 belongs to scene s1, so it must go when s2 is entered. The count falls without an answer
    // from the controller, so w3 cannot end up in a patch for the new scene.
    QVERIFY(!enterContext(offlineContext(QStringLiteral("s2"))).isEmpty());
    QCOMPARE(m_server->pendingOfflineCommandCount(), 0);
}

// Runs the tests on a QCoreApplication, which gives the sockets and timers an event loop without
// needing a display. The .moc include after it is required because a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_NodeEditorRouting)
#include "tst_nodeeditorrouting.moc"
