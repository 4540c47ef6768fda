// The sandbox's system-call filter on its own: the allowed list against the
// reviewed table below, every call outside it refused by the filter itself,
// and the argument rules of the list, each tried in a child process that
// loaded the filter.
#include "platform/sandboxcalls.h"

#include <QSet>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- the reviewed table ---------------------------------------------------
//
// Every call the filter lets through, with the conditions on its arguments
// and the reason, as it was reviewed. A change to the list fails here until
// the table is changed with it, and so is reviewed again.

QString hex(quint64 value)
{
    // Lowercase and without padding, so 64 becomes 0x40 and 0 becomes 0x0. The conditions are
    // compared as text, so the helpers here must produce exactly the spelling the list uses.
    return QStringLiteral("0x") + QString::number(value, 16);
}
// Arguments are counted from 0: is(0, 64) gives "arg0 == 0x40".
QString is(int arg, quint64 value)
{
    return QStringLiteral("arg%1 == %2").arg(arg).arg(hex(value));
}
// Holds when none of the given bits is set, whatever the other bits are: lacks(2, PROT_EXEC) gives
// "arg2 & 0x4 == 0x0".
QString lacks(int arg, quint64 bits)
{
    return QStringLiteral("arg%1 & %2 == 0x0").arg(arg).arg(hex(bits));
}
// The bound itself is excluded: below(4, 64) describes descriptors 0 to 63.
QString below(int arg, quint64 value)
{
    return QStringLiteral("arg%1 < %2").arg(arg).arg(hex(value));
}
// The futex operation, private or shared, on either clock.
QString futexOperation(quint64 operation)
{
    // The two flags are 0x80 and 0x100, so the mask is 0xfffffe7f and a wait, operation 0, reads
    // "arg1 & 0xfffffe7f == 0x0". The cast to quint32 keeps the complement at 32 bits; a plain int
    // would be sign-extended to 64 bits and print as a different mask.
    return QStringLiteral("arg1 & %1 == %2").arg(hex(~quint32(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME)), hex(operation));
}
// The order of the conditions shows in the joined text, so it has to match the list's order as
// well.
QString all(const QStringList &conditions)
{
    return conditions.join(QLatin1String(" && "));
}

// tablePolicy passes these values to the code under test, so the numbers in the expected text and
// in the produced list agree. Descriptor 64 is not below 64, so the program's own descriptor does
// not meet the rule for mapping files as code.
constexpr int TableProgramDescriptor = 64;
constexpr int TableExecutableBelow = 64;
constexpr int TableJobChannel = 72;

// The reasons are compared together with the calls, so rewording one in the list makes the test
// fail until it is reworded here too.
const char kStart[] = "starting the program: one exec, from the descriptor set aside for it";
const char kLoader[] = "the dynamic loader and the C library starting up";
const char kNamedFiles[] = "files by name: read-only opens (libraries, its own id map, the huge page settings)";
const char kDescriptors[] = "open descriptors: reading the input and the libraries, writing the output and the report";
const char kMemory[] = "memory: executable only where a file it opened itself backs it, and then never writable; all "
                       "within the address-space limit; huge pages asked for the heap";
const char kSelfChecks[] = "self-checks: its own capabilities, confinement, limits, session and process id";
const char kSignals[] = "its own signal dispositions and mask, and leaving";
const char kLocks[] = "locks of the C++ library, which in one thread only ever wake nobody";
const char kStandby[] = "a standby's one job: receiving it on its channel, then adding the job layer that ends both";
const char kThreads[] = "threads, as the C library makes them; the process limit bounds their number";

// Open flags that create, write or truncate.
constexpr quint64 WritingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE;
// The clone rule compares the whole flags argument with this value, so one flag more or fewer is
// refused. A plain fork, whose argument is just SIGCHLD, does not match.
constexpr quint64 ThreadCloneFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM
    | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// Returns the expected rules in the exact order of the produced list: the common rows, then a
