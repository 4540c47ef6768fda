// The player centre against the fake platform server: the refresh and its
// requests, applying the replies, dropping stale ones, the ranking boards,
// the account summary, withdrawable gold and its limits, and the page
// openers.
#include "playercentretestsupport.h"
#include "tests/support/eventwait.h"

#include "platform/fakeshell.h"

#include <QSignalSpy>

#include <algorithm>

using namespace PlayerCentreTest;

// Drives a controller against a scripted server and checks which requests a refresh sends and what
// each reply may change. A typical test scripts the replies, signs in, starts the refresh through
// the probe and waits for the network before it reads the controller's state. The order matters:
// replies must be scripted before the requests go out, and signal spies are attached after the
// steps whose signals should not count. Many cases change the session while replies are on their
// way, since a late reply must not bring back the data of a session that has ended. The server
// environment is shared and reset before each test.
class tst_PlayerCentreOnline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refreshSendsEveryRequest();
    void offlineSessionRefreshesNothing();
    void repliesFillTheOnlineData();
    void staleRepliesAreDropped_data();
    void staleRepliesAreDropped();
    void lateVersionNotesAfterSignOutAreDropped();
    void clearOnlineDataResetsAndDetachesTheServices();
    void refreshStartsItsBoardsEmpty();
    void complaintBoardKeepsItsRowsOnFailure();
    void debtBoard_data();
    void debtBoard();
    void failedRankingRepliesEmptyTheirOwnKind();
    void accountSummaryEnvelope_data();
    void accountSummaryEnvelope();
    void voucherBalanceUpdatesTheSession_data();
    void voucherBalanceUpdatesTheSession();
    void withdrawableGoldLimits_data();
    void withdrawableGoldLimits();
    void serverEndedSessionEmptiesWhatTheInterfaceShows_data();
    void serverEndedSessionEmptiesWhatTheInterfaceShows();
    void serverEndedSessionDropsTheGoldOnItsWay();
    void pageOpeners();

private:
    AccountTest::Environment m_env;
};

void tst_PlayerCentreOnline::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void tst_PlayerCentreOnline::init()
{
    // The tests count requests per path and expect exact numbers, such as one per path after one
    // refresh, so neither counts nor scripted replies may carry over from the test before.
    m_env.reset();
}

