// What a player typed, chose or started on the pages and dialogs of the
// signed-in window, against what happens around it: leaving each page (which
// lets the page go) and coming back, a refresh, the game ending, a purchase on
// another page, one whose download fails, leaving a page while a download
// runs, typing while the launcher reloads by itself, a change of language,
// theme or font scale, and another player signing in. The window is the
// program's own, against the development server; every row makes the same
// state everywhere, lets one thing happen, then visits every page again and
// finds it as it was, or, after another player signed in, finds none of it.
// A view showing something else than it did (another attempt's review,
// another order) starts at its top instead.
#include "tests/support/messagerecorder.h"
#include "app/guistart.h"
#include "controller/launchercontroller.h"
#include "services/recruitmentservice.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"

#include <QDateTime>
#include <QDir>
#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

namespace {

constexpr int kWaitMs = 60000;

// Requests the development server answered, by path.
QHash<QString, int> answered;

const QString kSummary = QStringLiteral("/wp-json/calder/v1/launcher/account-summary");
const QString kPackagePrefix = QStringLiteral("/wp-content/uploads/kestrafen-mods/");
const QString kHeldPackagePrefix = QStringLiteral("/test-held-mods/");

// How the server hands out mod packages: as it does, failing (HTTP 500), or
// held until the test lets them go (the grant then points at a route that
// answers only then).
enum class Packages { Normal, Failing, Held };
std::atomic<Packages> packages{Packages::Normal};
QSemaphore heldPackageGate;

// The mods the rows buy; each costs more than the gold the row leaves.
constexpr int kFailingMod = 2110; // 80 gold
constexpr int kHeldMod = 2108;    // 45 gold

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
    // The quiz's countdown as the quiz page was left: it stands still while
    // another page is shown.
    int quizSecondsLeft = 0;
    qint64 quizLeftAt = 0;
    QString contributionStem = QStringLiteral("主变压器冷却方式有哪些？");
    QString resumeName = QStringLiteral("演示玩家（夜班）");
    QString resumeIntro = QStringLiteral("五年 110kV 变电站运行值班经验。");
    QString levelsSearch = QStringLiteral("变电站");
    QString lumvexSearch = QStringLiteral("Viewer");
    // Typed into the Lumvex dialog's cloud search; it finds nothing.
    QString lumvexDialogSearch = QStringLiteral("没有这样的云资源");
    QString feedbackTitle = QStringLiteral("切换页面后草稿丢失");
    QString feedbackContent = QStringLiteral("离开页面再回来，输入的内容还在吗？");
    // The workshop's filter bar and the mod whose details were opened.
    QString workshopPricing = QStringLiteral("paid");
    QString workshopSort = QStringLiteral("downloads");
    int workshopSelectedMod = 0;
    // The store pack chosen, and how far the scenario grid was scrolled.
    QVariant dlcSelected;
    double levelsScroll = -1;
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

QObject *dialogNamed(QQuickWindow *window, const QString &name)
{
    QVariant made;
    QMetaObject::invokeMethod(window, "dialogNamed", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, name));
    return made.value<QObject *>();
}

QVariantMap workshopItem(LauncherController &controller, int id)
{
    for (const QVariant &value : controller.workshopItems()) {
        if (value.toMap().value(QStringLiteral("id")).toInt() == id)
            return value.toMap();
    }
    return {};
}

double scrolledBy(QQuickItem *flickable)
{
    return flickable->property("contentY").toDouble() - flickable->property("originY").toDouble();
}

// Every row starts in the usual language, theme and scale, whatever a row
// before changed.
void startInTheUsualLook(LauncherController &controller)
{
    controller.setLanguage(QStringLiteral("zh-CN"));
    controller.setTheme(QStringLiteral("grid"));
    controller.setFontScalePercent(100);
}

} // namespace

class PlayerStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void stateSurvives_data();
    void stateSurvives();
    void anotherListStartsAtItsTop_data();
    void anotherListStartsAtItsTop();