// standby's, then those for threads. Several rows for one call are alternatives. Mapping
// descriptor 5 with PROT_READ | PROT_EXEC fails the first mmap row, but passes the second: no
// write, not anonymous, and 5 is below 64.
QList<SandboxCallRule> reviewedTable(bool threads, bool standby)
{
    // Some conditions reach further than they look. O_TMPFILE contains the O_DIRECTORY bit, so
    // openat with O_DIRECTORY is refused too. For prlimit64, argument 0 being 0 means the calling
    // process, and argument 2 being 0 means no new limit is passed, which leaves only reading its
    // own limits.
    QList<SandboxCallRule> table{
        {"execveat", all({is(0, TableProgramDescriptor), is(4, AT_EMPTY_PATH)}), kStart},
        {"arch_prctl", is(0, 0x1002), kLoader}, // the thread pointer
        {"arch_prctl", is(0, 0x5001), kLoader}, // shadow stack: enable
        {"arch_prctl", is(0, 0x5003), kLoader}, // shadow stack: lock
        {"arch_prctl", is(0, 0x5005), kLoader}, // shadow stack: status
        {"set_tid_address", {}, kLoader},
        {"set_robust_list", {}, kLoader},
        {"rseq", {}, kLoader},
        {"access", {}, kLoader},
        {"getrandom", {}, kLoader},
        {"openat", lacks(2, WritingOpenFlags), kNamedFiles},
        {"newfstatat", {}, kNamedFiles},
        {"read", {}, kDescriptors},
        {"pread64", {}, kDescriptors},
        {"write", {}, kDescriptors},
        {"lseek", {}, kDescriptors},
        {"fstat", {}, kDescriptors},
        {"fadvise64", {}, kDescriptors},
        {"ftruncate", {}, kDescriptors},
        {"close", {}, kDescriptors},
        {"brk", {}, kMemory},
        {"munmap", {}, kMemory},
        {"mmap", lacks(2, PROT_EXEC), kMemory},
        {"mmap", all({lacks(2, PROT_WRITE), lacks(3, MAP_ANONYMOUS), below(4, TableExecutableBelow)}), kMemory},
        {"mprotect", lacks(2, PROT_EXEC), kMemory},
        {"madvise", is(2, MADV_HUGEPAGE), kMemory},
        {"capget", {}, kSelfChecks},
        {"getpid", {}, kSelfChecks},
        {"getsid", is(0, 0), kSelfChecks},
        {"getpgid", is(0, 0), kSelfChecks},
        {"prlimit64", all({is(0, 0), is(2, 0)}), kSelfChecks},
        {"prctl", is(0, PR_GET_NO_NEW_PRIVS), kSelfChecks},
        {"prctl", is(0, PR_GET_SECCOMP), kSelfChecks},
        {"prctl", is(0, PR_CAPBSET_READ), kSelfChecks},
        {"prctl", all({is(0, PR_CAP_AMBIENT), is(1, PR_CAP_AMBIENT_IS_SET)}), kSelfChecks},
        {"rt_sigaction", {}, kSignals},
        {"rt_sigprocmask", {}, kSignals},
        {"exit_group", {}, kSignals},
        {"futex", is(1, FUTEX_WAKE_PRIVATE), kLocks},
    };
    // The seccomp row demands flags of 0, so a standby can add a plain layer but not one that
    // comes with a listener.
    if (standby) {
        table += QList<SandboxCallRule>{
            {"recvmsg", all({is(0, TableJobChannel), is(2, MSG_CMSG_CLOEXEC)}), kStandby},
            {"seccomp", all({is(0, SECCOMP_SET_MODE_FILTER), is(1, 0)}), kStandby},
        };
    }
    // These rows widen two common ones: madvise loses its condition on the advice, and futex,
    // until now allowed only for exactly FUTEX_WAKE_PRIVATE, gains waiting and the shared forms.
    if (threads) {
        table += QList<SandboxCallRule>{
            {"clone", is(0, ThreadCloneFlags), kThreads},
            {"futex", futexOperation(FUTEX_WAIT), kThreads},
            {"futex", futexOperation(FUTEX_WAKE), kThreads},
            {"futex", futexOperation(FUTEX_WAIT_BITSET), kThreads},
            {"futex", futexOperation(FUTEX_WAKE_BITSET), kThreads},
            {"exit", {}, kThreads},
            {"madvise", {}, kThreads},
            {"sched_yield", {}, kThreads},
        };
    }
    return table;
}

