// The DLC store against the fake platform server: the session, the catalogue
// and its paging, the reply cap and refused redirects, orders with their
// idempotency slot and pending order, the checkout page, and the download
// held to the announced size and handed to the verified install, with the
// installed version kept on every failure and stale replies dropped.
#include "dlcfixture.h"
#include "platform/fakeshell.h"
#include "platform/privatetemp.h"
#include "services/dlcpackageinstall.h"
#include "services/dlcstoreservice.h"
#include "storetestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/hostileserver.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

// Test rows carry ScriptedResponse values, and addColumn and QFETCH need a type that Qt's metatype
// system knows. The macro specialises a Qt template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(ScriptedResponse)

using namespace StoreTest;

namespace {

// Scripted replies are found by method and path, so these paths must equal what the service
// requests. The order and grant paths contain pack id 11, which is why the tests that use them buy
// or download pack 11.
const QString CataloguePath = FeatureBase + QStringLiteral("dlc");
const QString OrdersPath = FeatureBase + QStringLiteral("dlc/11/orders");
const QString GrantPath = FeatureBase + QStringLiteral("dlc/11/download");
// The package lies below the dlc folder of the same base address. grantRefused shows that an
// address outside that folder is turned down before any package request.
const QString PackagePath = FeatureBase + QStringLiteral("dlc/packages/starter-pack-1.2.0.zip");

// The page count is a raw JSON value, so a row can send zero or a negative count as it stands. A
// reply without the field has to be built by hand, as the row for missing pages does.
QJsonObject catalogue(const QJsonArray &items, const QJsonValue &totalPages = 1)
{
    return QJsonObject{{"items", items}, {"totalPages", totalPages}};
}

// The packId doubles as the folder name below the DLC folder from which the service reads the
// local version. The catalogue's own version, 1.2.0, is a separate value and never shows what is
// installed.
QJsonObject pack(int id, const QString &packId)
{
    return QJsonObject{{"id", id},           {"packId", packId}, {"title", QStringLiteral("新手变电站合集")},
                       {"version", "1.2.0"}, {"priceGold", 0},   {"owned", true},
                       {"manifestHash", QString(64, 'a')}};
}

// An empty order number or checkout address leaves the field out instead of sending an empty
// string, so rows that pass an empty text test a missing field.
QJsonObject order(const QString &status, const QString &orderNo = QStringLiteral("DLC0001"),
                  const QString &checkoutUrl = QString())
{
    QJsonObject data{{"status", status}};
    if (!orderNo.isEmpty())
        data.insert("orderNo", orderNo);
    if (!checkoutUrl.isEmpty())
        data.insert("checkoutUrl", checkoutUrl);
    return data;
}

} // namespace

// A fresh service is made for each test row, while the server and the folders live for the whole
// run. A test scripts the replies first, calls the service, waits until it is no longer busy, and
// then compares its message, its state, the recorded requests and the files on disk.
class tst_DlcStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionAcceptance_data();
    void sessionAcceptance();
    void sessionChangesResetTheStore();
    void withoutSessionEveryRequestFailsAtOnce();

    void catalogueRequest();
    void catalogueReplies_data();
    void catalogueReplies();
    void pageBounds_data();
    void pageBounds();
    void replySizeCapAndRedirect_data();
    void replySizeCapAndRedirect();
    void slowReplyIsAborted();
    void busyStoreIgnoresRequests();
    void localVersions();

    void purchaseKeepsOneKeyPerPurchase();
    void purchaseRefusesAPriceThatIsNoWholeAmount_data();
    void purchaseRefusesAPriceThatIsNoWholeAmount();
    void packIdReachesThePathAsSent_data();
    void packIdReachesThePathAsSent();
    void orderStates_data();
    void orderStates();
    void pendingOrderFollowsTheUser();
    void opaqueUserIdsKeepTheirOwnKeys_data();
    void opaqueUserIdsKeepTheirOwnKeys();
    void orderNumberStaysOnePathSegment();
    void openPayment_data();
    void openPayment();

    void downloadInstallsThePack();
    void grantRefused_data();
    void grantRefused();
    void downloadFailures_data();
    void downloadFailures();
    void preconditionRefuses();
    void badPackageKeepsTheInstalledVersion();
    void cancelDuringDownload();
    void signOutDuringInstallShowsNoResult();
    void staleRepliesAreDropped();

private:
    void signIn(const QString &userId = QStringLiteral("42"));
    bool waitIdle();
    void loadCatalogue(const QJsonObject &data);
    void installOldVersion();
    // Worked out at each call, because m_game gets its value in initTestCase and not at
    // construction.
    QString dlcFolder() const { return m_game + QStringLiteral("/PowerKestrafenData/DLC"); }
    QStringList temporaryPackages() const;
    QString packageUrl(const QString &path = PackagePath) const { return m_server.url(path).toString(); }
    void scriptDownload(const QJsonObject &grant, const ScriptedResponse &package);
    void drainServer();

    // Holds the temporary files, the settings and the game folder, so a run leaves nothing behind
    // outside it.
    QTemporaryDir m_dir;
    QString m_game;
    // The text the install precondition returns. Empty allows the install; a test may change it
    // while a download is under way.
    QString m_refusal;
    FakePlatformServer m_server;
    // Declared last, so it is destroyed before the server it talks to and before m_refusal, which
    // its precondition reads.
    std::unique_ptr<DlcStoreService> m_service;
};

// A failed check in here stops the run before the first test function, so the tests can rely on
// the folders and the listening server.
void tst_DlcStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Private temporary files of this process only.
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("settings"))));
    // Static, because a local QTemporaryDir would delete the settings folder as soon as this
    // function returns. Its parent folder is created first, since QTemporaryDir does not create
    // missing parents.
    static QTemporaryDir settings(m_dir.filePath(QStringLiteral("settings/XXXXXX")));
    isolateSettings(settings);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    m_game = m_dir.filePath(QStringLiteral("game"));
}

// Runs before each test function and each data row. Settings are cleared before the service is
// built, so it cannot pick up an order or key from an earlier row.
void tst_DlcStore::init()
{
    clearSettings();
    m_server.resetForTest();
    QDir(m_game).removeRecursively();
    QVERIFY(QDir().mkpath(m_game));
    m_refusal.clear();
    m_service = std::make_unique<DlcStoreService>();
    // The lambda reads m_refusal at the moment it is asked, not now. That lets preconditionRefuses
    // allow the start of a download and refuse its install.
    m_service->setInstallPrecondition([this] { return m_refusal; });
}

// The rename hook is global and signOutDuringInstallShowsNoResult sets one that captures local
// semaphores. Left in place, it would be called by a later install after those semaphores are
// gone.
void tst_DlcStore::cleanup()
{
    m_service.reset();
    DlcInstallTestHooks::setRenameHook({});
}

// For tests that expect nothing to happen and so have no condition to wait for. It waits until the
// server holds no reply, then runs the event loop for another 150 ms so that a reply already sent
// can still reach the client.
void tst_DlcStore::drainServer()
{
    if (!QTest::qWaitFor([this] { return m_server.pendingReplies() == 0; }, TestSupport::kEventWaitMs))
        qWarning("the fake server still holds replies");
    QTest::qWait(150);
}

