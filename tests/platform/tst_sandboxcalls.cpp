// The sandbox's system-call filter on its own: the argument rules of the
// allowed list, each tried in a child process that loaded the filter.
#include "platform/sandboxcalls.h"

#include <QTest>

#include <cerrno>
#include <fcntl.h>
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

constexpr int ProgramDescriptor = 64;
constexpr int HandedDescriptor = 70; // as the launcher hands the model, past the limit
constexpr int ExecutableBelow = 64;
constexpr int JobChannel = 72; // a standby's; not open in the child, so the kernel answers EBADF

// Each returns 0 when the call went through, else its errno. They run in the
// child after the filter is in place: system calls only.
using Attempt = int (*)(int ownFile);

int result(long rc)
{
    return rc < 0 ? errno : 0;
}

int mapAnonymous(int prot)
{
    return result(long(::syscall(SYS_mmap, nullptr, 4096, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)));
}

int mapFile(int fd, int prot)
{
    return result(long(::syscall(SYS_mmap, nullptr, 4096, prot, MAP_PRIVATE, fd, 0)));
}

int protect(int prot)
{
    void *page = reinterpret_cast<void *>(::syscall(SYS_mmap, nullptr, 4096, PROT_READ | PROT_WRITE,
                                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    return result(::syscall(SYS_mprotect, page, 4096, prot));
}

int openWith(int flags)
{
    return result(::syscall(SYS_openat, AT_FDCWD, "/proc/self/exe", flags, 0600));
}

int futexOp(int op)
{
    static int word = 0;
    // A wait whose expected value is not there returns EAGAIN once past the
    // filter.
    return result(::syscall(SYS_futex, &word, op, 1, nullptr, nullptr, 0));
}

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
    sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog layer{ 1, &allow };
    return result(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &layer));
}

enum class Standby { No, Waiting, JobTaken };

struct Case
{
    const char *name;
    Attempt attempt;
    int expected; // 0: goes through
    bool threads = false;
    // A standby's filter (receiving on its job channel), and after its job
    // the job layer on top.
    Standby standby = Standby::No;
};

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
          const rlimit lower{ 8, 8 };
          return result(::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, &lower, nullptr));
      },
      EPERM },
    { "read another process's limits",
      [](int) {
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

class TestSandboxCalls : public QObject
{
    Q_OBJECT

private slots:
    void argumentRules_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(cases)); ++i)
            QTest::newRow(cases[i].name) << i;
    }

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
        const QByteArray jobLayer = c.standby == Standby::JobTaken ? buildJobLayerFilter(&buildError) : QByteArray();
        QVERIFY2(c.standby != Standby::JobTaken || !jobLayer.isEmpty(), qPrintable(buildError));

        // A file of its own below the limit, and one handed to it past it.
        const int own = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        QVERIFY(own >= 0 && own < ExecutableBelow);
        QCOMPARE(::dup3(own, HandedDescriptor, O_CLOEXEC), HandedDescriptor);
        int answer[2];
        QVERIFY(::pipe2(answer, O_CLOEXEC) == 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            sock_fprog filter{};
            filter.len = static_cast<unsigned short>(program.size() / sizeof(sock_filter));
            filter.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(program.constData()));
            int got = -1;
            sock_fprog layer{};
            layer.len = static_cast<unsigned short>(jobLayer.size() / sizeof(sock_filter));
            layer.filter = reinterpret_cast<sock_filter *>(const_cast<char *>(jobLayer.constData()));
            // The job layer goes on as the converter adds it, through the
            // standby's own filter.
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0
                && (jobLayer.isEmpty() || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &layer) == 0))
                got = c.attempt(own);
            [[maybe_unused]] ssize_t n = ::write(answer[1], &got, sizeof got);
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(own);
        ::close(HandedDescriptor);
        int got = -2;
        const ssize_t n = ::read(answer[0], &got, sizeof got);
        ::close(answer[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        QCOMPARE(n, ssize_t(sizeof got));
        QCOMPARE(got, c.expected);
    }

    void needsAProgramDescriptor()
    {
        QString error;
        QVERIFY(buildSandboxCallFilter(SandboxCallPolicy{}, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("system call filter: no program descriptor"));
    }
};

QTEST_GUILESS_MAIN(TestSandboxCalls)
#include "tst_sandboxcalls.moc"