private:
    // Signs in and waits for the window's signed-in area (and, for the demo
    // player, the player's data).
    bool signIn(GuiStart &gui, const QString &username, const QString &password, bool withProfile = true);
    QQuickItem *showPage(QQuickWindow *window, int index, const char *name);
    void leavePage(QQuickWindow *window, const char *name);
    void make(QQuickWindow *window, LauncherController &controller, Made &made);
    void check(QQuickWindow *window, LauncherController &controller, const Made &made, const QString &row);
    void checkGone(QQuickWindow *window, LauncherController &controller, const Made &made);
    bool installGame(LauncherController &controller);
    // Asks for a paid mod as its card does, through the real confirmation.
    void confirmPurchase(QQuickWindow *window, LauncherController &controller, int id, QQuickItem **balanceLine);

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
                                 // A held package answers (with a failure) once the
                                 // test lets it go, or the test gives up waiting.
                                 platform.http().route(kHeldPackagePrefix + QStringLiteral("<arg>"),
                                                       QHttpServerRequest::Method::Get, [](const QString &) {
                                                           return QtConcurrent::run([] {
                                                               heldPackageGate.tryAcquire(1, 4 * kWaitMs);
                                                               return QHttpServerResponse(
                                                                   QHttpServerResponse::StatusCode::InternalServerError);
                                                           });
                                                       });
                                 platform.http().addAfterRequestHandler(
                                     &platform, [](const QHttpServerRequest &request, QHttpServerResponse &response) {
                                         const QString path = request.url().path();
                                         ++answered[path];
                                         if (packages == Packages::Failing && path.startsWith(kPackagePrefix)) {
                                             response = QHttpServerResponse(
                                                 QHttpServerResponse::StatusCode::InternalServerError);
                                         } else if (packages == Packages::Held && path.endsWith(QLatin1String("/download"))
                                                    && path.startsWith(QLatin1String("/wp-json/calder/v1/mods/"))) {
                                             QJsonObject reply = QJsonDocument::fromJson(response.data()).object();
                                             QJsonObject data = reply.value(QStringLiteral("data")).toObject();
                                             QString url = data.value(QStringLiteral("packageUrl")).toString();
                                             if (url.isEmpty())
                                                 return;
                                             url.replace(kPackagePrefix, kHeldPackagePrefix);
                                             data.insert(QStringLiteral("packageUrl"), url);
                                             reply.insert(QStringLiteral("data"), data);
                                             response = DevPlatform::json(reply);
                                         }
                                     });
                             }),
             qPrintable(m_fixture.errorString()));
}

void PlayerStateTest::cleanupTestCase()
{
    // Nothing held stays behind in the thread pool.
    heldPackageGate.release(4);
}

void PlayerStateTest::init()
{
    packages = Packages::Normal;
}

