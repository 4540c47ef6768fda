/*
 * Two small HTTP servers driven by socket signals, so they make progress only while an event loop
 * runs. Both pass each new connection to readHead, which collects bytes up to the blank line and
 * calls back once. TestSite then answers from its page table and closes. BrowserProxy goes through
 * handleHead, which refuses the request, answers it from its own table, or has tunnel join the
 * client to a loopback port and copy bytes both ways until one side closes.
 */
#include "testsites.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace {

constexpr qsizetype kMaxHead = 65536;

// Calls handle once with the head (through the blank line) and whatever
// followed it, then stops reading for it.
template<typename Handler>
void readHead(QTcpSocket *socket, Handler handle)
{
    // Shared, because connect stores a copy of the lambda and the direct call below uses another;
    // both must see the same bytes and flag.
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    const auto read = [socket, buffer, done, handle] {
        // The connection outlives the head, so without this check later bytes would be taken here
        // instead of by tunnel's own slot.
        if (*done)
            return;
        *buffer += socket->readAll();
        // Searches the whole buffer, so a blank line split over two reads is still found.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > kMaxHead)
                socket->abort();
            return;
        }
        *done = true;
        // The head keeps its blank line: for "GET / HTTP/1.1\r\n\r\n" end is 14, the head is all
        // 18 bytes and the rest is empty.
        handle(buffer->left(end + 4), buffer->mid(end + 4));
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, read);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that came before the connect above may raise no further signal, so look once now.
    read();
}

// Takes a bare path or a full address, drops the query and keeps percent escapes: "/a%20b?x=1"
// gives "/a%20b".
QByteArray pathOf(const QByteArray &target)
{
    const QUrl url = QUrl::fromEncoded(target);
    return url.path(QUrl::FullyEncoded).toLatin1();
}

} // namespace

// --- TestSite ------------------------------------------------------------------

bool TestSite::listen(const QHostAddress &address, quint16 port)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            readHead(socket, [this, socket](const QByteArray &head, const QByteArray &) {
                m_heads.append(head);
                // value(1) is empty when the request line has no second word, so a malformed
                // request gets an ordinary lookup, not an index error.
                socket->write(answer(m_pages, pathOf(head.left(head.indexOf('\n')).split(' ').value(1))));
                socket->disconnectFromHost();
            });
        }
    });
    // Port 0 lets the system choose, so port() and origin() mean something only after this
    // succeeds.
    return m_server.listen(address, port);
}

QString TestSite::origin() const
{
    return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
}

void TestSite::setPage(const QByteArray &path, const QByteArray &contentType, const QByteArray &body)
{
    m_pages.insert(path, {contentType, body});
}

QByteArray TestSite::answer(const QHash<QByteArray, QPair<QByteArray, QByteArray>> &pages, const QByteArray &path)
{
    const auto page = pages.constFind(path);
    const int status = page == pages.cend() ? 404 : 200;
    const QByteArray body = page == pages.cend() ? QByteArray("not here") : page->second;
    const QByteArray type = page == pages.cend() ? QByteArray("text/plain") : page->first;
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
        + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// --- BrowserProxy --------------------------------------------------------------

bool BrowserProxy::listen()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            readHead(client, [this, client](const QByteArray &head, const QByteArray &rest) {
                handleHead(client, head, rest);
            });
        }
    });
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString BrowserProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

QStringList BrowserProxy::strayHostsOfPages() const
{
    QStringList hosts;
    for (const QString &host : m_strayHosts) {
        // The leading dot matches subdomains only; a bare domain, or a longer name with the same
        // ending, stays in the list.
        const bool browserService = host.endsWith(QLatin1String(".google.com"))
            || host.endsWith(QLatin1String(".googleapis.com")) || host.endsWith(QLatin1String(".gvt1.com"))
            || host.endsWith(QLatin1String(".gstatic.com"));
        if (!browserService)
            hosts.append(host);
    }
    return hosts;
}

void BrowserProxy::setPage(const QByteArray &path, const QByteArray &contentType, const QByteArray &body)
{
    m_pages.insert(path, {contentType, body});
}

void BrowserProxy::handleHead(QTcpSocket *client, const QByteArray &head, const QByteArray &rest)
{
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);

    QString host;
    int port = -1;
    if (method == "CONNECT") {
        // A CONNECT target is just "host:port", so a made-up scheme lets QUrl split it. Without a
        // port, port() gives -1 and the check below refuses it.
        const QUrl authority(QStringLiteral("tunnel://") + QString::fromLatin1(target));
        host = authority.host();
        port = authority.port();
    } else {
        const QUrl url = QUrl::fromEncoded(target);
        host = url.host();
        port = url.port(80);
    }
    if (host != QLatin1String(kRebindingName) || port <= 0 || port > 65535) {
        m_strayHosts.append(host.isEmpty() ? QString::fromLatin1(target) : host);
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    if (method == "CONNECT") {
        tunnel(client, quint16(port), rest, "HTTP/1.1 200 Connection established\r\n\r\n");
        return;
    }
    const QByteArray path = pathOf(target);
    if (path.startsWith("/hostile/")) {
        client->write(TestSite::answer(m_pages, path));
        client->disconnectFromHost();
        return;
    }
    // The request as a server would get it from a browser that resolved the
    // name to this computer: origin-form target, every header unchanged but
    // the proxy's own.
    const QUrl url = QUrl::fromEncoded(target);
    QByteArray forwarded = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment)
        + ' ' + requestLine.value(2) + "\r\n";
    for (const QByteArray &line : head.mid(lineEnd + 2).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.toLower().startsWith("proxy-"))
            continue;
        forwarded += trimmed + "\r\n";
    }
    // The loop skipped the blank line that ends the head, so it is put back here, ahead of any
    // body bytes.
    forwarded += "\r\n";
    tunnel(client, quint16(port), forwarded + rest, QByteArray());
}

void BrowserProxy::tunnel(QTcpSocket *client, quint16 port, const QByteArray &firstBytes,
                          const QByteArray &connectAnswer)
{
    // As the client's child, it is deleted with the client, and the slots that have it as context
    // go too.
    auto *upstream = new QTcpSocket(client);
    const QPointer<QTcpSocket> clientGuard(client);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, client, firstBytes, connectAnswer] {
        if (!connectAnswer.isEmpty())
            client->write(connectAnswer);
        // Bytes that arrived while connecting were left unread by the slot below; they follow
        // firstBytes here, in order.
        upstream->write(firstBytes + client->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, client] { client->write(upstream->readAll()); });
    connect(client, &QTcpSocket::readyRead, upstream, [upstream, client] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
    });
    // A server that closes without a word closes the browser's connection
    // without a word too.
    const auto closeClient = [upstream, clientGuard] {
        // An error and a disconnect can both arrive for one close; the second finds the client
        // already closing and does nothing.
        if (!clientGuard || clientGuard->state() != QAbstractSocket::ConnectedState)
            return;
        if (upstream->isOpen())
            clientGuard->write(upstream->readAll());
        clientGuard->disconnectFromHost();
    };
    connect(upstream, &QTcpSocket::disconnected, upstream, closeClient);
    connect(upstream, &QTcpSocket::errorOccurred, upstream, closeClient);
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
    // Connected last, once every slot is in place, and to loopback whatever name was asked for.
    upstream->connectToHost(QHostAddress::LocalHost, port);
}
