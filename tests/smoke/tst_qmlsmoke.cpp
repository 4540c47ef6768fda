// Loads both root windows with the real controller and translation service and
// fails on any QML warning or error.
#include "app/guistart.h"
#include "controller/launchercontroller.h"
#include "tests/support/eventwait.h"
#include "tests/support/framewait.h"
#include "tests/support/testsupport.h"

#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QMutex messagesLock;
QStringList messages;
QtMessageHandler previousHandler = nullptr;

// Offscreen windows render without a 3D graphics API, and the creator page's
// 3D view says so; that view is exercised under Xvfb by its own test.
const QString kSoftwareRendererNotice = QStringLiteral(
    "QSGRendererInterface::isApiRhiBased|Qt Quick 3D is not functional in such an environment");

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !text.contains(QRegularExpression(kSoftwareRendererNotice))) {
        QMutexLocker lock(&messagesLock);
        messages << QStringLiteral("[%1] %2").arg(QString::fromLatin1(context.category ? context.category : ""), text);
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

class QmlSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Installed here, after the test library's own handler, so both see every message.
        previousHandler = qInstallMessageHandler(recordMessage);
    }
    void init()
    {
        messages.clear();
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!.*(%1))").arg(kSoftwareRendererNotice)));
    }
    void rootWindow_data();
    void rootWindow();
};

void QmlSmokeTest::rootWindow_data()
{
    QTest::addColumn<bool>("platformTools");
    QTest::newRow("Main") << false;
    QTest::newRow("PlatformTools") << true;
}

void QmlSmokeTest::rootWindow()
{
    QFETCH(bool, platformTools);
    {
        GuiStartOptions options;
        options.platformTools = platformTools;
        GuiStart gui(options);
        QQuickWindow *window = gui.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs));
        // Let the first frames, and in the launcher its start-up work (the
        // system check is the last of it to start), run.
        QVERIFY(TestSupport::waitForFrames(window, 3));
        if (!platformTools)
            QTRY_VERIFY_WITH_TIMEOUT(!gui.controller().environmentCheckedAt().isEmpty(), TestSupport::kEventWaitMs);
    }
    QCoreApplication::processEvents();
    QMutexLocker lock(&messagesLock);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    // Keep settings and data of this run away from the user's own.
    QTemporaryDir home;
    TestSupport::isolateHome(home.path());
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);

    // The windows talk to the development server, as they do under "./dev.sh run".
    QProcess server;
    if (!TestSupport::startDevPlatformProcess(server, home.path() + QStringLiteral("/devplatform"))) {
        qCritical("the development server did not start");
        return 1;
    }

    QmlSmokeTest test;
    const int result = QTest::qExec(&test, argc, argv);
    server.terminate();
    server.waitForFinished(TestSupport::kEventWaitMs);
    return result;
}

#include "tst_qmlsmoke.moc"
