/*
 * Turns a SandboxCallPolicy into libseccomp rules and exports them as BPF bytes ready to load into
 * a process. One table, allowedCallGroups, feeds both the main filter and its readable listing, so
 * a rule added there reaches both. Two smaller filters start from allowing everything and take
 * away a few calls. The kernel runs every installed filter and applies the strictest verdict, so
 * stacked layers can only remove rights. Nothing here installs a filter or keeps state between
 * calls.
 */
#include "sandboxcalls.h"

#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <linux/seccomp.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// arch_prctl codes (asm/prctl.h clashes with the C library's headers).
constexpr int ArchSetFs = 0x1002;
constexpr int ArchShadowStackEnable = 0x5001;
constexpr int ArchShadowStackLock = 0x5003;
constexpr int ArchShadowStackStatus = 0x5005;

// The flags the C library's pthread_create passes to clone.
constexpr unsigned long ThreadCloneFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD
    | CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// Open flags that create, write or truncate.
constexpr unsigned long WritingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;

// Two rules for the same call are alternatives: the call passes when the conditions of either one
// hold.
struct CallRule
{
    // SCMP_SYS gives the native call number, or a negative pseudo number on an architecture
    // without the call, so this is not always a plain table index.
    int call;
    std::vector<scmp_arg_cmp> conditions; // all must hold; rules of one call add up
};

// The reason is only copied into the listing; changing it leaves the filter as it was.
struct CallGroup
{
    // Not owned. The table points it at string literals, which outlive every group; a temporary's
    // text would dangle.
    const char *reason;
    std::vector<CallRule> rules;
};

// Argument `index` equals value.
scmp_arg_cmp argIs(unsigned index, scmp_datum_t value)
{
    // An equality test uses only the first value; the closing 0 fills the unused second one. A
    // flags argument tested this way must match exactly, with no bit missing or added.
    return { index, SCMP_CMP_EQ, value, 0 };
}

// Argument `index` has none of these bits.
scmp_arg_cmp argLacks(unsigned index, scmp_datum_t bits)
{
    // Here the first value is the mask and the second the wanted result. With PROT_EXEC (4),
    // protection 3 gives 3 & 4 = 0 and matches, while 5 gives 4 and does not. O_TMPFILE contains
    // the O_DIRECTORY bit, so the same test on WritingOpenFlags also turns away opens that ask for
    // a folder.
    return { index, SCMP_CMP_MASKED_EQ, bits, 0 };
}

// The futex operation (argument 1) is `operation`, private or shared, on
// either clock.
scmp_arg_cmp futexOperationIs(int operation)
{
    // The mask is 0xfffffe7f: the low 32 bits less the private (0x80) and clock (0x100) flags. A
    // private FUTEX_WAIT_BITSET on the realtime clock is 0x189, which masks to 9 and matches; a
    // private FUTEX_CMP_REQUEUE is 0x84, masks to 4 and matches none of the operations listed
    // below.
    return { 1, SCMP_CMP_MASKED_EQ, scmp_datum_t(~std::uint32_t(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME)),
             scmp_datum_t(operation) };
}

CallRule any(int call)
{
    return { call, {} };
}

// libseccomp takes at most one comparison per argument within a rule, so two tests of the same
// argument have to be merged into one mask or split into separate rules.
CallRule when(int call, std::initializer_list<scmp_arg_cmp> conditions)
{
    return { call, conditions };
}

