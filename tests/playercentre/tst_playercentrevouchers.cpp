// Earned grid vouchers, the player testers and the revenue wallet's ledger
// paging against the fake platform server.
#include "playercentretestsupport.h"
#include "tests/support/eventwait.h"

#include "platform/fakeshell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace PlayerCentreTest;

namespace {

// Builds a complete claim reply: the claim object plus the wallet figures that come with it. With
// no extra given, the pending amount is "0", which is what a controller shows after it has applied
// a claim.
QJsonObject claimReply(const QJsonObject &claim, const QJsonObject &extra = {})
{
    QJsonObject data{{"target", "earned_grid_vouchers"},
                     {"claim", claim},
                     {"earnedVoucherPending", "0"},
                     {"earnedVoucherBalance", "100"}};
    // The extra keys go in last because insert replaces the value of a key that is already there,
    // so a test can override a default as well as add a field.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return ok(data);
}

// The amount is a QJsonValue and not a double so that a row can also send text: 3 is announced as
// "3.00", while "3" gives only the status that the balance was synchronised.
QJsonObject completedClaim(const QJsonValue &amount)
{
    return QJsonObject{{"target", "earned_grid_vouchers"}, {"deferred", false}, {"claimedAmount", amount}};
}

// A deferred claim carries no amount at all. Whether it is tried again depends on the automatic
// flag and attempt number that the test passes to the claim, not on this reply.
QJsonObject deferredClaim()
{
    return QJsonObject{{"target", "earned_grid_vouchers"}, {"deferred", true}};
}

// One page of the ledger. The window fields agree with each other and must be changed together:
// 1737200000 is 2025-01-18T11:33:20Z, and the start lies 72 hours earlier, on 15 January at the
// same time of day.
QJsonObject ledgerPage(const QJsonArray &items, bool hasMore, const QString &cursor)
{
    return ok({{"currency", "earned_grid_vouchers"},
               {"ledgerEpoch", 1},
               {"walletRevision", 2},
               {"windowEndUnixSeconds", 1737200000},
               {"retentionHours", 72},
               {"windowStartUtc", "2025-01-15T11:33:20Z"},
               {"windowEndUtc", "2025-01-18T11:33:20Z"},
               {"items", items},
               {"hasMore", hasMore},
               {"nextCursor", cursor},
               {"summary", QJsonObject{{"income", "120"}, {"expense", "0"}}},
               {"earnedVoucherBalance", "300"}});
}

// Entries differ only in their id, so the id tells a test which page or which reply it is looking
// at. The time, 08:00 on 18 January, lies inside the window that ledgerPage declares.
QJsonObject ledgerItem(int id)
{
    return QJsonObject{{"id", id},          {"occurredAtUtc", "2025-01-18T08:00:00Z"}, {"amount", "10"},
                       {"balanceAfter", "300"}, {"direction", "income"}};
}

// What the interface shows of one figure: a controller property, the first
// row's field of a list property ("list/field"), or the wallet's balance or
// first item amount ("wallet/balance", "wallet/amount"); empty when absent.
QString shownFigure(LauncherController &c, const QString &shown)
{
    // "balance" gives one part and reads a plain property; "debtRankings/debtText" gives two and
    // reads a field of the first row.
    const QStringList parts = shown.split(QLatin1Char('/'));
    if (parts.first() == QLatin1String("wallet")) {
        RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
        if (parts.value(1) == QLatin1String("balance"))
            return wallet.balance();
        // value() on an empty list or a missing key gives an invalid QVariant, and its text is
        // empty. An absent row therefore needs no check of its own here or below.
        return wallet.items().value(0).toMap().value(parts.value(1)).toString();
    }
    // The property is looked up by name at run time, so a misspelt name does not stop the build:
    // it reads as an empty text, just like an absent figure.
    const QVariant value = c.property(parts.first().toLatin1().constData());
    if (parts.size() == 1)
        return value.toString();
    return value.toList().value(0).toMap().value(parts.value(1)).toString();
}

// What a claim's completion callback reported. Two flags are needed because "not answered yet" and
// "answered with no" are different outcomes, and several tests check that the callback has not
// run.
struct ClaimResult
{
    bool called = false;
    bool ok = false;
};

} // namespace

// Each test builds its own LauncherController and signs it in as needed, so no controller state
// passes from one test to the next. The environment with the scripted server is shared and is
// reset between them. LauncherControllerProbe reaches the steps that the controller's own
// interface does not offer to a test.
class tst_PlayerCentreVouchers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test.
    void initTestCase();
    // Qt Test runs this before each test function and again before each row of a data-driven one.
    void init();

    // Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for
    // each row added there. Renaming one of the two without the other breaks the pair.
    void claimOutcomes_data();
    void claimOutcomes();
    void claimNeedsAnOnlineSession();
    void deferredAutomaticClaimIsRetriedThreeTimes_data();
    void deferredAutomaticClaimIsRetriedThreeTimes();
    void claimsDoNotOverlap();
    void waitingCallerGivesUpOnAClaimThatNeverEnds();
    void accountSummaryStartsTheAutomaticClaim();
    void claimReplyAfterSignOutIsStale();
    void sessionEndWithoutSignOutFreesTheClaim();
    void quizVoucherReward_data();
    void quizVoucherReward();
    void transfersOnlySayUnsupported();

    void testersLimit_data();
    void testersLimit();
    void testersReplies();
    void testersRefusals();
    void testerReplyOfAnotherSessionIsDropped();
    void communityLinks();

    void platformFiguresFollowTheirRule_data();
    void platformFiguresFollowTheirRule();
    void walletPaging();
    void walletFailuresKeepThePages();
    void walletRefreshAbortsTheRunningRequest();
    void walletWithoutSessionSendsNothing();

private:
    // Owns the server that the tests script and question. It lives as long as the test object, so
    // it outlasts the controllers, which are local to the test functions.
    AccountTest::Environment m_env;
};

void tst_PlayerCentreVouchers::initTestCase()
{
    // If this check fails in initTestCase, Qt Test runs none of the test functions.
    QVERIFY(m_env.setUp());
}

void tst_PlayerCentreVouchers::init()
{
    // Tests count requests from zero and script only the replies they need, so neither may be left
    // over from the test before.
    m_env.reset();
}

