#include "updater/processwait.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace updater {
namespace {

using Clock = std::chrono::steady_clock;

// A zombie still answers kill(); its state letter in /proc tells it apart.
bool isZombie(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}

// Fallback for kernels without pidfd: poll for the process every 50 ms.
WaitOutcome pollForExit(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return WaitOutcome::Ended;
        if (isZombie(pid))
            return WaitOutcome::Ended;
        if (Clock::now() >= deadline)
            return WaitOutcome::StillRunning;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

WaitOutcome waitForProcessExit(quint32 processId, std::chrono::milliseconds timeout)
{
    // Ids beyond the positive range cannot name a process here; passing them on
    // would address process groups or every process instead.
    if (processId == 0 || processId > quint32(INT_MAX))
        return WaitOutcome::Ended;
    const pid_t pid = pid_t(processId);
    const Clock::time_point deadline = Clock::now() + timeout;

#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        WaitOutcome outcome = WaitOutcome::StillRunning;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry{int(fd), POLLIN, 0};
            const int ready = ::poll(&entry, 1, int(std::max<long long>(0, left.count())));
            if (ready > 0) {
                outcome = WaitOutcome::Ended;
                break;
            }
            if (ready == 0)
                break;
            if (errno != EINTR) {
                outcome = WaitOutcome::CannotWatch;
                break;
            }
        }
        ::close(int(fd));
        return outcome;
    }
    if (errno == ESRCH)
        return WaitOutcome::Ended;
#endif
    return pollForExit(pid, deadline);
}

} // namespace updater
