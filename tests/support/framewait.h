#pragma once

#include "tests/support/eventwait.h"

#include <QQuickWindow>
#include <QTest>

namespace TestSupport {

// Asks the window for new frames and waits until it has drawn this many:
// whatever changed before the call is on screen then, however long a loaded
// machine takes to draw.
inline bool waitForFrames(QQuickWindow *window, int frames = 2)
{
    int swapped = 0;
    const QMetaObject::Connection counter = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (++swapped < frames)
            window->update();
    });
    window->update();
    const bool drawn = QTest::qWaitFor([&] { return swapped >= frames; }, kEventWaitMs);
    QObject::disconnect(counter);
    return drawn;
}

} // namespace TestSupport