bool PlayerStateTest::signIn(GuiStart &gui, const QString &username, const QString &password, bool withProfile)
{
    LauncherController &controller = gui.controller();
    controller.login(username, password, false, false);
    return QTest::qWaitFor([&] { return controller.loggedIn() && (!withProfile || controller.gameProfileLoaded()); },
                           kWaitMs)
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

void PlayerStateTest::confirmPurchase(QQuickWindow *window, LauncherController &controller, int id,
                                      QQuickItem **balanceLine)
{
    QQuickItem *workshop = showPage(window, 2, "launcherWorkshopPage");
    QVERIFY(workshop);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && !workshopItem(controller, id).isEmpty(), kWaitMs);
    QObject *confirm = workshop->findChild<QObject *>(QStringLiteral("launcherWorkshopPurchaseConfirm"));
    QVERIFY(confirm);
    QMetaObject::invokeMethod(workshop, "requestInstall", Q_ARG(QVariant, QVariant(workshopItem(controller, id))));
    QTRY_VERIFY_WITH_TIMEOUT(confirm->property("opened").toBool(), kWaitMs);
    auto *content = confirm->property("contentItem").value<QQuickItem *>();
    auto *footer = confirm->property("footer").value<QQuickItem *>();
    QVERIFY(content && footer);
    if (balanceLine)
        *balanceLine = findVisual(content, QStringLiteral("purchaseBalance"));
    QQuickItem *button = findVisual(footer, QStringLiteral("uiDialogFooterPrimary"));
    QVERIFY(button);
    // What the player may press is what the dialog lets through.
    QVERIFY2(button->isEnabled(), "the paid download cannot be confirmed");
    QMetaObject::invokeMethod(button, "clicked");
    QTRY_VERIFY_WITH_TIMEOUT(!confirm->property("visible").toBool(), kWaitMs);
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

    // A résumé typed and not saved; the quiz page is left for it.
    made.quizSecondsLeft = quiz->property("remainingSeconds").toInt();
    made.quizLeftAt = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(made.quizSecondsLeft > 60);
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
    // The scenario grid scrolled down a little.
    QQuickItem *levelGrid = findVisual(levels, QStringLiteral("authorizedLevelsGrid"));
    QVERIFY(levelGrid);
    QTRY_VERIFY_WITH_TIMEOUT(levelGrid->property("contentHeight").toDouble() > levelGrid->height() + 200, kWaitMs);
    levelGrid->setProperty("contentY", levelGrid->property("originY").toDouble() + 200);
    made.levelsScroll = scrolledBy(levelGrid);
    QCOMPARE(made.levelsScroll, 200.0);
    QQuickItem *lumvex = showPage(window, 3, "lumvexPage");
    QVERIFY(lumvex);
    QQuickItem *lumvexSearch = findVisual(lumvex, QStringLiteral("lumvexSearchField"));
    QVERIFY(lumvexSearch);
    lumvexSearch->setProperty("text", made.lumvexSearch);
    QMetaObject::invokeMethod(lumvexSearch, "textEdited");

    // A cloud search in the Lumvex dialog that finds nothing; the other tab
    // shown and this one again.
    QObject *lumvexDialog = dialogNamed(window, QStringLiteral("lumvexApplicationsDialog"));
    QVERIFY(lumvexDialog);
    QMetaObject::invokeMethod(lumvexDialog, "open");
    QTRY_VERIFY_WITH_TIMEOUT(lumvexDialog->property("opened").toBool(), kWaitMs);
    QMetaObject::invokeMethod(lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogCloudTab")), "clicked");
    QObject *cloudSearch = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((cloudSearch = lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogCloudSearch")))
                                 && cloudSearch->property("visible").toBool(),
                             kWaitMs);
    cloudSearch->setProperty("text", made.lumvexDialogSearch);
    QMetaObject::invokeMethod(cloudSearch, "textEdited");
    QTRY_VERIFY_WITH_TIMEOUT(controller.lumvexCloudResources().isEmpty(), kWaitMs);
    QMetaObject::invokeMethod(lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogLocalTab")), "clicked");
    QMetaObject::invokeMethod(lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogCloudTab")), "clicked");
    QMetaObject::invokeMethod(lumvexDialog, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!lumvexDialog->property("visible").toBool(), kWaitMs);

    // The workshop filtered to paid mods, ordered by downloads, one mod's
    // details looked at.
    QQuickItem *workshop = showPage(window, 2, "launcherWorkshopPage");
    QVERIFY(workshop);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && !controller.workshopItems().isEmpty(), kWaitMs);
    QQuickItem *pricing = findVisual(workshop, QStringLiteral("workshopPricingSelector"));
    QQuickItem *sort = findVisual(workshop, QStringLiteral("workshopSortSelector"));
    QVERIFY(pricing && sort);
    QMetaObject::invokeMethod(pricing, "activated", Q_ARG(int, 2));
    QMetaObject::invokeMethod(sort, "activated", Q_ARG(int, 1));
    QCOMPARE(workshop->property("pricingFilter").toString(), made.workshopPricing);
    QCOMPARE(workshop->property("sortMode").toString(), made.workshopSort);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && controller.workshopFilter() == made.workshopPricing
                                 && !controller.workshopItems().isEmpty(),
                             kWaitMs);
    const QVariantMap looked = controller.workshopItems().first().toMap();
    made.workshopSelectedMod = looked.value(QStringLiteral("id")).toInt();
    QMetaObject::invokeMethod(workshop, "showModDetails", Q_ARG(QVariant, QVariant(looked)));
    QObject *details = workshop->findChild<QObject *>(QStringLiteral("workshopModDetailsDialog"));
    QVERIFY(details);
    QTRY_VERIFY_WITH_TIMEOUT(details->property("opened").toBool(), kWaitMs);
    QMetaObject::invokeMethod(details, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!details->property("visible").toBool(), kWaitMs);

    // A store pack chosen.
    QQuickItem *dlc = showPage(window, 8, "launcherDlcPage");
    QVERIFY(dlc);
    auto *store = controller.property("dlc").value<QObject *>();
    QVERIFY(store);
    QTRY_VERIFY_WITH_TIMEOUT(!store->property("busy").toBool() && !store->property("items").toList().isEmpty(),
                             kWaitMs);
    const QVariantList packs = store->property("items").toList();
    made.dlcSelected = packs.last().toMap().value(QStringLiteral("id"));
    call(dlc, "select", {packs.last()});
    QCOMPARE(mapOf(dlc->property("selected")).value(QStringLiteral("id")), made.dlcSelected);

    // A feedback draft in the feedback centre.
    QObject *centre = dialogNamed(window, QStringLiteral("feedbackCenterDialog"));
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
    // The certificate exam's time runs on while another page is shown: its
    // countdown never ends later than it would have.
    QVERIFY2(endsBy(certificates, "remaining") <= made.examEndsBy + 1000, where("the exam's countdown"));

    // The quiz's countdown stood still while its page was not shown: it goes
    // on from the time it showed when the player left it. Some seconds away
    // make a countdown that ran on plain to see.
    QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() - made.quizLeftAt > 3000; }, kWaitMs));
    leavePage(window, "launcherQuizPage");
    QQuickItem *quiz = showPage(window, 5, "launcherQuizPage");
    QVERIFY(quiz);
    QCOMPARE(controller.quizPaper().value(QStringLiteral("attemptId")).toString(), made.quizAttempt);
    QCOMPARE(mapOf(quiz->property("answers")), made.quizAnswers);
    const int secondsLeft = quiz->property("remainingSeconds").toInt();
    QVERIFY2(secondsLeft >= made.quizSecondsLeft - 1 && secondsLeft <= made.quizSecondsLeft,
             qPrintable(row + QStringLiteral(": the quiz's countdown shows %1 s, left at %2 s")
                                  .arg(secondsLeft)
                                  .arg(made.quizSecondsLeft)));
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
    // A page made anew opens where the player left it, once its list is back.
    QQuickItem *levelGrid = findVisual(levels, QStringLiteral("authorizedLevelsGrid"));
    QVERIFY(levelGrid);
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(scrolledBy(levelGrid) - made.levelsScroll) < 1,
                              where("the scenario grid's scroll position"), kWaitMs);

    leavePage(window, "lumvexPage");
    QQuickItem *lumvex = showPage(window, 3, "lumvexPage");
    QVERIFY(lumvex);
    QCOMPARE(findVisual(lumvex, QStringLiteral("lumvexSearchField"))->property("text").toString(), made.lumvexSearch);
    QCOMPARE(lumvex->property("searchText").toString(), made.lumvexSearch);

    // The Lumvex dialog's search box shows what its list is filtered by.
    QObject *lumvexDialog = dialogNamed(window, QStringLiteral("lumvexApplicationsDialog"));
    QVERIFY(lumvexDialog);
    QMetaObject::invokeMethod(lumvexDialog, "open");
    QTRY_VERIFY_WITH_TIMEOUT(lumvexDialog->property("opened").toBool(), kWaitMs);
    QMetaObject::invokeMethod(lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogLocalTab")), "clicked");
    QMetaObject::invokeMethod(lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogCloudTab")), "clicked");
    QObject *cloudSearch = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((cloudSearch = lumvexDialog->findChild<QObject *>(QStringLiteral("lumvexDialogCloudSearch")))
                                 && cloudSearch->property("visible").toBool(),
                             kWaitMs);
    QVERIFY2(cloudSearch->property("text").toString() == made.lumvexDialogSearch,
             where("the Lumvex dialog's search box"));
    QVERIFY(controller.lumvexCloudResources().isEmpty());
    QMetaObject::invokeMethod(lumvexDialog, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!lumvexDialog->property("visible").toBool(), kWaitMs);

    // The workshop's filter bar and chosen mod, on a page made anew.
    leavePage(window, "launcherWorkshopPage");
    QQuickItem *workshop = showPage(window, 2, "launcherWorkshopPage");
    QVERIFY(workshop);
    QVERIFY2(workshop->property("pricingFilter").toString() == made.workshopPricing, where("the workshop's pricing filter"));
    QCOMPARE(workshop->property("sortMode").toString(), made.workshopSort);
    QCOMPARE(findVisual(workshop, QStringLiteral("workshopPricingSelector"))->property("currentIndex").toInt(), 2);
    QCOMPARE(findVisual(workshop, QStringLiteral("workshopSortSelector"))->property("currentIndex").toInt(), 1);
    QCOMPARE(mapOf(workshop->property("selectedMod")).value(QStringLiteral("id")).toInt(), made.workshopSelectedMod);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy(), kWaitMs);
    QCOMPARE(controller.workshopFilter(), made.workshopPricing);

    leavePage(window, "launcherDlcPage");
    QQuickItem *dlc = showPage(window, 8, "launcherDlcPage");
    QVERIFY(dlc);
    QVERIFY2(mapOf(dlc->property("selected")).value(QStringLiteral("id")) == made.dlcSelected,
             where("the store pack chosen"));

    QObject *centre = window->findChild<QObject *>(QStringLiteral("feedbackCenterDialog"));
    QVERIFY(centre);
    QCOMPARE(centre->findChild<QObject *>(QStringLiteral("feedbackTitleField"))->property("text").toString(),
             made.feedbackTitle);
    QCOMPARE(centre->findChild<QObject *>(QStringLiteral("feedbackContentArea"))->property("text").toString(),
             made.feedbackContent);
    QVERIFY(controller.loggedIn());
}