void tst_PlayerCentreVouchers::claimOutcomes_data()
{
    // Values are streamed into a row in the order in which the columns are added here, and their
    // types must match.
    QTest::addColumn<ScriptedResponse>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("status");

    QTest::newRow("claimed 3") << ScriptedResponse::json(claimReply(completedClaim(3))) << true
                               << QStringLiteral("已自动入账 3.00 收益电网券");
    QTest::newRow("claimed 12.5") << ScriptedResponse::json(claimReply(completedClaim(12.5))) << true
                                  << QStringLiteral("已自动入账 12.50 收益电网券");
    // Two decimals rounded on the number's own digits.
    QTest::newRow("claimed 2.999") << ScriptedResponse::json(claimReply(completedClaim(2.999))) << true
                                   << QStringLiteral("已自动入账 3.00 收益电网券");
    // The sum is 0.30000000000000004 as a double and still has to read as 0.30.
    QTest::newRow("claimed 0.1 + 0.2") << ScriptedResponse::json(claimReply(completedClaim(0.1 + 0.2))) << true
                                       << QStringLiteral("已自动入账 0.30 收益电网券");
    // Claiming nothing is a success: the caller is told yes, but the status speaks of a
    // synchronised balance instead of announcing 0.00.
    QTest::newRow("claimed 0") << ScriptedResponse::json(claimReply(completedClaim(0))) << true
                               << QStringLiteral("收益电网券余额已同步");
    // An amount sent as text does not make the claim fail, but it is not announced as an amount
    // either, so the result is the same as for 0.
    QTest::newRow("claimed as text") << ScriptedResponse::json(claimReply(completedClaim("3"))) << true
                                     << QStringLiteral("收益电网券余额已同步");
    // For a claim that was not automatic, a deferral is a final no, and the status asks the player
    // to try again.
    QTest::newRow("deferred, not automatic") << ScriptedResponse::json(claimReply(deferredClaim())) << false
                                             << QStringLiteral("收益奖励正在等待游戏同步，请稍后重试");
    // The target is missing only inside the claim object; claimReply still puts it beside the
    // claim. The inner one is therefore checked on its own, and its absence is reported like a
    // server that does not know the request.
    QTest::newRow("claim target missing")
        << ScriptedResponse::json(claimReply(QJsonObject{{"deferred", false}, {"claimedAmount", 3}})) << false
        << QStringLiteral("后端需升级以支持知识挑战收益电网券");
    QTest::newRow("HTTP 404") << ScriptedResponse::status(404) << false
                              << QStringLiteral("后端需升级以支持知识挑战收益电网券");
    // When the server sends a message it is shown as it stands; the row without one falls back to
    // a general text with the HTTP status.
    QTest::newRow("HTTP 500 with message")
        << ScriptedResponse::json(QJsonObject{{"code", 500}, {"message", "领取服务维护中"}}, 500) << false
        << QStringLiteral("领取服务维护中");
    QTest::newRow("HTTP 500 without message") << ScriptedResponse::json(QJsonObject{{"code", 500}}, 500) << false
                                              << QStringLiteral("游戏服务请求失败（HTTP 500）");
    // No HTTP error status is passed here: the non-zero code in the body alone makes the claim
    // fail, and its message becomes the status.
    QTest::newRow("code 9 with message")
        << ScriptedResponse::json(QJsonObject{{"code", 9}, {"message", "今日已领取"}, {"data", QJsonObject()}})
        << false << QStringLiteral("今日已领取");
}

void tst_PlayerCentreVouchers::claimOutcomes()
{
    QFETCH(ScriptedResponse, reply);
    QFETCH(bool, ok);
    QFETCH(QString, status);
    m_env.server.setResponse("POST", kClaim, reply);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    ClaimResult result;
    // The spy has to exist before the claim, because the first signal is emitted inside the call.
    QSignalSpy wallet(&c, &LauncherController::gridWalletChanged);
    // The last two arguments are the automatic flag and the attempt number. Here the claim is not
    // automatic and starts at attempt 0.
    LauncherControllerProbe::claimEarnedVouchers(c, [&result](bool done) { result = {true, done}; }, false, 0);
    // Nothing has gone through the event loop yet, so these three checks see what the call does at
    // once: it sets the progress status, signals once and marks the claim as in flight.
    QCOMPARE(c.earnedVoucherStatus(), QStringLiteral("正在自动领取收益电网券…"));
    QCOMPARE(wallet.count(), 1);
    QVERIFY(LauncherControllerProbe::earnedVoucherClaimInFlight(c));
    // The completion runs from the event loop when the reply is handled; the macro keeps
    // processing events until then or until the time is up.
    QTRY_VERIFY_WITH_TIMEOUT(result.called, TestSupport::kEventWaitMs);
    QCOMPARE(result.ok, ok);
    QCOMPARE(c.earnedVoucherStatus(), status);
    QVERIFY(!LauncherControllerProbe::earnedVoucherClaimInFlight(c));

    // The body has to name the currency, the surface and the session token. The token is the one
    // that signIn uses when none is given.
    const QJsonObject body = m_env.server.lastRequest().jsonBody();
    QCOMPARE(body.value("target").toString(), QStringLiteral("earned_grid_vouchers"));
    QCOMPARE(body.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(body.value("launcherSessionToken").toString(), QStringLiteral("token-42"));
    QVERIFY(!m_env.server.lastRequest().hasHeader("idempotency-key"));
    // The status text picks out the one row with a deferred reply. Waiting until the replies are
    // handled before counting gives a wrongly sent second request the chance to show.
    if (status == QStringLiteral("收益奖励正在等待游戏同步，请稍后重试")) {
        // A deferred claim that was not automatic is never retried.
        QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
        QCOMPARE(m_env.server.requestCount(kClaim), 1);
    }
}

// Covers both refusals, no session and a session in offline mode. The completion is called inside
// claimEarnedVouchers itself, so the results are checked without waiting.
void tst_PlayerCentreVouchers::claimNeedsAnOnlineSession()
{
    LauncherController c(nullptr, nullptr, false);
    ClaimResult result;
    LauncherControllerProbe::claimEarnedVouchers(c, [&result](bool done) { result = {true, done}; }, false, 0);
    QVERIFY(result.called);
    QVERIFY(!result.ok);

    signIn(c);
    LauncherControllerProbe::setOfflineMode(c, true);
    // Without this reset the answer to the first claim would still be there and the second check
    // would pass without a callback.
    result = {};
    LauncherControllerProbe::claimEarnedVouchers(c, [&result](bool done) { result = {true, done}; }, false, 0);
    QVERIFY(result.called);
    QVERIFY(!result.ok);
    // With no reply open there is no request on its way, so the server's count can be read at
    // once.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kClaim), 0);
}

void tst_PlayerCentreVouchers::deferredAutomaticClaimIsRetriedThreeTimes_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("requests");
    // Attempts 0, 1, 2 and 3 each send a request, which makes 4: the first one and three retries.
    // Starting at attempt 3 leaves only that one request.
    QTest::newRow("from attempt 0") << 0 << 4;
    QTest::newRow("from attempt 3") << 3 << 1;
}

