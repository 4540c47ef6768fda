/*
 * Owns one child process, by its id and optionally a pidfd, until it has been reaped. waitForExit
 * collects and remembers the exit status, kill signals and then waits through it, and release, run
 * by the destructor and before a move assignment, ends a child still running. Until it is reaped,
 * the child's id cannot be reused.
 */
#include "processsandbox.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

SandboxedProcess::SandboxedProcess(pid_t pid, int pidFd)
    : m_pid(pid)
    , m_pidFd(pidFd)
{
}

SandboxedProcess::~SandboxedProcess()
{
    release();
}

SandboxedProcess::SandboxedProcess(SandboxedProcess &&other) noexcept
{
    *this = std::move(other);
}

SandboxedProcess &SandboxedProcess::operator=(SandboxedProcess &&other) noexcept
{
    if (this != &other) {
        release();
        m_pid = other.m_pid;
        m_pidFd = other.m_pidFd;
        m_exited = other.m_exited;
        m_exitCode = other.m_exitCode;
        m_signal = other.m_signal;
        // The source must forget the child, or its destructor would kill it.
        other.m_pid = -1;
        other.m_pidFd = -1;
        other.m_exited = false;
        other.m_exitCode = -1;
        other.m_signal = 0;
    }
    return *this;
}

bool SandboxedProcess::waitForExit(int timeoutMs)
{
    if (m_exited)
        return true;
    if (m_pid <= 0)
        return false;
    // The poll only passes the time; its result is ignored because waitid below decides. Without a
    // pidfd the call does not wait.
    if (timeoutMs > 0 && m_pidFd >= 0) {
        pollfd p{ m_pidFd, POLLIN, 0 };
        while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    }
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG);
    } while (rc < 0 && errno == EINTR);
    // With WNOHANG, success and a zero si_pid mean the child is still running.
    if (rc != 0 || info.si_pid == 0)
        return false;
    m_exited = true;
    // Death by signal follows the shell's convention: SIGKILL (9) gives 137.
    m_exitCode = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    m_signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
    return true;
}

void SandboxedProcess::kill(int waitMs)
{
    if (m_pid <= 0 || m_exited)
        return;
    if (m_pidFd >= 0)
        ::syscall(SYS_pidfd_send_signal, m_pidFd, SIGKILL, nullptr, 0);
    else
        ::kill(m_pid, SIGKILL);
    waitForExit(waitMs);
}

void SandboxedProcess::release()
{
    if (m_pid > 0 && !m_exited) {
        kill(5000);
        if (!m_exited) {
            // Reap it in any case so no zombie stays behind.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    m_pid = -1;
    m_pidFd = -1;
}