// Another player signed in: nothing the first one typed, chose or started
// shows anywhere.
void PlayerStateTest::checkGone(QQuickWindow *window, LauncherController &controller, const Made &made)
{
    auto *career = qobject_cast<RecruitmentService *>(controller.recruitment());

    QQuickItem *certificates = showPage(window, 10, "launcherCertificatePage");
    QVERIFY(certificates);
    QTRY_VERIFY_WITH_TIMEOUT(!career->busy(), kWaitMs);
    QVERIFY(!certificates->property("examActive").toBool());
    QVERIFY(career->examPaper().isEmpty());
    QVERIFY(mapOf(certificates->property("answers")).isEmpty());

    QQuickItem *quiz = showPage(window, 5, "launcherQuizPage");
    QVERIFY(quiz);
    QVERIFY(controller.quizPaper().isEmpty());
    QVERIFY(mapOf(quiz->property("answers")).isEmpty());
    QVERIFY(!quiz->property("preferencesDirty").toBool());
    call(quiz, "openContributionsDialog");
    QObject *contribution = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((contribution = window->findChild<QObject *>(QStringLiteral("quizContributionDialog")))
                                 && contribution->property("opened").toBool(),
                             kWaitMs);
    QVERIFY(contribution->property("stage").toInt() != 2);
    QMetaObject::invokeMethod(contribution, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!contribution->property("visible").toBool(), kWaitMs);

    QQuickItem *recruitment = showPage(window, 9, "launcherRecruitmentPage");
    QVERIFY(recruitment);
    QTRY_VERIFY_WITH_TIMEOUT(!career->busy(), kWaitMs);
    recruitment->setProperty("tab", QStringLiteral("resume"));
    QQuickItem *name = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((name = findVisual(recruitment, QStringLiteral("nameField"))) && name->isVisible(), kWaitMs);
    QVERIFY(name->property("text").toString() != made.resumeName);
    QVERIFY(findVisual(recruitment, QStringLiteral("introField"))->property("text").toString() != made.resumeIntro);

    QQuickItem *levels = showPage(window, 7, "launcherLevelsPage");
    QVERIFY(levels);
    QCOMPARE(findVisual(levels, QStringLiteral("authorizedLevelsSearch"))->property("text").toString(), QString());

    QQuickItem *lumvex = showPage(window, 3, "lumvexPage");
    QVERIFY(lumvex);
    QCOMPARE(findVisual(lumvex, QStringLiteral("lumvexSearchField"))->property("text").toString(), QString());
    QObject *lumvexDialog = dialogNamed(window, QStringLiteral("lumvexApplicationsDialog"));
    QVERIFY(lumvexDialog);
    QMetaObject::invokeMethod(lumvexDialog, "open");
    QTRY_VERIFY_WITH_TIMEOUT(lumvexDialog->property("opened").toBool(), kWaitMs);
    for (const char *field : {"lumvexDialogCloudSearch", "lumvexDialogLocalSearch"}) {
        QObject *search = lumvexDialog->findChild<QObject *>(QLatin1String(field));
        QVERIFY(search);
        QVERIFY2(search->property("text").toString().isEmpty(), field);
    }
    QMetaObject::invokeMethod(lumvexDialog, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!lumvexDialog->property("visible").toBool(), kWaitMs);
    // The lists the next player sees are filtered by nothing of the last one.
    for (const char *filter : {"lumvexLocalSearch", "lumvexCloudSearch", "lumvexCloudPlatform", "lumvexLocalCategory"})
        QVERIFY2(controller.property(filter).toString().isEmpty(), filter);

    QQuickItem *workshop = showPage(window, 2, "launcherWorkshopPage");
    QVERIFY(workshop);
    QCOMPARE(workshop->property("pricingFilter").toString(), QStringLiteral("all"));
    QCOMPARE(workshop->property("sortMode").toString(), QStringLiteral("latest"));
    QVERIFY(mapOf(workshop->property("selectedMod")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy(), kWaitMs);
    QCOMPARE(controller.workshopFilter(), QStringLiteral("all"));

    QQuickItem *dlc = showPage(window, 8, "launcherDlcPage");
    QVERIFY(dlc);
    QVERIFY(!mapOf(dlc->property("selected")).contains(QStringLiteral("id")));

    QObject *centre = window->findChild<QObject *>(QStringLiteral("feedbackCenterDialog"));
    QVERIFY(centre);
    QCOMPARE(centre->findChild<QObject *>(QStringLiteral("feedbackTitleField"))->property("text").toString(), QString());
    QCOMPARE(centre->findChild<QObject *>(QStringLiteral("feedbackContentArea"))->property("text").toString(), QString());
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
    QTest::newRow("purchase whose download fails") << QStringLiteral("downloadFails");
    QTest::newRow("page left during a download") << QStringLiteral("leaveDuringDownload");
    QTest::newRow("typing during a reload") << QStringLiteral("typingDuringReload");
    QTest::newRow("language changed") << QStringLiteral("language");
    QTest::newRow("theme changed") << QStringLiteral("theme");
    QTest::newRow("font scale changed") << QStringLiteral("fontScale");
    QTest::newRow("another player signs in") << QStringLiteral("otherPlayer");
}

void PlayerStateTest::stateSurvives()
{
    QFETCH(QString, happening);
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    LauncherController &controller = gui.controller();
    startInTheUsualLook(controller);
    // Enough gold for the mod this row buys, read at sign-in.
    if (happening == QLatin1String("leaveDuringDownload"))
        m_fixture.platform().goldWallets()[QStringLiteral("1001")] = 1000;
    QVERIFY2(signIn(gui, m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword()),
             qPrintable(controller.errorText()));
    const QStringList needTheGame{QStringLiteral("gameExit"), QStringLiteral("purchase"), QStringLiteral("downloadFails"),
                                  QStringLiteral("leaveDuringDownload")};
    if (needTheGame.contains(happening))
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
    bool reloads = true;
    if (happening == QLatin1String("leave")) {
        reloads = false;
    } else if (happening == QLatin1String("refresh")) {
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
    } else if (happening == QLatin1String("downloadFails")) {
        // Bought with gold the player then lacks for a second purchase; the
        // package fails to come. Asked for again, the mod is not refused for
        // the balance: the platform owes it without a charge.
        m_fixture.platform().goldWallets()[QStringLiteral("1001")] = 100;
        packages = Packages::Failing;
        confirmPurchase(window, controller, kFailingMod, nullptr);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy() && controller.workshopOutcomeFailed(), kWaitMs);
        QVERIFY2(controller.workshopOutcome().startsWith(QStringLiteral("Mod 下载失败")),
                 qPrintable(controller.workshopOutcome()));
        QTRY_COMPARE_WITH_TIMEOUT(controller.rechargeGoldBalance(), QStringLiteral("20"), kWaitMs);
        QVERIFY(!workshopItem(controller, kFailingMod).value(QStringLiteral("installed")).toBool());
        packages = Packages::Normal;
        QQuickItem *balance = nullptr;
        confirmPurchase(window, controller, kFailingMod, &balance);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(balance);
        QCOMPARE(balance->property("text").toString(), QStringLiteral("余额不足：需要 80 金币，账户余额 20 金币"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy()
                                     && workshopItem(controller, kFailingMod).value(QStringLiteral("installed")).toBool(),
                                 kWaitMs);
        QVERIFY2(!controller.workshopOutcomeFailed(), qPrintable(controller.workshopOutcome()));
        QCOMPARE(m_fixture.platform().goldWallets().value(QStringLiteral("1001")), 20);
    } else if (happening == QLatin1String("leaveDuringDownload")) {
        // The page made anew while the package is on its way shows the
        // download, from the controller.
        packages = Packages::Held;
        confirmPurchase(window, controller, kHeldMod, nullptr);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(controller.workshopStatus().startsWith(QStringLiteral("正在下载")), kWaitMs);
        leavePage(window, "launcherWorkshopPage");
        QQuickItem *workshop = showPage(window, 2, "launcherWorkshopPage");
        QVERIFY(workshop);
        QQuickItem *line = findVisual(workshop, QStringLiteral("workshopActivityLine"));
        QVERIFY(line);
        QVERIFY2(line->isVisible(), "the running download is not on the page");
        QCOMPARE(findVisual(line, QStringLiteral("workshopActivityText"))->property("text").toString(),
                 controller.workshopStatus());
        QVERIFY(controller.workshopBusy());
        heldPackageGate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.workshopBusy(), kWaitMs);
        QVERIFY(controller.workshopOutcomeFailed());
        QVERIFY(line->isVisible());
        QCOMPARE(findVisual(line, QStringLiteral("workshopActivityText"))->property("text").toString(),
                 controller.workshopOutcome());
        // The grant charged the gold; the balances are read again.
    } else if (happening == QLatin1String("typingDuringReload")) {
        // The launcher reloads the player's data by itself; what the player
        // types into the feedback form meanwhile is kept.
        QObject *centre = dialogNamed(window, QStringLiteral("feedbackCenterDialog"));
        QVERIFY(centre);
        QMetaObject::invokeMethod(centre, "showSubmission");
        QTRY_VERIFY_WITH_TIMEOUT(centre->property("opened").toBool(), kWaitMs);
        // As after a purchase: the player's data is reloaded.
        QMetaObject::invokeMethod(controller.levels(), "purchaseCompleted");
        QVERIFY(controller.feedbackBusy());
        auto *title = centre->findChild<QQuickItem *>(QStringLiteral("feedbackTitleField"));
        auto *content = centre->findChild<QQuickItem *>(QStringLiteral("feedbackContentArea"));
        QVERIFY(title && content);
        // Keys as the window delivers them, one after the other while the
        // reload runs: nothing in between lets its replies in.
        const auto type = [&](QQuickItem *field, const QByteArray &keys) {
            field->forceActiveFocus();
            field->setProperty("cursorPosition", field->property("text").toString().size());
            for (const char key : keys) {
                const int code = Qt::Key_A + (key - 'a');
                QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(QLatin1Char(key)));
                QCoreApplication::sendEvent(window, &press);
                QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(QLatin1Char(key)));
                QCoreApplication::sendEvent(window, &release);
            }
        };
        type(title, "abc");
        type(content, "xyz");
        QVERIFY(controller.feedbackBusy());
        made.feedbackTitle += QStringLiteral("abc");
        made.feedbackContent += QStringLiteral("xyz");
        QVERIFY2(title->property("text").toString() == made.feedbackTitle,
                 qPrintable(title->property("text").toString()));
        QCOMPARE(content->property("text").toString(), made.feedbackContent);
        QMetaObject::invokeMethod(centre, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!centre->property("visible").toBool(), kWaitMs);
    } else if (happening == QLatin1String("language")) {
        reloads = false;
        controller.setLanguage(QStringLiteral("en-US"));
    } else if (happening == QLatin1String("theme")) {
        reloads = false;
        controller.setTheme(QStringLiteral("phase"));
    } else if (happening == QLatin1String("fontScale")) {
        reloads = false;
        controller.setFontScalePercent(130);
    } else if (happening == QLatin1String("otherPlayer")) {
        controller.logout();
        QTRY_VERIFY_WITH_TIMEOUT(!window->property("launcherShell").value<QQuickItem *>(), kWaitMs);
        QVERIFY2(signIn(gui, QStringLiteral("applicant"), QStringLiteral("applicant1234"), false),
                 qPrintable(controller.errorText()));
        checkGone(window, controller, made);
        const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
        QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
        return;
    }
    if (reloads) {
        // The reload that follows went out and its replies were applied.
        QTRY_VERIFY_WITH_TIMEOUT(answered.value(kSummary) > summaries, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded() && !controller.workshopBusy(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!career->busy() && !controller.quizBusy() && !controller.feedbackBusy(), kWaitMs);
        // No reload of the player's own data answered over the refusal.
        QCOMPARE(career->status(), refusal);
    }
    // The résumé through it all.
    QQuickItem *recruitment = showPage(window, 9, "launcherRecruitmentPage");
    QVERIFY(recruitment);
    QCOMPARE(findVisual(recruitment, QStringLiteral("nameField"))->property("text").toString(), made.resumeName);
    QCOMPARE(findVisual(recruitment, QStringLiteral("introField"))->property("text").toString(), made.resumeIntro);

    check(window, controller, made, happening);

    const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
    QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
}

