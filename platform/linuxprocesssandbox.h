#pragma once

#include "processsandbox.h"

#include <QStringList>

// The isolation on Linux: new user, network, mount and IPC namespaces; all
// capabilities dropped; no new privileges; Landlock rules that allow reading
// and running the program's own folder and reading the system libraries, and
// nothing else (no writes, no TCP); a system-call filter that refuses new
// processes; rlimits for CPU time, memory, written file size and open files.
// When any of it cannot be set up, the program is not started.
class LinuxProcessSandbox final : public ProcessSandbox
{
public:
    LinuxProcessSandbox();

    SandboxStart start(const SandboxSpec &spec) override;

    // Folders the dynamic loader reads libraries from.
    void setLibraryFolders(const QStringList &folders) { m_libraryFolders = folders; }
    QStringList libraryFolders() const { return m_libraryFolders; }

    // Whether this kernel lets an unprivileged process build the isolation
    // (user namespaces and Landlock); reason says what is missing.
    static bool isAvailable(QString *reason = nullptr);

private:
    QStringList m_libraryFolders;
};
