// Getting a catalogue mod onto the machine against the fake platform server:
// the gates before anything is sent, the grant request, refused grants, the
// download with its progress, verification and install, and what an ended
// session leaves behind (nothing: no message, no temporary file).
#include "controller/utilities.h"
#include "platform/privatetemp.h"
#include "platform/sha256.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/hostileserver.h"
#include "tests/support/zipfixturebuilder.h"
#include "workshoptestsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Lets the type travel in a QVariant, which is how Qt Test stores the columns of a data table.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kListPath = QStringLiteral("/wp-json/calder/v1/mods");
// The catalogue id is part of the route, so a request for mod 8 goes elsewhere and can be counted
// apart from this one.
const QString kGrantPath = QStringLiteral("/wp-json/calder/v1/mods/7/download");
const QString kPackagePath = QStringLiteral("/files/grid.kstfmod");
// Shown when the install task starts. install() and signOutDuringInstall() use it as their cue, so
// it has to equal the controller's text exactly.
const QString kInstallingText = QStringLiteral("正在校验并安装 Mod…");

// The 200 KiB entry is stored uncompressed, because a run of one letter would deflate to almost
// nothing. The body then stays large enough to arrive in many parts when the server drips it.
// Several tests call this once for the grant and again for the served body, and rely on getting
// the same bytes both times.
QByteArray package()
{
    return ZipFixtureBuilder()
        .addFile("mod.manifest.json", R"({"modId":"grid.pack","displayName":"Grid pack","version":"1.2"})")
        .addFile("devices/a.device.json", QByteArray(200 * 1024, 'd'), ZipFixtureBuilder::Method::Stored)
        .build();
}

// The temporary packages this process left behind: each download has a file
// of its own.
QStringList leftoverPackages()
{
    // The process id in the pattern keeps the files of another launcher or a parallel test run out
    // of the result.
    return QDir(PrivateTemp::folder())
        .entryList({QStringLiteral("kestrafen_mod_%1_*.kstfmod.part").arg(QCoreApplication::applicationPid())},
                   QDir::Files | QDir::Hidden);
}

// Each value names the one condition that gates() takes away, or the id it uses instead of 7.
enum class Gate { SignedOut, GameMissing, UnknownId, ZeroId };

} // namespace

Q_DECLARE_METATYPE(Gate)

class tst_WorkshopInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void gates_data();
    void gates();
    void grantRequest_data();
    void grantRequest();
    void grantRefused_data();
    void grantRefused();
    void newAttemptClearsTheRecharge();
    void install_data();
    void install();
    void refusedPackageKeepsThePreviousInstall_data();
    void refusedPackageKeepsThePreviousInstall();
    void grantWithoutUsableDigestIsRefused_data();
    void grantWithoutUsableDigestIsRefused();
    void downloadFailure();
    void hostileServersEndTheDownload_data();
    void hostileServersEndTheDownload();
    void absurdPackageSizeIsRefusedBeforeDownloading();
    void downloadWithoutKnownSize();
    void busyWhileDownloading();
    void failedListReloadBesideAPaidPurchase_data();
    void failedListReloadBesideAPaidPurchase();
    void signOutDuringDownload();
    void signOutDuringInstall();
    void purchaseClickedTwiceAcrossARefreshSendsOneGrant();
    void grantKeyFollowsTheIntent_data();
    void grantKeyFollowsTheIntent();

private:
    // Signs in, installs the game and loads the list (mod 7 paid, mod 8 free).
    void prepare(LauncherController &c);
    // A grant for mod 7 pointing at the package route.
    QJsonObject grant(const QByteArray &bytes, const QJsonValue &goldSpent = 0) const;
    // The window shows the page again: the list reloads, now with a third mod.
    void reloadLongerList(LauncherController &c);
    // After a session ends the busy flag can be down while the download is still being stopped, so
    // the flag alone would end the wait too early. The result is false when the time runs out.
    bool waitIdle(LauncherController &c)
    {
        return QTest::qWaitFor(
            [&c] {
                return !c.workshopBusy() && !LauncherControllerProbe::workshopDownloadInFlight(c)
                    && !LauncherControllerProbe::workshopInstallRunning(c);
            },
            TestSupport::kEventWaitMs);
    }

    QTemporaryDir m_dir;
    // One server serves the whole class. init() resets its routes and its record of requests, so
    // counts start at zero in each row.
    FakePlatformServer m_server;
};

// The order matters: isolation comes before the first controller is made, and the address and
// certificate are taken from a server that already listens. Both variables are set for the
// process, so controllers created later find them.
void tst_WorkshopInstall::initTestCase()
{
    QVERIFY(m_dir.isValid());
    WorkshopTest::isolate(m_dir);
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_dir.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

// Clears what one row could hand to the next: settings, routes and request counts, the installed
// game with its mods, and temporary packages.
void tst_WorkshopInstall::init()
{
    ControllerTest::clearSettings();
    m_server.resetForTest();
    // A fallback for paths without a response of their own, so side requests of the controller get
    // an empty object.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
    // The usual list: mod 7 costs 30 gold, while mod 8 carries no price at all. prepare() relies
    // on there being two entries.
    const QJsonArray catalogue{
        QJsonObject{{"id", 7}, {"modId", "grid.pack"}, {"displayName", "Grid pack"}, {"version", "1.2"},
                    {"isFree", false}, {"priceGold", 30}},
        QJsonObject{{"id", 8}, {"modId", "free.mod"}, {"displayName", "Free mod"}, {"version", "0.1"}},
    };
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply(catalogue)));
    // This controller exists only to say where the game folder is, so that the install of the
    // previous row can be deleted.
    LauncherController probe(nullptr, nullptr, true);
    QDir(LauncherControllerProbe::gameDirectory(probe)).removeRecursively();
    // Files left by an earlier row would otherwise be blamed on the next one, since the tests
    // expect this list to be empty at their end.
    for (const QString &name : leftoverPackages())
        QFile::remove(PrivateTemp::folder() + QLatin1Char('/') + name);
}

