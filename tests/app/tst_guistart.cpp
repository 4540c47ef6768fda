// The interface's start as the program runs it: memory goes back after a page
// change, a sign-in or sign-out and the trip to the background; the creator
// tools get their hand-off once the event loop runs; the checks the sign-in
// screen does not show wait for its first frame; an interrupted
// self-update is undone before anything else starts.
#include "app/guistart.h"
#include "app/memoryrelease.h"
#include "app/startup.h"
#include "controller/launchercontroller.h"
#include "install/installresult.h"
#include "install/launcherupdatestaging.h"
#include "services/languageservice.h"
#include "platform/launcherupdatejournal.h"
#include "platform/programenvironment.h"
#include "platform/replacejournal.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/addresssanitizer.h"
#include "tests/support/eventwait.h"
#include "tests/support/plantedentry.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// Whoever ran the tests had set Qt's atlas size before the process started.
bool atlasSetOutside = false;

// Counts the releases that reach the allocator step.
struct ReleaseCounter
{
    explicit ReleaseCounter(GuiStart &gui)
    {
        gui.memoryRelease().setSettleTime(50);
        gui.memoryRelease().setAllocatorStep([this] { ++count; });
    }
    int count = 0;
};

QQuickWindow *shownWindow(GuiStart &gui)
{
    QQuickWindow *window = gui.window();
    return window && QTest::qWaitForWindowExposed(window, TestSupport::kEventWaitMs) ? window : nullptr;
}

#if defined(__GLIBC__) && !defined(TARSENN_ADDRESS_SANITIZER)
// Whether a large block gets a mapping of its own even right after a larger
// one was freed. Left to itself, glibc raises its limit to the size of a
// freed mapped block (up to 32 MiB) and then serves the next one from the
// heap. Both blocks are larger than any free space the heap holds, so the
// heap can serve the second only by growing. The block's own header says how
// glibc placed it (bit 2 of the size word before it: a mapping of its own);
// the process's count of mapped blocks would also move with the render and
// picture threads' blocks.
bool largeBlockMappedApart()
{
    void *volatile larger = std::malloc(30 * 1024 * 1024);
    std::free(larger);
    void *volatile block = std::malloc(24 * 1024 * 1024);
    const bool apart = block && (static_cast<const std::size_t *>(block)[-1] & 0x2) != 0;
    std::free(block);
    return apart;
}
#endif

bool selectPage(QQuickWindow *window, int index)
{
    QObject *shell = window->findChild<QObject *>(QStringLiteral("launcherShell"));
    return shell && QMetaObject::invokeMethod(shell, "selectPage", Q_ARG(QVariant, index));
}

} // namespace

class GuiStartTest : public QObject
{
    Q_OBJECT

private slots:
    void memoryIsReleasedAfterSignInPagesAndSignOut();
    void memoryIsReleasedWhenTheWindowGoesToTheBackground();
    void creatorToolsGetTheHandOffOnceTheLoopRuns_data();
    void creatorToolsGetTheHandOffOnceTheLoopRuns();
    void systemCheckWaitsForTheFirstFrame();
    void interruptedSelfUpdateIsUndoneBeforeTheWindow();
    void selfUpdateLeftoversGoOnceNothingUsesThem();
    void halfReplacedFolderShowsOnlyWhy();
    void somethingWhereTheLockGoesIsNamedThenTheUpdateIsUndone();
    void settingsFileInTheWayNeverStopsTheStartOrTheSignIn_data();
    void settingsFileInTheWayNeverStopsTheStartOrTheSignIn();
    void signInFirstFrameDrawsNativeGlyphsWithoutThePictureAndTheShellDistanceFields();
    void savedSessionShowsTheShellWithDistanceFields();
    void largeBlocksAreMappedApartOnceTheFirstFrameIsUp();
    void windowIconComesWithTheFirstFrame();
    void atlasSizeStaysInTheLauncher();
};