// Turns each rule into one line such as "getsid (arg0 == 0x0) self-checks: ...", with empty
// parentheses where there is no condition. A difference in call, condition or reason therefore
// gives a different line, which can be compared and printed as it is.
QStringList lines(const QList<SandboxCallRule> &rules)
{
    QStringList out;
    for (const SandboxCallRule &rule : rules)
        out << rule.call + QStringLiteral(" (") + rule.conditions + QStringLiteral(") ") + rule.reason;
    return out;
}

SandboxCallPolicy tablePolicy(bool threads, bool standby)
{
    SandboxCallPolicy policy;
    policy.programDescriptor = TableProgramDescriptor;
    policy.executableBelow = TableExecutableBelow;
    policy.threads = threads;
    // A job channel of -1 stands for a policy without a standby.
    policy.jobChannel = standby ? TableJobChannel : -1;
    return policy;
}

// What the filter answers for a call with all-zero arguments, computed from
// its instructions as the kernel runs them, without making the call.
quint32 filterAnswer(const QByteArray &program, int number, QString *error)
{
    // The braces zero all six arguments and the instruction pointer. The architecture must be
    // filled in, since a filter that checks it would otherwise refuse each call for that reason
    // alone.
    seccomp_data data{};
    data.nr = number;
    data.arch = AUDIT_ARCH_X86_64;
    const auto *code = reinterpret_cast<const sock_filter *>(program.constData());
    // An instruction takes 8 bytes, so a program of 80 bytes has 10 of them.
    const qsizetype length = program.size() / qsizetype(sizeof(sock_filter));
    // The machine's whole state: the accumulator a, the index register x and 16 words of scratch
    // memory, all 32 bits wide and unsigned, so arithmetic wraps as it does in the kernel.
    quint32 a = 0;
    quint32 x = 0;
    quint32 scratch[BPF_MEMWORDS] = {};
    // Jumps count from the next instruction, and the loop's own ++pc supplies that step: a jump of
    // 2 at instruction 4 sets pc to 6, and the loop goes on at 7. Jumps only lead forward, so the
    // loop ends, either at a return or past the last instruction.
    for (qsizetype pc = 0; pc < length; ++pc) {
        const sock_filter &in = code[pc];
        const quint32 operand = BPF_SRC(in.code) == BPF_X ? x : in.k;
        // An instruction this interpreter does not handle sets *error and returns 0. As 0 is also
        // a real filter answer (kill the thread), callers must look at the error text and not at
        // the number alone.
        switch (BPF_CLASS(in.code)) {
        case BPF_LD:
            // The kernel's record has 64 bytes: the call number at 0, the architecture at 4, and
            // the arguments from 16 on, 8 bytes each. A load fetches 4 bytes, so a whole argument
            // takes two loads. A load at 60 reads the last word; one at 61 falls through to the
            // error.
            if (BPF_MODE(in.code) == BPF_ABS && BPF_SIZE(in.code) == BPF_W && in.k + 4 <= sizeof data)
                std::memcpy(&a, reinterpret_cast<const char *>(&data) + in.k, 4);
            else if (BPF_MODE(in.code) == BPF_IMM)
                a = in.k;
            else if (BPF_MODE(in.code) == BPF_MEM && in.k < BPF_MEMWORDS)
                a = scratch[in.k];
            else if (BPF_MODE(in.code) == BPF_LEN)
                a = sizeof data;
            else
                return *error = QStringLiteral("load %1 at %2").arg(in.code).arg(pc), 0;
            break;
        case BPF_LDX:
            if (BPF_MODE(in.code) == BPF_IMM)
                x = in.k;
            else if (BPF_MODE(in.code) == BPF_MEM && in.k < BPF_MEMWORDS)
                x = scratch[in.k];
            else if (BPF_MODE(in.code) == BPF_LEN)
                x = sizeof data;
            else
                return *error = QStringLiteral("load %1 at %2").arg(in.code).arg(pc), 0;
            break;
        case BPF_ST:
        case BPF_STX:
            // Checked before the store, since an index of 16 or more would write outside scratch.
            if (in.k >= BPF_MEMWORDS)
                return *error = QStringLiteral("store at %1").arg(pc), 0;
            scratch[in.k] = BPF_CLASS(in.code) == BPF_ST ? a : x;
            break;
        case BPF_ALU:
            switch (BPF_OP(in.code)) {
            case BPF_ADD: a += operand; break;
            case BPF_SUB: a -= operand; break;
            case BPF_MUL: a *= operand; break;
            case BPF_OR: a |= operand; break;
            case BPF_AND: a &= operand; break;
            case BPF_XOR: a ^= operand; break;
            // C++ leaves a shift of a 32-bit value by 32 or more undefined, so such an operand
            // gives 0 here.
            case BPF_LSH: a = operand < 32 ? a << operand : 0; break;
            case BPF_RSH: a = operand < 32 ? a >> operand : 0; break;
            case BPF_NEG: a = quint32(0) - a; break;
            case BPF_DIV:
            case BPF_MOD:
                // The error stays unset here because this is a genuine answer. The caller does not
                // take 0 for a refusal with an error number, so it would report the call.
                if (operand == 0)
                    return 0; // the kernel ends the filter with "kill"
                a = BPF_OP(in.code) == BPF_DIV ? a / operand : a % operand;
                break;
            default:
                return *error = QStringLiteral("arithmetic %1 at %2").arg(in.code).arg(pc), 0;
            }
            break;
        case BPF_JMP:
            if (BPF_OP(in.code) == BPF_JA) {
                pc += in.k;
                break;
            }
            {
                bool taken = false;
                switch (BPF_OP(in.code)) {
                // The comparisons are unsigned and look at 32 bits. A 64-bit argument has to be
                // compared in two halves, each loaded on its own.
                case BPF_JEQ: taken = a == operand; break;
                case BPF_JGT: taken = a > operand; break;
                case BPF_JGE: taken = a >= operand; break;
                case BPF_JSET: taken = (a & operand) != 0; break;
                default: return *error = QStringLiteral("jump %1 at %2").arg(in.code).arg(pc), 0;
                }
                // Both outcomes may skip instructions; a distance of 0 simply goes on with the
                // next one.
                pc += taken ? in.jt : in.jf;
            }
            break;
        case BPF_RET:
            // The answer is either a constant in the instruction or the accumulator. Refusing with
            // EPERM, for example, is 0x50001: the action in the upper half, the error number in
            // the lower.
            return BPF_RVAL(in.code) == BPF_A ? a : in.k;
        case BPF_MISC:
            if (BPF_MISCOP(in.code) == BPF_TAX)
                x = a;
            else
                a = x;
            break;
        }
    }
    *error = QStringLiteral("the filter ran off its end");
    return 0;
}

