// What the player started and the platform has not answered yet stays the one
// request of its kind: a refresh of the player centre (its button, a game
// exit, a purchase elsewhere) or another quiz request ending meanwhile lets no
// second voucher claim, contract change, exam start, forum post, quiz paper,
// hand-in or profile save go out. The real controller against the fake
// platform server, which holds the first request until the test lets it go.
#include "communitytestsupport.h"

#include "services/recruitmentservice.h"

#include <QNetworkReply>

using namespace CommunityTest;

namespace {

// Each request path here must be a full URL path, because openRequests() compares it with
// QUrl::path().
const QString kClaim = PlayerCentreTest::kClaim;
const QString kTerminate = feature(QStringLiteral("launcher/recruitment/contracts/terminate"));
const QString kExamStart = feature(QStringLiteral("launcher/recruitment/exams/start"));
const QString kFeedbackPost = feature(QStringLiteral("feedback"));
const QString kFeedbackConfig = feature(QStringLiteral("feedback/config"));
const QString kFeedbackMessages = feature(QStringLiteral("launcher/feedback/messages"));
const QString kBootstrap = feature(QStringLiteral("quiz/bootstrap"));
const QString kProfile = feature(QStringLiteral("quiz/profile"));
const QString kPapers = feature(QStringLiteral("quiz/papers"));
// Fixed id that ties two answers together: prepare() hands it out as the attemptId of the quiz
// paper, and the hand-in path is built from it. If the two differed, the hand-in would go to a
// path the test neither holds nor counts.
const QString kAttempt = QStringLiteral("2f1c9a7e-5b3d-4e8a-9c21-7d6e5f4a3b2c");
const QString kHandIn = feature(QStringLiteral("quiz/attempts/%1/submit").arg(kAttempt));

// The controller's requests to path that are still open: a second click
// that sent anything shows here at once, before any reply arrives.
int openRequests(LauncherController &c, const QString &path)
{
    int open = 0;
    // Replies are children of their network access manager, and a finished one stays a child until
    // it is deleted, so the loop has to skip finished replies as well as other paths.
    const auto replies = LauncherControllerProbe::network(c).findChildren<QNetworkReply *>();
    for (const QNetworkReply *reply : replies) {
        if (!reply->isFinished() && reply->url().path() == path)
            ++open;
    }
    return open;
}

// A new value needs a case in start() and in inFlight(), and one in prepare() if the controller
// must load something first. Without a case in inFlight() it would count as not on its way.
enum class Write { VoucherClaim, ContractChange, ExamStart, ForumPost, QuizPaper, QuizHandIn, QuizProfile };
enum class Between { Nothing, Refresh, ProfileSave };

} // namespace

Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Between)

class tst_WritesInFlight : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondWriteWaitsForTheFirst_data();
    void secondWriteWaitsForTheFirst();

private:
    // Whatever the write needs before it can start.
    void prepare(LauncherController &c, Write write);
    // Called twice in each row with the same arguments, so that the second call is the same click
    // again.
    void start(LauncherController &c, Write write);
    // The write is still marked as on its way.
    bool inFlight(LauncherController &c, Write write);

    AccountTest::Environment m_env;
};

void tst_WritesInFlight::initTestCase()
{
    QVERIFY(m_env.setUp());
}

void tst_WritesInFlight::init()
{
    m_env.reset();
    // The prefix / matches every path, so requests a row does not script, such as those of a
    // refresh, still get a plain ok.
    m_env.server.setPrefixResponse({}, QStringLiteral("/"), json(ok({})));
}

void tst_WritesInFlight::prepare(LauncherController &c, Write write)
{
    switch (write) {
    case Write::ForumPost:
        m_env.server.setResponse(
            "POST", kFeedbackConfig,
            json(ok({{"enabled", true}, {"boards", QJsonArray{QJsonObject{{"key", "bugs"}, {"available", true}}}}})));
        c.refreshFeedbackConfig();
        QVERIFY(QTest::qWaitFor([&c] { return c.feedbackConfigReady(); }, 60000));
        break;
    case Write::QuizPaper:
    case Write::QuizHandIn:
    case Write::QuizProfile:
        m_env.server.setResponse("POST", kBootstrap,
                                 json(ok({{"enabled", true},
                                          {"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"}}}})));
        c.refreshQuiz();
        // Waiting for quizBusy() to fall matters as much as the quiz being available: inFlight()
        // reads the same flag later, and a leftover from the bootstrap would pass for the write
        // under test.
        QVERIFY(QTest::qWaitFor([&c] { return c.quizAvailable() && !c.quizBusy(); }, 60000));
        if (write == Write::QuizHandIn) {
            m_env.server.setResponse("POST", kPapers, json(ok({{"attemptId", kAttempt}})));
            c.startQuiz();
            QVERIFY(QTest::qWaitFor([&c] { return !c.quizPaper().isEmpty() && !c.quizBusy(); }, 60000));
        }
        break;
    default:
        break;
    }
}

void tst_WritesInFlight::start(LauncherController &c, Write write)
{
    switch (write) {
    case Write::VoucherClaim:
        LauncherControllerProbe::claimEarnedVouchers(c, {}, true, 0);
        break;
    case Write::ContractChange:
        LauncherControllerProbe::recruitment(c).terminate(QStringLiteral("HT-1"), QStringLiteral("合同到期"));
        break;
    case Write::ExamStart:
        LauncherControllerProbe::recruitment(c).startExam(QStringLiteral("cert-operator"));
        break;
    case Write::ForumPost:
        c.submitFeedback(QStringLiteral("夜间负荷异常"), QStringLiteral("曲线归零"), QStringLiteral("bugs"));
        break;
    case Write::QuizPaper:
        c.startQuiz();
        break;
    case Write::QuizHandIn:
        c.submitQuiz({{"q-101", QStringList{"b"}}});
        break;
    case Write::QuizProfile:
        c.saveQuizProfile(QStringLiteral("power_dispatch"), QStringLiteral("expert"), true, true);
        break;
    }
}