void tst_PlayerCentreOnline::refreshSendsEveryRequest()
{
    scriptGoodReplies(m_env.server);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // Everything up to the wait below runs without returning to the event loop. The texts, the
    // busy flag and the usable wallet are therefore the work of the refresh call itself, not of a
    // reply.
    LauncherControllerProbe::refreshOnlineData(c);

    // The loading texts are there before any reply.
    QCOMPARE(c.rankingsStatus(), QStringLiteral("正在读取收益电网券排行…"));
    QCOMPARE(c.powerSellerRankingsStatus(), QStringLiteral("正在读取供电公司售电排行…"));
    QCOMPARE(c.loadPlayerRankingsStatus(), QStringLiteral("正在读取城市经营排行…"));
    QCOMPARE(c.authorRankingsStatus(), QStringLiteral("正在读取玩家人气榜…"));
    QCOMPARE(c.debtRankingsStatus(), QStringLiteral("正在读取负债排行…"));
    QCOMPARE(c.playerTestersStatus(), QStringLiteral("正在读取玩家测试名单…"));
    QVERIFY(c.withdrawableGoldBusy());
    QVERIFY(LauncherControllerProbe::wallet(c).isUsable());

    QVERIFY(waitForRefresh(m_env.server, c));
    // Exactly one request per path: a missing one and a doubled one both fail, and the message
    // names the path.
    for (const QString &path : refreshPaths())
        QVERIFY2(m_env.server.requestCount(path) == 1, qPrintable(path));

    const RecordedRequest authors = m_env.server.requests(kAuthors).first();
    QCOMPARE(authors.method, QByteArray("GET"));
    QCOMPARE(authors.query.queryItemValue("limit"), QStringLiteral("3"));
    // The authors request goes out without the session token although a player is signed in,
    // unlike the summary and earnings requests below.
    QVERIFY(!authors.hasHeader("authorization"));
    QCOMPARE(m_env.server.requests(kComplaints).first().query.queryItemValue("period"), QStringLiteral("30d"));

    // The summary request carries the session twice: as a bearer token in the header and as
    // launcherUserId and launcherSessionToken in the JSON body. Both name fields hold the same
    // display name.
    const RecordedRequest summary = m_env.server.requests(kSummary).first();
    QCOMPARE(summary.header("authorization"), QByteArray("Bearer token-42"));
    const QJsonObject body = summary.jsonBody();
    QCOMPARE(body.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(body.value("launcherDisplayName").toString(), c.displayName());
    QCOMPARE(body.value("launcherNickname").toString(), c.displayName());
    QCOMPARE(body.value("launcherSessionToken").toString(), QStringLiteral("token-42"));
    QVERIFY(!body.contains("surface"));
    QCOMPARE(m_env.server.requests(kDashboard).first().jsonBody().value("launcherNickname").toString(),
             c.displayName());

    const RecordedRequest earnings = m_env.server.requests(kEarnings).first();
    QCOMPARE(earnings.query.queryItemValue("launcherUserId"), QStringLiteral("42"));
    QCOMPARE(earnings.header("authorization"), QByteArray("Bearer token-42"));

    const QJsonObject testers = m_env.server.requests(kTesters).first().jsonBody();
    // A JSON number in the body here, whereas the authors request above passes its limit as query
    // text.
    QCOMPARE(testers.value("limit").toInt(), 100);
    QVERIFY(!testers.contains("surface"));
}

void tst_PlayerCentreOnline::offlineSessionRefreshesNothing()
{
    scriptGoodReplies(m_env.server);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // The player stays signed in, so being offline is the one thing that can stop the refresh.
    LauncherControllerProbe::setOfflineMode(c, true);
    c.refreshAll();
    // Checked right after the call, with no wait: there is no open reply that could still change
    // anything. The empty status shows that not even the loading text was set, so the page cannot
    // hang on a text that no reply would replace.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(), 0);
    QCOMPARE(c.rankingsStatus(), QString());
}

void tst_PlayerCentreOnline::repliesFillTheOnlineData()
{
    scriptGoodReplies(m_env.server);
    // The summary's level comes first; the ranking row must not replace it.
    m_env.server.setResponse("GET", kBalance, ScriptedResponse::json(balanceReply()).withDelay(400));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    QSignalSpy state(&c, &LauncherController::stateChanged);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c));
    // The delayed ranking reply is the last to matter, so the level is compared only after both it
    // and the summary had their say.
    QTRY_COMPARE_WITH_TIMEOUT(c.rankings().size(), 2, TestSupport::kEventWaitMs);

    QCOMPARE(c.rankingsStatus(), QStringLiteral("账号收益钱包余额排名"));
    // Rank and level have different sources: the rank comes with the ranking reply, the level from
    // the summary.
    QCOMPARE(c.playerRank(), 7);
    QCOMPARE(c.playerLevel(), 3);

    QVERIFY(c.gameProfileLoaded());
    QCOMPARE(c.balance(), QStringLiteral("99.5"));
    // The summary brings a new voucher balance into the session, and that is announced through
    // stateChanged rather than through the online data signal alone.
    QVERIFY(state.count() >= 1);
    QCOMPARE(c.rechargeGoldBalance(), QStringLiteral("350"));
    QCOMPARE(c.campaignVoucherBalance(), QStringLiteral("86420.5"));
    // Two names for one figure: the game balance is the campaign voucher balance, not the recharge
    // gold of 350 above.
    QCOMPARE(c.gameBalance(), c.campaignVoucherBalance());
    QCOMPARE(c.lifetimeRevenue(), QStringLiteral("1250300"));
    QCOMPARE(c.cloudGameDate(), QStringLiteral("2031/01/07"));
    QCOMPARE(c.completedMissions(), 0);
    QVERIFY(c.hasCloudSave());
    QCOMPARE(c.cloudStatusText(), QStringLiteral("布局已保存"));
    QCOMPARE(c.cloudProgressDetail(), QStringLiteral("独立玩家数据已保存"));
    QCOMPARE(c.outstandingLoanPrincipal(), QStringLiteral("15,000"));
    QCOMPARE(c.playerDebtStatus(), QString());
    QCOMPARE(c.earnedVoucherPending(), QStringLiteral("0"));
    QCOMPARE(LauncherControllerProbe::wallet(c).balance(), QStringLiteral("2,480.50"));

    QCOMPARE(c.versions().size(), 1);
    QCOMPARE(c.versions().first().toMap().value("title").toString(), QStringLiteral("冬季负荷"));
    QCOMPARE(c.gameDashboard().value("homeContent").toMap().value("hero").toMap().value("title").toString(),
             QStringLiteral("Kestrafen"));
    QCOMPARE(c.authorRankings().size(), 3);
    QCOMPARE(c.authorRankingsStatus(), QStringLiteral("按点赞人数排序，同票比较综合评分"));
    QCOMPARE(c.powerSalesRankings().size(), 1);
    QCOMPARE(c.powerSellerRankingsStatus(), QStringLiteral("仅统计售电终端对外结算 · 不含本地与自产自销"));
    // Rows and status text are judged separately: one row is listed while the text says that no
    // settlement data qualifies.
    QCOMPARE(c.loadOperatingRankings().size(), 1);
    QCOMPARE(c.loadPlayerRankingsStatus(), QStringLiteral("暂无符合门槛的城市经营结算数据"));
    QCOMPARE(c.debtRankings().size(), 1);
    QCOMPARE(c.complaintRankings().size(), 1);
    QCOMPARE(c.complaintTickerText(), QStringLiteral("95598 提醒"));
    QCOMPARE(c.withdrawableGoldBalance(), QStringLiteral("128.5"));
    QVERIFY(!c.withdrawableGoldBusy());

    // The list holds 2 rows but the text speaks of 57 players, so the total is the server's figure
    // and not the length of the list.
    QCOMPARE(c.playerTesters().size(), 2);
    QCOMPARE(c.playerTestersStatus(), QStringLiteral("共 57 名玩家参与测试"));
    QCOMPARE(c.playerTesterMyRank(), 2);
    QVERIFY(c.currentPlayerTester());
    QVERIFY(c.testerRewardsEnabled());
    QCOMPARE(c.cloudPlayTime(), QStringLiteral("1.5 小时"));
}

void tst_PlayerCentreOnline::staleRepliesAreDropped_data()
{
    // The word picks the branch taken in the test below. A word that matches none of the first
    // four ends in the offline branch, so a new row needs a branch of its own.
    QTest::addColumn<QString>("change");
    QTest::newRow("a newer refresh") << QStringLiteral("refresh");
    QTest::newRow("sign-out") << QStringLiteral("logout");
    QTest::newRow("same user, new session token") << QStringLiteral("token");
    QTest::newRow("another user") << QStringLiteral("user");
    QTest::newRow("offline") << QStringLiteral("offline");
}

