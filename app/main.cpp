#include "app/benchmarks.h"
#include "app/memoryrelease.h"
#include "app/qmlnetwork.h"
#include "app/startup.h"
#include "controller/launchercontroller.h"
#include "install/firewallconfiguration.h"
#include "services/languageservice.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMetaProperty>
#include <QNetworkProxyFactory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QTimer>

Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

int main(int argc, char *argv[])
{
    // The elevated firewall run has no interface and must not touch settings.
    if (Startup::hasFirewallSwitch(argc, argv))
        return runFirewallConfigurationMode(argc, argv);

    qputenv("QT_SCH_DEFAULT_CREDS", "1");
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    // Before anything reads the launcher's own files.
    QString startupProblem;
    const bool whole = Startup::recoverInterruptedLauncherUpdate(QCoreApplication::applicationDirPath(), &startupProblem);

    const QStringList arguments = QCoreApplication::arguments();
    const bool platformTools = Startup::isPlatformToolsMode(arguments, QCoreApplication::applicationFilePath())
        || Startup::isPlatformToolsMode({}, arguments.value(0));
    const QString handoff = Startup::handoffText(arguments);

    Startup::applyApplicationIdentity(platformTools);
    Startup::applySettingsFormatAndLocation();
    // Never run from a half-replaced folder: say why, and end.
    if (!whole)
        return Startup::showStartupProblem(startupProblem);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/KestrafenLauncher/assets/launcher.ico")));

    // Declaration order fixes destruction order: engine, controller, language service.
    LanguageService language;
    LauncherController controller(&language, nullptr, platformTools);
    QQmlApplicationEngine engine;
    QmlNetwork::install(engine);

    engine.rootContext()->setContextProperty(QStringLiteral("launcher"), &controller);
    engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &language);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);

    engine.loadFromModule("KestrafenLauncher", platformTools ? "PlatformTools" : "Main");
    if (BenchMarks::enabled())
        BenchMarks::install(engine, controller);

    // What a page switch, a sign-in or sign-out, or the trip to the
    // background left behind goes back to the system once things settle.
    bool signedIn = controller.loggedIn();
    MemoryRelease memoryRelease;
    memoryRelease.setEngine(&engine);
    if (!engine.rootObjects().isEmpty()) {
        QObject *root = engine.rootObjects().constFirst();
        const QMetaObject *meta = root->metaObject();
        const int page = meta->indexOfProperty("currentPage");
        if (page >= 0 && meta->property(page).hasNotifySignal()) {
            const int slot = memoryRelease.metaObject()->indexOfSlot("request()");
            QMetaObject::connect(root, meta->property(page).notifySignalIndex(), &memoryRelease, slot);
        }
    }
    QObject::connect(&controller, &LauncherController::stateChanged, &memoryRelease, [&] {
        if (controller.loggedIn() != signedIn) {
            signedIn = controller.loggedIn();
            memoryRelease.request();
        }
    });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &memoryRelease,
                     [&memoryRelease](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive)
                             memoryRelease.request();
                     });

    if (platformTools) {
        QTimer::singleShot(0, &controller, [&controller, handoff] {
            controller.consumeSteamCreatorHandoff(handoff);
        });
    }
    return app.exec();
}
