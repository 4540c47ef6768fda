#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>

class QTcpSocket;

Q_DECLARE_LOGGING_CATEGORY(lcLocalServers)

// Whom the launcher's local web servers answer at all.
//
// They hold the player's own data on this computer, and every web page the
// player opens can make the browser send them requests: many of those
// (script, image and style includes, no-cors fetches) carry no Origin. So a
// request is answered only when
//  - its one Host header names this server as one of the authorities it was
//    given ("host:port", letter case ignored), so a page whose own name was
//    pointed at this computer (DNS rebinding) is not answered;
//  - an Origin, when sent, is this server's own;
//  - the browser's fetch metadata, when sent, says the request comes from the
//    server's own pages ("same-origin") or from the player, which is only a
//    navigation of a whole tab ("none" with mode "navigate"): an address
//    typed, or opened by the launcher. Pages of other sites ("cross-site")
//    and of other ports or names of this host ("same-site") get nothing.
// Clients that send no fetch metadata (the game, other programs, older
// browsers) pass on Host and Origin alone; what the server wants beyond
// that (its access token) it checks itself.
struct LocalRequestVerdict
{
    bool allowed = false;
    // For the log: which check failed.
    QByteArray reason;
};

// head: the request line through the blank line. authorities: lower case.
LocalRequestVerdict checkLocalRequest(const QByteArray &head, const QList<QByteArray> &authorities);

// Printable ASCII only, cut short, so what a client sends cannot forge or
// flood log lines.
QByteArray printableForLog(const QByteArray &text);

// One log line for a refused request: the server, the peer, the method, the
// path without its query (which may hold a token) and the headers that
// decided, each cut short and reduced to printable ASCII.
void logRefusedLocalRequest(const char *serverName, const QTcpSocket *socket, const QByteArray &head,
                            const QByteArray &reason);