void tst_PlayerCentreVouchers::deferredAutomaticClaimIsRetriedThreeTimes()
{
    QFETCH(int, attempt);
    QFETCH(int, requests);
    m_env.server.setResponse("POST", kClaim, ScriptedResponse::json(claimReply(deferredClaim())));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // An automatic claim needs no completion, so an empty function is passed and the outcome is
    // read from the status.
    LauncherControllerProbe::claimEarnedVouchers(c, {}, true, attempt);
    // The count reaches the expected number as soon as the last request arrives, before its reply
    // is handled. The replies are therefore waited for, and the second count shows that the last
    // deferral did not lead to another request.
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kClaim), requests, TestSupport::kEventWaitMs);
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(m_env.server.requestCount(kClaim), requests);
    QCOMPARE(c.earnedVoucherStatus(), QStringLiteral("收益奖励正在等待游戏同步，请稍后重试"));
}

void tst_PlayerCentreVouchers::claimsDoNotOverlap()
{
    // The delay of 300 ms keeps the first claim in flight while the other two are made.
    m_env.server.setResponse("POST", kClaim,
                             ScriptedResponse::json(claimReply(completedClaim(1))).withDelay(300));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    ClaimResult first;
    ClaimResult waiting;
    LauncherControllerProbe::claimEarnedVouchers(c, [&first](bool done) { first = {true, done}; }, false, 0);
    // Without a completion a second claim is dropped; with one it waits.
    LauncherControllerProbe::claimEarnedVouchers(c, {}, true, 0);
    LauncherControllerProbe::claimEarnedVouchers(c, [&waiting](bool done) { waiting = {true, done}; }, false, 0);
    QVERIFY(m_env.server.waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(first.called, TestSupport::kEventWaitMs);
    // The waiting caller is not served by the first claim's answer. It sends a claim of its own
    // afterwards, so it is still unanswered at this point.
    QVERIFY(!waiting.called);
    QTRY_VERIFY_WITH_TIMEOUT(waiting.called, TestSupport::kEventWaitMs);
    QVERIFY(first.ok);
    QVERIFY(waiting.ok);
    // Three calls give two requests: the first claim and the one that waited. A third would mean
    // that the automatic claim had been queued instead of dropped.
    QCOMPARE(m_env.server.requestCount(kClaim), 2);
}

// The game start waits for a claim already on its way, but not for ever:
// after 200 looks (20 s at the usual 100 ms; 1 ms here) it is told no, with
// a status that says why, and nothing more is sent.
void tst_PlayerCentreVouchers::waitingCallerGivesUpOnAClaimThatNeverEnds()
{
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // Marks a claim as in flight without sending one, so no reply can ever end it and the request
    // count can stay at 0.
    LauncherControllerProbe::holdEarnedVoucherClaim(c);
    // At 1 ms between looks the 200 looks take about 0.2 s. The interval is set before the claim
    // so that the waiting uses it from the start.
    LauncherControllerProbe::setClaimRepostInterval(c, 1);
    ClaimResult result;
    LauncherControllerProbe::claimEarnedVouchers(c, [&result](bool done) { result = {true, done}; }, false, 0);
    // The caller is not refused on the spot, which is the difference from a claim made without a
    // session.
    QVERIFY(!result.called);
    QTRY_VERIFY_WITH_TIMEOUT(result.called, TestSupport::kEventWaitMs);
    QVERIFY(!result.ok);
    QCOMPARE(c.earnedVoucherStatus(), QStringLiteral("收益电网券自动入账仍未完成，请稍后重试"));
    QCOMPARE(m_env.server.requestCount(kClaim), 0);
    // The claim that never ended is still the one in flight.
    QVERIFY(LauncherControllerProbe::earnedVoucherClaimInFlight(c));
}

void tst_PlayerCentreVouchers::accountSummaryStartsTheAutomaticClaim()
{
    // The general replies come first because the two lines below replace those for the summary and
    // the claim; the other way round they would be overwritten.
    scriptGoodReplies(m_env.server);
    // A pending amount in the summary is what makes the controller claim by itself; the test never
    // calls the claim directly.
    m_env.server.setResponse("POST", kSummary, ScriptedResponse::json(summaryReply({{"earnedVoucherPending", "12.5"}})));
    m_env.server.setResponse("POST", kClaim, ScriptedResponse::json(claimReply(completedClaim(12.5))));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::refreshOnlineData(c);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kClaim), 1, TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c.earnedVoucherStatus(), QStringLiteral("已自动入账 12.50 收益电网券"), TestSupport::kEventWaitMs);
    // The 12.5 from the summary is replaced by the "0" that came with the claim reply.
    QCOMPARE(c.earnedVoucherPending(), QStringLiteral("0"));
    // The user id is sent as JSON text: QJsonValue compares type as well as content, so the number
    // 42 would not be equal.
    QVERIFY(m_env.server.requests(kClaim).first().jsonBody().value("launcherUserId") == QJsonValue("42"));
}

void tst_PlayerCentreVouchers::claimReplyAfterSignOutIsStale()
{
    m_env.server.setResponse("POST", kClaim, ScriptedResponse::json(claimReply(completedClaim(5))).withDelay(300));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    ClaimResult result;
    LauncherControllerProbe::claimEarnedVouchers(c, [&result](bool done) { result = {true, done}; }, false, 0);
    // The sign-out must come after the request has reached the server and before the reply, which
    // is held back for 300 ms. Otherwise there would be no late answer to drop.
    QVERIFY(m_env.server.waitForRequests(1));
    c.logout();
    QVERIFY(!LauncherControllerProbe::earnedVoucherClaimInFlight(c));
    // The answer belongs to the ended session: it is dropped on its way and
    // reaches no one, the waiting caller included.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    // One more pass through the event loop lets anything still queued run, so that a callback that
    // came late would be seen by the next check.
    QCoreApplication::processEvents();
    QVERIFY(!result.called);
    // Signing out clears the progress text too, and the late reply does not bring a status back.
    QVERIFY(c.earnedVoucherStatus().isEmpty());
    QVERIFY(!c.gameProfileLoaded());
}

