// Tries one thing a converter must not be able to do and prints what
// happened: "allowed" or "denied <errno>".
//   open PATH       open a file for reading
//   create          create a new file in the folder named by TEMP
//   connect PORT    connect over TCP to 127.0.0.1:PORT
//   spawn           start a child process
//   exec PATH       replace itself with another program
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
    if (std::strcmp(what, "exec") == 0) {
        char *const args[] = { const_cast<char *>(arg), nullptr };
        ::execv(arg, args);
        return report(false, errno);
    }
    return 2;
}
