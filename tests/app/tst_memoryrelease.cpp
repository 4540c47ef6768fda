#include "app/memoryrelease.h"
#include "tests/support/eventwait.h"

#include <QByteArray>
#include <QFileInfo>
#include <QJSEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

class MemoryReleaseTest : public QObject
{
    Q_OBJECT

private slots:
    void requestsWithinTheSettleTimeReleaseOnce();
    void laterRequestReleasesAgain();
    void scriptGarbageIsCollected();
    void allocatorStepComesAfterCollectedObjectsAreDeleted();
    void hiddenWindowsGiveUpTheirSceneGraph();
    void programFilePagesGoBackToTheSystem();
};

namespace {

#if defined(Q_OS_LINUX)
// Resident kibibytes of the mapping that starts at address, as the system
// counts them for this process.
qint64 residentKiB(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray start = QByteArray::number(quintptr(address), 16);
    bool inMapping = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        if (dash > 0 && line.indexOf(' ') > dash) {
            const QByteArray first = line.left(dash);
            bool hex = false;
            first.toULongLong(&hex, 16);
            if (hex)
                inMapping = first == start;
        }
        if (inMapping && line.startsWith("Rss:"))
            return line.mid(4).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}
#endif

} // namespace

void MemoryReleaseTest::requestsWithinTheSettleTimeReleaseOnce()
{
    MemoryRelease release;
    int steps = 0;
    release.setAllocatorStep([&steps] { ++steps; });
    release.setSettleTime(100);
    for (int i = 0; i < 5; ++i)
        release.request();
    QVERIFY(release.pending());
    QCOMPARE(steps, 0);
    QTRY_COMPARE_WITH_TIMEOUT(steps, 1, TestSupport::kEventWaitMs);
    // Nothing more is waiting to run: five requests, one step.
    QVERIFY(!release.pending());
    QCOMPARE(steps, 1);
}

void MemoryReleaseTest::laterRequestReleasesAgain()
{
    MemoryRelease release;
    int steps = 0;
    release.setAllocatorStep([&steps] { ++steps; });
    release.setSettleTime(50);
    release.request();
    QTRY_COMPARE_WITH_TIMEOUT(steps, 1, TestSupport::kEventWaitMs);
    release.request();
    QTRY_COMPARE_WITH_TIMEOUT(steps, 2, TestSupport::kEventWaitMs);
}

void MemoryReleaseTest::scriptGarbageIsCollected()
{
    QJSEngine engine;
    auto *held = new QObject;
    QSignalSpy destroyed(held, &QObject::destroyed);
    {
        // Owned by the script engine and unreachable once the call returns.
        QJSValue wrapped = engine.newQObject(held);
        QCOMPARE(QJSEngine::objectOwnership(held), QJSEngine::JavaScriptOwnership);
    }
    MemoryRelease release;
    release.setEngine(&engine);
    release.setSettleTime(10);
    bool allocatorRan = false;
    release.setAllocatorStep([&allocatorRan] { allocatorRan = true; });
    release.request();
    QTRY_VERIFY_WITH_TIMEOUT(allocatorRan, TestSupport::kEventWaitMs);
    // Deletion of collected objects is deferred to the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, TestSupport::kEventWaitMs);
}

void MemoryReleaseTest::allocatorStepComesAfterCollectedObjectsAreDeleted()
{
    QJSEngine engine;
    auto *held = new QObject;
    bool deleted = false;
    connect(held, &QObject::destroyed, this, [&deleted] { deleted = true; });
    {
        QJSValue wrapped = engine.newQObject(held);
    }
    MemoryRelease release;
    release.setEngine(&engine);
    release.setSettleTime(10);
    // Pages handed back before the collected objects are freed would miss them.
    bool ran = false;
    bool deletedBefore = false;
    release.setAllocatorStep([&] {
        ran = true;
        deletedBefore = deleted;
    });
    release.request();
    QTRY_VERIFY_WITH_TIMEOUT(ran, TestSupport::kEventWaitMs);
    QVERIFY(deletedBefore);
}