void tst_PlayerCentreOnline::staleRepliesAreDropped()
{
    QFETCH(QString, change);
    FakePlatformServer &server = m_env.server;
    scriptGoodReplies(server);
    // The first refresh gets late, outdated replies; later ones get fresh ones.
    // Five late routes stay below the client's six connections per host, so
    // every request of the first refresh is out before the second begins.
    const auto late = [](const QJsonObject &body) { return ScriptedResponse::json(body).withDelay(600); };
    // Queued replies serve the first request of their route; the standing replies set below serve
    // the requests after it. Old and new carry different names, so the checks can tell which of
    // them was applied.
    server.enqueueResponse("GET", kBalance, late(balanceReply(QStringLiteral("旧数据"))));
    server.enqueueResponse("GET", kComplaints, late(complaintsReply(QStringLiteral("旧公司"))));
    server.enqueueResponse("POST", kSummary, late(summaryReply()));
    server.enqueueResponse("POST", kDashboard, late(dashboardReply(QStringLiteral("old"))));
    server.setResponse("GET", kBalance, ScriptedResponse::json(balanceReply(QStringLiteral("新数据"))));
    server.setResponse("GET", kComplaints, ScriptedResponse::json(complaintsReply(QStringLiteral("新公司"))));
    server.setResponse("POST", kDashboard, ScriptedResponse::json(dashboardReply(QStringLiteral("new"))));
    // The gold balance of 7 marks the second summary; the queued first one carries the default
    // figures.
    server.setResponse("POST", kSummary, ScriptedResponse::json(summaryReply({{"goldBalance", "7"}})));
    // A newer earnings request aborts the older one, so one late reply serves all cases.
    server.setResponse("GET", kEarnings,
                       late(QJsonObject{{"earningsScope", "community_mod_gold_v1"}, {"availableGold", 7}}));

    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);

    // Every reply of the first refresh is still on its way.
    if (change == QLatin1String("refresh")) {
        // The second refresh starts only when each route has seen its first request. By then the
        // queued late replies are used up, so the second refresh cannot receive one of them.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(refreshPaths().begin(), refreshPaths().end(),
                                [&server](const QString &path) { return server.requestCount(path) == 1; }), TestSupport::kEventWaitMs);
        LauncherControllerProbe::refreshOnlineData(c);
    } else if (change == QLatin1String("logout")) {
        c.logout();
    } else if (change == QLatin1String("token")) {
        // Only the token differs here, and only the user id in the next branch. Together they show
        // that a reply must match both parts of the session: comparing just the id would let this
        // case through, comparing just the token the next one.
        signIn(c, QStringLiteral("42"), QStringLiteral("token-other"));
    } else if (change == QLatin1String("user")) {
        signIn(c, QStringLiteral("43"), QStringLiteral("token-42"));
    } else {
        LauncherControllerProbe::setOfflineMode(c, true);
    }
    // Requests beyond the connection limit go out only as earlier ones end.
    QVERIFY(settle(server, c));

    // The one case that ends with data from a second request; the other cases sent no second
    // refresh and go on to the checks that the session's data stayed empty.
    if (change == QLatin1String("refresh")) {
        // Only the second refresh's replies count.
        QCOMPARE(c.rankings().size(), 2);
        QCOMPARE(c.rankings().first().toMap().value("name").toString(), QStringLiteral("新数据"));
        QCOMPARE(c.rechargeGoldBalance(), QStringLiteral("7"));
        // The earnings route has one late reply for all requests, so this shows that the second
        // request finished with its value and was not dropped along with the first.
        QCOMPARE(c.withdrawableGoldBalance(), QStringLiteral("7"));
        QCOMPARE(c.gameDashboard().value("homeContent").toMap().value("hero").toMap().value("title").toString(),
                 QStringLiteral("new"));
        QCOMPARE(c.complaintRankings().size(), 1);
        QCOMPARE(c.complaintRankings().first().toMap().value("name").toString(), QStringLiteral("新公司"));
        // The notes carry no generation: whichever reply came last stays.
        QCOMPARE(c.versions().size(), 1);
        return;
    }

    QVERIFY(c.rankings().isEmpty());
    QVERIFY(c.gameDashboard().isEmpty());
    QVERIFY(c.rechargeGoldBalance().isEmpty());
    QVERIFY(!c.gameProfileLoaded());
    QVERIFY(c.authorRankings().isEmpty());
    QVERIFY(c.debtRankings().isEmpty());
    // The tester list asks only for the same signed-in session, online or not.
    QCOMPARE(c.playerTesters().isEmpty(), change != QLatin1String("offline"));
    // Dropping the reply must also end the busy state, or the page would show a loading balance
    // with no request left to finish it.
    QVERIFY(c.withdrawableGoldBalance().isEmpty());
    QVERIFY(!c.withdrawableGoldBusy());
    QCOMPARE(c.playerRank(), 0);
    if (change == QLatin1String("logout")) {
        // Nothing the ended session asked for comes back, public data included.
        QVERIFY(c.versions().isEmpty());
        QVERIFY(c.complaintRankings().isEmpty());
    } else {
        // Within the session public data does not depend on who asked.
        QCOMPARE(c.versions().size(), 1);
        // The name checked below is the one from the queued first reply. The public board
        // therefore took a reply that the session's own boards refused.
        QCOMPARE(c.complaintRankings().size(), 1);
        QCOMPARE(c.versions().first().toMap().value("version").toString(), QStringLiteral("1.8.2"));
        QCOMPARE(c.complaintRankings().first().toMap().value("name").toString(), QStringLiteral("旧公司"));
    }
    // A sign-out sets the texts anew, while the other changes leave them alone. With the replies
    // dropped and no second refresh started, the loading texts of the first refresh are then still
    // in place.
    if (change == QLatin1String("logout")) {
        QCOMPARE(c.rankingsStatus(), QStringLiteral("请先登录启动器账号"));
        QCOMPARE(c.debtRankingsStatus(), QStringLiteral("请先登录启动器账号"));
        QCOMPARE(c.authorRankingsStatus(), QStringLiteral("请先登录启动器账号"));
    } else {
        // Nothing of the old session's replies touched the texts either.
        QCOMPARE(c.rankingsStatus(), QStringLiteral("正在读取收益电网券排行…"));
        QCOMPARE(c.authorRankingsStatus(), QStringLiteral("正在读取玩家人气榜…"));
        QCOMPARE(c.cloudStatusText(), QStringLiteral("读取中"));
    }
}

