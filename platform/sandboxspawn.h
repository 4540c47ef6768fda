#pragma once

#include "processsandbox.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// One entry of the file system the program sees: an empty, read-only root
// holding only these.
struct SandboxViewEntry
{
    enum class Kind {
        Folder, // a host folder, bound in read-only
        File,   // a host file, bound in read-only
        Link,   // a symbolic link, as the host has it
    };
    Kind kind = Kind::Folder;
    QByteArray path;   // absolute, inside the view
    QByteArray source; // Folder, File: the host's canonical path; Link: the link's text
};

// Everything the isolating child needs, prepared before the clone: between
// clone and exec the child only makes system calls.
struct SpawnIsolation
{
    int landlockRuleset = -1;  // rules for the folders; the child adds its own id map
    QByteArray seccompProgram; // classic BPF instructions (struct sock_filter)
    QByteArray execGateProgram; // the same, for the exec gate (buildExecGateFilter)
    QByteArray uidMap;         // written by the launcher once the child exists
    QByteArray gidMap;
    // Where the maps name other ids than the launcher's own (a launcher
    // running as root gives the program an id of its own): the ids the
    // program takes inside, dropping every supplementary group. -1: keep.
    uid_t switchUid = uid_t(-1);
    gid_t switchGid = gid_t(-1);
    QList<SandboxViewEntry> view;
    QByteArray runtimeInside;  // where the runtime folder appears in the view
    int programDescriptor = -1; // the program is started from this descriptor number
    SandboxLimits limits;
};

// Starts spec.program as the first process of new user, PID, network, mount,
// IPC and UTS namespaces, in a session of its own, with a file system of its
// own (an empty read-only root holding the view and a /proc that shows only
// itself) and a host name of its own. Standard descriptors the start request leaves
// unnamed are /dev/null. Before exec the child drops every capability, takes
// on the limits, the Landlock rules, the exec gate and the system-call
// filter; the exec that starts the program is the only one the gate lets
// through. A failed step is reported back and nothing runs.
SandboxStart spawnSandboxed(const SandboxSpec &spec, const SpawnIsolation &isolation);

// Whether this process may build those namespaces, the id maps and the
// private /proc (without view, limits, rules or filter); reason says which
// step the kernel refused.
bool canBuildSandboxNamespaces(const SpawnIsolation &isolation, QString *reason);
