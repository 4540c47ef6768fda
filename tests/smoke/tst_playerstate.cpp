// What a player typed or started on the pages and dialogs of the signed-in
// window, against what happens around it: leaving each page (which lets the
// page go) and coming back, a refresh, the game ending and a purchase on
// another page. The window is the program's own, against the development
// server; every row makes the same state everywhere, lets one thing happen,
// then visits every page again and finds it as it was.
#include "tests/support/messagerecorder.h"
#include "app/guistart.h"
#include "controller/launchercontroller.h"
#include "services/recruitmentservice.h"
#include "tests/support/devplatformfixture.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJSValue>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

constexpr int kWaitMs = 60000;

// Requests the development server answered, by path.
QHash<QString, int> answered;

const QString kSummary = QStringLiteral("/wp-json/calder/v1/launcher/account-summary");

// What each page and dialog should show again.
struct Made
{
    QString examAttempt;
    QVariantMap examAnswers;
    // The latest moment each countdown may end at: when it was read plus the
    // time it showed, and the second its display may lag.
    double examEndsBy = 0;
    QString quizAttempt;
    QVariantMap quizAnswers;
    double quizEndsBy = 0;
    QString contributionStem = QStringLiteral("主变压器冷却方式有哪些？");
    QString resumeName = QStringLiteral("演示玩家（夜班）");
    QString resumeIntro = QStringLiteral("五年 110kV 变电站运行值班经验。");
    QString levelsSearch = QStringLiteral("变电站");
    QString lumvexSearch = QStringLiteral("Viewer");
    QString feedbackTitle = QStringLiteral("切换页面后草稿丢失");
    QString feedbackContent = QStringLiteral("离开页面再回来，输入的内容还在吗？");
};

QVariant call(QObject *object, const char *function, const QVariantList &arguments = {})
{
    QVariant result;
    bool ok = false;
    switch (arguments.size()) {
    case 0:
        ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments.at(0)));
        break;
    default:
        ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arguments.at(0)),
                                       Q_ARG(QVariant, arguments.at(1)));
        break;
    }
    if (!ok)
        qWarning("tst_playerstate: %s has no function %s", object->metaObject()->className(), function);
    return result;
}

QVariantMap mapOf(const QVariant &value)
{
    // A script object read from QML comes as a script value.
    return value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
}

// When a countdown on screen ends, from the seconds it shows now.
double endsBy(QQuickItem *page, const char *secondsProperty)
{
    return double(QDateTime::currentMSecsSinceEpoch()) + page->property(secondsProperty).toInt() * 1000.0;
}

// An item by name anywhere under root, the visual children included.
QQuickItem *findVisual(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisual(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class PlayerStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stateSurvives_data();
    void stateSurvives();

private:
    bool signIn(GuiStart &gui);
    QQuickItem *showPage(QQuickWindow *window, int index, const char *name);
    void leavePage(QQuickWindow *window, const char *name);
    void make(QQuickWindow *window, LauncherController &controller, Made &made);
    void check(QQuickWindow *window, LauncherController &controller, const Made &made, const QString &row);
    bool installGame(LauncherController &controller);

    DevPlatformFixture m_fixture;
};

void PlayerStateTest::initTestCase()
{
    TestSupport::startRecordingMessages();
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    // The sample game ends by itself a second after it started.
    m_fixture.setEnvironment("TARSENN_SAMPLE_GAME_SECONDS", "1");
    QVERIFY2(m_fixture.start(QStringLiteral("server"),
                             [](DevPlatform &platform) {
                                 platform.http().addAfterRequestHandler(
                                     &platform, [](const QHttpServerRequest &request, QHttpServerResponse &) {
                                         ++answered[request.url().path()];
                                     });
                             }),
             qPrintable(m_fixture.errorString()));
}

bool PlayerStateTest::signIn(GuiStart &gui)
{
    LauncherController &controller = gui.controller();
    controller.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    return QTest::qWaitFor([&] { return controller.loggedIn() && controller.gameProfileLoaded(); }, kWaitMs)
        && QTest::qWaitFor([&] { return gui.window()->property("launcherShell").value<QQuickItem *>() != nullptr; },
                           kWaitMs);
}

// Selects the page as its side-bar entry does and waits until it is shown.
QQuickItem *PlayerStateTest::showPage(QQuickWindow *window, int index, const char *name)
{
    auto *shell = window->property("launcherShell").value<QQuickItem *>();
    if (!shell)
        return nullptr;
    call(shell, "selectPage", {index});
    QQuickItem *page = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            page = window->findChild<QQuickItem *>(QLatin1String(name));
            return page && page->isVisible() && page->width() > 0;
        },
        kWaitMs);
    return shown ? page : nullptr;
}

