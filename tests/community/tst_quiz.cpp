// The knowledge quiz against the fake platform server: the request frame, the
// bootstrap and its texts, the profile, papers, submission and review, the
// history and leaderboard, replies that arrive after the player left, and the
// reset at sign-out.
#include "communitytestsupport.h"
#include "tests/support/eventwait.h"

#include <QDateTime>
#include <QThread>

using namespace CommunityTest;

namespace {

const QString kBootstrap = feature(QStringLiteral("quiz/bootstrap"));
const QString kProfile = feature(QStringLiteral("quiz/profile"));
const QString kPapers = feature(QStringLiteral("quiz/papers"));
const QString kHistory = feature(QStringLiteral("quiz/history"));
const QString kLeaderboard = feature(QStringLiteral("quiz/leaderboard"));
// The attempt id is part of the paths of submission and review, so it must be defined above them:
// constants in one file are initialised in the order in which they stand. It is in lower case
// because review() checks that an id given in capitals is turned into this form.
const QString kAttempt = QStringLiteral("2f1c9a7e-5b3d-4e8a-9c21-7d6e5f4a3b2c");
// With the id in the path, the requests of two attempts are counted apart, which the tests with a
// second paper rely on.
const QString kSubmit = feature(QStringLiteral("quiz/attempts/%1/submit").arg(kAttempt));
const QString kReview = feature(QStringLiteral("quiz/attempts/%1/review").arg(kAttempt));

// A complete bootstrap in which the caller can replace top-level keys. A replaced object is not
// merged with the default one: a test that passes a profile to set totalAttempts must repeat
// rewardTarget, or the quiz would report that it does not support the income.
QJsonObject bootstrapData(const QJsonObject &changes = {})
{
    // No contexts, duration or question counts are sent by default, so that the controller's own
    // defaults show. With totalAttempts at 0 the bootstrap does not load the history.
    QJsonObject data{{"enabled", true},
                     {"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"},
                                             {"difficulty", "professional"},
                                             {"totalAttempts", 0}}},
                     {"domains", QJsonArray{QJsonObject{{"domainId", "power_dispatch"}, {"name", "电力调度"}}}}};
    // insert() overwrites an existing key, which is what lets the changes win over the defaults
    // above.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

} // namespace

// Each test has its own LauncherController and so its own paper, sheet and countdown. The fake
// server is shared and is reset before every data row; request counts therefore start from zero,
// but within one test they add up over all steps.
class tst_Quiz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestFrame();
    void withoutSessionNothingIsPosted();
    void redirectIsNotFollowed();
    void bootstrapApplies_data();
    void bootstrapApplies();
    void bootstrapFailures_data();
    void bootstrapFailures();
    void bootstrapFollowUps_data();
    void bootstrapFollowUps();
    void lateBootstrapAfterSignOutIsDropped();
    void lateLeaderboardOfAnotherPlayerIsDropped();
    void profileSave_data();
    void profileSave();
    void startGuards_data();
    void startGuards();
    void paperRequest_data();
    void paperRequest();
    void submission_data();
    void submission();
    void failedSubmissionMaySubmitAgain();
    void repliesThatAreNoAnswers_data();
    void repliesThatAreNoAnswers();
    void review();
    void emptyFailureMessagesFallBack_data();
    void emptyFailureMessagesFallBack();
    void submissionWaitsForABusyQuiz();
    void submissionReplyBelongsToTheAttemptSent();
    void sheetBelongsToTheAttempt();
    void deadlineFromThePaper_data();
    void deadlineFromThePaper();
    void deadlineHandsTheSheetInOnce();
    void countdownStandsStillWhileThePageIsNotShown();
    void timeUpWhileShownGoesInWhenThePageGoes();
    void leaderboard_data();
    void leaderboard();
    void signOutResetsEverything();

private:
    // Loads the quiz with the given data. Most of the other calls are refused or have nothing to
    // work on before this has run.
    void bootstrap(LauncherController &c, const QJsonObject &data = bootstrapData());
    AccountTest::Environment m_env;
};

void tst_Quiz::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void tst_Quiz::init()
{
    m_env.reset();
    // The controller asks for the leaderboard by itself after a bootstrap, and for the history
    // when the player has attempts. Both get an empty answer by default, so that these follow-ups
    // do not disturb tests about something else.
    m_env.server.setResponse("POST", kLeaderboard, json(ok({{"items", QJsonArray{}}})));
    m_env.server.setResponse("POST", kHistory, json(ok({{"history", QJsonArray{}}})));
}

// Returns when the quiz is no longer busy, but the follow-up requests for leaderboard and history
// may still be under way then. A test that counts requests has to wait for those separately. A
// failed wait leaves just this helper.
void tst_Quiz::bootstrap(LauncherController &c, const QJsonObject &data)
{
    m_env.server.setResponse("POST", kBootstrap, json(ok(data)));
    c.refreshQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
}

void tst_Quiz::requestFrame()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c);
    const RecordedRequest request = m_env.server.requests(kBootstrap).first();
    // The token travels twice, as a bearer header and as a field of the body; both are checked.
    QCOMPARE(request.header("authorization"), QByteArray("Bearer token-42"));
    const QJsonObject body = request.jsonBody();
    QCOMPARE(body.value("launcherUserId").toString(), QStringLiteral("42"));
    QCOMPARE(body.value("launcherUsername").toString(), QStringLiteral("demo"));
    QCOMPARE(body.value("surface").toString(), QStringLiteral("launcher"));
    QCOMPARE(body.value("launcherSessionToken").toString(), QStringLiteral("token-42"));
    // The device id has no fixed value to compare with, so it just has to be there.
    QVERIFY(!body.value("launcherDeviceId").toString().isEmpty());

    // A feature field replaces nothing of the identity, and the leaderboard
    // adds its own on top of it.
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kLeaderboard), 1, TestSupport::kEventWaitMs);
    // The limit of 20 is what the controller asks for by itself when the leaderboard follows a
    // bootstrap.
    const QJsonObject leaderboard = m_env.server.requests(kLeaderboard).first().jsonBody();
    QCOMPARE(leaderboard.value("limit").toInt(), 20);
    QCOMPARE(leaderboard.value("surface").toString(), QStringLiteral("launcher"));
}

void tst_Quiz::withoutSessionNothingIsPosted()
{
    LauncherController c(nullptr, nullptr, false);
    QSignalSpy changed(&c, &LauncherController::quizChanged);
    // The refusal is set within the call, both as status and as error text.
    c.refreshQuiz();
    QCOMPARE(c.quizStatus(), QStringLiteral("请先登录启动器账号"));
    QCOMPARE(c.quizError(), QStringLiteral("请先登录启动器账号"));
    c.saveQuizProfile("power_dispatch", "standard", true, true);
    c.startQuiz();
    c.refreshQuizLeaderboard();
    // The id is a valid one, yet without a session the review reports it with the same text as a
    // malformed id.
    c.loadQuizReview(kAttempt);
    QCOMPARE(c.quizReviewError(), QStringLiteral("错题记录标识无效"));
    // A refusal has to be signalled, or a page would keep showing the old text. Three is the least
    // number accepted over these calls.
    QVERIFY(changed.count() >= 3);
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(), 0);
}

