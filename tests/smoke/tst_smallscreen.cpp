// The launcher's window on a small screen against the development server:
// 900 x 640, the smallest window the launcher allows, or 1280 x 900
// (TARSENN_TEST_SCREEN). At every font scale the window fills the screen,
// and what a new player reads must still read whole. Screenshots ("14-*")
// go into TARSENN_SCREENSHOT_DIR.
#include "app/guistart.h"
#include "controller/launchercontroller.h"
#include "services/languageservice.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The screen the test runs on, as its display server was started.
QSize screenSize()
{
    const QStringList sides = qEnvironmentVariable("TARSENN_TEST_SCREEN", QStringLiteral("900x640")).split(QLatin1Char('x'));
    const QSize size(sides.value(0).toInt(), sides.value(1).toInt());
    return size.isValid() && size.width() >= 900 && size.height() >= 640 ? size : QSize(900, 640);
}

QString screenName()
{
    return QStringLiteral("%1x%2").arg(screenSize().width()).arg(screenSize().height());
}

QString screenshotDir()
{
    const QString configured = qEnvironmentVariable("TARSENN_SCREENSHOT_DIR");
    const QString dir = configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                             : configured;
    QDir().mkpath(dir);
    return dir;
}

// A frame rendered after the last change.
bool saveShot(QQuickWindow *window, const QString &name)
{
    QTest::qWait(600);
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
}

QQuickWindow *shownWindow(GuiStart &gui)
{
    QQuickWindow *window = gui.window();
    return window && QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs) ? window : nullptr;
}

QQuickItem *findItem(QObject *root, const char *name)
{
    return root->findChild<QQuickItem *>(QLatin1String(name));
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void clickItem(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, sceneRect(item).center().toPoint());
}

// Closes what the window put up by itself after a start or a sign-in, once
// what puts it up has come.
void closeStartPopups(QQuickWindow *window, LauncherController &controller)
{
    if (controller.launcherUpdateAvailable()
        && !QTest::qWaitFor([window] { return window->property("launcherUpdatePromptShown").toBool(); },
                            TestSupport::kEventWaitMs))
        qWarning("the launcher update prompt did not come");
    if (!LauncherControllerProbe::waitForRepliesHandled(controller))
        qWarning("the launcher's requests did not end");
    for (int round = 0; round < 6; ++round) {
        bool closedOne = false;
        for (const char *name : {"launcherUpdateDialog", "feedbackUnreadReplyDialog", "platformUnreadMessageDialog",
                                 "feedbackCenterDialog", "quizProfileDialog", "playerNameDialog"}) {
            QObject *popup = window->findChild<QObject *>(QLatin1String(name));
            if (popup && popup->property("visible").toBool()) {
                QMetaObject::invokeMethod(popup, "close");
                closedOne = true;
            }
        }
        QTest::qWait(closedOne ? 400 : 200);
    }
}

// The gold figure as the home page groups it.
QString groupedGold(const QString &balance)
{
    const QString whole = balance.section(QLatin1Char('.'), 0, 0);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0 && whole.at(i - 1).isDigit())
            grouped += QLatin1Char(',');
        grouped += whole.at(i);
    }
    return balance.contains(QLatin1Char('.')) ? grouped + QLatin1Char('.') + balance.section(QLatin1Char('.'), 1)
                                              : grouped;
}

} // namespace

class SmallScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::startRecordingMessages(); }
    void goldBalanceReadsAtEveryScaleAndLanguage();
    void updateOfferLeavesTheWindowButtonsWorking();
};