bool tst_WritesInFlight::inFlight(LauncherController &c, Write write)
{
    switch (write) {
    case Write::VoucherClaim:
        return LauncherControllerProbe::earnedVoucherClaimInFlight(c);
    case Write::ContractChange:
    case Write::ExamStart:
        return LauncherControllerProbe::recruitment(c).busy();
    case Write::ForumPost:
        return c.feedbackBusy();
    // One flag covers all three quiz writes. A profile save that ends while a paper or hand-in is
    // still open must therefore not clear it, which is what the ProfileSave rows check.
    case Write::QuizPaper:
    case Write::QuizHandIn:
    case Write::QuizProfile:
        return c.quizBusy();
    }
    return false;
}

void tst_WritesInFlight::secondWriteWaitsForTheFirst_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<Between>("between");

    const QJsonObject claimed = ok({{"target", "earned_grid_vouchers"},
                                    {"claim", QJsonObject{{"target", "earned_grid_vouchers"}, {"claimedAmount", 5}}},
                                    {"earnedVoucherPending", "0"}});
    QTest::newRow("voucher claim, refresh") << Write::VoucherClaim << kClaim << claimed << Between::Refresh;
    QTest::newRow("contract change, refresh") << Write::ContractChange << kTerminate << ok({}) << Between::Refresh;
    QTest::newRow("exam start, refresh")
        << Write::ExamStart << kExamStart << ok({{"attemptKey", "k1"}}) << Between::Refresh;
    QTest::newRow("forum post, refresh") << Write::ForumPost << kFeedbackPost << ok({{"topicId", 1301}})
                                         << Between::Refresh;
    // The paper and hand-in rows use a profile save as the other request, since it goes to a path
    // of its own and openRequests() still counts only the write under test.
    QTest::newRow("quiz paper, profile saved meanwhile")
        << Write::QuizPaper << kPapers << ok({{"attemptId", kAttempt}}) << Between::ProfileSave;
    QTest::newRow("quiz hand-in, profile saved meanwhile")
        << Write::QuizHandIn << kHandIn << ok({{"recorded", false}}) << Between::ProfileSave;
    // Nothing may happen in between here, because a profile save would itself be the second
    // request to the same path.
    QTest::newRow("quiz profile, clicked twice") << Write::QuizProfile << kProfile << ok({}) << Between::Nothing;
}

void tst_WritesInFlight::secondWriteWaitsForTheFirst()
{
    QFETCH(Write, write);
    QFETCH(QString, path);
    QFETCH(QJsonObject, answer);
    QFETCH(Between, between);

    LauncherController c(nullptr, nullptr, false);
    PlayerCentreTest::signIn(c);
    prepare(c, write);
    // Set after prepare(), so that only the write under test is held and the requests that lead up
    // to it are answered normally.
    m_env.server.setResponse("POST", path, json(answer).withHold());
    start(c, write);
    QVERIFY(QTest::qWaitFor([this] { return m_env.server.heldReplies() == 1; }, 60000));

    switch (between) {
    case Between::Nothing:
        break;
    case Between::Refresh:
        // One item, so that a feedbackItems() size of 1 tells that the refresh has brought the
        // list.
        m_env.server.setResponse("POST", kFeedbackMessages,
                                 json(ok({{"items", QJsonArray{QJsonObject{{"title", "夜间负荷曲线显示异常"}}}}})));
        LauncherControllerProbe::refreshOnlineData(c);
        if (write == Write::ForumPost) {
            // The forum's list and boards come back before the second click.
            QVERIFY(QTest::qWaitFor([&c] { return c.feedbackConfigReady() && c.feedbackItems().size() == 1; },
                                    60000));
        }
        break;
    case Between::ProfileSave:
        m_env.server.setResponse("POST", kProfile, json(ok({{"profile", QJsonObject{{"difficulty", "expert"}}}})));
        c.saveQuizProfile(QStringLiteral("power_dispatch"), QStringLiteral("expert"), true, true);
        // Waits for the status text instead of quizBusy(), which has to stay true for the held
        // request.
        QVERIFY(QTest::qWaitFor([&c] { return c.quizStatus() == QStringLiteral("题库偏好已保存"); }, 60000));
        break;
    }
    // Whatever came in between must not have cleared the mark of the held request.
    QVERIFY(inFlight(c, write));
    QCOMPARE(openRequests(c, path), 1);

    start(c, write);
    // Read without returning to the event loop, so a request sent by the second click would still
    // be open and make this 2.
    QCOMPARE(openRequests(c, path), 1);
    QCOMPARE(m_env.server.releaseHeld(), 1);
    // The mark must also fall once the answer is in; otherwise no later write of this kind could
    // start.
    QVERIFY(QTest::qWaitFor([&] { return m_env.server.pendingReplies() == 0 && !inFlight(c, write); }, 60000));
    // A second write sent only after the first ended would be held in its turn; this and the total
    // count below rule that out.
    QCOMPARE(m_env.server.releaseHeld(), 0);
    QCOMPARE(m_env.server.requestCount(path), 1);
}

QTEST_MAIN(tst_WritesInFlight)
#include "tst_writesinflight.moc"
