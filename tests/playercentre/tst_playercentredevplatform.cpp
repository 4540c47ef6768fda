// The player centre against the development server: the demo player signs
// in and the home page's data arrives (dashboard with home content,
// rankings, version notes, testers, balances), the pending quiz vouchers are
// claimed into the wallet, and the wallet's ledger pages load.
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QTest>

// Runs a real controller against a development server that the fixture starts once for all tests.
// Each test builds its own controller and waits for conditions on its public state, because the
// replies arrive through the event loop in no fixed order. Two tests sign in the seeded demo
// player first and then read the player centre or the wallet; the third stays signed out and
// checks what is still available. The exact figures compared here are those the development server
// hands out, so they change together with its data.
class tst_PlayerCentreDevPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedInPlayerSeesTheOnlineData();
    void walletLedgerPagesLoad();
    void signedOutPlayerGetsOnlyPublicBoards();

private:
    bool signInDemo(LauncherController &c);

    DevPlatformFixture m_fixture;
};

void tst_PlayerCentreDevPlatform::initTestCase()
{
    // The environment is isolated before the server starts. If either step fails, Qt Test does not
    // run the test functions, and the fixture's error text tells why.
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

bool tst_PlayerCentreDevPlatform::signInDemo(LauncherController &c)
{
    // Settings left by an earlier test must not influence this sign-in.
    ControllerTest::clearSettings();
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    // The wait ends on success or on an error text, so a refused sign-in does not use up the whole
    // time limit. The second loggedIn() check then turns the error case into false.
    return QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, TestSupport::kEventWaitMs)
        && c.loggedIn();
}

void tst_PlayerCentreDevPlatform::signedInPlayerSeesTheOnlineData()
{
    LauncherController c(nullptr, nullptr, false);
    // The sign-in refreshes everything of the player centre by itself.
    QVERIFY2(signInDemo(c), qPrintable(c.errorText()));
    // One wait covers all the replies the checks below rely on. The debt board is awaited by its
    // loading text going away, and the vouchers by the text that reports the finished claim, since
    // the wallet balance compared at the end depends on it.
    QVERIFY(QTest::qWaitFor(
        [&c] {
            return c.gameProfileLoaded() && !c.gameDashboard().isEmpty() && c.rankings().size() >= 12
                && !c.versions().isEmpty() && !c.playerTesters().isEmpty() && !c.withdrawableGoldBusy()
                && c.debtRankingsStatus() != QStringLiteral("正在读取负债排行…")
                && c.earnedVoucherStatus().startsWith(QStringLiteral("已自动入账"));
        },
        TestSupport::kEventWaitMs));

    const QVariantMap home = c.gameDashboard().value("homeContent").toMap();
    QVERIFY(!home.value("hero").toMap().value("title").toString().isEmpty());
    QVERIFY(home.value("cards").toMap().contains("tutorial"));
    QVERIFY(!home.value("communityGroups").toList().isEmpty());

    QCOMPARE(c.rankingsStatus(), QStringLiteral("账号收益钱包余额排名"));
    QVERIFY(c.playerRank() >= 1);
    QCOMPARE(c.authorRankings().size(), 3);
    QVERIFY(c.debtRankings().size() >= 3);
    QCOMPARE(c.debtRankings().first().toMap().value("titleZh").toString(), QStringLiteral("债务之王"));
    QVERIFY(!c.complaintRankings().isEmpty());
    QVERIFY(!c.complaintTickerText().isEmpty());
    QVERIFY(!c.powerSalesRankings().isEmpty());
    QVERIFY(!c.loadOperatingRankings().isEmpty());
    // The newest entry of the history is the game release the server offers.
    QCOMPARE(c.versions().first().toMap().value("version").toString(), QStringLiteral("1.0.0"));
    QVERIFY(c.playerTestersStatus().startsWith(QStringLiteral("共 ")));
    QVERIFY(c.testerRewardsEnabled());
    QCOMPARE(c.cloudPlayTime(), QStringLiteral("52 小时"));
    QCOMPARE(c.withdrawableGoldBalance(), QStringLiteral("128.5"));
    QCOMPARE(c.cloudGameDate(), QStringLiteral("2031/04/17"));
    QCOMPARE(c.outstandingLoanPrincipal(), QStringLiteral("15,000"));
    QCOMPARE(c.earnedVoucherStatus(), QStringLiteral("已自动入账 2.50 收益电网券"));
    QCOMPARE(c.earnedVoucherPending(), QStringLiteral("0"));
    QCOMPARE(LauncherControllerProbe::wallet(c).balance(), QStringLiteral("2,483"));
}

void tst_PlayerCentreDevPlatform::walletLedgerPagesLoad()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY2(signInDemo(c), qPrintable(c.errorText()));
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
    // The sign-in itself loads the balance; waiting for it keeps the explicit refresh from
    // overlapping that first load.
    QVERIFY(QTest::qWaitFor([&wallet] { return wallet.isUsable() && !wallet.balance().isEmpty(); }, TestSupport::kEventWaitMs));
    wallet.refresh();
    QVERIFY(QTest::qWaitFor([&wallet] { return !wallet.busy(); }, TestSupport::kEventWaitMs));
    // No longer busy means finished, not successful: loaded() tells the two apart, and the status
    // text explains a failure.
    QVERIFY2(wallet.loaded(), qPrintable(wallet.status()));
    QVERIFY(!wallet.items().isEmpty());
    QVERIFY(!wallet.income().isEmpty());
    QVERIFY(!wallet.windowEnd().isEmpty());
}

void tst_PlayerCentreDevPlatform::signedOutPlayerGetsOnlyPublicBoards()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    c.refreshComplaintRankings();
    c.refreshDebtRankings();
    // Rows on the public board show that the server was reachable, so the empty debt board below
    // comes from the missing sign-in and not from a dead connection.
    QVERIFY(QTest::qWaitFor([&c] { return !c.complaintRankings().isEmpty(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.debtRankingsStatus(), QStringLiteral("请先登录启动器账号"));
    QVERIFY(c.debtRankings().isEmpty());
}

QTEST_MAIN(tst_PlayerCentreDevPlatform)
#include "tst_playercentredevplatform.moc"