void tst_PlayerCentreVouchers::sessionEndWithoutSignOutFreesTheClaim()
{
    // The first player's reply is held for 600 ms, so it can still be on its way while the second
    // player signs in and claims.
    m_env.server.setResponse("POST", kClaim, ScriptedResponse::json(claimReply(completedClaim(5))).withDelay(600));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    LauncherControllerProbe::claimEarnedVouchers(c, {}, true, 0);
    QVERIFY(m_env.server.waitForRequests(1));
    // The session ends as a refused check ends it, without a sign-out.
    LauncherControllerProbe::endSession(c);
    // If the flag stayed set, the next player's claim would wait behind one that no longer has a
    // session to answer to.
    QVERIFY(!LauncherControllerProbe::earnedVoucherClaimInFlight(c));

    // Another player signs in and starts the game: the claim before the start
    // is sent at once and answered, not re-posted for ever.
    signIn(c, QStringLiteral("43"), QStringLiteral("token-43"));
    // The two replies carry different amounts on purpose: 0 gives the status of a synchronised
    // balance, while the first player's 5 would announce 5.00. The last check can therefore tell
    // whose reply was applied.
    m_env.server.setResponse("POST", kClaim, ScriptedResponse::json(claimReply(completedClaim(0))));
    ClaimResult result;
    LauncherControllerProbe::claimEarnedVouchers(c, [&result](bool done) { result = {true, done}; }, false, 0);
    QTRY_VERIFY_WITH_TIMEOUT(result.called, TestSupport::kEventWaitMs);
    QVERIFY(result.ok);
    QCOMPARE(m_env.server.requests(kClaim).last().jsonBody().value("launcherUserId"), QJsonValue("43"));
    // The first player's late reply changes nothing for the second.
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.pendingReplies() == 0, TestSupport::kEventWaitMs);
    // The server having sent everything is not enough; the controller must also have dealt with it
    // before the status proves anything.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(c.earnedVoucherStatus(), QStringLiteral("收益电网券余额已同步"));
}

void tst_PlayerCentreVouchers::quizVoucherReward_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("status");

    // The status and pending columns describe the state after the row's data has been applied on
    // top of an earlier pending amount of 7, which the test sets first.
    const QString target = QStringLiteral("earned_grid_vouchers");
    QTest::newRow("pending amount") << QJsonObject{{"target", target}, {"earnedVoucherPending", 5}} << true << "5"
                                    << QStringLiteral("收益奖励待入账，启动器将自动领取");
    QTest::newRow("claim's pending amount when the key is absent")
        << QJsonObject{{"target", target}, {"claim", QJsonObject{{"pendingAmount", "2.5"}}}} << true << "2.5"
        << QStringLiteral("收益奖励待入账，启动器将自动领取");
    QTest::newRow("null wins over the claim's amount")
        << QJsonObject{{"target", target}, {"earnedVoucherPending", QJsonValue::Null},
                       {"claim", QJsonObject{{"pendingAmount", 5}}}}
        << true << "7" << QStringLiteral("收益奖励待入账，启动器将自动领取");
    // A boolean is neither a number nor text, so it reads as 0. With nothing pending the status is
    // empty.
    QTest::newRow("unreadable amount reads as 0") << QJsonObject{{"target", target}, {"earnedVoucherPending", true}}
                                                 << true << "0" << QString();
    // The profile's false wins over the true beside it. Only the status changes: the amount of 5
    // is still taken over and the call still reports success.
    QTest::newRow("accounting unavailable in the profile")
        << QJsonObject{{"target", target}, {"earnedVoucherPending", 5}, {"rewardAccountingAvailable", true},
                       {"profile", QJsonObject{{"rewardAccountingAvailable", false}}}}
        << true << "5" << QStringLiteral("收益奖励暂不可用，请稍后刷新");
    // A reply for another currency is refused, yet it does not leave the old state alone: the
    // pending amount goes from 7 to 0.
    QTest::newRow("other target") << QJsonObject{{"target", "gold"}, {"earnedVoucherPending", 5}} << false << "0"
                                  << QStringLiteral("后端需升级以支持知识挑战收益电网券");
}

void tst_PlayerCentreVouchers::quizVoucherReward()
{
    QFETCH(QJsonObject, data);
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // An amount from an earlier reply, which a null must not replace.
    LauncherControllerProbe::applyQuizVoucherReward(
        c, QJsonObject{{"target", "earned_grid_vouchers"}, {"earnedVoucherPending", 7}});
    // Both spies are created after the first reply has been applied, so they count only the
    // signals of the row under test.
    QSignalSpy wallet(&c, &LauncherController::gridWalletChanged);
    QSignalSpy online(&c, &LauncherController::onlineDataChanged);
    QTEST(LauncherControllerProbe::applyQuizVoucherReward(c, data), "result");
    QTEST(c.earnedVoucherPending(), "pending");
    QTEST(c.earnedVoucherStatus(), "status");
    QCOMPARE(wallet.count(), 1);
    QFETCH(bool, result);
    // The wallet signal comes in both cases because the status changes either way; the signal for
    // the online data comes only for accepted data.
    QCOMPARE(online.count(), result ? 1 : 0);
}

void tst_PlayerCentreVouchers::transfersOnlySayUnsupported()
{
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    QSignalSpy wallet(&c, &LauncherController::gridWalletChanged);
    c.transferGridVouchers(QStringLiteral("43"), QStringLiteral("10"));
    c.searchGridVoucherUsers(QStringLiteral("demo"));
    c.refreshGridVoucherTransfers();
    // Each of the three calls signals once, although none of them starts anything.
    QCOMPARE(wallet.count(), 3);
    QCOMPARE(c.gridTransferStatus(), QStringLiteral("收益电网券不支持转账"));
    QVERIFY(!c.gridTransferEnabled());
    QVERIFY(!c.gridTransferBusy());
    QCOMPARE(c.gridVoucherBalance(), QStringLiteral("0"));
    QCOMPARE(c.tarsennToGridRatio(), 1.0);
    QCOMPARE(c.gridTransferMax(), 100000.0);
    // The refusal is local: no reply is open and the server, asked here for requests to any path,
    // has seen none.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(), 0);
}