void GuiStartTest::memoryIsReleasedAfterSignInPagesAndSignOut()
{
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    ReleaseCounter releases(gui);
    LauncherController &controller = gui.controller();
    QVERIFY(!controller.loggedIn());

    controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), false, false);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(releases.count, 1, TestSupport::kEventWaitMs);
    // The session's data keeps arriving; only the change of session counts.
    QTRY_VERIFY_WITH_TIMEOUT(controller.gameProfileLoaded(), TestSupport::kEventWaitMs);
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(controller));
    QVERIFY(!gui.memoryRelease().pending());
    QCOMPARE(releases.count, 1);

    const int pages[] = {2, 4, 0};
    int expected = 1;
    for (const int page : pages) {
        QVERIFY2(selectPage(window, page), qPrintable(QString::number(page)));
        QTRY_COMPARE_WITH_TIMEOUT(window->property("currentPage").toInt(), page, TestSupport::kEventWaitMs);
        ++expected;
        QTRY_COMPARE_WITH_TIMEOUT(releases.count, expected, TestSupport::kEventWaitMs);
    }
    // Showing the page already shown changes nothing.
    QVERIFY(selectPage(window, 0));
    QVERIFY(!gui.memoryRelease().pending());
    QCOMPARE(releases.count, expected);

    controller.logout();
    QVERIFY(!controller.loggedIn());
    QTRY_COMPARE_WITH_TIMEOUT(releases.count, expected + 1, TestSupport::kEventWaitMs);
}

void GuiStartTest::memoryIsReleasedWhenTheWindowGoesToTheBackground()
{
    GuiStart gui(GuiStartOptions{});
    QVERIFY(shownWindow(gui));
    ReleaseCounter releases(gui);
    QVERIFY(!gui.memoryRelease().pending());
    QCOMPARE(releases.count, 0);

    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationInactive);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(releases.count, 1, TestSupport::kEventWaitMs);
    // Coming back holds nothing to give back.
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, TestSupport::kEventWaitMs);
    QVERIFY(!gui.memoryRelease().pending());
    QCOMPARE(releases.count, 1);
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationHidden);
    QTRY_COMPARE_WITH_TIMEOUT(releases.count, 2, TestSupport::kEventWaitMs);
    QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive);
}

void GuiStartTest::creatorToolsGetTheHandOffOnceTheLoopRuns_data()
{
    QTest::addColumn<bool>("platformTools");
    QTest::addColumn<QString>("handoff");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<bool>("connecting");

    const QString refused = QStringLiteral("请从 Steam 游戏的 Mod 工坊打开创作工具；一次性连接已失效。");
    const QString code(64, QLatin1Char('a'));
    QTest::newRow("tools, no hand-off") << true << QString() << refused << false;
    QTest::newRow("tools, malformed hand-off") << true << QStringLiteral("abc") << refused << false;
    QTest::newRow("tools, upper-case hand-off") << true << code.toUpper() << refused << false;
    QTest::newRow("tools, well-formed hand-off") << true << code << QString() << true;
    QTest::newRow("launcher ignores a hand-off") << false << code << QString() << false;
}

void GuiStartTest::creatorToolsGetTheHandOffOnceTheLoopRuns()
{
    QFETCH(bool, platformTools);
    QFETCH(QString, handoff);
    QFETCH(QString, errorText);
    QFETCH(bool, connecting);

    const QString program = platformTools ? QStringLiteral("/opt/CalderwickCreatorTools") : QStringLiteral("/opt/Tarsenn");
    GuiStartOptions options = GuiStartOptions::fromArguments({program, QStringLiteral("--handoff=") + handoff}, program);
    QCOMPARE(options.platformTools, platformTools);
    QCOMPARE(options.handoff, handoff);
    options.programFolder.clear();

    GuiStart gui(options);
    LauncherController &controller = gui.controller();
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    // The window of the mode: only the launcher's has a sign-in screen.
    QCOMPARE(window->findChild<QObject *>(QStringLiteral("loginPage")) != nullptr, !platformTools);
    // Not before the event loop runs, and then at its first pass.
    const QString connectingStatus = QStringLiteral("正在连接 Steam 创作身份…");
    QVERIFY(controller.errorText().isEmpty());
    QVERIFY(controller.statusText() != connectingStatus);
    QCoreApplication::processEvents();
    QCOMPARE(controller.errorText(), errorText);
    QCOMPARE(controller.statusText() == connectingStatus, connecting);
    QCOMPARE(controller.busy(), connecting);
}

