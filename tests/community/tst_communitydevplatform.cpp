// The quiz, recruitment, feedback and platform messages against the
// development server: the demo player signs in, loads the quiz, answers and
// reviews a paper, reads the feedback threads and platform messages, marks
// them read, and opens the career data.
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QTest>

class tst_CommunityDevPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoPlayerUsesTheCommunityFeatures();

private:
    DevPlatformFixture m_fixture;
};

void tst_CommunityDevPlatform::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void tst_CommunityDevPlatform::demoPlayerUsesTheCommunityFeatures()
{
    ControllerTest::clearSettings();
    LauncherController c(nullptr, nullptr, false);
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.busy() && (c.loggedIn() || !c.errorText().isEmpty()); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.loggedIn(), qPrintable(c.errorText()));

    // Sign-in refreshes the quiz, the feedback and the dashboard by itself.
    QVERIFY(QTest::qWaitFor([&c] {
        return c.quizAvailable() && !c.quizBusy() && !c.quizLeaderboard().isEmpty() && !c.feedbackBusy()
            && c.feedbackUnreadCount() == 1 && c.platformLatestUnread().value("id").toInt() > 0
            && c.feedbackConfigReady();
    }, TestSupport::kEventWaitMs));
    QCOMPARE(c.quizStatus(), QStringLiteral("题库已同步"));
    QCOMPARE(c.feedbackStatus().isEmpty(), false);

    // A paper: answer every question with the first option, then review.
    c.startQuiz(QStringLiteral("launcher_random"), 5);
    QVERIFY(QTest::qWaitFor([&c] { return !c.quizBusy() && !c.quizPaper().isEmpty(); }, TestSupport::kEventWaitMs));
    QVariantMap answers;
    for (const QVariant &question : c.quizPaper().value("questions").toList())
        answers.insert(question.toMap().value("questionId").toString(), QStringList{QStringLiteral("a")});
    QCOMPARE(answers.size(), 5);
    const QString paperId = c.quizPaper().value("attemptId").toString();
    QVERIFY(!paperId.isEmpty());
    c.submitQuiz(answers);
    QVERIFY(QTest::qWaitFor([&c] { return !c.quizBusy() && !c.quizLastResult().isEmpty(); }, TestSupport::kEventWaitMs));
    QVERIFY(c.quizStatus().startsWith(QStringLiteral("判分完成")));
    // The paper heads the history, above those the player answered before.
    QVERIFY(QTest::qWaitFor(
        [&c, &paperId] {
            return !c.quizHistory().isEmpty() && c.quizHistory().first().toMap().value("attemptId").toString() == paperId
                && c.quizMyRank() > 0;
        },
        TestSupport::kEventWaitMs));
    c.loadQuizReview(c.quizHistory().first().toMap().value("attemptId").toString());
    QVERIFY(QTest::qWaitFor([&c] { return !c.quizReviewBusy(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.quizReviewError(), QString());

    // Feedback: the unread reply is marked read.
    const int replyId = c.feedbackLatestUnread().value("id").toInt();
    QVERIFY(replyId > 0);
    c.markFeedbackReplyRead(replyId);
    QVERIFY(QTest::qWaitFor([&c] { return !c.feedbackBusy() && c.feedbackUnreadCount() == 0; }, TestSupport::kEventWaitMs));
    c.submitFeedback(QStringLiteral("储能电站建议"), QStringLiteral("希望加入抽水蓄能。"), QStringLiteral("ideas"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.feedbackBusy() && c.feedbackItems().size() == 3; }, TestSupport::kEventWaitMs));

    // Platform messages: reading the latest marks both read.
    c.markPlatformMessageRead(c.platformLatestUnread().value("id").toInt());
    QVERIFY(QTest::qWaitFor([&c] { return c.platformLatestUnread().isEmpty(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.gameDashboard().value("messageSummary").toMap().value("unreadCount").toInt(), 0);

    // Contributions and the career data.
    c.refreshQuizContributions();
    QVERIFY(QTest::qWaitFor([&c] { return !c.quizContributionBusy() && c.quizContributionTotal() == 2; }, TestSupport::kEventWaitMs));
    QVERIFY(c.quizContributionReady());
    auto *recruitment = qobject_cast<RecruitmentService *>(c.recruitment());
    QVERIFY(recruitment);
    recruitment->refresh();
    recruitment->loadPostings();
    QVERIFY(QTest::qWaitFor([recruitment] { return !recruitment->busy() && !recruitment->my().isEmpty(); }, TestSupport::kEventWaitMs));
    QVERIFY(!recruitment->postings().isEmpty());
    QCOMPARE(recruitment->nameOf(QStringLiteral("stationTypes"), QStringLiteral("substation_110kv")),
             QStringLiteral("110kV 变电站"));
    recruitment->apply(recruitment->postings().first().toMap().value("postingKey").toString());
    QVERIFY(QTest::qWaitFor([recruitment] { return !recruitment->busy() && !recruitment->my().value("myApplications").toList().isEmpty(); }, TestSupport::kEventWaitMs));
}

QTEST_MAIN(tst_CommunityDevPlatform)
#include "tst_communitydevplatform.moc"
