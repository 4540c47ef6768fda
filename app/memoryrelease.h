#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QJSEngine;
class QQuickWindow;

// Gives memory back to the system once the interface has settled after a
// large change (a page shown, a sign-in or sign-out, the window sent to the
// background): the script engine's garbage is collected and the window's
// scene graph drops the caches it can rebuild (glyphs, pipelines, shaders),
// and hidden windows (a closed dialog's) give up their graphics altogether;
// once the objects that freed are deleted and the render thread has let go,
// the engine forgets the types nothing uses any more, the allocator returns
// its free pages and the program file's read-only pages go back to the system.
// Requests that come while one waits run with it.
//
// Apart from those, once the window has drawn no frame for a second,
// a software rasteriser's hold on the last frame's work is let go and the
// allocator returns what that freed.
class MemoryRelease : public QObject
{
    Q_OBJECT

public:
    explicit MemoryRelease(QObject *parent = nullptr);

    void setSettleTime(int milliseconds);
    // How long the window draws nothing before its renderer lets go.
    void setStillTime(int milliseconds);
    void setEngine(QJSEngine *engine);
    void setWindow(QQuickWindow *window);
    // Replaces the allocator step; tests count the releases through it.
    void setAllocatorStep(std::function<void()> step);
    // The file whose read-only pages go back: the program's own unless set.
    void setProgramFile(const QString &path);
    bool pending() const;

public slots:
    void request();
    // A 3D view was closed: the release that follows also has the renderer
    // let go of the work the view's passes left behind.
    void requestAfterSceneView();

private:
    void release();
    void trim();
    void releaseAfterLastFrame();

    QTimer m_settle;
    QTimer m_afterRelease;
    QTimer m_still;
    QTimer m_afterStill;
    QMetaObject::Connection m_frames;
    QPointer<QJSEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::function<void()> m_allocatorStep;
    QString m_programFile;
    QMetaObject::Connection m_scenesPending;
    bool m_sceneViewClosed = false;
};
