#pragma once

#include "processsandbox.h"
#include "sandboxcalls.h"

#include <QStringList>

// The isolation on Linux: the program is the first process of new user, PID,
// network, mount and IPC namespaces, in a session of its own, and sees a file
// system of its own: an empty read-only root holding its runtime folder (at
// RuntimeInside), the system libraries and a /proc that shows only itself,
// all read-only. All capabilities dropped; no new privileges; Landlock rules
// that allow reading and running the program's own folder, reading the
// system libraries and its own id map, and nothing else (no writes, no TCP,
// no signals or abstract sockets beyond its own domain); a system-call filter
// that allows only the calls listed in sandboxcalls.cpp; rlimits for CPU
// time, memory, written file size, open files and threads. When any of it
// cannot be set up, the program is not started.
class LinuxProcessSandbox final : public ProcessSandbox
{
public:
    LinuxProcessSandbox();

    SandboxStart start(const SandboxSpec &spec) override;
    QString runtimeFolderInside(const QString &runtimeFolder) const override;

    // Where the runtime folder appears to the program.
    static constexpr char RuntimeInside[] = "/runtime";

    // Folders the dynamic loader reads libraries from.
    void setLibraryFolders(const QStringList &folders) { m_libraryFolders = folders; }
    QStringList libraryFolders() const { return m_libraryFolders; }

    // Builds the Landlock rules as a kernel whose Landlock offers at most
    // this ABI would (0: whatever the kernel offers), so the tests can show
    // what holds on older kernels.
    void setLandlockAbiCeiling(int abi) { m_landlockAbiCeiling = abi; }

    // What becomes of calls outside the allowed list: refused unless told
    // otherwise, which only measuring and the tests of the other layers do.
    using UnlistedCalls = SandboxCallPolicy::Unlisted;
    void setUnlistedCalls(UnlistedCalls action) { m_unlistedCalls = action; }

    // Whether this kernel lets an unprivileged process build the isolation
    // (the namespaces, the private /proc and Landlock); reason says what is
    // missing.
    static bool isAvailable(QString *reason = nullptr);

private:
    QStringList m_libraryFolders;
    int m_landlockAbiCeiling = 0;
    UnlistedCalls m_unlistedCalls = UnlistedCalls::Refused;
};