// Leaves the controller idle and signed in, with the game installed and two mods listed, which are
// the conditions gates() then breaks one by one. It costs one list request, so tests that count
// those take the count afterwards. A test with its own catalogue must keep two entries or skip
// this helper.
void tst_WorkshopInstall::prepare(LauncherController &c)
{
    LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    QVERIFY(WorkshopTest::installGame(c));
    c.refreshWorkshop(QStringLiteral("all"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopItems().size(), 2);
}

// Hash and size are computed from the bytes passed in, so the grant fits a server that sends the
// same bytes. Tests that want a mismatch overwrite single members afterwards.
QJsonObject tst_WorkshopInstall::grant(const QByteArray &bytes, const QJsonValue &goldSpent) const
{
    QJsonObject data{{"packageUrl", m_server.url(kPackagePath).toString()},
                     {"modId", "grid.pack"},
                     {"version", "1.2"},
                     {"packageHash", "sha256:" + QString::fromLatin1(Sha256::hashHex(bytes))},
                     {"packageSizeBytes", bytes.size()},
                     {"formatVersion", 1},
                     {"releaseId", "rel-7"}};
    // An undefined value leaves the member out altogether, which is a different case from a charge
    // of 0.
    if (!goldSpent.isUndefined())
        data.insert("goldSpent", goldSpent);
    return QJsonObject{{"code", 0}, {"data", data}};
}

// The third mod is the sign that the new answer has been processed. Waiting for idle would not do,
// because a purchase whose grant is held back keeps the workshop busy the whole time.
void tst_WorkshopInstall::reloadLongerList(LauncherController &c)
{
    const QJsonArray catalogue{
        QJsonObject{{"id", 7}, {"modId", "grid.pack"}, {"displayName", "Grid pack"}, {"version", "1.2"},
                    {"isFree", false}, {"priceGold", 30}},
        QJsonObject{{"id", 8}, {"modId", "free.mod"}, {"displayName", "Free mod"}, {"version", "0.1"}},
        QJsonObject{{"id", 9}, {"modId", "new.mod"}, {"displayName", "New mod"}, {"version", "0.1"}},
    };
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply(catalogue)));
    c.refreshWorkshop(QStringLiteral("all"));
    QVERIFY(QTest::qWaitFor([&c] { return c.workshopItems().size() == 3; }, TestSupport::kEventWaitMs));
}

void tst_WorkshopInstall::gates_data()
{
    QTest::addColumn<Gate>("gate");
    QTest::addColumn<QString>("status");

    QTest::newRow("signed out") << Gate::SignedOut << "请先登录启动器账号";
    QTest::newRow("game not installed") << Gate::GameMissing << "请先下载并安装Kestrafen";
    QTest::newRow("id not in the list") << Gate::UnknownId << "这个本地 Mod 没有 Tarsenn 目录 ID，只能打开目录管理";
    // Id 0 gets the same answer as an id that is not listed: there is no catalogue entry to buy.
    QTest::newRow("id 0") << Gate::ZeroId << "这个本地 Mod 没有 Tarsenn 目录 ID，只能打开目录管理";
}

void tst_WorkshopInstall::gates()
{
    QFETCH(Gate, gate);
    QFETCH(QString, status);

    LauncherController c(nullptr, nullptr, true);
    // Everything needed for a purchase is in place at first, and the switch then removes one
    // thing, so the status names exactly that gate.
    prepare(c);
    int id = 7;
    switch (gate) {
    case Gate::SignedOut:
        LauncherControllerProbe::signOut(c);
        break;
    case Gate::GameMissing:
        WorkshopTest::removeGame(c);
        break;
    case Gate::UnknownId:
        id = 99;
        break;
    case Gate::ZeroId:
        id = 0;
        break;
    }
    c.installWorkshopMod(id, QStringLiteral("30"));
    // Checked straight after the call, without running the event loop: a gate answers at once.
    QCOMPARE(c.workshopStatus(), status);
    QCOMPARE(c.workshopOutcome(), status);
    QVERIFY(c.workshopOutcomeFailed());
    QVERIFY(!c.workshopBusy());
    // Nothing was asked: no request is open, none reached the server.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    // That one request is the list loaded by prepare().
    QCOMPARE(m_server.requests().size(), 1); // the list only
}

// Two columns use empty text as a marker: an empty price means that the argument is left out, and
// an empty "sent" means that the launcher itself refuses. The prices are text, since several of
// them would change on the way through a double.
void tst_WorkshopInstall::grantRequest_data()
{
    QTest::addColumn<QJsonValue>("listedPrice");
    QTest::addColumn<QString>("expectedPriceGold"); // empty: omitted
    QTest::addColumn<QByteArray>("sent");           // empty: nothing is sent

    QTest::newRow("price omitted: the item's") << QJsonValue(30) << QString() << QByteArray("30");
    // Zero is a price the caller stated, so it is sent as 0 and not replaced by the listed 30.
    QTest::newRow("explicit 0") << QJsonValue(30) << "0" << QByteArray("0");
    QTest::newRow("explicit price") << QJsonValue(30) << "45" << QByteArray("45");
    // A price keeps its decimals from the catalogue to the request.
    QTest::newRow("listed 12.5, omitted") << QJsonValue(12.5) << QString() << QByteArray("12.5");
    // A price listed as text is brought to its shortest form, so "12.50" goes out as the number
    // 12.5.
    QTest::newRow("listed as text 12.50, omitted") << QJsonValue("12.50") << QString() << QByteArray("12.5");
    QTest::newRow("explicit 12.5") << QJsonValue(12.5) << "12.5" << QByteArray("12.5");
    // Default formatting of such a small double gives 1e-06; the request has to carry plain
    // decimals.
    QTest::newRow("explicit 0.000001") << QJsonValue(1) << "0.000001" << QByteArray("0.000001");
    // Leading zeros and the trailing zero go: "007.50" becomes 7.5. JSON does not allow a number
    // that starts with 00.
    QTest::newRow("explicit with leading zeros") << QJsonValue(1) << "007.50" << QByteArray("7.5");
    // Twenty digits are more than a double can hold exactly and more than a signed 64-bit integer
    // can hold at all, so the digits have to be carried as text.
    QTest::newRow("explicit 20 digits") << QJsonValue(1) << "12345678901234567890"
                                        << QByteArray("12345678901234567890");
    QTest::newRow("explicit text that is no price") << QJsonValue(30) << "12,5" << QByteArray();
    QTest::newRow("explicit negative") << QJsonValue(30) << "-1" << QByteArray();
    // An exponent is valid in a JSON number but is not accepted as a price here.
    QTest::newRow("explicit exponent") << QJsonValue(30) << "1e3" << QByteArray();
}

