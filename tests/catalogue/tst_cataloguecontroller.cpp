// The catalogue through the controller against the fake platform server: the
// table sync and its caches, the offline catalogue, the verified download,
// the all-or-nothing install, the start with the launch data and the removal.
#include "tests/game/gametestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/hostileserver.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace GameTest;

// Registered with the meta-type system so that a scripted reply can travel inside a QVariant,
// which is how QTest::addColumn and QFETCH carry the "response" column of the download table.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// The classification is asked for here. Its reply's space_sort names the content tables, whose
// rows are then requested from kContentTablePath.
const QString kMenuPath = QStringLiteral("/wp-json/tarsenn/api/Get_GetdeveloperData");
const QString kAppPackagePath = QStringLiteral("/files/GridLab.zip");
// The address the launcher falls back on when a row has no package_url. Rows that do carry one
// point at kAppPackagePath instead.
const QString kDefaultPackagePath = QStringLiteral("/OSTREL/root/application/GridLab.zip");

// A missing key or bytes that do not parse give a null document, whose array() is empty, so a
// check on the number of rows fails cleanly instead of reading bad data.
QJsonDocument storedJson(const QString &key)
{
    QSettings settings;
    return QJsonDocument::fromJson(settings.value(key).toByteArray());
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. Comparing with
// non-empty content therefore also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, because QFile does not. An existing file is replaced whole,
// and the result is true when every byte was accepted.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The application's package: its folder with the fake game as its program.
QByteArray appPackage(const QByteArray &top = "GridLab")
{
    QFile program(TestSupport::fakeGamePath());
    if (!program.open(QIODevice::ReadOnly))
        return {};
    // The program is really started after an install, so it is packed with mode 0755. The package
    // holds no versions folder: a marker found after an install was written by the launcher.
    // Another top folder, such as "WrongTop", makes a sound archive whose layout does not fit the
    // row.
    return ZipFixtureBuilder()
        .addFile(top + "/GridLab.exe", program.readAll())
        .withUnixMode(0755)
        .addFile(top + "/data/level0", "level")
        .build();
}

// A row for an application that can be downloaded once package fields are added: version 2.0.0 and
// not under maintenance. The Chinese name and the description contain a space on purpose, since a
// later test checks that both reach the program unchanged.
QJsonObject appRow(const QJsonObject &extra = {})
{
    QJsonObject row{{"应用ID", 42},
                    {"中文名", "电网 实验室"},
                    {"英文名", "GridLab"},
                    {"应用版本", "2.0.0"},
                    {"软件说明", "调度 练习"},
                    {"维护开关", "0"}};
    // Inserting an existing key replaces its value, so appRow({{"英文名", "OldLab"}}) changes the
    // English name and keeps the other defaults.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Digest and size are computed from the bytes passed in, so row and package agree until a test
// alters one of them. Without a url the package_url key is left out altogether, which sends the
// launcher to its default address.
QJsonObject packageFields(const QByteArray &package, const QString &url = QString())
{
    QJsonObject fields{{"package_sha256", hex(package)}, {"package_size", package.size()}};
    if (!url.isEmpty())
        fields.insert("package_url", url);
    return fields;
}

// The first object is taken by value, so the caller's copy stays as it was. On a shared key the
// second object wins, which lets a test override one package field or the name.
QJsonObject merged(QJsonObject a, const QJsonObject &b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// Content tables by name; a missing table answers 502.
void serveTables(FakePlatformServer &server, const QHash<QString, QJsonArray> &tables)
{
    // The handler runs long after this function has returned, so it captures the tables by value.
    // One path serves all tables, and the name in the request's body picks the rows.
    server.setHandler("POST", kContentTablePath, [tables](const RecordedRequest &request) {
        const QString table = request.jsonBody().value("tablename").toString();
        if (!tables.contains(table))
            return ScriptedResponse::status(502);
        return ScriptedResponse::json(QJsonObject{{"success", true}, {"data", tables.value(table)}});
    });
}

// Until the catalogue's own operation is over.
bool waitCatalogueIdle(const LauncherController &c)
{
    // Runs the event loop while waiting, so replies and signals are handled. It returns at once if
    // nothing is running, which is why several tests check applicationsBusy() right after starting
    // an operation.
    return QTest::qWaitFor([&c] { return !c.applicationsBusy(); }, TestSupport::kEventWaitMs);
}

// Looks in the list of the active category and compares the name exactly, case included. With no
// match the map is empty, so its texts read as "" and its flags as false.
QVariantMap entryNamed(const LauncherController &c, const QString &englishName)
{
    for (const QVariant &entry : c.otherApplications()) {
        if (entry.toMap().value("englishName").toString() == englishName)
            return entry.toMap();
    }
    return {};
}

} // namespace

// Each test builds its own LauncherController on the shared environment, so a controller starts
// from the settings and files that the test prepared before constructing it. What one test leaves
// in the environment is dealt with by init() and cleanup(), which run around every test and every
// data row.
class CatalogueControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableSyncBuildsTheCatalogue();
    void failedSyncKeepsTheCatalogue();
    void sessionEndStopsTheSync();
    void offlineCatalogueFromCache_data();
    void offlineCatalogueFromCache();
    void categorySelection();
    void downloadRefusalsAndFailuresLeaveNothing_data();
    void downloadRefusalsAndFailuresLeaveNothing();
    void downloadInstallsAndStartsWithLaunchData();
    void failedUpdateKeepsTheInstalledVersion();
    void updateKeepsThePlayersFiles_data();
    void updateKeepsThePlayersFiles();
    void primaryActionRefusals_data();
    void primaryActionRefusals();
    void uninstallRemovesTheFolder();
    void uninstallRefusesALinkedFolder();

private:
    // The last part is the English name from appRow(), so the path fits rows that keep that
    // default. It is worked out on each call from the environment's data root.
    QString appFolder() const { return QDir(m_env.dataRoot()).filePath(QStringLiteral("SamplingPacket/application/GridLab")); }
    // Downloaded packages wait here until they are installed. The tests expect the folder empty
    // after a success or a failed verification, and still holding GridLab.zip when a verified
    // package could not be installed.
    QString downloadFolder() const { return QDir(m_env.dataRoot()).filePath(QStringLiteral("dow")); }
    // Signs in with the rows as the table "application"; they become the catalogue.
    bool signInWith(LauncherController &c, const QJsonArray &rows);
    void installFiles(const QString &version);

    Environment m_env;
};

void CatalogueControllerTest::initTestCase()
{
    QVERIFY(m_env.setUp());
}

// The reset comes first so that the replies scripted after it are the ones the test meets. They
// concern the game itself; the catalogue's own paths are scripted by the tests.
void CatalogueControllerTest::init()
{
    m_env.reset();
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", packageOf({{"a", "b"}})));
    m_env.server.setResponse("HEAD", kPackagePath, ScriptedResponse::status(200));
    scriptNothingToClaim(m_env.server);
}

// Qt Test calls this after a failed test too. The variables belong to the whole process, and a
// fake game started by a later test would otherwise inherit them.
void CatalogueControllerTest::cleanup()
{
    qunsetenv("TARSENN_FAKE_GAME_RECORD");
    qunsetenv("TARSENN_FAKE_GAME_DELAY_MS");
}

// The table is served before the sign-in so that the rows are ready when they are asked for. Any
// other table answers 502 and adds nothing. True means that the sign-in has settled and the
// catalogue is idle, so a test can act on the rows straight away.
bool CatalogueControllerTest::signInWith(LauncherController &c, const QJsonArray &rows)
{
    serveTables(m_env.server, {{QStringLiteral("application"), rows}});
    return signInAndSettle(m_env, c) && waitCatalogueIdle(c);
}

// Logs out while the classification reply is still on its way, then checks that the late reply
// changes neither the stored classification nor the set of requested tables, and that the
// controller can sync again afterwards.
void CatalogueControllerTest::sessionEndStopsTheSync()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{appRow(), gameRow()}));
    const QString before = QSettings().value("catalog/menuClassification").toString();
    // The 400 ms delay keeps the reply pending while the test logs out. The table name "secret"
    // occurs nowhere else, so a request for it could come from this reply alone.
    m_env.server.setResponse("POST", kMenuPath,
                             ScriptedResponse::json(QJsonObject{{"success", true}, {"space_sort", "秘密,secret,秘密/"}})
                                 .withDelay(400));
    // Counted beforehand because earlier requests of this test are in the record as well. What
    // matters is one more than this number.
    const int asked = m_env.server.requestCount(kMenuPath);
    c.refreshApplications();
    QVERIFY(c.applicationsBusy());
    // Waits until the server has the request, so that the logout falls between request and reply.
    // Logging out earlier might stop the request from being sent, and nothing would arrive late.
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kMenuPath), asked + 1, TestSupport::kEventWaitMs);
    c.logout();
    QVERIFY(!c.applicationsBusy());

    // The signed-out player's classification arrives late: not kept, not synced.
    QVERIFY(QTest::qWaitFor([this] { return m_env.server.pendingReplies() == 0; }, TestSupport::kEventWaitMs));
    // The server having sent its reply is not enough: the controller must also have had the chance
    // to act on it, or the checks below would pass too early.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(QSettings().value("catalog/menuClassification").toString(), before);
    for (const RecordedRequest &request : m_env.server.requests(kContentTablePath))
        QVERIFY(request.jsonBody().value("tablename").toString() != QLatin1String("secret"));
    QVERIFY(!c.applicationsBusy());

    // The next refresh runs.
    m_env.server.setResponse("POST", kMenuPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
    const int menus = m_env.server.requestCount(kMenuPath);
    // Nobody is signed in at this point, and the refresh still sends its request. That it becomes
    // busy and then idle shows that the logout left no half-finished sync behind.
    c.refreshApplications();
    QVERIFY(c.applicationsBusy());
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kMenuPath), menus + 1, TestSupport::kEventWaitMs);
    QVERIFY(waitCatalogueIdle(c));
}