// Goes to the home page and waits until the page left is let go.
void PlayerStateTest::leavePage(QQuickWindow *window, const char *name)
{
    QVERIFY(showPage(window, 0, "launcherHomePage"));
    QTRY_VERIFY2_WITH_TIMEOUT(!window->findChild<QObject *>(QLatin1String(name)), name, kWaitMs);
}

void PlayerStateTest::make(QQuickWindow *window, LauncherController &controller, Made &made)
{
    auto *career = qobject_cast<RecruitmentService *>(controller.recruitment());
    QVERIFY(career);

    // An exam under way, one option chosen.
    QQuickItem *certificates = showPage(window, 10, "launcherCertificatePage");
    QVERIFY(certificates);
    QQuickItem *start = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((start = findVisual(certificates, QStringLiteral("startExamButton"))) && start->isEnabled(),
                             kWaitMs);
    QMetaObject::invokeMethod(start, "clicked");
    QTRY_VERIFY_WITH_TIMEOUT(certificates->property("examActive").toBool() && !career->busy(), kWaitMs);
    const QVariantList examQuestions = career->examPaper().value(QStringLiteral("questions")).toList();
    QVERIFY(examQuestions.size() >= 2);
    const QVariantMap firstExamQuestion = examQuestions.first().toMap();
    call(certificates, "choose",
         {firstExamQuestion, firstExamQuestion.value(QStringLiteral("options")).toList().first().toMap().value(
                                 QStringLiteral("id"))});
    made.examAttempt = career->examPaper().value(QStringLiteral("attemptKey")).toString();
    made.examAnswers = mapOf(certificates->property("answers"));
    made.examEndsBy = endsBy(certificates, "remaining");
    QCOMPARE(made.examAnswers.size(), 1);

    // A quiz paper under way, one option chosen; a question being written;
    // a preference changed and not saved.
    QQuickItem *quiz = showPage(window, 5, "launcherQuizPage");
    QVERIFY(quiz);
    QQuickItem *quizStart = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((quizStart = findVisual(quiz, QStringLiteral("quizStartButton"))) && quizStart->isEnabled(),
                             kWaitMs);
    QMetaObject::invokeMethod(quizStart, "clicked");
    QTRY_VERIFY_WITH_TIMEOUT(!controller.quizPaper().isEmpty() && !controller.quizBusy(), kWaitMs);
    const QVariantMap firstQuizQuestion = controller.quizPaper().value(QStringLiteral("questions")).toList().first().toMap();
    call(quiz, "chooseOption",
         {firstQuizQuestion, firstQuizQuestion.value(QStringLiteral("options")).toList().first().toMap().value(
                                 QStringLiteral("option_id"))});
    made.quizAttempt = controller.quizPaper().value(QStringLiteral("attemptId")).toString();
    made.quizAnswers = mapOf(quiz->property("answers"));
    made.quizEndsBy = endsBy(quiz, "remainingSeconds");
    QCOMPARE(made.quizAnswers.size(), 1);

    call(quiz, "openContributionsDialog");
    QObject *contribution = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((contribution = window->findChild<QObject *>(QStringLiteral("quizContributionDialog")))
                                 && contribution->property("opened").toBool() && controller.quizContributionReady()
                                 && !controller.quizContributionBusy(),
                             kWaitMs);
    call(contribution, "newQuestion");
    call(contribution, "prepareEditor");
    QCOMPARE(contribution->property("stage").toInt(), 2);
    QObject *stem = contribution->findChild<QObject *>(QStringLiteral("contributionStemField"));
    QVERIFY(stem);
    stem->setProperty("text", made.contributionStem);
    QMetaObject::invokeMethod(contribution, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!contribution->property("visible").toBool(), kWaitMs);

    // As a click on the switch: it turns, then reports the click.
    QQuickItem *randomCheck = findVisual(quiz, QStringLiteral("quizRandomQuizCheck"));
    QVERIFY(randomCheck && randomCheck->property("checked").toBool());
    QMetaObject::invokeMethod(randomCheck, "toggle");
    QMetaObject::invokeMethod(randomCheck, "clicked");
    QVERIFY(quiz->property("preferencesDirty").toBool());

    // A résumé typed and not saved.
    QQuickItem *recruitment = showPage(window, 9, "launcherRecruitmentPage");
    QVERIFY(recruitment);
    QTRY_VERIFY_WITH_TIMEOUT(!career->busy() && career->my().contains(QStringLiteral("resume")), kWaitMs);
    recruitment->setProperty("tab", QStringLiteral("resume"));
    QQuickItem *name = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((name = findVisual(recruitment, QStringLiteral("nameField"))) && name->isVisible(), kWaitMs);
    name->setProperty("text", made.resumeName);
    findVisual(recruitment, QStringLiteral("introField"))->setProperty("text", made.resumeIntro);

    // Searches typed on the scenario and Lumvex pages.
    QQuickItem *levels = showPage(window, 7, "launcherLevelsPage");
    QVERIFY(levels);
    findVisual(levels, QStringLiteral("authorizedLevelsSearch"))->setProperty("text", made.levelsSearch);
    QQuickItem *lumvex = showPage(window, 3, "lumvexPage");
    QVERIFY(lumvex);
    QQuickItem *lumvexSearch = findVisual(lumvex, QStringLiteral("lumvexSearchField"));
    QVERIFY(lumvexSearch);
    lumvexSearch->setProperty("text", made.lumvexSearch);
    QMetaObject::invokeMethod(lumvexSearch, "textEdited");

    // A feedback draft in the feedback centre.
    QVariant centreValue;
    QMetaObject::invokeMethod(window, "dialogNamed", Q_RETURN_ARG(QVariant, centreValue),
                              Q_ARG(QVariant, QStringLiteral("feedbackCenterDialog")));
    QObject *centre = centreValue.value<QObject *>();
    QVERIFY(centre);
    centre->findChild<QObject *>(QStringLiteral("feedbackTitleField"))->setProperty("text", made.feedbackTitle);
    centre->findChild<QObject *>(QStringLiteral("feedbackContentArea"))->setProperty("text", made.feedbackContent);
}