void tst_Quiz::redirectIsNotFollowed()
{
    const QString elsewhere = feature(QStringLiteral("elsewhere"));
    // Status 307 keeps the method and the body, so a client that followed it would send the same
    // POST, identity included, to the other path.
    m_env.server.setResponse("POST", kBootstrap, ScriptedResponse::redirect(elsewhere.toUtf8(), 307));
    // The target would answer with a valid bootstrap. Following the redirect would thus make the
    // quiz available, and both the availability and the request count would give it away.
    m_env.server.setResponse("POST", elsewhere, json(ok(bootstrapData())));
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.refreshQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("题库服务暂时不可用"));
    QVERIFY(!c.quizAvailable());
    // A request to the other path could start after the quiz stopped being busy, so all replies
    // are handled before it is counted.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(m_env.server.requestCount(elsewhere), 0);
}

void tst_Quiz::bootstrapApplies_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QVariantMap>("contexts");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QVariantList>("counts");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("income");

    // These apply when the server sends no contexts: the random challenge and practice are on, the
    // life safety challenge has to be switched on explicitly.
    const QVariantMap defaults{{"launcher_random", true}, {"life_safety_challenge", false}, {"practice", true}};
    QTest::newRow("defaults") << QJsonObject{} << defaults << 900 << QVariantList{5, 10, 20}
                              << QStringLiteral("题库已同步") << true;
    // The server sends just one context. The other two must keep their defaults instead of
    // disappearing.
    QVariantMap practiceOff = defaults;
    practiceOff.insert("practice", false);
    // A time of 30 seconds is raised to the lower bound of 60. The question counts are taken over
    // as sent, the 0 included.
    QTest::newRow("practice off, short time, own counts")
        << QJsonObject{{"contexts", QJsonObject{{"practice", false}}},
                       {"attemptDurationSeconds", 30},
                       {"questionCountOptions", QJsonArray{3, 0, 8}}}
        << practiceOff << 60 << QVariantList{3, 0, 8} << QStringLiteral("题库已同步") << true;
    // The upper bound is 7200 seconds. An empty list of counts is treated like a missing one, so
    // the player always has something to choose from.
    QTest::newRow("long time, empty counts")
        << QJsonObject{{"attemptDurationSeconds", 10000}, {"questionCountOptions", QJsonArray{}}} << defaults << 7200
        << QVariantList{5, 10, 20} << QStringLiteral("题库已同步") << true;
    // A quiz that is switched off is a good answer and not a failure: the data is applied, the
    // status says so and the error text stays empty.
    QTest::newRow("switched off") << QJsonObject{{"enabled", false}} << defaults << 900 << QVariantList{5, 10, 20}
                                  << QStringLiteral("题库功能当前已由后台关闭") << true;
    // The replaced profile has no rewardTarget, which makes the quiz report that the income is not
    // supported.
    QTest::newRow("no reward target") << QJsonObject{{"profile", QJsonObject{{"difficulty", "standard"}}}} << defaults
                                      << 900 << QVariantList{5, 10, 20}
                                      << QStringLiteral("后端需升级以支持知识挑战收益电网券") << false;
}

void tst_Quiz::bootstrapApplies()
{
    QFETCH(QJsonObject, changes);
    QFETCH(QVariantMap, contexts);
    QFETCH(int, duration);
    QFETCH(QVariantList, counts);
    QFETCH(QString, status);
    QFETCH(bool, income);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // This call is there for the progress text. The helper then scripts the reply and calls
    // refreshQuiz() once more, but on a busy quiz that posts nothing (see bootstrapFollowUps), so
    // the reply answers the first request.
    c.refreshQuiz();
    QCOMPARE(c.quizStatus(), QStringLiteral("正在同步题库、专业与成绩…"));
    bootstrap(c, bootstrapData(changes));
    QCOMPARE(c.quizContexts(), contexts);
    QCOMPARE(c.quizAttemptDurationSeconds(), duration);
    // The sizes are compared first and then each value as an int, because the numbers from JSON
    // may be held in another numeric type than the ints of the expected list.
    QCOMPARE(c.quizQuestionCountOptions().size(), counts.size());
    for (int i = 0; i < counts.size(); ++i)
        QCOMPARE(c.quizQuestionCountOptions().at(i).toInt(), counts.at(i).toInt());
    QCOMPARE(c.quizStatus(), status);
    QCOMPARE(c.quizError(), QString());
    QCOMPARE(c.quizIncomeSupported(), income);
    QCOMPARE(c.quizDomains().size(), 1);
}

void tst_Quiz::bootstrapFailures_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused with a message") << failure(QStringLiteral("题库维护中")) << QStringLiteral("题库维护中");
    // The HTTP status is 200, so the refusal has to be recognised from the body. Its empty message
    // must not be shown as it is.
    QTest::newRow("refused with an empty message") << failure(QString(""), 200) << QStringLiteral("题库服务暂时不可用");
    QTest::newRow("server error") << ScriptedResponse::status(500) << QStringLiteral("题库服务暂时不可用");
    QTest::newRow("not JSON") << ScriptedResponse::text("<html/>") << QStringLiteral("题库服务暂时不可用");
    // A code sent as text still counts as a refusal; it must not be read as a missing code or as
    // 0.
    QTest::newRow("code as text 7") << json(QJsonObject{{"code", "7"}}) << QStringLiteral("题库服务暂时不可用");
}

void tst_Quiz::bootstrapFailures()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, text);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // A good bootstrap comes first, so that there is something the failing one could destroy.
    bootstrap(c);
    const QVariantMap profile = c.quizProfile();
    m_env.server.setResponse("POST", kBootstrap, response);
    c.refreshQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), text);
    QCOMPARE(c.quizError(), text);
    // What the last good bootstrap gave stays.
    QCOMPARE(c.quizProfile(), profile);
    QVERIFY(c.quizAvailable());
}

void tst_Quiz::bootstrapFollowUps_data()
{
    QTest::addColumn<int>("attempts");
    // Also the expected number of history rows, since the scripted history holds exactly one: no
    // request leaves 0 rows, one request gives 1.
    QTest::addColumn<int>("historyRequests");
    QTest::newRow("no attempts yet") << 0 << 0;
    QTest::newRow("three attempts") << 3 << 1;
}

void tst_Quiz::bootstrapFollowUps()
{
    QFETCH(int, attempts);
    QFETCH(int, historyRequests);
    // Scripted even for the player without attempts. If the controller asked for the history by
    // mistake, a row would appear and the size check would fail as well.
    m_env.server.setResponse("POST", kHistory,
                             json(ok({{"history", QJsonArray{QJsonObject{{"attemptId", kAttempt}}}}})));
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // A second refresh while the first runs posts nothing.
    m_env.server.setResponse("POST", kBootstrap,
                             json(ok(bootstrapData({{"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"},
                                                                           {"totalAttempts", attempts}}}}))));
    c.refreshQuiz();
    c.refreshQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kLeaderboard), 1, TestSupport::kEventWaitMs);
    // That no history is asked for can be told just after every reply has been handled, because
    // the bootstrap's handler is what asks for it.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QCOMPARE(m_env.server.requestCount(kBootstrap), 1);
    QCOMPARE(m_env.server.requestCount(kHistory), historyRequests);
    QCOMPARE(c.quizHistory().size(), historyRequests);
}