// The version goes as plain text into the marker file the launcher reads the installed version
// from. The text "old level" differs from the package's "level", so a test can tell which of the
// two stands. QVERIFY leaves this helper alone on a failure; the calling test continues with its
// next line.
void CatalogueControllerTest::installFiles(const QString &version)
{
    QVERIFY(TestSupport::installProgramCopy(TestSupport::fakeGamePath(), appFolder() + "/GridLab.exe"));
    QVERIFY(writeFile(appFolder() + "/versions/GridLab_versions.dll", version.toUtf8()));
    QVERIFY(writeFile(appFolder() + "/data/level0", "old level"));
}

void CatalogueControllerTest::tableSyncBuildsTheCatalogue()
{
    // The cache holds a row of the table whose request will fail.
    const QJsonObject cachedTool{{"中文名", "工具"}, {"英文名", "Hammer"}, {"_menuCategoryTable", "tools"}};
    // Written before the controller exists, because the controller loads its cached rows when it
    // is constructed: one row is there before anyone signs in.
    ControllerTest::writeSettings({{"catalog/allApplications", QJsonDocument(QJsonArray{cachedTool}).toJson()}});
    // Groups end with a slash and hold three comma-separated fields, the second being the table's
    // name, so this text names projects, application and tools. The outer spaces are there to be
    // trimmed, as the stored value shows at the end.
    m_env.server.setResponse("POST", kMenuPath,
                             ScriptedResponse::json(QJsonObject{{"success", true},
                                                                {"space_sort", " 案例,projects,案例/应用,application,应用/工具,tools,工具/ "}}));
    // The tools table is left out, so its request gets a 502 and the cached Hammer row has to
    // survive the sync.
    serveTables(m_env.server, {{"projects", QJsonArray{QJsonObject{{"中文名", "城市案例"}, {"英文名", "CityCase"}}}},
                               {"application", QJsonArray{appRow(), gameRow()}}});

    LauncherController c(nullptr, nullptr, false);
    QCOMPARE(c.catalogRows().size(), 1);
    LauncherControllerProbe::signIn(c, "42", "demo", "token-42");
    // Holds the progress values with repeats in a row dropped, since the signal also fires for
    // other changes. With three tables, one reply gives 1/3 or 33 and two give 2/3 or 67.
    QList<int> progress;
    connect(&c, &LauncherController::applicationsChanged, this, [&] {
        if (progress.isEmpty() || progress.last() != c.applicationProgress())
            progress << c.applicationProgress();
    });
    c.refreshApplications();
    QVERIFY(c.applicationsBusy());
    QVERIFY(waitCatalogueIdle(c));

    // The last reply ends the sync at once, which resets the progress.
    QCOMPARE(progress, (QList<int>{0, 33, 67, 0}));
    QCOMPARE(c.applicationCategories().size(), 3);
    // The 3 counts categories, while the 2 counts the rows of the active category, GridLab and
    // PowerKestrafen. The catalogue as a whole has four rows.
    QCOMPARE(c.applicationsStatus(), QStringLiteral("已按原启动器同步 3 个分类 · 应用：共 2 项"));
    QStringList names;
    for (const QJsonValue &row : c.catalogRows())
        names << row.toObject().value("英文名").toString() + "@" + row.toObject().value("_menuCategoryTable").toString();
    // Sorted because the order of the rows across tables is not part of this check. The table's
    // name after the @ shows that each row was tagged with the table it came from.
    names.sort();
    QCOMPARE(names, (QStringList{"CityCase@projects", "GridLab@application", "Hammer@tools", "PowerKestrafen@application"}));
    // The game leads its category.
    QCOMPARE(c.otherApplications().first().toMap().value("englishName").toString(), QStringLiteral("PowerKestrafen"));
    // One row from projects, two from application and the kept Hammer row make four, so the cache
    // is rewritten with the kept row included.
    QCOMPARE(storedJson("catalog/allApplications").array().size(), 4);
    QSettings settings;
    QCOMPARE(settings.value("catalog/menuClassification").toString(),
             QStringLiteral("案例,projects,案例/应用,application,应用/工具,tools,工具/"));
    const QJsonObject body = m_env.server.requests(kContentTablePath).first().jsonBody();
    QCOMPARE(body.value("token").toString(), QStringLiteral("QRVMPLAZ"));
    QVERIFY(!body.value("dbname").toString().isEmpty());
}