// The whole list, one group per reason. Nothing else is allowed: no new
// processes, no sockets, no changes to any file's mode, owner, times or
// attributes, no creating, renaming or removing files, no memory that does
// not count against the address-space limit, no watching other folders, no
// calls that reach other processes or the kernel's own machinery.
std::vector<CallGroup> allowedCallGroups(const SandboxCallPolicy &policy)
{
    // mmap shows how alternatives work: it passes without PROT_EXEC, or with it when the mapping
    // is neither writable nor anonymous and its descriptor lies below policy.executableBelow. With
    // that at 64, a read-execute mapping of descriptor 5 passes and one of 70 does not. The
    // comparison is unsigned, so descriptor -1 counts as a huge number and fails as well. mprotect
    // has no alternative that grants execution.
    std::vector<CallGroup> groups{
        // The filter cannot read the path, which overrides the descriptor
        // when absolute; the exec gate (buildExecGateFilter) is what lets
        // only this first one through.
        { "starting the program: one exec, from the descriptor set aside for it",
          { when(SCMP_SYS(execveat), { argIs(0, scmp_datum_t(policy.programDescriptor)),
                                       argIs(4, AT_EMPTY_PATH) }) } },
        { "the dynamic loader and the C library starting up",
          { when(SCMP_SYS(arch_prctl), { argIs(0, ArchSetFs) }),
            // Processors with a shadow stack: the loader turns it on.
            when(SCMP_SYS(arch_prctl), { argIs(0, ArchShadowStackEnable) }),
            when(SCMP_SYS(arch_prctl), { argIs(0, ArchShadowStackLock) }),
            when(SCMP_SYS(arch_prctl), { argIs(0, ArchShadowStackStatus) }),
            any(SCMP_SYS(set_tid_address)), any(SCMP_SYS(set_robust_list)), any(SCMP_SYS(rseq)),
            any(SCMP_SYS(access)), any(SCMP_SYS(getrandom)) } },
        // No readlink: through /proc/self/fd it names where a passed file
        // lies outside.
        { "files by name: read-only opens (libraries, its own id map, the huge page settings)",
          { when(SCMP_SYS(openat), { argLacks(2, WritingOpenFlags) }), any(SCMP_SYS(newfstatat)) } },
        { "open descriptors: reading the input and the libraries, writing the output and the report",
          { any(SCMP_SYS(read)), any(SCMP_SYS(pread64)), any(SCMP_SYS(write)), any(SCMP_SYS(lseek)),
            any(SCMP_SYS(fstat)), any(SCMP_SYS(fadvise64)), any(SCMP_SYS(ftruncate)), any(SCMP_SYS(close)) } },
        { "memory: executable only where a file it opened itself backs it, and then never writable; all within "
          "the address-space limit; huge pages asked for the heap",
          { any(SCMP_SYS(brk)), any(SCMP_SYS(munmap)),
            when(SCMP_SYS(mmap), { argLacks(2, PROT_EXEC) }),
            when(SCMP_SYS(mmap), { argLacks(2, PROT_WRITE), argLacks(3, MAP_ANONYMOUS),
                                   { 4, SCMP_CMP_LT, scmp_datum_t(policy.executableBelow), 0 } }),
            when(SCMP_SYS(mprotect), { argLacks(2, PROT_EXEC) }),
            when(SCMP_SYS(madvise), { argIs(2, MADV_HUGEPAGE) }) } },
        { "self-checks: its own capabilities, confinement, limits, session and process id",
          { any(SCMP_SYS(capget)), any(SCMP_SYS(getpid)),
            when(SCMP_SYS(getsid), { argIs(0, 0) }),
            when(SCMP_SYS(getpgid), { argIs(0, 0) }),
            when(SCMP_SYS(prlimit64), { argIs(0, 0), argIs(2, 0) }),
            when(SCMP_SYS(prctl), { argIs(0, PR_GET_NO_NEW_PRIVS) }),
            when(SCMP_SYS(prctl), { argIs(0, PR_GET_SECCOMP) }),
            when(SCMP_SYS(prctl), { argIs(0, PR_CAPBSET_READ) }),
            when(SCMP_SYS(prctl), { argIs(0, PR_CAP_AMBIENT),
                                    argIs(1, PR_CAP_AMBIENT_IS_SET) }) } },
        // No handler ever runs (broken pipes are ignored), so no return
        // from one either.
        { "its own signal dispositions and mask, and leaving",
          { any(SCMP_SYS(rt_sigaction)), any(SCMP_SYS(rt_sigprocmask)), any(SCMP_SYS(exit_group)) } },
        { "locks of the C++ library, which in one thread only ever wake nobody",
          { when(SCMP_SYS(futex), { argIs(1, FUTEX_WAKE_PRIVATE) }) } },
    };
    // Descriptor 0 would be a usable channel, so only negative numbers mean none. The seccomp rule
    // demands flags of 0, which also rules out asking for a new listener.
    if (policy.jobChannel >= 0) {
        groups.push_back(
            { "a standby's one job: receiving it on its channel, then adding the job layer that ends both",
              { when(SCMP_SYS(recvmsg), { argIs(0, scmp_datum_t(policy.jobChannel)), argIs(2, MSG_CMSG_CLOEXEC) }),
                when(SCMP_SYS(seccomp), { argIs(0, SECCOMP_SET_MODE_FILTER), argIs(1, 0) }) } });
    }
    // The clone flags are compared whole, so a clone that lacks CLONE_THREAD or adds a namespace
    // flag does not match. The unconditional madvise widens the huge-page-only rule of the memory
    // group.
    if (policy.threads) {
        // Waiting and waking only: the priority-inheriting and requeueing
        // operations are kernel machinery no lock of the C or C++ library
        // needs.
        groups.push_back(
            { "threads, as the C library makes them; the process limit bounds their number",
              { when(SCMP_SYS(clone), { argIs(0, ThreadCloneFlags) }),
                when(SCMP_SYS(futex), { futexOperationIs(FUTEX_WAIT) }),
                when(SCMP_SYS(futex), { futexOperationIs(FUTEX_WAKE) }),
                when(SCMP_SYS(futex), { futexOperationIs(FUTEX_WAIT_BITSET) }),
                when(SCMP_SYS(futex), { futexOperationIs(FUTEX_WAKE_BITSET) }),
                any(SCMP_SYS(exit)), any(SCMP_SYS(madvise)), any(SCMP_SYS(sched_yield)) } });
    }
    return groups;
}

