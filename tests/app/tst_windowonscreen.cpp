// The launcher's window on a screen smaller than a larger font scale's
// minimum: the window the program starts stays on the screen at every scale,
// with its title bar and footer in reach; a smaller scale never shrinks it,
// and the settings name the size it has.
#include "app/guistart.h"
#include "controller/launchercontroller.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The one screen this test runs on.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 900;

QQuickWindow *shownWindow(GuiStart &gui)
{
    QQuickWindow *window = gui.window();
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Where the window's frame lies past the screen's free area, or empty.
QString pastTheScreen(QQuickWindow *window)
{
    const QRect area = window->screen()->availableGeometry();
    const QRect frame(window->position(), window->size());
    if (area.contains(frame))
        return {};
    return QStringLiteral("window %1x%2 at %3,%4 on a free area of %5x%6 at %7,%8")
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.x())
        .arg(frame.y())
        .arg(area.width())
        .arg(area.height())
        .arg(area.x())
        .arg(area.y());
}

} // namespace

class WindowOnScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void everyFontScaleKeepsTheWindowOnTheScreen();
    void settingsNameTheSizeTheWindowHas();
};

void WindowOnScreenTest::everyFontScaleKeepsTheWindowOnTheScreen()
{
    GuiStart gui(GuiStartOptions{});
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QCOMPARE(window->screen()->availableGeometry().size(), QSize(kScreenWidth, kScreenHeight));
    const QSize usual(1024, 768);
    controller.applyWindowSize(usual.width(), usual.height());
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), usual, 60000);

    // 115 % fits the screen as asked; 130 % asks for more than the screen has.
    for (const auto &[scale, expected] : {std::pair{115, QSize(1177, 883)}, std::pair{130, QSize(kScreenWidth, kScreenHeight)}}) {
        controller.setFontScalePercent(scale);
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), expected, 60000);
        QVERIFY2(pastTheScreen(window).isEmpty(), qPrintable(QString::number(scale) + QStringLiteral(" %: ") + pastTheScreen(window)));
        QVERIFY(window->minimumWidth() <= kScreenWidth && window->minimumHeight() <= kScreenHeight);
        // The title bar's close button and the footer are on the screen.
        for (const char *name : {"titleBarCloseButton", "footerVersionHistoryButton"}) {
            auto *item = window->findChild<QQuickItem *>(QLatin1String(name));
            QVERIFY2(item, name);
            const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(inWindow), name);
        }
    }

    // The usual scale shrinks nothing: the window keeps the size it has,
    // which is remembered as its size once the usual minimum allows it.
    controller.setFontScalePercent(100);
    QTest::qWait(800);
    QCOMPARE(window->size(), QSize(kScreenWidth, kScreenHeight));
    QTRY_COMPARE_WITH_TIMEOUT(QSize(controller.windowWidth(), controller.windowHeight()),
                              QSize(kScreenWidth, kScreenHeight), 60000);
    QVERIFY(pastTheScreen(window).isEmpty());
    // The usual minimum stays.
    QCOMPARE(QSize(window->minimumWidth(), window->minimumHeight()), QSize(900, 640));

    // A size the player picks is kept through a scale up that it already
    // meets and back down.
    controller.applyWindowSize(1200, 890);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(1200, 890), 60000);
    controller.setFontScalePercent(115);
    QTRY_COMPARE_WITH_TIMEOUT(QSize(controller.windowWidth(), controller.windowHeight()), QSize(1200, 890), 60000);
    controller.setFontScalePercent(100);
    QTest::qWait(800);
    QCOMPARE(QSize(controller.windowWidth(), controller.windowHeight()), QSize(1200, 890));
    QCOMPARE(window->size(), QSize(1200, 890));
}

// What the settings say of the window's size is the size the window has:
// a preset larger than the screen's free area is confirmed as the window
// took it, and the size box shows it, as does a larger font scale's raise.
void WindowOnScreenTest::settingsNameTheSizeTheWindowHas()
{
    GuiStart gui(GuiStartOptions{});
    LauncherController &controller = gui.controller();
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    controller.setFontScalePercent(100);
    controller.applyWindowSize(1024, 768);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(1024, 768), 60000);
    QVariant made;
    QVERIFY(QMetaObject::invokeMethod(window, "dialogNamed", Q_RETURN_ARG(QVariant, made),
                                      Q_ARG(QVariant, QStringLiteral("accountSettingsDialog"))));
    QObject *settings = made.value<QObject *>();
    QVERIFY(settings);
    QMetaObject::invokeMethod(settings, "open");
    QTRY_VERIFY_WITH_TIMEOUT(settings->property("opened").toBool(), 60000);
    auto *selector = window->findChild<QQuickItem *>(QStringLiteral("settingsResolutionSelector"));
    auto *status = window->findChild<QQuickItem *>(QStringLiteral("accountSettingsStatus"));
    QVERIFY(selector && status);
    const auto says = [&](const QSize &size) {
        const QString label = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
        return selector->property("displayText").toString() == label
            && status->property("text").toString() == QStringLiteral("启动器窗口分辨率已设置为 %1").arg(label);
    };

    // Chosen from the box as a player does: 1440 x 900 is wider than the screen.
    const QVariantList options = selector->property("options").toList();
    int wide = -1;
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).toMap().value(QStringLiteral("width")).toInt() == 1440)
            wide = i;
    }
    QVERIFY(wide >= 0);
    QMetaObject::invokeMethod(selector, "activated", Q_ARG(int, wide));
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(kScreenWidth, kScreenHeight), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(says(window->size()),
                              qPrintable(selector->property("displayText").toString() + QStringLiteral(" | ")
                                         + status->property("text").toString()),
                              60000);

    // 130 % raises the stored size past the screen; the window is the screen's.
    controller.setFontScalePercent(130);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(kScreenWidth, kScreenHeight), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(says(window->size()),
                              qPrintable(selector->property("displayText").toString() + QStringLiteral(" | ")
                                         + status->property("text").toString()),
                              60000);
    // And back at 100 % the window and what the settings say stay.
    controller.setFontScalePercent(100);
    QTest::qWait(800);
    QVERIFY(says(window->size()));
    QCOMPARE(window->size(), QSize(kScreenWidth, kScreenHeight));
    QMetaObject::invokeMethod(settings, "close");
}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    TestSupport::isolateHome(home.path());
    // One screen smaller than the largest font scale's minimum window.
    const QString config = home.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                          .arg(kScreenWidth)
                          .arg(kScreenHeight)
                          .toUtf8())
            <= 0) {
        qCritical("the screen description could not be written");
        return 1;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);
    WindowOnScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowonscreen.moc"