void CatalogueControllerTest::failedSyncKeepsTheCatalogue()
{
    m_env.server.setResponse("POST", kMenuPath, ScriptedResponse::status(500));
    // The tables fail in another way than a 502: the HTTP status is fine and the body says success
    // is false. This must count as a failure too.
    m_env.server.setResponse("POST", kContentTablePath, ScriptedResponse::json(QJsonObject{{"success", false}}));
    LauncherController c(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(c, "42", "demo", "token-42");
    c.refreshApplications();
    QVERIFY(waitCatalogueIdle(c));
    // The built-in classification; no rows, so nothing is cached.
    QCOMPARE(c.applicationCategories().size(), 2);
    QCOMPARE(c.applicationCategories().first().toMap().value("table").toString(), QStringLiteral("projects"));
    QVERIFY(c.catalogRows().isEmpty());
    QSettings settings;
    // The key must be absent, not hold an empty array: a sync that brought no rows writes nothing
    // to the cache.
    QVERIFY(!settings.contains("catalog/allApplications"));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("已按原启动器同步 2 个分类 · 应用：共 0 项"));
}

void CatalogueControllerTest::offlineCatalogueFromCache_data()
{
    const QByteArray rows = QJsonDocument(QJsonArray{appRow({{"_menuCategoryTable", "application"}})}).toJson();
    // This row has no _menuCategoryTable, yet it must be listed. Rows from the older key
    // catalog/applications are therefore treated as belonging to the application table.
    const QByteArray fallback = QJsonDocument(QJsonArray{appRow({{"英文名", "OldLab"}})}).toJson();
    QTest::addColumn<QByteArray>("all");
    QTest::addColumn<QByteArray>("applications");
    QTest::addColumn<QString>("listed");
    QTest::newRow("stale cache") << rows << QByteArray() << "GridLab";
    QTest::newRow("corrupt cache falls back") << QByteArray("[{\"英文名\": broken") << fallback << "OldLab";
    // Valid JSON, but an object where an array of rows is expected. It has to be passed over just
    // like text that does not parse.
    QTest::newRow("cache of the wrong kind") << QByteArray("{\"英文名\": \"X\"}") << fallback << "OldLab";
    QTest::newRow("both corrupt") << QByteArray("not json") << QByteArray("{}") << "";
}

