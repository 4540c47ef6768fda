#pragma once

#include <QtGlobal>

#include <chrono>

namespace updater {

enum class WaitOutcome {
    Ended,        // the process has ended, or no such process exists
    StillRunning, // the time-out passed first
    CannotWatch,  // the process exists but cannot be watched
};

// Waits until the process with this id has ended, at most `timeout`. A process
// that has ended but not yet been reaped by its parent counts as ended.
WaitOutcome waitForProcessExit(quint32 processId, std::chrono::milliseconds timeout);

} // namespace updater