// The comparison proves that the session was accepted, because a refused one leaves the user id
// empty. A failed check returns from this helper only; the calling test goes on with the failure
// recorded.
void tst_DlcStore::signIn(const QString &userId)
{
    m_service->setSession(userId, sessionRequest(m_server, userId), m_game);
    QCOMPARE(m_service->userId(), userId);
}

// Runs the event loop until the store is idle and returns false on a timeout, so callers check the
// result. It returns at once when nothing was started, which makes it usable after refused calls
// too.
bool tst_DlcStore::waitIdle()
{
    return QTest::qWaitFor([this] { return !m_service->busy(); }, TestSupport::kEventWaitMs);
}

void tst_DlcStore::loadCatalogue(const QJsonObject &data)
{
    m_server.enqueueResponse("GET", CataloguePath, ok(data));
    m_service->refresh();
    // Without this check a refresh that was refused would go unnoticed, since waitIdle succeeds at
    // once on an idle store.
    QVERIFY(m_service->busy());
    QVERIFY(waitIdle());
}

// Writes nothing but a manifest with version 1.0.0, which is enough for the version lookup. The
// fixture package installs 1.2.0, so a test that still reads 1.0.0 afterwards knows that nothing
// was replaced.
void tst_DlcStore::installOldVersion()
{
    const QString folder = dlcFolder() + QStringLiteral("/starter-pack");
    QVERIFY(QDir().mkpath(folder));
    QFile manifest(folder + QStringLiteral("/pack.json"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write("{\"contentVersion\":\"1.0.0\"}");
}

// Looks for leftovers by name, hidden files included. The pattern must stay in step with the name
// given to downloaded packages, or an empty list proves nothing.
QStringList tst_DlcStore::temporaryPackages() const
{
    return QDir(PrivateTemp::folder()).entryList({QStringLiteral("kfn-dlc-*")}, QDir::Files | QDir::Hidden);
}

// Covers the two requests of a download: the POST that returns the grant and the GET that fetches
// the package. The caller must already have put packageUrl() into the grant, or the second request
// goes elsewhere.
void tst_DlcStore::scriptDownload(const QJsonObject &grant, const ScriptedResponse &package)
{
    m_server.enqueueResponse("POST", GrantPath, ok(grant));
    m_server.enqueueResponse("GET", PackagePath, package);
}

void tst_DlcStore::sessionAcceptance_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://platform.example/wp-json/calder/v1/" << "42" << true;
    // The loopback address earns no exception: the session address must be https.
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/wp-json/calder/v1/" << "42" << false;
    QTest::newRow("user information") << "https://me@platform.example/wp-json/calder/v1/" << "42" << false;
    QTest::newRow("no user") << "https://platform.example/wp-json/calder/v1/" << "" << false;
    // The id is the platform's opaque text: whatever its shape, the store
    // works for it (its settings keys are escaped, see opaqueUserIdsKeepTheirOwnKeys).
    const QString https = QStringLiteral("https://platform.example/wp-json/calder/v1/");
    QTest::newRow("id with a slash") << https << "42/../../credentials" << true;
    QTest::newRow("id naming a group") << https << "42/key" << true;
    QTest::newRow("id with letters") << https << "42a" << true;
    // The test compares the stored id with this exact text, so trimming the blank would fail the
    // row, just as dropping the zero of 042 would.
    QTest::newRow("id with a blank") << https << " 42" << true;
    QTest::newRow("negative id") << https << "-42" << true;
    QTest::newRow("id with a leading zero") << https << "042" << true;
    // 12345678901234567890 is above the largest signed 64-bit number, 9223372036854775807, while
    // the 19 digits in the next row fit. Both must come back unchanged, so the id may not pass
    // through a number type.
    QTest::newRow("id of 20 digits") << https << "12345678901234567890" << true;
    QTest::newRow("id of 19 digits") << https << "1234567890123456789" << true;
    QTest::newRow("id with a percent sign") << https << "42%2Fkey" << true;
    QTest::newRow("uuid id") << https << "3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab" << true;
}

void tst_DlcStore::sessionAcceptance()
{
    QFETCH(QString, url);
    QFETCH(QString, userId);
    QFETCH(bool, accepted);
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    m_service->setSession(userId, QNetworkRequest{QUrl(url)}, m_game);
    QCOMPARE(m_service->userId(), accepted ? userId : QString());
    // The counts are exact: a refused session is still announced once, and an accepted one twice.
    QCOMPARE(changed.count(), accepted ? 2 : 1);
}

void tst_DlcStore::sessionChangesResetTheStore()
{
    signIn();
    loadCatalogue(catalogue({pack(11, "starter-pack")}, 3));
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    // The same user, request and game folder again: this must be no new session, so there is no
    // signal and the loaded list stays.
    signIn();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_service->items().size(), 1);

    // A new game folder is a new session: the list goes, the filter stays.
    m_service->setOwnedOnly(true);
    // Changing the filter starts a catalogue request of its own. It is waited out here so that the
    // folder change is tested on an idle store.
    QVERIFY(waitIdle());
    m_service->setSession(QStringLiteral("42"), sessionRequest(m_server, QStringLiteral("42")), m_game + "/other");
    QVERIFY(m_service->items().isEmpty());
    // The catalogue had announced 3 pages, so a 1 here shows that the count was reset together
    // with the list.
    QCOMPARE(m_service->totalPages(), 1);
    QCOMPARE(m_service->page(), 1);
    QCOMPARE(m_service->message(), QString());
    QVERIFY(m_service->ownedOnly());
}

// The messages are compared without running the event loop, so each call has to fail before it
// returns.
void tst_DlcStore::withoutSessionEveryRequestFailsAtOnce()
{
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    m_service->refresh();
    QVERIFY(!m_service->busy());
    QCOMPARE(m_service->message(), QStringLiteral("请联网登录启动器"));
    QCOMPARE(changed.count(), 2);
    // A free pack with a price of 0 and a full-length hash is a valid purchase elsewhere in these
    // tests, so the missing session is what stops it here.
    m_service->purchase(11, QStringLiteral("free"), 0, QString(64, 'a'));
    QCOMPARE(m_service->message(), QStringLiteral("请联网登录启动器"));
    m_service->download(11);
    QCOMPARE(m_service->message(), QStringLiteral("请联网登录启动器"));
    QCOMPARE(m_server.requestCount(), 0);
    // Nothing was written for a player nobody knows.
    QCOMPARE(QSettings().allKeys(), QStringList());
}

void tst_DlcStore::catalogueRequest()
{
    signIn();
    // Four pages have to be known first, because loadPage limits the page to the last known count.
    // On a new session page 3 would be sent as page 1.
    loadCatalogue(catalogue({pack(11, "starter-pack")}, 4));
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({})));
    m_service->loadPage(3);
    QVERIFY(waitIdle());

    const RecordedRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, CataloguePath);
    // The query is compared as one string, so the order of its parameters is fixed as well as
    // their values.
    QCOMPARE(request.query.query(QUrl::FullyDecoded), QStringLiteral("page=3&owned=0&launcherUserId=42"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("authorization"), QByteArray("Bearer session-token"));
    // The key belongs to orders, where a repeated request must not buy twice; reading the
    // catalogue has no use for one.
    QVERIFY(!request.hasHeader("idempotency-key"));

    // Page 3 is current at this point, and the new filter must send page 1, because a page number
    // of one list means nothing in the other.
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({})));
    m_service->setOwnedOnly(true);
    QVERIFY(waitIdle());
    QCOMPARE(m_server.lastRequest().query.query(QUrl::FullyDecoded),
             QStringLiteral("page=1&owned=1&launcherUserId=42"));
}

