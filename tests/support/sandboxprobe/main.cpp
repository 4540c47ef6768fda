// Tries one thing a converter must not be able to do and prints what
// happened: "allowed" or "denied <errno>".
//   open PATH       open a file for reading
//   create          create a new file in the folder named by TEMP
//   connect PORT    connect over TCP to 127.0.0.1:PORT
//   spawn           start a child process
//   exec PATH       replace itself with another program
//   unix PATH       connect to a UNIX socket bound to a path
//   abstract NAME   connect to a UNIX socket in the abstract namespace
//   socketpair      make a connected pair of UNIX sockets
//   pidfd PID       open a pidfd for a process
//   kill PID        signal a process (signal 0: only the permission check)
//   proc PID        look a process up in /proc
//   x32             make a UNIX socket through the x32 system call entry
//   io_uring        set up an io_uring instance
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/io_uring.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

static int report(bool ok, int error)
{
    if (ok)
        std::printf("allowed\n");
    else
        std::printf("denied %d\n", error);
    std::fflush(stdout);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const char *what = argv[1];
    const char *arg = argc > 2 ? argv[2] : "";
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
    if (std::strcmp(what, "exec") == 0) {
        char *const args[] = { const_cast<char *>(arg), nullptr };
        ::execv(arg, args);
        return report(false, errno);
    }
    return 2;
}