void tst_Quiz::lateBootstrapAfterSignOutIsDropped()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // The delay keeps the bootstrap open until after the sign-out.
    m_env.server.setResponse("POST", kBootstrap, json(ok(bootstrapData())).withDelay(400));
    c.refreshQuiz();
    c.logout();
    // Signing out resets the text and the busy flag at once; it does not wait for the open
    // request.
    QCOMPARE(c.quizStatus(), QStringLiteral("尚未加载题库"));
    QVERIFY(!c.quizBusy());
    // Every reply has come back or was dropped with the ended session.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    // A late bootstrap that was applied would have made the quiz available and filled the profile
    // for someone who is no longer signed in.
    QVERIFY(!c.quizAvailable());
    QVERIFY(c.quizProfile().isEmpty());
    QCOMPARE(c.quizStatus(), QStringLiteral("尚未加载题库"));
}

void tst_Quiz::lateLeaderboardOfAnotherPlayerIsDropped()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    m_env.server.setResponse("POST", kLeaderboard,
                             json(ok({{"items", QJsonArray{QJsonObject{{"name", "Demo"}}}}, {"myRank", 4}})).withDelay(400));
    // No bootstrap is needed first: the leaderboard can be asked for on its own with a session.
    c.refreshQuizLeaderboard();
    c.logout();
    // The second player uses the same controller, so whether the reply belongs to the current
    // session has to be decided by the controller and not by the lifetime of the object.
    PlayerCentreTest::signIn(c, QStringLiteral("77"), QStringLiteral("token-77"));
    // The rows and the rank are empty before the reply arrives as well, so the network has to be
    // idle before they say anything.
    QVERIFY(QTest::qWaitFor([&c] { return LauncherControllerProbe::networkIdle(c); }, TestSupport::kEventWaitMs));
    QVERIFY(c.quizLeaderboard().isEmpty());
    QCOMPARE(c.quizMyRank(), 0);
}

void tst_Quiz::profileSave_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("profileEmpty");
    QTest::addColumn<int>("domains");
    // The reply has no domains, so the one from the bootstrap stays.
    QTest::newRow("saved, domains kept") << json(ok({{"profile", QJsonObject{{"difficulty", "expert"}}}}))
                                         << QStringLiteral("题库偏好已保存") << false << 1;
    // The two parts are treated differently: a missing profile empties the stored one, while the
    // domains are replaced here because the reply does contain a list, if an empty one.
    QTest::newRow("saved without profile") << json(ok({{"domains", QJsonArray{}}})) << QStringLiteral("题库偏好已保存")
                                           << true << 0;
    // An empty message would show nothing at all.
    QTest::newRow("empty message") << failure(QString("")) << QStringLiteral("题库偏好保存失败") << false << 1;
    // A missing message ends in the same text as an empty one.
    QTest::newRow("no message") << failure(QString()) << QStringLiteral("题库偏好保存失败") << false << 1;
}

void tst_Quiz::profileSave()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, status);
    QFETCH(bool, profileEmpty);
    QFETCH(int, domains);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c);
    m_env.server.setResponse("POST", kProfile, response);
    // The two switches get different values on purpose: if they were swapped on the way into the
    // body, the checks at the end would notice.
    c.saveQuizProfile(QStringLiteral("electrical_safety"), QStringLiteral("expert"), false, true);
    QCOMPARE(c.quizStatus(), QStringLiteral("正在保存题库偏好…"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), status);
    // In the failing rows the profile from the bootstrap must survive, so it is expected not to be
    // empty there.
    QCOMPARE(c.quizProfile().isEmpty(), profileEmpty);
    QCOMPARE(c.quizDomains().size(), domains);
    const QJsonObject body = m_env.server.requests(kProfile).first().jsonBody();
    QCOMPARE(body.value("professionDomain").toString(), QStringLiteral("electrical_safety"));
    // Compared as a JSON value and not through toBool(), which would also give false for a missing
    // field or one of another type.
    QCOMPARE(body.value("errorQuizEnabled"), QJsonValue(false));
    QCOMPARE(body.value("randomQuizEnabled"), QJsonValue(true));
}

void tst_Quiz::startGuards_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("text");
    // The quiz as a whole is checked before the context, so the general text appears although
    // launcher_random itself is on.
    QTest::newRow("quiz off") << QJsonObject{{"enabled", false}} << "launcher_random"
                              << QStringLiteral("题库功能当前不可用");
    // No contexts are sent here; the refusal comes from the controller's default for this context.
    QTest::newRow("life safety off by default") << QJsonObject{} << "life_safety_challenge"
                                                << QStringLiteral("专业保命题专项当前已由后台关闭");
    QTest::newRow("practice off") << QJsonObject{{"contexts", QJsonObject{{"practice", false}}}} << "practice"
                                  << QStringLiteral("练习模式当前已由后台关闭");
}

void tst_Quiz::startGuards()
{
    QFETCH(QJsonObject, changes);
    QFETCH(QString, context);
    QFETCH(QString, text);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c, bootstrapData(changes));
    // The bootstrap's follow-ups are done: any request from here on is the start's.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    // The guard answers within the call. No reply is open afterwards, so the count of paper
    // requests needs no wait.
    c.startQuiz(context);
    QCOMPARE(c.quizStatus(), text);
    QCOMPARE(c.quizError(), text);
    QVERIFY(!c.quizBusy());
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kPapers), 0);
}

void tst_Quiz::paperRequest_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<int>("count");
    // What has to arrive in the request, which differs from the arguments where the controller
    // corrects them.
    QTest::addColumn<QString>("sentContext");
    QTest::addColumn<int>("sentCount");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QJsonObject>("paper");
    QTest::addColumn<QString>("status");

    QTest::newRow("defaults") << QString("launcher_random") << 5 << "launcher_random" << 5
                              << QStringLiteral("正在按专业和难度组卷…") << QJsonObject{{"context", "launcher_random"}}
                              << QStringLiteral("试卷已生成，请完成后提交");
    // An empty context becomes launcher_random, and a count of 0 is raised to 1. The paper names
    // no context either and is treated as a normal challenge.
    QTest::newRow("empty context, count 0") << QString("") << 0 << "launcher_random" << 1
                                            << QStringLiteral("正在按专业和难度组卷…") << QJsonObject{}
                                            << QStringLiteral("试卷已生成，请完成后提交");
    // 80 questions are cut to the upper bound of 50. Practice has texts of its own for the
    // progress and for the finished paper.
    QTest::newRow("practice, count 80") << QString("practice") << 80 << "practice" << 50
                                        << QStringLiteral("正在生成不记录成绩的练习题…") << QJsonObject{{"context", "practice"}}
                                        << QStringLiteral("练习题已生成，答错后将显示正确答案");
    // poolLimited says that fewer questions were found than asked for; the status has to tell the
    // player.
    QTest::newRow("life safety, pool limited")
        << QString("life_safety_challenge") << 10 << "life_safety_challenge" << 10
        << QStringLiteral("正在按玩家专业匹配已审核保命题…")
        << QJsonObject{{"context", "life_safety_challenge"}, {"poolLimited", true}}
        << QStringLiteral("当前专业保命题数量不足，已按可用题目组卷");
}

