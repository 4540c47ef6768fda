#include "sandboxspawn.h"

#include "descriptorpassing.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <linux/securebits.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <type_traits>
#include <vector>

// The child between clone and exec runs on memory it shares with the
// launcher, so no instrumentation may act on it.
#define TARSENN_SPAWN_CHILD __attribute__((no_sanitize("address", "undefined")))

namespace {

enum SpawnStep : int {
    StepDescriptors = 1,
    StepWorkingFolder,
    StepNamespaces,
    StepIdMaps,
    StepPrivateProc,
    StepView,
    StepSession,
    StepHostName,
    StepIds,
    StepLimits,
    StepCapabilities,
    StepNoNewPrivileges,
    StepLandlock,
    StepExecGate,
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
    case StepHostName: return "host name";
    case StepIds: return "user and group ids";
    case StepLimits: return "resource limits";
    case StepCapabilities: return "dropping capabilities";
    case StepNoNewPrivileges: return "no new privileges";
    case StepLandlock: return "file system and network rules";
    case StepExecGate: return "exec gate";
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
// What the program learns of the computer's name: nothing of the host's.
constexpr char SandboxHostName[] = "sandbox";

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

[[noreturn]] TARSENN_SPAWN_CHILD void failIsolatedChild(int reportFd, int step)
{
    const int report[2] = { step, errno };
    [[maybe_unused]] ssize_t n = ::write(reportFd, report, sizeof report);
    ::_exit(127);
}

// Writes data to /proc/<pid>/<name>.
bool writeProcFile(pid_t pid, const char *name, const char *data, std::size_t size)
{
    char path[64];
    const int length = std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), name);
    if (length < 0 || std::size_t(length) >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return n == ssize_t(size);
}

// The launcher writes the child's id maps: only it may map ids other than
// its own (a launcher running as root maps none of its own). Plain calls and
// buffers on the stack: the child waits for this, and the first allocation
// of the thread that writes them would set up a heap of its own first.
bool writeIdMaps(pid_t pid, const SpawnIsolation &isolation)
{
    static constexpr char Deny[] = "deny";
    // Without the right to set ids outside, groups may only be mapped once
    // the child can no longer drop its supplementary groups.
    const bool unprivileged = isolation.switchGid == gid_t(-1);
    return (!unprivileged || writeProcFile(pid, "setgroups", Deny, sizeof Deny - 1))
        && writeProcFile(pid, "gid_map", isolation.gidMap.constData(), std::size_t(isolation.gidMap.size()))
        && writeProcFile(pid, "uid_map", isolation.uidMap.constData(), std::size_t(isolation.uidMap.size()));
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
TARSENN_SPAWN_CHILD bool awaitIdMaps(int syncFd)
{
    char go = 0;
    ssize_t n;
    do {
        n = ::read(syncFd, &go, 1);
    } while (n < 0 && errno == EINTR);
    ::close(syncFd);
    return n == 1;
}

TARSENN_SPAWN_CHILD int mountPrivateProc()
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
TARSENN_SPAWN_CHILD bool bindReadOnly(int source, const char *path)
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
TARSENN_SPAWN_CHILD bool switchIds(const SpawnIsolation &isolation)
{
    if (isolation.switchGid != gid_t(-1)
        && (::syscall(SYS_setgroups, 0, nullptr) != 0
            || ::syscall(SYS_setresgid, isolation.switchGid, isolation.switchGid, isolation.switchGid) != 0))
        return false;
    return isolation.switchUid == uid_t(-1)
        || ::syscall(SYS_setresuid, isolation.switchUid, isolation.switchUid, isolation.switchUid) == 0;
}

// The launcher alone holds the read end of the report pipe until the exec,
// so a pipe that lost its reader means the launcher is gone. (Its process id
// says nothing here: from inside the new PID namespace the parent reads as 0.)
TARSENN_SPAWN_CHILD bool launcherGone(int reportFd)
{
    pollfd report{ reportFd, POLLOUT, 0 };
    int n;
    do {
        n = ::poll(&report, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 || (report.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// In the child: swaps the host's file system for an empty root holding the
// planned entries (each read-only) and a /proc of the new PID namespace,
// then makes the root read-only too. The sources are opened first, under
// the launcher's ids; the view is made under the program's own. Returns the
// step that failed, or 0.
TARSENN_SPAWN_CHILD int enterView(const ViewPlan &plan, const SpawnIsolation &isolation)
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

// Hands the descriptor over the socket, without allocating.
TARSENN_SPAWN_CHILD bool sendDescriptor(int socket, int fd)
{
    const char byte = 0;
    return sendWithDescriptors(socket, &byte, 1, &fd, 1) == 1;
}

// The descriptor the child sent, or -1 when it sent none (it ended first).
int receiveDescriptor(int socket)
{
    char byte = 0;
    iovec data{ &byte, 1 };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    const cmsghdr *header = n == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS
        || header->cmsg_len != CMSG_LEN(sizeof(int)) || (message.msg_flags & MSG_CTRUNC) != 0)
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

struct ChildStart
{
    const SandboxSpec *spec;
    const SpawnIsolation *isolation;
    const ViewPlan *plan;
    int reportFd;
    int syncFd;
    int syncWriteFd;
    int nullFd;   // /dev/null, for each standard descriptor the start request leaves unnamed
    int gateFd;   // the child's end of the socket the exec gate's listener goes over
    const char *program; // inside the view
    char *const *argv;
    char *const *envp;
};

// The child between clone and exec: system calls only, no allocation.
[[noreturn]] TARSENN_SPAWN_CHILD void runIsolatedChild(const ChildStart &c)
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

    // A standard descriptor the start request does not name is /dev/null, never the
    // launcher's own (a terminal, a log).
    if (::dup2(spec.standardInput >= 0 ? spec.standardInput : c.nullFd, 0) < 0
        || ::dup2(spec.standardOutput >= 0 ? spec.standardOutput : c.nullFd, 1) < 0
        || ::dup2(spec.standardError >= 0 ? spec.standardError : c.nullFd, 2) < 0)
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
    // Its own computer name, set while it holds the rights to.
    if (::sethostname(SandboxHostName, sizeof SandboxHostName - 1) != 0 || ::setdomainname("", 0) != 0)
        failIsolatedChild(reportFd, StepHostName);
    if (const int step = enterView(*c.plan, isolation))
        failIsolatedChild(reportFd, step);
    // Taking the program's ids cleared the parent-death signal: set again,
    // then the launcher looked for, since it may have ended in between.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || launcherGone(reportFd))
        ::_exit(127);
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

    // The exec gate first, handing its listener to the launcher, which lets
    // the exec below through and closes it: no later exec finds anyone to
    // let it through. The launcher answers from a thread other than the one
    // that waits for this exec.
    sock_fprog gate{};
    gate.len = static_cast<unsigned short>(isolation.execGateProgram.size() / sizeof(sock_filter));
    gate.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(isolation.execGateProgram.constData()));
    const int listener =
        int(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &gate));
    if (listener < 0 || !sendDescriptor(c.gateFd, listener))
        failIsolatedChild(reportFd, StepExecGate);
    ::close(listener);
    ::close(c.gateFd);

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
    Pipe() = default;
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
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

// The process id a pidfd refers to, from its fdinfo; -1 when unknown.
pid_t pidOfPidfd(int pidFd)
{
    // Plain calls and a buffer on the stack: the child waits for this, and
    // the file classes' first use in a fresh launcher cost more than the
    // rest of the id maps.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", pidFd);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    for (const char *line = text; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, "Pid:", 4) == 0) {
            char *end = nullptr;
            const long pid = std::strtol(line + 4, &end, 10);
            return end != line + 4 && pid > 0 ? pid_t(pid) : -1;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return -1;
}

// Keeps the calling thread on the processor it runs on while a child is
// started. The child is made on that processor and takes it over while
// the thread waits for its exec, rather than queueing behind other work
// on another one, and the exec does not move it either: on a busy machine
// each such wait costs milliseconds. Once the program runs, the thread
// wakes beside it and lets itself and the program go (release); it then
// sleeps on the processor the program's exit leaves free, which wakes
// sooner than an idle one elsewhere. The thread is let go on every path.
class ProcessorPin
{
public:
    ProcessorPin()
    {
        CPU_ZERO(&m_before);
        const int cpu = ::sched_getcpu();
        if (cpu < 0 || ::sched_getaffinity(0, sizeof m_before, &m_before) != 0 || !CPU_ISSET(cpu, &m_before)
            || CPU_COUNT(&m_before) < 2)
            return;
        cpu_set_t here;
        CPU_ZERO(&here);
        CPU_SET(cpu, &here);
        m_pinned = ::sched_setaffinity(0, sizeof here, &here) == 0;
    }
    ~ProcessorPin() { release(-1); }
    ProcessorPin(const ProcessorPin &) = delete;
    ProcessorPin &operator=(const ProcessorPin &) = delete;

    void release(pid_t child)
    {
        if (!m_pinned)
            return;
        m_pinned = false;
        ::sched_setaffinity(0, sizeof m_before, &m_before);
        if (child > 0)
            ::sched_setaffinity(child, sizeof m_before, &m_before);
    }

private:
    cpu_set_t m_before;
    bool m_pinned = false;
};

// Runs a function on a thread of its own. Unlike std::thread, whose started
// thread releases a block the starting one allocated, nothing here allocates
// or releases memory on that thread: the C library sets up a heap of a
// thread's own at its first allocation or release, and the id-map thread
// runs while the child waits for it, on the same processor.
template<typename Function>
class BareThread
{
public:
    explicit BareThread(Function &function) : m_function(function) {}
    ~BareThread() { join(); }
    BareThread(const BareThread &) = delete;
    BareThread &operator=(const BareThread &) = delete;

    // 0, or why the thread could not start.
    int start()
    {
        const int failure = ::pthread_create(&m_thread, nullptr, &BareThread::run, this);
        m_started = failure == 0;
        return failure;
    }
    void join()
    {
        if (m_started)
            ::pthread_join(m_thread, nullptr);
        m_started = false;
    }

private:
    static void *run(void *self)
    {
        static_cast<BareThread *>(self)->m_function();
        return nullptr;
    }

    Function &m_function;
    pthread_t m_thread{};
    bool m_started = false;
};

// Waits for the child's exec gate and lets the exec that starts the program
// through, then closes the gate for good. Empty when that went well or when
// the child ended or failed first (its report then says why); else what
// went wrong.
QString passExecGate(int gateSocket, int reportFd, pid_t pid)
{
    const auto waitFor = [reportFd](int fd) {
        // The report pipe speaks only when the child failed or ended.
        pollfd fds[2] = { { fd, POLLIN, 0 }, { reportFd, POLLIN, 0 } };
        int rc;
        do {
            rc = ::poll(fds, 2, -1);
        } while (rc < 0 && errno == EINTR);
        return rc > 0 && (fds[0].revents & POLLIN) != 0 && (fds[1].revents & (POLLIN | POLLHUP)) == 0;
    };
    if (!waitFor(gateSocket))
        return {};
    const int listener = receiveDescriptor(gateSocket);
    if (listener < 0)
        return {};
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{ listener };
    if (!waitFor(listener))
        return {};
    seccomp_notif_sizes sizes{};
    if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepExecGate)), spawnErrnoText(errno));
    // The kernel's records may be larger than this build knows. They live on
    // the stack where they fit: the child's exec waits for this, and this
    // thread's first allocation would set up a heap of its own first.
    constexpr std::size_t Room = 512;
    alignas(std::max_align_t) char noticeRoom[Room] = {};
    alignas(std::max_align_t) char answerRoom[Room] = {};
    std::vector<char> noticeHeap;
    std::vector<char> answerHeap;
    const auto storage = [](std::size_t size, char *room, std::vector<char> &heap) {
        if (size <= Room)
            return room;
        heap.assign(size, 0);
        return heap.data();
    };
    auto *request = reinterpret_cast<seccomp_notif *>(
        storage(qMax<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)), noticeRoom, noticeHeap));
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0)
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepExecGate)), spawnErrnoText(errno));
    auto *response = reinterpret_cast<seccomp_notif_resp *>(
        storage(qMax<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)), answerRoom, answerHeap));
    response->id = request->id;
    // Only the child's own exec of the program, the first one it makes.
    if (pid_t(request->pid) == pid && request->data.nr == SYS_execveat)
        response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    else
        response->error = -EPERM;
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response) != 0 && errno != ENOENT)
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepExecGate)), spawnErrnoText(errno));
    return {};
}

