// Loads the home page and its dialogs with the real controller and translation
// service, opens every dialog and popup, and fails on any QML warning or
// error: a binding to a controller member that does not exist shows here.
#include "app/qmlnetwork.h"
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
        QmlNetwork::install(engine);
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
    TestSupport::isolateHome(home.path());
    qputenv("QT_SCH_DEFAULT_CREDS", "1");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);

    // Whatever the controller asks at start goes to the development server.
    QProcess server;
    if (!TestSupport::startDevPlatformProcess(server, home.path() + QStringLiteral("/devplatform"))) {
        qCritical("the development server did not start");
        return 1;
    }

    Startup::applyApplicationIdentity(false);
    Startup::applySettingsFormatAndLocation();
    HomePageSmokeTest test;
    const int result = QTest::qExec(&test, argc, argv);
    server.terminate();
    server.waitForFinished(5000);
    return result;
}

#include "tst_homepagesmoke.moc"