void PlayerStateTest::anotherListStartsAtItsTop_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("the review of another attempt") << QStringLiteral("review");
    QTest::newRow("the scenarios in another order") << QStringLiteral("scenarios");
}

// A view scrolled down keeps its place for a page made anew, but a list of
// something else (another attempt's review, another order) opens at its top.
void PlayerStateTest::anotherListStartsAtItsTop()
{
    QFETCH(QString, list);
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    LauncherController &controller = gui.controller();
    startInTheUsualLook(controller);
    QVERIFY2(signIn(gui, m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword()),
             qPrintable(controller.errorText()));

    const char *pageName = list == QLatin1String("review") ? "launcherQuizPage" : "launcherLevelsPage";
    const int pageIndex = list == QLatin1String("review") ? 5 : 7;
    const QString viewName = list == QLatin1String("review") ? QStringLiteral("quizReviewList")
                                                             : QStringLiteral("authorizedLevelsGrid");
    QQuickItem *page = showPage(window, pageIndex, pageName);
    QVERIFY(page);
    QStringList attempts;
    if (list == QLatin1String("review")) {
        // The page's own loads answered first.
        QVERIFY(LauncherControllerProbe::waitForRepliesHandled(controller));
        // Two papers handed in blank: every question is in their reviews.
        for (int round = 0; round < 2; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(!controller.quizBusy() && controller.quizPaper().isEmpty(), kWaitMs);
            controller.startQuiz(QStringLiteral("launcher_random"), 10);
            QTRY_VERIFY_WITH_TIMEOUT(!controller.quizPaper().isEmpty() && !controller.quizBusy(), kWaitMs);
            attempts << controller.quizPaper().value(QStringLiteral("attemptId")).toString();
            controller.submitQuiz({});
            QTRY_VERIFY2_WITH_TIMEOUT(!controller.quizBusy()
                                          && controller.quizLastResult().value(QStringLiteral("status")).toString()
                                              == QLatin1String("submitted"),
                                      qPrintable(controller.quizError() + QLatin1Char(' ') + controller.quizStatus()),
                                      kWaitMs);
            controller.clearQuizPaper();
        }
        controller.loadQuizReview(attempts.at(0));
    }
    QQuickItem *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = findVisual(page, viewName)) && view->isVisible()
                                 && view->property("contentHeight").toDouble() > view->height() + 200,
                             kWaitMs);
    view->setProperty("contentY", view->property("originY").toDouble() + 200);
    QCOMPARE(scrolledBy(view), 200.0);

    // Something else in the same view.
    if (list == QLatin1String("review")) {
        controller.clearQuizReview();
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), kWaitMs);
        controller.loadQuizReview(attempts.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible() && !controller.quizReviewBusy()
                                     && view->property("count").toInt() > 0,
                                 kWaitMs);
    } else {
        QObject *levels = controller.levels();
        QVERIFY(QMetaObject::invokeMethod(levels, "setSort", Q_ARG(QString, QStringLiteral("popular"))));
        QTRY_VERIFY_WITH_TIMEOUT(!levels->property("listBusy").toBool()
                                     && levels->property("sort").toString() == QLatin1String("popular")
                                     && view->property("count").toInt() > 0,
                                 kWaitMs);
    }
    // Laid out; a return to the old place would follow within a frame or two.
    QTRY_VERIFY_WITH_TIMEOUT(view->property("contentHeight").toDouble() > view->height() + 200, kWaitMs);
    QTest::qWait(500);
    QVERIFY2(scrolledBy(view) < 1, qPrintable(QStringLiteral("%1 opens %2 px down").arg(list).arg(scrolledBy(view))));

    // Its own place is still kept for the page made anew.
    view->setProperty("contentY", view->property("originY").toDouble() + 150);
    leavePage(window, pageName);
    page = showPage(window, pageIndex, pageName);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT((view = findVisual(page, viewName)) && view->isVisible()
                                 && qAbs(scrolledBy(view) - 150) < 1,
                             kWaitMs);
    if (list == QLatin1String("review"))
        controller.clearQuizReview();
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
