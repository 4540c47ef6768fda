#include "app/memoryrelease.h"

#include "app/rasterizerscenes.h"

#include <QFile>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

void returnFreeHeapPages()
{
#if defined(__GLIBC__)
    // glibc keeps freed pages of its arenas for reuse; a closed page's or a
    // finished sign-in's garbage would otherwise stay resident.
    malloc_trim(0);
#endif
}

// A program file's read-only data (the interface's compiled code and its
// resources) stays resident once read, though a page that was left never
// reads its part again; the system takes it back and reads it anew should a
// page need it. Only read-only private mappings whose pages are all plain
// copies of the file are asked: the relocated part (read-only once the loader
// fixed it up) holds pages of its own, which would go to swap instead.
void returnFilePages(const QString &path)
{
#if defined(Q_OS_LINUX) && defined(MADV_PAGEOUT)
    const QByteArray file = QFile::encodeName(path);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (file.isEmpty() || !smaps.open(QIODevice::ReadOnly))
        return;
    quintptr start = 0;
    quintptr end = 0;
    bool candidate = false;
    // A mapping's line: start-end perms offset device inode, then the path as
    // it is (spaces and all) after the spaces that align it; its fields follow
    // on lines of their own, "Anonymous:" among them.
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (candidate && line.startsWith("Anonymous:")) {
            if (line.mid(10).trimmed().startsWith("0 ") && end > start)
                madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT);
            candidate = false;
            continue;
        }
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash <= 0 || space < dash)
            continue;
        bool startOk = false;
        bool endOk = false;
        const quintptr first = line.left(dash).toULongLong(&startOk, 16);
        const quintptr last = line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
        if (!startOk || !endOk)
            continue;
        QList<QByteArray> fields;
        qsizetype at = 0;
        while (fields.size() < 5 && at < line.size()) {
            while (at < line.size() && line.at(at) == ' ')
                ++at;
            const qsizetype next = line.indexOf(' ', at);
            fields.append(line.mid(at, next < 0 ? -1 : next - at));
            at = next < 0 ? line.size() : next;
        }
        while (at < line.size() && line.at(at) == ' ')
            ++at;
        candidate = fields.size() == 5 && fields.at(1) == "r--p" && line.mid(at) == file;
        start = first;
        end = last;
    }
#else
    Q_UNUSED(path);
#endif
}

// A hidden window of its own (a dialog shown in a window of its own keeps it
// while the dialog lives) holds a render thread, a graphics context and a
// scene graph that nothing shows: they go, and come back when it is shown.
void releaseHiddenWindows(const QQuickWindow *main)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || quick == main || quick->isVisible())
            continue;
        quick->setPersistentGraphics(false);
        quick->setPersistentSceneGraph(false);
        quick->releaseResources();
    }
}

} // namespace

MemoryRelease::MemoryRelease(QObject *parent)
    : QObject(parent)
    , m_allocatorStep(returnFreeHeapPages)
    , m_programFile(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(2000);
    connect(&m_settle, &QTimer::timeout, this, &MemoryRelease::release);
    m_afterRelease.setSingleShot(true);
    m_afterRelease.setInterval(300);
    connect(&m_afterRelease, &QTimer::timeout, this, &MemoryRelease::trim);
    m_still.setSingleShot(true);
    // Shorter than the settle time: it costs a pass or two on the render
    // thread, and a page that has finished its entrance holds still.
    m_still.setInterval(1000);
    connect(&m_still, &QTimer::timeout, this, &MemoryRelease::releaseAfterLastFrame);
    m_afterStill.setSingleShot(true);
    m_afterStill.setInterval(300);
    connect(&m_afterStill, &QTimer::timeout, this, returnFreeHeapPages);
}

void MemoryRelease::setSettleTime(int milliseconds)
{
    m_settle.setInterval(milliseconds);
}

void MemoryRelease::setStillTime(int milliseconds)
{
    m_still.setInterval(milliseconds);
}

void MemoryRelease::setEngine(QJSEngine *engine)
{
    m_engine = engine;
}

void MemoryRelease::setWindow(QQuickWindow *window)
{
    QObject::disconnect(m_frames);
    m_still.stop();
    m_window = window;
    if (!window)
        return;
    // From the render thread; restarting a timer is all a frame costs here.
    m_frames = connect(window, &QQuickWindow::frameSwapped, this, [this] {
        if (m_window && RasterizerScenes::holdsFinishedScenes(m_window->rhi()))
            m_still.start();
    });
}

void MemoryRelease::setProgramFile(const QString &path)
{
    m_programFile = path;
}

void MemoryRelease::setAllocatorStep(std::function<void()> step)
{
    m_allocatorStep = std::move(step);
}

bool MemoryRelease::pending() const
{
    return m_settle.isActive() || m_afterRelease.isActive();
}

void MemoryRelease::request()
{
    // Not restarted: a stream of requests still gets a release after the
    // settle time, and at most one per settle time.
    if (!m_settle.isActive())
        m_settle.start();
}

void MemoryRelease::requestAfterSceneView()
{
    m_sceneViewClosed = true;
    request();
}

void MemoryRelease::release()
{
    if (m_engine)
        m_engine->collectGarbage();
    if (m_window) {
        m_window->releaseResources();
        // Only after a 3D view: each run may leave the renderer a few more
        // empty slots, which a 2D page's single pass never needed.
        if (m_sceneViewClosed) {
            QObject::disconnect(m_scenesPending);
            m_scenesPending = RasterizerScenes::releaseFinishedScenes(m_window);
        }
    }
    m_sceneViewClosed = false;
    releaseHiddenWindows(m_window);
    // Collected objects are deleted from the event loop, and the render
    // thread frees what the window gave up on its own turn.
    m_afterRelease.start();
}

void MemoryRelease::releaseAfterLastFrame()
{
    if (!m_window)
        return;
    RasterizerScenes::releaseIdleScenes(m_window);
    // The render thread runs the passes between frames; what the scenes held
    // is free by then.
    m_afterStill.start();
}

void MemoryRelease::trim()
{
    if (auto *engine = qobject_cast<QQmlEngine *>(m_engine.data()))
        engine->trimComponentCache();
    if (m_allocatorStep)
        m_allocatorStep();
    returnFilePages(m_programFile);
}
