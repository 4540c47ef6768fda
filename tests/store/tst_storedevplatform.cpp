// Community scenarios and the DLC store against the development server, with
// the real controller handing over the demo player's session: the seed's
// scenarios can be browsed, liked, commented and bought, and the free DLC can
// be claimed, downloaded and installed, its package verified end to end.
#include "services/communitylevelsservice.h"
#include "services/dlcpackageinstall.h"
#include "services/dlcstoreservice.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "tools/localtls/localtls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// The slots share one server, started once in initTestCase(), and each signs in with a controller
// of its own where it needs a session. They rely on the seed's fixed numbers, names and order, so
// a change to the seed has to be followed here.
class tst_StoreDevPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scenariosCanBeBrowsedLikedCommentedAndBought();
    void freeDlcIsClaimedDownloadedAndInstalled();
    void externalPaymentCompletesOnTheCheckoutPage();
    void introductionPageIsOnThePlatform();

private:
    // Not a slot, so Qt Test does not run it as a test of its own.
    void signIn(LauncherController &controller);

    DevPlatformFixture m_fixture;
};

void tst_StoreDevPlatform::initTestCase()
{
    // The order counts: the fixture is isolated first, then the environment is set, and the server
    // starts last, with all of that in place.
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    // Qt takes its temporary folder from TMPDIR, so temporary files land below the fixture's
    // folder. Setting the variable does not make the folder; the next line does.
    m_fixture.setEnvironment("TMPDIR", QFile::encodeName(m_fixture.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(m_fixture.filePath(QStringLiteral("tmp"))));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void tst_StoreDevPlatform::signIn(LauncherController &controller)
{
    controller.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    // Being idle is not enough, as a login has to end in a session or an error. Accepting the
    // error too ends the wait early, and the check below then prints it.
    QVERIFY(QTest::qWaitFor([&] { return !controller.busy() && (controller.loggedIn() || !controller.errorText().isEmpty()); },
                            TestSupport::kEventWaitMs));
    QVERIFY2(controller.loggedIn(), qPrintable(controller.errorText()));
}

void tst_StoreDevPlatform::scenariosCanBeBrowsedLikedCommentedAndBought()
{
    ControllerTest::clearSettings();
    LauncherController controller(nullptr, nullptr, false);
    signIn(controller);
    // The cast gives null for an object of another class, so the pointer is tested before ready()
    // is called on it.
    auto *levels = qobject_cast<CommunityLevelsService *>(controller.levels());
    QVERIFY(levels && levels->ready());
    // The service's calls return before the server has answered, so each one is followed by this
    // wait. qWaitFor() tests its condition first and would return at once if a call had not
    // already raised busy(). It gives false when the time runs out.
    const auto idle = [levels] { return QTest::qWaitFor([levels] { return !levels->busy(); }, TestSupport::kEventWaitMs); };

    levels->loadPage(1);
    QVERIFY(idle());
    QCOMPARE(levels->error(), QString());
    QCOMPARE(levels->total(), 5);
    QVERIFY(levels->facets().size() >= 4);

    // Setting the filter reloads the list by itself, without a loadPage(), and narrows the five
    // scenarios to two.
    levels->setMissionType(QStringLiteral("local"));
    QVERIFY(idle());
    QCOMPARE(levels->total(), 2);
    levels->search(QStringLiteral("台风"));
    QVERIFY(idle());
    QCOMPARE(levels->items().size(), 1);

    // One call brings both the detail and the comments, so a single wait covers the two.
    levels->openLevel(501);
    QVERIFY(idle());
    QCOMPARE(levels->detail().value("displayName").toString(), QStringLiteral("台风夜抢修"));
    QCOMPARE(levels->comments().size(), 2);
    // Taken before the like, so that the check below needs only the difference of one and not the
    // seeded count.
    const qlonglong likes = levels->detail().value("likeCount").toLongLong();

    levels->toggleLike();
    QVERIFY(idle());
    QCOMPARE(levels->detail().value("likedByMe").toBool(), true);
    QCOMPARE(levels->detail().value("likeCount").toLongLong(), likes + 1);

    levels->postComment(QStringLiteral("开发服务器上的第一条评论"));
    QVERIFY(idle());
    QCOMPARE(levels->message(), QStringLiteral("评论已发布"));
    QCOMPARE(levels->comments().size(), 3);

    // The balance of 680 expected below is what remains of 800 after paying 120. Spending the demo
    // player's gold earlier in the run would change that figure.
    levels->purchase(QStringLiteral("gold"), 120);
    QVERIFY(idle());
    QCOMPARE(levels->error(), QString());
    QCOMPARE(levels->message(), QStringLiteral("购买成功，关卡授权已同步"));
    QCOMPARE(levels->detail().value("purchasedByMe").toBool(), true);
    QCOMPARE(levels->detail().value("viewerGoldBalance").toLongLong(), 680);

    // There is no wait after the logout: the service must have dropped its session and its list by
    // the time the call returns.
    controller.logout();
    QVERIFY(!levels->ready());
    QVERIFY(levels->items().isEmpty());
}

void tst_StoreDevPlatform::freeDlcIsClaimedDownloadedAndInstalled()
{
    ControllerTest::clearSettings();
    LauncherController controller(nullptr, nullptr, false);
    signIn(controller);
    auto *dlc = qobject_cast<DlcStoreService *>(controller.dlc());
    // A user id here shows that the controller has handed its session on to the DLC service.
    QVERIFY(dlc && !dlc->userId().isEmpty());
    const auto idle = [dlc] { return QTest::qWaitFor([dlc] { return !dlc->busy(); }, TestSupport::kEventWaitMs); };

    // The store installs only beside an installed game.
    const QString game = dlc->gameDirectory();
    QVERIFY(QDir().mkpath(game));
    // The file stays empty, as only its name and place matter for this test.
    QFile executable(game + QStringLiteral("/PowerKestrafen.exe"));
    QVERIFY(executable.open(QIODevice::WriteOnly));
    executable.close();

    dlc->refresh();
    QVERIFY(idle());
    QCOMPARE(dlc->items().size(), 4);
    const QVariantMap starter = dlc->items().first().toMap();
    QCOMPARE(starter.value("packId").toString(), QStringLiteral("starter-substations"));
    // The pack must start out unowned, or the claim below would prove nothing.
    QCOMPARE(starter.value("owned").toBool(), false);

    // The free way is an ordinary purchase at price 0. The manifest hash from the listing goes
    // back with it.
    dlc->purchase(starter.value("id").toInt(), QStringLiteral("free"), 0, starter.value("manifestHash").toString());
    QVERIFY(idle());
    // Read from the service again, because `starter` is a copy made before the purchase and still
    // says false.
    QCOMPARE(dlc->items().first().toMap().value("owned").toBool(), true);

    // The wait that follows spans both download and installation, so the two together have to fit
    // into its time limit.
    dlc->download(starter.value("id").toInt());
    QVERIFY(idle());
    QCOMPARE(dlc->message(), QStringLiteral("DLC 安装完成，可在游戏中体验"));
    // The result is checked in three places: the service's own list, the version found in the game
    // folder, and a mission file on disk.
    QCOMPARE(dlc->items().first().toMap().value("localVersion").toString(), QStringLiteral("1.0.2"));
    QCOMPARE(installedDlcVersion(game, QStringLiteral("starter-substations")), QStringLiteral("1.0.2"));
    QVERIFY(QFileInfo(game + QStringLiteral("/PowerKestrafenData/DLC/starter-substations/missions/starter-1.json"))
                .isFile());

    // A pack that is not owned gets no download grant.
    dlc->download(12);
    QVERIFY(idle());
    QCOMPARE(dlc->message(), QStringLiteral("请先购买或领取此 DLC"));
}

void tst_StoreDevPlatform::externalPaymentCompletesOnTheCheckoutPage()
{
    ControllerTest::clearSettings();
    LauncherController controller(nullptr, nullptr, false);
    signIn(controller);
    auto *dlc = qobject_cast<DlcStoreService *>(controller.dlc());
    const auto idle = [dlc] { return QTest::qWaitFor([dlc] { return !dlc->busy(); }, TestSupport::kEventWaitMs); };
    dlc->refresh();
    QVERIFY(idle());
    // The pack is picked by its place in the list; the check of its packId catches a seed whose
    // order has changed.
    const QVariantMap city = dlc->items().at(2).toMap();
    QCOMPARE(city.value("packId").toString(), QStringLiteral("city-distribution"));

    // With an outside payment method the call ends with an open order instead of an owned pack, so
    // the success here is a message and an order number.
    dlc->purchase(city.value("id").toInt(), QStringLiteral("wechat"), city.value("priceMinor").toLongLong(),
                  city.value("manifestHash").toString());
    QVERIFY(idle());
    QCOMPARE(dlc->message(), QStringLiteral("请前往收银台付款，完成后点击查询订单；不要重复支付"));
    const QString orderNo = dlc->pendingOrder();
    QVERIFY(!orderNo.isEmpty());

    // The player pays in the browser.
    QNetworkAccessManager browser;
    // The page is addressed on the fixture's own origin, keeping its host and port; only path and
    // query are filled in.
    QUrl pay = m_fixture.origin();
    pay.setPath(QStringLiteral("/dlc-checkout/pay"));
    pay.setQuery(QStringLiteral("order=") + orderNo);
    QNetworkRequest request(pay);
    // This request does not go through the launcher, so it has to be given the client side of the
    // process's local TLS bundle itself.
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    QNetworkReply *reply = browser.get(request);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, TestSupport::kEventWaitMs));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();

    // The payment went past the service, so it has to ask the server before the order is cleared
    // and the pack counts as owned.
    dlc->checkOrder();
    QVERIFY(idle());
    QCOMPARE(dlc->pendingOrder(), QString());
    QCOMPARE(dlc->items().at(2).toMap().value("owned").toBool(), true);
}

void tst_StoreDevPlatform::introductionPageIsOnThePlatform()
{
    // There is no signIn() here: the address has to be known without a session.
    LauncherController controller(nullptr, nullptr, false);
    const QUrl page(controller.dlcIntroductionUrl());
    // Resolving a path that starts with a slash replaces the origin's path and keeps its scheme,
    // host and port.
    QCOMPARE(page, m_fixture.origin().resolved(QUrl(QStringLiteral("/powerkestrafen-dlc/"))));

    // What the browser finds there: the seeded packs.
    QNetworkAccessManager browser;
    QNetworkRequest request(page);
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    QNetworkReply *reply = browser.get(request);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, TestSupport::kEventWaitMs));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // The name of one seeded pack. Finding it shows that the page lists the seed's content and is
    // not just any page answered without an error.
    QVERIFY(QString::fromUtf8(reply->readAll()).contains(QStringLiteral("特高压走廊")));
    reply->deleteLater();
}

QTEST_MAIN(tst_StoreDevPlatform)
#include "tst_storedevplatform.moc"