void tst_WorkshopInstall::grantRequest()
{
    QFETCH(QJsonValue, listedPrice);
    QFETCH(QString, expectedPriceGold);
    QFETCH(QByteArray, sent);

    // A list of one mod with the row's price. prepare() expects two entries, so its steps are
    // repeated here without it.
    const QJsonArray catalogue{QJsonObject{{"id", 7}, {"modId", "grid.pack"}, {"displayName", "Grid pack"},
                                           {"version", "1.2"}, {"isFree", false}, {"priceGold", listedPrice}}};
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply(catalogue)));
    LauncherController c(nullptr, nullptr, true);
    LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("alice"), QStringLiteral("tok-1"));
    QVERIFY(WorkshopTest::installGame(c));
    c.refreshWorkshop(QStringLiteral("all"));
    QVERIFY(waitIdle(c));
    // A refusal with a code ends the attempt without a download, which leaves the controller free
    // for the second attempt below.
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(QJsonObject{{"code", 2}, {"message", "no"}}));
    // Calling by name with the id alone takes the method's default for the price, the same as a
    // caller who gives none.
    if (expectedPriceGold.isEmpty())
        QMetaObject::invokeMethod(&c, "installWorkshopMod", Q_ARG(int, 7));
    else
        c.installWorkshopMod(7, expectedPriceGold);
    if (sent.isEmpty()) {
        // Refused here: no price that is not an amount reaches the platform.
        QVERIFY(!c.workshopBusy());
        QCOMPARE(c.workshopStatus(), QStringLiteral("价格或授权状态已变化，请刷新详情后重新确认"));
        // The requests are counted too, because the status alone would not show that one had gone
        // out.
        QCOMPARE(m_server.requests(kGrantPath).size(), 0);
        return;
    }
    // The controller is busy as soon as the call returns, before any answer can have arrived.
    QVERIFY(c.workshopBusy());
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在获取 Grid pack 的下载授权…"));
    QVERIFY(waitIdle(c));
    // The second attempt asks for the same mod at the same price, so a different key cannot be
    // explained by a different purchase.
    c.installWorkshopMod(7, expectedPriceGold.isEmpty() ? QString::fromLatin1(sent) : expectedPriceGold);
    QVERIFY(waitIdle(c));

    const QList<RecordedRequest> grants = m_server.requests(kGrantPath);
    QCOMPARE(grants.size(), 2);
    const RecordedRequest &first = grants.first();
    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.query.queryItemValue("launcherUserId"), QStringLiteral("42"));
    // Compared as bytes: parsing the body would turn the price into a double and hide how it was
    // written.
    QCOMPARE(first.body, QByteArray("{\"expectedPriceGold\":") + sent + "}");
    QCOMPARE(first.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(first.header("Authorization"), QByteArray("Bearer tok-1"));
    // Lower-case hexadecimal digits in groups of 8-4-4-4-12 and no braces, although QUuid adds
    // those by default.
    static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    QVERIFY(uuid.match(QString::fromLatin1(first.header("Idempotency-Key"))).hasMatch());
    // Every attempt is its own purchase.
    QVERIFY(grants.last().header("Idempotency-Key") != first.header("Idempotency-Key"));
}

void tst_WorkshopInstall::grantRefused_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("status"); // "*" alone: any non-empty text other than the fallbacks
    QTest::addColumn<bool>("recharge");

    const QString https = QStringLiteral("https://127.0.0.1:1/x.kstfmod");
    // Code 1011 is what raises the recharge offer. The two rows after it show that neither a
    // message from the server nor an HTTP error status changes that.
    QTest::newRow("not enough gold") << ScriptedResponse::json(QJsonObject{{"code", 1011}})
                                     << "金币不足，可点击充值后重试" << true;
    // The server's text is trimmed and takes the place of the launcher's own.
    QTest::newRow("not enough gold, server text")
        << ScriptedResponse::json(QJsonObject{{"code", 1011}, {"message", " 余额不足 "}}) << "余额不足" << true;
    QTest::newRow("not enough gold with an error status")
        << ScriptedResponse::json(QJsonObject{{"code", 1011}}, 402) << "金币不足，可点击充值后重试" << true;
    // A missing code is not read as 0, so a reply without one is no grant even with HTTP 200.
    QTest::newRow("success without code") << ScriptedResponse::json(QJsonObject{{"data", QJsonObject{}}})
                                          << "Mod 下载授权获取失败" << false;
    // The message in the body is shown although the HTTP status is an error, so the body has to be
    // read in that case as well.
    QTest::newRow("refused with a message")
        << ScriptedResponse::json(QJsonObject{{"code", 409}, {"message", "价格已变化"}}, 409) << "价格已变化" << false;
    QTest::newRow("server error without body") << ScriptedResponse::status(500) << "*" << false;
    // The grant is well formed and its code is 0; only the scheme of the address is wrong.
    QTest::newRow("plain http package")
        << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"packageUrl", "http://127.0.0.1/x"}}}})
        << "服务器未返回有效的 Mod 下载地址" << false;
    QTest::newRow("no package address") << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{}}})
                                        << "服务器未返回有效的 Mod 下载地址" << false;
    QTest::newRow("package address as a number")
        << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"packageUrl", 5}}}})
        << "服务器未返回有效的 Mod 下载地址" << false;
    // A size that is there but is no size never counts as none.
    const auto withSize = [this](const QJsonValue &size) {
        // Starts from a complete, valid grant and changes the size alone, so no other check can be
        // the one that refuses.
        QJsonObject reply = grant(package());
        QJsonObject data = reply.value("data").toObject();
        data.insert("packageSizeBytes", size);
        reply.insert("data", data);
        return ScriptedResponse::json(reply);
    };
    QTest::newRow("size as words") << withSize("large") << "服务器返回的 Mod 包大小无效，已拒绝下载" << false;
    QTest::newRow("negative size") << withSize(-5) << "服务器返回的 Mod 包大小无效，已拒绝下载" << false;
    // Far beyond a 64-bit integer, so the range has to be checked while the value is still a
    // double. It counts as too large, not as malformed like the two rows above.
    QTest::newRow("size 1e300") << withSize(1e300) << "服务器返回的 Mod 包大小超出上限，已拒绝下载" << false;
}

void tst_WorkshopInstall::grantRefused()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, status);
    QFETCH(bool, recharge);

    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    m_server.setResponse("POST", kGrantPath, response);
    c.installWorkshopMod(7, QStringLiteral("30"));
    // Created after the click, so the change announced by the call itself is not counted.
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    QVERIFY(waitIdle(c));

    // For a bare server error the text depends on the network layer. The test asks only that there
    // is one and that it is not the general fallback.
    if (status == QLatin1String("*")) {
        QVERIFY(!c.workshopStatus().isEmpty());
        QVERIFY(c.workshopStatus() != QStringLiteral("Mod 下载授权获取失败"));
    } else {
        QCOMPARE(c.workshopStatus(), status);
    }
    QCOMPARE(c.workshopNeedsRecharge(), recharge);
    QCOMPARE(c.workshopOutcome(), c.workshopStatus());
    QVERIFY(c.workshopOutcomeFailed());
    QCOMPARE(c.workshopProgress(), 0);
    // The refusal announces one change, and raising the recharge offer adds a second. A further
    // signal would mean that the page is redrawn without need.
    QCOMPARE(changed.count(), recharge ? 2 : 1);
    QCOMPARE(m_server.requestCount(kPackagePath), 0);
    QCOMPARE(leftoverPackages(), QStringList());
}

