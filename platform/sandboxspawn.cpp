#include "sandboxspawn.h"

#include <QFile>
#include <QSet>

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
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

enum SpawnStep : int {
    StepDescriptors = 1,
    StepWorkingFolder,
    StepNamespaces,
    StepIdMaps,
    StepPrivateProc,
    StepView,
    StepSession,
    StepIds,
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
    case StepView: return "file system view";
    case StepSession: return "own session";
    case StepIds: return "user and group ids";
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

// The folder the new root is first mounted on; pivot_root moves it away
// again, so what it covered stays reachable below the old root.
constexpr char ViewBase[] = "/tmp";
constexpr char OldRoot[] = "/.oldroot";
constexpr char ViewTmpfsOptions[] = "mode=0755,size=64k,nr_inodes=64";
constexpr int MaxViewSources = 16;

// One system call's worth of building the view, prepared by the launcher.
struct ViewStep
{
    enum Op { MakeFolder, MakeFile, MakeLink, Bind } op;
    const char *path;
    const char *linkText; // MakeLink
    int source = -1;      // Bind: index into the plan's sources
};

struct ViewPlan
{
    std::vector<QByteArray> store;
    std::vector<const char *> sources; // host paths, opened before the root is swapped
    std::vector<ViewStep> steps;
};

ViewPlan planView(const QList<SandboxViewEntry> &view)
{
    ViewPlan plan;
    QSet<QByteArray> made;
    struct Pending
    {
        ViewStep::Op op;
        qsizetype path;
        qsizetype other = -1;
        int source = -1;
    };
    std::vector<Pending> pending;
    std::vector<qsizetype> sources;
    const auto keep = [&plan](const QByteArray &text) {
        plan.store.push_back(text);
        return qsizetype(plan.store.size() - 1);
    };
    const auto makeParents = [&](const QByteArray &path) {
        for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
            const QByteArray parent = path.left(slash);
            if (!made.contains(parent)) {
                made.insert(parent);
                pending.push_back({ ViewStep::MakeFolder, keep(parent) });
            }
        }
    };
    for (const SandboxViewEntry &entry : view) {
        makeParents(entry.path);
        made.insert(entry.path);
        const qsizetype path = keep(entry.path);
        switch (entry.kind) {
        case SandboxViewEntry::Kind::Folder:
        case SandboxViewEntry::Kind::File:
            sources.push_back(keep(entry.source));
            pending.push_back({ entry.kind == SandboxViewEntry::Kind::Folder ? ViewStep::MakeFolder : ViewStep::MakeFile,
                                path });
            pending.push_back({ ViewStep::Bind, path, -1, int(sources.size() - 1) });
            break;
        case SandboxViewEntry::Kind::Link:
            pending.push_back({ ViewStep::MakeLink, path, keep(entry.source) });
            break;
        }
    }
    if (!made.contains("/proc"))
        pending.push_back({ ViewStep::MakeFolder, keep("/proc") });
    // Pointers only once the store no longer grows.
    for (const qsizetype source : sources)
        plan.sources.push_back(plan.store[std::size_t(source)].constData());
    for (const Pending &p : pending)
        plan.steps.push_back({ p.op, plan.store[std::size_t(p.path)].constData(),
                               p.other < 0 ? nullptr : plan.store[std::size_t(p.other)].constData(), p.source });
    return plan;
}

[[noreturn]] void failIsolatedChild(int reportFd, int step)
{
    const int report[2] = { step, errno };
    [[maybe_unused]] ssize_t n = ::write(reportFd, report, sizeof report);
    ::_exit(127);
}

// Like fork, but the child starts as the first process of new namespaces.
// A raw clone rather than fork plus unshare: unshare cannot move the caller
// itself into a new PID namespace, only its later children. The parent gets
// a pidfd for the child at the same moment, so no id reuse can intervene.
pid_t cloneIntoNamespaces(int *pidFd)
{
    constexpr unsigned long flags =
        CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC | CLONE_PIDFD | SIGCHLD;
    return pid_t(::syscall(SYS_clone, flags, nullptr, pidFd, nullptr, nullptr));
}

bool writeProcFile(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, data.constData(), size_t(data.size()));
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return n == ssize_t(data.size());
}