void tst_Quiz::paperRequest()
{
    QFETCH(QString, context);
    QFETCH(int, count);
    QFETCH(QString, sentContext);
    QFETCH(int, sentCount);
    QFETCH(QString, progress);
    QFETCH(QJsonObject, paper);
    QFETCH(QString, status);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // The life safety challenge is off by default, so it is switched on here; otherwise its row
    // would be stopped by the guard.
    bootstrap(c, bootstrapData({{"contexts", QJsonObject{{"life_safety_challenge", true}}}}));
    // Common to all rows: the attempt id identifies the paper, and the assignment is checked as a
    // value stored beside it.
    paper.insert("attemptId", kAttempt);
    paper.insert("assignment", QJsonObject{{"bank", 2}});
    m_env.server.setResponse("POST", kPapers, json(ok(paper)));
    c.startQuiz(context, count);
    QCOMPARE(c.quizStatus(), progress);
    QVERIFY(c.quizBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), status);
    QCOMPARE(c.quizPaper().value("attemptId").toString(), kAttempt);
    QCOMPARE(c.quizAssignment().value("bank").toInt(), 2);
    const QJsonObject body = m_env.server.requests(kPapers).first().jsonBody();
    QCOMPARE(body.value("context").toString(), sentContext);
    QCOMPARE(body.value("count").toInt(), sentCount);
    // startQuiz() is given no difficulty in this test; the expected value is the one in the
    // profile of the bootstrap.
    QCOMPARE(body.value("difficulty").toString(), QStringLiteral("professional"));
}

void tst_Quiz::submission_data()
{
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("income");
    // 1 when the result counts, so that history and leaderboard are loaded anew, and 0 for
    // practice, which changes neither.
    QTest::addColumn<int>("followUps");

    // The amount is shown with two decimals even when it is whole: 3 becomes 3.00.
    QTest::newRow("vouchers earned")
        << QJsonObject{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}, {"earnedGridVouchers", 3}}
        << QStringLiteral("判分完成，已获得 3.00 收益电网券，启动器将自动入账") << true << 1;
    QTest::newRow("fractional vouchers")
        << QJsonObject{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}, {"earnedGridVouchers", 12.5}}
        << QStringLiteral("判分完成，已获得 12.50 收益电网券，启动器将自动入账") << true << 1;
    // Two decimals, rounded on the number's own digits (halves away from
    // zero).
    QTest::newRow("three decimals")
        << QJsonObject{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}, {"earnedGridVouchers", 1.125}}
        << QStringLiteral("判分完成，已获得 1.13 收益电网券，启动器将自动入账") << true << 1;
    // Rounding may carry over into the whole part: 2.999 becomes 3.00.
    QTest::newRow("vouchers 2.999")
        << QJsonObject{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}, {"earnedGridVouchers", 2.999}}
        << QStringLiteral("判分完成，已获得 3.00 收益电网券，启动器将自动入账") << true << 1;
    // Such an amount is not shown at all. The text falls back to the one for a result without
    // vouchers, while the attempt still counts and the follow-ups are sent.
    QTest::newRow("vouchers 1e300")
        << QJsonObject{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}, {"earnedGridVouchers", 1e300}}
        << QStringLiteral("判分完成，知识积分已结算") << true << 1;
    QTest::newRow("points only") << QJsonObject{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}}
                                 << QStringLiteral("判分完成，知识积分已结算") << true << 1;
    // The result does not say whether it was recorded, and that is taken as recorded: the
    // follow-ups are sent. The other reward target makes the quiz report that the income is not
    // supported.
    QTest::newRow("recorded without income") << QJsonObject{{"reward", QJsonObject{{"target", "points"}}}}
                                             << QStringLiteral("后端需升级以支持知识挑战收益电网券") << false << 1;
    // With recorded set to false the reward target is not judged: the income stays supported
    // although the target is the same as in the row before.
    QTest::newRow("practice") << QJsonObject{{"recorded", false}, {"reward", QJsonObject{{"target", "points"}}}}
                              << QStringLiteral("练习完成，本次成绩、积分与电网券均未记录") << true << 0;
}

void tst_Quiz::submission()
{
    QFETCH(QJsonObject, result);
    QFETCH(QString, status);
    QFETCH(bool, income);
    QFETCH(int, followUps);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c);
    // The leaderboard request of the bootstrap is awaited here so that it is surely the first one;
    // the later count of 1 + followUps builds on it.
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kLeaderboard), 1, TestSupport::kEventWaitMs);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);

    m_env.server.setResponse("POST", kSubmit, json(ok(result)));
    c.submitQuiz({});
    QCOMPARE(c.quizStatus(), QStringLiteral("正在由服务器判分…"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), status);
    QCOMPARE(c.quizIncomeSupported(), income);
    // An empty sheet is still sent as an empty object. A missing field would compare as undefined
    // and fail.
    QCOMPARE(m_env.server.requests(kSubmit).first().jsonBody().value("answers"), QJsonValue(QJsonObject{}));
    // The follow-ups are asked by the reply's handler; once every reply is handled, no other comes.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kHistory), followUps, TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kLeaderboard), 1 + followUps, TestSupport::kEventWaitMs);

    // The same paper is not submitted twice; the paper stays until cleared.
    c.submitQuiz({});
    // The refusal happens without a request, so the count can be read at once.
    QCOMPARE(LauncherControllerProbe::openReplies(c), 0);
    QCOMPARE(m_env.server.requestCount(kSubmit), 1);
    QVERIFY(!c.quizPaper().isEmpty());
    // Clearing removes the paper together with its result, and with them the block on submitting.
    c.clearQuizPaper();
    QVERIFY(c.quizPaper().isEmpty());
    QVERIFY(c.quizLastResult().isEmpty());
    QCOMPARE(c.quizStatus(), QStringLiteral("可以开始新的知识挑战"));
    // With no paper left the call reports that, instead of sending the old attempt again.
    c.submitQuiz({});
    QCOMPARE(c.quizStatus(), QStringLiteral("当前没有可提交的试卷"));
}

void tst_Quiz::failedSubmissionMaySubmitAgain()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // The two queued replies are used up in order: the first submission gets the 503, the second
    // one the result.
    m_env.server.enqueueResponse("POST", kSubmit, failure(QString(), 503));
    m_env.server.enqueueResponse("POST", kSubmit, json(ok({{"recorded", false}})));
    const QVariantMap answers{{"q-101", QStringList{"a"}}};
    c.submitQuiz(answers);
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("提交判分失败"));
    // A failure must not mark the paper as submitted, or this call would be ignored as in
    // submission() and the count would stay at 1.
    c.submitQuiz(answers);
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(kSubmit), 2);
    // The list of chosen options arrives as a JSON array, even with a single choice in it.
    QCOMPARE(m_env.server.requests(kSubmit).last().jsonBody().value("answers").toObject().value("q-101").toArray(),
             QJsonArray{"a"});
}

void tst_Quiz::repliesThatAreNoAnswers_data()
{
    QTest::addColumn<ScriptedResponse>("reply");
    // A result that would pay 3 vouchers if it were accepted, so taking it from behind a redirect
    // status would be plainly visible.
    const QJsonObject result{{"reward", QJsonObject{{"target", "earned_grid_vouchers"}}}, {"earnedGridVouchers", 3}};
    // An HTTP status of 200 does not prove an answer; the body has to be the expected JSON as
    // well.
    QTest::newRow("error page with 200") << ScriptedResponse::htmlErrorPage();
    QTest::newRow("empty body with 200") << ScriptedResponse::status(200);
    QTest::newRow("redirect, not followed") << ScriptedResponse::redirect("/wp-json/calder/v1/elsewhere");
    // The reverse case: the body is a perfect answer, but the status is not a success.
    QTest::newRow("the answer behind a redirect status") << json(ok(result), 302);
    QTest::newRow("a JSON array") << ScriptedResponse::json(QJsonDocument(QJsonArray{QJsonObject{{"code", 0}}}));
    // Code 0 and a friendly message are not enough either; every call needs a data object.
    QTest::newRow("no data") << json(QJsonObject{{"code", 0}, {"message", "ok"}});
    QTest::newRow("data not an object") << json(QJsonObject{{"code", 0}, {"data", QJsonArray{}}});
}