void tst_WorkshopInstall::newAttemptClearsTheRecharge()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    // Queued responses are used in order: the first attempt raises the recharge offer and the
    // second is refused for another reason.
    m_server.enqueueResponse("POST", kGrantPath, ScriptedResponse::json(QJsonObject{{"code", 1011}}));
    m_server.enqueueResponse("POST", kGrantPath, ScriptedResponse::json(QJsonObject{{"code", 5}}).withDelay(200));
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QVERIFY(c.workshopNeedsRecharge());
    c.installWorkshopMod(7, QStringLiteral("30"));
    // Checked before the delayed second answer can arrive, so it is the new click that clears the
    // offer and not the reply.
    QVERIFY(!c.workshopNeedsRecharge());
    QVERIFY(waitIdle(c));
    QVERIFY(!c.workshopNeedsRecharge());
}

// The expected status covers how the charge is written: it is shown when gold was taken and left
// out for 0 or for a missing figure.
void tst_WorkshopInstall::install_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("goldSpent"); // undefined: the grant has no "goldSpent"
    QTest::addColumn<double>("sizeFraction");  // added to the announced package size
    QTest::addColumn<QString>("status");

    QTest::newRow("paid") << "Grid pack" << QJsonValue(30) << 0.0 << "已安装 Grid pack v1.2（已扣 30 金币）";
    QTest::newRow("nothing charged") << "Grid pack" << QJsonValue(0) << 0.0 << "已安装 Grid pack v1.2";
    QTest::newRow("no gold figure") << "Grid pack" << QJsonValue(QJsonValue::Undefined) << 0.0
                                    << "已安装 Grid pack v1.2";
    // The gold charged is an amount as the platform sent it.
    QTest::newRow("paid 12.5") << "Grid pack" << QJsonValue(12.5) << 0.0 << "已安装 Grid pack v1.2（已扣 12.5 金币）";
    // A charge sent as text is shown as it came, with its trailing zero; the number 12.5 in the
    // row above has none to show.
    QTest::newRow("paid as text") << "Grid pack" << QJsonValue("12.50") << 0.0
                                  << "已安装 Grid pack v1.2（已扣 12.50 金币）";
    // The sum is 0.30000000000000004 in binary floating point. Printing it with full precision
    // would show all of those digits.
    QTest::newRow("paid 0.1 + 0.2") << "Grid pack" << QJsonValue(0.1 + 0.2) << 0.0
                                    << "已安装 Grid pack v1.2（已扣 0.3 金币）";
    // The announced size is a number truncated toward zero.
    QTest::newRow("size with a fraction") << "Grid pack" << QJsonValue(30) << 0.75
                                          << "已安装 Grid pack v1.2（已扣 30 金币）";
    // The name is text, never a place for the figures.
    QTest::newRow("placeholders in the name") << "Grid %1%3 pack" << QJsonValue(30) << 0.0
                                              << "已安装 Grid %1%3 pack v1.2（已扣 30 金币）";
}

// Follows a purchase from the click to the reloaded list: the statuses in order, the progress, the
// outcome, the files on disk and the headers of the package request.
void tst_WorkshopInstall::install()
{
    QFETCH(QString, name);
    QFETCH(QJsonValue, goldSpent);
    QFETCH(double, sizeFraction);
    QFETCH(QString, status);

    // Keeps two entries, which prepare() checks, and gives mod 7 the name from the row.
    m_server.setResponse("GET", kListPath,
                         ScriptedResponse::json(WorkshopTest::catalogueReply(
                             {QJsonObject{{"id", 7}, {"modId", "grid.pack"}, {"displayName", name}, {"version", "1.2"}},
                              QJsonObject{{"id", 8}, {"displayName", "Free mod"}}})));
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    QJsonObject granted = grant(bytes, goldSpent);
    QJsonObject grantData = granted.value("data").toObject();
    // With a fraction of 0.75, a package of N bytes is announced as N + 0.75. Truncated it equals
    // the file; rounded up it would fail the size check.
    grantData.insert("packageSizeBytes", double(bytes.size()) + sizeFraction);
    granted.insert("data", grantData);
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(granted));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes));

    QStringList statuses;
    // Stays at -1 if the installing status never shows, so the later comparison with 100 also
    // fails in that case.
    int progressWhileInstalling = -1;
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        // Progress and other changes use the same signal, so repeats of one status are dropped.
        if (statuses.isEmpty() || statuses.last() != c.workshopStatus())
            statuses.append(c.workshopStatus());
        if (c.workshopStatus() == kInstallingText)
            progressWhileInstalling = c.workshopProgress();
    });
    const int listRequests = m_server.requestCount(kListPath);
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    // The install starts a reload of its own. The wait is for exactly one more list request and
    // for that reload to be over, since the last two statuses come from it.
    QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(kListPath) == listRequests + 1 && !c.workshopBusy(); }, TestSupport::kEventWaitMs));

    // The name is put in with a single arg() call, so placeholders inside it are left as they are.
    const QStringList expectedOrder{QStringLiteral("正在获取 %1 的下载授权…").arg(name), "正在下载 .kstfmod 包…", kInstallingText, status,
                                    "正在加载创意工坊…", "共 2 项 · 已安装 1 个"};
    qsizetype at = 0;
    for (const QString &expected : expectedOrder) {
        // Each search starts where the previous text was found, so the order is checked while
        // other statuses, such as download progress, may stand in between.
        at = statuses.indexOf(expected, at);
        QVERIFY2(at >= 0, qPrintable(expected + " in " + statuses.join(" | ")));
    }
    // The last progress report has to show the full size on both sides.
    QVERIFY(statuses.contains(QStringLiteral("正在下载 %1 / %1").arg(formatByteSize(bytes.size()))));
    QCOMPARE(progressWhileInstalling, 100);
    // The bar returns to 0 once the work is over; the 100 was only there while installing.
    QCOMPARE(c.workshopProgress(), 0);
    // The install's outcome outlasts the list it reloaded.
    QCOMPARE(c.workshopOutcome(), status);
    QVERIFY(!c.workshopOutcomeFailed());

    const QVariantMap item = c.workshopItems().first().toMap();
    QCOMPARE(item.value("id").toInt(), 7);
    QVERIFY(item.value("installed").toBool());
    QCOMPARE(item.value("localVersion").toString(), QStringLiteral("1.2"));
    QCOMPARE(item.value("primaryText").toString(), QStringLiteral("重新下载"));
    // The nested file proves that the folders inside the package were created.
    QVERIFY(QFileInfo(c.modsDirectory() + QStringLiteral("/grid.pack/devices/a.device.json")).isFile());
    QCOMPARE(leftoverPackages(), QStringList());

    // The package came without credentials.
    const RecordedRequest download = m_server.requests(kPackagePath).first();
    // The package address comes from the grant and may lead to another host, so the session's
    // token must not go with the request.
    QVERIFY(!download.hasHeader("Authorization"));
    QVERIFY(download.header("User-Agent").startsWith("Tarsenn/"));
}