void CatalogueControllerTest::offlineCatalogueFromCache()
{
    QFETCH(QByteArray, all);
    QFETCH(QByteArray, applications);
    QFETCH(QString, listed);
    // The main cache is always written, even when its content is broken. The fallback key is left
    // unset when its column is empty, so the first data row runs without any fallback.
    QVariantMap values{{"catalog/allApplications", all}};
    if (!applications.isEmpty())
        values.insert("catalog/applications", applications);
    ControllerTest::writeSettings(values);

    LauncherController c(nullptr, nullptr, false);
    LauncherControllerProbe::signIn(c, "42", "demo", "token-42");
    LauncherControllerProbe::setOfflineMode(c, true);
    c.refreshApplications();
    QCOMPARE(c.applicationsStatus(), QStringLiteral("离线模式 · 已加载本机应用目录缓存"));
    QVERIFY(!c.applicationsBusy());
    // Offline the refresh finishes within the call. There is no reply to wait for, and the server
    // has seen no classification request during the whole test.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kMenuPath), 0);
    if (listed.isEmpty()) {
        QVERIFY(c.otherApplications().isEmpty());
    } else {
        QCOMPARE(c.otherApplications().size(), 1);
        const QVariantMap entry = c.otherApplications().first().toMap();
        QCOMPARE(entry.value("englishName").toString(), listed);
        // The entry still offers the download while offline. The refusal comes when the button is
        // used, as the "offline, not installed" row of primaryActionRefusals shows.
        QCOMPARE(entry.value("actionText").toString(), QStringLiteral("下载"));
    }
}

void CatalogueControllerTest::categorySelection()
{
    // One row in each of two tables, so a category counts 1 and the player's own list, which spans
    // the tables, counts 2. No sign-in is needed: the rows come from the cache.
    const QJsonArray rows{appRow({{"_menuCategoryTable", "application"}}),
                          appRow({{"英文名", "CityCase"}, {"_menuCategoryTable", "projects"}})};
    ControllerTest::writeSettings({{"catalog/allApplications", QJsonDocument(rows).toJson()}});
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy changed(&c, &LauncherController::applicationsChanged);
    // The line names the chosen table by its key, not by the category's name.
    c.selectApplicationCategory(" projects ");
    QCOMPARE(c.activeApplicationCategory(), QStringLiteral("projects"));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("当前分类：projects · 共 1 项"));
    c.selectApplicationCategory("application");
    QCOMPARE(c.applicationsStatus(), QStringLiteral("当前分类：application · 共 1 项"));
    c.selectApplicationCategory("nowhere");
    QCOMPARE(c.applicationsStatus(), QStringLiteral("当前分类：nowhere · 共 0 项"));
    // This key names no table. It selects the rows of all tables together, and the status shows a
    // readable name for it instead of the key.
    c.selectApplicationCategory("__owned");
    QCOMPARE(c.applicationsStatus(), QStringLiteral("当前分类：我的应用 · 共 2 项"));
    // Choosing the active category again, or a name that is blank once trimmed, must leave the
    // selection alone and emit no signal, so the count stays where it is.
    const int count = changed.count();
    c.selectApplicationCategory("__owned");
    c.selectApplicationCategory("  ");
    QCOMPARE(changed.count(), count);
}

