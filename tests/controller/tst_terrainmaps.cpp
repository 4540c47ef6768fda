// The player's terrain maps: the list request against the fake platform
// server, how its replies fill (or leave) the list, the refusals without an
// online session, sign-out, and the platform page the map buttons open.
#include "controller/terrainmapentry.h"
#include "controllertestsupport.h"
#include "platform/fakeshell.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/hostileserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Drives the controller's terrain-map list over real requests to a local fake server and checks
// list, limit, status text and busy flag together. A test signs in through
// LauncherControllerProbe, scripts a reply, calls refreshTerrainMaps and runs the event loop until
// the busy flag clears. The server belongs to the test object and is reset before every row, while
// each controller is local to its test. Replies must be scripted before the refresh, and spies are
// attached after setup so that only the step under test is counted. The metatype declaration lets
// a scripted reply be a column of test data.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// Used both to script replies and to look up recorded requests, so the two can't drift apart.
const QString kMapsPath = QStringLiteral("/wp-json/kst/v1/maps");

// Builds a complete entry with the server's field names. The name is made from the id, so id 3
// gives "地图 3" and the list tests can recognise entries and their order by name alone.
QJsonObject sampleMap(int id, const QString &key)
{
    return QJsonObject{{"id", id},
                       {"map_key", key},
                       {"name", QStringLiteral("地图 %1").arg(id)},
                       {"thumb_url", "https://cdn.example.invalid/t.png"},
                       {"area_km2", 12.5},
                       {"width", 2048},
                       {"height", 1024},
                       {"format", "raw"},
                       {"created_at", "2025-01-02 03:04:05"},
                       {"updated_at", "2025-02-03 04:05:06"},
                       {"has_game_save", true},
                       {"game_save_updated_at", "2025-02-04 00:00:00"},
                       {"bounds", QJsonObject{{"north", 31.5}, {"south", 31.2}}}};
}

// Reduces a list to its names in order. An entry without a name yields an empty string and is not
// skipped, so the length still matches. Tests with a local variable called names reach this
// function as ::names.
QStringList names(const QVariantList &maps)
{
    QStringList result;
    for (const QVariant &map : maps)
        result.append(map.toMap().value(QStringLiteral("name")).toString());
    return result;
}

} // namespace

// One server and one settings folder serve all tests; what differs between rows is scripted into
// the server by init() and the test itself.
class tst_TerrainMaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void entryConversion_data();
    void entryConversion();
    void everyEntryHasTheSameKeys();

    void refusedWithoutOnlineSession_data();
    void refusedWithoutOnlineSession();
    void requestCarriesTheSessionAndRunsOnce();
    void reply_data();
    void reply();
    void replyForAnotherPlayerIsNotApplied_data();
    void replyForAnotherPlayerIsNotApplied();
    void signOutAbortsAndForgets();
    void redirectToAnotherHostIsNotFollowed();

    void openPage_data();
    void openPage();

private:
    // Signs in, loads the given reply and waits until it is applied.
    void load(LauncherController &controller, const ScriptedResponse &response);
    // Returns false if the load is still running when the time limit is reached.
    bool waitIdle(LauncherController &controller);

    // Holds the isolated settings and also the server's CA file, so it has to last as long as the
    // controllers that connect to the server.
    QTemporaryDir m_settingsFolder;
    FakePlatformServer m_server;
};

// The order matters: the server has to listen before its address is known, and both environment
// variables have to be set before the first controller is built, or it would not be pointed at the
// fake server.
void tst_TerrainMaps::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    ControllerTest::isolateSettings(m_settingsFolder);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_settingsFolder.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    // The path is passed in the encoding the system uses for file names, so a temporary folder
    // with other characters in its path still works.
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

// Runs before every data row. The reset comes first, because the catch-all reply set after it
// would otherwise be lost.
void tst_TerrainMaps::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // Sign-out and start-up calls of other features get an empty answer.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
}

// qWaitFor processes events while it waits, which is what lets the reply arrive. It returns at
// once if nothing is loading, so a test that needs a running request has to check the busy flag
// first.
bool tst_TerrainMaps::waitIdle(LauncherController &controller)
{
    return QTest::qWaitFor([&] { return !controller.terrainMapsBusy(); }, TestSupport::kEventWaitMs);
}