void tst_WorkshopInstall::refusedPackageKeepsThePreviousInstall_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QString>("hashOverride"); // empty: the served bytes' digest
    QTest::addColumn<int>("sizeAdjustment");
    QTest::addColumn<QString>("status");

    const QByteArray good = package();
    QTest::newRow("digest differs") << good << QString(64, QLatin1Char('0')) << 0
                                    << "Mod 安装失败：Mod 包 SHA-256 校验失败，下载内容可能已损坏";
    // The grant announces 7 bytes more than are served, while the digest still matches the served
    // bytes.
    QTest::newRow("size differs") << good << QString() << 7 << "Mod 安装失败：Mod 包字节数与服务器授权不一致";
    // Size and digest are taken from these very bytes, so both checks pass and only the entry
    // "../../x" is left to refuse.
    QTest::newRow("unsafe entry")
        << ZipFixtureBuilder().addFile("mod.manifest.json", "{\"modId\":\"grid.pack\"}").addFile("../../x", "x").build()
        << QString() << 0 << "Mod 安装失败：压缩包包含不安全路径：../../x";
}

void tst_WorkshopInstall::refusedPackageKeepsThePreviousInstall()
{
    QFETCH(QByteArray, served);
    QFETCH(QString, hashOverride);
    QFETCH(int, sizeAdjustment);
    QFETCH(QString, status);

    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    // Catalogue id 7 marks the folder as this mod's earlier install, so the refusal cannot come
    // from the check against overwriting another mod.
    QVERIFY(WorkshopTest::writeInstalledMod(c.modsDirectory(), "grid.pack", {{"modId", "grid.pack"}, {"version", "1.0"}},
                                            {{"catalogId", 7}}));
    QVERIFY(WorkshopTest::writeFile(c.modsDirectory() + QStringLiteral("/grid.pack/old.txt"), "previous"));

    QJsonObject reply = grant(served);
    QJsonObject data = reply.value("data").toObject();
    // An empty override keeps the digest that grant() computed from the served bytes.
    if (!hashOverride.isEmpty())
        data.insert("packageHash", hashOverride);
    data.insert("packageSizeBytes", served.size() + sizeAdjustment);
    reply.insert("data", data);
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(reply));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(served));

    const int listRequests = m_server.requestCount(kListPath);
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopStatus(), status);
    // A failed install ends as a failed outcome, which the page shows as one.
    QCOMPARE(c.workshopOutcome(), status);
    QVERIFY(c.workshopOutcomeFailed());
    QCOMPARE(c.workshopProgress(), 0);
    // Hidden entries are included, so a staging or backup folder beside the mod would show.
    QCOMPARE(QDir(c.modsDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"grid.pack"});
    QFile old(c.modsDirectory() + QStringLiteral("/grid.pack/old.txt"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("previous"));
    QCOMPARE(leftoverPackages(), QStringList());
    // A failed install does not reload the list: no request is open, none
    // came after the package.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_server.requestCount(kListPath), listRequests);
}

// installModPackage itself accepts a hash it cannot use and simply skips the comparison. The
// launcher is stricter: without a usable digest in the grant it does not even start the download.
void tst_WorkshopInstall::grantWithoutUsableDigestIsRefused_data()
{
    QTest::addColumn<QJsonValue>("hash"); // undefined: no member
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("empty") << QJsonValue("");
    QTest::newRow("40 digits") << QJsonValue(QString(40, QLatin1Char('a')));
    QTest::newRow("not hexadecimal") << QJsonValue(QString(64, QLatin1Char('g')));
    // A number is not turned into text; it counts as no digest.
    QTest::newRow("a number") << QJsonValue(7);
}

void tst_WorkshopInstall::grantWithoutUsableDigestIsRefused()
{
    QFETCH(QJsonValue, hash);
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    // An earlier install has to be there for the folder check at the end to mean that it was left
    // alone.
    QVERIFY(WorkshopTest::writeInstalledMod(c.modsDirectory(), "grid.pack", {{"modId", "grid.pack"}, {"version", "1.0"}},
                                            {{"catalogId", 7}}));
    QJsonObject reply = grant(package());
    QJsonObject data = reply.value("data").toObject();
    // The member is removed first and put back only if the row has a value, so "absent" really
    // sends no member.
    data.remove("packageHash");
    if (!hash.isUndefined())
        data.insert("packageHash", hash);
    reply.insert("data", data);
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(reply));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package()));

    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopStatus(), QStringLiteral("服务器未返回有效的 Mod 包 SHA-256 校验值，已拒绝下载"));
    // No request for the package: the refusal comes before the download, not after it.
    QCOMPARE(m_server.requestCount(kPackagePath), 0);
    QCOMPARE(QDir(c.modsDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"grid.pack"});
    QCOMPARE(leftoverPackages(), QStringList());
}

// A 404 with a page as its body must end as a failed download. The page must not reach the
// installer, whose messages begin with another text.
void tst_WorkshopInstall::downloadFailure()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(package())));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::text("<html>gone</html>", 404));
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QVERIFY2(c.workshopStatus().startsWith(QStringLiteral("Mod 下载失败：")), qPrintable(c.workshopStatus()));
    // Some reason has to follow the prefix; its wording comes from the network layer and is not
    // fixed here.
    QVERIFY(c.workshopStatus().size() > QStringLiteral("Mod 下载失败：").size());
    QCOMPARE(c.workshopOutcome(), c.workshopStatus());
    QVERIFY(c.workshopOutcomeFailed());
    QCOMPARE(c.workshopProgress(), 0);
    QCOMPARE(leftoverPackages(), QStringList());
    QVERIFY(!QFileInfo::exists(c.modsDirectory() + QStringLiteral("/grid.pack")));
}

