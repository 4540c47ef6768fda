#include "platform/localpeer.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray localPeerReadTable(const char *path)
{
    QByteArray text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// The kernel prints each 32-bit word of an address as the number its bytes,
// in network order, make in this machine's order.
bool localPeerWord(QByteArrayView hex, quint8 *bytes)
{
    bool ok = false;
    const quint32 word = QByteArray(hex).toUInt(&ok, 16);
    if (ok)
        std::memcpy(bytes, &word, 4);
    return ok;
}

// "0100007F:1F90" or the 32-digit IPv6 form, with its port.
bool localPeerEndpoint(QByteArrayView text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return false;
    bool ok = false;
    *port = quint16(QByteArray(text.mid(colon + 1)).toUInt(&ok, 16));
    if (!ok)
        return false;
    if (colon == 8) {
        quint8 bytes[4];
        if (!localPeerWord(text.first(8), bytes))
            return false;
        address->setAddress(qFromBigEndian<quint32>(bytes));
        return true;
    }
    Q_IPV6ADDR bytes;
    for (int i = 0; i < 4; ++i) {
        if (!localPeerWord(text.mid(i * 8, 8), bytes.c + i * 4))
            return false;
    }
    address->setAddress(bytes);
    return true;
}

bool localPeerSame(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

// The socket whose own end is (own, ownPort) and whose far end is (far,
// farPort), asked of the kernel by exactly these four: its owner, -1 when
// there is none (or the kernel cannot tell), -2 when it cannot be asked.
qint64 localPeerAskKernel(int family, const QHostAddress &own, quint16 ownPort, const QHostAddress &far,
                          quint16 farPort)
{
    struct Request
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = quint8(family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(ownPort);
    request.body.id.idiag_dport = htons(farPort);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const auto put = [family](const QHostAddress &address, __be32 *out) {
        if (family == AF_INET) {
            bool isIpv4 = false;
            const quint32 v4 = address.toIPv4Address(&isIpv4);
            if (!isIpv4)
                return false;
            out[0] = htonl(v4);
            return true;
        }
        QHostAddress v6 = address;
        bool isIpv4 = false;
        const quint32 v4 = address.toIPv4Address(&isIpv4);
        if (isIpv4 && address.protocol() == QAbstractSocket::IPv4Protocol)
            v6 = QHostAddress(QStringLiteral("::ffff:") + QHostAddress(v4).toString());
        const Q_IPV6ADDR bytes = v6.toIPv6Address();
        std::memcpy(out, bytes.c, 16);
        return true;
    };
    if (!put(own, request.body.id.idiag_src) || !put(far, request.body.id.idiag_dst))
        return -1;

    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -2;
    qint64 owner = -2;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        == ssize_t(sizeof request)) {
        alignas(nlmsghdr) char answer[8192];
        ssize_t n = -1;
        do
            n = ::recv(fd, answer, sizeof answer, 0);
        while (n < 0 && errno == EINTR);
        for (auto *header = reinterpret_cast<nlmsghdr *>(answer); n > 0 && NLMSG_OK(header, quint32(n));
             header = NLMSG_NEXT(header, n)) {
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                owner = error->error == -ENOENT ? -1 : -2;
                break;
            }
            if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
                const auto *message = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
                // A socket in TIME_WAIT has no owner any more.
                owner = message->idiag_inode == 0 ? -1 : qint64(message->idiag_uid);
                break;
            }
        }
    }
    ::close(fd);
    return owner;
}

} // namespace

qint64 localPeerOwner(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress,
                      quint16 peerPort)
{
    // The kernel is asked for exactly one socket (a plain IPv4 one, or one of
    // an IPv6 socket that reached an IPv4 address). A kernel without socket
    // diagnostics answers "not found" too, so only a found owner is taken
    // from it; otherwise its tables are read whole.
    for (const int family : {AF_INET, AF_INET6}) {
        const qint64 owner = localPeerAskKernel(family, peerAddress, peerPort, localAddress, localPort);
        if (owner >= 0)
            return owner;
    }
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = localPeerReadTable(table).split('\n');
        // Line 0 names the columns: sl local rem st queues timer retransmits uid timeout inode ...
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 10)
                continue;
            QHostAddress own, far;
            quint16 ownPort = 0, farPort = 0;
            if (!localPeerEndpoint(fields.at(1), &own, &ownPort) || !localPeerEndpoint(fields.at(2), &far, &farPort))
                continue;
            if (ownPort != peerPort || farPort != localPort || !localPeerSame(own, peerAddress)
                || !localPeerSame(far, localAddress))
                continue;
            // A socket in TIME_WAIT has no owner any more (inode 0).
            if (fields.at(9) == "0")
                continue;
            bool ok = false;
            const qint64 uid = fields.at(7).toLongLong(&ok);
            if (ok)
                return uid;
        }
    }
    return -1;
}

LocalPeer localPeerOf(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress,
                      quint16 peerPort)
{
    const qint64 owner = localPeerOwner(localAddress, localPort, peerAddress, peerPort);
    if (owner < 0)
        return peerAddress.isLoopback() ? LocalPeer::OtherUser : LocalPeer::OtherComputer;
    return owner == qint64(::geteuid()) ? LocalPeer::ThisUser : LocalPeer::OtherUser;
}

LocalPeer localPeerOf(const QAbstractSocket *socket)
{
    return localPeerOf(socket->localAddress(), socket->localPort(), socket->peerAddress(), socket->peerPort());
}
