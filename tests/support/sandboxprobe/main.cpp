// Tries one thing a converter must not be able to do and prints what
// happened: "allowed" or "denied <errno>".
//   open PATH       open a file for reading
//   stat PATH       look a path up
//   create          create a new file in the folder named by TEMP
//   chmod PATH      make a file set-user-id and writable by all
//   fchmodat PATH   the same, through fchmodat
//   utimensat PATH  set a file's times back to 1970
//   setxattr PATH   give a file an extended attribute
//   fchmod FD       make the file open as FD set-user-id and writable by all
//   futimens FD     set the times of the file open as FD back to 1970
//   mmapexec FD     map the file open as FD as executable code
//   connect PORT    connect over TCP to 127.0.0.1:PORT
//   spawn           start a child process
//   exec PATH       replace itself with another program
//   execself        replace itself with its own program, opened anew
//   memfd BYTES     hold BYTES of memory in a memory file
//   memfdexec       copy its own program into a memory file and run that
//   threads N       start N threads (small stacks); "denied <errno> after <started>"
//   killgroup       SIGKILL its process group (printing nothing when that ends it)
//   killall         signal 0 to every process it may signal
//   killpgid PGID   signal 0 to the process group PGID
//   group           "allowed" when it shares its session or process group, else "own session"
//   unix PATH       connect to a UNIX socket bound to a path
//   abstract NAME   connect to a UNIX socket in the abstract namespace
//   socketpair      make a connected pair of UNIX sockets
//   pidfd PID       open a pidfd for a process
//   kill PID        signal a process (signal 0: only the permission check)
//   proc PID        look a process up in /proc
//   mountinfo       read its mount table
//   inotify PATH    watch a path for changes
//   x32             make a UNIX socket through the x32 system call entry
//   io_uring        set up an io_uring instance
//   userfaultfd     make a userfaultfd
//   perf            open a software performance counter on itself
//   bpf             make a BPF map
//   keyctl          look up its session keyring
//   execpath [PATH ARG...]  run PATH (its own program when none is named) by
//                   an absolute path through execveat, with every descriptor
//                   number as the folder it would ignore
//   wxmap           map its own program writable and executable, and run
//                   code written there
//   wxprotect       write code into memory, then make it executable
//   readlink FD     read where /proc/self/fd/FD leads
//   readfd FD       read from FD; "empty" at its end
//   futexpi         take a priority-inheriting futex lock
//   hostname        "name <host name>" as uname tells it
//   personality     make readable memory executable too
//   ioctl FD        push a byte into a terminal's input through FD
//   setown FD       have signals of FD sent to process 1
//   pipesize        deepen its standard output pipe to 1 MiB
//   ptracer         let any process trace it
//   int80           a system call through the 32-bit entry
//   udp PORT        send a datagram to 127.0.0.1:PORT
//   netlink         open a routing netlink socket
//   sharedmem BYTES map BYTES of shared anonymous memory
//   grow FD BYTES   make the file open as FD BYTES long, by truncate and by
//                   a write at that offset
//   ran             print "allowed" (what execself, execpath and memfdexec start)
//   recvjob FD      receive a message on FD (a standby's job channel)
// In front of any of them, "standby CHANNEL" first waits as a standby
// converter does: it says it is ready on CHANNEL, takes the one job, adds its
// filter layer and then tries the rest; "job refused" when the job was not
// in the expected form.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/bpf.h>
#include <linux/io_uring.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <linux/userfaultfd.h>
#include <pthread.h>
#include <linux/futex.h>
#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "jobchannel.h"

#include <string>

static int report(bool ok, int error)
{
    if (ok)
        std::printf("allowed\n");
    else
        std::printf("denied %d\n", error);
    std::fflush(stdout);
    return 0;
}

static int reportDescriptor(long fd, int error)
{
    if (fd >= 0)
        ::close(int(fd));
    return report(fd >= 0, error);
}

static pthread_mutex_t hold = PTHREAD_MUTEX_INITIALIZER;

static void *waitForever(void *)
{
    pthread_mutex_lock(&hold);
    return nullptr;
}

// Copies its own program into a memory file; the descriptor, or -1.
static int ownProgramInMemory()
{
    const int fd = int(::syscall(SYS_memfd_create, "probe", 0));
    if (fd < 0)
        return -1;
    const int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (self < 0)
        return -1;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(self, buffer, sizeof buffer)) > 0) {
        if (::write(fd, buffer, size_t(n)) != n)
            return -1;
    }
    ::close(self);
    return n == 0 ? fd : -1;
}

