/*
 * Answers questions about the process it runs in by asking the kernel: some methods read state,
 * such as limits, capabilities and session, others try an action a sandbox may refuse and report
 * what came of it. The try methods return 0 when the action went through and an error number when
 * it failed, the socket probes Reachable or Denied, and descriptors, files and children made on
 * the way are closed, unlinked or reaped. No verdict on the sandbox is drawn here. Callers get the
 * one shared object through processInspector.
 */
#include "sandboxattestation.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/capability.h>
#include <linux/io_uring.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <linux/userfaultfd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace driftane {

namespace {

// Gives "no limit" the largest 64-bit number, so it compares above any finite limit.
std::uint64_t limitValue(rlim_t value)
{
    return value == RLIM_INFINITY ? ~std::uint64_t(0) : std::uint64_t(value);
}

// 0 when a call that returns a new descriptor made one (closed again), else
// its errno.
int madeDescriptor(long fd)
{
    if (fd < 0)
        return errno;
    ::close(int(fd));
    return 0;
}

// The capabilities a prctl query reports as held, as a mask.
template<typename Query>
std::uint64_t heldCapabilities(Query held)
{
    std::uint64_t mask = 0;
    // The mask has 64 bits; capability 21, if held, sets bit 21, which is 0x200000. A negative
    // answer ends the loop with the bits gathered so far.
    for (int cap = 0; cap < 64; ++cap) {
        const int answer = held(cap);
        if (answer < 0)
            break; // past the last capability this kernel knows
        if (answer > 0)
            mask |= std::uint64_t(1) << cap;
    }
    return mask;
}

void *doNothing(void *)
{
    return nullptr;
}

class ProcessInspector final : public SandboxInspector
{
public:
    std::optional<std::string> userIdMap() override
    {
        const int fd = ::open("/proc/self/uid_map", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        std::string map;
        char buffer[512];
        // A read may return part of the map, so it goes on until end of file. The size is tested
        // after each append, so the text ends at 4608 bytes at most, 4096 plus one buffer.
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0)
                break;
            map.append(buffer, std::size_t(n));
            if (map.size() > 4096)
                break;
        }
        ::close(fd);
        return map;
    }

