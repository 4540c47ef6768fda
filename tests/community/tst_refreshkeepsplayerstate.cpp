// What the player made in a session (an exam under way with its choices and
// deadline, a quiz paper with its sheet, unsaved drafts) against every reload
// the controller runs for the same player: the refresh of everything, the
// reload after a purchase and after the game ends. None of them clears it;
// only the end of the session does.
#include "communitytestsupport.h"

#include "services/recruitmentservice.h"

#include <QDateTime>

using namespace CommunityTest;

namespace {

// Builds both the scripted endpoints in init() and nothing else, so recruitment("my") stands for
// feature("launcher/recruitment/my").
QString recruitment(const QString &path)
{
    return feature(QStringLiteral("launcher/recruitment/") + path);
}

const QString kBootstrap = feature(QStringLiteral("quiz/bootstrap"));
const QString kPapers = feature(QStringLiteral("quiz/papers"));
const QString kAttempt = QStringLiteral("2f1c9a7e-5b3d-4e8a-9c21-7d6e5f4a3b2c");

// What one session holds once the player has made it.
struct Made
{
    // The key is the questionId that init() scripts for exams/start. The choices are deliberately
    // compared as a list, so "c" before "a" has to survive a reload in that order.
    QVariantMap examAnswers{{"q1", QVariantList{"c", "a"}}};
    QVariantMap resumeDraft{{"name", "阿杰（夜班）"}, {"salary", "-5"}};
    QVariantMap quizSheet{{"1", QStringList{"B"}}};
    // Both deadlines stay 0 until make() reads them from the controller. As 0 is also the value
    // expected after the session has ended, make() insists on more than 0; otherwise a kept
    // deadline could not be told from a cleared one.
    double examDeadline = 0;
    double quizDeadline = 0;
};

} // namespace

// Both tests build their own controller and let make() bring it to the same state. The _data
// functions pass the way to reload or to end the session as a string, which the test turns into a
// call.
class tst_RefreshKeepsPlayerState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reloadsKeepWhatThePlayerMade_data();
    void reloadsKeepWhatThePlayerMade();
    void theEndOfTheSessionClearsIt_data();
    void theEndOfTheSessionClearsIt();

private:
    void make(LauncherController &c, Made &made);
    AccountTest::Environment m_env;
};

void tst_RefreshKeepsPlayerState::initTestCase()
{
    // A failure here makes QtTest skip the test functions, so none runs without its environment.
    QVERIFY(m_env.setUp());
}

// QtTest calls this before each data row, so every row scripts its replies anew and starts from a
// reset environment.
void tst_RefreshKeepsPlayerState::init()
{
    m_env.reset();
    PlayerCentreTest::scriptGoodReplies(m_env.server);
    const QJsonArray questions{QJsonObject{{"questionId", "q1"}}};
    // The 600 seconds granted are ten times the 60000 ms that a reload may be waited for, so the
    // exam does not run out during that wait.
    m_env.server.setResponse("POST", recruitment("exams/start"),
                             json(ok({{"attemptKey", "k1"}, {"remainingSeconds", 600}, {"questions", questions}})));
    m_env.server.setResponse("POST", recruitment("catalog"), json(ok({{"certificates", QJsonArray{}}})));
    m_env.server.setResponse("POST", recruitment("my"),
                             json(ok({{"resume", QJsonObject{{"displayName", "阿杰"}}}, {"certificates", QJsonArray{}}})));
    m_env.server.setResponse("POST", kBootstrap,
                             json(ok({{"enabled", true},
                                      {"profile", QJsonObject{{"rewardTarget", "earned_grid_vouchers"}}}})));
    m_env.server.setResponse("POST", kPapers,
                             json(ok({{"attemptId", kAttempt}, {"durationSeconds", 600},
                                      {"questions", QJsonArray{QJsonObject{{"questionId", "1"}}}}})));
}

void tst_RefreshKeepsPlayerState::make(LauncherController &c, Made &made)
{
    PlayerCentreTest::signIn(c);
    RecruitmentService &career = LauncherControllerProbe::recruitment(c);
    career.refresh();
    // Being idle is not enough, since nothing may have loaded yet; a filled my() shows that the
    // refresh brought its reply before the exam is started.
    QTRY_VERIFY_WITH_TIMEOUT(!career.busy() && !career.my().isEmpty(), TestSupport::kEventWaitMs);
    career.startExam(QStringLiteral("cert-operator"));
    QTRY_VERIFY_WITH_TIMEOUT(!career.busy() && career.examUnderWay(), TestSupport::kEventWaitMs);
    career.setExamAnswers(made.examAnswers);
    // Read only once the exam is under way, and handed back through made for the later comparison.
    made.examDeadline = career.examDeadline();
    QVERIFY(made.examDeadline > 0);
    LauncherControllerProbe::drafts(c).setValue(QStringLiteral("recruitment.resume"), made.resumeDraft);

    c.refreshQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy() && c.quizAvailable(), TestSupport::kEventWaitMs);
    // As with the quiz page shown: the countdown runs.
    c.setQuizCountdownShown(true);
    c.startQuiz();
    QTRY_VERIFY_WITH_TIMEOUT(!c.quizBusy() && !c.quizPaper().isEmpty(), TestSupport::kEventWaitMs);
    c.setQuizAnswers(made.quizSheet);
    made.quizDeadline = c.quizDeadline();
    QVERIFY(made.quizDeadline > 0);
}

void tst_RefreshKeepsPlayerState::reloadsKeepWhatThePlayerMade_data()
{
    QTest::addColumn<QString>("reload");
    QTest::newRow("refresh of everything") << QStringLiteral("refreshAll");
    QTest::newRow("scenario bought") << QStringLiteral("levelsPurchase");
    QTest::newRow("content bought") << QStringLiteral("dlcPurchase");
    QTest::newRow("game ended") << QStringLiteral("gameExit");
}