// Gives the other tests a starting state with a finished load. The sign-in is repeated on every
// call, so it also works on a controller that has just logged out.
void tst_TerrainMaps::load(LauncherController &controller, const ScriptedResponse &response)
{
    LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    m_server.enqueueResponse("GET", kMapsPath, response);
    controller.refreshTerrainMaps();
    // The busy flag must be set before refreshTerrainMaps returns. Without this check the wait
    // below would also succeed if no request had been started.
    QVERIFY(controller.terrainMapsBusy());
    QVERIFY(waitIdle(controller));
}

// Each row changes at most one field of a full entry and names the one result key to compare.
// Values of the wrong type are replaced by a default and not converted.
void tst_TerrainMaps::entryConversion_data()
{
    QTest::addColumn<QJsonObject>("map");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    const QJsonObject base = sampleMap(7, "k-7");
    // Works on a copy, so a row never sees a field changed by another. insert() replaces the value
    // already there.
    auto with = [&](const char *field, const QJsonValue &value) {
        QJsonObject map = base;
        map.insert(QLatin1String(field), value);
        return map;
    };
    auto without = [&](const char *field) {
        QJsonObject map = base;
        map.remove(QLatin1String(field));
        return map;
    };

    // The expected values carry their exact type: 7 is an int and 12.5 a double, and the test
    // compares types too.
    QTest::newRow("full entry: id") << base << "id" << QVariant(7);
    QTest::newRow("full entry: key") << base << "mapKey" << QVariant("k-7");
    QTest::newRow("full entry: area") << base << "areaKm2" << QVariant(12.5);
    QTest::newRow("full entry: thumbnail") << base << "thumbnailUrl" << QVariant("https://cdn.example.invalid/t.png");
    QTest::newRow("full entry: dates unchanged") << base << "updatedAt" << QVariant("2025-02-03 04:05:06");
    // The placeholder stands in for a missing name or one that isn't text. An empty string is
    // valid text and is kept as it is.
    QTest::newRow("name as a number") << with("name", 12) << "name" << QVariant("未命名地图");
    QTest::newRow("name missing") << without("name") << "name" << QVariant("未命名地图");
    QTest::newRow("empty name stays empty") << with("name", "") << "name" << QVariant("");
    // A width has to be a whole number that fits an int. 1920.5 is not rounded, and 4294967296 is
    // whole but too large, so both become 0.
    QTest::newRow("fractional width") << with("width", 1920.5) << "width" << QVariant(0);
    QTest::newRow("width beyond 32 bits") << with("width", 4294967296.0) << "width" << QVariant(0);
    QTest::newRow("height as text") << with("height", "1024") << "height" << QVariant(0);
    QTest::newRow("id as text") << with("id", "7") << "id" << QVariant(0);
    // Digits inside a string are not parsed. The fallback is 0.0, a double, so the key keeps its
    // type.
    QTest::newRow("area as text of digits") << with("area_km2", "250") << "areaKm2" << QVariant(0.0);
    QTest::newRow("key as a number") << with("map_key", 5) << "mapKey" << QVariant("");
    QTest::newRow("format missing") << without("format") << "format" << QVariant("");
    // Text for the flag is trimmed and compared without case, so " TRUE " counts as true while
    // "yes" does not.
    QTest::newRow("save flag: padded TRUE") << with("has_game_save", " TRUE ") << "hasGameSave" << QVariant(true);
    // For numbers, 2 counts as true but 0.5 does not, so being different from zero isn't enough.
    QTest::newRow("save flag: 2") << with("has_game_save", 2) << "hasGameSave" << QVariant(true);
    QTest::newRow("save flag: yes") << with("has_game_save", "yes") << "hasGameSave" << QVariant(false);
    QTest::newRow("save flag: 0.5") << with("has_game_save", 0.5) << "hasGameSave" << QVariant(false);
    QTest::newRow("save flag: missing") << without("has_game_save") << "hasGameSave" << QVariant(false);
    // A missing or wrongly typed value gives an empty map, never an invalid QVariant, so readers
    // can look up members without checking first.
    QTest::newRow("bounds missing") << without("bounds") << "bounds" << QVariant(QVariantMap());
    QTest::newRow("bounds as a list") << with("bounds", QJsonArray{1, 2}) << "bounds" << QVariant(QVariantMap());
    QTest::newRow("bounds kept member by member")
        << base << "bounds" << QVariant(QVariantMap{{"north", 31.5}, {"south", 31.2}});
}