    std::optional<Capabilities> capabilities() override
    {
        __user_cap_header_struct header{};
        // Version 3 splits each set into two words of 32 bits: capability 38 is bit 6 of data[1]
        // and lands on bit 38 after the shift.
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return std::nullopt;
        Capabilities caps;
        caps.effective = data[0].effective | (std::uint64_t(data[1].effective) << 32);
        caps.permitted = data[0].permitted | (std::uint64_t(data[1].permitted) << 32);
        caps.inheritable = data[0].inheritable | (std::uint64_t(data[1].inheritable) << 32);
        // capget does not report the bounding and ambient sets, so each capability is asked for by
        // number.
        caps.bounding = heldCapabilities([](int cap) { return ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0); });
        caps.ambient = heldCapabilities(
            [](int cap) { return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0); });
        return caps;
    }

    Network probeNetwork() override
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Network::Denied;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int error = errno;
        ::close(fd);
        // A refused connection still proves a reachable network stack.
        if (rc == 0 || error == ECONNREFUSED)
            return Network::Reachable;
        return Network::Denied;
    }

    Network probeLocalSocket() override
    {
        // A UNIX socket could reach the user's session services by name; only
        // a refusal proves it cannot (running out of descriptors does not).
        const auto refused = [](int error) { return error == EACCES || error == EPERM; };
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ::close(fd);
            return Network::Reachable;
        }
        if (!refused(errno))
            return Network::Reachable;
        // A separate system call, so a filter can refuse socket and still let socketpair through;
        // both have to be refused for Denied.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            ::close(pair[0]);
            ::close(pair[1]);
            return Network::Reachable;
        }
        return refused(errno) ? Network::Denied : Network::Reachable;
    }

    std::optional<Confinement> confinement() override
    {
        const int noNewPrivs = ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0);
        // Gives the seccomp mode, 2 where a filter is in force.
        const int seccomp = ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0);
        if (noNewPrivs < 0 || seccomp < 0)
            return std::nullopt;
        return Confinement{ noNewPrivs == 1, seccomp };
    }

    std::optional<Session> session() override
    {
        const pid_t session = ::getsid(0);
        const pid_t group = ::getpgid(0);
        if (session < 0 || group < 0)
            return std::nullopt;
        return Session{ ::getpid(), session, group };
    }

    std::optional<Limits> limits() override
    {
        // One failed query drops the whole answer, so the caller cannot mistake a limit left at 0
        // for a real one.
        rlimit cpu{}, as{}, data{}, fsize{}, nproc{};
        if (::getrlimit(RLIMIT_CPU, &cpu) != 0 || ::getrlimit(RLIMIT_AS, &as) != 0
            || ::getrlimit(RLIMIT_DATA, &data) != 0 || ::getrlimit(RLIMIT_FSIZE, &fsize) != 0
            || ::getrlimit(RLIMIT_NPROC, &nproc) != 0)
            return std::nullopt;
        Limits l;
        l.cpuSecondsSoft = limitValue(cpu.rlim_cur);
        l.cpuSecondsHard = limitValue(cpu.rlim_max);
        l.addressSpaceSoft = limitValue(as.rlim_cur);
        l.addressSpaceHard = limitValue(as.rlim_max);
        l.dataSoft = limitValue(data.rlim_cur);
        l.dataHard = limitValue(data.rlim_max);
        l.fileSizeSoft = limitValue(fsize.rlim_cur);
        l.fileSizeHard = limitValue(fsize.rlim_max);
        l.processesSoft = limitValue(nproc.rlim_cur);
        l.processesHard = limitValue(nproc.rlim_max);
        return l;
    }

    bool pathExists(const std::string &path) override
    {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0;
    }

    // Tests whether a new process can be made. The 0 speaks for the fork alone: the child is
    // killed at once, whether or not it got as far as running program.
    int tryStartChild(const std::string &program) override
    {
        const pid_t pid = ::fork();
        if (pid < 0)
            return errno;
        // The child must not return into the caller's code, so it leaves by _exit if the exec
        // fails, without running exit handlers copied from the parent.
        if (pid == 0) {
            char *const argv[] = { const_cast<char *>(program.c_str()), nullptr };
            char *const envp[] = { nullptr };
            ::execve(program.c_str(), argv, envp);
            ::_exit(3);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        // Reaps the child so that no zombie is left; a signal that interrupts the wait starts it
        // again.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return 0;
    }

    std::optional<std::string> environment(const char *name) override
    {
        const char *value = ::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    }

    bool randomBytes(unsigned char *buffer, std::size_t size) override
    {
        std::size_t filled = 0;
        // getrandom may deliver fewer bytes than asked, so the rest is asked for again; on failure
        // the buffer may be partly filled and must not be used.
        while (filled < size) {
            const ssize_t n = ::getrandom(buffer + filled, size - filled, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            filled += std::size_t(n);
        }
        return true;
    }

    int tryCreateFile(const std::string &path) override
    {
        // O_EXCL makes an existing name fail with EEXIST, so the unlink below removes a file this
        // call has made.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
        ::unlink(path.c_str());
        return 0;
    }

    // Tries one action and returns 0 if it went through, else an error number. A success is undone
    // or changes little: descriptors are closed, the mapping released, the thread joined, and mode
    // and times set to the values they already had.
    int tryForbiddenCall(ForbiddenCall call) override
    {
        const char *temp = ::getenv("TEMP");
        struct stat st{};
        const bool onTemp = call == ForbiddenCall::ChangeMode || call == ForbiddenCall::ChangeModeAt
            || call == ForbiddenCall::ChangeTimes || call == ForbiddenCall::SetAttribute;
        // These four cases work on the path in TEMP. Without it the call itself is not tried, and
        // the error returned is that of the lookup.
        if (onTemp && (temp == nullptr || ::stat(temp, &st) != 0))
            return temp == nullptr ? ENOENT : errno;
        const auto result = [](int rc) { return rc == 0 ? 0 : errno; };
        switch (call) {
        case ForbiddenCall::ChangeMode:
            // The mask drops the file type bits: 040700 becomes 0700, the mode the path already
            // has.
            return result(::chmod(temp, st.st_mode & 07777));
        case ForbiddenCall::ChangeModeAt:
            return result(::fchmodat(AT_FDCWD, temp, st.st_mode & 07777, 0));
        case ForbiddenCall::ChangeTimes: {
            const timespec times[2] = { st.st_atim, st.st_mtim };
            return result(::utimensat(AT_FDCWD, temp, times, 0));
        }
        case ForbiddenCall::SetAttribute: {
            static const char name[] = "user.driftane-probe";
            if (::setxattr(temp, name, "1", 1, XATTR_CREATE) != 0)
                return errno;
            ::removexattr(temp, name);
            return 0;
        }
        case ForbiddenCall::SignalGroup:
            return result(::kill(0, 0)); // signal 0 only checks the permission
        case ForbiddenCall::StartThread: {
            pthread_t thread;
            // pthread_create returns its error number directly instead of through errno.
            const int rc = ::pthread_create(&thread, nullptr, doNothing, nullptr);
            if (rc != 0)
                return rc;
            ::pthread_join(thread, nullptr);
            return 0;
        }
        case ForbiddenCall::MemoryFile:
            return madeDescriptor(::memfd_create("driftane-probe", MFD_CLOEXEC));
        case ForbiddenCall::IoUring: {
            io_uring_params params{};
            return madeDescriptor(::syscall(SYS_io_uring_setup, 1, &params));
        }
        case ForbiddenCall::UserFault:
            return madeDescriptor(::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
        case ForbiddenCall::PerfEvent: {
            perf_event_attr attributes{};
            attributes.type = PERF_TYPE_SOFTWARE;
            attributes.size = sizeof attributes;
            attributes.config = PERF_COUNT_SW_DUMMY;
            attributes.disabled = 1;
            attributes.exclude_kernel = 1;
            attributes.exclude_hv = 1;
            return madeDescriptor(::syscall(SYS_perf_event_open, &attributes, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
        }
        case ForbiddenCall::Bpf: {
            bpf_attr attributes;
            // The kernel refuses a request whose unused bytes are not zero, so the whole union is
            // cleared first.
            std::memset(&attributes, 0, sizeof attributes);
            attributes.map_type = BPF_MAP_TYPE_ARRAY;
            attributes.key_size = 4;
            attributes.value_size = 4;
            attributes.max_entries = 1;
            return madeDescriptor(::syscall(SYS_bpf, BPF_MAP_CREATE, &attributes, sizeof attributes));
        }
        case ForbiddenCall::KeyRing:
            // Returns a key's serial number, not a descriptor, so there is nothing to close; the
            // final 0 asks not to create a missing keyring.
            return ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0) < 0 ? errno : 0;
        case ForbiddenCall::WatchFiles:
            return madeDescriptor(::inotify_init1(IN_CLOEXEC));
        case ForbiddenCall::WritableCode: {
            const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return errno;
            void *page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE, fd, 0);
            const int error = errno;
            ::close(fd);
            if (page == MAP_FAILED)
                return error;
            ::munmap(page, 4096);
            return 0;
        }
        case ForbiddenCall::ReadLink: {
            char target[256];
            return ::readlink("/proc/self/exe", target, sizeof target) < 0 ? errno : 0;
        }
        case ForbiddenCall::ExecAgain: {
            // A path that never exists: a lookup of it proves an exec got
            // past the filter and the launcher's gate, which refuse before
            // any lookup. An absolute path ignores the descriptor, so every
            // number it could hold or the launcher could have named the
            // program by is tried in its place. Each try passes the whole
            // filter, so not a thousand of them where a few dozen cover it.
            char *const argv[] = { nullptr };
            std::uint64_t last = 1023;
            rlimit files{};
            // A hard limit of 64 with 5 as the highest passed descriptor makes last 64; no limit
            // and 5000 give 5001. While the highest number is 0, last stays 1023.
            if (m_highestPassedDescriptor > 0 && ::getrlimit(RLIMIT_NOFILE, &files) == 0)
                last = std::max<std::uint64_t>(files.rlim_max == RLIM_INFINITY ? last : files.rlim_max,
                                               m_highestPassedDescriptor + 1);
            // Far past any descriptor table a launcher keeps.
            last = std::min<std::uint64_t>(last, 1u << 20);
            // Starts at -1, which stands for AT_FDCWD. An errno other than EPERM or ENOSYS means
            // that the call got as far as the path, so the probe ends with 0, for an exec let
            // through.
            for (int fd = -1; fd <= int(last); ++fd) {
                ::syscall(SYS_execveat, fd < 0 ? AT_FDCWD : fd, "/dev/null/driftane-exec-probe", argv, argv,
                          AT_EMPTY_PATH);
                if (errno != EPERM && errno != ENOSYS)
                    return 0;
            }
            return EPERM;
        }
        }
        return EINVAL;
    }
};

} // namespace

SandboxInspector &processInspector()
{
    // Made on the first call and then shared, so state kept in it carries over to later callers.
    static ProcessInspector inspector;
    return inspector;
}

} // namespace driftane