void CatalogueControllerTest::downloadRefusalsAndFailuresLeaveNothing_data()
{
    const QByteArray package = appPackage();
    // The %1 stays in the table as a placeholder for the server's origin, which the test function
    // fills in before it builds the row.
    const QString url = QStringLiteral("%1") + kAppPackagePath;
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<ScriptedResponse>("response");
    // Tells whether the package may be asked for at all. False marks the refusals decided from the
    // row alone; true marks the failures that show once the server answers.
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("error");

    const ScriptedResponse served = ScriptedResponse::bytes(package, "application/zip");
    QJsonObject wrongHash = packageFields(package, url);
    // Sixty-four hex digits have the right form for a SHA-256, so this row reaches the comparison
    // with the downloaded bytes instead of being refused as malformed.
    wrongHash.insert("package_sha256", QString(64, QLatin1Char('a')));
    QTest::newRow("wrong hash") << wrongHash << served << true
                                << "GridLab 下载完整性校验失败：应用包 SHA-256 校验失败，下载文件可能不完整或已被篡改";
    // The row announces the full size and the body is ten bytes shorter, with a consistent HTTP
    // reply. The size check must catch it, and its message names both numbers.
    QTest::newRow("short body") << packageFields(package, url)
                                << ScriptedResponse::bytes(package.left(package.size() - 10), "application/zip") << true
                                << QStringLiteral("GridLab 下载完整性校验失败：应用包大小校验失败：预期 %1 字节，实际 %2 字节")
                                       .arg(package.size())
                                       .arg(package.size() - 10);
    QTest::newRow("server error") << packageFields(package, url) << ScriptedResponse::status(404) << true
                                  << "GridLab 下载失败：";
    QTest::newRow("no digest") << QJsonObject{{"package_url", url}} << served << false
                               << "服务器未提供应用包的 SHA-256 和文件大小，已拒绝下载";
    QTest::newRow("plain http") << packageFields(package, "http://127.0.0.1:1/GridLab.zip") << served << false
                                << "服务器返回的应用包地址无效或不是 HTTPS";
    // The English name becomes part of folder and file names, so a space in it is refused before
    // any request is made.
    QTest::newRow("unsafe name") << merged(packageFields(package, url), {{"英文名", "Grid Lab"}}) << served
                                 << false << "应用目录配置包含不安全的路径名称";
    // A size beyond any package would lift the body's cap.
    QTest::newRow("absurd size") << merged(packageFields(package, url), {{"package_size", 9e18}}) << served << false
                                 << "服务器返回的应用包大小超出上限";
    QTest::newRow("drip") << packageFields(package, url) << HostileServer::drip(package) << true
                          << "GridLab 下载失败：" + HostileServer::kTooSlowText;
    QTest::newRow("stall") << packageFields(package, url) << HostileServer::stall(package) << true
                           << "GridLab 下载失败：" + HostileServer::kTooSlowText;
    // The status is 200, so the HTTP layer sees a success. What gives the page away is that its
    // length is not the announced package size.
    QTest::newRow("error page with 200") << packageFields(package, url) << ScriptedResponse::htmlErrorPage() << true
                                         << "GridLab 下载完整性校验失败：应用包大小校验失败";
}

void CatalogueControllerTest::downloadRefusalsAndFailuresLeaveNothing()
{
    QFETCH(QJsonObject, fields);
    QFETCH(ScriptedResponse, response);
    if (fields.value("package_url").toString().startsWith("%1"))
        fields.insert("package_url", fields.value("package_url").toString().arg(m_env.server.originText()));
    m_env.server.setResponse("GET", kAppPackagePath, response);

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{merged(appRow(), fields)}));
    QFETCH(QString, error);
    // The guard is chosen from the expected error text, which is why that column is fetched first.
    // It has to outlive the download, so it is a named object that lasts until the test function
    // ends.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(error));
    // One data row carries its own English name, "Grid Lab". The others have none in their fields
    // and fall back on the name from appRow().
    c.applicationPrimaryAction(fields.value("英文名").toString(QStringLiteral("GridLab")));
    QVERIFY(waitCatalogueIdle(c));

    QFETCH(bool, requested);
    QCOMPARE(m_env.server.requestCount(kAppPackagePath) > 0, requested);
    // Compared as a beginning, because some expected texts stop before the part that varies, such
    // as the reason after "下载失败：".
    QVERIFY2(c.errorText().startsWith(error), qPrintable(c.errorText()));
    QCOMPARE(c.applicationProgress(), 0);
    QVERIFY(c.applicationTransferText().isEmpty());
    // Hidden files are listed as well, so a partial download under a dotted name would also be
    // found.
    QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFileInfo::exists(appFolder()));
}