void tst_Quiz::repliesThatAreNoAnswers()
{
    // Each quiz call against a reply that is not its answer: none may show as
    // done, and none may empty what the player already sees.
    QFETCH(ScriptedResponse, reply);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // Leaderboard and history are filled with one row each first, so that a bad reply has
    // something it could wrongly empty.
    m_env.server.setResponse("POST", kLeaderboard,
                             json(ok({{"items", QJsonArray{QJsonObject{{"name", "北岭电力"}}}}, {"myRank", 2}})));
    m_env.server.setResponse("POST", kHistory, json(ok({{"history", QJsonArray{QJsonObject{{"attemptId", kAttempt}}}}})));
    // One attempt in the profile is what makes the controller load the history.
    bootstrap(c, bootstrapData({{"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"}, {"totalAttempts", 1}}}}));
    QTRY_COMPARE_WITH_TIMEOUT(c.quizLeaderboard().size(), 1, TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c.quizHistory().size(), 1, TestSupport::kEventWaitMs);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // Kept for the comparison after the failed save, which must leave the profile as it was.
    const QVariantMap profile = c.quizProfile();

    // The submission: not recorded, and the same paper may go again.
    m_env.server.setResponse("POST", kSubmit, reply);
    c.submitQuiz({});
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("提交判分失败"));
    QCOMPARE(c.quizError(), QStringLiteral("提交判分失败"));
    QVERIFY(c.quizLastResult().isEmpty());
    // A good reply for the second try. That a second request is sent at all shows that the bad
    // reply did not mark the paper as submitted.
    m_env.server.setResponse("POST", kSubmit, json(ok({{"recorded", false}})));
    c.submitQuiz({});
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(kSubmit), 2);

    // Leaderboard and history keep their rows and say why.
    m_env.server.setResponse("POST", kLeaderboard, reply);
    m_env.server.setResponse("POST", kHistory, reply);
    // Earlier steps have already asked for the leaderboard, so the wait has to be for the next
    // request after those.
    const int leaderboards = m_env.server.requestCount(kLeaderboard);
    c.refreshQuizLeaderboard(20);
    QVERIFY(waitFor(m_env.server, c, kLeaderboard, leaderboards + 1));
    QCOMPARE(c.quizLeaderboard().size(), 1);
    QCOMPARE(c.quizMyRank(), 2);
    QCOMPARE(c.quizLeaderboardError(), QStringLiteral("知识排行榜加载失败，请稍后刷新"));
    const int histories = m_env.server.requestCount(kHistory);
    // The history is reached through a bootstrap with attempts, which also asks for the
    // leaderboard again. The leaderboard now gets the bad reply a second time and must still keep
    // its row.
    bootstrap(c, bootstrapData({{"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"}, {"totalAttempts", 1}}}}));
    QVERIFY(waitFor(m_env.server, c, kHistory, histories + 1));
    QCOMPARE(c.quizHistory().size(), 1);
    QCOMPARE(c.quizHistoryError(), QStringLiteral("答题记录加载失败，请稍后刷新"));
    QCOMPARE(c.quizLeaderboard().size(), 1);

    // The profile, a paper, a review and the bootstrap fail with their texts.
    m_env.server.setResponse("POST", kProfile, reply);
    c.saveQuizProfile(QStringLiteral("electrical_safety"), QStringLiteral("expert"), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("题库偏好保存失败"));
    QCOMPARE(c.quizProfile(), profile);

    m_env.server.setResponse("POST", kPapers, reply);
    // The earlier paper was submitted above, so a new one is asked for and its failure is shown as
    // the status.
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("组卷失败"));

    m_env.server.setResponse("POST", kReview, reply);
    c.loadQuizReview(kAttempt);
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizReviewBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizReviewError(), QStringLiteral("错题回顾加载失败"));

    m_env.server.setResponse("POST", kBootstrap, reply);
    c.refreshQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("题库服务暂时不可用"));
    // The quiz remains available on the strength of the last good bootstrap, as in
    // bootstrapFailures.
    QVERIFY(c.quizAvailable());
}

void tst_Quiz::review()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // Not in the form of an attempt id, so it is refused before anything is sent, and it is not
    // stored as the attempt under review.
    c.loadQuizReview(QStringLiteral("12345"));
    QCOMPARE(c.quizReviewError(), QStringLiteral("错题记录标识无效"));
    QCOMPARE(c.quizReviewAttemptId(), QString());

    m_env.server.setResponse("POST", kReview,
                             json(ok({{"items", QJsonArray{QJsonObject{{"stem", "电网额定频率？"}}}}})));
    // Blanks are removed and capitals are turned into lower case before the id goes into the path.
    // Without that the request would miss the scripted path.
    c.loadQuizReview(QStringLiteral("  ") + kAttempt.toUpper() + QStringLiteral(" "));
    QCOMPARE(c.quizReviewAttemptId(), kAttempt);
    QVERIFY(c.quizReviewBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizReviewBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizReview().size(), 1);
    QCOMPARE(c.quizReviewError(), QString());

    // Cleared while loading: the late reply changes nothing.
    m_env.server.setResponse("POST", kReview, json(ok({{"items", QJsonArray{QJsonObject{}, QJsonObject{}}}})).withDelay(300));
    c.loadQuizReview(kAttempt);
    // Clearing ends the loading state right away, while the request is still open.
    c.clearQuizReview();
    // The 2 stands for the second review request. The late reply holds two rows, and it has to be
    // in before their absence means anything.
    QVERIFY(waitFor(m_env.server, c, kReview, 2));
    QVERIFY(c.quizReview().isEmpty());
    QVERIFY(!c.quizReviewBusy());

    // A failed review shows its text.
    m_env.server.setResponse("POST", kReview, failure(QString(), 404));
    c.loadQuizReview(kAttempt);
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizReviewBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizReviewError(), QStringLiteral("错题回顾加载失败"));
}

void tst_Quiz::emptyFailureMessagesFallBack_data()
{
    // Names the call that gets the refusal; the test branches on it because each call needs a
    // different preparation.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("paper") << "paper" << QStringLiteral("组卷失败");
    QTest::newRow("submission") << "submit" << QStringLiteral("提交判分失败");
    QTest::newRow("review") << "review" << QStringLiteral("错题回顾加载失败");
    QTest::newRow("history") << "history" << QStringLiteral("答题记录加载失败，请稍后刷新");
}