// The home page's gold balance whole, with its two buttons beside or under
// it, at 100, 115 and 130 % in Chinese, English and Russian.
void SmallScreenTest::goldBalanceReadsAtEveryScaleAndLanguage()
{
    GuiStart gui(GuiStartOptions{});
    LauncherController &controller = gui.controller();
    LanguageService &language = gui.language();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    const QSize screen = screenSize();
    QCOMPARE(window->screen()->availableGeometry().size(), screen);
    if (!controller.loggedIn())
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn() || !controller.errorText().isEmpty(), TestSupport::kEventWaitMs);
    QVERIFY2(controller.loggedIn(), qPrintable(controller.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.launcherUpdateChecking(), TestSupport::kEventWaitMs);
    closeStartPopups(window, controller);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.rechargeGoldBalance().isEmpty(), TestSupport::kEventWaitMs);
    const QString gold = groupedGold(controller.rechargeGoldBalance());

    QStringList unreadable;
    for (const int scale : {100, 115, 130}) {
        controller.setFontScalePercent(scale);
        controller.applyWindowSize(screen.width(), screen.height());
        // The window fills the screen, whatever a larger scale asks.
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), screen, TestSupport::kEventWaitMs);
        for (const QString &code : {QStringLiteral("zh-CN"), QStringLiteral("en-US"), QStringLiteral("ru-RU")}) {
            QVERIFY2(language.setLanguage(code), qPrintable(language.lastError()));
            const QString where = QStringLiteral("%1 at %2 % on %3").arg(code).arg(scale).arg(screenName());
            QQuickItem *balance = findItem(window, "homeGoldBalance");
            QQuickItem *recharge = findItem(window, "homeRechargeButton");
            QQuickItem *earnings = findItem(window, "homeEarningsButton");
            QVERIFY2(balance && recharge && earnings, qPrintable(where));
            QTRY_VERIFY2_WITH_TIMEOUT(balance->isVisible() && balance->property("text").toString().contains(gold),
                                      qPrintable(where + QStringLiteral(": ") + balance->property("text").toString()),
                                      TestSupport::kEventWaitMs);
            // Laid out for this scale and language before it is judged.
            QTest::qWait(300);
            QVERIFY(saveShot(window, QStringLiteral("14-%1-%2-%3-home-balance").arg(screenName(), code).arg(scale)));
            if (balance->property("truncated").toBool())
                unreadable << where + QStringLiteral(": the balance is cut to \"")
                        + balance->property("text").toString() + QLatin1Char('"');
            // The figure is drawn within its own room, and neither button lies on it.
            const QRectF figure = sceneRect(balance);
            if (balance->property("contentWidth").toReal() > balance->width() + 0.5)
                unreadable << where + QStringLiteral(": the balance needs %1 px of %2")
                                          .arg(balance->property("contentWidth").toReal())
                                          .arg(balance->width());
            for (QQuickItem *button : {recharge, earnings}) {
                if (figure.intersects(sceneRect(button).adjusted(0.5, 0.5, -0.5, -0.5)))
                    unreadable << where + QStringLiteral(": %1 lies on the balance").arg(button->objectName());
                QQuickItem *label = button->findChild<QQuickItem *>(QStringLiteral("uiButtonLabel"));
                if (label && label->property("truncated").toBool())
                    unreadable << where + QStringLiteral(": %1 reads \"%2\" cut")
                                              .arg(button->objectName(), label->property("text").toString());
            }
            // Both buttons inside the panel.
            QQuickItem *panel = findItem(window, "homeAccountPanel");
            QVERIFY(panel);
            for (QQuickItem *button : {recharge, earnings}) {
                if (!sceneRect(panel).adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(button)))
                    unreadable << where + QStringLiteral(": %1 reaches past the panel").arg(button->objectName());
            }
        }
    }
    QVERIFY(language.setLanguage(QStringLiteral("zh-CN")));
    controller.setFontScalePercent(100);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('\n'))));
    const QStringList qmlProblems = TestSupport::recordedMessages().filter(QStringLiteral("qml"), Qt::CaseInsensitive);
    QVERIFY2(qmlProblems.isEmpty(), qPrintable(qmlProblems.join(QLatin1Char('\n'))));
}

// The launcher update offer opens at every start; the window has no system
// frame, so its own minimise and close must still work while the offer is up.
// Everything else stays behind the offer. Last: it closes the window.
void SmallScreenTest::updateOfferLeavesTheWindowButtonsWorking()
{
    GuiStart gui(GuiStartOptions{});
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    // Signed out, the offer comes over the sign-in screen.
    if (controller.loggedIn())
        controller.logout();
    QTRY_VERIFY_WITH_TIMEOUT(controller.launcherUpdateAvailable() && !controller.launcherUpdateChecking(),
                             TestSupport::kEventWaitMs);
    QObject *offer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((offer = window->findChild<QObject *>(QStringLiteral("launcherUpdateDialog")))
                                 && offer->property("opened").toBool(),
                             TestSupport::kEventWaitMs);
    QVERIFY(saveShot(window, QStringLiteral("14-%1-update-offer-title-bar").arg(screenName())));

    // What lies behind the offer takes no press.
    QQuickItem *registration = findItem(window, "registrationOpenButton");
    QVERIFY(registration && registration->isVisible());
    clickItem(window, registration);
    QTest::qWait(500);
    QObject *registrationDialog = window->findChild<QObject *>(QStringLiteral("registrationDialog"));
    QVERIFY(!registrationDialog || !registrationDialog->property("visible").toBool());

    // Minimise, from the window's own title bar.
    QQuickItem *minimise = findItem(window, "titleBarMinimizeButton");
    QQuickItem *close = findItem(window, "titleBarCloseButton");
    QVERIFY(minimise && close);
    clickItem(window, minimise);
    QTRY_VERIFY_WITH_TIMEOUT(window->windowStates().testFlag(Qt::WindowMinimized), TestSupport::kEventWaitMs);
    window->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!window->windowStates().testFlag(Qt::WindowMinimized), TestSupport::kEventWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs));
    // The offer waits for the player's answer.
    QVERIFY(offer->property("visible").toBool());

    // Close, from the title bar, without answering the offer.
    clickItem(window, close);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), TestSupport::kEventWaitMs);
}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    TestSupport::isolateHome(home.path());
    // Without a display server the offscreen platform describes a screen of
    // the same size.
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen"))) {
        const QString config = home.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                              .arg(screenSize().width())
                              .arg(screenSize().height())
                              .toUtf8())
                <= 0) {
            qCritical("the screen description could not be written");
            return 1;
        }
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    }
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);
    QProcess server;
    if (!TestSupport::startDevPlatformProcess(server, home.path() + QStringLiteral("/devplatform"))) {
        qCritical("the development server did not start");
        return 1;
    }
    SmallScreenTest test;
    const int result = QTest::qExec(&test, argc, argv);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.terminate();
    server.waitForFinished(TestSupport::kEventWaitMs);
    return result;
}

#include "tst_smallscreen.moc"
