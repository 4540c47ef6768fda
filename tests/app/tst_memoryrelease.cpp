#include "app/memoryrelease.h"
#include "tests/support/eventwait.h"

#include <QJSEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

class MemoryReleaseTest : public QObject
{
    Q_OBJECT

private slots:
    void requestsWithinTheSettleTimeReleaseOnce();
    void laterRequestReleasesAgain();
    void scriptGarbageIsCollected();
    void allocatorStepComesAfterCollectedObjectsAreDeleted();
    void hiddenWindowsGiveUpTheirSceneGraph();
};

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

QTEST_MAIN(MemoryReleaseTest)
#include "tst_memoryrelease.moc"