// Calls the converter's self-check tries in order to see them refused, and
// which stay refused while the unlisted rest is only logged: otherwise the
// self-check would stop every measured run before it converts.
std::vector<CallRule> probedCalls(const SandboxCallPolicy &policy)
{
    // Each rule must stay clear of the allowed list, since both go into one filter. The openat
    // rule needs O_CREAT set, which the allowed openat excludes. The mmap rule needs both bits:
    // protection 7 & 6 = 6 matches, while 5 & 6 = 4 does not, so loading libraries still works.
    std::vector<CallRule> rules{ any(SCMP_SYS(socket)), any(SCMP_SYS(socketpair)), any(SCMP_SYS(connect)),
                                 any(SCMP_SYS(chmod)), any(SCMP_SYS(fchmodat)), any(SCMP_SYS(utimensat)),
                                 any(SCMP_SYS(setxattr)), any(SCMP_SYS(kill)), any(SCMP_SYS(memfd_create)),
                                 any(SCMP_SYS(io_uring_setup)), any(SCMP_SYS(userfaultfd)),
                                 any(SCMP_SYS(perf_event_open)), any(SCMP_SYS(bpf)), any(SCMP_SYS(keyctl)),
                                 any(SCMP_SYS(inotify_init1)), any(SCMP_SYS(readlink)),
                                 when(SCMP_SYS(openat), { { 2, SCMP_CMP_MASKED_EQ, O_CREAT, O_CREAT } }),
                                 when(SCMP_SYS(mmap), { { 2, SCMP_CMP_MASKED_EQ, PROT_WRITE | PROT_EXEC,
                                                          PROT_WRITE | PROT_EXEC } }) };
    // With threads allowed, only clones that would make a new process are refused; refusing every
    // clone would clash with the thread rule.
    rules.push_back(policy.threads ? when(SCMP_SYS(clone), { argLacks(0, CLONE_THREAD) }) : any(SCMP_SYS(clone)));
    return rules;
}

// Calls refused with "not implemented", so the C library falls back to the
// older call whose arguments the filter can see (both pass their flags in
// memory).
constexpr int FallbackCalls[] = { SCMP_SYS(clone3), SCMP_SYS(openat2) };

} // namespace