// The launcher writes the child's id maps: only it may map ids other than
// its own (a launcher running as root maps none of its own).
bool writeIdMaps(pid_t pid, const SpawnIsolation &isolation)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + '/';
    // Without the right to set ids outside, groups may only be mapped once
    // the child can no longer drop its supplementary groups.
    const bool unprivileged = isolation.switchGid == gid_t(-1);
    return (!unprivileged || writeProcFile(folder + "setgroups", "deny"))
        && writeProcFile(folder + "gid_map", isolation.gidMap) && writeProcFile(folder + "uid_map", isolation.uidMap);
}

// Descriptors the launcher keeps for talking to the child get numbers above
// `floor`, clear of the numbers the child puts things at.
bool raiseAbove(int &fd, int floor)
{
    if (fd > floor)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, floor + 1);
    if (moved < 0)
        return false;
    ::close(fd);
    fd = moved;
    return true;
}

// Waits until the launcher has written the id maps (one byte), or gives up
// when it closed the pipe without.
bool awaitIdMaps(int syncFd)
{
    char go = 0;
    ssize_t n;
    do {
        n = ::read(syncFd, &go, 1);
    } while (n < 0 && errno == EINTR);
    ::close(syncFd);
    return n == 1;
}

int mountPrivateProc()
{
    // Only the process folders; kernels before 5.8 know no subset.
    constexpr unsigned long procFlags = MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY;
    if (::mount("proc", "/proc", "proc", procFlags, "subset=pid") != 0
        && (errno != EINVAL || ::mount("proc", "/proc", "proc", procFlags, nullptr) != 0))
        return StepPrivateProc;
    return 0;
}

// Binds the opened source at path, read-only, without following anything
// by name again.
bool bindReadOnly(int source, const char *path)
{
    const int tree = int(::syscall(SYS_open_tree, source, "", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_EMPTY_PATH));
    if (tree < 0)
        return false;
    mount_attr attributes{};
    attributes.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;
    const bool ok = ::syscall(SYS_mount_setattr, tree, "", AT_EMPTY_PATH, &attributes, sizeof attributes) == 0
        && ::syscall(SYS_move_mount, tree, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH) == 0;
    const int saved = errno;
    ::close(tree);
    errno = saved;
    return ok;
}

// The ids the program runs under, taken while the child still holds every
// capability of its namespace. Raw calls: the C library's wrappers would
// wait for the launcher's other threads, which the clone did not copy.
bool switchIds(const SpawnIsolation &isolation)
{
    if (isolation.switchGid != gid_t(-1)
        && (::syscall(SYS_setgroups, 0, nullptr) != 0
            || ::syscall(SYS_setresgid, isolation.switchGid, isolation.switchGid, isolation.switchGid) != 0))
        return false;
    return isolation.switchUid == uid_t(-1)
        || ::syscall(SYS_setresuid, isolation.switchUid, isolation.switchUid, isolation.switchUid) == 0;
}

// In the child: swaps the host's file system for an empty root holding the
// planned entries (each read-only) and a /proc of the new PID namespace,
// then makes the root read-only too. The sources are opened first, under
// the launcher's ids; the view is made under the program's own. Returns the
// step that failed, or 0.
int enterView(const ViewPlan &plan, const SpawnIsolation &isolation)
{
    if (plan.sources.size() > std::size_t(MaxViewSources))
        return StepView;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return StepView;
    int sources[MaxViewSources];
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        sources[i] = ::open(plan.sources[i], O_PATH | O_CLOEXEC);
        if (sources[i] < 0)
            return StepView;
    }
    if (!switchIds(isolation))
        return StepIds;
    if (::mount("tmpfs", ViewBase, "tmpfs", MS_NOSUID | MS_NODEV, ViewTmpfsOptions) != 0 || ::chdir(ViewBase) != 0
        || ::mkdir(OldRoot + 1, 0700) != 0 || ::syscall(SYS_pivot_root, ".", OldRoot + 1) != 0 || ::chdir("/") != 0)
        return StepView;
    for (const ViewStep &step : plan.steps) {
        bool ok = false;
        switch (step.op) {
        case ViewStep::MakeFolder:
            ok = ::mkdir(step.path, 0755) == 0;
            break;
        case ViewStep::MakeFile: {
            const int fd = ::open(step.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            ok = fd >= 0 && ::close(fd) == 0;
            break;
        }
        case ViewStep::MakeLink:
            ok = ::symlink(step.linkText, step.path) == 0;
            break;
        case ViewStep::Bind:
            ok = bindReadOnly(sources[step.source], step.path);
            ::close(sources[step.source]);
            break;
        }
        if (!ok)
            return StepView;
    }
    if (const int failed = mountPrivateProc())
        return failed;
    if (::umount2(OldRoot, MNT_DETACH) != 0 || ::rmdir(OldRoot) != 0)
        return StepView;
    mount_attr rootAttributes{};
    rootAttributes.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC;
    if (::syscall(SYS_mount_setattr, AT_FDCWD, "/", 0, &rootAttributes, sizeof rootAttributes) != 0)
        return StepView;
    return 0;
}