void tst_PlayerCentreVouchers::testersLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("sent");
    // The limit is held between 1 and 100 before it is sent: 0 and -5 become 1, 250 becomes 100,
    // and 30 passes unchanged.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("250") << 250 << 100;
    QTest::newRow("30") << 30 << 30;
    // The value -1000 is a marker for the test and is never passed on. It selects the call without
    // an argument, whose default sends 100.
    QTest::newRow("no argument") << -1000 << 100;
}

void tst_PlayerCentreVouchers::testersLimit()
{
    QFETCH(int, limit);
    m_env.server.setResponse("POST", kTesters, ScriptedResponse::json(testersReply()));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    // Calling by name goes through the meta-object, the way an interface would call it without an
    // argument, and so checks that the default is available there too.
    if (limit == -1000)
        QMetaObject::invokeMethod(&c, "refreshPlayerTesters");
    else
        c.refreshPlayerTesters(limit);
    QVERIFY(m_env.server.waitForRequests(1));
    const QJsonObject body = m_env.server.lastRequest().jsonBody();
    QTEST(body.value("limit").toInt(), "sent");
    QCOMPARE(body.value("launcherDisplayName").toString(), c.displayName());
    // Unlike the claim and the wallet request, this one carries the display name but no surface.
    QVERIFY(!body.contains("surface"));
}

void tst_PlayerCentreVouchers::testersReplies()
{
    struct Case
    {
        QJsonObject data;
        QString status;
        int rank;
        bool enrolled;
        QString playTime;
    };
    QJsonArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(QJsonObject{{"rank", i + 1}});
    // An empty list gives the empty text even with a total of 57. Without a total the 20 entries
    // are counted; a rank of -1 reads as 0, and an enrolled value of 1 is not a boolean and counts
    // as no. In the last case 720000 s / 3600 is 200 hours.
    const QList<Case> cases{
        {{{"items", QJsonArray()}, {"total", 57}}, QStringLiteral("暂无符合条件的玩家测试成员"), 0, false,
         QStringLiteral("0 小时")},
        {{{"items", twenty}, {"myRank", -1}, {"enrolled", 1}}, QStringLiteral("共 20 名玩家参与测试"), 0, false,
         QStringLiteral("0 小时")},
        {{{"items", twenty}, {"total", 57}, {"myRank", 3}, {"enrolled", true}, {"myPlayTimeSeconds", 720000}},
         QStringLiteral("共 57 名玩家参与测试"), 3, true, QStringLiteral("200 小时")},
    };
    // All cases share one controller, so each reply must fully replace the figures of the one
    // before. The last case also leaves the list that the failures below must keep.
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    for (const Case &testCase : cases) {
        m_env.server.setResponse("POST", kTesters, ScriptedResponse::json(ok(testCase.data)));
        QSignalSpy testers(&c, &LauncherController::playerTestersChanged);
        QList<QByteArray> order;
        // Returns a slot that writes down a name each time it runs. Two spies could count the
        // signals but not show in which order they came.
        const auto record = [&order](const char *name) { return [&order, name] { order.append(name); }; };
        QMetaObject::Connection a = connect(&c, &LauncherController::playerTestersChanged, this, record("testers"));
        QMetaObject::Connection b = connect(&c, &LauncherController::onlineDataChanged, this, record("online"));
        c.refreshPlayerTesters(100);
        // Busy is set inside the call, which is what lets the second call below be turned away
        // before any event is processed.
        QVERIFY(c.playerTestersBusy());
        // A second call while one runs does nothing at all.
        c.refreshPlayerTesters(100);
        QCOMPARE(testers.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!c.playerTestersBusy(), TestSupport::kEventWaitMs);
        // The recorders hold a reference to a list that ends with this pass of the loop, so they
        // must be disconnected before the next one.
        disconnect(a);
        disconnect(b);
        // One signal when the request starts and one when it ends, then the general signal. The
        // refused second call adds none.
        QCOMPARE(order, (QList<QByteArray>{"testers", "testers", "online"}));
        QCOMPARE(c.playerTestersStatus(), testCase.status);
        QCOMPARE(c.playerTesterMyRank(), testCase.rank);
        QCOMPARE(c.currentPlayerTester(), testCase.enrolled);
        QCOMPARE(c.cloudPlayTime(), testCase.playTime);
    }

    // A failure keeps the last list and says why.
    m_env.server.setResponse("POST", kTesters,
                             ScriptedResponse::json(QJsonObject{{"code", 1}, {"message", "名单维护中"}}));
    c.refreshPlayerTesters(100);
    QTRY_COMPARE_WITH_TIMEOUT(c.playerTestersStatus(), QStringLiteral("名单维护中"), TestSupport::kEventWaitMs);
    // The 20 entries and the rank of 3 come from the last successful case.
    QCOMPARE(c.playerTesters().size(), 20);
    QCOMPARE(c.playerTesterMyRank(), 3);
    m_env.server.setResponse("POST", kTesters, ScriptedResponse::status(502));
    c.refreshPlayerTesters(100);
    // Only the beginning is compared, because the rest is the error text and not part of what this
    // test fixes.
    QTRY_VERIFY_WITH_TIMEOUT(c.playerTestersStatus().startsWith(QStringLiteral("玩家测试名单暂时无法加载：")), TestSupport::kEventWaitMs);
    QCOMPARE(c.cloudPlayTime(), QStringLiteral("200 小时"));
    QCOMPARE(c.playerTesters().size(), 20);
}

void tst_PlayerCentreVouchers::testersRefusals()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(!c.testerRewardsEnabled());
    // Without a session the refusal is only a status. It is set inside the call, so it can be
    // compared at once.
    c.refreshPlayerTesters(100);
    QCOMPARE(c.playerTestersStatus(), QStringLiteral("请先登录后查看玩家测试名单"));
    signIn(c);
    LauncherControllerProbe::setOfflineMode(c, true);
    c.refreshPlayerTesters(100);
    QCOMPARE(c.playerTestersStatus(), QStringLiteral("离线模式下无法读取玩家测试名单"));
    QVERIFY(!c.playerTestersBusy());
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kTesters), 0);
}