// Lists the table whatever policy.unlisted says, one entry per rule, so a call with two
// alternatives appears twice.
QList<SandboxCallRule> sandboxAllowedCalls(const SandboxCallPolicy &policy)
{
    const auto hex = [](scmp_datum_t value) { return QStringLiteral("0x") + QString::number(value, 16); };
    QList<SandboxCallRule> list;
    for (const CallGroup &group : allowedCallGroups(policy)) {
        for (const CallRule &rule : group.rules) {
            QStringList conditions;
            for (const scmp_arg_cmp &condition : rule.conditions) {
                const QString arg = QStringLiteral("arg%1").arg(condition.arg);
                // Operators are spelled out from the stored values: argLacks(2, PROT_EXEC) reads
                // "arg2 & 0x4 == 0x0".
                switch (condition.op) {
                case SCMP_CMP_EQ:
                    conditions << arg + QStringLiteral(" == ") + hex(condition.datum_a);
                    break;
                case SCMP_CMP_MASKED_EQ:
                    conditions << arg + QStringLiteral(" & ") + hex(condition.datum_a) + QStringLiteral(" == ")
                            + hex(condition.datum_b);
                    break;
                case SCMP_CMP_LT:
                    conditions << arg + QStringLiteral(" < ") + hex(condition.datum_a);
                    break;
                // A comparison kind without a case of its own still shows up, by its operator
                // number and first value, rather than vanishing from the listing.
                default:
                    conditions << arg + QStringLiteral(" op%1 ").arg(int(condition.op)) + hex(condition.datum_a);
                    break;
                }
            }
            list.append({sandboxCallName(rule.call), conditions.join(QLatin1String(" && ")),
                         QString::fromUtf8(group.reason)});
        }
    }
    return list;
}

// The order is default action, foreign-architecture action, rules, export. The first failing
// libseccomp call leaves its negative errno in rc, and every later step is skipped, so no partly
// filled filter is exported.
QByteArray buildSandboxCallFilter(const SandboxCallPolicy &policy, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    // Cast to the unsigned argument type, -1 would become a huge number in the execveat rule and
    // the program could not be started.
    if (policy.programDescriptor < 0)
        return fail(QStringLiteral("system call filter: no program descriptor"));
    const uint32_t unlisted = policy.unlisted == SandboxCallPolicy::Unlisted::Logged ? SCMP_ACT_LOG
        : policy.unlisted == SandboxCallPolicy::Unlisted::Allowed                    ? SCMP_ACT_ALLOW
                                                                                      : SCMP_ACT_ERRNO(EPERM);
    // The deleter frees the context on every return below, including the failures.
    std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(unlisted), seccomp_release);
    if (!ctx)
        return fail(QStringLiteral("system call filter: seccomp_init failed"));
    int rc = seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    // With every call let through, the list adds nothing (and libseccomp
    // refuses rules that repeat the default).
    const auto groups = policy.unlisted == SandboxCallPolicy::Unlisted::Allowed ? std::vector<CallGroup>()
                                                                                 : allowedCallGroups(policy);
    for (const CallGroup &group : groups) {
        for (const CallRule &rule : group.rules) {
            if (rc == 0)
                rc = seccomp_rule_add_array(ctx.get(), SCMP_ACT_ALLOW, rule.call, unsigned(rule.conditions.size()),
                                            rule.conditions.empty() ? nullptr : rule.conditions.data());
        }
    }
    // Needed only here: when refused is the default, these calls already get EPERM.
    if (policy.unlisted == SandboxCallPolicy::Unlisted::Logged) {
        for (const CallRule &rule : probedCalls(policy)) {
            if (rc == 0)
                rc = seccomp_rule_add_array(ctx.get(), SCMP_ACT_ERRNO(EPERM), rule.call, unsigned(rule.conditions.size()),
                                            rule.conditions.empty() ? nullptr : rule.conditions.data());
        }
    }
    // Added in all three modes. The C library retries with clone only after ENOSYS from clone3;
    // the default EPERM would make thread creation fail instead.
    for (const int call : FallbackCalls) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(ENOSYS), call, 0);
    }
    if (rc != 0)
        return fail(QStringLiteral("system call filter rule: %1 (%2)").arg(QString::fromLocal8Bit(std::strerror(-rc))).arg(-rc));
    // The first export, without a buffer, only reports the size in bytes; the second fills a
    // buffer of that size.
    size_t size = 0;
    if (seccomp_export_bpf_mem(ctx.get(), nullptr, &size) != 0 || size == 0)
        return fail(QStringLiteral("system call filter: export failed"));
    QByteArray program(qsizetype(size), '\0');
    if (seccomp_export_bpf_mem(ctx.get(), program.data(), &size) != 0)
        return fail(QStringLiteral("system call filter: export failed"));
    // The length must match what was written, because the launcher divides it by
    // sizeof(sock_filter), 8 bytes, to get the instruction count: 800 bytes are 100 instructions.
    program.resize(qsizetype(size));
    return program;
}

