#pragma once

#include "processsandbox.h"

#include <QStringList>

// The isolation on Linux: the program is the first process of new user, PID,
// network, mount and IPC namespaces, with a /proc that shows only itself; all
// capabilities dropped; no new privileges; Landlock rules that allow reading
// and running the program's own folder and reading the system libraries, and
// nothing else (no writes, no TCP, no signals or abstract sockets beyond its
// own domain); a system-call filter that refuses new processes, sockets of
// every family and calls that reach other processes; rlimits for CPU time,
// memory, written file size and open files. When any of it cannot be set up,
// the program is not started.
class LinuxProcessSandbox final : public ProcessSandbox
{
public:
    LinuxProcessSandbox();

    SandboxStart start(const SandboxSpec &spec) override;

    // Folders the dynamic loader reads libraries from.
    void setLibraryFolders(const QStringList &folders) { m_libraryFolders = folders; }
    QStringList libraryFolders() const { return m_libraryFolders; }

    // Builds the Landlock rules as a kernel whose Landlock offers at most
    // this ABI would (0: whatever the kernel offers), so the tests can show
    // what holds on older kernels.
    void setLandlockAbiCeiling(int abi) { m_landlockAbiCeiling = abi; }

    // Whether this kernel lets an unprivileged process build the isolation
    // (the namespaces, the private /proc and Landlock); reason says what is
    // missing.
    static bool isAvailable(QString *reason = nullptr);

private:
    QStringList m_libraryFolders;
    int m_landlockAbiCeiling = 0;
};