void CatalogueControllerTest::downloadInstallsAndStartsWithLaunchData()
{
    const QByteArray package = appPackage();
    // No address in the row: the default one on the platform's host.
    m_env.server.setResponse("GET", kDefaultPackagePath, ScriptedResponse::bytes(package, "application/zip"));
    const QString record = m_env.path(QStringLiteral("gridlab-record.json"));
    // The record must come from this run: its appearance later is the sign that the program has
    // started.
    QFile::remove(record);
    qputenv("TARSENN_FAKE_GAME_RECORD", record.toUtf8());
    // Keeps the fake game alive for 1.5 seconds, long enough to check the running state and the
    // two refusals before it exits by itself.
    qputenv("TARSENN_FAKE_GAME_DELAY_MS", "1500");
    // The launcher's own process already has this variable set. The launch data checked below must
    // nevertheless be that of the row and the signed-in player.
    qputenv("OSTREL_APP_DATA", "inherited-value");

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{merged(appRow(), packageFields(package)), gameRow()}));
    QCOMPARE(entryNamed(c, "GridLab").value("actionText").toString(), QStringLiteral("下载"));

    // Given in lower case on purpose: the controller finds the row whatever the case, while
    // entryNamed() needs the exact name.
    c.applicationPrimaryAction(QStringLiteral("gridlab"));
    QVERIFY(c.applicationsBusy());
    QCOMPARE(entryNamed(c, "GridLab").value("transferring").toBool(), true);
    QVERIFY(waitCatalogueIdle(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("电网 实验室 已安装到本地，可以直接启动"));
    // The package contains no such file, so the launcher wrote it during the install with the
    // version from the row. This is what turns the button from download to start.
    QCOMPARE(readFile(appFolder() + "/versions/GridLab_versions.dll"), QByteArray("2.0.0"));
    QCOMPARE(QDir(downloadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(entryNamed(c, "GridLab").value("actionText").toString(), QStringLiteral("启动"));
    QCOMPARE(entryNamed(c, "GridLab").value("localVersion").toString(), QStringLiteral("2.0.0"));

    // Installed and current: the session is validated, then the program starts.
    c.applicationPrimaryAction(QStringLiteral("GridLab"));
    QVERIFY(QTest::qWaitFor([&c] { return c.catalogApplicationRunning(); }, TestSupport::kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(record); }, TestSupport::kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&c] { return !c.applicationsBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("电网 实验室 已启动，登录数据已通过原协议传递"));
    QCOMPARE(entryNamed(c, "GridLab").value("running").toBool(), true);

    // One application at a time, and a running one is not removed.
    c.applicationPrimaryAction(QStringLiteral("GridLab"));
    // Waited for, because the refusal of a second start does not arrive within the call. The
    // refusal to uninstall is there as soon as the call returns.
    QVERIFY(QTest::qWaitFor([&c] { return c.errorText() == QStringLiteral("已有其他应用正在运行，请先退出后再启动"); }, TestSupport::kEventWaitMs));
    c.uninstallCatalogApplication(QStringLiteral("GridLab"));
    QCOMPARE(c.errorText(), QStringLiteral("请先退出正在运行的其他应用，再执行卸载"));

    const QJsonObject started = TestSupport::readJsonObjectFile(record);
    // The program gets no arguments, so the token and the other login data do not appear on its
    // command line.
    QCOMPARE(started.value("arguments").toArray(), QJsonArray());
    QCOMPARE(QDir(started.value("workingDirectory").toString()).canonicalPath(), QDir(appFolder()).canonicalPath());
    const QJsonObject data = started.value("launchData").toObject();
    QCOMPARE(data.value("EnglishName").toString(), QStringLiteral("GridLab"));
    // The row's name arrives as the row holds it, its space included.
    QCOMPARE(data.value("ChineseName").toString(), QStringLiteral("电网 实验室"));
    QCOMPARE(data.value("Description").toString(), QStringLiteral("调度 练习"));
    // The row's numeric id arrives as text. The player's id below happens to be 42 as well, but it
    // stays an integer, so the two fields cannot be confused by type.
    QCOMPARE(data.value("Appid").toString(), QStringLiteral("42"));
    QCOMPARE(data.value("CategoryTable").toString(), QStringLiteral("application"));
    QCOMPARE(data.value("Key").toString(), LauncherController::gameLaunchKey());
    QCOMPARE(data.value("UserId").toInteger(), 42);
    QCOMPARE(data.value("Username").toString(), QStringLiteral("demo"));
    QCOMPARE(data.value("DisplayName").toString(), QStringLiteral("Grid Keeper"));
    QCOMPARE(data.value("Nickname").toString(), QStringLiteral("Grid Keeper"));
    QCOMPARE(data.value("SpaceToken").toString(), QStringLiteral("token-42"));
    QCOMPARE(data.value("Password").toString(), QString());
    QVERIFY(data.value("Alreadyloggedin").toBool());
    // The path must end in exactly one backslash, so that a file name can be appended to it
    // directly. The next check rules out a doubled one.
    QVERIFY(data.value("RootPath").toString().endsWith(QLatin1Char('\\')));
    QVERIFY(!data.value("RootPath").toString().endsWith(QStringLiteral("\\\\")));
    // QJsonObject keeps its keys sorted and loses the order in which they were sent. The fake game
    // therefore records that order in a separate array.
    QCOMPARE(started.value("keyOrder").toArray().first().toString(), QStringLiteral("ChineseName"));

    QVERIFY(QTest::qWaitFor([&c] { return !c.catalogApplicationRunning(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("应用已退出，可以再次启动"));
    QCOMPARE(entryNamed(c, "GridLab").value("running").toBool(), false);
    qunsetenv("OSTREL_APP_DATA");
}

void CatalogueControllerTest::failedUpdateKeepsTheInstalledVersion()
{
    installFiles(QStringLiteral("1.0.0"));
    // Digest and size in the row are computed from this very package, so the verification passes.
    // The failure comes from the layout: there is no GridLab/GridLab.exe in it.
    const QByteArray broken = appPackage("WrongTop");
    m_env.server.setResponse("GET", kAppPackagePath, ScriptedResponse::bytes(broken, "application/zip"));

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{merged(appRow(), packageFields(broken, m_env.server.originText() + kAppPackagePath))}));
    QCOMPARE(entryNamed(c, "GridLab").value("actionText").toString(), QStringLiteral("更新到 v2.0.0"));
    c.applicationPrimaryAction(QStringLiteral("GridLab"));
    QVERIFY(waitCatalogueIdle(c));
    QCOMPARE(c.errorText(), QStringLiteral("电网 实验室 安装失败：未找到 GridLab.exe，资源包目录结构不正确"));
    QCOMPARE(readFile(appFolder() + "/versions/GridLab_versions.dll"), QByteArray("1.0.0"));
    QCOMPARE(readFile(appFolder() + "/data/level0"), QByteArray("old level"));
    // Unpacked content under the package's own top folder must not stay next to the installed
    // applications.
    QVERIFY(!QFileInfo::exists(QDir(m_env.dataRoot()).filePath("SamplingPacket/application/WrongTop")));
    // The verified package stays for another try; the update is still offered.
    QVERIFY(QFile::exists(downloadFolder() + "/GridLab.zip"));
    QCOMPARE(entryNamed(c, "GridLab").value("actionText").toString(), QStringLiteral("更新到 v2.0.0"));
}

// Through the real download and install: the application's own folder, whole
// or with its program and marker damaged, takes the update and keeps what
// the package does not name; a folder the launcher cannot tie to the
// application is refused with what to do, and nothing of it goes.
void CatalogueControllerTest::updateKeepsThePlayersFiles_data()
{
    QTest::addColumn<QString>("standing");
    QTest::addColumn<bool>("installs");
    QTest::newRow("intact") << "intact" << true;
    QTest::newRow("marker empty, program gone") << "damaged" << true;
    // What is left of the application here is data/level0, a file the package also names. The last
    // data row lacks it, and there the same folder is refused.
    QTest::newRow("marker and program gone") << "missing" << true;
    QTest::newRow("only the player's files") << "foreign" << false;
}

void CatalogueControllerTest::updateKeepsThePlayersFiles()
{
    QFETCH(QString, standing);
    QFETCH(bool, installs);
    // The "foreign" case matches none of these branches, so its folder holds just the two player
    // files written after them.
    if (standing == QLatin1String("intact")) {
        installFiles(QStringLiteral("1.0.0"));
    } else if (standing == QLatin1String("damaged")) {
        QVERIFY(writeFile(appFolder() + "/versions/GridLab_versions.dll", QByteArray()));
        QVERIFY(writeFile(appFolder() + "/data/level0", "old level"));
    } else if (standing == QLatin1String("missing")) {
        QVERIFY(writeFile(appFolder() + "/data/level0", "old level"));
    }
    QVERIFY(writeFile(appFolder() + "/saves/slot1.dat", "slot one"));
    QVERIFY(writeFile(appFolder() + "/config.ini", "volume=3"));
    const QByteArray package = appPackage();
    m_env.server.setResponse("GET", kAppPackagePath, ScriptedResponse::bytes(package, "application/zip"));

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{merged(appRow(), packageFields(package, m_env.server.originText() + kAppPackagePath))}));
    c.applicationPrimaryAction(QStringLiteral("GridLab"));
    QVERIFY(waitCatalogueIdle(c));

    QCOMPARE(readFile(appFolder() + "/saves/slot1.dat"), QByteArray("slot one"));
    QCOMPARE(readFile(appFolder() + "/config.ini"), QByteArray("volume=3"));
    // No staging or backup folder is left beside it.
    QCOMPARE(QDir(QFileInfo(appFolder()).absolutePath())
                 .entryList({QStringLiteral(".installing-*"), QStringLiteral(".backup-*")},
                            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    if (installs) {
        QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
        QCOMPARE(c.applicationsStatus(), QStringLiteral("电网 实验室 已安装到本地，可以直接启动"));
        // The package names this file, so its content replaces "old level". The player's two files
        // are not in the package and were kept.
        QCOMPARE(readFile(appFolder() + "/data/level0"), QByteArray("level"));
        QCOMPARE(readFile(appFolder() + "/versions/GridLab_versions.dll"), QByteArray("2.0.0"));
        QCOMPARE(entryNamed(c, "GridLab").value("actionText").toString(), QStringLiteral("启动"));
        return;
    }
    QCOMPARE(c.errorText(), QStringLiteral("电网 实验室 安装失败：目标文件夹 %1 中有此次安装以外的内容，已拒绝覆盖，"
                                           "未删除任何文件；请将该文件夹移走或改名后重试")
                                .arg(QDir::toNativeSeparators(appFolder())));
    // QDir lists by name, so the order is fixed. The comparison covers all entries, hidden ones
    // too: nothing was removed and nothing of the package was added.
    QCOMPARE(QDir(appFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("config.ini"), QStringLiteral("saves")}));
    QVERIFY(!QFileInfo::exists(appFolder() + "/GridLab.exe"));
}

void CatalogueControllerTest::primaryActionRefusals_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("error");
    // Checked when it is not empty, so the rows that expect a refusal leave the status line open.
    QTest::addColumn<QString>("status");
    QTest::newRow("unknown") << appRow() << "Missing" << false << false << "没有找到该应用的目录配置，请刷新后重试" << "";
    QTest::newRow("maintenance") << appRow({{"维护开关", "1"}}) << "GridLab" << false << false << "该应用当前处于维护状态"
                                 << "";
    QTest::newRow("offline, not installed") << appRow() << "GridLab" << true << false
                                            << "该应用尚未安装，离线模式不能下载" << "";
    // The game is listed in the catalogue but is not installed from there. Even with version 9.9.9
    // on offer, the action leads back to its own page, without an error or a transfer.
    QTest::newRow("the game") << gameRow({{"应用版本", "9.9.9"}}) << "PowerKestrafen" << false << false << ""
                              << "已返回Kestrafen页面";
}

void CatalogueControllerTest::primaryActionRefusals()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, name);
    QFETCH(bool, offline);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{row}));
    // Set after the sign-in, which needs the server to deliver the rows. The refusal is thus
    // tested on a catalogue that is already loaded.
    LauncherControllerProbe::setOfflineMode(c, offline);
    c.applicationPrimaryAction(name);
    QTEST(c.errorText(), "error");
    QFETCH(QString, status);
    if (!status.isEmpty())
        QCOMPARE(c.statusText(), status);
    QVERIFY(!c.applicationsBusy());
    QVERIFY(c.applicationTransferText().isEmpty());
}

