#pragma once

#include "tests/support/eventwait.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace TestSupport {

// Asks the window for new frames and waits until it has drawn this many:
// whatever changed before the call is on screen then, however long a loaded
// machine takes to draw.
inline bool waitForFrames(QQuickWindow *window, int frames = 2)
{
    // The render thread reports each frame by a queued call, and a call
    // queued before the disconnect below still runs after this returns:
    // the count lives as long as the last such call, not on this stack.
    const auto swapped = std::make_shared<int>(0);
    const QPointer<QQuickWindow> target(window);
    const QMetaObject::Connection counter =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [swapped, target, frames] {
            if (++*swapped < frames && target)
                target->update();
        });
    window->update();
    const bool drawn = QTest::qWaitFor([&] { return *swapped >= frames; }, kEventWaitMs);
    QObject::disconnect(counter);
    return drawn;
}

} // namespace TestSupport