constexpr int ProgramDescriptor = 64;
constexpr int HandedDescriptor = 70; // as the launcher hands the model, past the limit
constexpr int ExecutableBelow = 64;
constexpr int JobChannel = 72; // a standby's; not open in the child, so the kernel answers EBADF

// Each returns 0 when the call went through, else its errno. They run in the
// child after the filter is in place: system calls only.
using Attempt = int (*)(int ownFile);

// ::syscall returns -1 and sets errno on failure. An mmap address cast to long is positive in user
// space, while a failed mapping is -1, so the sign tells them apart there as well.
int result(long rc)
{
    return rc < 0 ? errno : 0;
}

int mapAnonymous(int prot)
{
    return result(long(::syscall(SYS_mmap, nullptr, 4096, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)));
}

// A private mapping needs only read access to the file, so a descriptor opened read-only is
// enough.
int mapFile(int fd, int prot)
{
    return result(long(::syscall(SYS_mmap, nullptr, 4096, prot, MAP_PRIVATE, fd, 0)));
}

// The page is first mapped readable and writable, which the filter allows, so the answer is that
// of the mprotect call alone.
int protect(int prot)
{
    void *page = reinterpret_cast<void *>(::syscall(SYS_mmap, nullptr, 4096, PROT_READ | PROT_WRITE,
                                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    return result(::syscall(SYS_mprotect, page, 4096, prot));
}

// The path names the running test program, which exists and can be read. The kernel itself
// normally refuses to open a running program for writing with ETXTBSY, so EPERM points to the
// filter. The 0600 matters only with flags that create a file.
int openWith(int flags)
{
    return result(::syscall(SYS_openat, AT_FDCWD, "/proc/self/exe", flags, 0600));
}

int futexOp(int op)
{
    // The word stays 0 while each call passes 1. A wake finds nobody waiting and returns 0; a wait
    // sees that 0 is not the expected 1 and returns at once, so neither can block the child.
    static int word = 0;
    // A wait whose expected value is not there returns EAGAIN once past the
    // filter.
    return result(::syscall(SYS_futex, &word, op, 1, nullptr, nullptr, 0));
}

// Nothing is ever received. Past the filter, the job channel answers EBADF because it is not open,
// and the handed descriptor would answer ENOTSOCK because it is a regular file, so EPERM shows
// that the filter refused.
int receive(int fd, int flags)
{
    char byte = 0;
    iovec data{ &byte, 1 };
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    return result(::syscall(SYS_recvmsg, fd, &message, flags));
}

// Adds a layer that lets everything through.
int addLayer(unsigned flags)
{
    // Of all loaded layers the strictest answer counts, so a layer that allows everything changes
    // nothing for the calls after it.
    sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog layer{ 1, &allow };
    return result(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &layer));
}

// argumentRules uses this twice: any value but No sets a job channel in the policy, and JobTaken
// also loads the job layer before the attempt.
enum class Standby { No, Waiting, JobTaken };

// Rows are filled by position and may leave out the last two fields. A row that sets standby must
// therefore spell out threads first.
struct Case
{
    const char *name;
    Attempt attempt;
    // The number also tells who answered. EPERM and ENOSYS are the filter's refusals, while EBADF
    // and EAGAIN come from the kernel, after the filter let the call through.
    int expected; // 0: goes through
    bool threads = false;
    // A standby's filter (receiving on its job channel), and after its job
    // the job layer on top.
    Standby standby = Standby::No;
};

// The lambdas capture nothing, so they convert to plain function pointers. Rows often come in
// pairs that differ in one argument. Mapping descriptor 70 for reading passes the first mmap rule;
// adding PROT_EXEC fails that rule, and 70 is not below 64, so the second fails too and the result
// is EPERM.
const Case cases[] = {
    { "anonymous memory, read and write", [](int) { return mapAnonymous(PROT_READ | PROT_WRITE); }, 0 },
    { "anonymous memory, executable", [](int) { return mapAnonymous(PROT_READ | PROT_EXEC); }, EPERM },
    { "a file it opened, mapped as code", [](int own) { return mapFile(own, PROT_READ | PROT_EXEC); }, 0 },
    { "a handed file, mapped for reading", [](int) { return mapFile(HandedDescriptor, PROT_READ); }, 0 },
    { "a handed file, mapped as code", [](int) { return mapFile(HandedDescriptor, PROT_READ | PROT_EXEC); }, EPERM },
    { "memory made read-only", [](int) { return protect(PROT_READ); }, 0 },
    { "memory made executable", [](int) { return protect(PROT_READ | PROT_EXEC); }, EPERM },
    { "open for reading", [](int) { return openWith(O_RDONLY | O_CLOEXEC); }, 0 },
    { "open for writing", [](int) { return openWith(O_WRONLY | O_CLOEXEC); }, EPERM },
    { "open for reading and writing", [](int) { return openWith(O_RDWR | O_CLOEXEC); }, EPERM },
    { "open creating", [](int) { return openWith(O_RDONLY | O_CREAT | O_CLOEXEC); }, EPERM },
    { "open truncating", [](int) { return openWith(O_RDONLY | O_TRUNC | O_CLOEXEC); }, EPERM },
    { "open appending", [](int) { return openWith(O_RDONLY | O_APPEND | O_CLOEXEC); }, EPERM },
    { "open a nameless file", [](int) { return openWith(O_RDWR | O_TMPFILE | O_CLOEXEC); }, EPERM },
    { "openat2, whose flags the filter cannot see",
      [](int) { return result(::syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0)); }, ENOSYS },
    { "read its own limits",
      [](int) {
          rlimit old{};
          return result(::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &old));
      },
      0 },
    { "set its own limits",
      [](int) {
          // Lowering its own limits is something the kernel grants any process, so an EPERM here
          // can come only from the filter.
          const rlimit lower{ 8, 8 };
          return result(::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, &lower, nullptr));
      },
      EPERM },
    { "read another process's limits",
      [](int) {
          // The null pointer for new limits is the same as in the allowed case; only the process
          // id differs, and it breaks the condition that argument 0 is 0.
          rlimit old{};
          return result(::syscall(SYS_prlimit64, 1, RLIMIT_NOFILE, nullptr, &old));
      },
      EPERM },
    { "ask whether privileges may grow", [](int) { return result(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0)); }, 0 },
    { "ask for an ambient capability",
      [](int) { return result(::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, 0, 0, 0)); }, 0 },
    { "raise an ambient capability",
      [](int) { return result(::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, 0, 0, 0)); }, EPERM },
    { "change its dumpable flag", [](int) { return result(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0)); }, EPERM },
    { "its own session", [](int) { return result(::syscall(SYS_getsid, 0)); }, 0 },
    { "another process's session", [](int) { return result(::syscall(SYS_getsid, 1)); }, EPERM },
    { "wake waiters of a lock", [](int) { return futexOp(FUTEX_WAKE_PRIVATE); }, 0 },
    { "wait on a lock, single-threaded", [](int) { return futexOp(FUTEX_WAIT_PRIVATE); }, EPERM },
    { "wait on a lock, with threads", [](int) { return futexOp(FUTEX_WAIT_PRIVATE); }, EAGAIN, true },
    { "a new process", [](int) { return result(::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr)); }, EPERM },
    { "a new process, threads allowed",
      [](int) { return result(::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr)); }, EPERM, true },
    { "clone3, whose flags the filter cannot see",
      [](int) { return result(::syscall(SYS_clone3, nullptr, 0)); }, ENOSYS, true },
    { "run a program from another descriptor",
      [](int own) {
          // If this went through, the child would become another program and its end of the pipe
          // would close on exec. The parent would then read 0 bytes and fail on the length.
          char *const none[] = { nullptr };
          return result(::syscall(SYS_execveat, own, "", none, none, AT_EMPTY_PATH));
      },
      EPERM },
    { "run a program by name",
      [](int) {
          char *const none[] = { nullptr };
          return result(::syscall(SYS_execve, "/proc/self/exe", none, none));
      },
      EPERM },
    { "run a program from its descriptor by a path below it",
      [](int) {
          // The descriptor is the right one, but the flags are 0 instead of AT_EMPTY_PATH. The
          // test opens nothing at 64, so the kernel would answer EBADF; EPERM means the filter
          // decided.
          char *const none[] = { nullptr };
          return result(::syscall(SYS_execveat, ProgramDescriptor, "x", none, none, 0));
      },
      EPERM },
    { "signal itself", [](int) { return result(::syscall(SYS_kill, ::syscall(SYS_getpid), 0)); }, EPERM },
    { "change a file's mode", [](int own) { return result(::syscall(SYS_fchmod, own, 0755)); }, EPERM },
    { "a memory file", [](int) { return result(::syscall(SYS_memfd_create, "x", 0)); }, EPERM },
    { "receive, not a standby", [](int) { return receive(JobChannel, MSG_CMSG_CLOEXEC); }, EPERM },
    { "a standby receives its job", [](int) { return receive(JobChannel, MSG_CMSG_CLOEXEC); }, EBADF, false,
      Standby::Waiting },
    { "a standby receives with other flags", [](int) { return receive(JobChannel, MSG_CMSG_CLOEXEC | MSG_DONTWAIT); },
      EPERM, false, Standby::Waiting },
    { "a standby receives on another descriptor", [](int) { return receive(HandedDescriptor, MSG_CMSG_CLOEXEC); },
      EPERM, false, Standby::Waiting },
    { "a standby adds its job layer", [](int) { return addLayer(0); }, 0, false, Standby::Waiting },
    { "a standby adds a layer with a listener", [](int) { return addLayer(SECCOMP_FILTER_FLAG_NEW_LISTENER); }, EPERM,
      false, Standby::Waiting },
    { "a layer, not a standby", [](int) { return addLayer(0); }, EPERM },
    { "a second job", [](int) { return receive(JobChannel, MSG_CMSG_CLOEXEC); }, EPERM, false, Standby::JobTaken },
    { "a further layer after the job", [](int) { return addLayer(0); }, EPERM, false, Standby::JobTaken },
    { "a file it opened, mapped as code after the job", [](int own) { return mapFile(own, PROT_READ | PROT_EXEC); },
      EPERM, false, Standby::JobTaken },
    { "memory made executable after the job", [](int) { return protect(PROT_READ | PROT_EXEC); }, EPERM, false,
      Standby::JobTaken },
    { "anonymous memory after the job", [](int) { return mapAnonymous(PROT_READ | PROT_WRITE); }, 0, false,
      Standby::JobTaken },
    { "a handed file read after the job", [](int) { return mapFile(HandedDescriptor, PROT_READ); }, 0, false,
      Standby::JobTaken },
};

} // namespace

