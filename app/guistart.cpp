#include "app/guistart.h"

#include "app/memoryrelease.h"
#include "app/qtcatalogues.h"
#include "app/qmlnetwork.h"
#include "app/startup.h"
#include "app/stockdialoglook.h"
#include "controller/launchercontroller.h"
#include "install/launcherupdatestaging.h"
#include "platform/programenvironment.h"
#include "platform/replacejournal.h"
#include "services/languageservice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaProperty>
#include <QNetworkProxyFactory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QQmlEngineExtensionPlugin>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The interface module is linked in; every program that starts the interface
// gets it through here.
Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

namespace {
constexpr int kDeferredWorkLimit = 5000; // ms

// Pictures, glyph atlases and the software renderer's textures are large
// blocks that come and go with pages; mapped on their own they go back to the
// system when freed instead of staying in the heap. glibc would otherwise
// raise the limit after the first such block is freed. Set once the first
// frame is up: before it, the renderer builds and drops many such blocks,
// and mapping each anew (page faults, zeroed pages) held that frame up.
void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, int(GuiStart::kLargeBlockBytes));
#endif
}

// Every size of the icon is decoded when it is made; windows shown before it
// take it up when it is set.
void applyWindowIcon()
{
    if (QGuiApplication::windowIcon().isNull())
        QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(GuiStart::kWindowIconPath)));
}
} // namespace

GuiStartOptions GuiStartOptions::fromApplication()
{
    return fromArguments(QCoreApplication::arguments(), QCoreApplication::applicationFilePath());
}

GuiStartOptions GuiStartOptions::fromArguments(const QStringList &arguments, const QString &programFilePath)
{
    GuiStartOptions options;
    // The program file as the system reports it, or as it was started (a
    // link named after the creator tools).
    options.platformTools = Startup::isPlatformToolsMode(arguments, programFilePath)
        || Startup::isPlatformToolsMode({}, arguments.value(0));
    options.handoff = Startup::handoffText(arguments);
    options.programFolder = QFileInfo(programFilePath).absolutePath();
    return options;
}

void GuiStart::prepareProcess()
{
    qputenv("QT_SCH_DEFAULT_CREDS", "1");
    // Qt sizes the texture its small pictures share after the window (each
    // side rounded up to a power of two: 4 MiB at 1024 × 1024, 16 MiB at
    // 2048 × 2048) and allocates it whole at the first such picture, which a
    // software renderer keeps in the process. The launcher's small pictures
    // (avatars, icons) need far less; Qt's smallest is kept, and a picture
    // that finds no room there gets a texture of its own, as it would from a
    // full one. Set from outside, Qt's variables hold, and reach the programs
    // the launcher starts as before; set here, they stay in the launcher.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        ProgramEnvironment::setOwn("QSG_ATLAS_WIDTH", "512");
        ProgramEnvironment::setOwn("QSG_ATLAS_HEIGHT", "512");
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
#if defined(Q_OS_LINUX)
    // Unthrottled windows: Qt then advances animations from a timer and a
    // window draws only when something in it changed, instead of drawing
    // the whole scene for every step of any animation, one that changes
    // nothing of it included (the complaint ticker's line moves in a window
    // of its own). Linux renders in software here, with no vertical sync to
    // wait for in the first place.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
#endif
}