void tst_PlayerCentreVouchers::testerReplyOfAnotherSessionIsDropped()
{
    // The delay leaves time to change the session while the list is still on its way.
    m_env.server.setResponse("POST", kTesters, ScriptedResponse::json(testersReply()).withDelay(300));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    c.refreshPlayerTesters(100);
    QVERIFY(m_env.server.waitForRequests(1));
    // The same player signs in again with a new token. The user id is unchanged, so a check of the
    // id alone would let the old reply through.
    signIn(c, QStringLiteral("42"), QStringLiteral("token-new"));
    // Created after the second sign-in, so signals that belong to it are not counted as the work
    // of the old reply.
    QSignalSpy testers(&c, &LauncherController::playerTestersChanged);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.pendingReplies(), 0, TestSupport::kEventWaitMs);
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(testers.count(), 0);
    QVERIFY(c.playerTesters().isEmpty());
    // Busy stays until the next reset clears it.
    QVERIFY(c.playerTestersBusy());
    LauncherControllerProbe::clearOnlineData(c);
    QVERIFY(!c.playerTestersBusy());
}

void tst_PlayerCentreVouchers::communityLinks()
{
    // Has to stand before the call that opens the page: it receives the request, so no real
    // browser is started and the address can be read back.
    ScopedFakeShell shell;
    LauncherController c(nullptr, nullptr, false);
    c.openFeedbackWebsite();
    const QList<FakeShell::Call> calls = shell.shell.calls(FakeShell::Kind::OpenUrl);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().url.toString(), m_env.server.originText() + "/forum/");

    QSignalSpy state(&c, &LauncherController::stateChanged);
    c.copyQqGroup();
    QCOMPARE(state.count(), 1);
    // The number is read from the clipboard instead of being repeated here. The check that it is
    // not empty matters, because the comparison below would also hold for an empty text.
    const QString group = QGuiApplication::clipboard()->text();
    QVERIFY(!group.isEmpty());
    QCOMPARE(c.statusText(), QStringLiteral("QQ群号 %1 已复制").arg(group));
    QVERIFY(c.errorText().isEmpty());
}

