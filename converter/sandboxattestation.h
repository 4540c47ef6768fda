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

    struct Capabilities
    {
        std::uint64_t effective = 0;
        std::uint64_t permitted = 0;
        std::uint64_t inheritable = 0;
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

    struct Limits
    {
        // Soft and hard values; RLIM_INFINITY reads as the all-ones value.
        std::uint64_t cpuSecondsSoft = 0, cpuSecondsHard = 0;
        std::uint64_t addressSpaceSoft = 0, addressSpaceHard = 0;
        std::uint64_t dataSoft = 0, dataHard = 0;
        std::uint64_t fileSizeSoft = 0, fileSizeHard = 0;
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
};

// Limits a run must be held to.
inline constexpr std::uint64_t MaxCpuSeconds = 60;
inline constexpr std::uint64_t MaxMemoryBytes = 512ull * 1024 * 1024;
inline constexpr std::uint64_t MaxOutputFileBytes = 64ull * 1024 * 1024;

// Program the child-process probe tries to start.
inline constexpr char ChildProcessProbe[] = "/usr/bin/whoami";

// Proves from the inside that the launcher isolated this process, in a fixed
// order; stops at the first failed check and leaves its message.
bool attestSandbox(SandboxInspector &inspector, std::string &message);
bool proveChildProcessDenied(SandboxInspector &inspector, std::string &message);
bool proveTempWriteDenied(SandboxInspector &inspector, std::string &message);

// The inspector that asks the kernel about this process.
SandboxInspector &processInspector();

} // namespace driftane