void tst_PlayerCentreOnline::lateVersionNotesAfterSignOutAreDropped()
{
    scriptGoodReplies(m_env.server);
    // The notes answer only after the player has signed out.
    m_env.server.setResponse("GET", kVersions, ScriptedResponse::json(versionsReply()).withDelay(500));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    // The sign-out follows the refresh without a return to the event loop, so no reply can have
    // been handled before it.
    c.logout();
    QVERIFY(c.versions().isEmpty());
    // Every reply of the refresh has come back or was dropped.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, 60000));
    // The same check as above, but only this one can catch a late reply: before the wait no notes
    // had arrived, so the list was empty in any case.
    QVERIFY(c.versions().isEmpty());
    QVERIFY(c.rankings().isEmpty());
}

void tst_PlayerCentreOnline::clearOnlineDataResetsAndDetachesTheServices()
{
    scriptGoodReplies(m_env.server);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c));
    QVERIFY(!c.rankings().isEmpty());

    // Attached after the finished refresh, so the counts below belong to clearOnlineData alone.
    QSignalSpy online(&c, &LauncherController::onlineDataChanged);
    QSignalSpy wallet(&c, &LauncherController::gridWalletChanged);
    QSignalSpy testers(&c, &LauncherController::playerTestersChanged);
    QSignalSpy messages(&c, &LauncherController::platformMessageChanged);
    LauncherControllerProbe::clearOnlineData(c);
    // Clearing announces the wallet, the testers and the messages once each, but not the online
    // data. A caller whose bindings should read the emptied boards has to send onlineDataChanged
    // itself.
    QCOMPARE(online.count(), 0);
    QCOMPARE(wallet.count(), 1);
    QCOMPARE(testers.count(), 1);
    QCOMPARE(messages.count(), 1);

    // The services bound to the session start over too (a player data reset
    // must not leave the wallet's old balance); the next push of the session
    // gives them their sign-in again.
    QVERIFY(!LauncherControllerProbe::wallet(c).isUsable());
    QVERIFY(!LauncherControllerProbe::recruitment(c).online());
    QVERIFY(c.rankings().isEmpty());
    // Texts go back to their starting words instead of becoming empty, and the pending vouchers go
    // back to "0". The interface can show these values as they are.
    QCOMPARE(c.rankingsStatus(), QStringLiteral("请先登录启动器账号"));
    QCOMPARE(c.cloudStatusText(), QStringLiteral("读取中"));
    QCOMPARE(c.cloudProgressDetail(), QStringLiteral("独立玩家数据状态待确认"));
    QCOMPARE(c.playerDebtStatus(), QStringLiteral("读取中"));
    QVERIFY(c.gameDashboard().isEmpty());
    QVERIFY(c.cloudPlayTime().isEmpty());
    QCOMPARE(c.earnedVoucherPending(), QStringLiteral("0"));
    QVERIFY(c.playerTesters().isEmpty());
    QVERIFY(!c.testerRewardsEnabled());
    // The public and session boards stay until their own refresh.
    QCOMPARE(c.versions().size(), 1);
    QCOMPARE(c.complaintRankings().size(), 1);
    QCOMPARE(c.authorRankings().size(), 3);
    QCOMPARE(c.debtRankings().size(), 1);

    // Ending the session goes further than clearing the data: it also empties the author and debt
    // boards, which held their 3 rows and 1 row just above.
    LauncherControllerProbe::endSession(c);
    QVERIFY(!LauncherControllerProbe::wallet(c).isUsable());
    QVERIFY(!LauncherControllerProbe::recruitment(c).online());
    QVERIFY(c.authorRankings().isEmpty());
    QVERIFY(c.debtRankings().isEmpty());
}

// A full refresh empties the dashboard, the testers and the boards it loads
// as it starts, so a reply that fails leaves none of the figures of before;
// the services bound to the session keep it.
void tst_PlayerCentreOnline::refreshStartsItsBoardsEmpty()
{
    FakePlatformServer &server = m_env.server;
    scriptGoodReplies(server);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(server, c));
    QVERIFY(!c.gameDashboard().isEmpty());
    QVERIFY(!c.playerTesters().isEmpty());
    QVERIFY(!c.rankings().isEmpty());
    QVERIFY(!c.powerSalesRankings().isEmpty());
    QVERIFY(!c.loadOperatingRankings().isEmpty());
    QVERIFY(!c.authorRankings().isEmpty());

    // The dashboard and the testers are asked with POST, the boards in the next loop with GET,
    // hence two loops. Routes not named in either keep their good replies, so the failures stay
    // limited to the data under test.
    for (const QString &path : {kDashboard, kTesters})
        server.setResponse("POST", path, ScriptedResponse::status(503));
    for (const QString &path : {kBalance, kSellers, kLoadPlayers, kAuthors})
        server.setResponse("GET", path, ScriptedResponse::status(503));
    LauncherControllerProbe::refreshOnlineData(c);
    // Used twice, so each message carries the moment it was checked. A failing QVERIFY2 returns
    // from the lambda only: the failure is recorded, and the test goes on after the call.
    const auto emptied = [&c](const QString &when) {
        QVERIFY2(c.gameDashboard().isEmpty(), qPrintable(when));
        QVERIFY2(c.playerTesters().isEmpty(), qPrintable(when));
        QVERIFY2(!c.testerRewardsEnabled(), qPrintable(when));
        QVERIFY2(c.rankings().isEmpty(), qPrintable(when));
        QVERIFY2(c.powerSalesRankings().isEmpty() && c.powerIncomeRankings().isEmpty(), qPrintable(when));
        QVERIFY2(c.loadOperatingRankings().isEmpty() && c.loadProfitRankings().isEmpty()
                     && c.loadEfficiencyRankings().isEmpty(),
                 qPrintable(when));
        QVERIFY2(c.authorRankings().isEmpty(), qPrintable(when));
    };
    // Nothing has returned to the event loop since the refresh began, so the first round of
    // figures was removed by the start itself and not by the failed replies.
    emptied(QStringLiteral("as the refresh starts"));
    QCOMPARE(c.authorRankingsStatus(), QStringLiteral("正在读取玩家人气榜…"));
    QVERIFY(c.playerTestersBusy());
    // The 2 is the number of refreshes made so far, as the server's request counts still include
    // the first one.
    QVERIFY(waitForRefresh(server, c, 2));
    emptied(QStringLiteral("after the failed replies"));
    QCOMPARE(c.authorRankingsStatus(), QStringLiteral("玩家人气榜暂不可用"));
    QCOMPARE(c.powerSellerRankingsStatus(), QStringLiteral("供电公司售电排行暂不可用"));
    // The testers were asked again, not left to a request of the first refresh.
    QCOMPARE(server.requestCount(kTesters), 2);
    QVERIFY(!c.playerTestersStatus().isEmpty());
    // Failed board replies say nothing about the session, so the services bound to it stay signed
    // in.
    QVERIFY(LauncherControllerProbe::wallet(c).isUsable());
    QVERIFY(LauncherControllerProbe::recruitment(c).online());
}