// The test loads one pack and 2 pages before each row. A row that expects 1 item and 2 pages
// therefore says that the old list was kept, while 1 item and 1 page comes from the new reply.
void tst_DlcStore::catalogueReplies_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<QString>("message");

    const QString fallback = QStringLiteral("DLC 请求失败，请刷新重试；购买超时请查询订单");
    QTest::newRow("two packs") << ok(catalogue({pack(11, "a"), pack(12, "b")}, 3)) << 2 << 3
                               << QStringLiteral("DLC 商城已更新");
    QTest::newRow("no packs") << ok(catalogue({}, 1)) << 0 << 1 << QStringLiteral("暂无 DLC，敬请期待");
    // A page count below 1, or none at all, is read as 1; the list itself is still accepted.
    QTest::newRow("pages zero") << ok(catalogue({pack(11, "a")}, 0)) << 1 << 1 << QStringLiteral("DLC 商城已更新");
    QTest::newRow("pages negative") << ok(catalogue({pack(11, "a")}, -4)) << 1 << 1
                                    << QStringLiteral("DLC 商城已更新");
    QTest::newRow("pages missing") << ok(QJsonObject{{"items", QJsonArray{pack(11, "a")}}}) << 1 << 1
                                   << QStringLiteral("DLC 商城已更新");
    // A reply of the wrong shape is rejected as a whole. Its page count of 9 is not taken over
    // either, so the earlier 2 remains.
    QTest::newRow("items an object") << ok(QJsonObject{{"items", QJsonObject()}, {"totalPages", 9}}) << 1 << 2
                                     << QStringLiteral("DLC 目录格式无效");
    // When the platform gives a reason it is shown word for word; the rows without one fall back
    // to the general text.
    QTest::newRow("refused with text") << refusal(403, QStringLiteral("商城维护中")) << 1 << 2
                                       << QStringLiteral("商城维护中");
    QTest::newRow("refused without text") << refusal(403, QString()) << 1 << 2 << fallback;
    // The HTTP status is 200 here, so the code inside the reply alone must be enough to make it a
    // refusal.
    QTest::newRow("code not zero") << refusal(200, QString(), 5) << 1 << 2 << fallback;
    QTest::newRow("server error") << ScriptedResponse::status(500) << 1 << 2 << fallback;
}

void tst_DlcStore::catalogueReplies()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(int, items);
    QFETCH(int, totalPages);
    QFETCH(QString, message);
    signIn();
    loadCatalogue(catalogue({pack(9, "kept")}, 2));
    m_server.enqueueResponse("GET", CataloguePath, response);
    m_service->refresh();
    // Compared before the event loop runs again, so this is the text shown while the request is
    // open and not its result.
    QCOMPARE(m_service->message(), QStringLiteral("正在读取 DLC 商城…"));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->items().size(), items);
    QCOMPARE(m_service->totalPages(), totalPages);
    QCOMPARE(m_service->message(), message);
}

// With 4 known pages a request is limited to the range 1 to 4: 0 and -3 become 1, 2 stays, and 9
// becomes 4.
void tst_DlcStore::pageBounds_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("sent");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -3 << 1;
    QTest::newRow("inside") << 2 << 2;
    QTest::newRow("past the last") << 9 << 4;
}

void tst_DlcStore::pageBounds()
{
    QFETCH(int, requested);
    QFETCH(int, sent);
    signIn();
    loadCatalogue(catalogue({pack(11, "a")}, 4));
    // The reply does not correct the page.
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({}, 1)));
    m_service->loadPage(requested);
    QVERIFY(waitIdle());
    QCOMPARE(m_server.lastRequest().query.queryItemValue("page"), QString::number(sent));
    // In the last row this is still 4, although the reply has just reported a single page.
    QCOMPARE(m_service->page(), sent);
}

void tst_DlcStore::replySizeCapAndRedirect_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("message");
    const QString fallback = QStringLiteral("DLC 请求失败，请刷新重试；购买超时请查询订单");
    // The cap is inclusive: 1048576 bytes are read as a normal empty catalogue, and 1048577 bytes
    // fail the request.
    QTest::newRow("exactly 1 MiB") << okOfSize(catalogue({}), 1048576) << QStringLiteral("暂无 DLC，敬请期待");
    QTest::newRow("one byte more") << okOfSize(catalogue({}), 1048577) << fallback;
    QTest::newRow("announced too large") << okOfSize(catalogue({}), 8 * 1048576).withAbortAfter(512) << fallback;
    QTest::newRow("redirect") << ScriptedResponse::redirect("/elsewhere") << fallback;
}

void tst_DlcStore::replySizeCapAndRedirect()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, message);
    signIn();
    // The redirect target holds a valid catalogue with one pack. Following the redirect would
    // therefore show up twice, as a request to this path and as a success message.
    m_server.setResponse("GET", "/elsewhere", ok(catalogue({pack(1, "x")})));
    m_server.enqueueResponse("GET", CataloguePath, response);
    m_service->refresh();
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), message);
    QCOMPARE(m_server.requestCount("/elsewhere"), 0);
}

void tst_DlcStore::slowReplyIsAborted()
{
    // Shortened limits keep the test quick; they are set before the session so that the catalogue
    // request already runs under them.
    m_service->setTimeoutsForTesting(2000, 300, 2000);
    signIn();
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({pack(11, "a")})).withDrip(8, 100));
    m_service->refresh();
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), QStringLiteral("DLC 请求失败，请刷新重试；购买超时请查询订单"));
    // The dripped reply was a valid catalogue with one pack, so an empty list shows that no part
    // of the aborted reply was used.
    QVERIFY(m_service->items().isEmpty());
}

// The first reply is held back for 200 ms, and the other calls are made within that time without
// running the event loop. They must have no effect at all: they are neither queued for later nor
// reported as errors.
void tst_DlcStore::busyStoreIgnoresRequests()
{
    signIn();
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({pack(11, "a")}, 5)).withDelay(200));
    m_service->refresh();
    // Created after the first refresh, so that the signals of the accepted request are not
    // counted.
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    m_service->refresh();
    m_service->loadPage(3);
    m_service->setOwnedOnly(true);
    m_service->purchase(11, QStringLiteral("gold"), 10, QString());
    m_service->download(11);
    QCOMPARE(changed.count(), 0);
    // Had the filter changed without a request, it would no longer match the list that is about to
    // arrive.
    QVERIFY(!m_service->ownedOnly());
    QVERIFY(waitIdle());
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(m_service->page(), 1);
}

