// Loads the home page and its dialogs with the real controller and translation
// service, opens every dialog and popup, and fails on any QML warning or
// error: a binding to a controller member that does not exist shows here.
#include "app/startup.h"
#include "controller/launchercontroller.h"
#include "services/languageservice.h"
#include "tests/support/testsupport.h"

#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

namespace {

QMutex messagesLock;
QStringList messages;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&messagesLock);
        messages << QStringLiteral("[%1] %2").arg(QString::fromLatin1(context.category ? context.category : ""), text);
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// The window hosts the page and the two dialogs it asks the window to open.
const char *const kHost = R"(
import QtQuick
import QtQuick.Controls
import KestrafenLauncher

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    LauncherHomePage {
        objectName: "page"
        anchors.fill: parent
    }
    DebtRankingsDialog { hostWindow: window }
    PlayerTestersDialog { hostWindow: window }
}
)";

} // namespace

class HomePageSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(recordMessage); }
    void pageAndDialogsLoadCleanly();
};

void HomePageSmokeTest::pageAndDialogsLoadCleanly()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    {
        LanguageService language;
        LauncherController controller(&language, nullptr, false);
        QQmlApplicationEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("launcher"), &controller);
        engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &language);
        engine.loadData(kHost);
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const QStringList popups{QStringLiteral("debtRankingsDialog"), QStringLiteral("playerTestersDialog"),
                                 QStringLiteral("communityGroupsDialog"), QStringLiteral("wechatCommunityGroupsDialog"),
                                 QStringLiteral("knowledgeLeaderboardDialog"), QStringLiteral("complaintRankingsPopup")};
        for (const QString &name : popups) {
            QObject *popup = window->findChild<QObject *>(name);
            QVERIFY2(popup, qPrintable(name));
            QVERIFY(QMetaObject::invokeMethod(popup, "open"));
            QTRY_VERIFY2(popup->property("opened").toBool(), qPrintable(name));
            QVERIFY(QMetaObject::invokeMethod(popup, "close"));
            QTRY_VERIFY2(!popup->property("visible").toBool(), qPrintable(name));
        }
        QTest::qWait(300);
    }
    QCoreApplication::processEvents();
    QMutexLocker lock(&messagesLock);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv(Startup::kSettingsDirVariable, (home.path() + QStringLiteral("/settings")).toLocal8Bit());
    qputenv("QT_SCH_DEFAULT_CREDS", "1");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);

    // Whatever the controller asks at start goes to the development server.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(TestSupport::devPlatformPath(),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"),
                  home.path() + QStringLiteral("/devplatform"), QStringLiteral("--quiet")});
    QByteArray origin;
    QByteArray ca;
    while (server.waitForReadyRead(20000)) {
        while (server.canReadLine()) {
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("origin="))
                origin = line.mid(7);
            else if (line.startsWith("ca="))
                ca = line.mid(3);
        }
        if (!origin.isEmpty() && !ca.isEmpty())
            break;
    }
    if (origin.isEmpty() || ca.isEmpty()) {
        qCritical("the development server did not start");
        return 1;
    }
    qputenv("TARSENN_PLATFORM_ORIGIN", origin);
    qputenv("TARSENN_PLATFORM_CA", ca);

    Startup::applyApplicationIdentity(false);
    Startup::applySettingsFormatAndLocation();
    HomePageSmokeTest test;
    const int result = QTest::qExec(&test, argc, argv);
    server.terminate();
    server.waitForFinished(5000);
    return result;
}

#include "tst_homepagesmoke.moc"
