#pragma once

#include <QHostAddress>

#include <sys/types.h>

class QAbstractSocket;

// Who stands at the other end of an accepted TCP connection: a program of
// this user on this computer, a program of another user on this computer, or
// another computer. Every user of a computer can reach its loopback address,
// so a local server that hands out something of the player's own (a page with
// a one-time ticket, an application's files) must tell these apart.
//
// The connecting socket is looked up among this computer's TCP sockets: the
// one whose own end is the peer's address and port and whose far end is ours
// (on Linux asked of the kernel's socket diagnostics by exactly these four,
// else found in /proc/net/tcp and tcp6; on Windows the owner of the
// connection in the extended TCP table). A loopback peer that cannot be
// found counts as another user's: nothing is answered on a guess.
enum class LocalPeer {
    ThisUser,
    OtherUser,
    OtherComputer,
};

LocalPeer localPeerOf(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress,
                      quint16 peerPort);
LocalPeer localPeerOf(const QAbstractSocket *socket);

// The owner of the connecting socket, or -1 when there is none on this
// computer. For tests and the log.
qint64 localPeerOwner(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress,
                      quint16 peerPort);