void tst_DlcStore::localVersions()
{
    // Writes a manifest straight into a pack folder, without an install, so that the lookup of
    // local versions is tested by itself.
    const auto install = [this](const QString &packId, const QByteArray &manifest) {
        const QString folder = dlcFolder() + QLatin1Char('/') + packId;
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/pack.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(manifest);
    };
    install(QStringLiteral("good"), "{\"contentVersion\":\"2.0\"}");
    // The 24 bytes of JSON are followed by 1048576 blanks, which puts the file 24 bytes above 1
    // MiB. Trailing blanks are valid JSON, so the size alone is the reason for showing no version.
    install(QStringLiteral("oversized"), "{\"contentVersion\":\"2.0\"}" + QByteArray(1048576, ' '));
    // The link leads to a good pack, so a version shown for it would mean that the link had been
    // followed.
    QVERIFY(QFile::link(dlcFolder() + QStringLiteral("/good"), dlcFolder() + QStringLiteral("/linked")));

    signIn();
    // The id with dots also resolves to the good pack on disk. It must be refused for its form,
    // because the lookup would otherwise succeed with 2.0.
    loadCatalogue(catalogue({pack(1, "good"), pack(2, "linked"), pack(3, "../DLC/good"), pack(4, "oversized"),
                             pack(5, "missing"), QJsonValue("not an object")}));
    QStringList versions;
    for (const QVariant &item : m_service->items())
        versions << item.toMap().value("localVersion").toString();
    // There are six versions for six entries: even the entry that is no object keeps its place, so
    // positions in the list match the reply.
    QCOMPARE(versions, (QStringList{"2.0", "", "", "", "", ""}));
    QCOMPARE(m_service->items().first().toMap().value("title").toString(), QStringLiteral("新手变电站合集"));
}

void tst_DlcStore::purchaseRefusesAPriceThatIsNoWholeAmount_data()
{
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing is sent
    QTest::newRow("whole") << QVariant(300) << QByteArray("300");
    // JSON numbers arrive as real numbers, so 300.0 has to be accepted and sent as the whole
    // number 300.
    QTest::newRow("whole as a real number") << QVariant(300.0) << QByteArray("300");
    // A price with decimals is not made into another price.
    QTest::newRow("a fraction") << QVariant(12.5) << QByteArray();
    // This value has no fraction but fits no 64-bit integer, so a check for whole numbers alone
    // would not stop it.
    QTest::newRow("1e300") << QVariant(1e300) << QByteArray();
    QTest::newRow("negative") << QVariant(-1) << QByteArray();
    // A price given as text is refused even when it consists of digits. Pack ids differ:
    // packIdReachesThePathAsSent accepts the text 12.
    QTest::newRow("text") << QVariant(QStringLiteral("300")) << QByteArray();
}

void tst_DlcStore::purchaseRefusesAPriceThatIsNoWholeAmount()
{
    QFETCH(QVariant, amount);
    QFETCH(QByteArray, sent);
    signIn();
    // A working reply is queued for the refused rows as well, so a price that slipped through
    // would produce a real order and fail the checks below.
    m_server.enqueueResponse("POST", OrdersPath, ok(order("pending", "DLC7788", "https://127.0.0.1/pay")));
    m_service->purchase(11, QStringLiteral("gold"), amount, QString(64, 'c'));
    QVERIFY(waitIdle());
    if (sent.isEmpty()) {
        QCOMPARE(m_server.requestCount(OrdersPath), 0);
        QCOMPARE(m_service->message(), QStringLiteral("价格或授权状态已变化，请刷新详情后重新确认"));
        // The price is checked before the idempotency slot is filled, so a refused purchase leaves
        // no key behind.
        QVERIFY(!QSettings().contains(QStringLiteral("dlc/request/42/key")));
        return;
    }
    QCOMPARE(m_server.requestCount(OrdersPath), 1);
    // The digits must follow the colon directly, which shows that the amount is sent as a number;
    // as text it would begin with a quote.
    QVERIFY(m_server.requests(OrdersPath).first().body.contains("\"expectedAmount\":" + sent));
}

void tst_DlcStore::packIdReachesThePathAsSent_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QString>("pathId"); // empty: nothing is sent
    // The page hands over the selected pack's id as the catalogue sent it.
    QTest::newRow("11") << QVariant(11) << "11";
    // 4294967297 is 2 to the power of 32, plus 1. Cut down to 32 bits it would become 1 and order
    // a different pack.
    QTest::newRow("beyond 32 bits") << QVariant(4294967297.0) << "4294967297";
    // 9007199254740991 is 2 to the power of 53, minus 1. Above it a double can no longer tell
    // neighbouring whole numbers apart, so an id could silently turn into another.
    QTest::newRow("largest exact id") << QVariant(9007199254740991.0) << "9007199254740991";
    QTest::newRow("digits as text") << QVariant(QStringLiteral("12")) << "12";
    QTest::newRow("a fraction") << QVariant(11.5) << "";
    QTest::newRow("0") << QVariant(0) << "";
    QTest::newRow("negative") << QVariant(-11) << "";
    QTest::newRow("1e300") << QVariant(1e300) << "";
}

void tst_DlcStore::packIdReachesThePathAsSent()
{
    QFETCH(QVariant, id);
    QFETCH(QString, pathId);
    signIn();
    const QString orders = FeatureBase + QStringLiteral("dlc/%1/orders").arg(pathId);
    const QString grant = FeatureBase + QStringLiteral("dlc/%1/download").arg(pathId);
    m_server.setResponse("POST", orders, ok(order("pending", "DLC7788", "https://127.0.0.1/pay")));
    // A refused grant ends the download after its first request, which is all that is needed to
    // see the path.
    m_server.setResponse("POST", grant, ScriptedResponse::status(404));
    const int before = m_server.requestCount();
    m_service->purchase(id, QStringLiteral("free"), 0, QString(64, 'c'));
    // A refused id leaves the store idle and this returns at once. An accepted purchase has to
    // finish first, because a busy store ignores the download call.
    QVERIFY(waitIdle());
    m_service->download(id);
    QVERIFY(waitIdle());
    if (pathId.isEmpty()) {
        QCOMPARE(m_server.requestCount(), before);
        return;
    }
    QCOMPARE(m_server.requestCount(orders), 1);
    QCOMPARE(m_server.requestCount(grant), 1);
    // One order and one grant and nothing else: a pending order does not cause the catalogue to be
    // read again.
    QCOMPARE(m_server.requestCount(), before + 2);
}