void tst_PlayerCentreOnline::complaintBoardKeepsItsRowsOnFailure()
{
    FakePlatformServer &server = m_env.server;
    LauncherController c(nullptr, nullptr, false);
    // The loading text is the board's starting value: it stands there before the first request is
    // made.
    QCOMPARE(c.complaintRankingsStatus(), QStringLiteral("正在读取 95598 投诉榜…"));

    // Signed out works: the board is public.
    server.setResponse("GET", kComplaints, ScriptedResponse::json(complaintsReply()));
    c.refreshComplaintRankings();
    QTRY_COMPARE_WITH_TIMEOUT(c.complaintRankings().size(), 1, TestSupport::kEventWaitMs);
    QCOMPARE(c.complaintRankingsStatus(), QStringLiteral("按近 30 天有效投诉单数排序 · 数据来自 95598 工单"));

    // Pairs a scripted failure with the text the board must show for it.
    struct Case
    {
        ScriptedResponse reply;
        QString status;
    };
    // A 404 has its own text, as the route does not exist on that server. The second case is a
    // well-formed reply whose single row counts 0 complaints; it is treated like the bad gateway
    // page, as a board that is unavailable, and not as an empty one.
    const QList<Case> failures{
        {ScriptedResponse::json(QJsonObject{{"code", "rest_no_route"}}, 404),
         QStringLiteral("95598 投诉榜尚未开放，请更新服务端")},
        {ScriptedResponse::json(ok({{"items", QJsonArray{QJsonObject{{"sellerName", "A"}, {"complaintCount", 0}}}}})),
         QStringLiteral("95598 投诉榜暂不可用，请稍后刷新")},
        {ScriptedResponse::text("<html>bad gateway</html>", 502), QStringLiteral("95598 投诉榜暂不可用，请稍后刷新")},
    };
    for (const Case &failure : failures) {
        server.setResponse("GET", kComplaints, failure.reply);
        // A new spy for each case starts at zero, so one announcement stands for one handled
        // reply.
        QSignalSpy changed(&c, &LauncherController::onlineDataChanged);
        c.refreshComplaintRankings();
        // A board with rows keeps its text while the request runs.
        QCOMPARE(changed.count(), 0);
        // Waiting for the signal and not for the text matters: the second and third case expect
        // the same text, so a wait on the text would pass for the third before its reply had
        // arrived.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, TestSupport::kEventWaitMs);
        QCOMPARE(c.complaintRankingsStatus(), failure.status);
        // The row and the ticker still come from the one good reply at the start, through all
        // three failures.
        QCOMPARE(c.complaintRankings().size(), 1);
        QCOMPARE(c.complaintTickerText(), QStringLiteral("95598 提醒"));
    }

    // Requests were already made above, so the offline check compares with this count instead of
    // zero.
    const int before = server.requestCount(kComplaints);
    LauncherControllerProbe::signIn(c, QStringLiteral("42"), QStringLiteral("demo"), QStringLiteral("t"));
    LauncherControllerProbe::setOfflineMode(c, true);
    // Offline the text changes within the call itself and no request goes out, yet the row loaded
    // earlier remains.
    c.refreshComplaintRankings();
    QCOMPARE(c.complaintRankingsStatus(), QStringLiteral("离线模式下无法读取 95598 投诉榜"));
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(server.requestCount(kComplaints), before);
    QCOMPARE(c.complaintRankings().size(), 1);
}

void tst_PlayerCentreOnline::debtBoard_data()
{
    QTest::addColumn<ScriptedResponse>("reply");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");
    // The first two rows show that an empty list is a valid answer with a text of its own,
    // distinct from the failures, which also leave 0 rows.
    QTest::newRow("rows") << ScriptedResponse::json(debtReply()) << 1
                          << QStringLiteral("按未偿还贷款本金排序 · 前十名头衔由后台配置");
    QTest::newRow("no rows") << ScriptedResponse::json(ok({{"items", QJsonArray()}})) << 0
                             << QStringLiteral("暂无负债排名");
    // This board wants the code as a number: the text "0" is refused even though data and items
    // have the right shape.
    QTest::newRow("code as text")
        << ScriptedResponse::json(QJsonObject{{"code", "0"}, {"data", QJsonObject{{"items", QJsonArray()}}}}) << 0
        << QStringLiteral("负债榜暂不可用，请稍后刷新");
    QTest::newRow("not yet on the server") << ScriptedResponse::status(404) << 0
                                           << QStringLiteral("负债榜尚未开放，请更新服务端");
    // The HTTP status outweighs the body: the reply that gives one row in the first case gives
    // none with a 500.
    QTest::newRow("server error with a good body") << ScriptedResponse::json(debtReply(), 500) << 0
                                                   << QStringLiteral("负债榜暂不可用，请稍后刷新");
}

