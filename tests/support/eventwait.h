#pragma once

// How long a test waits for an event it expects: a reply, a signal, a process
// ending, a page settling. On a loaded two-core machine (CI, or the suite run
// beside other work) a chain of requests, timers and threads can take many
// seconds; a passing test never waits this long, only an event that never
// comes does. Waits that must show that something does not happen wait on a
// later event that proves it instead of on a short time.
namespace TestSupport {

inline constexpr int kEventWaitMs = 60000;

} // namespace TestSupport
