#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

// The most descriptors one message carries here.
inline constexpr std::size_t kMaxPassedDescriptors = 4;

// Sends bytes with descriptors attached (SCM_RIGHTS) in one message; no
// descriptors sends the bytes alone. Returns the bytes sent, or -1 with errno
// set (EINVAL for more than kMaxPassedDescriptors). It allocates nothing and
// calls only sendmsg, so a spawned child may use it before exec.
__attribute__((no_sanitize("address", "undefined"))) inline ssize_t
sendWithDescriptors(int socket, const void *bytes, std::size_t size, const int *fds, std::size_t count)
{
    if (count > kMaxPassedDescriptors) {
        errno = EINVAL;
        return -1;
    }
    iovec data{ const_cast<void *>(bytes), size };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * count);
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}