void CatalogueControllerTest::uninstallRemovesTheFolder()
{
    installFiles(QStringLiteral("2.0.0"));
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{appRow(), gameRow()}));
    QVERIFY(entryNamed(c, "GridLab").value("installed").toBool());

    // The game's row is refused at once and nothing starts, so the uninstall that follows is free
    // to run.
    c.uninstallCatalogApplication(QStringLiteral("PowerKestrafen"));
    QCOMPARE(c.errorText(), QStringLiteral("Kestrafen是当前主应用，不能从其他应用页面卸载"));

    c.uninstallCatalogApplication(QStringLiteral("GridLab"));
    QVERIFY(c.applicationsBusy());
    QVERIFY(waitCatalogueIdle(c));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("电网 实验室 已卸载，本地应用文件夹已删除"));
    QVERIFY(!QFileInfo::exists(appFolder()));
    QCOMPARE(entryNamed(c, "GridLab").value("installed").toBool(), false);

    // By now the folder is gone. A second uninstall reports this directly, without starting an
    // operation.
    c.uninstallCatalogApplication(QStringLiteral("GridLab"));
    QCOMPARE(c.errorText(), QStringLiteral("本地应用目录不存在，无需卸载"));
}

void CatalogueControllerTest::uninstallRefusesALinkedFolder()
{
    const QString outside = m_env.path(QStringLiteral("outside-app"));
    QDir(outside).removeRecursively();
    QVERIFY(TestSupport::installProgramCopy(TestSupport::fakeGamePath(), outside + "/GridLab.exe"));
    // A link cannot be made in a folder that does not exist, so the parent is created and the
    // application's own folder is left to the link.
    QVERIFY(QDir().mkpath(QFileInfo(appFolder()).absolutePath()));
    QVERIFY(QFile::link(outside, appFolder()));

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInWith(c, QJsonArray{appRow()}));
    c.uninstallCatalogApplication(QStringLiteral("GridLab"));
    QVERIFY(waitCatalogueIdle(c));
    QCOMPARE(c.errorText(), QStringLiteral("电网 实验室 卸载失败：应用目录是符号链接，已取消卸载"));
    // Neither side may be touched: following the link would delete files outside the data folder,
    // and the link itself has to stay as well because the uninstall was called off.
    QVERIFY(QFile::exists(outside + "/GridLab.exe"));
    QVERIFY(QFileInfo(appFolder()).isSymLink());
    // Removes the link, not the folder it points to, so the application's path is free again.
    QFile::remove(appFolder());
}

QTEST_MAIN(CatalogueControllerTest)
#include "tst_cataloguecontroller.moc"