// Both exec calls are caught whatever their arguments. A refusal from another filter outranks a
// notification, so once the list is installed with unlisted calls refused, an execve gets EPERM
// and only the listed execveat reaches the supervisor.
QByteArray buildExecGateFilter(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!ctx)
        return fail(QStringLiteral("exec gate: seccomp_init failed"));
    int rc = seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    for (const int call : { SCMP_SYS(execve), SCMP_SYS(execveat) }) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx.get(), SCMP_ACT_NOTIFY, call, 0);
    }
    if (rc != 0)
        return fail(QStringLiteral("exec gate rule: %1 (%2)").arg(QString::fromLocal8Bit(std::strerror(-rc))).arg(-rc));
    size_t size = 0;
    if (seccomp_export_bpf_mem(ctx.get(), nullptr, &size) != 0 || size == 0)
        return fail(QStringLiteral("exec gate: export failed"));
    QByteArray program(qsizetype(size), '\0');
    if (seccomp_export_bpf_mem(ctx.get(), program.data(), &size) != 0)
        return fail(QStringLiteral("exec gate: export failed"));
    program.resize(qsizetype(size));
    return program;
}

// Installing this layer takes the very seccomp call it then refuses, so it has to be the last one
// added.
QByteArray buildJobLayerFilter(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!ctx)
        return fail(QStringLiteral("job layer: seccomp_init failed"));
    int rc = seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    for (const int call : { SCMP_SYS(recvmsg), SCMP_SYS(recvmmsg), SCMP_SYS(recvfrom), SCMP_SYS(seccomp) }) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EPERM), call, 0);
    }
    // The protection is argument 2 in all three calls, so one test serves them: read-execute (5 &
    // 4 = 4) is refused, read-write (3 & 4 = 0) passes.
    for (const int call : { SCMP_SYS(mmap), SCMP_SYS(mprotect), SCMP_SYS(pkey_mprotect) }) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx.get(), SCMP_ACT_ERRNO(EPERM), call, 1,
                                  scmp_arg_cmp{ 2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC });
    }
    if (rc != 0)
        return fail(QStringLiteral("job layer rule: %1 (%2)").arg(QString::fromLocal8Bit(std::strerror(-rc))).arg(-rc));
    size_t size = 0;
    if (seccomp_export_bpf_mem(ctx.get(), nullptr, &size) != 0 || size == 0)
        return fail(QStringLiteral("job layer: export failed"));
    QByteArray program(qsizetype(size), '\0');
    if (seccomp_export_bpf_mem(ctx.get(), program.data(), &size) != 0)
        return fail(QStringLiteral("job layer: export failed"));
    program.resize(qsizetype(size));
    return program;
}

QString sandboxCallName(int number)
{
    // libseccomp allocates the name and the caller frees it; it is null for an unknown number,
    // which free accepts.
    char *name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, number);
    const QString text = name != nullptr ? QString::fromLatin1(name) : QString::number(number);
    std::free(name);
    return text;
}