void tst_PlayerCentreOnline::debtBoard()
{
    QFETCH(ScriptedResponse, reply);
    QFETCH(int, rows);
    QFETCH(QString, status);
    m_env.server.setResponse("GET", kDebt, reply);
    LauncherController c(nullptr, nullptr, false);

    // Without a session the call answers with the sign-in text and asks nothing. The request count
    // of 1 at the end proves it, as a request made here would raise it to 2.
    c.refreshDebtRankings();
    QCOMPARE(c.debtRankingsStatus(), QStringLiteral("请先登录启动器账号"));
    signIn(c);
    c.refreshDebtRankings();
    QCOMPARE(c.debtRankingsStatus(), QStringLiteral("正在读取负债排行…"));
    // The loading text was checked before, so reaching the expected text means that the reply has
    // been handled.
    QTRY_COMPARE_WITH_TIMEOUT(c.debtRankingsStatus(), status, TestSupport::kEventWaitMs);
    QCOMPARE(c.debtRankings().size(), rows);
    QCOMPARE(m_env.server.requestCount(kDebt), 1);
}

void tst_PlayerCentreOnline::failedRankingRepliesEmptyTheirOwnKind()
{
    scriptGoodReplies(m_env.server);
    // Four boards fail in four ways: an empty list marked with the currency gold, a 503, code 7,
    // and a reply without a code. Each must empty its own board and set its own text without
    // touching the others.
    m_env.server.setResponse("GET", kBalance, ScriptedResponse::json(ok({{"currency", "gold"}, {"items", QJsonArray()}})));
    m_env.server.setResponse("GET", kSellers, ScriptedResponse::status(503));
    m_env.server.setResponse("GET", kLoadPlayers, ScriptedResponse::json(QJsonObject{{"code", 7}, {"data", QJsonObject()}}));
    m_env.server.setResponse("GET", kAuthors, ScriptedResponse::json(QJsonObject{{"data", QJsonObject{{"items", QJsonArray()}}}}));
    // Sellers without a code are fine; "schema_pending" wins over the rows.
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c));
    QCOMPARE(c.rankingsStatus(), QStringLiteral("收益电网券排行暂不可用，请稍后刷新"));
    QVERIFY(c.rankings().isEmpty());
    QCOMPARE(c.powerSellerRankingsStatus(), QStringLiteral("供电公司售电排行暂不可用"));
    QCOMPARE(c.loadPlayerRankingsStatus(), QStringLiteral("城市经营排行暂不可用"));
    QCOMPARE(c.authorRankingsStatus(), QStringLiteral("玩家人气榜暂不可用"));
    // The other kinds are not affected.
    QCOMPARE(c.debtRankings().size(), 1);
    QVERIFY(c.gameProfileLoaded());

    // The second refresh sends sellers data that claims to be ready and pending at once. The
    // pending status decides the text, but the single entry of energyItems is still kept as a row,
    // even though it is an empty object.
    m_env.server.setResponse("GET", kSellers,
                             ScriptedResponse::json(QJsonObject{{"data", QJsonObject{{"status", "schema_pending"},
                                                                                     {"settlementReady", true},
                                                                                     {"energyItems", QJsonArray{QJsonObject()}}}}}));
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c, 2));
    QCOMPARE(c.powerSellerRankingsStatus(), QStringLiteral("售电排行数据尚未就绪"));
    QCOMPARE(c.powerSalesRankings().size(), 1);
}

void tst_PlayerCentreOnline::accountSummaryEnvelope_data()
{
    QTest::addColumn<ScriptedResponse>("reply");
    QTest::addColumn<bool>("good");
    // The envelope is read loosely as far as the code goes: a missing code or the word "ok" is
    // accepted, while the number 3 is refused. Data is not negotiable: code 0 without an object
    // there fails.
    QTest::newRow("good") << ScriptedResponse::json(summaryReply()) << true;
    QTest::newRow("no code") << ScriptedResponse::json(QJsonObject{{"data", QJsonObject()}}) << true;
    QTest::newRow("code as a word") << ScriptedResponse::json(QJsonObject{{"code", "ok"}, {"data", QJsonObject()}})
                                    << true;
    QTest::newRow("code 0 without data") << ScriptedResponse::json(QJsonObject{{"code", 0}}) << false;
    QTest::newRow("data not an object") << ScriptedResponse::json(QJsonObject{{"code", 0}, {"data", "x"}}) << false;
    QTest::newRow("code 3") << ScriptedResponse::json(QJsonObject{{"code", 3}, {"data", QJsonObject()}}) << false;
    QTest::newRow("HTTP 500") << ScriptedResponse::json(summaryReply(), 500) << false;
}

void tst_PlayerCentreOnline::accountSummaryEnvelope()
{
    QFETCH(ScriptedResponse, reply);
    QFETCH(bool, good);
    scriptGoodReplies(m_env.server);
    m_env.server.setResponse("POST", kSummary, reply);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c));
    // This flag is the verdict on the envelope; the texts below follow from it.
    QCOMPARE(c.gameProfileLoaded(), good);
    if (good) {
        // Two of the good replies have an empty data object and so no exact text in common; what
        // they share is that the status is not the one for a failure.
        QVERIFY(c.cloudStatusText() != QStringLiteral("暂不可用"));
        return;
    }
    // A refused summary has to replace the loading texts as well, or the page would go on saying
    // that it is reading. Figures stay empty instead of showing a zero that the server never sent.
    QCOMPARE(c.cloudStatusText(), QStringLiteral("暂不可用"));
    QCOMPARE(c.cloudProgressDetail(), QStringLiteral("独立玩家数据状态待确认"));
    QVERIFY(c.outstandingLoanPrincipal().isEmpty());
    QCOMPARE(c.playerDebtStatus(), QStringLiteral("负债资料暂不可用，请稍后刷新"));
    QVERIFY(c.rechargeGoldBalance().isEmpty());
}

