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
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <type_traits>
#include <vector>

// The child between clone and exec runs on memory it shares with the parent,
// so no instrumentation may act on it.
#define TARSENN_SPAWN_CHILD __attribute__((no_sanitize("address", "undefined")))

namespace {

enum SpawnStep : int {
    StepDescriptors = 1,
    StepWorkingFolder,
    StepNamespaces,
    StepIdMaps,
    StepPrivateProc,
    StepLimits,
    StepCapabilities,
    StepNoNewPrivileges,
    StepLandlock,
    StepSeccomp,
    StepExec,
};

const char *spawnStepName(int step)
{
    switch (step) {
    case StepDescriptors: return "descriptors";
    case StepWorkingFolder: return "working folder";
    case StepNamespaces: return "user, PID, network, mount and IPC namespaces";
    case StepIdMaps: return "user and group id maps";
    case StepPrivateProc: return "private /proc";
    case StepLimits: return "resource limits";
    case StepCapabilities: return "dropping capabilities";
    case StepNoNewPrivileges: return "no new privileges";
    case StepLandlock: return "file system and network rules";
    case StepSeccomp: return "system call filter";
    case StepExec: return "starting the program";
    }
    return "setup";
}

QString spawnErrnoText(int error)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

[[noreturn]] TARSENN_SPAWN_CHILD void failIsolatedChild(int reportFd, int step)
{
    const int report[2] = { step, errno };
    [[maybe_unused]] ssize_t n = ::write(reportFd, report, sizeof report);
    ::_exit(127);
}

constexpr unsigned long SandboxNamespaces = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC;

// Like fork, but the child starts as the first process of new namespaces.
// A raw clone rather than fork plus unshare: unshare cannot move the caller
// itself into a new PID namespace, only its later children. The parent gets
// a pidfd for the child at the same moment, so no id reuse can intervene.
pid_t cloneIntoNamespaces(int *pidFd)
{
    constexpr unsigned long flags = SandboxNamespaces | CLONE_PIDFD | SIGCHLD;
    return pid_t(::syscall(SYS_clone, flags, nullptr, pidFd, nullptr, nullptr));
}

TARSENN_SPAWN_CHILD bool writeProcFile(const char *path, const char *data, size_t size)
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

// In the cloned child: map its ids, and cover /proc with an instance of the
// new PID namespace, where no process outside has an entry. Returns the step
// that failed, or 0.
TARSENN_SPAWN_CHILD int enterNamespaces(const QByteArray &uidMap, const QByteArray &gidMap)
{
    if (!writeProcFile("/proc/self/setgroups", "deny", 4)
        || !writeProcFile("/proc/self/gid_map", gidMap.constData(), size_t(gidMap.size()))
        || !writeProcFile("/proc/self/uid_map", uidMap.constData(), size_t(uidMap.size())))
        return StepIdMaps;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return StepPrivateProc;
    // Only the process folders; kernels before 5.8 know no subset.
    constexpr unsigned long procFlags = MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY;
    if (::mount("proc", "/proc", "proc", procFlags, "subset=pid") != 0
        && (errno != EINVAL || ::mount("proc", "/proc", "proc", procFlags, nullptr) != 0))
        return StepPrivateProc;
    return 0;
}

TARSENN_SPAWN_CHILD bool setHardLimit(int resource, rlim_t value)
{
    const rlimit limit{ value, value };
    return ::setrlimit(resource, &limit) == 0;
}

TARSENN_SPAWN_CHILD bool dropAllCapabilities()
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

// The child between clone and exec: system calls only, no allocation. It
// starts with every signal blocked; no handler of the parent may run in it,
// since it shares the parent's memory, so each handled signal goes back to
// its default before any is let through.
[[noreturn]] TARSENN_SPAWN_CHILD void runIsolatedChild(const SandboxSpec &spec, const SpawnIsolation &isolation,
                                                       int reportFd, const char *program, char *const *argv,
                                                       char *const *envp, const char *folder)
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action{};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL) {
            action = {};
            action.sa_handler = SIG_DFL;
            ::sigaction(signal, &action, nullptr);
        }
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if ((spec.standardInput >= 0 && ::dup2(spec.standardInput, 0) < 0)
        || (spec.standardOutput >= 0 && ::dup2(spec.standardOutput, 1) < 0)
        || (spec.standardError >= 0 && ::dup2(spec.standardError, 2) < 0))
        failIsolatedChild(reportFd, StepDescriptors);
    // Everything else closes at exec, except the descriptors passed by number.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        failIsolatedChild(reportFd, StepDescriptors);
    for (const int fd : spec.passedDescriptors) {
        if (::fcntl(fd, F_SETFD, 0) != 0)
            failIsolatedChild(reportFd, StepDescriptors);
    }
    if (::chdir(folder) != 0)
        failIsolatedChild(reportFd, StepWorkingFolder);

    if (const int step = enterNamespaces(isolation.uidMap, isolation.gidMap))
        failIsolatedChild(reportFd, step);
    const SandboxLimits &l = isolation.limits;
    if (!setHardLimit(RLIMIT_CPU, rlim_t(l.cpuSeconds)) || !setHardLimit(RLIMIT_AS, rlim_t(l.memoryBytes))
        || !setHardLimit(RLIMIT_DATA, rlim_t(l.memoryBytes)) || !setHardLimit(RLIMIT_FSIZE, rlim_t(l.fileSizeBytes))
        || !setHardLimit(RLIMIT_NOFILE, rlim_t(l.openFiles)) || !setHardLimit(RLIMIT_CORE, 0))
        failIsolatedChild(reportFd, StepLimits);
    if (!dropAllCapabilities())
        failIsolatedChild(reportFd, StepCapabilities);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        failIsolatedChild(reportFd, StepNoNewPrivileges);

    if (isolation.procAccess != 0) {
        // Its own entry of the private /proc, so the program can read its id map.
        const int self = ::open("/proc/self", O_PATH | O_CLOEXEC);
        if (self < 0)
            failIsolatedChild(reportFd, StepLandlock);
        landlock_path_beneath_attr rule{ isolation.procAccess, self };
        if (::syscall(SYS_landlock_add_rule, isolation.landlockRuleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            failIsolatedChild(reportFd, StepLandlock);
        ::close(self);
    }
    if (::syscall(SYS_landlock_restrict_self, isolation.landlockRuleset, 0) != 0)
        failIsolatedChild(reportFd, StepLandlock);
    ::close(isolation.landlockRuleset);

    sock_fprog filter{};
    filter.len = static_cast<unsigned short>(isolation.seccompProgram.size() / sizeof(sock_filter));
    filter.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(isolation.seccompProgram.constData()));
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
        failIsolatedChild(reportFd, StepSeccomp);

    ::execve(program, argv, envp);
    failIsolatedChild(reportFd, StepExec);
}