void tst_TerrainMaps::entryConversion()
{
    QFETCH(QJsonObject, map);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const QVariantMap entry = terrainMapEntryFromJson(map);
    const QVariant actual = entry.value(key);
    // value() returns an invalid QVariant for a missing key, so this check names the key and keeps
    // a missing one apart from a wrong value.
    QVERIFY2(entry.contains(key), qPrintable(key));
    // QVariant can treat numbers of different types as equal, such as int 0 and double 0.0.
    // Comparing the type first catches a default of the wrong kind.
    QCOMPARE(actual.typeId(), expected.typeId());
    QCOMPARE(actual, expected);
}

void tst_TerrainMaps::everyEntryHasTheSameKeys()
{
    // The list is in alphabetical order because QVariantMap returns its keys sorted. A new key has
    // to be added at its sorted place.
    const QStringList keys{"areaKm2", "bounds", "createdAt", "format", "gameSaveUpdatedAt", "hasGameSave", "height",
                           "id", "mapKey", "name", "thumbnailUrl", "updatedAt", "width"};
    QCOMPARE(terrainMapEntryFromJson(sampleMap(1, "a")).keys(), keys);
    // Even an empty object must give every key, so code that reads an entry never has to handle a
    // missing one.
    QCOMPARE(terrainMapEntryFromJson(QJsonObject{}).keys(), keys);
}

// Fixes the order of the checks: offline mode is tested before sign-in, so an offline player who
// is also signed out gets the offline text. A session with an empty user id is treated like no
// session.
void tst_TerrainMaps::refusedWithoutOnlineSession_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("status");

    const QString offlineText = QStringLiteral("离线模式无法加载我的地图");
    const QString signInText = QStringLiteral("请先登录后查看我的地图");
    QTest::newRow("offline session") << true << true << "42" << offlineText;
    QTest::newRow("offline and signed out: offline wins") << false << true << "" << offlineText;
    QTest::newRow("signed out") << false << false << "" << signInText;
    QTest::newRow("signed in without a user id") << true << false << "" << signInText;
}

// Starts from a loaded list with limit 9, so that an empty list and limit 0 afterwards prove
// clearing and not just an untouched initial state.
void tst_TerrainMaps::refusedWithoutOnlineSession()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, offline);
    QFETCH(QString, userId);
    QFETCH(QString, status);

    // The start-up checks wait: their timed requests (the launcher update
    // check) would be open at the end whenever the load takes long.
    LauncherController controller(nullptr, nullptr, false, true);
    // A list from an earlier session is forgotten by the refusal.
    load(controller, ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(1, "a")}}, {"limit", 9}}));
    QCOMPARE(controller.terrainMaps().size(), 1);
    // The load above has sent a request to the same path; it is removed so that the count at the
    // end covers only the refused call.
    m_server.clearRequests();

    if (!signedIn)
        LauncherControllerProbe::signOut(controller);
    // Set after a possible sign-out so that the row's id is the one in force when the refresh is
    // made.
    LauncherControllerProbe::setUserId(controller, userId);
    LauncherControllerProbe::setOfflineMode(controller, offline);
    // Attached after the session changes, whose own signals must not be counted.
    QSignalSpy changed(&controller, &LauncherController::terrainMapsChanged);
    controller.refreshTerrainMaps();

    // A refusal is finished before the call returns. It has no busy phase and therefore one
    // signal, where a real load sends two.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.terrainMapsStatus(), status);
    QVERIFY(!controller.terrainMapsBusy());
    QVERIFY(controller.terrainMaps().isEmpty());
    QCOMPARE(controller.terrainMapsLimit(), 0);
    QCOMPARE(LauncherControllerProbe::openReplies(controller), 0);
    QCOMPARE(m_server.requestCount(kMapsPath), 0);
}