GuiStart::GuiStart(const GuiStartOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Before anything reads the launcher's own files or its settings.
    const bool whole = m_options.programFolder.isEmpty()
        || Startup::recoverInterruptedLauncherUpdate(m_options.programFolder, &m_startupProblem,
                                                     m_options.updateLockWait);

    Startup::applyApplicationIdentity(m_options.platformTools);
    Startup::applySettingsFormatAndLocation();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // Leftovers of earlier self-updates go, unless an updater or another
    // launcher still uses them; from here on this launcher uses the folder.
    if (whole)
        m_updatesInUse = Startup::claimLauncherUpdates(LauncherUpdateStaging::launcherUpdatesDirectory());

    m_language = std::make_unique<LanguageService>();
    m_qtCatalogues = std::make_unique<QtCatalogues>();
    m_qtCatalogues->apply(m_language->language());
    if (!whole) {
        applyWindowIcon();
        // Never run from a half-replaced folder: say why, and nothing else.
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->rootContext()->setContextProperty(QStringLiteral("i18n"), m_language.get());
        m_engine->setInitialProperties({{QStringLiteral("problem"), m_startupProblem}});
        connect(
            m_engine.get(), &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
            [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
        m_engine->loadFromModule("KestrafenLauncher", "StartupProblemWindow");
        return;
    }
    m_controller = std::make_unique<LauncherController>(m_language.get(), nullptr, m_options.platformTools, true);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QmlNetwork::install(*m_engine);
    m_engine->rootContext()->setContextProperty(QStringLiteral("launcher"), m_controller.get());
    m_engine->rootContext()->setContextProperty(QStringLiteral("i18n"), m_language.get());
    connect(
        m_engine.get(), &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
        [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
    connect(m_language.get(), &LanguageService::languageChanged, this, [this] {
        m_qtCatalogues->apply(m_language->language());
        m_engine->retranslate();
        if (m_stockDialogLook)
            m_stockDialogLook->restyleShown();
    });

    if (m_options.platformTools) {
        m_engine->loadFromModule("KestrafenLauncher", "PlatformTools");
    } else {
        // The sign-in screen and the window's frame draw their glyphs as the
        // system rasterises them: about 240 Chinese glyphs would otherwise each
        // need a distance field before the first frame. Everything made later
        // keeps distance fields, which stay sharp in the scaled page area.
        // The signed-in area waits until the window is made: a saved session
        // signs in before it, and native glyphs scaled with the pages lose
        // strokes.
        const QQuickWindow::TextRenderType later = QQuickWindow::textRenderType();
        QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
        m_engine->setInitialProperties({{QStringLiteral("signedInAreaHeld"), true}});
        m_engine->loadFromModule("KestrafenLauncher", "Main");
        QQuickWindow::setTextRenderType(later);
        if (QQuickWindow *root = window())
            root->setProperty("signedInAreaHeld", false);
    }

    startDeferredWorkAfterFirstFrame();

    m_stockDialogLook = std::make_unique<StockDialogLook>(window(), m_language.get());
    QCoreApplication::instance()->installEventFilter(m_stockDialogLook.get());

    m_memoryRelease = std::make_unique<MemoryRelease>();
    m_memoryRelease->setEngine(m_engine.get());
    wireMemoryRelease();

    if (m_options.platformTools) {
        // Once the event loop runs and the window exists; dropped with the controller.
        QTimer::singleShot(0, m_controller.get(), [controller = m_controller.get(), handoff = m_options.handoff] {
            controller->consumeSteamCreatorHandoff(handoff);
        });
    }
}

GuiStart::~GuiStart()
{
    // No QML object may read the controller while it goes.
    m_memoryRelease.reset();
    m_stockDialogLook.reset();
    takeWindowDown();
    m_engine.reset();
    m_controller.reset();
    m_qtCatalogues.reset();
    m_language.reset();
    m_updatesInUse.reset();
}

// The interface listens to signals the window's render thread sends (a frame
// on screen); Qt carries each to this thread in an event of its own, and one
// that arrives after the window is gone is never freed. So the window stops
// drawing and lets its scene graph go while it still exists, and what its
// render thread sent on the way is delivered before the window goes.
void GuiStart::takeWindowDown()
{
    QQuickWindow *root = m_engine ? window() : nullptr;
    if (!root)
        return;
    root->setPersistentGraphics(false);
    root->setPersistentSceneGraph(false);
    root->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

QQuickWindow *GuiStart::window() const
{
    const QList<QObject *> roots = m_engine->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

// The sign-in screen comes first; the controller's other start-up work and
// the window icon wait for its first frame on screen (or a few seconds, should
// no frame come).
void GuiStart::startDeferredWorkAfterFirstFrame()
{
    // The controller does the work once, whichever comes first.
    LauncherController *controller = m_controller.get();
    if (QQuickWindow *root = window())
        connect(root, &QQuickWindow::frameSwapped, controller, &LauncherController::startDeferredStartUpWork,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kDeferredWorkLimit, controller, &LauncherController::startDeferredStartUpWork);

    // Setting the limit twice does no harm.
    if (QQuickWindow *root = window())
        connect(root, &QQuickWindow::frameSwapped, this, mapLargeBlocksApart,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kDeferredWorkLimit, this, mapLargeBlocksApart);

    // Set once, whichever comes first.
    if (QQuickWindow *root = window())
        connect(root, &QQuickWindow::frameSwapped, this, applyWindowIcon,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kDeferredWorkLimit, this, applyWindowIcon);
}

// What a page switch, a sign-in or sign-out, or the trip to the background
// left behind goes back to the system once things settle.
void GuiStart::wireMemoryRelease()
{
    MemoryRelease *release = m_memoryRelease.get();
    release->setWindow(window());
    if (QQuickWindow *root = window()) {
        const QMetaObject *meta = root->metaObject();
        const int page = meta->indexOfProperty("currentPage");
        if (page >= 0 && meta->property(page).hasNotifySignal()) {
            const int slot = release->metaObject()->indexOfSlot("request()");
            QMetaObject::connect(root, meta->property(page).notifySignalIndex(), release, slot);
        }
        const int closed = meta->indexOfSignal("sceneViewClosed()");
        if (closed >= 0)
            QMetaObject::connect(root, closed, release, release->metaObject()->indexOfSlot("requestAfterSceneView()"));
    }
    m_signedIn = m_controller->loggedIn();
    connect(m_controller.get(), &LauncherController::stateChanged, release, [this, release] {
        if (m_controller->loggedIn() != m_signedIn) {
            m_signedIn = m_controller->loggedIn();
            release->request();
        }
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, release, [release](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            release->request();
    });
}