void tst_Quiz::emptyFailureMessagesFallBack()
{
    QFETCH(QString, step);
    QFETCH(QString, text);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // The message is there but empty, which is the case in which showing it unchanged would leave
    // the player without a reason.
    const ScriptedResponse refused = failure(QStringLiteral(""));
    // The history stands apart because it is loaded by the bootstrap itself: the refusal must be
    // scripted before the bootstrap, and the error has a text of its own.
    if (step == "history") {
        // The bootstrap of a player with attempts loads the history.
        m_env.server.setResponse("POST", kHistory, refused);
        bootstrap(c, bootstrapData({{"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"},
                                                            {"totalAttempts", 2}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(c.quizHistoryError(), text, TestSupport::kEventWaitMs);
        return;
    }
    bootstrap(c);
    if (step == "paper") {
        m_env.server.setResponse("POST", kPapers, refused);
        c.startQuiz();
        QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(c.quizStatus(), text);
        QCOMPARE(c.quizError(), text);
    } else if (step == "submit") {
        // A submission needs a paper, so this step gets a good one first and scripts the refusal
        // just for the submission.
        m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
        c.startQuiz();
        QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
        m_env.server.setResponse("POST", kSubmit, refused);
        c.submitQuiz({});
        QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(c.quizStatus(), text);
        QCOMPARE(c.quizError(), text);
    } else if (step == "review") {
        m_env.server.setResponse("POST", kReview, refused);
        c.loadQuizReview(kAttempt);
        QTRY_VERIFY_WITH_TIMEOUT(!c.quizReviewBusy(), TestSupport::kEventWaitMs);
        QCOMPARE(c.quizReviewError(), text);
    }
}

void tst_Quiz::submissionWaitsForABusyQuiz()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);

    // The countdown runs out while a profile save is under way.
    m_env.server.setResponse("POST", kProfile, json(ok({{"profile", QJsonObject{{"difficulty", "expert"}}}})).withDelay(300));
    m_env.server.setResponse("POST", kSubmit, json(ok({{"recorded", false}, {"status", "submitted"}})));
    // The save makes the quiz busy for at least 300 ms, which leaves room for the submission to
    // arrive in between.
    c.saveQuizProfile(QStringLiteral("power_dispatch"), QStringLiteral("expert"), true, true);
    QVERIFY(c.quizBusy());
    const QVariantMap answers{{"q-101", QStringList{"b"}}};
    c.submitQuiz(answers);
    // The submission is neither lost nor sent at once: it is marked as waiting.
    QVERIFY(c.quizSubmitPending());
    QCOMPARE(m_env.server.requestCount(kSubmit), 0);

    // Handed in once the save is done, with the sheet it was given.
    QVERIFY(waitFor(m_env.server, c, kSubmit));
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QVERIFY(!c.quizSubmitPending());
    // The text of the submission is the last one, so the reply to the save has not replaced it.
    QCOMPARE(c.quizStatus(), QStringLiteral("练习完成，本次成绩、积分与电网券均未记录"));
    QCOMPARE(m_env.server.requestCount(kSubmit), 1);
    QCOMPARE(m_env.server.requests(kSubmit).first().jsonBody().value("answers").toObject().value("q-101").toArray(),
             QJsonArray{"b"});

    // A waiting submission of a paper that was left goes nowhere.
    const QString next = QStringLiteral("6a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", next}})));
    // The first paper is submitted and cannot go again, so the second half needs a new attempt.
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // The delayed reply is still scripted for this path, so this save holds the quiz busy again.
    c.saveQuizProfile(QStringLiteral("power_dispatch"), QStringLiteral("expert"), true, true);
    c.submitQuiz(answers);
    QVERIFY(c.quizSubmitPending());
    // Leaving the paper also drops the submission that waits for it.
    c.clearQuizPaper();
    QVERIFY(!c.quizSubmitPending());
    // The end of the save is the moment at which a waiting submission would be sent, so the count
    // is read after it.
    QVERIFY(waitFor(m_env.server, c, kProfile, 2));
    QCOMPARE(m_env.server.requestCount(feature(QStringLiteral("quiz/attempts/%1/submit").arg(next))), 0);
}

void tst_Quiz::submissionReplyBelongsToTheAttemptSent()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    bootstrap(c);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);

    // The result of the first paper arrives after a second paper.
    const QString next = QStringLiteral("6a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const QString nextSubmit = feature(QStringLiteral("quiz/attempts/%1/submit").arg(next));
    m_env.server.setResponse("POST", kSubmit,
                             json(ok({{"recorded", false}, {"status", "submitted"}})).withDelay(400));
    // The submission is left open on purpose; its reply comes 400 ms later.
    c.submitQuiz({});
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", next}})));
    // Called while the first submission is still open, and the second paper is expected to come
    // all the same.
    c.startQuiz();
    QTRY_COMPARE_WITH_TIMEOUT(c.quizPaper().value("attemptId").toString(), next, TestSupport::kEventWaitMs);
    // From here on the late result has arrived, and the second paper is the one on show.
    QVERIFY(waitFor(m_env.server, c, kSubmit));
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);

    // The new paper is not taken for submitted, and its result is its own.
    QVERIFY(c.quizLastResult().isEmpty());
    m_env.server.setResponse("POST", nextSubmit, json(ok({{"recorded", false}, {"status", "submitted"}})));
    // Were the late result credited to the paper on show, this call would be refused as a second
    // submission and nextSubmit would stay without a request.
    c.submitQuiz({});
    QVERIFY(waitFor(m_env.server, c, nextSubmit));
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(nextSubmit), 1);
    QCOMPARE(c.quizLastResult().value("status").toString(), QStringLiteral("submitted"));
}

void tst_Quiz::leaderboard_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QJsonValue>("myRank");
    QTest::addColumn<int>("rank");
    // A limit of 0 is raised to 1; a positive rank is taken over as it is.
    QTest::newRow("zero") << 0 << 1 << QJsonValue(7) << 7;
    // 500 is cut to 100, and a negative rank is stored as 0, which also stands for no rank.
    QTest::newRow("too many") << 500 << 100 << QJsonValue(-3) << 0;
    QTest::newRow("no rank") << 20 << 20 << QJsonValue() << 0;
}

void tst_Quiz::leaderboard()
{
    QFETCH(int, limit);
    QFETCH(int, sent);
    QFETCH(QJsonValue, myRank);
    QFETCH(int, rank);
    QJsonObject data{{"items", QJsonArray{QJsonObject{{"rank", 1}, {"name", "北岭电力"}, {"knowledgePoints", 1860}}}}};
    // A null value stands for the row without a rank: the key is then left out of the reply and
    // not sent as null.
    if (!myRank.isNull())
        data.insert("myRank", myRank);
    m_env.server.setResponse("POST", kLeaderboard, json(ok(data)));
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    QSignalSpy changed(&c, &LauncherController::quizChanged);
    c.refreshQuizLeaderboard(limit);
    // The signal count serves as the sign that a reply was handled: each leaderboard reply, good
    // or refused, must signal exactly one change. The later steps wait for 2, 3 and 4.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requests(kLeaderboard).first().jsonBody().value("limit").toInt(), sent);
    QCOMPARE(c.quizLeaderboard().size(), 1);
    QCOMPARE(c.quizMyRank(), rank);

    QCOMPARE(c.quizLeaderboardError(), QString());

    // A refused reply keeps the rows and says why; the next good one clears it.
    m_env.server.setResponse("POST", kLeaderboard, failure(QStringLiteral("维护中")));
    c.refreshQuizLeaderboard(limit);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, TestSupport::kEventWaitMs);
    QCOMPARE(c.quizLeaderboard().size(), 1);
    QCOMPARE(c.quizLeaderboardError(), QStringLiteral("维护中"));
    // No message comes with this failure, so the text from the server in the step before has to
    // give way to the controller's own.
    m_env.server.setResponse("POST", kLeaderboard, failure(QString(), 502));
    c.refreshQuizLeaderboard(limit);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, TestSupport::kEventWaitMs);
    QCOMPARE(c.quizLeaderboardError(), QStringLiteral("知识排行榜加载失败，请稍后刷新"));
    m_env.server.setResponse("POST", kLeaderboard, json(ok(data)));
    c.refreshQuizLeaderboard(limit);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, TestSupport::kEventWaitMs);
    QCOMPARE(c.quizLeaderboardError(), QString());
}