void tst_DlcStore::purchaseKeepsOneKeyPerPurchase()
{
    signIn();
    // A gateway timeout leaves open whether the platform created the order. The client must
    // therefore repeat the purchase under the same key, or the player could pay twice.
    m_server.setResponse("POST", OrdersPath, ScriptedResponse::status(504));
    // Makes one purchase and returns the key it was sent with. It returns a fixed text instead
    // when the store did not start, did not finish, or did not send exactly one more order.
    const auto buy = [this](const QString &method) {
        const int before = m_server.requestCount(OrdersPath);
        m_service->purchase(11, method, 680, QString(64, 'c'));
        // The message is checked before waiting, because the result replaces it as soon as the
        // reply arrives.
        if (m_service->message() != QStringLiteral("正在创建 DLC 订单…") || !waitIdle()
            || m_server.requestCount(OrdersPath) != before + 1)
            return QByteArray("order not sent");
        return m_server.requests(OrdersPath).last().header("idempotency-key");
    };
    const QByteArray first = buy(QStringLiteral("gold"));
    // A UUID without braces: 32 hexadecimal digits and 4 dashes make 36 characters.
    QVERIFY(QRegularExpression(QStringLiteral("\\A[0-9a-f-]{36}\\z")).match(QString::fromLatin1(first)).hasMatch());
    const RecordedRequest post = m_server.requests(OrdersPath).last();
    QCOMPARE(post.jsonBody(),
             (QJsonObject{{"method", "gold"}, {"expectedAmount", 680}, {"manifestHash", QString(64, 'c')}}));
    QVERIFY(post.header("content-type").startsWith("application/json"));
    QCOMPARE(buy(QStringLiteral("gold")), first);

    // After a restart the same purchase still reaches the platform as one order.
    m_service = std::make_unique<DlcStoreService>();
    // The new service has to take the key from the settings, as nothing in memory survived.
    signIn();
    QCOMPARE(buy(QStringLiteral("gold")), first);

    // There is a single slot for the last purchase. Gold gets a first key, alipay replaces it with
    // a second, and going back to gold gives a third instead of the first.
    const QByteArray other = buy(QStringLiteral("alipay"));
    QVERIFY(other != first);
    const QByteArray current = buy(QStringLiteral("gold"));
    // The failure text of buy has 14 characters, so the length check keeps it from passing as a
    // new key.
    QCOMPARE(current.size(), 36);
    QVERIFY(current != first);

    // A paid order keeps the slot; a cancelled one frees it.
    m_server.setResponse("POST", OrdersPath, ok(order("paid")));
    m_server.setResponse("GET", CataloguePath, ok(catalogue({})));
    QCOMPARE(buy(QStringLiteral("gold")), current);
    // A paid order starts a new catalogue read, and a purchase made while that is running would be
    // ignored.
    QVERIFY(waitIdle());
    QCOMPARE(buy(QStringLiteral("gold")), current);
    m_server.setResponse("POST", OrdersPath, ok(order("cancelled")));
    // The cancelled order is itself still sent under the old key. The slot is freed by its reply,
    // so the purchase after it is the first to get a new key.
    QCOMPARE(buy(QStringLiteral("gold")), current);
    QVERIFY(buy(QStringLiteral("gold")) != current);
}

void tst_DlcStore::orderStates_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("pendingOrder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("completed");

    const QString pay = QStringLiteral("请前往收银台付款，完成后点击查询订单；不要重复支付");
    // The text is the catalogue's, because a completed order reloads the list and that result is
    // the last message.
    QTest::newRow("paid") << order("paid") << "" << QStringLiteral("DLC 商城已更新") << true;
    QTest::newRow("owned") << order("owned") << "" << QStringLiteral("DLC 商城已更新") << true;
    QTest::newRow("cancelled") << order("cancelled") << "" << QStringLiteral("订单已关闭或退款，未增加授权") << false;
    QTest::newRow("refunded") << order("refunded") << "" << QStringLiteral("订单已关闭或退款，未增加授权") << false;
    QTest::newRow("waiting") << order("pending") << "DLC0001" << pay << false;
    // A reply without a status counts as an order that still waits for payment, so its number is
    // kept.
    QTest::newRow("no status") << QJsonObject{{"orderNo", "DLC0002"}} << "DLC0002" << pay << false;
    // Without a number there is nothing to query later, so no pending order is kept, although the
    // player is still sent to pay.
    QTest::newRow("no order number") << order("created", QString()) << "" << pay << false;
    // The number becomes part of a request path. One that contains slashes and dots is dropped,
    // while the rest of the reply is treated as usual.
    QTest::newRow("order number that climbs") << order("pending", "../../user") << "" << pay << false;
}

void tst_DlcStore::orderStates()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, pendingOrder);
    QFETCH(QString, message);
    QFETCH(bool, completed);
    signIn();
    QSignalSpy purchased(m_service.get(), &DlcStoreService::purchaseCompleted);
    m_server.enqueueResponse("POST", OrdersPath, ok(reply));
    // Queued for every row, so a catalogue read that should not happen would be answered and
    // counted.
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({pack(11, "starter-pack")})));
    m_service->purchase(11, QStringLiteral("wechat"), 2800, QString(64, 'c'));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->pendingOrder(), pendingOrder);
    QCOMPARE(m_service->message(), message);
    QCOMPARE(purchased.count(), completed ? 1 : 0);
    // The catalogue is read again after a completed order only.
    QCOMPARE(m_server.requestCount(CataloguePath), completed ? 1 : 0);
    QSettings settings;
    // The settings must agree with pendingOrder(), since the next start restores the order from
    // there.
    QCOMPARE(settings.value("dlc/pending/42").toString(), pendingOrder);
    // The key goes when the order was cancelled or refunded. A missing status gives an empty text
    // here, which does not match, so the key is expected to stay.
    QCOMPARE(settings.contains("dlc/request/42/key"),
             !reply.value("status").toString().contains(QRegularExpression("cancelled|refunded")));
}

void tst_DlcStore::pendingOrderFollowsTheUser()
{
    signIn();
    m_server.enqueueResponse("POST", OrdersPath, ok(order("pending", "DLC7788", "https://127.0.0.1/pay")));
    m_service->purchase(11, QStringLiteral("alipay"), 2800, QString(64, 'c'));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->pendingOrder(), QStringLiteral("DLC7788"));

    // A restart brings it back, without the checkout link.
    ScopedFakeShell shell;
    m_service = std::make_unique<DlcStoreService>();
    signIn();
    QCOMPARE(m_service->pendingOrder(), QStringLiteral("DLC7788"));
    m_service->openPayment();
    QCOMPARE(m_service->message(), QStringLiteral("请先查询订单，获取有效的收银台链接"));
    QCOMPARE(shell.shell.calls().size(), 0);

    // Another player sees only his own.
    m_service->reset();
    signIn(QStringLiteral("43"));
    QCOMPARE(m_service->pendingOrder(), QString());
    m_service->checkOrder();
    // The one request is the earlier purchase: without a pending order checkOrder sends nothing.
    QCOMPARE(m_server.requestCount(), 1);
    // This time the user changes without a reset in between, and player 42 still gets his own
    // order back.
    signIn(QStringLiteral("42"));
    QCOMPARE(m_service->pendingOrder(), QStringLiteral("DLC7788"));

    // A stored order number that would change the request path is not used.
    QSettings().setValue("dlc/pending/44", "../../tarsenn/api/user_delete");
    signIn(QStringLiteral("44"));
    QCOMPARE(m_service->pendingOrder(), QString());
}

// A slash would split a settings key into groups, so ids are percent-escaped. The percent sign is
// escaped too: 42/key becomes 42%2Fkey, and the id 42%2Fkey becomes 42%252Fkey, so the two cannot
// meet. Dots stay as they are, since without a slash they lead nowhere.
void tst_DlcStore::opaqueUserIdsKeepTheirOwnKeys_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("keyPart");
    QTest::newRow("letters") << "u-42a" << "u-42a";
    QTest::newRow("a slash naming another player's group") << "42/key" << "42%2Fkey";
    QTest::newRow("climbing out of the group") << "42/../../credentials/blob" << "42%2F..%2F..%2Fcredentials%2Fblob";
    QTest::newRow("a backslash") << "42\\key" << "42%5Ckey";
    QTest::newRow("what another id escapes to") << "42%2Fkey" << "42%252Fkey";
    QTest::newRow("non-ASCII") << QStringLiteral("玩家42") << "%E7%8E%A9%E5%AE%B642";
}

