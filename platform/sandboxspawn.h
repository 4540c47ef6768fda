#pragma once

#include "processsandbox.h"

#include <QByteArray>

// Everything the isolating child needs, prepared before the fork: between
// fork and exec the child only makes system calls.
struct SpawnIsolation
{
    int landlockRuleset = -1;  // rules for the folders; the child adds its own /proc entry
    quint64 procAccess = 0;    // Landlock rights on the child's own /proc entry
    QByteArray seccompProgram; // classic BPF instructions (struct sock_filter)
    QByteArray uidMap;
    QByteArray gidMap;
    SandboxLimits limits;
};

// Forks and execs spec.program. With isolation, the child enters new user,
// network, mount and IPC namespaces, drops every capability, takes on the
// limits, the Landlock rules and the system-call filter, and only then runs
// the program. A failed step is reported back and nothing runs.
SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation *isolation);