// The paper under way is the controller's: the sheet, the question shown and
// the deadline stay with the attempt through reloads and a second delivery,
// and go with it.
void tst_Quiz::sheetBelongsToTheAttempt()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // Set before the paper arrives, so that the countdown starts right away and there is a
    // deadline to compare.
    c.setQuizCountdownShown(true);
    bootstrap(c);
    // Three questions make 0 to 2 the valid positions.
    const QJsonArray questions{QJsonObject{{"questionId", "1"}}, QJsonObject{{"questionId", "2"}},
                               QJsonObject{{"questionId", "3"}}};
    m_env.server.setResponse("POST", kPapers,
                             json(ok({{"attemptId", kAttempt}, {"durationSeconds", 600}, {"questions", questions}})));
    c.setQuizAnswers({{"1", QStringList{"A"}}});
    QVERIFY(c.quizAnswers().isEmpty()); // no paper yet
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // Remembered so that the later steps can tell whether the countdown was started again.
    const double deadline = c.quizDeadline();
    QVERIFY(deadline > 0);

    // The sheet maps a question id to the list of chosen options. Question 2 is left out, so an
    // incomplete sheet is covered too.
    const QVariantMap sheet{{"1", QStringList{"B"}}, {"3", QStringList{"A", "C"}}};
    QSignalSpy sheetChanged(&c, &LauncherController::quizSheetChanged);
    c.setQuizAnswers(sheet);
    c.setQuizQuestionIndex(2);
    // One signal for the sheet and one for the position.
    QCOMPARE(sheetChanged.count(), 2);
    // Beyond the last question; the position remains at 2.
    c.setQuizQuestionIndex(9);
    QCOMPARE(c.quizQuestionIndex(), 2);

    // A reload of the quiz and the same paper delivered again keep it all.
    bootstrap(c);
    // The server delivers the same attempt id, and that is what makes it the same paper to the
    // controller.
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // Confirms that the paper really was asked for again, since otherwise the unchanged sheet
    // would prove nothing.
    QCOMPARE(m_env.server.requestCount(kPapers), 2);
    QCOMPARE(c.quizAnswers(), sheet);
    QCOMPARE(c.quizQuestionIndex(), 2);
    // The deadline must be exactly the old one: a countdown that started again with each delivery
    // would give the player more time.
    QCOMPARE(c.quizDeadline(), deadline);

    // A scored paper is frozen; the player still pages through it.
    m_env.server.setResponse("POST", kSubmit, json(ok({{"recorded", false}, {"status", "submitted"}})));
    c.submitQuiz(c.quizAnswers());
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // The call is ignored after scoring, so the sheet keeps showing what was handed in.
    c.setQuizAnswers({{"1", QStringList{"C"}}});
    QCOMPARE(c.quizAnswers(), sheet);
    c.setQuizQuestionIndex(0);
    QCOMPARE(c.quizQuestionIndex(), 0);

    // Another attempt starts afresh; leaving the paper empties it.
    const QString next = QStringLiteral("6a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    m_env.server.setResponse("POST", kPapers,
                             json(ok({{"attemptId", next}, {"durationSeconds", 300}, {"questions", questions}})));
    // Moved away from 0 so that the reset by the next attempt can be seen.
    c.setQuizQuestionIndex(1);
    c.startQuiz();
    QTRY_COMPARE_WITH_TIMEOUT(c.quizPaper().value("attemptId").toString(), next, TestSupport::kEventWaitMs);
    QVERIFY(c.quizAnswers().isEmpty());
    QCOMPARE(c.quizQuestionIndex(), 0);
    // The new limit is 300 seconds against 600 before, so a deadline worked out anew lies before
    // the old one; a deadline that was kept would be equal.
    QVERIFY(c.quizDeadline() < deadline);
    c.setQuizAnswers(sheet);
    c.clearQuizPaper();
    QVERIFY(c.quizAnswers().isEmpty());
    QCOMPARE(c.quizDeadline(), 0.0);
}

void tst_Quiz::deadlineFromThePaper_data()
{
    QTest::addColumn<QJsonObject>("paper");
    // The duration sent with the bootstrap, in seconds; 0 means that the field is left out.
    QTest::addColumn<int>("setting");
    // The time the countdown must be given, in milliseconds; 0 means that there is none.
    QTest::addColumn<qint64>("limitMs");

    QTest::newRow("the paper's own") << QJsonObject{{"durationSeconds", 300}} << 600 << qint64(300000);
    // A duration of 0 in the paper counts as not given, so the bootstrap's 120 seconds apply.
    QTest::newRow("the bootstrap's") << QJsonObject{{"durationSeconds", 0}} << 120 << qint64(120000);
    // With neither of the two the default of 900 seconds is used.
    QTest::newRow("without either") << QJsonObject{} << 0 << qint64(900000);
    // 0.4 seconds are raised to a whole second; they are neither cut to 0 nor replaced by the
    // bootstrap's 600.
    QTest::newRow("a fraction, raised") << QJsonObject{{"durationSeconds", 0.4}} << 600 << qint64(1000);
    // Practice has no countdown, even if the paper names a duration.
    QTest::newRow("practice: none") << QJsonObject{{"context", "practice"}, {"durationSeconds", 300}} << 600 << qint64(0);
}

void tst_Quiz::deadlineFromThePaper()
{
    QFETCH(QJsonObject, paper);
    QFETCH(int, setting);
    QFETCH(qint64, limitMs);
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.setQuizCountdownShown(true);
    QJsonObject data = bootstrapData();
    if (setting > 0)
        data.insert("attemptDurationSeconds", setting);
    bootstrap(c, data);
    paper.insert("attemptId", kAttempt);
    m_env.server.setResponse("POST", kPapers, json(ok(paper)));
    // The moment at which the deadline is worked out lies somewhere between these two readings of
    // the clock. The deadline must therefore lie between the first reading plus the limit and the
    // second plus the limit.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The context is taken from the paper of the row, so that request and reply agree for
    // practice; the other rows use the random challenge.
    c.startQuiz(paper.value("context").toString(QStringLiteral("launcher_random")), 5);
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    if (limitMs == 0) {
        QCOMPARE(c.quizDeadline(), 0.0);
        QCOMPARE(c.quizTimeLeft(), 0.0);
        return;
    }
    QVERIFY2(c.quizDeadline() >= before + limitMs && c.quizDeadline() <= after + limitMs,
             qPrintable(QString::number(c.quizDeadline() - before)));
}