// The status column holds the beginning of the expected text. Rows with a normal grant misbehave
// on the package, the others on the grant itself, where no download prefix is expected.
void tst_WorkshopInstall::hostileServersEndTheDownload_data()
{
    QTest::addColumn<bool>("normalGrant"); // false: grantReply answers the grant
    QTest::addColumn<ScriptedResponse>("grantReply");
    QTest::addColumn<ScriptedResponse>("packageReply");
    QTest::addColumn<QString>("status");

    const QByteArray bytes = package();
    const QString failed = QStringLiteral("Mod 下载失败：");
    // Fills the grant column of rows that use the normal grant; the server never sends it.
    const ScriptedResponse unused = ScriptedResponse::status(500);
    QTest::newRow("drip") << true << unused << HostileServer::drip(bytes) << failed + HostileServer::kTooSlowText;
    QTest::newRow("stall") << true << unused << HostileServer::stall(bytes) << failed + HostileServer::kTooSlowText;
    // This body keeps coming at a steady pace, so a guard against slowness alone would not end it.
    // The overall deadline has to.
    QTest::newRow("steady past the deadline")
        << true << unused << HostileServer::pastDeadline(bytes) << failed + HostileServer::kDeadlineText;
    // With status 200 the page is downloaded like a package. It is caught by the comparison with
    // the granted size, hence the message of a failed install.
    QTest::newRow("error page with 200") << true << unused << ScriptedResponse::htmlErrorPage()
                                         << QStringLiteral("Mod 安装失败：Mod 包字节数与服务器授权不一致");
    // Only the prefix is expected, because the reason after it is not fixed by this table.
    QTest::newRow("redirect to plain http")
        << true << unused << ScriptedResponse::redirect("http://127.0.0.1:9/grid.kstfmod") << failed;
    // Cut at the size the grant announced, not written on to the disk's end.
    QTest::newRow("endless body") << true << unused << HostileServer::endless(bytes)
                                  << failed + QStringLiteral("服务器返回的数据超过 %1 字节上限，已中止").arg(bytes.size());
    // The first bytes come after the network's progress report is due: the
    // report of the same bytes that ended the download changes nothing after.
    QTest::newRow("endless body after a pause")
        << true << unused << HostileServer::endless(bytes).withDelay(200)
        << failed + QStringLiteral("服务器返回的数据超过 %1 字节上限，已中止").arg(bytes.size());
    // The body is 64 KiB of blanks, which JSON allows before a value, so no parse error can end it
    // early; the guard against slowness has to.
    QTest::newRow("grant dripped") << false << HostileServer::drip(QByteArray(64 * 1024, ' '), "application/json")
                                   << ScriptedResponse::bytes(bytes) << HostileServer::kTooSlowText;
    QTest::newRow("grant as an error page") << false << ScriptedResponse::htmlErrorPage() << ScriptedResponse::bytes(bytes)
                                            << QStringLiteral("Mod 下载授权获取失败");
}

void tst_WorkshopInstall::hostileServersEndTheDownload()
{
    QFETCH(bool, normalGrant);
    QFETCH(ScriptedResponse, grantReply);
    QFETCH(ScriptedResponse, packageReply);
    QFETCH(QString, status);
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    m_server.setResponse("POST", kGrantPath,
                         normalGrant ? ScriptedResponse::json(grant(package())) : grantReply);
    m_server.setResponse("GET", kPackagePath, packageReply);

    // Kept in a named local so that it lives until the test returns and covers both the grant and
    // the download. A temporary would be gone at the end of this line.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(status));
    qint64 largestFile = 0;
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        // Sampled on each change, because the file is deleted at the end and its size could not be
        // read then.
        largestFile = qMax(largestFile, QFileInfo(LauncherControllerProbe::workshopPackagePath(c)).size());
    });
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QVERIFY2(c.workshopStatus().startsWith(status), qPrintable(c.workshopStatus()));
    // Allows 4 MiB above the real package for data that was already in buffers. An endless body
    // written on without a limit would go past it.
    QVERIFY(largestFile <= package().size() + 4 * 1024 * 1024);
    QCOMPARE(c.workshopProgress(), 0);
    QCOMPARE(leftoverPackages(), QStringList());
    QVERIFY(!QFileInfo::exists(c.modsDirectory() + QStringLiteral("/grid.pack")));
}

void tst_WorkshopInstall::absurdPackageSizeIsRefusedBeforeDownloading()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    QJsonObject reply = grant(package());
    QJsonObject data = reply.value("data").toObject();
    // Unlike 1e300, this value fits a signed 64-bit integer, whose maximum is about 9.22e18. A
    // check for overflow would pass it, so a limit of its own has to refuse it.
    data.insert("packageSizeBytes", 9e18);
    reply.insert("data", data);
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(reply));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package()));
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopStatus(), QStringLiteral("服务器返回的 Mod 包大小超出上限，已拒绝下载"));
    QCOMPARE(m_server.requestCount(kPackagePath), 0);
    QCOMPARE(leftoverPackages(), QStringList());
}

void tst_WorkshopInstall::downloadWithoutKnownSize()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(bytes)));
    // Parts of 32 KiB every 20 ms make about seven parts of this package, enough for progress
    // reports along the way.
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes).withoutContentLength().withDrip(32 * 1024, 20));

    QStringList received;
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        if (c.workshopStatus().startsWith(QStringLiteral("已下载 "))) {
            received.append(c.workshopStatus());
            // The grant does give a size, but the bar follows the length the server announces;
            // without one it stays at 0 and only the received amount is shown.
            QCOMPARE(c.workshopProgress(), 0);
        }
    });
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    QVERIFY(!received.isEmpty());
    QVERIFY(QFileInfo(c.modsDirectory() + QStringLiteral("/grid.pack/mod.manifest.json")).isFile());
}