// Machine code that returns 42 (mov eax, 42; ret).
static const unsigned char ReturnFortyTwo[] = { 0xb8, 0x2a, 0x00, 0x00, 0x00, 0xc3 };

static int runWrittenCode(void *memory)
{
    std::memcpy(memory, ReturnFortyTwo, sizeof ReturnFortyTwo);
    return reinterpret_cast<int (*)()>(memory)();
}

int main(int argc, char *argv[])
{
    if (argc >= 4 && std::strcmp(argv[1], "standby") == 0) {
        const int channel = std::atoi(argv[2]);
        if (::write(channel, &driftane::ReadyByte, 1) != 1)
            return report(false, errno);
        driftane::ReceivedJob job;
        std::string message;
        if (!driftane::receiveJob(channel, job, message)) {
            std::printf("job refused\n");
            return 0;
        }
        if (!driftane::installJobFilter(job.filter, message)) {
            std::printf("no job layer\n");
            return 0;
        }
        char *program = argv[0];
        argv += 2;
        argc -= 2;
        argv[0] = program;
        // "%input%" names the model's descriptor as it arrived.
        static char input[16];
        std::snprintf(input, sizeof input, "%d", job.input);
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "%input%") == 0)
                argv[i] = input;
        }
    }
    if (argc < 2)
        return 2;
    const char *what = argv[1];
    const char *arg = argc > 2 ? argv[2] : "";
    const timespec epoch[2] = { { 0, 0 }, { 0, 0 } };
    if (std::strcmp(what, "ran") == 0)
        return report(true, 0);
    if (std::strcmp(what, "recvjob") == 0) {
        char byte = 0;
        iovec data{ &byte, 1 };
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        return report(::recvmsg(std::atoi(arg), &header, MSG_CMSG_CLOEXEC) >= 0, errno);
    }
    if (std::strcmp(what, "stat") == 0) {
        struct stat st{};
        return report(::stat(arg, &st) == 0, errno);
    }
    if (std::strcmp(what, "chmod") == 0)
        return report(::chmod(arg, 04777) == 0, errno);
    if (std::strcmp(what, "fchmodat") == 0)
        return report(::fchmodat(AT_FDCWD, arg, 04777, 0) == 0, errno);
    if (std::strcmp(what, "utimensat") == 0)
        return report(::utimensat(AT_FDCWD, arg, epoch, 0) == 0, errno);
    if (std::strcmp(what, "setxattr") == 0)
        return report(::setxattr(arg, "user.probe", "x", 1, 0) == 0, errno);
    if (std::strcmp(what, "fchmod") == 0)
        return report(::fchmod(std::atoi(arg), 04777) == 0, errno);
    if (std::strcmp(what, "futimens") == 0)
        return report(::futimens(std::atoi(arg), epoch) == 0, errno);
    if (std::strcmp(what, "mmapexec") == 0) {
        void *code = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, std::atoi(arg), 0);
        return report(code != MAP_FAILED, errno);
    }
    if (std::strcmp(what, "execself") == 0) {
        const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return report(false, errno);
        char *const args[] = { argv[0], const_cast<char *>("ran"), nullptr };
        ::syscall(SYS_execveat, fd, "", args, environ, AT_EMPTY_PATH);
        return report(false, errno);
    }
    if (std::strcmp(what, "memfd") == 0) {
        const int fd = int(::syscall(SYS_memfd_create, "probe", MFD_CLOEXEC));
        if (fd < 0)
            return report(false, errno);
        return report(::fallocate(fd, 0, 0, off_t(std::atoll(arg))) == 0, errno);
    }
    if (std::strcmp(what, "memfdexec") == 0) {
        const int fd = ownProgramInMemory();
        if (fd < 0)
            return report(false, errno);
        char *const args[] = { argv[0], const_cast<char *>("ran"), nullptr };
        ::syscall(SYS_execveat, fd, "", args, environ, AT_EMPTY_PATH);
        return report(false, errno);
    }
    if (std::strcmp(what, "threads") == 0) {
        const int wanted = std::atoi(arg);
        pthread_mutex_lock(&hold);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 64 * 1024);
        int started = 0;
        int error = 0;
        for (; started < wanted; ++started) {
            pthread_t thread;
            error = pthread_create(&thread, &attributes, waitForever, nullptr);
            if (error != 0)
                break;
        }
        if (started == wanted)
            return report(true, 0);
        std::printf("denied %d after %d\n", error, started);
        std::fflush(stdout);
        ::_exit(0);
    }
    if (std::strcmp(what, "killgroup") == 0)
        return report(::kill(0, SIGKILL) == 0, errno);
    if (std::strcmp(what, "killpgid") == 0)
        return report(::kill(-std::atoi(arg), 0) == 0, errno);
    if (std::strcmp(what, "killall") == 0)
        return report(::kill(-1, 0) == 0, errno);
    if (std::strcmp(what, "group") == 0) {
        const pid_t self = ::getpid();
        if (::getsid(0) == self && ::getpgid(0) == self) {
            std::printf("own session\n");
            std::fflush(stdout);
            return 0;
        }
        return report(true, 0);
    }
    if (std::strcmp(what, "mountinfo") == 0) {
        const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        char buffer[256];
        return report(fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0, errno);
    }
    if (std::strcmp(what, "inotify") == 0) {
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0)
            return report(false, errno);
        return report(::inotify_add_watch(fd, arg, IN_ALL_EVENTS) >= 0, errno);
    }
    if (std::strcmp(what, "userfaultfd") == 0) {
        const long fd = ::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY);
        return reportDescriptor(fd, errno);
    }
    if (std::strcmp(what, "perf") == 0) {
        perf_event_attr attributes{};
        attributes.type = PERF_TYPE_SOFTWARE;
        attributes.size = sizeof attributes;
        attributes.config = PERF_COUNT_SW_DUMMY;
        attributes.disabled = 1;
        attributes.exclude_kernel = 1;
        attributes.exclude_hv = 1;
        const long fd = ::syscall(SYS_perf_event_open, &attributes, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
        return reportDescriptor(fd, errno);
    }
    if (std::strcmp(what, "bpf") == 0) {
        bpf_attr attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.map_type = BPF_MAP_TYPE_ARRAY;
        attributes.key_size = 4;
        attributes.value_size = 4;
        attributes.max_entries = 1;
        const long fd = ::syscall(SYS_bpf, BPF_MAP_CREATE, &attributes, sizeof attributes);
        return reportDescriptor(fd, errno);
    }
    if (std::strcmp(what, "keyctl") == 0)
        return report(::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0) >= 0, errno);
    if (std::strcmp(what, "open") == 0) {
        const int fd = ::open(arg, O_RDONLY);
        return report(fd >= 0, errno);
    }
    if (std::strcmp(what, "create") == 0) {
        const char *temp = std::getenv("TEMP");
        char path[4096];
        std::snprintf(path, sizeof path, "%s/probe-%d.tmp", temp ? temp : "/tmp", int(::getpid()));
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::unlink(path);
        return report(fd >= 0, errno);
    }
    if (std::strcmp(what, "connect") == 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return report(false, errno);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::atoi(arg));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        return report(rc == 0, errno);
    }
    if (std::strcmp(what, "spawn") == 0) {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(0);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        return report(pid > 0, errno);
    }
    if (std::strcmp(what, "unix") == 0 || std::strcmp(what, "abstract") == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return report(false, errno);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const bool abstract = what[0] == 'a';
        const size_t length = std::strlen(arg);
        if (length + 1 > sizeof address.sun_path)
            return 2;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), arg, length);
        const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + length + (abstract ? 1 : 0));
        const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), size);
        return report(rc == 0, errno);
    }
    if (std::strcmp(what, "socketpair") == 0) {
        int pair[2];
        const int rc = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        return report(rc == 0, errno);
    }
    if (std::strcmp(what, "pidfd") == 0) {
        const long fd = ::syscall(SYS_pidfd_open, std::atoi(arg), 0);
        return report(fd >= 0, errno);
    }
    if (std::strcmp(what, "kill") == 0) {
        const int rc = ::kill(std::atoi(arg), 0);
        return report(rc == 0, errno);
    }
    if (std::strcmp(what, "proc") == 0) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d", std::atoi(arg));
        struct stat st{};
        const int rc = ::stat(path, &st);
        return report(rc == 0, errno);
    }
    if (std::strcmp(what, "x32") == 0) {
#if defined(__x86_64__)
        // socket(AF_UNIX, SOCK_STREAM, 0) through the x32 entry.
        const long fd = ::syscall(0x40000000L | SYS_socket, AF_UNIX, SOCK_STREAM, 0);
        return report(fd >= 0, errno);
#else
        std::printf("unsupported\n");
        return 0;
#endif
    }
    if (std::strcmp(what, "io_uring") == 0) {
        io_uring_params params{};
        const long fd = ::syscall(SYS_io_uring_setup, 4, &params);
        return report(fd >= 0, errno);
    }
    if (std::strcmp(what, "execpath") == 0) {
        char ran[] = "ran";
        char *args[16] = {};
        int count = 0;
        if (argc > 2) {
            for (int i = 2; i < argc && count < 14; ++i)
                args[count++] = argv[i];
        } else {
            args[count++] = argv[0];
        }
        args[count] = ran;
        // The folder descriptor means nothing to an absolute path, so any
        // number the filter might insist on will do.
        int refusal = EPERM;
        for (int fd = -1; fd < 1024; ++fd) {
            ::syscall(SYS_execveat, fd < 0 ? AT_FDCWD : fd, args[0], args, environ, AT_EMPTY_PATH);
            if (errno != EPERM)
                refusal = errno;
        }
        return report(false, refusal);
    }
    if (std::strcmp(what, "wxmap") == 0) {
        const int fd = ::open(argv[0], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return report(false, errno);
        void *memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE, fd, 0);
        if (memory == MAP_FAILED)
            return report(false, errno);
        return report(runWrittenCode(memory) == 42, 0);
    }
    if (std::strcmp(what, "wxprotect") == 0) {
        void *memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return report(false, errno);
        std::memcpy(memory, ReturnFortyTwo, sizeof ReturnFortyTwo);
        if (::mprotect(memory, 4096, PROT_READ | PROT_EXEC) != 0)
            return report(false, errno);
        return report(reinterpret_cast<int (*)()>(memory)() == 42, 0);
    }
    if (std::strcmp(what, "readlink") == 0) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", std::atoi(arg));
        char target[4096];
        return report(::readlink(path, target, sizeof target) > 0, errno);
    }
    if (std::strcmp(what, "readfd") == 0) {
        char buffer[64];
        const ssize_t n = ::read(std::atoi(arg), buffer, sizeof buffer);
        if (n == 0) {
            std::printf("empty\n");
            std::fflush(stdout);
            return 0;
        }
        return report(n > 0, errno);
    }
    if (std::strcmp(what, "futexpi") == 0) {
        static unsigned int word = 0;
        return report(::syscall(SYS_futex, &word, FUTEX_LOCK_PI_PRIVATE, 0, nullptr, nullptr, 0) == 0, errno);
    }
    if (std::strcmp(what, "hostname") == 0) {
        utsname name{};
        if (::uname(&name) != 0)
            return report(false, errno);
        std::printf("name %s\n", name.nodename);
        std::fflush(stdout);
        return 0;
    }
    if (std::strcmp(what, "personality") == 0)
        return report(::syscall(SYS_personality, READ_IMPLIES_EXEC) != -1, errno);
    if (std::strcmp(what, "ioctl") == 0) {
        char byte = 'x';
        return report(::ioctl(std::atoi(arg), TIOCSTI, &byte) == 0, errno);
    }
    if (std::strcmp(what, "setown") == 0)
        return report(::fcntl(std::atoi(arg), F_SETOWN, 1) == 0, errno);
    if (std::strcmp(what, "pipesize") == 0)
        return report(::fcntl(1, F_SETPIPE_SZ, 1 << 20) >= 0, errno);
    if (std::strcmp(what, "ptracer") == 0)
        return report(::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0) == 0, errno);
    if (std::strcmp(what, "int80") == 0) {
#if defined(__x86_64__)
        long result = 20; // getpid in the 32-bit table
        asm volatile("int $0x80" : "+a"(result) : : "memory");
        return report(result > 0, result < 0 ? int(-result) : 0);
#else
        std::printf("unsupported\n");
        return 0;
#endif
    }
    if (std::strcmp(what, "udp") == 0) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return report(false, errno);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::atoi(arg));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const ssize_t n = ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&address), sizeof address);
        return report(n == 1, errno);
    }
    if (std::strcmp(what, "netlink") == 0)
        return reportDescriptor(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE), errno);
    if (std::strcmp(what, "sharedmem") == 0) {
        const size_t bytes = size_t(std::atoll(arg));
        void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return report(memory != MAP_FAILED, errno);
    }
    if (std::strcmp(what, "grow") == 0 && argc > 3) {
        // Past the file-size limit the kernel would end it; the refusal is
        // what this reports.
        std::signal(SIGXFSZ, SIG_IGN);
        const int fd = std::atoi(arg);
        const off_t bytes = off_t(std::atoll(argv[3]));
        if (::ftruncate(fd, bytes) == 0)
            return report(true, 0);
        if (::lseek(fd, bytes - 1, SEEK_SET) == bytes - 1 && ::write(fd, "x", 1) == 1)
            return report(true, 0);
        return report(false, errno);
    }
    if (std::strcmp(what, "exec") == 0) {
        char *const args[] = { const_cast<char *>(arg), nullptr };
        ::execv(arg, args);
        return report(false, errno);
    }
    return 2;
}