// While the page is shown, the paper goes in at its deadline once, with the
// sheet as it stands.
void tst_Quiz::deadlineHandsTheSheetInOnce()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.setQuizCountdownShown(true);
    bootstrap(c);
    // One second is the shortest limit a paper can have, which keeps the test quick.
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}, {"durationSeconds", 1}})));
    m_env.server.setResponse("POST", kSubmit, failure(QStringLiteral("判分服务繁忙")));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // The sheet is just stored here. The submission below is started by the controller, which has
    // to use this stored sheet.
    c.setQuizAnswers({{"q-101", QStringList{"c"}}});

    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(kSubmit) == 1, TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requests(kSubmit).first().jsonBody().value("answers").toObject().value("q-101").toArray(),
             QJsonArray{"c"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(c.quizStatus(), QStringLiteral("判分服务繁忙"));

    // Refused: not sent again by itself; the player may still hand in.
    bootstrap(c);
    // The deadline has long passed, but reloading the quiz must not start another submission.
    QCOMPARE(m_env.server.requestCount(kSubmit), 1);
    c.submitQuiz(c.quizAnswers());
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    QCOMPARE(m_env.server.requestCount(kSubmit), 2);
}

// The countdown runs only while the quiz page is shown: the time left stands
// still while another page is shown or the page stack is hidden, and the
// countdown goes on from there once the page is shown again. A paper that
// arrives while the page is not shown waits with its whole limit.
void tst_Quiz::countdownStandsStillWhileThePageIsNotShown()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // The countdown was never set as shown on this controller, so the paper arrives while the page
    // counts as not shown.
    bootstrap(c);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}, {"durationSeconds", 2}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy() && !c.quizPaper().isEmpty(), TestSupport::kEventWaitMs);
    // The two values exclude each other: while the countdown stands still the deadline is 0 and
    // the time left is set; while it runs it is the other way round.
    QCOMPARE(c.quizDeadline(), 0.0);
    QCOMPARE(c.quizTimeLeft(), 2000.0);

    // Shown: it runs to a fixed moment.
    QSignalSpy sheet(&c, &LauncherController::quizSheetChanged);
    qint64 before = QDateTime::currentMSecsSinceEpoch();
    c.setQuizCountdownShown(true);
    qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Starting the countdown is signalled once, so that the page can take up the new deadline.
    QCOMPARE(sheet.count(), 1);
    QCOMPARE(c.quizTimeLeft(), 0.0);
    QVERIFY(c.quizDeadline() >= before + 2000 && c.quizDeadline() <= after + 2000);

    // Another page: the time left stands still, longer than the limit.
    c.setQuizCountdownShown(false);
    // Read after hiding, because it is then a fixed number that can be compared exactly later on.
    const double left = c.quizTimeLeft();
    QCOMPARE(c.quizDeadline(), 0.0);
    QVERIFY(left > 0 && left <= 2000);
    const qint64 pausedAt = QDateTime::currentMSecsSinceEpoch();
    // The wait is longer than the whole limit of 2 seconds, and it keeps the event loop running. A
    // timer that had not been stopped would fire in this time and hand the paper in.
    QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() - pausedAt > 2500; },
                            TestSupport::kEventWaitMs));
    QCOMPARE(m_env.server.requestCount(kSubmit), 0);
    QCOMPARE(c.quizTimeLeft(), left);

    // Shown again: it goes on from the same time left and ends there.
    m_env.server.setResponse("POST", kSubmit, json(ok({{"recorded", false}, {"status", "submitted"}})));
    // The same two clock readings as before, now with the time that was left: the new deadline
    // must be the moment of showing plus exactly that.
    before = QDateTime::currentMSecsSinceEpoch();
    c.setQuizCountdownShown(true);
    after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(c.quizDeadline() >= before + left && c.quizDeadline() <= after + left);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kSubmit), 1, TestSupport::kEventWaitMs);

    // Scored: showing or hiding the page starts nothing again.
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy(), TestSupport::kEventWaitMs);
    // The submitted attempt is still the current paper; hiding and showing it again must not set
    // off a second countdown.
    c.setQuizCountdownShown(false);
    c.setQuizCountdownShown(true);
    QCOMPARE(m_env.server.requestCount(kSubmit), 1);
}

// Time that ran out while the page was shown is not kept back by the page
// going before the countdown's own moment came round.
void tst_Quiz::timeUpWhileShownGoesInWhenThePageGoes()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    c.setQuizCountdownShown(true);
    bootstrap(c);
    m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}, {"durationSeconds", 1}})));
    m_env.server.setResponse("POST", kSubmit, json(ok({{"recorded", false}, {"status", "submitted"}})));
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy() && !c.quizPaper().isEmpty(), TestSupport::kEventWaitMs);
    // The sleep below needs the exact deadline. It is read while the countdown runs, since hiding
    // the page resets it to 0.
    const double deadline = c.quizDeadline();
    QVERIFY(deadline > 0);
    // Past the deadline without the event loop running the timer.
    while (QDateTime::currentMSecsSinceEpoch() <= qint64(deadline))
        QThread::msleep(20);
    // The time is already up at this point. Pausing with nothing left would keep the paper from
    // being handed in until the page came back, so it has to go in now.
    c.setQuizCountdownShown(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.server.requestCount(kSubmit), 1, TestSupport::kEventWaitMs);
    // Nothing is left over that showing the page again could count down from.
    QCOMPARE(c.quizTimeLeft(), 0.0);
}

void tst_Quiz::signOutResetsEverything()
{
    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    // Each value differs from its default, so the checks after the sign-out can tell a real reset
    // from values that never changed.
    bootstrap(c, bootstrapData({{"attemptDurationSeconds", 600},
                                {"questionCountOptions", QJsonArray{12}},
                                {"contexts", QJsonObject{{"practice", false}}}}));
    QStringList order;
    connect(&c, &LauncherController::quizContributionChanged, &c, [&order] { order << "contribution"; });
    connect(&c, &LauncherController::quizChanged, &c, [&order] { order << "quiz"; });
    c.logout();
    // Checked on its own because indexOf() gives -1 for a missing entry, and -1 would also pass
    // the comparison on the next line.
    QVERIFY(order.indexOf("contribution") >= 0);
    // The contribution part has to be signalled first, before the quiz as a whole reports its
    // reset.
    QVERIFY(order.indexOf("contribution") < order.indexOf("quiz"));
    QCOMPARE(c.quizStatus(), QStringLiteral("尚未加载题库"));
    // These are the same defaults that bootstrapApplies expects when the server sends nothing, so
    // a new session starts as if no quiz had been loaded.
    QCOMPARE(c.quizAttemptDurationSeconds(), 900);
    QCOMPARE(c.quizQuestionCountOptions(), (QVariantList{5, 10, 20}));
    QCOMPARE(c.quizContexts().value("practice").toBool(), true);
    QCOMPARE(c.quizContexts().value("life_safety_challenge").toBool(), false);
    QVERIFY(c.quizDomains().isEmpty());
    QVERIFY(!c.quizAvailable());
    // The pages are counted from 1, so the reset value is 1 and not 0, unlike the total.
    QCOMPARE(c.quizContributionPage(), 1);
    QCOMPARE(c.quizContributionTotal(), 0);
    // No paper was started in this test; the sheet and both countdown values must read as empty in
    // that case as well.
    QVERIFY(c.quizAnswers().isEmpty());
    QCOMPARE(c.quizDeadline(), 0.0);
    QCOMPARE(c.quizTimeLeft(), 0.0);
}

QTEST_MAIN(tst_Quiz)
#include "tst_quiz.moc"