// Checks the request as the server received it, and that a second refresh during the first is
// dropped and not queued.
void tst_TerrainMaps::requestCarriesTheSessionAndRunsOnce()
{
    LauncherController controller(nullptr, nullptr, false);
    // The id holds characters with a meaning in a query. Unencoded, "42&x=1+2" would arrive as two
    // items, launcherUserId=42 and x=1+2.
    LauncherControllerProbe::signIn(controller, QStringLiteral("42&x=1+2"), QStringLiteral("alice"),
                                    QStringLiteral("tok-1"));
    // The delay of 300 ms keeps the request open while the second call is made.
    m_server.setResponse("GET", kMapsPath,
                         ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{}}}).withDelay(300));
    QCOMPARE(controller.terrainMapsStatus(), QStringLiteral("尚未加载我的地图"));

    QSignalSpy changed(&controller, &LauncherController::terrainMapsChanged);
    controller.refreshTerrainMaps();
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.terrainMapsBusy());
    QCOMPARE(controller.terrainMapsStatus(), QStringLiteral("正在加载我的地图…"));

    // A second call while the first runs changes and sends nothing.
    controller.refreshTerrainMaps();
    QCOMPARE(changed.count(), 1);

    QVERIFY(waitIdle(controller));
    // One signal came at the start and one at the end; the ignored call added none.
    QCOMPARE(changed.count(), 2);
    const QList<RecordedRequest> requests = m_server.requests(kMapsPath);
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    // The whole id is one query item, whatever characters it holds.
    QCOMPARE(request.query.queryItems(QUrl::FullyDecoded),
             (QList<QPair<QString, QString>>{{"launcherUserId", "42&x=1+2"}}));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
    // The version is spelled out here, so a change of the version sent in this header has to be
    // followed in this line.
    QCOMPARE(request.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
    QVERIFY(request.body.isEmpty());
}

// An empty status column means that the exact error text isn't fixed: reply() then only requires
// the failure prefix with something after it.
void tst_TerrainMaps::reply_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("limit");

    // Failures keep the list of the earlier load: one map, limit 9.
    const QStringList earlier{QStringLiteral("地图 1")};
    const QString failed = QStringLiteral("我的地图加载失败：");

    QTest::newRow("empty list with a limit")
        << ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{}}, {"limit", 5}})
        << QStringLiteral("还没有创建地图") << QStringList() << 5;
    // Five elements go in; the number 17 and the string "x" are skipped. The other three keep
    // their order, and the repeated map 3 is not removed, so the status counts 3.
    QTest::newRow("objects listed in order, other elements skipped")
        << ScriptedResponse::json(QJsonObject{
               {"maps", QJsonArray{sampleMap(3, "c"), 17, sampleMap(2, "b"), "x", sampleMap(3, "c")}},
               {"limit", 12}})
        << QStringLiteral("已加载 3 张地图") << QStringList{"地图 3", "地图 2", "地图 3"} << 12;
    QTest::newRow("no limit gives 0")
        << ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(4, "d")}}})
        << QStringLiteral("已加载 1 张地图") << QStringList{"地图 4"} << 0;
    // Like the sizes of an entry, the limit must be a whole number; 7.5 is not cut to 7.
    QTest::newRow("fractional limit gives 0")
        << ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(4, "d")}}, {"limit", 7.5}})
        << QStringLiteral("已加载 1 张地图") << QStringList{"地图 4"} << 0;
    QTest::newRow("401 with the server's message")
        << ScriptedResponse::json(QJsonObject{{"code", "rest_forbidden"}, {"message", "登录已过期"}}, 401)
        << failed + QStringLiteral("登录已过期") << earlier << 9;
    // The HTTP status decides before the body does. If the maps array were read first, the 500
    // reply would empty the list.
    QTest::newRow("500 with maps and an empty message is still a failure")
        << ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{}}, {"message", ""}}, 500)
        << QString() << earlier << 9;
    QTest::newRow("200 that is not JSON") << ScriptedResponse::text("<html>oops</html>") << QString() << earlier << 9;
    // maps is an object here, not an array, so the reply fails despite its status of 200, and the
    // server's message is still shown.
    QTest::newRow("200 without a maps array")
        << ScriptedResponse::json(QJsonObject{{"maps", QJsonObject{}}, {"message", "缺少地图"}})
        << failed + QStringLiteral("缺少地图") << earlier << 9;
    // The body is announced as 4096 bytes but the connection ends after 10, so the load must fail
    // and not work with the part received.
    QTest::newRow("connection cut") << ScriptedResponse::bytes(QByteArray(4096, 'x')).withAbortAfter(10)
                                    << QString() << earlier << 9;
    // Each byte restarts the 60 s time-out; the guard ends these.
    const QByteArray list = QJsonDocument(QJsonObject{{"maps", QJsonArray{}}, {"padding", QString(64 * 1024, ' ')}})
                                .toJson(QJsonDocument::Compact);
    // The body is valid JSON padded with 64 * 1024 = 65536 blanks. It would load as an empty list
    // if it were let through, so the kept list shows that the transfer was stopped.
    QTest::newRow("drip") << HostileServer::drip(list, "application/json") << failed + HostileServer::kTooSlowText
                          << earlier << 9;
    QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(list, "application/json")
                                              << failed + HostileServer::kDeadlineText << earlier << 9;
}