void PlayerStateTest::check(QQuickWindow *window, LauncherController &controller, const Made &made, const QString &row)
{
    auto *career = qobject_cast<RecruitmentService *>(controller.recruitment());
    const auto where = [&row](const char *what) { return qPrintable(row + QStringLiteral(": ") + QLatin1String(what)); };

    leavePage(window, "launcherCertificatePage");
    QQuickItem *certificates = showPage(window, 10, "launcherCertificatePage");
    QVERIFY(certificates);
    QVERIFY2(certificates->property("examActive").toBool(), where("the exam is still under way"));
    QCOMPARE(career->examPaper().value(QStringLiteral("attemptKey")).toString(), made.examAttempt);
    QCOMPARE(mapOf(certificates->property("answers")), made.examAnswers);
    // The countdown never ends later than it would have.
    QVERIFY2(endsBy(certificates, "remaining") <= made.examEndsBy + 1000, where("the exam's countdown"));

    leavePage(window, "launcherQuizPage");
    QQuickItem *quiz = showPage(window, 5, "launcherQuizPage");
    QVERIFY(quiz);
    QCOMPARE(controller.quizPaper().value(QStringLiteral("attemptId")).toString(), made.quizAttempt);
    QCOMPARE(mapOf(quiz->property("answers")), made.quizAnswers);
    QVERIFY2(endsBy(quiz, "remainingSeconds") <= made.quizEndsBy + 1000, where("the quiz's countdown"));
    QVERIFY2(quiz->property("preferencesDirty").toBool(), where("the unsaved preferences"));
    QVERIFY(!findVisual(quiz, QStringLiteral("quizRandomQuizCheck"))->property("checked").toBool());
    call(quiz, "openContributionsDialog");
    QObject *contribution = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((contribution = window->findChild<QObject *>(QStringLiteral("quizContributionDialog")))
                                 && contribution->property("opened").toBool(),
                             kWaitMs);
    QCOMPARE(contribution->property("stage").toInt(), 2);
    QCOMPARE(contribution->findChild<QObject *>(QStringLiteral("contributionStemField"))->property("text").toString(),
             made.contributionStem);
    QMetaObject::invokeMethod(contribution, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!contribution->property("visible").toBool(), kWaitMs);

    leavePage(window, "launcherRecruitmentPage");
    QQuickItem *recruitment = showPage(window, 9, "launcherRecruitmentPage");
    QVERIFY(recruitment);
    QCOMPARE(recruitment->property("tab").toString(), QStringLiteral("resume"));
    QTRY_VERIFY_WITH_TIMEOUT(!career->busy(), kWaitMs);
    QCOMPARE(findVisual(recruitment, QStringLiteral("nameField"))->property("text").toString(), made.resumeName);
    QCOMPARE(findVisual(recruitment, QStringLiteral("introField"))->property("text").toString(), made.resumeIntro);

    leavePage(window, "launcherLevelsPage");
    QQuickItem *levels = showPage(window, 7, "launcherLevelsPage");
    QVERIFY(levels);
    QCOMPARE(findVisual(levels, QStringLiteral("authorizedLevelsSearch"))->property("text").toString(), made.levelsSearch);

    leavePage(window, "lumvexPage");
    QQuickItem *lumvex = showPage(window, 3, "lumvexPage");
    QVERIFY(lumvex);
    QCOMPARE(findVisual(lumvex, QStringLiteral("lumvexSearchField"))->property("text").toString(), made.lumvexSearch);
    QCOMPARE(lumvex->property("searchText").toString(), made.lumvexSearch);

    QObject *centre = window->findChild<QObject *>(QStringLiteral("feedbackCenterDialog"));
    QVERIFY(centre);
    QCOMPARE(centre->findChild<QObject *>(QStringLiteral("feedbackTitleField"))->property("text").toString(),
             made.feedbackTitle);
    QCOMPARE(centre->findChild<QObject *>(QStringLiteral("feedbackContentArea"))->property("text").toString(),
             made.feedbackContent);
    QVERIFY(controller.loggedIn());
}

