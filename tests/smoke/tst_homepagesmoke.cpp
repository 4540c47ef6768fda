// Starts the launcher's window as the program does, signs the demo account in,
// opens every dialog and popup of the home page, and fails on any QML warning
// or error: a binding to a controller member that does not exist shows here.
#include "tests/support/messagerecorder.h"
#include "app/guistart.h"
#include "controller/launchercontroller.h"
#include "tests/support/eventwait.h"
#include "tests/support/framewait.h"
#include "tests/support/testsupport.h"

#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

} // namespace

// One test drives the whole home page, and its steps depend on order: main gives the process a
// temporary home and a running development server, initTestCase begins recording messages, and
// only then is the window made. Sign-in comes before the search for the page, and the recorded
// messages are read once the window is gone.
class HomePageSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::startRecordingMessages(); }
    void pageAndDialogsLoadCleanly();
};

void HomePageSmokeTest::pageAndDialogsLoadCleanly()
{
    // The pattern matches a warning with at least one character. It is set before the window
    // exists, so warnings from loading the QML fail the test too.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    {
        // The enclosing block destroys the window and controller before the messages are read, so
        // those from teardown count as well.
        GuiStart gui(GuiStartOptions{});
        QQuickWindow *window = gui.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs));
        LauncherController &controller = gui.controller();
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), false, false);
        QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
        QQuickItem *page = nullptr;
        // The assignment sits inside the condition because the macro evaluates it again on each
        // poll; the pointer stays null until the page exists.
        QTRY_VERIFY_WITH_TIMEOUT((page = window->findChild<QQuickItem *>(QStringLiteral("launcherHomePage")))
                                     && page->isVisible(), TestSupport::kEventWaitMs);

        // The window hosts two of them and makes them when first asked.
        for (const char *hosted : {"debtRankingsDialog", "playerTestersDialog"}) {
            QVariant made;
            QVERIFY(QMetaObject::invokeMethod(window, "dialogNamed", Q_RETURN_ARG(QVariant, made),
                                              Q_ARG(QVariant, QString::fromLatin1(hosted))));
            // A successful call only proves that the function ran; it may still have returned no
            // object.
            QVERIFY2(made.value<QObject *>(), hosted);
        }
        // The first two are found because the loop above had them made; the other four must
        // already exist under the window.
        const QStringList popups{QStringLiteral("debtRankingsDialog"), QStringLiteral("playerTestersDialog"),
                                 QStringLiteral("communityGroupsDialog"), QStringLiteral("wechatCommunityGroupsDialog"),
                                 QStringLiteral("knowledgeLeaderboardDialog"), QStringLiteral("complaintRankingsPopup")};
        for (const QString &name : popups) {
            QObject *popup = window->findChild<QObject *>(name);
            QVERIFY2(popup, qPrintable(name));
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
            // A popup counts as opened only after its enter transition, and stays visible until
            // its exit transition ends, so the next one never opens over it.
            QTRY_VERIFY2_WITH_TIMEOUT(popup->property("opened").toBool(), qPrintable(name), TestSupport::kEventWaitMs);
            QVERIFY(QMetaObject::invokeMethod(popup, "close"));
            QTRY_VERIFY2_WITH_TIMEOUT(!popup->property("visible").toBool(), qPrintable(name), TestSupport::kEventWaitMs);
        }
        QVERIFY(TestSupport::waitForFrames(window));
    }
    QCoreApplication::processEvents();
    const QStringList messages = TestSupport::recordedMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    // Declared first and so destroyed last: the folder outlives the server process that is given a
    // path inside it.
    QTemporaryDir home;
    TestSupport::isolateHome(home.path());
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);

    // Whatever the controller asks at start goes to the development server.
    QProcess server;
    if (!TestSupport::startDevPlatformProcess(server, home.path() + QStringLiteral("/devplatform"))) {
        qCritical("the development server did not start");
        return 1;
    }

    HomePageSmokeTest test;
    // Zero when the test passes, otherwise the number of failures; kept so that the server is
    // stopped either way.
    const int result = QTest::qExec(&test, argc, argv);
    server.terminate();
    server.waitForFinished(TestSupport::kEventWaitMs);
    return result;
}

#include "tst_homepagesmoke.moc"