void tst_DlcStore::opaqueUserIdsKeepTheirOwnKeys()
{
    QFETCH(QString, userId);
    QFETCH(QString, keyPart);
    signIn(userId);
    m_server.enqueueResponse("POST", OrdersPath, ok(order("pending", "DLC7788", "https://127.0.0.1/pay")));
    m_service->purchase(11, QStringLiteral("alipay"), 2800, QString(64, 'c'));
    QVERIFY(waitIdle());
    QCOMPARE(m_service->pendingOrder(), QStringLiteral("DLC7788"));
    // The platform hears the id as it is.
    QCOMPARE(m_server.requests(OrdersPath).first().query.queryItemValue("launcherUserId", QUrl::FullyDecoded), userId);

    // Every key the store wrote sits in the id's own escaped place.
    QStringList keys = QSettings().allKeys();
    // QSettings promises no order that the expected list could rely on.
    keys.sort();
    QCOMPARE(keys, QStringList({"dlc/pending/" + keyPart, "dlc/request/" + keyPart + "/fingerprint",
                                "dlc/request/" + keyPart + "/key"}));

    // The next session of the same id finds its order; other players do not.
    m_service = std::make_unique<DlcStoreService>();
    signIn(userId);
    QCOMPARE(m_service->pendingOrder(), QStringLiteral("DLC7788"));
    // These are the ids most likely to collide: the beginning of the tested id, and a player whose
    // plain id looks like its escaped form.
    for (const QString &other : {QStringLiteral("42"), QStringLiteral("u"), QString(keyPart)}) {
        // For an id that needs no escaping, keyPart is the same player, who of course finds the
        // order.
        if (other == userId)
            continue;
        m_service->reset();
        signIn(other);
        QCOMPARE(m_service->pendingOrder(), QString());
    }
}

void tst_DlcStore::orderNumberStaysOnePathSegment()
{
    signIn();
    // The number holds a blank and a plus sign, which form-style encoding would confuse with each
    // other.
    m_server.enqueueResponse("POST", OrdersPath, ok(order("pending", "DLC 01+x")));
    m_service->purchase(11, QStringLiteral("alipay"), 2800, QString(64, 'c'));
    QVERIFY(waitIdle());
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    const QString message = m_service->message();
    // A reply for the whole prefix answers the query however its number was encoded, so a wrong
    // path shows up in the comparison below and not as a missing reply.
    m_server.setPrefixResponse("GET", FeatureBase + "dlc/orders/", ok(order("paid", "DLC 01+x")));
    m_server.setResponse("GET", CataloguePath, ok(catalogue({})));
    m_service->checkOrder();
    QVERIFY(m_service->busy());
    // A query keeps the current text and announces just the busy state, so the payment hint stays
    // readable while it runs.
    QCOMPARE(m_service->message(), message);
    QCOMPARE(changed.count(), 1);
    QVERIFY(waitIdle());
    // Request 0 is the purchase and request 1 the order query; the catalogue read caused by the
    // paid order follows later.
    const RecordedRequest query = m_server.requests().at(1);
    QCOMPARE(query.method, QByteArray("GET"));
    QCOMPARE(query.path, FeatureBase + QStringLiteral("dlc/orders/DLC 01+x"));
    QCOMPARE(query.query.queryItemValue("launcherUserId"), QStringLiteral("42"));
    QCOMPARE(m_service->pendingOrder(), QString());
    QCOMPARE(QSettings().value("dlc/pending/42").toString(), QString());
}

void tst_DlcStore::openPayment_data()
{
    QTest::addColumn<QString>("checkoutUrl");
    QTest::addColumn<bool>("opens");
    // The page must be https on the host of the session. This address names no port, and it still
    // opens, whereas the package address in grantRefused has to match the port as well.
    QTest::newRow("platform page") << "https://127.0.0.1/dlc-checkout/?order=DLC1" << true;
    QTest::newRow("http") << "http://127.0.0.1/dlc-checkout/" << false;
    QTest::newRow("other host") << "https://pay.example/dlc-checkout/" << false;
    QTest::newRow("user name") << "https://x@127.0.0.1/dlc-checkout/" << false;
    QTest::newRow("none") << "" << false;
}

void tst_DlcStore::openPayment()
{
    QFETCH(QString, checkoutUrl);
    QFETCH(bool, opens);
    ScopedFakeShell shell;
    signIn();
    m_server.enqueueResponse("POST", OrdersPath, ok(order("pending", "DLC1", checkoutUrl)));
    m_service->purchase(11, QStringLiteral("alipay"), 2800, QString(64, 'c'));
    QVERIFY(waitIdle());
    m_service->openPayment();
    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    QCOMPARE(calls.size(), opens ? 1 : 0);
    // The whole address is compared, so its query with the order number must reach the browser
    // unchanged.
    if (opens)
        QCOMPARE(calls.first().url, QUrl(checkoutUrl));
    else
        QCOMPARE(m_service->message(), QStringLiteral("请先查询订单，获取有效的收银台链接"));
}

void tst_DlcStore::downloadInstallsThePack()
{
    installOldVersion();
    signIn();
    loadCatalogue(catalogue({pack(11, "starter-pack"), pack(12, "other")}));
    QCOMPARE(m_service->items().first().toMap().value("localVersion").toString(), QStringLiteral("1.0.0"));

    // The fixture builds a package together with a grant that fits it. The address is added
    // afterwards because it depends on the port of the running server.
    const DlcPackageFixture::Built built = DlcPackageFixture().build();
    QJsonObject grant = built.grant;
    grant.insert("packageUrl", packageUrl());
    scriptDownload(grant, ScriptedResponse::bytes(built.zip, "application/zip"));
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    m_service->download(11);
    // Read before the event loop runs, so this is the first stage: the grant is asked for before
    // any package byte is fetched.
    QCOMPARE(m_service->message(), QStringLiteral("正在验证 DLC 下载授权…"));
    QCOMPARE(m_service->progress(), 0);
    QVERIFY(waitIdle());

    QCOMPARE(m_service->message(), QStringLiteral("DLC 安装完成，可在游戏中体验"));
    QCOMPARE(m_service->progress(), 100);
    QCOMPARE(m_service->items().first().toMap().value("localVersion").toString(), QStringLiteral("1.2.0"));
    // The new version must appear at the installed pack alone; its neighbour in the list still has
    // none.
    QCOMPARE(m_service->items().at(1).toMap().value("localVersion").toString(), QString());
    QVERIFY(QFileInfo(dlcFolder() + QStringLiteral("/starter-pack/maps/grid.txt")).isFile());
    QCOMPARE(temporaryPackages(), QStringList());
    // No new catalogue request was needed.
    QCOMPARE(m_server.requestCount(CataloguePath), 1);

    const RecordedRequest grantRequest = m_server.requests(GrantPath).first();
    QCOMPARE(grantRequest.method, QByteArray("POST"));
    QCOMPARE(grantRequest.body, QByteArray("{}"));
    const RecordedRequest packageRequest = m_server.requests(PackagePath).first();
    // The session token travels with the package request. A package address on another server
    // would hand the token to that server, which is why grantRefused insists on the session's own.
    QCOMPARE(packageRequest.header("authorization"), QByteArray("Bearer session-token"));
    // Grant, progress, install and result were all announced.
    QVERIFY(changed.count() >= 4);
}

