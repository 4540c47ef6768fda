#include "platform/localpeer.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

qint64 localPeerOwner(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress,
                      quint16 peerPort)
{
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