void tst_RefreshKeepsPlayerState::reloadsKeepWhatThePlayerMade()
{
    QFETCH(QString, reload);
    LauncherController c(nullptr, nullptr, false);
    Made made;
    make(c, made);
    // Let the traffic of make() finish before the snapshots are taken and the listener is
    // connected, or a late reply would count as a change made by the reload.
    QVERIFY(PlayerCentreTest::settle(m_env.server, c));
    RecruitmentService &career = LauncherControllerProbe::recruitment(c);
    const QVariantMap my = career.my();
    const QVariantMap paper = career.examPaper();

    // Every change the career pages see on the way, as they see it.
    QStringList emptied;
    int changes = 0;
    // Looks at the state at each signal, because the comparisons at the end would miss a my() that
    // was cleared and then filled again from the same scripted reply.
    connect(&career, &RecruitmentService::changed, this, [&] {
        ++changes;
        if (career.examPaper().isEmpty() || career.my().isEmpty() || career.examAnswers().isEmpty() || !career.online())
            emptied << QStringLiteral("change %1: paper %2, my %3, answers %4, online %5")
                           .arg(changes)
                           .arg(career.examPaper().size())
                           .arg(career.my().size())
                           .arg(career.examAnswers().size())
                           .arg(career.online());
    });
    // Created after make() has set the sheet, so that the test's own change is not counted and the
    // expected number is 0.
    QSignalSpy quizSheet(&c, &LauncherController::quizSheetChanged);

    // Signing in may already have asked for the summary. Only a count above this one shows that
    // the reload itself went out.
    const int summaries = m_env.server.requestCount(PlayerCentreTest::kSummary);
    // For the purchases only the completion signal is emitted; no purchase is run. Any name not
    // listed ends in the last branch, so a new data row needs a branch of its own.
    if (reload == QLatin1String("refreshAll"))
        c.refreshAll();
    else if (reload == QLatin1String("levelsPurchase"))
        emit LauncherControllerProbe::levels(c).purchaseCompleted();
    else if (reload == QLatin1String("dlcPurchase"))
        emit LauncherControllerProbe::dlc(c).purchaseCompleted();
    else
        LauncherControllerProbe::gameExited(c);
    // The reload went out (after the game, a moment later) and was answered.
    QTRY_VERIFY_WITH_TIMEOUT(m_env.server.requestCount(PlayerCentreTest::kSummary) > summaries, 60000);
    QVERIFY(PlayerCentreTest::settle(m_env.server, c));

    QVERIFY2(emptied.isEmpty(), qPrintable(emptied.join(QLatin1Char('\n'))));
    // At most the one change of a reload, never the clearing of a sign-out and the set-up of a new session.
    QVERIFY2(changes <= 1, qPrintable(QString::number(changes)));
    QVERIFY(career.online());
    QCOMPARE(career.examPaper(), paper);
    QCOMPARE(career.my(), my);
    QCOMPARE(career.examAnswers(), made.examAnswers);
    // QCOMPARE gives doubles a tiny relative tolerance, far too small to hide a countdown that was
    // started again.
    QCOMPARE(career.examDeadline(), made.examDeadline);
    QCOMPARE(LauncherControllerProbe::drafts(c).value(QStringLiteral("recruitment.resume")).toMap(), made.resumeDraft);
    QCOMPARE(quizSheet.count(), 0);
    QCOMPARE(c.quizPaper().value("attemptId").toString(), kAttempt);
    QCOMPARE(c.quizAnswers(), made.quizSheet);
    QCOMPARE(c.quizDeadline(), made.quizDeadline);
    QVERIFY(c.loggedIn());
}

void tst_RefreshKeepsPlayerState::theEndOfTheSessionClearsIt_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("sign-out") << QStringLiteral("logout");
    QTest::newRow("ended by the server") << QStringLiteral("refused");
}

void tst_RefreshKeepsPlayerState::theEndOfTheSessionClearsIt()
{
    QFETCH(QString, end);
    LauncherController c(nullptr, nullptr, false);
    Made made;
    make(c, made);
    if (end == QLatin1String("logout")) {
        // Nothing is waited for after this call, so logout() has to clear everything checked below
        // before it returns.
        c.logout();
    } else {
        // The next check finds the session taken over or closed.
        m_env.server.setResponse("POST", AccountTest::kValidatePath,
                                 ScriptedResponse::json(QJsonObject{{"success", false}}, 401));
        // The refusal is scripted only after make(), which needs a session that still holds. The
        // answer comes later, hence the wait for loggedIn() to turn false; the rest must be
        // cleared by then too.
        LauncherControllerProbe::validateSession(c, {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(!c.loggedIn(), 60000);
    }
    RecruitmentService &career = LauncherControllerProbe::recruitment(c);
    QVERIFY(!career.online());
    QVERIFY(career.examPaper().isEmpty());
    QVERIFY(career.examAnswers().isEmpty());
    // Against 0.0 the relative tolerance of QCOMPARE shrinks to nothing, so any deadline left over
    // fails.
    QCOMPARE(career.examDeadline(), 0.0);
    // Checks the whole store, not just the "recruitment.resume" entry that make() wrote.
    QVERIFY(LauncherControllerProbe::drafts(c).all().isEmpty());
    QVERIFY(c.quizPaper().isEmpty());
    QVERIFY(c.quizAnswers().isEmpty());
    QCOMPARE(c.quizDeadline(), 0.0);
}

QTEST_MAIN(tst_RefreshKeepsPlayerState)
#include "tst_refreshkeepsplayerstate.moc"
