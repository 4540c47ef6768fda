#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QJSEngine;

// Gives memory back to the system once the interface has settled after a
// large change (a page shown, a sign-in or sign-out, the window sent to the
// background): the script engine's garbage is collected, then the allocator
// returns its free pages. Requests that come while one waits run with it.
class MemoryRelease : public QObject
{
    Q_OBJECT

public:
    explicit MemoryRelease(QObject *parent = nullptr);

    void setSettleTime(int milliseconds);
    void setEngine(QJSEngine *engine);
    // Replaces the allocator step; tests count the releases through it.
    void setAllocatorStep(std::function<void()> step);
    bool pending() const;

public slots:
    void request();

private:
    void release();

    QTimer m_settle;
    QPointer<QJSEngine> m_engine;
    std::function<void()> m_allocatorStep;
};