bool PlayerStateTest::installGame(LauncherController &controller)
{
    if (!QTest::qWaitFor([&] { return controller.gameState() == LauncherController::NotInstalled
                                      || controller.gameState() == LauncherController::Ready; },
                         kWaitMs))
        return false;
    if (controller.gameState() == LauncherController::NotInstalled)
        controller.primaryAction();
    return QTest::qWaitFor([&] { return controller.gameInstalled() && controller.gameState() == LauncherController::Ready
                                        && !controller.busy(); },
                           kWaitMs * 3);
}

void PlayerStateTest::stateSurvives_data()
{
    QTest::addColumn<QString>("happening");
    QTest::newRow("each page left and shown again") << QStringLiteral("leave");
    QTest::newRow("refresh") << QStringLiteral("refresh");
    QTest::newRow("game ended") << QStringLiteral("gameExit");
    QTest::newRow("purchase on another page") << QStringLiteral("purchase");
}

void PlayerStateTest::stateSurvives()
{
    QFETCH(QString, happening);
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    LauncherController &controller = gui.controller();
    QVERIFY2(signIn(gui), qPrintable(controller.errorText()));
    if (happening == QLatin1String("gameExit"))
        QVERIFY2(installGame(controller), qPrintable(controller.errorText()));

    Made made;
    make(window, controller, made);
    if (QTest::currentTestFailed())
        return;

    // The résumé stays on screen while the reload happens, with the answer
    // to a save the platform refused on the page's status line.
    QQuickItem *resumePage = showPage(window, 9, "launcherRecruitmentPage");
    QVERIFY(resumePage);
    auto *career = qobject_cast<RecruitmentService *>(controller.recruitment());
    QTRY_VERIFY_WITH_TIMEOUT(!career->busy(), kWaitMs);
    findVisual(resumePage, QStringLiteral("salaryField"))->setProperty("text", QStringLiteral("-5"));
    QQuickItem *saveResume = findVisual(resumePage, QStringLiteral("saveResumeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(saveResume->isEnabled(), kWaitMs);
    QMetaObject::invokeMethod(saveResume, "clicked");
    const QString refusal = QStringLiteral("期望月薪不能为负数");
    QTRY_COMPARE_WITH_TIMEOUT(career->status(), refusal, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!career->busy(), kWaitMs);
    const int summaries = answered.value(kSummary);
    if (happening == QLatin1String("refresh")) {
        controller.refreshAll();
    } else if (happening == QLatin1String("gameExit")) {
        bool sawRunning = false;
        const QMetaObject::Connection running = connect(&controller, &LauncherController::stateChanged, this,
                                                        [&] { sawRunning = sawRunning || controller.gameRunning(); });
        controller.primaryAction();
        QTRY_VERIFY_WITH_TIMEOUT(sawRunning, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.gameRunning(), kWaitMs);
        disconnect(running);
    } else if (happening == QLatin1String("purchase")) {
        QVERIFY(showPage(window, 2, "launcherWorkshopPage"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && !controller.workshopItems().isEmpty(), kWaitMs);
        controller.installWorkshopMod(2104, QStringLiteral("60"));
    }
    if (happening != QLatin1String("leave")) {
        // The reload that follows went out and its replies were applied.
        QTRY_VERIFY_WITH_TIMEOUT(answered.value(kSummary) > summaries, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded() && !controller.workshopBusy(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!career->busy() && !controller.quizBusy(), kWaitMs);
        // No reload of the player's own data answered over the refusal.
        QCOMPARE(career->status(), refusal);
        // The résumé on screen through it all.
        QQuickItem *recruitment = window->findChild<QQuickItem *>(QStringLiteral("launcherRecruitmentPage"));
        if (recruitment && recruitment->isVisible())
            QCOMPARE(findVisual(recruitment, QStringLiteral("nameField"))->property("text").toString(), made.resumeName);
    }

    check(window, controller, made, happening);

    const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
    QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);
    // The launcher keeps its data beside its program: start with none from an earlier run.
    for (const char *folder : {"SamplingPacket", "dow", "LumvexTarsenn"})
        QDir(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(folder))).removeRecursively();
    PlayerStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerstate.moc"
