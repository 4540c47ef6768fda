#include "sandboxspawn.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

enum Step : int {
    StepDescriptors = 1,
    StepWorkingFolder,
    StepNamespaces,
    StepIdMaps,
    StepLimits,
    StepCapabilities,
    StepNoNewPrivileges,
    StepLandlock,
    StepSeccomp,
    StepExec,
};

const char *stepName(int step)
{
    switch (step) {
    case StepDescriptors: return "descriptors";
    case StepWorkingFolder: return "working folder";
    case StepNamespaces: return "user, network, mount and IPC namespaces";
    case StepIdMaps: return "user and group id maps";
    case StepLimits: return "resource limits";
    case StepCapabilities: return "dropping capabilities";
    case StepNoNewPrivileges: return "no new privileges";
    case StepLandlock: return "file system and network rules";
    case StepSeccomp: return "system call filter";
    case StepExec: return "starting the program";
    }
    return "setup";
}

[[noreturn]] void childFail(int reportFd, int step)
{
    const int report[2] = { step, errno };
    [[maybe_unused]] ssize_t n = ::write(reportFd, report, sizeof report);
    ::_exit(127);
}

bool writeWhole(const char *path, const char *data, size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return n == ssize_t(size);
}

bool setLimit(int resource, rlim_t value)
{
    const rlimit limit{ value, value };
    return ::setrlimit(resource, &limit) == 0;
}

bool dropCapabilities()
{
    const int bits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED
        | SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    if (::prctl(PR_SET_SECUREBITS, bits, 0, 0, 0) != 0)
        return false;
    for (int cap = 0; cap < 64; ++cap) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
            return false;
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The child between fork and exec: system calls only, no allocation.
[[noreturn]] void runChild(const SandboxSpec &spec, const SpawnIsolation *isolation, int reportFd,
                           const char *program, char *const *argv, char *const *envp, const char *folder)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::signal(SIGPIPE, SIG_DFL);

    if ((spec.standardInput >= 0 && ::dup2(spec.standardInput, 0) < 0)
        || (spec.standardOutput >= 0 && ::dup2(spec.standardOutput, 1) < 0)
        || (spec.standardError >= 0 && ::dup2(spec.standardError, 2) < 0))
        childFail(reportFd, StepDescriptors);
    // Everything else closes at exec, except the descriptors passed by number.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        childFail(reportFd, StepDescriptors);
    for (const int fd : spec.passedDescriptors) {
        if (::fcntl(fd, F_SETFD, 0) != 0)
            childFail(reportFd, StepDescriptors);
    }
    if (::chdir(folder) != 0)
        childFail(reportFd, StepWorkingFolder);

    if (isolation != nullptr) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC) != 0)
            childFail(reportFd, StepNamespaces);
        if (!writeWhole("/proc/self/setgroups", "deny", 4)
            || !writeWhole("/proc/self/gid_map", isolation->gidMap.constData(), size_t(isolation->gidMap.size()))
            || !writeWhole("/proc/self/uid_map", isolation->uidMap.constData(), size_t(isolation->uidMap.size())))
            childFail(reportFd, StepIdMaps);
        const SandboxLimits &l = isolation->limits;
        if (!setLimit(RLIMIT_CPU, rlim_t(l.cpuSeconds)) || !setLimit(RLIMIT_AS, rlim_t(l.memoryBytes))
            || !setLimit(RLIMIT_DATA, rlim_t(l.memoryBytes)) || !setLimit(RLIMIT_FSIZE, rlim_t(l.fileSizeBytes))
            || !setLimit(RLIMIT_NOFILE, rlim_t(l.openFiles)) || !setLimit(RLIMIT_CORE, 0))
            childFail(reportFd, StepLimits);
        if (!dropCapabilities())
            childFail(reportFd, StepCapabilities);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            childFail(reportFd, StepNoNewPrivileges);

        if (isolation->procAccess != 0) {
            // Its own /proc entry, so the program can read its id map.
            const int self = ::open("/proc/self", O_PATH | O_CLOEXEC);
            if (self < 0)
                childFail(reportFd, StepLandlock);
            landlock_path_beneath_attr rule{ isolation->procAccess, self };
            if (::syscall(SYS_landlock_add_rule, isolation->landlockRuleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
                childFail(reportFd, StepLandlock);
            ::close(self);
        }
        if (::syscall(SYS_landlock_restrict_self, isolation->landlockRuleset, 0) != 0)
            childFail(reportFd, StepLandlock);
        ::close(isolation->landlockRuleset);

        sock_fprog filter{};
        filter.len = static_cast<unsigned short>(isolation->seccompProgram.size() / sizeof(sock_filter));
        filter.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(isolation->seccompProgram.constData()));
        if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
            childFail(reportFd, StepSeccomp);
    }

    ::execve(program, argv, envp);
    childFail(reportFd, StepExec);
}

} // namespace

SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation *isolation)
{
    SandboxStart result;
    const QByteArray program = QFile::encodeName(spec.program);
    const QByteArray folder = QFile::encodeName(spec.runtimeFolder);
    std::vector<QByteArray> argStore;
    argStore.push_back(program);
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
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        result.error = QStringLiteral("fork: %1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
        return result;
    }
    if (pid == 0)
        runChild(spec, isolation, report[1], program.constData(), argv.data(), envp.data(), folder.constData());

    ::close(report[1]);
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    SandboxedProcess process(pid, pidFd);
    int failure[2] = { 0, 0 };
    ssize_t n;
    do {
        n = ::read(report[0], failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == 0) {
        // The report pipe closed at exec: the program runs.
        result.started = true;
        result.process = std::move(process);
        return result;
    }
    process.waitForExit(5000);
    if (n == ssize_t(sizeof failure))
        result.error = QStringLiteral("%1: %2 (%3)")
                           .arg(QString::fromLatin1(stepName(failure[0])),
                                QString::fromLocal8Bit(std::strerror(failure[1])))
                           .arg(failure[1]);
    else
        result.error = QStringLiteral("setup: incomplete report");
    return result;
}