void tst_DlcStore::grantRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QJsonValue>("size");
    // grantRefused replaces this word with the real package address and fills %1 with the server's
    // port. The rows about the address use a valid size of 100, so the address alone decides.
    const QString good = QStringLiteral("GOOD");
    QTest::newRow("http") << "http://127.0.0.1:%1" + PackagePath << QJsonValue(100);
    QTest::newRow("other host") << "https://localhost:%1" + PackagePath << QJsonValue(100);
    QTest::newRow("other port") << "https://127.0.0.1:1" + PackagePath << QJsonValue(100);
    QTest::newRow("user information") << "https://u:p@127.0.0.1:%1" + PackagePath << QJsonValue(100);
    QTest::newRow("outside the dlc folder") << "https://127.0.0.1:%1/wp-json/calder/v1/mods/a.zip" << QJsonValue(100);
    // The text begins with the dlc folder, but its dot segments lead out again, so comparing the
    // beginning of the raw address is not enough.
    QTest::newRow("climbs out") << "https://127.0.0.1:%1/wp-json/calder/v1/dlc/../../tarsenn/api/x" << QJsonValue(100);
    QTest::newRow("size zero") << good << QJsonValue(0);
    QTest::newRow("size negative") << good << QJsonValue(-1);
    QTest::newRow("size missing") << good << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("size as text") << good << QJsonValue("100");
    // 2 GiB is 2147483648 bytes, and this is one byte more. It also exceeds a signed 32-bit
    // number, so the size has to be compared in a wider type.
    QTest::newRow("size over 2 GiB") << good << QJsonValue(2147483649.0);
}

void tst_DlcStore::grantRefused()
{
    QFETCH(QString, url);
    QFETCH(QJsonValue, size);
    signIn();
    QJsonObject grant = DlcPackageFixture().build().grant;
    grant.insert("packageUrl", url == QLatin1String("GOOD")   ? packageUrl()
                               : url.contains(QLatin1String("%1")) ? url.arg(m_server.port())
                                                                  : url);
    // An undefined size stands for a grant that lacks the field.
    if (size.isUndefined())
        grant.remove("packageSize");
    else
        grant.insert("packageSize", size);
    m_server.enqueueResponse("POST", GrantPath, ok(grant));
    // Every GET path is answered, so a package request to a wrong address on this server would be
    // served and counted.
    m_server.setPrefixResponse("GET", "/", ScriptedResponse::bytes("zip"));
    m_service->download(11);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), QStringLiteral("DLC 下载地址或大小无效"));
    // The single request is the grant itself: the address and size are judged before anything is
    // downloaded.
    QCOMPARE(m_server.requestCount(), 1);
}

void tst_DlcStore::downloadFailures_data()
{
    QTest::addColumn<ScriptedResponse>("package");
    QTest::addColumn<qint64>("announced"); // 0: the fixture's own size
    QTest::addColumn<QString>("message");
    const QByteArray zip = DlcPackageFixture().build().zip;
    const QString failed = QStringLiteral("DLC 下载失败或已取消，原安装未改变");
    // The grant announces the exact size of the zip, so a body longer or shorter by a single byte
    // is enough to fail.
    QTest::newRow("one byte more than announced") << ScriptedResponse::bytes(zip + "x", "application/zip")
                                                  << qint64(0) << failed;
    QTest::newRow("one byte less than announced") << ScriptedResponse::bytes(zip.chopped(1), "application/zip")
                                                  << qint64(0) << failed;
    // The body is complete and correct, so the status 206 alone makes this fail.
    QTest::newRow("partial content") << ScriptedResponse::bytes(zip, "application/zip", 206) << qint64(0) << failed;
    QTest::newRow("redirect") << ScriptedResponse::redirect("/elsewhere.zip") << qint64(0) << failed;
    QTest::newRow("not found") << ScriptedResponse::json(QJsonObject{{"code", 404}}, 404) << qint64(0) << failed;
    QTest::newRow("connection cut") << ScriptedResponse::bytes(zip, "application/zip").withAbortAfter(100)
                                    << qint64(0) << failed;
    QTest::newRow("error page with 200") << ScriptedResponse::htmlErrorPage() << qint64(0) << failed;
    QTest::newRow("endless body") << HostileServer::endless(zip) << qint64(0) << failed;
    // The first bytes come after the network's progress report is due: the
    // report of the same bytes that ended the download changes nothing after.
    QTest::newRow("endless body after a pause") << HostileServer::endless(zip).withDelay(200) << qint64(0) << failed;
    QTest::newRow("one byte more after a pause")
        << ScriptedResponse::bytes(zip + "x", "application/zip").withDelay(200) << qint64(0) << failed;
    // Slow servers: a larger announced package, so that the guard and not
    // the end of the body decides.
    const QByteArray large(64 * 1024, 'z');
    QTest::newRow("drip") << HostileServer::drip(large) << qint64(large.size())
                          << QStringLiteral("DLC 下载失败：%1，原安装未改变").arg(HostileServer::kTooSlowText);
    QTest::newRow("stall") << HostileServer::stall(large) << qint64(large.size())
                           << QStringLiteral("DLC 下载失败：%1，原安装未改变").arg(HostileServer::kTooSlowText);
    QTest::newRow("steady past the deadline")
        << HostileServer::pastDeadline(large) << qint64(large.size())
        << QStringLiteral("DLC 下载失败：%1，原安装未改变").arg(HostileServer::kDeadlineText);
}

void tst_DlcStore::downloadFailures()
{
    QFETCH(ScriptedResponse, package);
    QFETCH(qint64, announced);
    installOldVersion();
    signIn();
    // The redirect target is a correct package. Following it would install 1.2.0, and the version
    // check below would notice.
    m_server.setResponse("GET", "/elsewhere.zip", ScriptedResponse::bytes(DlcPackageFixture().build().zip));
    QJsonObject grant = DlcPackageFixture().build().grant;
    grant.insert("packageUrl", packageUrl());
    if (announced > 0)
        grant.insert("packageSize", announced);
    scriptDownload(grant, package);
    QFETCH(QString, message);
    // The expected message tells which limit to shorten. The guard needs a name so that it lives
    // until the download has ended; an unnamed temporary would be gone before it starts.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(message));
    m_service->download(11);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), message);
    QCOMPARE(installedDlcVersion(m_game, QStringLiteral("starter-pack")), QStringLiteral("1.0.0"));
    QCOMPARE(temporaryPackages(), QStringList());
    QCOMPARE(m_server.requestCount("/elsewhere.zip"), 0);
}