void tst_PlayerCentreVouchers::platformFiguresFollowTheirRule_data()
{
    // Method and path choose the one reply that a row replaces; "shown" is the name that
    // shownFigure resolves. Every other request gets its usual good reply.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    // Balances shown as display text: two decimals rounded on the number's
    // own digits, trailing zeros and point removed.
    const double noisy = 0.1 + 0.2; // 0.30000000000000004
    QTest::newRow("gold balance 10.000000000000002")
        << QByteArray("POST") << kSummary << summaryReply({{"goldBalance", 10.000000000000002}})
        << "rechargeGoldBalance" << "10";
    QTest::newRow("gold balance 0.1 + 0.2") << QByteArray("POST") << kSummary << summaryReply({{"goldBalance", noisy}})
                                            << "rechargeGoldBalance" << "0.3";
    QTest::newRow("voucher balance of eight decimals")
        << QByteArray("POST") << kSummary << summaryReply({{"tarsennVoucherBalance", 1.23456789}}) << "balance"
        << "1.23";
    // 2.999 is rounded to 3.00 and then loses its zeros and its point, which leaves 3.
    QTest::newRow("game balance 2.999")
        << QByteArray("POST") << kSummary
        << summaryReply({{"profile", QJsonObject{{"currentBalance", 2.999}, {"gameYear", 2031}}}})
        << "campaignVoucherBalance" << "3";
    // A large figure is written out in full, without an exponent and, unlike the loan amounts,
    // without grouping.
    QTest::newRow("lifetime revenue 1e16")
        << QByteArray("POST") << kSummary
        << summaryReply({{"profile", QJsonObject{{"totalLifetimeRevenue", 1e16}, {"gameYear", 2031}}}})
        << "lifetimeRevenue" << "10000000000000000";
    QTest::newRow("pending vouchers 0.1 + 0.2")
        << QByteArray("POST") << kSummary << summaryReply({{"earnedVoucherPending", noisy}}) << "earnedVoucherPending"
        << "0.3";
    // Amounts: six decimals rounded on the digits, then trimmed, grouped.
    QTest::newRow("loan principal 0.1 + 0.2")
        << QByteArray("POST") << kSummary << summaryReply({{"loanOutstanding", noisy}}) << "outstandingLoanPrincipal"
        << "0.3";
    // The seventh decimal is a 7 and rounds the sixth up: 1234567.1234567 becomes 1234567.123457,
    // and the whole part is then grouped by thousands.
    QTest::newRow("loan principal of seven decimals")
        << QByteArray("POST") << kSummary << summaryReply({{"loanOutstanding", 1234567.1234567}})
        << "outstandingLoanPrincipal" << "1,234,567.123457";
    QTest::newRow("debt 0.1 + 0.2 keeps its row")
        << QByteArray("GET") << kDebt
        << ok({{"items", QJsonArray{QJsonObject{{"rank_position", 1}, {"display_name", "星河能源"}, {"debt", noisy}}}}})
        << "debtRankings/debtText" << "0.3";
    // 0.0000004 is 0.000000 at six decimals. The row is then left out, the list is empty and
    // shownFigure gives an empty text.
    QTest::newRow("debt that rounds to zero drops its row")
        << QByteArray("GET") << kDebt
        << ok({{"items", QJsonArray{QJsonObject{{"rank_position", 1}, {"display_name", "星河能源"}, {"debt", 0.0000004}}}}})
        << "debtRankings/debtText" << "";
    QTest::newRow("ranking balance 10.000000000000002")
        << QByteArray("GET") << kBalance
        << ok({{"currency", "earned_grid_vouchers"},
               {"items", QJsonArray{QJsonObject{{"rank_position", 1}, {"user_id", 7}, {"balance", 10.000000000000002}}}}})
        << "rankings/balanceText" << "10";
    // Ranking figures: decimal texts with two decimals, trimmed.
    QTest::newRow("delivered kWh 0.1 + 0.2")
        << QByteArray("GET") << kSellers
        << ok({{"energyItems", QJsonArray{QJsonObject{{"settledDeliveredKwh", noisy}}}}, {"incomeItems", QJsonArray()}})
        << "powerSalesRankings/settledDeliveredKwh" << "0.3";
    // The third decimal is a 5 and rounds up, so 12.345 becomes 12.35.
    QTest::newRow("seller income 12.345")
        << QByteArray("GET") << kSellers
        << ok({{"energyItems", QJsonArray()}, {"incomeItems", QJsonArray{QJsonObject{{"settledIncome", 12.345}}}}})
        << "powerIncomeRankings/settledIncome" << "12.35";
    // The sign is kept for a loss, and the noise behind the point goes as it does for positive
    // figures.
    QTest::newRow("net profit -10.000000000000002")
        << QByteArray("GET") << kLoadPlayers << ok({{"profitItems", QJsonArray{QJsonObject{{"netProfit", -10.000000000000002}}}}})
        << "loadProfitRankings/netProfit" << "-10";
    QTest::newRow("settled energy 1e16")
        << QByteArray("GET") << kLoadPlayers << ok({{"profitItems", QJsonArray{QJsonObject{{"settledEnergyKwh", 1e16}}}}})
        << "loadProfitRankings/settledEnergyKwh" << "10000000000000000";
    // Withdrawable gold: within 0.00001 of whole cents, two decimals trimmed.
    QTest::newRow("withdrawable 0.1 + 0.2")
        << QByteArray("GET") << kEarnings
        << QJsonObject{{"earningsScope", "community_mod_gold_v1"}, {"availableGold", noisy}} << "withdrawableGoldBalance"
        << "0.3";
    // 12.345 is 0.005 away from the nearest whole cent, far more than the 0.00001 allowed. The
    // figure is not rounded but refused, and nothing is shown.
    QTest::newRow("withdrawable 12.345")
        << QByteArray("GET") << kEarnings
        << QJsonObject{{"earningsScope", "community_mod_gold_v1"}, {"availableGold", 12.345}} << "withdrawableGoldBalance"
        << "";
    QTest::newRow("withdrawable 12.30")
        << QByteArray("GET") << kEarnings
        << QJsonObject{{"earningsScope", "community_mod_gold_v1"}, {"availableGold", 12.30}} << "withdrawableGoldBalance"
        << "12.3";
    // Play time: a number or text holding a number, the fraction cut off.
    QTest::newRow("play time 7200.5 s")
        << QByteArray("POST") << kTesters << ok({{"items", QJsonArray()}, {"myPlayTimeSeconds", 7200.5}})
        << "cloudPlayTime" << "2 小时";
    // Blanks around the number are accepted: " 5400 " is 5400 s, and 5400 / 3600 is 1.5 hours.
    QTest::newRow("play time as text") << QByteArray("POST") << kTesters
                                       << ok({{"items", QJsonArray()}, {"myPlayTimeSeconds", " 5400 "}})
                                       << "cloudPlayTime" << "1.5 小时";
    // 359999 / 3600 is 99.9997, which rounds to 100 and is shown without decimals.
    QTest::newRow("play time 359999 s") << QByteArray("POST") << kTesters
                                        << ok({{"items", QJsonArray()}, {"myPlayTimeSeconds", 359999}})
                                        << "cloudPlayTime" << "100 小时";
    // The wallet ledger: amounts of the decimal rule; a page is not refused
    // for a number of more decimals.
    QJsonObject ledger = ledgerPage({QJsonObject{{"id", 9},
                                                 {"occurredAtUtc", "2025-01-18T08:00:00Z"},
                                                 {"amount", 0.1234567},
                                                 {"balanceAfter", 300},
                                                 {"direction", "income"}}},
                                    false, "");
    QTest::newRow("ledger amount of seven decimals") << QByteArray("POST") << kLedger << ledger << "wallet/amount"
                                                     << "0.123457";
    // QJsonObject hands out copies, so the data has to be taken out, changed and put back. The row
    // above already holds its own copy and keeps the old balance.
    QJsonObject ledgerData = ledger.value("data").toObject();
    ledgerData.insert("earnedVoucherBalance", noisy);
    ledger.insert("data", ledgerData);
    QTest::newRow("wallet balance 0.1 + 0.2") << QByteArray("POST") << kLedger << ledger << "wallet/balance" << "0.3";
}

void tst_PlayerCentreVouchers::platformFiguresFollowTheirRule()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, shown);
    // The good replies go in first; the row's own reply then replaces one of them.
    scriptGoodReplies(m_env.server);
    m_env.server.setResponse(method, path, ScriptedResponse::json(reply));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    if (path == kLedger) {
        // The ledger is read when the wallet opens.
        RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
        wallet.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!wallet.busy(), TestSupport::kEventWaitMs);
        // An empty status means the page was accepted. Without this check a refused page would
        // show up only as a missing figure.
        QCOMPARE(wallet.status(), QString());
    } else {
        LauncherControllerProbe::refreshOnlineData(c);
        QVERIFY(waitForRefresh(m_env.server, c));
    }
    QTEST(shownFigure(c, shown), "expected");
}