// Clones the child, writes its id maps and lets it go on; the child runs
// `child` (which never returns). Fills error and returns an invalid process
// when a step fails.
//
// The child shares this process's memory (CLONE_VM) and this thread waits
// until it has started its program or ended (CLONE_VFORK), as posix_spawn
// does: a copy of the launcher's memory, made for a child that runs a few
// system calls, cost more than all the isolation on top (its page tables
// copied, its pages copied on first write, the copy torn down at exec). The
// id maps, which the child waits for, are written by a second thread of the
// launcher while this one waits, and the same thread answers the exec gate
// (the child's exec waits for it, and so does this thread). Every signal is
// blocked in this thread across the clone; the child sets each handled
// signal back to its default before letting any through, so no handler of
// the launcher runs in it.
//
// gateFd is the launcher's end of the exec gate's socket (-1: no gate); it is
// closed here on every path, so a listener still on its way there is
// dropped and a waiting exec fails rather than hanging.
template<typename Child>
SandboxedProcess startChild(const SpawnIsolation &isolation, Pipe &report, Pipe &sync, int gateFd, int floor,
                            QString &error, Child child)
{
    struct GateEnd
    {
        int fd;
        ~GateEnd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } gateEnd{ gateFd }; // until the mapper owns it
    Pipe ready; // the child runs: its maps can be written
    if (::pipe2(report.fds, O_CLOEXEC) != 0 || ::pipe2(sync.fds, O_CLOEXEC) != 0 || ::pipe2(ready.fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
        return {};
    }
    for (Pipe *pipe : { &report, &sync, &ready }) {
        for (int &fd : pipe->fds) {
            if (!raiseAbove(fd, floor)) {
                error = QStringLiteral("pipe: %1").arg(spawnErrnoText(errno));
                return {};
            }
        }
    }
    // The child's stack, with a page below it that faults rather than let
    // an overflow write into the launcher's memory.
    const size_t guard = size_t(::sysconf(_SC_PAGESIZE));
    constexpr size_t StackSize = 256 * 1024;
    void *stack = ::mmap(nullptr, guard + StackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED || ::mprotect(stack, guard, PROT_NONE) != 0) {
        const int failure = errno;
        if (stack != MAP_FAILED)
            ::munmap(stack, guard + StackSize);
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepNamespaces)), spawnErrnoText(failure));
        return {};
    }

    int pidFd = -1; // written by the kernel before the child runs
    QString mapError;
    bool unmapped = false;
    // The mapper closes the launcher's end of the go pipe on every path, so
    // a child it could not map sees the pipe end and stops; the numbers in
    // the pipes stay as they are while the child may read them. This thread
    // closes its end of the report pipe once the child has run its program
    // or ended, which tells a gate still waiting that the child is gone.
    const int readyFd = ready.fds[0];
    const int goFd = sync.fds[1];
    const int reportFd = report.fds[0];
    // The id-map thread keeps to the same processor: it and the child take
    // turns there.
    ProcessorPin pin;
    const auto mapIds = [&, readyFd, goFd, reportFd, gateFd] {
        char byte = 0;
        ssize_t n;
        do {
            n = ::read(readyFd, &byte, 1);
        } while (n < 0 && errno == EINTR);
        if (n == 1) {
            const pid_t pid = pidOfPidfd(pidFd);
            const char go = 1;
            if (pid <= 0 || !writeIdMaps(pid, isolation) || ::write(goFd, &go, 1) != 1) {
                mapError = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepIdMaps)),
                                                        spawnErrnoText(pid <= 0 ? ESRCH : errno));
                unmapped = true;
            } else {
                ::close(goFd);
                if (gateFd >= 0)
                    mapError = passExecGate(gateFd, reportFd, pid);
                if (gateFd >= 0)
                    ::close(gateFd);
                return;
            }
        }
        ::close(goFd);
        if (gateFd >= 0)
            ::close(gateFd);
    };
    BareThread<decltype(mapIds)> mapper(mapIds);
    if (const int failure = mapper.start()) {
        ::munmap(stack, guard + StackSize);
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepIdMaps)), spawnErrnoText(failure));
        return {};
    }
    gateEnd.fd = -1;

    struct Entry
    {
        Child *child;
        int readyFd;
    } entry{ &child, ready.fds[1] };
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    constexpr int flags = int(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS)
        | CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD;
    const pid_t pid = ::clone(
        [](void *argument) TARSENN_SPAWN_CHILD -> int {
            const Entry &e = *static_cast<const Entry *>(argument);
            for (int signal = 1; signal < NSIG; ++signal) {
                struct sigaction action{};
                if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN
                    && action.sa_handler != SIG_DFL) {
                    action = {};
                    action.sa_handler = SIG_DFL;
                    ::sigaction(signal, &action, nullptr);
                }
            }
            const char byte = 1;
            if (::write(e.readyFd, &byte, 1) != 1)
                ::_exit(127);
            (*e.child)();
            ::_exit(127);
        },
        static_cast<char *>(stack) + guard + StackSize, flags, &entry, &pidFd);
    const int cloneError = errno;
    pin.release(pid);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The child has started its program or ended: nothing of it runs on the
    // stack any more, and the mapper has nothing more to wait for.
    ready.closeEnd(1);
    report.closeEnd(1);
    mapper.join();
    sync.fds[1] = -1; // closed by the mapper
    ::munmap(stack, guard + StackSize);
    if (pid < 0) {
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepNamespaces)), spawnErrnoText(cloneError));
        return {};
    }
    sync.closeEnd(0);
    SandboxedProcess process(pid, pidFd);
    if (!mapError.isEmpty()) {
        // A child that failed a step before its maps says why itself; once
        // it has ended, its /proc files are root's, and a launcher that is
        // not root cannot even open its maps.
        const QString reported = unmapped ? readSpawnReport(report.fds[0]) : QString();
        error = reported.isEmpty() ? mapError : reported;
        process.kill(5000);
        return {};
    }
    return process;
}

} // namespace

SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation &isolation)
{
    SandboxStart result;
    if (isolation.landlockRuleset < 0 || isolation.seccompProgram.isEmpty() || isolation.execGateProgram.isEmpty()
        || isolation.uidMap.isEmpty()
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

    const int floor = isolation.programDescriptor;
    Pipe null;
    Pipe gate;
    null.fds[0] = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null.fds[0] < 0 || !raiseAbove(null.fds[0], floor)) {
        result.error = QStringLiteral("/dev/null: %1").arg(spawnErrnoText(errno));
        return result;
    }
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, gate.fds) != 0 || !raiseAbove(gate.fds[0], floor)
        || !raiseAbove(gate.fds[1], floor)) {
        result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(spawnStepName(StepExecGate)), spawnErrnoText(errno));
        return result;
    }
    Pipe report;
    Pipe sync;
    ChildStart start{ &spec, &isolation, &plan, -1, -1, -1, null.fds[0], gate.fds[1], program.constData(), argv.data(),
                      envp.data() };
    const int gateSocket = gate.fds[0];
    gate.fds[0] = -1; // startChild closes it
    SandboxedProcess process =
        startChild(isolation, report, sync, gateSocket, floor, result.error, [&start, &report, &sync, gateSocket] {
            // Only the launcher holds the receiving end: a listener it has
            // not taken is dropped with it, and the exec fails.
            ::close(gateSocket);
            // The report's reading end too, so that a pipe without a reader
            // tells the child the launcher is gone (the child's copy only:
            // the descriptor table is not shared).
            ::close(report.fds[0]);
            start.reportFd = report.fds[1];
            start.syncFd = sync.fds[0];
            start.syncWriteFd = sync.fds[1];
            runIsolatedChild(start);
        });
    null.closeEnd(0);
    gate.closeEnd(1);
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
    SandboxedProcess process = startChild(isolation, report, sync, -1, 2, error, [&report, &sync] {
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