void GuiStartTest::systemCheckWaitsForTheFirstFrame()
{
    // The frame is reported from the render thread, which may report one more
    // while the window goes: the flag outlives the window.
    std::atomic<bool> framed = false;
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    LauncherController &controller = gui.controller();
    connect(window, &QQuickWindow::frameSwapped, window, [&framed] { framed = true; }, Qt::DirectConnection);
    bool startedBeforeFrame = false;
    bool started = false;
    connect(&controller, &LauncherController::environmentChanged, window, [&] {
        if (controller.environmentBusy() && !started) {
            started = true;
            startedBeforeFrame = !framed;
        }
    });
    QVERIFY(!controller.environmentBusy());

    QTRY_VERIFY_WITH_TIMEOUT(started, TestSupport::kEventWaitMs);
    QVERIFY(framed);
    QVERIFY2(!startedBeforeFrame, "the system check started before the sign-in screen was on screen");
    QTRY_VERIFY_WITH_TIMEOUT(!controller.environmentCheckedAt().isEmpty(), TestSupport::kEventWaitMs);
}

void GuiStartTest::interruptedSelfUpdateIsUndoneBeforeTheWindow()
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/app");
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    QVERIFY(write(program + QStringLiteral("/Tarsenn"), "old launcher"));
    QVERIFY(write(program + QStringLiteral("/lib/core.so"), "old core"));

    // The updater died after moving the new program in, before the library.
    const ReplaceJournal::Layout journal = LauncherUpdateJournal::layout(program);
    QVERIFY(write(journal.staging + QStringLiteral("/Tarsenn"), "new launcher"));
    QVERIFY(write(journal.staging + QStringLiteral("/lib/core.so"), "new core"));
    struct Died
    {
    };
    ReplaceJournal::setStepHook([](ReplaceJournal::Step step, int count) {
        // Renames so far: the old program aside, the new one in.
        if (step == ReplaceJournal::Step::MovedIn && count == 2)
            throw Died{};
    });
    try {
        ReplaceJournal::commit(journal, {{"Tarsenn", true, true}, {"lib/core.so", true, true}},
                               LauncherUpdateJournal::journalOptions());
        QFAIL("the commit was not stopped");
    } catch (const Died &) {
    }
    ReplaceJournal::setStepHook({});
    QCOMPARE(read(program + QStringLiteral("/Tarsenn")), QByteArray("new launcher"));

    GuiStartOptions options = GuiStartOptions::fromArguments({program + QStringLiteral("/Tarsenn")},
                                                             program + QStringLiteral("/Tarsenn"));
    QCOMPARE(options.programFolder, program);
    GuiStart gui(options);
    QCOMPARE(read(program + QStringLiteral("/Tarsenn")), QByteArray("old launcher"));
    QCOMPARE(read(program + QStringLiteral("/lib/core.so")), QByteArray("old core"));
    QVERIFY(gui.window());
}

void GuiStartTest::selfUpdateLeftoversGoOnceNothingUsesThem()
{
    // Downloads, unpacked packages and the updater's copies of old files that
    // killed or refused updates left behind.
    Startup::applyApplicationIdentity(false); // names the updates folder, as the start does
    const QString updates = LauncherUpdateStaging::launcherUpdatesDirectory();
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(updates + QStringLiteral("/3.4.0-aaaa/Tarsenn.zip.part"), "half a download"));
    QVERIFY(write(updates + QStringLiteral("/3.4.0-bbbb/payload/Tarsenn"), "an unpacked launcher"));
    QVERIFY(write(updates + QStringLiteral("/3.4.0-bbbb/backup/Tarsenn"), "the old launcher"));
    const QString lockPath = LauncherUpdateJournal::stagingLockPath(updates);
    {
        // An updater still at work uses them: the start leaves them alone.
        ReplaceJournal::Lock updater(lockPath, ReplaceJournal::Lock::File::Kept);
        QVERIFY(updater.tryAcquireShared());
        GuiStart gui(GuiStartOptions{});
        QVERIFY(gui.window());
        QVERIFY(QFileInfo::exists(updates + QStringLiteral("/3.4.0-aaaa/Tarsenn.zip.part")));
        QVERIFY(QFileInfo::exists(updates + QStringLiteral("/3.4.0-bbbb/payload/Tarsenn")));
    }
    GuiStart gui(GuiStartOptions{});
    QVERIFY(gui.window());
    const QStringList left = QDir(updates).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    // While this launcher runs it uses the folder too: another start would
    // leave what it stages alone.
    ReplaceJournal::Lock another(lockPath, ReplaceJournal::Lock::File::Kept);
    QVERIFY(!another.tryAcquire());
    QVERIFY(another.heldElsewhere());
    QVERIFY(another.tryAcquireShared());
}