// The list and the built filter are first checked inside this process, without loading anything.
// Only argumentRules loads a filter, and it does so in a child, because a loaded filter cannot be
// taken off again and would bind the remaining tests.
class TestSandboxCalls : public QObject
{
    Q_OBJECT

private slots:
    void allowedListIsTheReviewedTable_data()
    {
        QTest::addColumn<bool>("threads");
        QTest::addColumn<bool>("standby");
        QTest::newRow("one thread") << false << false;
        QTest::newRow("threads") << true << false;
        QTest::newRow("a standby") << false << true;
        QTest::newRow("a standby with threads") << true << true;
    }

    void allowedListIsTheReviewedTable()
    {
        QFETCH(bool, threads);
        QFETCH(bool, standby);
        const QStringList actual = lines(sandboxAllowedCalls(tablePolicy(threads, standby)));
        const QStringList reviewed = lines(reviewedTable(threads, standby));
        // Looking for differences in both directions first gives a message that names the added or
        // missing rules. The exact comparison at the end then catches what this cannot: a changed
        // order or a repeated line.
        QStringList unreviewed;
        for (const QString &line : actual) {
            if (!reviewed.contains(line))
                unreviewed << line;
        }
        QStringList gone;
        for (const QString &line : reviewed) {
            if (!actual.contains(line))
                gone << line;
        }
        QVERIFY2(unreviewed.isEmpty(), qPrintable(QStringLiteral("not in the reviewed table: ") + unreviewed.join(" | ")));
        QVERIFY2(gone.isEmpty(), qPrintable(QStringLiteral("no longer in the list: ") + gone.join(" | ")));
        QCOMPARE(actual, reviewed); // in the same order too
    }

