/*
 * Takes one job message with two descriptors off a socket, then adds and tests the system-call
 * filter that came in it. The calls build on each other: receiveJob closes the channel and hands
 * over the descriptors and filter bytes, installJobFilter puts those bytes in force, and
 * proveJobLayer relies on both, as it tries the closed channel's number and the input descriptor
 * under the new filter. Each reports failure by returning false with a message.
 */
#include "jobchannel.h"

#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace driftane {

namespace {

void closeAll(const std::vector<int> &fds)
{
    for (const int fd : fds)
        ::close(fd);
}

bool isRegularFile(int fd)
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool receiveJob(int channel, ReceivedJob &job, std::string &message)
{
    // The last byte is spare, 8 + 32768 + 1 = 32777 in all, so a message one byte over the limit
    // arrives too long instead of being cut to a size that passes.
    std::vector<char> data(sizeof JobMagic + MaxJobFilterBytes + 1);
    iovec vector{ data.data(), data.size() };
    // Room for one descriptor more than expected, so that a message with too
    // many is seen as such rather than cut to size.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (JobDescriptors + 1))] = {};
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(channel, &header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Saved before close, which may overwrite errno; the message below is built from this copy.
    const int received = errno;
    ::close(channel);

    std::vector<int> fds;
    for (cmsghdr *c = n >= 0 ? CMSG_FIRSTHDR(&header) : nullptr; c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
            closeAll(fds);
            message = "The converter job carries something other than descriptors";
            return false;
        }
        // cmsg_len counts the header too: where that takes 16 bytes, a length of 24 leaves 8,
        // which is two descriptors.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            fds.push_back(fd);
        }
    }
    if (n < 0) {
        message = std::string("The converter job could not be received: ") + std::strerror(received);
        return false;
    }
    if (n == 0) {
        message = "The launcher closed the job channel without a job";
        return false;
    }
    if ((header.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) != 0 || fds.size() != JobDescriptors) {
        closeAll(fds);
        message = "The converter job must carry exactly two descriptors";
        return false;
    }
    // Wraps to a huge number when fewer than 8 bytes arrived, so the length test must stay first
    // in the condition below. A message of 24 bytes gives 16, two filter instructions of 8 bytes.
    const std::size_t filterBytes = std::size_t(n) - sizeof JobMagic;
    if (std::size_t(n) < sizeof JobMagic || std::memcmp(data.data(), JobMagic, sizeof JobMagic) != 0 || filterBytes == 0
        || filterBytes % sizeof(sock_filter) != 0 || filterBytes > MaxJobFilterBytes) {
        closeAll(fds);
        message = "The converter job is not in the expected form";
        return false;
    }
    if (!isRegularFile(fds[0]) || !isRegularFile(fds[1])) {
        closeAll(fds);
        message = "The converter job's descriptors must be regular files";
        return false;
    }
    // From here the caller owns both descriptors; a refusal leaves job untouched.
    job.input = fds[0];
    job.output = fds[1];
    job.filter.assign(data.begin() + sizeof JobMagic, data.begin() + n);
    return true;
}

bool installJobFilter(const std::vector<char> &program, std::string &message)
{
    // The count field has 16 bits: the 32768 bytes receiveJob lets through at most make 4096
    // instructions, which fits.
    sock_fprog filter{ static_cast<unsigned short>(program.size() / sizeof(sock_filter)),
                       reinterpret_cast<sock_filter *>(const_cast<char *>(program.data())) };
    if (program.empty() || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        message = std::string("The converter job's system-call filter could not be installed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool proveJobLayer(int channel, int input, std::string &message)
{
    char byte = 0;
    iovec vector{ &byte, 1 };
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    // The channel is closed: a receive that got past the filter would fail
    // with EBADF, one the filter stops fails with EPERM.
    if (::recvmsg(channel, &header, MSG_CMSG_CLOEXEC) >= 0 || errno != EPERM) {
        message = "Converter sandbox allows receiving a second job";
        return false;
    }
    void *code = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, input, 0);
    if (code != MAP_FAILED) {
        ::munmap(code, 4096);
        message = "Converter sandbox allows mapping the model as code";
        return false;
    }
    if (errno != EPERM) {
        message = "Converter sandbox allows mapping the model as code";
        return false;
    }
    return true;
}

} // namespace driftane