// Every row begins with a successful load of one map with limit 9, then refreshes with the row's
// reply. This shows both that a success replaces the list and that a failure leaves it alone.
void tst_TerrainMaps::reply()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, status);
    QFETCH(QStringList, names);
    QFETCH(int, limit);

    LauncherController controller(nullptr, nullptr, false);
    load(controller, ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(1, "a")}}, {"limit", 9}}));

    m_server.enqueueResponse("GET", kMapsPath, response);
    QSignalSpy changed(&controller, &LauncherController::terrainMapsChanged);
    // Created after the first load and before the refresh, so it is in force for the row's reply.
    // It has to be a named variable, since a temporary would be gone before the request starts.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(status));
    controller.refreshTerrainMaps();
    // While loading, the earlier list stays.
    QCOMPARE(::names(controller.terrainMaps()), QStringList{"地图 1"});
    QVERIFY(waitIdle(controller));

    // Success and failure both send two signals, one when loading starts and one when it ends.
    QCOMPARE(changed.count(), 2);
    if (status.isEmpty()) {
        // The reply's own error text follows the prefix.
        QVERIFY2(controller.terrainMapsStatus().startsWith(QStringLiteral("我的地图加载失败：")),
                 qPrintable(controller.terrainMapsStatus()));
        // The prefix alone would tell the player nothing, so some text has to follow it.
        QVERIFY(controller.terrainMapsStatus().size() > QStringLiteral("我的地图加载失败：").size());
    } else {
        QCOMPARE(controller.terrainMapsStatus(), status);
    }
    QCOMPARE(::names(controller.terrainMaps()), names);
    QCOMPARE(controller.terrainMapsLimit(), limit);
}

void tst_TerrainMaps::replyForAnotherPlayerIsNotApplied_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another player signed in") << "user";
    QTest::newRow("went offline") << "offline";
    QTest::newRow("signed out") << "signedOut";
}

// The session changes while the reply is on its way, so the answer belongs to a player who is no
// longer the current one. It must end the busy state without filling the list.
void tst_TerrainMaps::replyForAnotherPlayerIsNotApplied()
{
    QFETCH(QString, change);

    LauncherController controller(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(controller, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    m_server.enqueueResponse("GET", kMapsPath,
                             ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(1, "a")}}, {"limit", 3}})
                                 .withDelay(300));
    controller.refreshTerrainMaps();
    // Waits until the server has received a request before changing the session. The delay of 300
    // ms then leaves time for the change before the reply.
    QVERIFY(m_server.waitForRequests(1));

    if (change == QLatin1String("user"))
        LauncherControllerProbe::signIn(controller, QStringLiteral("77"), QStringLiteral("bob"), QStringLiteral("tok-2"));
    else if (change == QLatin1String("offline"))
        LauncherControllerProbe::setOfflineMode(controller, true);
    else
        LauncherControllerProbe::signOut(controller);

    // Attached after the change, so the one expected signal is the end of the busy state.
    QSignalSpy changed(&controller, &LauncherController::terrainMapsChanged);
    QVERIFY(waitIdle(controller));
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.terrainMaps().isEmpty());
    QCOMPARE(controller.terrainMapsLimit(), 0);
    // A dropped reply sets no status, so the text from the start of the load remains.
    QCOMPARE(controller.terrainMapsStatus(), QStringLiteral("正在加载我的地图…"));
}