// Starts child() as the first process of new namespaces, on a stack of its
// own but in this process's memory, and returns once it has called exec or
// ended (CLONE_VFORK). Copying this process's page tables, and tearing the
// copy down again at exec, cost more than the rest of the isolation on a
// large launcher. Every signal is blocked in this thread meanwhile, so the
// child starts with them blocked. -1 with errno when the clone failed.
template <typename Child>
pid_t cloneSharingMemory(Child &&child, int *pidFd)
{
    constexpr size_t StackSize = 256 * 1024;
    void *stack = ::mmap(nullptr, StackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    constexpr int flags = int(SandboxNamespaces) | CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD;
    const pid_t pid = ::clone(
        [](void *entry) TARSENN_SPAWN_CHILD -> int {
            (*static_cast<std::remove_reference_t<Child> *>(entry))();
            return 127;
        },
        static_cast<char *>(stack) + StackSize, flags, &child, pidFd);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::munmap(stack, StackSize);
    errno = error;
    return pid;
}

// Reads the child's report: nothing (the pipe closed at exec or at a clean
// exit) means every step succeeded.
QString readSpawnReport(int reportFd)
{
    int failure[2] = { 0, 0 };
    ssize_t n;
    do {
        n = ::read(reportFd, failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return {};
    if (n == ssize_t(sizeof failure))
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(failure[0])), spawnErrnoText(failure[1]));
    return QStringLiteral("setup: incomplete report");
}

} // namespace

SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation &isolation)
{
    SandboxStart result;
    if (isolation.landlockRuleset < 0 || isolation.seccompProgram.isEmpty() || isolation.uidMap.isEmpty()
        || isolation.gidMap.isEmpty()) {
        result.error = QStringLiteral("setup: incomplete isolation");
        return result;
    }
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
        result.error = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
        return result;
    }
    int pidFd = -1;
    const pid_t pid = cloneSharingMemory(
        [&]() TARSENN_SPAWN_CHILD {
            runIsolatedChild(spec, isolation, report[1], program.constData(), argv.data(), envp.data(),
                             folder.constData());
        },
        &pidFd);
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepNamespaces)),
                                                    spawnErrnoText(error));
        return result;
    }

    ::close(report[1]);
    SandboxedProcess process(pid, pidFd);
    result.error = readSpawnReport(report[0]);
    ::close(report[0]);
    if (result.error.isEmpty()) {
        result.started = true;
        result.process = std::move(process);
        return result;
    }
    process.waitForExit(5000);
    return result;
}

bool canBuildSandboxNamespaces(const QByteArray &uidMap, const QByteArray &gidMap, QString *reason)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (reason)
            *reason = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
        return false;
    }
    int pidFd = -1;
    const pid_t pid = cloneIntoNamespaces(&pidFd);
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepNamespaces)),
                                                   spawnErrnoText(error));
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (const int step = enterNamespaces(uidMap, gidMap))
            failIsolatedChild(report[1], step);
        ::_exit(0);
    }
    ::close(report[1]);
    SandboxedProcess process(pid, pidFd);
    const QString error = readSpawnReport(report[0]);
    ::close(report[0]);
    process.waitForExit(5000);
    if (!error.isEmpty()) {
        if (reason)
            *reason = error;
        return false;
    }
    if (!process.hasExited() || process.exitCode() != 0) {
        if (reason)
            *reason = QStringLiteral("setup: the namespace check did not finish");
        return false;
    }
    return true;
}