void GuiStartTest::halfReplacedFolderShowsOnlyWhy()
{
    // An update of the launcher's own files is pending and another process
    // keeps the folder locked: no controller, no launcher window, only the
    // window that says why; the folder stays as it is.
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/app");
    const ReplaceJournal::Layout journal = LauncherUpdateJournal::layout(program);
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(program + QStringLiteral("/lib/core.so"), "new core"));
    QVERIFY(write(journal.backup + QStringLiteral("/lib/core.so"), "old core"));
    QVERIFY(write(journal.record, R"([{"path":"lib/core.so","existed":true}])"));
    ReplaceJournal::Lock holder(LauncherUpdateJournal::lockPath(program));
    QVERIFY(holder.tryAcquire());

    GuiStartOptions options = GuiStartOptions::fromArguments({program + QStringLiteral("/Tarsenn")},
                                                             program + QStringLiteral("/Tarsenn"));
    options.updateLockWait = std::chrono::milliseconds(300);
    GuiStart gui(options);
    QCOMPARE(gui.startupProblem(), QStringLiteral("启动器更新仍在进行中，请稍后再启动启动器"));
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QCOMPARE(gui.engine().rootObjects().size(), 1);
    QVERIFY(!window->findChild<QObject *>(QStringLiteral("launcherShell")));
    QObject *text = window->findChild<QObject *>(QStringLiteral("startupProblemText"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), gui.language().text(gui.startupProblem()));
    QVERIFY(window->findChild<QObject *>(QStringLiteral("startupProblemClose")));
    QVERIFY(ReplaceJournal::isPending(journal));
    QFile core(program + QStringLiteral("/lib/core.so"));
    QVERIFY(core.open(QIODevice::ReadOnly));
    QCOMPARE(core.readAll(), QByteArray("new core"));
}