void tst_PlayerCentreOnline::voucherBalanceUpdatesTheSession_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("announced");
    // Three rules in three rows: a number becomes text, as 99.5 to "99.5"; the snake case key
    // counts only when the camel case key is absent, and " 12 " loses its spaces; a null camel
    // case value counts as present, so the 5 beside it is ignored and the balance stays empty.
    QTest::newRow("new balance") << QJsonObject{{"tarsennVoucherBalance", 99.5}} << "99.5" << true;
    QTest::newRow("snake case when camel is absent")
        << QJsonObject{{"tarsennVoucherBalance", QJsonValue::Undefined}, {"tarsenn_voucher_balance", " 12 "}} << "12"
        << true;
    QTest::newRow("null wins over snake case")
        << QJsonObject{{"tarsennVoucherBalance", QJsonValue::Null}, {"tarsenn_voucher_balance", 5}} << "" << false;
}

void tst_PlayerCentreOnline::voucherBalanceUpdatesTheSession()
{
    QFETCH(QJsonObject, changes);
    QFETCH(QString, balance);
    QFETCH(bool, announced);
    QJsonObject reply = summaryReply(changes);
    QJsonObject data = reply.value("data").toObject();
    // A key cannot be marked as absent by a value in the reply, so Undefined in the row stands for
    // it and the default is taken out here. The data object is a copy, which is why it is put back
    // into the reply afterwards.
    if (changes.value("tarsennVoucherBalance").isUndefined())
        data.remove("tarsennVoucherBalance");
    reply.insert("data", data);
    scriptGoodReplies(m_env.server);
    m_env.server.setResponse("POST", kSummary, ScriptedResponse::json(reply));

    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // Attached after the sign-in, whose own state changes would otherwise make the announced
    // column meaningless.
    QSignalSpy state(&c, &LauncherController::stateChanged);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c));
    QVERIFY(c.gameProfileLoaded());
    QCOMPARE(c.balance(), balance);
    // In the null row the balance was empty and remains so, and therefore nothing may be
    // announced.
    QCOMPARE(state.count() > 0, announced);

    // The same balance again changes nothing.
    state.clear();
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c, 2));
    QCOMPARE(c.balance(), balance);
    QCOMPARE(state.count(), 0);
}

void tst_PlayerCentreOnline::withdrawableGoldLimits_data()
{
    QTest::addColumn<ScriptedResponse>("reply");
    QTest::addColumn<QString>("expected");

    // The smallest good reply. Spaces after a JSON value are allowed, so padding changes the size
    // and leaves the meaning as it is.
    const QByteArray valid = R"({"earningsScope":"community_mod_gold_v1","availableGold":12.34})";
    QByteArray exact = valid;
    // Pads the body to 262144 bytes, which is 256 * 1024. The next body has 262145, so the two
    // cases stand on either side of the limit.
    exact.append(QByteArray(262144 - valid.size(), ' '));
    QByteArray over = exact + ' ';
    QTest::newRow("body of exactly 256 KiB") << ScriptedResponse::bytes(exact, "application/json") << "12.34";
    QTest::newRow("one byte more") << ScriptedResponse::bytes(over, "application/json").withDrip(65536, 20) << "";
    // With no declared length the limit has to hold on the bytes that actually arrive.
    QTest::newRow("one byte more without a length")
        << ScriptedResponse::bytes(over, "application/json").withoutContentLength() << "";
    // 1 << 20 is 1048576 bytes, four times the limit. The declared length is enough to refuse it.
    QTest::newRow("declared too large")
        << ScriptedResponse::bytes(QByteArray(1 << 20, ' '), "application/json").withDrip(1024, 50) << "";
    QTest::newRow("redirect is not followed") << ScriptedResponse::redirect("/wp-json/calder/v2/elsewhere") << "";
    QTest::newRow("server error") << ScriptedResponse::json(QJsonObject{{"earningsScope", "community_mod_gold_v1"},
                                                                        {"availableGold", 1}},
                                                            500)
                                  << "";
    QTest::newRow("not an object") << ScriptedResponse::bytes("[1]", "application/json") << "";
}

void tst_PlayerCentreOnline::withdrawableGoldLimits()
{
    QFETCH(ScriptedResponse, reply);
    QFETCH(QString, expected);
    scriptGoodReplies(m_env.server);
    m_env.server.setResponse("GET", kEarnings, reply);
    // The redirect target offers a good reply on purpose: if the redirect were followed, a balance
    // would appear and the count at the end would not be 0.
    m_env.server.setResponse("GET", QStringLiteral("/wp-json/calder/v2/elsewhere"),
                             ScriptedResponse::json(earningsReply()));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    // The busy flag is the common end of all cases, accepted or refused; the balance is meaningful
    // only after it has fallen.
    QTRY_VERIFY_WITH_TIMEOUT(!c.withdrawableGoldBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.withdrawableGoldBalance(), expected);
    QCOMPARE(m_env.server.requestCount(QStringLiteral("/wp-json/calder/v2/elsewhere")), 0);
}

// What the interface shows of the player's online data, read as a binding
// reads it: each time the controller announces a change.
struct ShownOnlineData
{
    // Starts at -1, so a snapshot that was never filled cannot pass for a board with 0 rows.
    int authors = -1;
    int debts = -1;
    QString authorsStatus;
    QString gold;
    bool goldBusy = false;