// Clicks and refreshes are tried in both phases, first while the grant is awaited and then while
// the package downloads. Neither may change anything the page shows.
void tst_WorkshopInstall::busyWhileDownloading()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    // The delay keeps the first phase open long enough for the second click.
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(bytes)).withDelay(200));
    // 16 KiB every 40 ms stretches the download over about half a second, so the checks in between
    // run while it is under way.
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes).withDrip(16 * 1024, 40));

    c.installWorkshopMod(7, QStringLiteral("30"));
    // Created after the first click, whose own change is therefore not counted.
    QSignalSpy changed(&c, &LauncherController::workshopChanged);
    // Waiting for the grant: a second purchase is ignored without a word.
    c.installWorkshopMod(8, QStringLiteral("0"));
    QCOMPARE(changed.count(), 0);

    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::workshopDownloadInFlight(c); }, TestSupport::kEventWaitMs));
    changed.clear();
    c.installWorkshopMod(8, QStringLiteral("0"));
    QCOMPARE(changed.count(), 0);
    // A list refresh beside the download (the page shown again, another
    // filter chosen) returns without any change: no filter stored, no scan,
    // no list request, nothing announced.
    const int lists = m_server.requestCount(kListPath);
    const QVariantList items = c.workshopItems();
    const QString status = c.workshopStatus();
    const int announced = changed.count();
    // Requests the server has not seen yet would be missing from its count, so the controller's
    // open replies are compared as well.
    const int open = LauncherControllerProbe::openReplies(c);
    c.refreshWorkshop(QStringLiteral("paid"));
    c.refreshWorkshop(QStringLiteral("installed"));
    QCOMPARE(changed.count(), announced);
    QCOMPARE(c.workshopFilter(), QStringLiteral("all"));
    QCOMPARE(c.workshopItems(), items);
    QCOMPARE(c.workshopStatus(), status);
    QCOMPARE(LauncherControllerProbe::openReplies(c), open);
    QVERIFY(c.workshopBusy());
    c.installWorkshopMod(8, QStringLiteral("0"));

    QVERIFY(waitIdle(c));
    // One grant in all: none of the ignored clicks was queued for later.
    QCOMPARE(m_server.requestCount(kGrantPath), 1);
    QCOMPARE(m_server.requestCount(QStringLiteral("/wp-json/calder/v1/mods/8/download")), 0);
    // The install's own reload afterwards is the one list request.
    QCOMPARE(m_server.requestCount(kListPath), lists + 1);
}

void tst_WorkshopInstall::failedListReloadBesideAPaidPurchase_data()
{
    QTest::addColumn<ScriptedResponse>("listReply");
    // Three ways for a list to fail: a proper refusal with text, an error status without a body,
    // and a page with status 200 that is not JSON.
    QTest::newRow("refused with a message")
        << ScriptedResponse::json(QJsonObject{{"code", 1}, {"message", "工坊维护中"}});
    QTest::newRow("a server error") << ScriptedResponse::status(503);
    QTest::newRow("a gateway's page") << ScriptedResponse::htmlErrorPage(200);
}

void tst_WorkshopInstall::failedListReloadBesideAPaidPurchase()
{
    // The page shows again while a mod is being bought, and the list does
    // not load. That is the list's failure, not the purchase's: the purchase
    // keeps its status, progress and outcome, and goes on to its end. (Once
    // the package downloads, a refresh changes nothing at all.)
    QFETCH(ScriptedResponse, listReply);
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    // The grant's answer waits until the list has failed.
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(bytes, 30)).withHold());
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes));

    c.installWorkshopMod(7, QStringLiteral("30"));
    // Once the server holds the grant, the purchase has left the launcher and can no longer be
    // treated as not yet started.
    QVERIFY(QTest::qWaitFor([this] { return m_server.heldReplies() == 1; }, TestSupport::kEventWaitMs));
    QVERIFY(c.workshopActionRunning());
    // Status, progress and outcome are remembered here and compared after the list has failed.
    const QString outcome = c.workshopOutcome();
    const QString status = c.workshopStatus();
    const int progress = c.workshopProgress();
    QVERIFY(!c.workshopOutcomeFailed());
    QStringList statuses;
    connect(&c, &LauncherController::workshopChanged, this, [&] { statuses.append(c.workshopStatus()); });

    // Set only now, because prepare() needed the working list.
    m_server.setResponse("GET", kListPath, listReply);
    c.refreshWorkshop(QStringLiteral("all"));
    // The failed list is shown empty once its answer is in.
    QVERIFY(QTest::qWaitFor([&c] { return c.workshopItems().isEmpty(); }, TestSupport::kEventWaitMs));
    // The grant is still unanswered, so the checks that follow really look at a purchase in
    // progress.
    QCOMPARE(m_server.heldReplies(), 1);
    QVERIFY(c.workshopActionRunning());
    QVERIFY(c.workshopBusy());
    QCOMPARE(c.workshopOutcome(), outcome);
    QVERIFY(!c.workshopOutcomeFailed());
    QCOMPARE(c.workshopStatus(), status);
    QCOMPARE(c.workshopProgress(), progress);
    // The final status alone would miss an error that flashed up in between, so all the statuses
    // collected since the refresh are searched for the list's texts.
    for (const QString &shown : std::as_const(statuses))
        QVERIFY2(!shown.contains(QStringLiteral("工坊内容加载失败")) && !shown.contains(QStringLiteral("工坊维护中")),
                 qPrintable(shown));

    // The list loads again for the reload that follows the install.
    const QJsonArray catalogue{
        QJsonObject{{"id", 7}, {"modId", "grid.pack"}, {"displayName", "Grid pack"}, {"version", "1.2"},
                    {"isFree", false}, {"priceGold", 30}},
    };
    // In place before the grant is released, since the successful install asks for the list again.
    m_server.setResponse("GET", kListPath, ScriptedResponse::json(WorkshopTest::catalogueReply(catalogue)));
    QCOMPARE(m_server.releaseHeld(), 1);
    QVERIFY(waitIdle(c));
    QCOMPARE(c.workshopOutcome(), QStringLiteral("已安装 Grid pack v1.2（已扣 30 金币）"));
    QVERIFY(!c.workshopOutcomeFailed());
    QVERIFY(QFileInfo(c.modsDirectory() + QStringLiteral("/grid.pack/mod.manifest.json")).isFile());
}

void tst_WorkshopInstall::signOutDuringDownload()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(bytes)));
    // 4 KiB every 50 ms makes a little over fifty parts and more than two seconds, so the session
    // surely ends in the middle of the download.
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes).withDrip(4 * 1024, 50));

    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::workshopDownloadInFlight(c); }, TestSupport::kEventWaitMs));
    // Remembered before the session ends, since the controller may no longer know the path
    // afterwards.
    const QString packagePath = LauncherControllerProbe::workshopPackagePath(c);
    QVERIFY(QFileInfo::exists(packagePath));

    LauncherControllerProbe::endSession(c);
    // The page is free at once, although stopping the download and deleting its file may take a
    // little longer, hence the wait below.
    QVERIFY(!c.workshopBusy());
    QCOMPARE(c.workshopProgress(), 0);
    const QString status = c.workshopStatus();
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(packagePath); }, TestSupport::kEventWaitMs));
    QVERIFY(!LauncherControllerProbe::workshopDownloadInFlight(c));
    // The download's reply has come to its end and was handled for a
    // session that is gone.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(c.workshopStatus(), status);
    QVERIFY(!c.workshopStatus().startsWith(QStringLiteral("Mod 下载失败")));
    QVERIFY(!QFileInfo::exists(c.modsDirectory() + QStringLiteral("/grid.pack")));
}