void GuiStartTest::somethingWhereTheLockGoesIsNamedThenTheUpdateIsUndone()
{
    // An update of the launcher's own files is pending, and a folder with
    // something in it stands where the lock file goes: the window names it
    // (nobody holds a lock, so "still in progress" would be false), and once
    // it is gone the next start rolls the update back.
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/app");
    const ReplaceJournal::Layout journal = LauncherUpdateJournal::layout(program);
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(program + QStringLiteral("/lib/core.so"), "new core"));
    QVERIFY(write(journal.backup + QStringLiteral("/lib/core.so"), "old core"));
    QVERIFY(write(journal.record, R"([{"path":"lib/core.so","existed":true}])"));
    const QString lock = LauncherUpdateJournal::lockPath(program);
    QVERIFY(write(lock + QStringLiteral("/notes.txt"), "something of someone's"));

    GuiStartOptions options = GuiStartOptions::fromArguments({program + QStringLiteral("/Tarsenn")},
                                                             program + QStringLiteral("/Tarsenn"));
    options.updateLockWait = std::chrono::milliseconds(300);
    {
        GuiStart gui(options);
        QCOMPARE(gui.startupProblem(), QStringLiteral("%1 不是启动器可以安全使用的位置，请删除它后重试").arg(lock));
        QQuickWindow *window = shownWindow(gui);
        QVERIFY(window);
        QObject *text = window->findChild<QObject *>(QStringLiteral("startupProblemText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), gui.language().text(gui.startupProblem()));
        QVERIFY(ReplaceJournal::isPending(journal));
    }
    QVERIFY(QDir(lock).removeRecursively());
    GuiStart gui(options);
    QVERIFY(gui.startupProblem().isEmpty());
    QVERIFY(gui.window());
    QVERIFY(!ReplaceJournal::isPending(journal));
    QFile core(program + QStringLiteral("/lib/core.so"));
    QVERIFY(core.open(QIODevice::ReadOnly));
    QCOMPARE(core.readAll(), QByteArray("old core"));
}

void GuiStartTest::settingsFileInTheWayNeverStopsTheStartOrTheSignIn_data()
{
    QTest::addColumn<bool>("platformTools");
    QTest::addColumn<QString>("application"); // whose settings file
    QTest::addColumn<bool>("atLock");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("named"); // else taken over
    const QString launcher = QStringLiteral("KestrafenLauncher");
    const QString tools = QStringLiteral("CalderwickCreatorTools");
    for (const char *kind : {"pipe", "socket", "folder with a file", "link to an outside file", "oversized file"})
        QTest::addRow("launcher, %s at its settings file", kind) << false << launcher << false << kind << true;
    for (const char *kind : {"pipe", "socket", "empty folder", "link to an outside file",
                             "hard link to an outside file", "oversized file"})
        QTest::addRow("launcher, %s at the settings lock", kind) << false << launcher << true << kind << false;
    QTest::newRow("launcher, folder with a file at the settings lock")
        << false << launcher << true << QStringLiteral("folder with a file") << true;
    for (const char *kind : {"pipe", "oversized file"})
        QTest::addRow("creator tools, %s at their settings file", kind) << true << tools << false << kind << true;
    // The creator tools read the player's language from the launcher's file.
    QTest::newRow("creator tools, pipe at the launcher's settings file")
        << true << launcher << false << QStringLiteral("pipe") << true;
}

void GuiStartTest::settingsFileInTheWayNeverStopsTheStartOrTheSignIn()
{
    // What another program leaves at the settings file or its lock never
    // keeps the launcher from starting or the sign-in from finishing: what
    // holds nothing is taken over, the rest is named for the player to remove,
    // and what a link points at stays as it was.
    QFETCH(bool, platformTools);
    QFETCH(QString, application);
    QFETCH(bool, atLock);
    QFETCH(QString, kind);
    QFETCH(bool, named);
    const QString folder = qEnvironmentVariable(Startup::kSettingsDirVariable) + QStringLiteral("/Ostrel");
    const QString file = folder + u'/' + application + QStringLiteral(".ini");
    const QString planted = atLock ? file + QStringLiteral(".lock") : file;
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString notes = outside.filePath(QStringLiteral("notes.txt"));
    const QByteArray player = "12345\nsomething of the player's\n";
    {
        QFile note(notes);
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write(player) == player.size());
    }
    // In place of whatever settings the tests before left.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY2(TestSupport::plantEntry(kind, planted, notes), qPrintable(planted));
    // The next test starts from no settings at all.
    const auto cleanup = qScopeGuard([&] {
        TestSupport::removeEntryAsThePlayerWould(planted);
        QDir(folder).removeRecursively();
    });

    const QString program = platformTools ? QStringLiteral("/opt/CalderwickCreatorTools") : QStringLiteral("/opt/Tarsenn");
    GuiStartOptions options = GuiStartOptions::fromArguments({program}, program);
    options.programFolder.clear();
    TestSupport::PlantRescue rescue(planted);
    {
        GuiStart gui(options);
        QVERIFY2(!rescue.hung(), "the start waited on what stood at the settings file");
        QVERIFY(gui.window());
        LauncherController &controller = gui.controller();
        const bool ownFileNamed = !atLock && named && application == QCoreApplication::applicationName();
        QCOMPARE(controller.errorText(), ownFileNamed ? occupiedPathMessage(file) : QString());
        if (!platformTools) {
            QStringList errors;
            connect(&controller, &LauncherController::stateChanged, &controller, [&] {
                if (!controller.errorText().isEmpty() && !errors.contains(controller.errorText()))
                    errors << controller.errorText();
            });
            // Remembered, so both records are written at the sign-in.
            controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, false);
            QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn() && !controller.busy(), TestSupport::kEventWaitMs);
            QVERIFY2(!rescue.hung(), "the sign-in waited on what stood at the settings file");
            if (named) {
                const QString message = occupiedPathMessage(planted);
                QVERIFY2(std::any_of(errors.cbegin(), errors.cend(),
                                     [&message](const QString &text) { return text.contains(message); }),
                         qPrintable(errors.join(QStringLiteral(" | "))));
            } else {
                QSettings stored(file, QSettings::IniFormat);
                QVERIFY(stored.contains(QStringLiteral("session/blob")));
                QVERIFY(stored.contains(QStringLiteral("credentials/blob")));
                QVERIFY(!QFileInfo::exists(planted) && !QFileInfo(planted).isSymLink());
            }
            controller.logout();
            QTRY_VERIFY_WITH_TIMEOUT(!controller.loggedIn() && !controller.busy(), TestSupport::kEventWaitMs);
        }
    }
    QVERIFY(!rescue.hung());
    QFile note(notes);
    QVERIFY(note.open(QIODevice::ReadOnly));
    QCOMPARE(note.readAll(), player);
    if (named)
        QVERIFY(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink());
}

