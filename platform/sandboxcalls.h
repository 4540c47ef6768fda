#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The system calls a sandboxed helper program may make. Every call not on the
// list is refused with EPERM, and a call from another architecture's entry
// point ends the process. The list was measured by running the converter over
// a corpus of healthy and damaged models with unlisted calls only logged
// (bench/bench_sandboxcalls.cpp repeats that measurement).
struct SandboxCallPolicy
{
    // The one descriptor number the program is started from (execveat with
    // an empty path); it must be one the program can never open itself.
    int programDescriptor = -1;
    // File mappings may be executable only from descriptors below this
    // number: the ones the program opened itself (libraries), never one it
    // was handed (whose bytes came from outside).
    int executableBelow = 0;
    // Whether the program may start threads (clone with the C library's
    // thread flags and nothing else); the process limit bounds how many.
    bool threads = false;
    // A standby's job channel (-1: none): receiving on it, and adding the job
    // layer (buildJobLayerFilter) once the job has arrived.
    int jobChannel = -1;
    // What becomes of a call that is not on the list: refused (always, in
    // use); logged to the kernel's audit log and let through (for measuring
    // what a program needs); let through (for tests of the layers beneath
    // the filter). Another architecture's entry ends the process regardless.
    enum class Unlisted { Refused, Logged, Allowed };
    Unlisted unlisted = Unlisted::Refused;
};

// One rule of the allowed list as people review it: the call, the conditions
// its arguments must meet (all of them; empty: any arguments), and why a
// sandboxed program needs it. Conditions read "arg2 == 0x1", "arg2 & 0x3 ==
// 0x0" (the masked bits equal the value) or "arg4 < 0x40", joined by " && ".
struct SandboxCallRule
{
    QString call;
    QString conditions;
    QString reason;
    bool operator==(const SandboxCallRule &) const = default;
};

// Every rule the filter for this policy lets through, in the order it adds
// them; calls refused in every case (the fallback and probe rules) are not
// among them.
QList<SandboxCallRule> sandboxAllowedCalls(const SandboxCallPolicy &policy);

// The filter as classic BPF instructions (struct sock_filter), ready for
// PR_SET_SECCOMP; empty, with error set, when it cannot be built.
QByteArray buildSandboxCallFilter(const SandboxCallPolicy &policy, QString *error);

// A second filter, installed before the list, that hands every exec to a
// supervisor (SECCOMP_FILTER_FLAG_NEW_LISTENER) and lets all else pass. The
// launcher lets the first exec through, the one that starts the program, and
// then closes the listener: every later exec fails with ENOSYS, whatever
// path or descriptor it names.
QByteArray buildExecGateFilter(QString *error);

// The layer a standby adds on top of its filter once its job has arrived,
// before it reads a byte of the model: no further receive (so no second job
// and no further descriptors), no further filter, and no executable memory
// at all (the descriptors that arrived have numbers the program could have
// opened itself, and its code is loaded by then).
QByteArray buildJobLayerFilter(QString *error);

// The name of this architecture's system call with that number, or the
// number itself.
QString sandboxCallName(int number);