void tst_PlayerCentreVouchers::walletPaging()
{
    FakePlatformServer &server = m_env.server;
    // Queued replies are used up one request at a time, so the first request gets two entries with
    // more to follow and the second gets the last one.
    server.enqueueResponse("POST", kLedger, ScriptedResponse::json(ledgerPage({ledgerItem(9), ledgerItem(8)}, true, "8")));
    server.enqueueResponse("POST", kLedger, ScriptedResponse::json(ledgerPage({ledgerItem(5)}, false, "")));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
    QCOMPARE(wallet.status(), QString());

    wallet.refresh();
    // Busy and the progress text are set inside the call, before any reply can arrive.
    QVERIFY(wallet.busy());
    QCOMPARE(wallet.status(), QStringLiteral("正在读取云端收益券流水…"));
    QTRY_VERIFY_WITH_TIMEOUT(wallet.loaded(), TestSupport::kEventWaitMs);
    QVERIFY(!wallet.busy());
    QCOMPARE(wallet.status(), QString());
    QCOMPARE(wallet.items().size(), 2);
    QVERIFY(wallet.hasMore());
    QCOMPARE(wallet.balance(), QStringLiteral("300"));
    // The first request asks for 30 entries with an empty cursor and a window end of 0, as there
    // is no earlier page to continue from.
    const QJsonObject first = server.lastRequest().jsonBody();
    QCOMPARE(first.value("limit").toInt(), 30);
    QCOMPARE(first.value("cursor").toString(), QString());
    QCOMPARE(first.value("windowEndUnixSeconds").toInt(), 0);
    QCOMPARE(first.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(first.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(server.lastRequest().header("authorization"), QByteArray("Bearer token-42"));

    wallet.loadMore();
    // The new page is added to the entries already there: 2 and 1 make 3.
    QTRY_COMPARE_WITH_TIMEOUT(wallet.items().size(), 3, TestSupport::kEventWaitMs);
    const QJsonObject next = server.lastRequest().jsonBody();
    QCOMPARE(next.value("cursor").toString(), QStringLiteral("8"));
    // The window end of the first page is sent back with its cursor, so both pages are cut from
    // the same window even if time has passed in between.
    QCOMPARE(next.value("windowEndUnixSeconds").toInteger(), 1737200000);
    QVERIFY(!wallet.hasMore());

    // Nothing more to load: not even a signal.
    QSignalSpy changed(&wallet, &RevenueWalletService::changed);
    wallet.loadMore();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(server.requestCount(kLedger), 2);
}

void tst_PlayerCentreVouchers::walletFailuresKeepThePages()
{
    FakePlatformServer &server = m_env.server;
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
    // A good page with entry 9 comes first. The bad replies below carry entry 4, so a page that
    // was wrongly taken over would be recognised by its id.
    server.setResponse("POST", kLedger, ScriptedResponse::json(ledgerPage({ledgerItem(9)}, false, "")));
    wallet.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(wallet.loaded(), TestSupport::kEventWaitMs);

    struct Case
    {
        ScriptedResponse reply;
        QString status;
    };
    // The code must be present and must be the number 0: neither the text "0" nor a missing code
    // is accepted, though the rest of the page is good.
    QJsonObject textCode = ledgerPage({ledgerItem(4)}, false, "");
    textCode.insert("code", "0");
    QJsonObject noCode = ledgerPage({ledgerItem(4)}, false, "");
    noCode.remove("code");
    const QString failed = QStringLiteral("云端收益券流水读取失败，请重试");
    // Only 404 has a text of its own. The others share one: a wrong code, a good body sent with
    // HTTP 500, and a successful answer that is not JSON.
    const QList<Case> cases{
        {ScriptedResponse::status(404), QStringLiteral("后端需升级以查询云端收益券流水")},
        {ScriptedResponse::json(textCode), failed},
        {ScriptedResponse::json(noCode), failed},
        {ScriptedResponse::json(ledgerPage({ledgerItem(4)}, false, ""), 500), failed},
        {ScriptedResponse::text("<html>", 200), failed},
    };
    for (const Case &testCase : cases) {
        server.setResponse("POST", kLedger, testCase.reply);
        wallet.refresh();
        // The loaded flag is no use here, as it is already true from the first page; busy falls
        // when this particular request has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!wallet.busy(), TestSupport::kEventWaitMs);
        QCOMPARE(wallet.status(), testCase.status);
        QCOMPARE(wallet.items().size(), 1);
        QCOMPARE(wallet.items().first().toMap().value("id").toLongLong(), 9);
    }
}

void tst_PlayerCentreVouchers::walletRefreshAbortsTheRunningRequest()
{
    FakePlatformServer &server = m_env.server;
    // The first reply is held for 800 ms and has entry 9, the second comes at once with entry 7,
    // so the remaining id shows which request counted.
    server.enqueueResponse("POST", kLedger,
                           ScriptedResponse::json(ledgerPage({ledgerItem(9)}, false, "")).withDelay(800));
    server.enqueueResponse("POST", kLedger, ScriptedResponse::json(ledgerPage({ledgerItem(7)}, false, "")));
    LauncherController c(nullptr, nullptr, false);
    signIn(c);
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
    wallet.refresh();
    // The first request must have arrived, and so taken the slow reply from the queue, before the
    // second one is sent.
    QVERIFY(server.waitForRequests(1));
    // A refresh is not turned away while one is running, in contrast to the testers list: the
    // newer request takes over.
    wallet.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(wallet.loaded(), TestSupport::kEventWaitMs);
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QVERIFY(!wallet.busy());
    QCOMPARE(wallet.items().size(), 1);
    QCOMPARE(wallet.items().first().toMap().value("id").toLongLong(), 7);

    // A new session token alone throws the wallet away, balance included.
    signIn(c, QStringLiteral("42"), QStringLiteral("token-new"));
    // The wallet object stays the same across the sign-in, so the reference is still good; only
    // its contents are gone.
    QVERIFY(wallet.items().isEmpty());
    QVERIFY(wallet.balance().isEmpty());
    QVERIFY(!wallet.loaded());
}

void tst_PlayerCentreVouchers::walletWithoutSessionSendsNothing()
{
    LauncherController c(nullptr, nullptr, false);
    RevenueWalletService &wallet = LauncherControllerProbe::wallet(c);
    QSignalSpy changed(&wallet, &RevenueWalletService::changed);
    wallet.refresh();
    QCOMPARE(wallet.status(), QStringLiteral("请联网登录后查询云端收益券"));
    // The refusal is announced with one signal so that an interface can show the status.
    QCOMPARE(changed.count(), 1);
    // An offline session cannot read the cloud ledger either.
    signIn(c);
    LauncherControllerProbe::setOfflineMode(c, true);
    // Announcing the state gives the wallet the occasion to take in the changed mode before it is
    // asked whether it is usable.
    LauncherControllerProbe::announceState(c);
    QVERIFY(!wallet.isUsable());
    wallet.refresh();
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kLedger), 0);

    // The same session twice is one change only.
    LauncherControllerProbe::setOfflineMode(c, false);
    // Cleared after the mode is switched back and before the two announcements, so that only their
    // signals are counted: the first makes the wallet usable again, the second brings nothing new.
    changed.clear();
    LauncherControllerProbe::announceState(c);
    LauncherControllerProbe::announceState(c);
    QCOMPARE(changed.count(), 1);
}

// Supplies main and the application object, which has to be a GUI one here because communityLinks
// reads the clipboard. The moc file is included because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(tst_PlayerCentreVouchers)
#include "tst_playercentrevouchers.moc"
