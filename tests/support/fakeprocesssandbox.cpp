/*
 * Starts a program as a plain child process, with no isolation, and keeps a list of the specs it
 * was asked to run. The parent prepares the argument and environment arrays, forks, and the child
 * wires up its descriptors and folder before exec. A close-on-exec pipe carries the outcome back:
 * end of file means the program is running, an errno means a step before it failed. A stored
 * refusal ends the call before anything is forked, yet the request is still recorded.
 */
#include "fakeprocesssandbox.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace {

// The child between fork and exec: system calls only. Writes its errno to
// reportFd on failure; the pipe closes unwritten at exec.
[[noreturn]] void runUnisolatedChild(const SandboxSpec &spec, int reportFd, const char *program,
                                     char *const *argv, char *const *envp, const char *folder)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    // Descriptors from 3 up are marked close-on-exec rather than closed, so reportFd stays usable
    // if a later step fails.
    bool ok = (spec.standardInput < 0 || ::dup2(spec.standardInput, 0) >= 0)
        && (spec.standardOutput < 0 || ::dup2(spec.standardOutput, 1) >= 0)
        && (spec.standardError < 0 || ::dup2(spec.standardError, 2) >= 0)
        && ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0;
    // Must follow close_range, which has just set the flag this clears.
    for (const int fd : spec.passedDescriptors)
        ok = ok && ::fcntl(fd, F_SETFD, 0) == 0;
    if (ok && ::chdir(folder) == 0)
        ::execve(program, argv, envp);
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

SandboxStart FakeProcessSandbox::start(const SandboxSpec &spec)
{
    m_requests.append(spec);
    SandboxStart result;
    if (!m_refusal.isEmpty()) {
        result.error = m_refusal;
        return result;
    }
    const QByteArray program = QFile::encodeName(spec.program);
    const QByteArray folder = QFile::encodeName(spec.runtimeFolder);
    // These stores own the bytes that argv and envp point into. All of it is built before the
    // fork, since the child must not allocate.
    std::vector<QByteArray> argStore{ program };
    for (const QString &argument : spec.arguments)
        argStore.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const auto &[name, value] : spec.environment)
        envStore.push_back(name + '=' + value);
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    if (pid == 0)
        runUnisolatedChild(spec, report[1], program.constData(), argv.data(), envp.data(), folder.constData());
    ::close(report[1]);
    SandboxedProcess process(pid, int(::syscall(SYS_pidfd_open, pid, 0)));
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == 0) {
        result.started = true;
        result.process = std::move(process);
        return result;
    }
    // The child has sent its errno and is leaving with 127, so it is waited for before the error
    // is returned.
    process.waitForExit(5000);
    result.error = QStringLiteral("starting the program: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    return result;
}