    static ShownOnlineData of(const LauncherController &c)
    {
        // The values are matched to the fields by position, so a field added or moved above must
        // be added or moved here too. The sizes are converted because braces do not accept a
        // narrowing to int.
        return {int(c.authorRankings().size()), int(c.debtRankings().size()), c.authorRankingsStatus(),
                c.withdrawableGoldBalance(), c.withdrawableGoldBusy()};
    }
};

void tst_PlayerCentreOnline::serverEndedSessionEmptiesWhatTheInterfaceShows_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("401") << 401 << QJsonObject{{"success", false}};
    QTest::newRow("403 with a message") << 403 << QJsonObject{{"success", false}, {"message", "账号已在别处登录"}};
    // A session can end with a good status as well: here success and session_valid are both true,
    // and the account switch alone ends it.
    QTest::newRow("account disabled") << 200
                                      << QJsonObject{{"success", true}, {"session_valid", true},
                                                     {"user_ApplicationSwitch", false}};
}

void tst_PlayerCentreOnline::serverEndedSessionEmptiesWhatTheInterfaceShows()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    scriptGoodReplies(m_env.server);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(waitForRefresh(m_env.server, c));
    QTRY_COMPARE_WITH_TIMEOUT(c.authorRankings().size(), 3, TestSupport::kEventWaitMs);
    QCOMPARE(c.debtRankings().size(), 1);
    QCOMPARE(c.withdrawableGoldBalance(), QStringLiteral("128.5"));

    QList<ShownOnlineData> shown;
    // Takes a snapshot at each announcement. Reading the controller after the sign-out would find
    // empty boards even if no signal had followed the clearing; the last snapshot is empty only if
    // one did.
    connect(&c, &LauncherController::onlineDataChanged, this, [&] { shown << ShownOnlineData::of(c); });
    // Set only now, after the data has loaded, so the session stays valid through the refresh and
    // ends with the next check.
    m_env.server.setResponse("POST", AccountTest::kValidatePath, ScriptedResponse::json(reply, status));
    // The silent check that the idle launcher makes every 45 s.
    LauncherControllerProbe::keepAliveTick(c);
    QTRY_VERIFY_WITH_TIMEOUT(!c.loggedIn(), TestSupport::kEventWaitMs);

    QVERIFY2(!shown.isEmpty(), "the interface was never told that the session's data went");
    const ShownOnlineData last = shown.last();
    // Only the last snapshot counts: announcements before it may still show rows, as long as one
    // follows when everything is gone.
    QCOMPARE(last.authors, 0);
    QCOMPARE(last.debts, 0);
    QCOMPARE(last.authorsStatus, QStringLiteral("请先登录启动器账号"));
    QCOMPARE(last.gold, QString());
    QVERIFY(!last.goldBusy);
}

void tst_PlayerCentreOnline::serverEndedSessionDropsTheGoldOnItsWay()
{
    scriptGoodReplies(m_env.server);
    m_env.server.setResponse("GET", kEarnings, ScriptedResponse::json(earningsReply()).withDelay(800));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QVERIFY(c.withdrawableGoldBusy());
    // The request must have reached the server before the session ends, so that there really is an
    // answer on its way.
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kEarnings), 1, TestSupport::kEventWaitMs);

    QSignalSpy online(&c, &LauncherController::onlineDataChanged);
    m_env.server.setResponse("POST", AccountTest::kValidatePath,
                             ScriptedResponse::json(QJsonObject{{"success", false}}, 401));
    LauncherControllerProbe::keepAliveTick(c);
    QTRY_VERIFY_WITH_TIMEOUT(!c.loggedIn(), TestSupport::kEventWaitMs);
    // The busy state ends together with the session and does not wait for the delayed answer.
    QVERIFY(!c.withdrawableGoldBusy());
    QVERIFY(online.count() >= 1);

    // The same player signs in again before the old answer would have come.
    signIn(c);
    QVERIFY(settle(m_env.server, c));
    // The new sign-in has the same user id and the same token as the old one, so comparing these
    // would accept the old answer. It has to be dropped when the session ends.
    QCOMPARE(c.withdrawableGoldBalance(), QString());
    QVERIFY(!c.withdrawableGoldBusy());
}

void tst_PlayerCentreOnline::pageOpeners()
{
    // Records the addresses the controller asks the system to open, so no browser starts.
    ScopedFakeShell shell;
    LauncherController c(nullptr, nullptr, false);
    c.openEarningsPage();
    c.openRechargePage();
    c.openRankingWebsite();
    c.openRankingWebsite(false);
    c.openRankingWebsite(true);
    c.openCommunityWebsite();
    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    // One call per opener in the order made, which the positions below rely on: 0 and 1 are the
    // account tabs, 2 to 4 the ranking page, 5 the community.
    QCOMPARE(calls.size(), 6);
    const QString origin = m_env.server.originText();
    QCOMPARE(calls.at(0).url.toString(), origin + "/calderwick-account/?tab=earnings");
    QCOMPARE(calls.at(1).url.toString(), origin + "/calderwick-account/?tab=recharge");
    // Calling without an argument is the same as passing false; true adds the authors' board to
    // the address.
    QCOMPARE(calls.at(2).url, calls.at(3).url);
    QCOMPARE(calls.at(2).url.toString(), origin + "/calderwick-ranking/");
    QCOMPARE(calls.at(4).url.toString(), origin + "/calderwick-ranking/?rank=authors");
    QCOMPARE(calls.at(5).url.toString(), origin + "/calderwick-community/");
}

// Creates the application object that the network replies and the timed waits above depend on.
QTEST_MAIN(tst_PlayerCentreOnline)
#include "tst_playercentreonline.moc"