    void everyCallOutsideTheTableIsRefused_data()
    {
        // Called directly, it adds its columns and rows to the table of the test now being
        // prepared, so both tests run over the same four policies.
        allowedListIsTheReviewedTable_data();
    }

    void everyCallOutsideTheTableIsRefused()
    {
        // The filter itself, not only the list it was built from: each call
        // the table does not name is answered "not permitted", except the
        // two whose flags the filter cannot see, which are answered "not
        // implemented" so the C library falls back to the older call.
        QFETCH(bool, threads);
        QFETCH(bool, standby);
        QString error;
        const QByteArray program = buildSandboxCallFilter(tablePolicy(threads, standby), &error);
        QVERIFY2(!program.isEmpty(), qPrintable(error));
        // Only names are collected. A call that the table allows under conditions, such as mmap,
        // is skipped below even though some of its arguments are refused; argumentRules covers
        // those.
        QSet<QString> named;
        for (const SandboxCallRule &rule : reviewedTable(threads, standby))
            named.insert(rule.call);
        QStringList letThrough;
        QSet<QString> refused;
        // The x86-64 call numbers lie below 512, with gaps and free numbers among them. Those are
        // run too, so a number without a known call must be refused like the others.
        for (int number = 0; number < 512; ++number) {
            const QString name = sandboxCallName(number);
            if (named.contains(name))
                continue;
            const bool fallback = name == QLatin1String("clone3") || name == QLatin1String("openat2");
            const quint32 answer = filterAnswer(program, number, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The whole answer has to match: 0x50001 for EPERM, or 0x50026 for ENOSYS, which is
            // 38. A refusal of another kind, such as killing the process, is reported as well.
            if (answer != (SECCOMP_RET_ERRNO | quint32(fallback ? ENOSYS : EPERM)))
                letThrough << QStringLiteral("%1 (%2)").arg(name, hex(answer));
            else
                refused.insert(name);
        }
        QVERIFY2(letThrough.isEmpty(), qPrintable(QStringLiteral("let through: ") + letThrough.join(", ")));
        // Guards the loop itself: if sandboxCallName did not know these calls, the list of those
        // let through could be empty without their names ever having been tested.
        for (const char *call : {"socket", "connect", "kill", "fchmod", "unlinkat", "ptrace", "clone3"})
            QVERIFY2(refused.contains(QLatin1String(call)), call);
    }

    void argumentRules_data()
    {
        QTest::addColumn<int>("index");
        // Only the index goes into the test data, so Case, with its function pointer, need not be
        // a type QVariant can hold.
        for (int i = 0; i < int(std::size(cases)); ++i)
            QTest::newRow(cases[i].name) << i;
    }

    // Builds the filters in the parent, then forks. The child loads them, makes the one attempt
    // and sends its result back through a pipe, where the parent compares it. Everything that
    // allocates memory happens before the fork, because the child may afterwards use only what the
    // filter allows.
    void argumentRules()
    {
        QFETCH(int, index);
        const Case &c = cases[index];
        SandboxCallPolicy policy;
        policy.programDescriptor = ProgramDescriptor;
        policy.executableBelow = ExecutableBelow;
        policy.threads = c.threads;
        if (c.standby != Standby::No)
            policy.jobChannel = JobChannel;
        QString buildError;
        const QByteArray program = buildSandboxCallFilter(policy, &buildError);
        QVERIFY2(!program.isEmpty(), qPrintable(buildError));
        // Stays empty unless the job has been taken; the child reads an empty layer as "nothing
        // more to load".
        const QByteArray jobLayer = c.standby == Standby::JobTaken ? buildJobLayerFilter(&buildError) : QByteArray();
        QVERIFY2(c.standby != Standby::JobTaken || !jobLayer.isEmpty(), qPrintable(buildError));

        // A file of its own below the limit, and one handed to it past it.
        const int own = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        QVERIFY(own >= 0 && own < ExecutableBelow);
        // Both descriptors refer to the same open file, so the cases that map "own" and "handed"
        // files differ in the descriptor number alone.
        QCOMPARE(::dup3(own, HandedDescriptor, O_CLOEXEC), HandedDescriptor);
        int answer[2];
        QVERIFY(::pipe2(answer, O_CLOEXEC) == 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            sock_fprog filter{};
            // The kernel wants the number of instructions, not bytes. The const_cast below is
            // needed because sock_fprog holds a non-const pointer, though the kernel only reads
            // the program.
            filter.len = static_cast<unsigned short>(program.size() / sizeof(sock_filter));
            filter.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(program.constData()));
            // Stays -1 if a step of the setup below fails, because the attempt then does not run.
            // No case expects a negative number, so a filter that did not load cannot pass for a
            // result.
            int got = -1;
            sock_fprog layer{};
            layer.len = static_cast<unsigned short>(jobLayer.size() / sizeof(sock_filter));
            layer.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(jobLayer.constData()));
            // The job layer goes on as the converter adds it, through the
            // standby's own filter.
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0
                && (jobLayer.isEmpty() || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &layer) == 0))
                got = c.attempt(own);
            // Writing stays allowed under the filter, and so does leaving through _exit, which
            // also keeps the child from returning into the test framework. A failed write needs no
            // handling here: the parent notices the missing bytes.
            [[maybe_unused]] ssize_t n = ::write(answer[1], &got, sizeof got);
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(own);
        ::close(HandedDescriptor);
        // The parent has closed its copy of the writing end, so if the child dies without
        // answering, read returns 0 instead of waiting forever. The -2 then remains, distinct from
        // the child's own -1.
        int got = -2;
        const ssize_t n = ::read(answer[0], &got, sizeof got);
        ::close(answer[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Checked before the value, so a child that sent nothing is reported as that and not as a
        // wrong error number.
        QCOMPARE(n, ssize_t(sizeof got));
        QCOMPARE(got, c.expected);
    }

    void needsAProgramDescriptor()
    {
        QString error;
        // A policy left at its defaults must yield no filter at all, reported through an empty
        // result and an error text, which is how the other tests here recognise a failed build.
        QVERIFY(buildSandboxCallFilter(SandboxCallPolicy{}, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("system call filter: no program descriptor"));
    }
};

// Creates a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestSandboxCalls)
#include "tst_sandboxcalls.moc"
