#pragma once

#include "processsandbox.h"

#include <QByteArray>
#include <QString>

// Everything the isolating child needs, prepared before the clone: between
// clone and exec the child only makes system calls.
struct SpawnIsolation
{
    int landlockRuleset = -1;  // rules for the folders; the child adds its own /proc entry
    quint64 procAccess = 0;    // Landlock rights on the child's own /proc entry
    QByteArray seccompProgram; // classic BPF instructions (struct sock_filter)
    QByteArray uidMap;
    QByteArray gidMap;
    SandboxLimits limits;
};

// Starts spec.program as the first process of new user, PID, network, mount
// and IPC namespaces, with a /proc of its own that shows nothing outside.
// Before exec the child drops every capability, takes on the limits, the
// Landlock rules and the system-call filter. A failed step is reported back
// and nothing runs.
SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation &isolation);

// Whether this process may build those namespaces and the private /proc
// (without limits, rules or filter); reason says which step the kernel
// refused.
bool canBuildSandboxNamespaces(const QByteArray &uidMap, const QByteArray &gidMap, QString *reason);