// The renderer's large blocks may stay in the heap while the first frame is
// built; from that frame on, pictures and textures of pages that come and go
// get mappings of their own, which go back to the system when freed.
void GuiStartTest::largeBlocksAreMappedApartOnceTheFirstFrameIsUp()
{
#if defined(TARSENN_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer's allocator serves every block; glibc's tuning, which this checks, is not in use");
#elif defined(__GLIBC__)
    std::atomic<bool> framed = false; // outlives the window, whose render thread sets it
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    connect(window, &QQuickWindow::frameSwapped, window, [&framed] { framed = true; }, Qt::DirectConnection);
    QVERIFY(shownWindow(gui));
    QTRY_VERIFY_WITH_TIMEOUT(framed, TestSupport::kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(largeBlockMappedApart(), TestSupport::kEventWaitMs);
#else
    QSKIP("glibc's allocator only");
#endif
}

// Decoding every size of the icon waits for the sign-in screen's first frame;
// the window shown before it still gets the icon.
void GuiStartTest::windowIconComesWithTheFirstFrame()
{
    QGuiApplication::setWindowIcon(QIcon());
    GuiStart gui(GuiStartOptions{});
    QQuickWindow *window = gui.window();
    QVERIFY(window);
    QVERIFY2(QGuiApplication::windowIcon().isNull(), "the icon was decoded before the first frame");
    QVERIFY(shownWindow(gui));
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::windowIcon().isNull(), TestSupport::kEventWaitMs);
    const QIcon icon = window->icon();
    QCOMPARE(icon.cacheKey(), QGuiApplication::windowIcon().cacheKey());
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
}

// The launcher's own atlas size is Qt's in the launcher and reaches no program
// it starts.
void GuiStartTest::atlasSizeStaysInTheLauncher()
{
    if (atlasSetOutside)
        QSKIP("the atlas size was set before the tests started; the launcher keeps it as it is");
    QCOMPARE(qgetenv("QSG_ATLAS_WIDTH"), QByteArray("512"));
    QCOMPARE(qgetenv("QSG_ATLAS_HEIGHT"), QByteArray("512"));
    const QProcessEnvironment programs = ProgramEnvironment::forPrograms();
    QVERIFY(!programs.contains(QStringLiteral("QSG_ATLAS_WIDTH")));
    QVERIFY(!programs.contains(QStringLiteral("QSG_ATLAS_HEIGHT")));
    QVERIFY(programs.contains(QStringLiteral("HOME")));
}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    TestSupport::isolateHome(home.path());
    atlasSetOutside = qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") || qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT");
    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);

    // Sign-in goes to the development server.
    QProcess server;
    if (!TestSupport::startDevPlatformProcess(server, home.path() + QStringLiteral("/devplatform"))) {
        qCritical("the development server did not start");
        return 1;
    }
    GuiStartTest test;
    const int result = QTest::qExec(&test, argc, argv);
    server.terminate();
    server.waitForFinished(TestSupport::kEventWaitMs);
    return result;
}