void tst_WorkshopInstall::signOutDuringInstall()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(bytes, 30)));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes));

    // The session ends the moment the install task starts; its result can
    // only arrive afterwards. The task still runs on disk: the workshop stays
    // busy until its result, which announces the end.
    bool ended = false;
    bool busyAfterEnd = false;
    bool announcedIdle = false;
    connect(&c, &LauncherController::workshopChanged, this, [&] {
        if (!ended && c.workshopStatus() == kInstallingText) {
            // Set before endSession() is called: if that call announces a change, the handler is
            // entered again and must not end the session twice.
            ended = true;
            LauncherControllerProbe::endSession(c);
            busyAfterEnd = c.workshopBusy();
        } else if (ended && !c.workshopBusy()) {
            announcedIdle = true;
        }
    });
    const int listRequests = m_server.requestCount(kListPath);
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(QTest::qWaitFor([&] { return ended && !LauncherControllerProbe::workshopInstallRunning(c); }, TestSupport::kEventWaitMs));
    // The result arrives after the task ends and removes the package.
    QVERIFY(QTest::qWaitFor([] { return leftoverPackages().isEmpty(); }, TestSupport::kEventWaitMs));
    // The status still shows the installing text: with the session gone, the result brings neither
    // a success nor a failure message.
    QCOMPARE(c.workshopStatus(), kInstallingText);
    QVERIFY(busyAfterEnd);
    QVERIFY(!c.workshopBusy());
    QVERIFY(announcedIdle);
    QCOMPARE(leftoverPackages(), QStringList());
    // No reload follows either, as there is no session left to load a list for.
    QCOMPARE(m_server.requestCount(kListPath), listRequests);
    // The install itself completed on disk.
    QVERIFY(QFileInfo(c.modsDirectory() + QStringLiteral("/grid.pack/mod.manifest.json")).isFile());
}

// The window reloads the list whenever the workshop page shows; a grant on
// its way (which may charge gold) is still on its way afterwards, and a
// second click on the same mod buys nothing twice.
void tst_WorkshopInstall::purchaseClickedTwiceAcrossARefreshSendsOneGrant()
{
    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    const QByteArray bytes = package();
    // Held back so that the refresh and the second click both happen while the first purchase is
    // unanswered.
    m_server.setResponse("POST", kGrantPath, ScriptedResponse::json(grant(bytes, 30)).withHold());
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(bytes));

    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(QTest::qWaitFor([this] { return m_server.heldReplies() == 1; }, TestSupport::kEventWaitMs));
    reloadLongerList(c);
    QVERIFY(c.workshopBusy());
    // The list has loaded with its three mods, yet its own status did not replace that of the
    // purchase.
    QCOMPARE(c.workshopStatus(), QStringLiteral("正在获取 Grid pack 的下载授权…"));

    c.installWorkshopMod(7, QStringLiteral("30"));
    // A second grant that had already arrived would be held as well and make this 2. The later
    // call, which returns 0, covers one that arrived afterwards.
    QCOMPARE(m_server.releaseHeld(), 1);
    const QString installed = QStringLiteral("已安装 Grid pack v1.2（已扣 30 金币）");
    QVERIFY(QTest::qWaitFor([&] { return c.workshopOutcome() == installed && !c.workshopBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(m_server.releaseHeld(), 0);
    QCOMPARE(m_server.requestCount(kGrantPath), 1);
    // One grant leads to one download; the second click must not fetch the package again either.
    QCOMPARE(m_server.requestCount(kPackagePath), 1);
    QVERIFY(QFileInfo(c.modsDirectory() + QStringLiteral("/grid.pack/devices/a.device.json")).isFile());
    QCOMPARE(leftoverPackages(), QStringList());
}

// The key tells the platform whether a request repeats an earlier one. The rows ask when a retry
// keeps it: only if the first attempt got no answer from the platform and the price is the same.
void tst_WorkshopInstall::grantKeyFollowsTheIntent_data()
{
    QTest::addColumn<ScriptedResponse>("firstReply");
    QTest::addColumn<int>("retryPrice");
    QTest::addColumn<bool>("sameKey");

    // A complete grant that is cut before its first body byte, so the launcher cannot know that 30
    // gold were charged.
    const ScriptedResponse cut = ScriptedResponse::json(grant(package(), 30)).withAbortAfter(0);
    // Unanswered: the platform may have charged; the retry is the same purchase.
    QTest::newRow("connection cut, same price") << cut << 30 << true;
    // The page comes from something in between and is not the platform's answer, so the purchase
    // is as open as after a cut connection.
    QTest::newRow("gateway page, same price") << ScriptedResponse::htmlErrorPage(502) << 30 << true;
    // Another price is another purchase.
    QTest::newRow("connection cut, another price") << cut << 45 << false;
    // An answer settles the purchase, refused or not.
    QTest::newRow("not enough gold") << ScriptedResponse::json(QJsonObject{{"code", 1011}}) << 30 << false;
    QTest::newRow("price changed")
        << ScriptedResponse::json(QJsonObject{{"code", 409}, {"message", "价格已变化"}}, 409) << 30 << false;
}

void tst_WorkshopInstall::grantKeyFollowsTheIntent()
{
    QFETCH(ScriptedResponse, firstReply);
    QFETCH(int, retryPrice);
    QFETCH(bool, sameKey);

    LauncherController c(nullptr, nullptr, true);
    prepare(c);
    m_server.enqueueResponse("POST", kGrantPath, firstReply);
    // The retry gets an ordinary refusal, which ends the test without a download.
    m_server.enqueueResponse("POST", kGrantPath, ScriptedResponse::json(QJsonObject{{"code", 2}, {"message", "no"}}));
    c.installWorkshopMod(7, QStringLiteral("30"));
    QVERIFY(waitIdle(c));
    c.installWorkshopMod(7, QString::number(retryPrice));
    QVERIFY(waitIdle(c));
    // The text "no" belongs to the second reply only, so it shows that the retry went through and
    // was answered.
    QCOMPARE(c.workshopStatus(), QStringLiteral("no"));

    const QList<RecordedRequest> grants = m_server.requests(kGrantPath);
    QCOMPARE(grants.size(), 2);
    // 32 digits and 4 hyphens. Without this check, two missing keys would count as equal in the
    // next line.
    QCOMPARE(grants.first().header("Idempotency-Key").size(), 36);
    // The comparison is held against the column, so a key kept where a new one is due fails just
    // like a new one where it should be kept.
    QCOMPARE(grants.last().header("Idempotency-Key") == grants.first().header("Idempotency-Key"), sameKey);
}

QTEST_MAIN(tst_WorkshopInstall)
#include "tst_workshopinstall.moc"