// Unlike the probe's session changes, logout() must end the running load at once: the busy flag is
// already false when it returns, with no wait in between.
void tst_TerrainMaps::signOutAbortsAndForgets()
{
    LauncherController controller(nullptr, nullptr, false);
    load(controller, ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(1, "a")}}, {"limit", 9}}));
    m_server.enqueueResponse("GET", kMapsPath,
                             ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(2, "b")}}, {"limit", 4}})
                                 .withDelay(400));
    controller.refreshTerrainMaps();
    // The total already includes the earlier load, so the wait is for one request more than that.
    QVERIFY(m_server.waitForRequests(m_server.requestCount() + 1));
    QVERIFY(controller.terrainMapsBusy());

    QSignalSpy changed(&controller, &LauncherController::terrainMapsChanged);
    controller.logout();
    // The number of signals isn't fixed, because sign-out may announce the change more than once.
    QVERIFY(changed.count() >= 1);
    QVERIFY(!controller.terrainMapsBusy());
    QVERIFY(controller.terrainMaps().isEmpty());
    QCOMPARE(controller.terrainMapsLimit(), 0);
    QCOMPARE(controller.terrainMapsStatus(), QStringLiteral("尚未加载我的地图"));

    // The aborted reply never lands, and a new sign-in may load at once.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(controller));
    QVERIFY(controller.terrainMaps().isEmpty());
    load(controller, ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(3, "c")}}}));
    QCOMPARE(::names(controller.terrainMaps()), QStringList{"地图 3"});
}

void tst_TerrainMaps::redirectToAnotherHostIsNotFollowed()
{
    // The request carries the session token; another host never sees it.
    FakePlatformServer elsewhere;
    QVERIFY(elsewhere.listen());
    // The other host would answer with a valid map. If the redirect were followed, it would show
    // up in the request count, and an applied reply in the list.
    elsewhere.setPrefixResponse({}, QStringLiteral("/"),
                                ScriptedResponse::json(QJsonObject{{"maps", QJsonArray{sampleMap(9, "z")}}}));

    LauncherController controller(nullptr, nullptr, false);
    load(controller, ScriptedResponse::redirect(elsewhere.url(QStringLiteral("/maps")).toString().toUtf8()));

    QCOMPARE(elsewhere.requestCount(), 0);
    QVERIFY(controller.terrainMaps().isEmpty());
    QVERIFY2(controller.terrainMapsStatus().startsWith(QStringLiteral("我的地图加载失败：")),
             qPrintable(controller.terrainMapsStatus()));
}

// Blanks around a key are trimmed, and a key with nothing left opens the page without a query.
void tst_TerrainMaps::openPage_data()
{
    QTest::addColumn<QString>("mapKey");
    QTest::addColumn<bool>("workshop");
    QTest::addColumn<QString>("query");

    QTest::newRow("key with blanks around it") << "  map-42 \t" << false << "map_key=map-42";
    QTest::newRow("key of blanks only") << "   " << false << "";
    QTest::newRow("empty key") << "" << false << "";
    // Each reserved character is percent-encoded: & becomes %26, = becomes %3D and + becomes %2B.
    // Otherwise the key would be split at & and lose its second part.
    QTest::newRow("key with query characters stays one item") << "a&b=c+d" << false << "map_key=a%26b%3Dc%2Bd";
    QTest::newRow("workshop page") << "" << true << "";
}

// Both calls open the same page; only a key that isn't blank adds a query to it.
void tst_TerrainMaps::openPage()
{
    QFETCH(QString, mapKey);
    QFETCH(bool, workshop);
    QFETCH(QString, query);

    // Created before the controller, so the call to open a page is recorded and no browser starts.
    ScopedFakeShell shell;
    LauncherController controller(nullptr, nullptr, false);
    QSignalSpy changed(&controller, &LauncherController::terrainMapsChanged);
    if (workshop)
        controller.openTerrainWorkshop();
    else
        controller.openTerrainMap(mapKey);

    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    QCOMPARE(calls.size(), 1);
    const QUrl url = calls.first().url;
    QCOMPARE(url.adjusted(QUrl::RemoveQuery), m_server.url(QStringLiteral("/terrain-download/")));
    // Checked apart from the text, because an address ending in a bare "?" has an empty query but
    // still counts as having one.
    QCOMPARE(url.hasQuery(), !query.isEmpty());
    QCOMPARE(url.query(QUrl::FullyEncoded), query);
    // Opening a page needs no session and changes no state.
    QCOMPARE(changed.count(), 0);
}

// The tests need an event loop for the network but no windows, so a core application is enough and
// no display is required.
QTEST_GUILESS_MAIN(tst_TerrainMaps)

#include "tst_terrainmaps.moc"