void tst_DlcStore::preconditionRefuses()
{
    installOldVersion();
    signIn();
    m_refusal = QStringLiteral("请先退出游戏，再安装 DLC");
    m_service->download(11);
    // The refusal comes before the call returns and without a request, so the player is not kept
    // waiting for a download that cannot be installed.
    QVERIFY(!m_service->busy());
    QCOMPARE(m_service->message(), m_refusal);
    QCOMPARE(m_server.requestCount(), 0);

    // The game starts installing while the package downloads: nothing is
    // installed and the download is thrown away.
    m_refusal.clear();
    const DlcPackageFixture::Built built = DlcPackageFixture().build();
    QJsonObject grant = built.grant;
    grant.insert("packageUrl", packageUrl());
    m_server.enqueueResponse("POST", GrantPath, ok(grant));
    // The refusal appears when the package is requested, after the check at the start has passed.
    // The precondition therefore has to be asked a second time, between download and install.
    m_server.setHandler("GET", PackagePath, [this, zip = built.zip](const RecordedRequest &) {
        m_refusal = QStringLiteral("请等待游戏安装或更新完成");
        return ScriptedResponse::bytes(zip, "application/zip");
    });
    m_service->download(11);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), QStringLiteral("请等待游戏安装或更新完成"));
    QCOMPARE(installedDlcVersion(m_game, QStringLiteral("starter-pack")), QStringLiteral("1.0.0"));
    QCOMPARE(temporaryPackages(), QStringList());

    // Without a precondition nothing is installed at all.
    DlcStoreService unprepared;
    unprepared.setSession(QStringLiteral("42"), sessionRequest(m_server, QStringLiteral("42")), m_game);
    // The session is valid and no refusal was given, so the missing precondition is the sole
    // reason. A caller that forgets to set one gets no install at all.
    unprepared.download(11);
    QCOMPARE(unprepared.message(), QStringLiteral("安装服务未就绪"));
}

void tst_DlcStore::badPackageKeepsTheInstalledVersion()
{
    installOldVersion();
    signIn();
    const DlcPackageFixture::Built built = DlcPackageFixture().build();
    QJsonObject grant = built.grant;
    grant.insert("packageUrl", packageUrl());
    // The size still matches, so the download succeeds and the wrong hash is found by the install
    // step. The message is therefore the installer's and not the one for a failed download.
    grant.insert("packageHash", QString(64, 'e'));
    scriptDownload(grant, ScriptedResponse::bytes(built.zip, "application/zip"));
    m_service->download(11);
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), QStringLiteral("DLC ZIP 大小或哈希不匹配"));
    QCOMPARE(installedDlcVersion(m_game, QStringLiteral("starter-pack")), QStringLiteral("1.0.0"));
    QCOMPARE(temporaryPackages(), QStringList());
}

void tst_DlcStore::cancelDuringDownload()
{
    installOldVersion();
    signIn();
    const DlcPackageFixture::Built built = DlcPackageFixture().build();
    QJsonObject grant = built.grant;
    grant.insert("packageUrl", packageUrl());
    scriptDownload(grant, ScriptedResponse::bytes(built.zip, "application/zip").withDrip(64, 100));
    m_service->download(11);
    // Waiting for some progress makes sure that the cancel hits the package transfer and not the
    // grant request before it.
    QVERIFY(QTest::qWaitFor([this] { return m_service->progress() > 0; }, TestSupport::kEventWaitMs));
    QVERIFY(m_service->message().startsWith(QStringLiteral("正在下载 DLC：")));
    m_service->cancel();
    QVERIFY(waitIdle());
    QCOMPARE(m_service->message(), QStringLiteral("DLC 下载失败或已取消，原安装未改变"));
    QCOMPARE(installedDlcVersion(m_game, QStringLiteral("starter-pack")), QStringLiteral("1.0.0"));
    QCOMPARE(temporaryPackages(), QStringList());
}

void tst_DlcStore::signOutDuringInstallShowsNoResult()
{
    signIn();
    const DlcPackageFixture::Built built = DlcPackageFixture().build();
    QJsonObject grant = built.grant;
    grant.insert("packageUrl", packageUrl());
    scriptDownload(grant, ScriptedResponse::bytes(built.zip, "application/zip"));

    // The install waits at its commit until the test lets it go on.
    QSemaphore reached;
    QSemaphore proceed;
    // The install runs on a worker thread, so blocking in the hook stops the install while the
    // test goes on. The first semaphore reports that the commit was reached, the second holds it
    // there.
    DlcInstallTestHooks::setRenameHook([&](const QString &, const QString &) {
        reached.release();
        proceed.acquire();
        return true;
    });
    m_service->download(11);
    QVERIFY(QTest::qWaitFor([&] { return reached.available() > 0; }, TestSupport::kEventWaitMs));

    m_service->reset();
    // A running install is not abandoned at sign-out. The store stays busy until it ends, so no
    // second install can start beside it.
    QVERIFY(m_service->busy());
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    // Several permits at once, so that further renames of the same install do not block in the
    // hook.
    proceed.release(4);
    QVERIFY(waitIdle());
    // The worker ends before its queued completion reaches this thread.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, TestSupport::kEventWaitMs);
    // One more pass through the event loop gives a surplus signal the chance to arrive before the
    // count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
    // The install finished, but its result belongs to a player who has signed out, so no text is
    // shown.
    QCOMPARE(m_service->message(), QString());
    QCOMPARE(temporaryPackages(), QStringList());
}

void tst_DlcStore::staleRepliesAreDropped()
{
    signIn();
    m_server.enqueueResponse("GET", CataloguePath, ok(catalogue({pack(11, "a")}, 4)).withDelay(300));
    m_service->refresh();
    // The request must have reached the server before the reset, or there would be no late reply
    // to drop.
    QVERIFY(m_server.waitForRequests(1));
    QSignalSpy changed(m_service.get(), &DlcStoreService::changed);
    m_service->reset();
    // Unlike a running install, an open request does not keep the store busy after a reset.
    QVERIFY(!m_service->busy());
    drainServer();
    // The one signal is the reset's own; a reply that was still processed would add another.
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_service->items().isEmpty());
    QCOMPARE(m_service->message(), QString());

    // Another player signs in while the first one's order is answered.
    signIn(QStringLiteral("42"));
    QSignalSpy purchased(m_service.get(), &DlcStoreService::purchaseCompleted);
    m_server.enqueueResponse("POST", OrdersPath, ok(order("paid")).withDelay(300));
    m_service->purchase(11, QStringLiteral("gold"), 680, QString(64, 'c'));
    QVERIFY(m_server.waitForRequests(2));
    // No reset comes first: the change of session alone has to cut off the order of player 42.
    signIn(QStringLiteral("43"));
    drainServer();
    QCOMPARE(purchased.count(), 0);
    QVERIFY(!m_service->busy());
    QCOMPARE(m_service->message(), QString());
    QVERIFY(!QSettings().contains("dlc/pending/42"));
    // The one read dates from the start of the test. A paid order that was still processed would
    // have caused a second.
    QCOMPARE(m_server.requestCount(CataloguePath), 1);
}

// Creates the application object whose event loop the network code and the waiting helpers need.
// The moc file has to be included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(tst_DlcStore)
#include "tst_dlcstore.moc"
