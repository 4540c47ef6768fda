/*
 * Lets a test run a player centre refresh against a fake platform server and wait for its end
 * without fixed delays. The reply builders make JSON bodies, scriptGoodReplies() ties them to
 * routes, and signIn() puts the controller into the signed-in state directly. Replies have to be
 * scripted before the requests that should receive them go out. waitForRefresh() then counts
 * requests per path and waits for the launcher to handle the replies, while settle() waits for
 * whatever is still open on both sides. The route constants link the two halves, so scripting and
 * counting use the same paths.
 */
#pragma once

#include "tests/account/accounttestsupport.h"
#include "tests/support/eventwait.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

// Lets a ScriptedResponse travel in a QVariant, which a QTest data column needs. The macro has to
// stand at global scope, so it comes before the namespace opens.
Q_DECLARE_METATYPE(ScriptedResponse)

// Routes and believable replies of the player centre for the fake platform
// server, and a signed-in controller without a sign-in round trip.
namespace PlayerCentreTest {

// Inline variables give every test source that includes this header the same objects. The value
// has to match the request path exactly, version part included: the earnings route is under v2,
// the others are under v1.
inline const QString kAuthors = QStringLiteral("/wp-json/calder/v1/community/author-rankings");
inline const QString kBalance = QStringLiteral("/wp-json/calder/v1/ranking/balance");
inline const QString kSellers = QStringLiteral("/wp-json/calder/v1/power/rankings/sellers");
inline const QString kLoadPlayers = QStringLiteral("/wp-json/calder/v1/power/rankings/load-players");
inline const QString kVersions = QStringLiteral("/wp-json/calder/v1/versions");
inline const QString kComplaints = QStringLiteral("/wp-json/calder/v1/complaints/leaderboard");
inline const QString kDebt = QStringLiteral("/wp-json/calder/v1/ranking/debt");
inline const QString kSummary = QStringLiteral("/wp-json/calder/v1/launcher/account-summary");
inline const QString kDashboard = QStringLiteral("/wp-json/calder/v1/launcher/dashboard");
inline const QString kTesters = QStringLiteral("/wp-json/calder/v1/launcher/player-testers");
inline const QString kEarnings = QStringLiteral("/wp-json/calder/v2/earnings/me");
inline const QString kClaim = QStringLiteral("/wp-json/calder/v1/launcher/quiz-income/claim");
inline const QString kLedger = QStringLiteral("/wp-json/calder/v1/launcher/revenue-wallet/ledger");

// The envelope shared by the replies below, with the payload under "data" and code 0 beside it.
// earningsReply() is the exception and returns its fields at the top level.
inline QJsonObject ok(const QJsonObject &data)
{
    return QJsonObject{{"code", 0}, {"message", "ok"}, {"data", data}};
}

// The two rows mix JSON types on purpose of coverage: user_id is a number, then a string, and
// balance is a string, then a number. The second row carries the id "42", the default user of
// signIn(), so it can serve as the player's own row. The name argument changes the first row only.
inline QJsonObject balanceReply(const QString &name = QStringLiteral("北岭电力"))
{
    return ok({{"currency", "earned_grid_vouchers"},
               {"items", QJsonArray{QJsonObject{{"rank_position", 1}, {"user_id", 2001}, {"display_name", name},
                                                {"nuclear_level", 12}, {"balance", "18250.75"}},
                                    QJsonObject{{"rank_position", 7}, {"user_id", "42"}, {"display_name", "Demo"},
                                                {"nuclear_level", 5}, {"balance", 2480.5}}}}});
}

// Entries of changes replace top-level fields or add new ones. Amounts appear both as strings and
// as numbers, and completedMissions of -3 and gameMonth of 0 are values a reader of the reply has
// to cope with.
inline QJsonObject summaryReply(const QJsonObject &changes = {})
{
    QJsonObject data{{"tarsennVoucherBalance", 99.5},
                     {"goldBalance", "350"},
                     {"completedMissions", -3},
                     {"hasLayoutSaveKnown", true},
                     {"hasLayoutSave", true},
                     {"hasPlayerDataKnown", true},
                     {"hasPlayerData", true},
                     {"loanOutstanding", "15000"},
                     {"loanCurrency", "grid_local_vouchers"},
                     {"target", "earned_grid_vouchers"},
                     {"earnedVoucherPending", "0"},
                     {"earnedVoucherBalance", "2480.50"},
                     {"ledgerEpoch", 1},
                     {"walletRevision", 3},
                     {"profile", QJsonObject{{"currentBalance", "86420.5"},
                                             {"total_lifetime_revenue", 1250300},
                                             {"nuclearLevel", 3},
                                             {"gameYear", 2031},
                                             {"gameMonth", 0},
                                             {"gameDay", 7}}}};
    // The merge is shallow: passing a "profile" replaces the whole nested object, not single
    // fields of it. A key cannot be taken out this way, because a QJsonObject does not store
    // undefined values; null is the nearest choice.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    return ok(data);
}

inline QJsonObject dashboardReply(const QString &title = QStringLiteral("Kestrafen"))
{
    return ok({{"homeContent", QJsonObject{{"hero", QJsonObject{{"title", title}}}}},
               {"messageSummary", QJsonObject{{"unreadCount", 2}}}});
}

// The total of 57 is larger than the two listed rows, so a count taken from the items differs from
// the reported one. myRank agrees with the row marked isCurrentPlayer; keep both in step when
// changing the rows.
inline QJsonObject testersReply()
{
    return ok({{"items", QJsonArray{QJsonObject{{"rank", 1}, {"name", "北岭电力"}},
                                    QJsonObject{{"rank", 2}, {"name", "Demo"}, {"isCurrentPlayer", true}}}},
               {"total", 57},
               {"myRank", 2},
               {"enrolled", true},
               {"reward", QJsonObject{{"enabled", true}, {"topN", 10}}},
               {"myPlayTimeSeconds", 5400}});
}

inline QJsonObject versionsReply(const QString &version = QStringLiteral("1.8.2"))
{
    return ok({{"updateDocuments", QJsonArray{QJsonObject{{"version", version},
                                                         {"updateTitle", "冬季负荷"},
                                                         {"updateTime", "2025-01-18"},
                                                         {"updateDescription", "- 新增投诉榜"}}}}});
}

inline QJsonObject complaintsReply(const QString &seller = QStringLiteral("星河能源"))
{
    return ok({{"items", QJsonArray{QJsonObject{{"sellerName", seller}, {"complaintCount", 37}}}},
               {"tickerText", "95598 提醒"}});
}

inline QJsonObject debtReply()
{
    return ok({{"items", QJsonArray{QJsonObject{{"rank_position", 1}, {"display_name", "星河能源"}, {"debt", "128500"}}}}});
}

inline QJsonObject authorsReply()
{
    // Four rows in falling order of likes: 100, 99, 98 and 97.
    QJsonArray items;
    for (int i = 0; i < 4; ++i)
        items.append(QJsonObject{{"playerName", QStringLiteral("作者%1").arg(i)}, {"likeCount", 100 - i}});
    return ok({{"items", items}});
}

// A settled ranking with one filled list and one empty list, so both cases arrive in a single
// reply.
inline QJsonObject sellersReply()
{
    return ok({{"settlementReady", true},
               {"energyItems", QJsonArray{QJsonObject{{"sellerDisplayName", "北岭电力"}}}},
               {"incomeItems", QJsonArray()}});
}

// The counterpart of sellersReply(): not settled, and its only row is an object without any
// fields.
inline QJsonObject loadPlayersReply()
{
    return ok({{"settlementReady", false}, {"scoreItems", QJsonArray{QJsonObject()}}});
}

inline QJsonObject earningsReply()
{
    return QJsonObject{{"earningsScope", "community_mod_gold_v1"}, {"availableGold", 128.5}};
}

// Every player centre route answers with a good reply.
inline void scriptGoodReplies(FakePlatformServer &server)
{
    // The method is part of the script: eight routes are read with GET, and the summary, dashboard
    // and testers routes with POST. kClaim and kLedger get no reply here.
    server.setResponse("GET", kAuthors, ScriptedResponse::json(authorsReply()));
    server.setResponse("GET", kBalance, ScriptedResponse::json(balanceReply()));
    server.setResponse("GET", kSellers, ScriptedResponse::json(sellersReply()));
    server.setResponse("GET", kLoadPlayers, ScriptedResponse::json(loadPlayersReply()));
    server.setResponse("GET", kVersions, ScriptedResponse::json(versionsReply()));
    server.setResponse("GET", kComplaints, ScriptedResponse::json(complaintsReply()));
    server.setResponse("GET", kDebt, ScriptedResponse::json(debtReply()));
    server.setResponse("POST", kSummary, ScriptedResponse::json(summaryReply()));
    server.setResponse("POST", kDashboard, ScriptedResponse::json(dashboardReply()));
    server.setResponse("POST", kTesters, ScriptedResponse::json(testersReply()));
    server.setResponse("GET", kEarnings, ScriptedResponse::json(earningsReply()));
}

// The eleven paths scriptGoodReplies() answers, and the ones waitForRefresh() counts. A path added
// here that a refresh does not request makes that wait run into its timeout. The list is built on
// the first call and shared afterwards.
inline const QStringList &refreshPaths()
{
    static const QStringList paths{kAuthors,  kBalance, kSellers,   kLoadPlayers, kVersions, kComplaints,
                                   kDebt,     kSummary, kDashboard, kTesters,     kEarnings};
    return paths;
}

// A signed-in, online controller, as after a sign-in, with the session handed
// to the services. The launcher's start-up system check has delivered its
// hardware facts before, so no validation reports them in the middle of a test.
inline void signIn(LauncherController &c, const QString &userId = QStringLiteral("42"),
                   const QString &token = QStringLiteral("token-42"))
{
    // QVERIFY leaves only this function when it fails, which is also why the return type is void.
    // A caller that must stop then has to look at QTest::currentTestFailed().
    QVERIFY(AccountTest::waitForSystemCheck(c));
    LauncherControllerProbe::signIn(c, userId, QStringLiteral("demo"), token);
    // Announced after the session is in place, so listeners find the signed-in state when they
    // react.
    LauncherControllerProbe::announceState(c);
}

// Waits until every request of one refresh has been answered and the
// launcher has handled every reply.
inline bool waitForRefresh(FakePlatformServer &server, LauncherController &c, int rounds = 1)
{
    // rounds is the request count each path must have reached, not a number of further requests:
    // with 2, a path asked once keeps the wait going. One path short of it is enough to hold back
    // the whole wait.
    const bool asked = QTest::qWaitFor(
        [&] {
            for (const QString &path : refreshPaths()) {
                if (server.requestCount(path) < rounds)
                    return false;
            }
            return true;
        },
        TestSupport::kEventWaitMs);
    // Replies are waited for only once every path was asked; if the requests did not come in time,
    // the result is false at once.
    return asked && LauncherControllerProbe::waitForRepliesHandled(c);
}

// Waits until the client has handled the reply to every request it made on
// the manager, those that reply handlers made in turn included, and the
// server writes nothing more.
inline bool settle(FakePlatformServer &server, const QNetworkAccessManager &network)
{
    // The client side goes first, since a reply handler may send another request and give the
    // server new work. Both waits have to succeed, and a failed first one skips the second.
    return TestSupport::waitForRepliesHandled(network)
        && QTest::qWaitFor([&server] { return server.pendingReplies() == 0; }, TestSupport::kEventWaitMs);
}

// The same for the launcher's own requests.
inline bool settle(FakePlatformServer &server, LauncherController &c)
{
    return settle(server, LauncherControllerProbe::network(c));
}

} // namespace PlayerCentreTest
