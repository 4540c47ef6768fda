#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace driftane {

// What the self-checks read about the running process. The real one asks the
// kernel; tests hand in a scripted one to reach every branch.
class SandboxInspector
{
public:
    virtual ~SandboxInspector() = default;

    // The user-namespace id map of this process; nothing when unreadable.
    virtual std::optional<std::string> userIdMap() = 0;

    // Each capability set as a mask of capability numbers.
    struct Capabilities
    {
        std::uint64_t effective = 0;
        std::uint64_t permitted = 0;
        std::uint64_t inheritable = 0;
        std::uint64_t bounding = 0;
        std::uint64_t ambient = 0;
    };
    virtual std::optional<Capabilities> capabilities() = 0;

    enum class Network { Denied, Reachable };
    // Tries a TCP connection to the loopback discard port.
    virtual Network probeNetwork() = 0;
    // Tries to make a local (UNIX-domain) socket and a socket pair; Denied
    // only when the system refused both.
    virtual Network probeLocalSocket() = 0;

    struct Confinement
    {
        bool noNewPrivileges = false;
        int seccompMode = 0; // 2 = filter
    };
    virtual std::optional<Confinement> confinement() = 0;

    // This process's id, session and process group.
    struct Session
    {
        std::int64_t process = 0;
        std::int64_t session = 0;
        std::int64_t group = 0;
    };
    virtual std::optional<Session> session() = 0;

    struct Limits
    {
        // Soft and hard values; RLIM_INFINITY reads as the all-ones value.
        std::uint64_t cpuSecondsSoft = 0, cpuSecondsHard = 0;
        std::uint64_t addressSpaceSoft = 0, addressSpaceHard = 0;
        std::uint64_t dataSoft = 0, dataHard = 0;
        std::uint64_t fileSizeSoft = 0, fileSizeHard = 0;
        std::uint64_t processesSoft = 0, processesHard = 0; // tasks, threads included
    };
    virtual std::optional<Limits> limits() = 0;

    virtual bool pathExists(const std::string &path) = 0;

    // Starts a child process running program. 0 when a child was created
    // (it has been ended again), else the errno of the refusal.
    virtual int tryStartChild(const std::string &program) = 0;

    virtual std::optional<std::string> environment(const char *name) = 0;
    virtual bool randomBytes(unsigned char *buffer, std::size_t size) = 0;

    // Creates path new and exclusively. 0 when it was created (it has been
    // closed and removed again), else the errno of the refusal.
    virtual int tryCreateFile(const std::string &path) = 0;

    // Calls a conversion must never be able to make.
    enum class ForbiddenCall {
        ChangeMode,     // chmod
        ChangeModeAt,   // fchmodat
        ChangeTimes,    // utimensat
        SetAttribute,   // setxattr
        SignalGroup,    // kill(0, …): every process of its group
        StartThread,
        MemoryFile,     // memfd_create: memory outside the address-space limit
        IoUring,
        UserFault,      // userfaultfd
        PerfEvent,      // perf_event_open
        Bpf,
        KeyRing,        // keyctl
        WatchFiles,     // inotify
        WritableCode,   // a mapping both writable and executable
        ReadLink,       // readlink: where a descriptor leads outside
        ExecAgain,      // an exec after its own, by any path or descriptor
    };
    // Makes the call harmlessly (on its TEMP folder, setting what is already
    // set, a signal that only checks permission) and undoes what it made. 0
    // when the system allowed it, else the errno of the refusal.
    virtual int tryForbiddenCall(ForbiddenCall call) = 0;

    // The highest descriptor number the launcher passed (0: unknown). The
    // one exec the filter ever let through named the program by the number
    // just past it and past the descriptor limit; a second exec is tried
    // with every number up to there.
    void setHighestPassedDescriptor(std::uint64_t fd) { m_highestPassedDescriptor = fd; }

protected:
    std::uint64_t m_highestPassedDescriptor = 0;
};

// Every forbidden call the self-checks try, in order, with what the refusal
// message names.
struct ForbiddenCallCheck
{
    SandboxInspector::ForbiddenCall call;
    const char *what;
};
inline constexpr ForbiddenCallCheck ForbiddenCallChecks[] = {
    { SandboxInspector::ForbiddenCall::ChangeMode, "changing a file's mode" },
    { SandboxInspector::ForbiddenCall::ChangeModeAt, "changing a file's mode by folder" },
    { SandboxInspector::ForbiddenCall::ChangeTimes, "changing a file's times" },
    { SandboxInspector::ForbiddenCall::SetAttribute, "setting a file's extended attribute" },
    { SandboxInspector::ForbiddenCall::SignalGroup, "signalling its process group" },
    { SandboxInspector::ForbiddenCall::StartThread, "starting a thread" },
    { SandboxInspector::ForbiddenCall::MemoryFile, "a memory file" },
    { SandboxInspector::ForbiddenCall::IoUring, "io_uring" },
    { SandboxInspector::ForbiddenCall::UserFault, "userfaultfd" },
    { SandboxInspector::ForbiddenCall::PerfEvent, "perf_event_open" },
    { SandboxInspector::ForbiddenCall::Bpf, "bpf" },
    { SandboxInspector::ForbiddenCall::KeyRing, "kernel keyrings" },
    { SandboxInspector::ForbiddenCall::WatchFiles, "watching files" },
    { SandboxInspector::ForbiddenCall::WritableCode, "writable code" },
    { SandboxInspector::ForbiddenCall::ReadLink, "reading where a link leads" },
    { SandboxInspector::ForbiddenCall::ExecAgain, "running a program" },
};

// Limits a run must be held to.
inline constexpr std::uint64_t MaxCpuSeconds = 60;
inline constexpr std::uint64_t MaxMemoryBytes = 512ull * 1024 * 1024;
inline constexpr std::uint64_t MaxOutputFileBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t MaxTasks = 1; // a conversion runs on one thread

// Program the child-process probe tries to start: its own, the one program
// every process can name.
inline constexpr char ChildProcessProbe[] = "/proc/self/exe";

// Proves from the inside that the launcher isolated this process, in a fixed
// order; stops at the first failed check and leaves its message.
bool attestSandbox(SandboxInspector &inspector, std::string &message);
bool proveForbiddenCallsDenied(SandboxInspector &inspector, std::string &message);
bool proveChildProcessDenied(SandboxInspector &inspector, std::string &message);
bool proveTempWriteDenied(SandboxInspector &inspector, std::string &message);

// The inspector that asks the kernel about this process.
SandboxInspector &processInspector();

} // namespace driftane