void MemoryReleaseTest::hiddenWindowsGiveUpTheirSceneGraph()
{
    // The launcher's window, a window of a dialog that is open, and one of a
    // dialog that was closed but lives on with its page.
    QQuickWindow main;
    QQuickWindow open;
    QQuickWindow closed;
    for (QQuickWindow *window : {&main, &open, &closed}) {
        window->resize(160, 120);
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, TestSupport::kEventWaitMs);
    }
    if (main.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        QSKIP("The software renderer holds no graphics context to give up (no X server here)");
    closed.hide();
    QSignalSpy mainLost(&main, &QQuickWindow::sceneGraphInvalidated);
    QSignalSpy openLost(&open, &QQuickWindow::sceneGraphInvalidated);
    QSignalSpy closedLost(&closed, &QQuickWindow::sceneGraphInvalidated);

    MemoryRelease release;
    release.setWindow(&main);
    release.setSettleTime(10);
    bool ran = false;
    release.setAllocatorStep([&ran] { ran = true; });
    release.request();
    QTRY_VERIFY_WITH_TIMEOUT(ran, TestSupport::kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(closedLost.count(), 1, TestSupport::kEventWaitMs);
    QCOMPARE(mainLost.count(), 0);
    QCOMPARE(openLost.count(), 0);

    // Opened again, the dialog's window draws as before.
    QSignalSpy drawnAgain(&closed, &QQuickWindow::frameSwapped);
    closed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&closed));
    QTRY_VERIFY_WITH_TIMEOUT(drawnAgain.count() > 0, TestSupport::kEventWaitMs);
}

void MemoryReleaseTest::programFilePagesGoBackToTheSystem()
{
#if !defined(Q_OS_LINUX)
    QSKIP("Pages are handed back through the Linux memory interface");
#else
    // A file as the program's is: on disk, mapped read-only and private, and
    // read through once.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name with spaces and letters outside ASCII, as an install folder may have.
    const QString path = dir.filePath(QStringLiteral("程序  program"));
    const qsizetype pageBytes = sysconf(_SC_PAGESIZE);
    QByteArray content(64 * pageBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char('a' + (i * 7 + i / pageBytes) % 26);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        QVERIFY(file.flush());
        QCOMPARE(fsync(file.handle()), 0);
    }
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(descriptor >= 0);
    void *mapped = mmap(nullptr, size_t(content.size()), PROT_READ, MAP_PRIVATE, descriptor, 0);
    // A second mapping as the loader leaves a relocated part: written once,
    // then read-only; its page is the process's own, not the file's.
    void *relocated = mmap(nullptr, size_t(pageBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    QVERIFY(mapped != MAP_FAILED);
    QVERIFY(relocated != MAP_FAILED);
    if (madvise(mapped, size_t(pageBytes), MADV_PAGEOUT) != 0 && errno == EINVAL)
        QSKIP("This kernel cannot be asked to page out");
    static_cast<char *>(relocated)[0] = '!';
    QCOMPARE(mprotect(relocated, size_t(pageBytes), PROT_READ), 0);
    const auto *bytes = static_cast<const char *>(mapped);
    QCOMPARE(QByteArray::fromRawData(bytes, content.size()), content);
    QCOMPARE(residentKiB(mapped), content.size() / 1024);

    MemoryRelease release;
    release.setProgramFile(QFileInfo(path).canonicalFilePath());
    release.setSettleTime(10);
    bool ran = false;
    release.setAllocatorStep([&ran] { ran = true; });
    release.request();
    QTRY_VERIFY_WITH_TIMEOUT(ran && !release.pending(), TestSupport::kEventWaitMs);
    QCOMPARE(residentKiB(mapped), 0);

    // The written page stays where it is.
    QCOMPARE(residentKiB(relocated), pageBytes / 1024);
    QCOMPARE(static_cast<const char *>(relocated)[0], '!');

    // Read again, the pages hold the file as it is.
    QCOMPARE(QByteArray::fromRawData(bytes, content.size()), content);
    munmap(relocated, size_t(pageBytes));
    munmap(mapped, size_t(content.size()));
#endif
}

QTEST_MAIN(MemoryReleaseTest)
#include "tst_memoryrelease.moc"