bool setHardLimit(int resource, rlim_t value)
{
    const rlimit limit{ value, value };
    return ::setrlimit(resource, &limit) == 0;
}

bool dropAllCapabilities()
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

struct ChildStart
{
    const SandboxSpec *spec;
    const SpawnIsolation *isolation;
    const ViewPlan *plan;
    int reportFd;
    int syncFd;
    int syncWriteFd;
    const char *program; // inside the view
    char *const *argv;
    char *const *envp;
};

// The child between clone and exec: system calls only, no allocation.
[[noreturn]] void runIsolatedChild(const ChildStart &c)
{
    const SandboxSpec &spec = *c.spec;
    const SpawnIsolation &isolation = *c.isolation;
    const int reportFd = c.reportFd;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close(c.syncWriteFd);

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
    if (!awaitIdMaps(c.syncFd))
        ::_exit(127); // the launcher reports why

    // A session and process group of its own: a signal to "its group" never
    // reaches the launcher's, whichever PID namespace holds it.
    if (::setsid() < 0)
        failIsolatedChild(reportFd, StepSession);
    if (const int step = enterView(*c.plan, isolation))
        failIsolatedChild(reportFd, step);
    if (::chdir(isolation.runtimeInside.constData()) != 0)
        failIsolatedChild(reportFd, StepWorkingFolder);
    // The program is started from a descriptor whose number lies past the
    // descriptor limit below: the one execveat the filter allows can never
    // name a file the program opened itself.
    const int program = ::open(c.program, O_PATH | O_CLOEXEC);
    if (program < 0 || ::dup3(program, isolation.programDescriptor, O_CLOEXEC) != isolation.programDescriptor)
        failIsolatedChild(reportFd, StepExec);
    ::close(program);

    const SandboxLimits &l = isolation.limits;
    // The process limit counts the tasks of this id in its own user
    // namespace: with one, no thread or process can be added.
    if (!setHardLimit(RLIMIT_CPU, rlim_t(l.cpuSeconds)) || !setHardLimit(RLIMIT_AS, rlim_t(l.memoryBytes))
        || !setHardLimit(RLIMIT_DATA, rlim_t(l.memoryBytes)) || !setHardLimit(RLIMIT_FSIZE, rlim_t(l.fileSizeBytes))
        || !setHardLimit(RLIMIT_NOFILE, rlim_t(l.openFiles)) || !setHardLimit(RLIMIT_NPROC, rlim_t(l.threads))
        || !setHardLimit(RLIMIT_MEMLOCK, 0) || !setHardLimit(RLIMIT_MSGQUEUE, 0) || !setHardLimit(RLIMIT_CORE, 0))
        failIsolatedChild(reportFd, StepLimits);
    if (!dropAllCapabilities())
        failIsolatedChild(reportFd, StepCapabilities);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        failIsolatedChild(reportFd, StepNoNewPrivileges);

    // Of /proc only its own id map, which its self-check reads; nothing that
    // names the host's mounts.
    const int idMap = ::open("/proc/self/uid_map", O_PATH | O_CLOEXEC);
    if (idMap < 0)
        failIsolatedChild(reportFd, StepLandlock);
    landlock_path_beneath_attr rule{ LANDLOCK_ACCESS_FS_READ_FILE, idMap };
    if (::syscall(SYS_landlock_add_rule, isolation.landlockRuleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        failIsolatedChild(reportFd, StepLandlock);
    ::close(idMap);
    if (::syscall(SYS_landlock_restrict_self, isolation.landlockRuleset, 0) != 0)
        failIsolatedChild(reportFd, StepLandlock);
    ::close(isolation.landlockRuleset);

    sock_fprog filter{};
    filter.len = static_cast<unsigned short>(isolation.seccompProgram.size() / sizeof(sock_filter));
    filter.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(isolation.seccompProgram.constData()));
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
        failIsolatedChild(reportFd, StepSeccomp);

    ::syscall(SYS_execveat, isolation.programDescriptor, "", c.argv, c.envp, AT_EMPTY_PATH);
    failIsolatedChild(reportFd, StepExec);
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

struct Pipe
{
    int fds[2] = { -1, -1 };
    ~Pipe()
    {
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void closeEnd(int end)
    {
        if (fds[end] >= 0)
            ::close(fds[end]);
        fds[end] = -1;
    }
};

// Clones the child, writes its id maps and lets it go on; the child runs
// `child` (which never returns). Fills error and returns an invalid process
// when a step fails.
template<typename Child>
SandboxedProcess startChild(const SpawnIsolation &isolation, Pipe &report, Pipe &sync, int floor, QString &error,
                            Child child)
{
    if (::pipe2(report.fds, O_CLOEXEC) != 0 || ::pipe2(sync.fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
        return {};
    }
    for (int &fd : report.fds) {
        if (!raiseAbove(fd, floor)) {
            error = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
            return {};
        }
    }
    for (int &fd : sync.fds) {
        if (!raiseAbove(fd, floor)) {
            error = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
            return {};
        }
    }
    int pidFd = -1;
    const pid_t pid = cloneIntoNamespaces(&pidFd);
    if (pid < 0) {
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepNamespaces)), spawnErrnoText(errno));
        return {};
    }
    if (pid == 0) {
        child();
        ::_exit(127);
    }
    report.closeEnd(1);
    sync.closeEnd(0);
    SandboxedProcess process(pid, pidFd);
    if (!writeIdMaps(pid, isolation)) {
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepIdMaps)), spawnErrnoText(errno));
        process.kill(5000);
        return {};
    }
    const char go = 1;
    if (::write(sync.fds[1], &go, 1) != 1) {
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepIdMaps)), spawnErrnoText(errno));
        process.kill(5000);
        return {};
    }
    sync.closeEnd(1);
    return process;
}

} // namespace

SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation &isolation)
{
    SandboxStart result;
    if (isolation.landlockRuleset < 0 || isolation.seccompProgram.isEmpty() || isolation.uidMap.isEmpty()
        || isolation.gidMap.isEmpty() || isolation.view.isEmpty() || isolation.runtimeInside.isEmpty()
        || isolation.programDescriptor < 0) {
        result.error = QStringLiteral("setup: incomplete isolation");
        return result;
    }
    // The program's path inside the view: the runtime folder is seen at
    // runtimeInside.
    const QString folder = spec.runtimeFolder.endsWith('/') ? spec.runtimeFolder : spec.runtimeFolder + '/';
    if (!spec.program.startsWith(folder)) {
        result.error = QStringLiteral("setup: the program is not in its runtime folder");
        return result;
    }
    const QByteArray program = isolation.runtimeInside + '/' + QFile::encodeName(spec.program.mid(folder.size()));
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
    const ViewPlan plan = planView(isolation.view);

    Pipe report;
    Pipe sync;
    ChildStart start{ &spec, &isolation, &plan, -1, -1, -1, program.constData(), argv.data(), envp.data() };
    SandboxedProcess process =
        startChild(isolation, report, sync, isolation.programDescriptor, result.error, [&start, &report, &sync] {
            start.reportFd = report.fds[1];
            start.syncFd = sync.fds[0];
            start.syncWriteFd = sync.fds[1];
            runIsolatedChild(start);
        });
    if (!process.isValid())
        return result;
    result.error = readSpawnReport(report.fds[0]);
    if (result.error.isEmpty()) {
        result.started = true;
        result.process = std::move(process);
        return result;
    }
    process.waitForExit(5000);
    return result;
}

bool canBuildSandboxNamespaces(const SpawnIsolation &isolation, QString *reason)
{
    Pipe report;
    Pipe sync;
    QString error;
    SandboxedProcess process = startChild(isolation, report, sync, 2, error, [&report, &sync] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        ::close(sync.fds[1]);
        if (!awaitIdMaps(sync.fds[0]))
            ::_exit(127);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failIsolatedChild(report.fds[1], StepPrivateProc);
        if (const int step = mountPrivateProc())
            failIsolatedChild(report.fds[1], step);
        ::_exit(0);
    });
    if (!process.isValid()) {
        if (reason)
            *reason = error;
        return false;
    }
    error = readSpawnReport(report.fds[0]);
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