// The sign-in screen's first frame draws its glyphs as the system rasterises
// them and comes without the picture behind it; the signed-in area, which is scaled to fit the window, and anything
// made after the start keep distance fields.
void GuiStartTest::signInFirstFrameDrawsNativeGlyphsWithoutThePictureAndTheShellDistanceFields()
{
    const QQuickWindow::TextRenderType before = QQuickWindow::textRenderType();
    GuiStart gui(GuiStartOptions{});
    // The picture behind the screen waits for the first frame.
    QVERIFY(gui.window());
    QVERIFY(!gui.window()->findChild<QObject *>(QStringLiteral("loginHero")));
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QObject *>(QStringLiteral("loginHero")), TestSupport::kEventWaitMs);
    QCOMPARE(QQuickWindow::textRenderType(), before);

    const auto renderType = [window](const char *name) {
        QObject *item = window->findChild<QObject *>(QString::fromLatin1(name));
        return item ? item->property("renderType").toInt() : -1;
    };
    const int native = 1; // Text.NativeRendering
    QCOMPARE(renderType("loginCardTitle"), native);
    QCOMPARE(renderType("loginBrandTitle"), native);
    QObject *username = window->findChild<QObject *>(QStringLiteral("loginUsernameField"));
    QVERIFY(username);
    QCOMPARE(username->property("renderType").toInt(), native);

    LauncherController &controller = gui.controller();
    controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), false, false);
    QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), TestSupport::kEventWaitMs);
    QQuickItem *shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = window->findChild<QQuickItem *>(QStringLiteral("launcherShell"))), TestSupport::kEventWaitMs);
    const QList<QQuickItem *> items = shell->findChildren<QQuickItem *>();
    int texts = 0;
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickText"))
            continue;
        ++texts;
        QVERIFY2(item->property("renderType").toInt() != native, qPrintable(item->property("text").toString()));
    }
    QVERIFY(texts > 0);
    controller.logout();
}

// A saved session signs in while the start makes the window. The signed-in
// area it shows still draws distance fields, as after a sign-in by hand:
// native glyphs scaled with the pages lose strokes. The sign-in screen
// behind it keeps the system's glyphs.
void GuiStartTest::savedSessionShowsTheShellWithDistanceFields()
{
    {
        GuiStart gui(GuiStartOptions{});
        QVERIFY(shownWindow(gui));
        LauncherController &controller = gui.controller();
        controller.login(QStringLiteral("demo"), QStringLiteral("demo1234"), true, true);
        QTRY_VERIFY_WITH_TIMEOUT(controller.loggedIn(), 60000);
    }
    GuiStart gui(GuiStartOptions{});
    LauncherController &controller = gui.controller();
    QVERIFY(controller.loggedIn());
    QQuickWindow *window = shownWindow(gui);
    QVERIFY(window);
    const int native = 1; // Text.NativeRendering
    QObject *cardTitle = window->findChild<QObject *>(QStringLiteral("loginCardTitle"));
    QVERIFY(cardTitle);
    QCOMPARE(cardTitle->property("renderType").toInt(), native);
    QQuickItem *shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = window->findChild<QQuickItem *>(QStringLiteral("launcherShell"))), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(shell->findChild<QQuickItem *>(QStringLiteral("launcherHomePage")), 60000);
    QStringList drawnNatively;
    int texts = 0;
    for (QQuickItem *item : shell->findChildren<QQuickItem *>()) {
        if (!item->inherits("QQuickText"))
            continue;
        ++texts;
        if (item->property("renderType").toInt() == native)
            drawnNatively << item->property("text").toString();
    }
    QVERIFY(texts > 0);
    QVERIFY2(drawnNatively.isEmpty(), qPrintable(drawnNatively.join(QStringLiteral(" | "))));
    controller.logout();
}

#include "tst_guistart.moc"
