/*
 * Opens a loopback listener, plain or TLS, and hands it to an existing HTTP server. The work in
 * listen() runs in a fixed order: choose the socket server, listen, bind, then read the port for
 * the origin. A failure at any step returns a Result without tcpServer and with errorString set,
 * so callers test ok() first. The other functions serve request handlers: they find a request's
 * socket, tell its protocol and write a JSON 404.
 */
#include "tools/localtls/localhttplistener.h"

#include <QAbstractHttpServer>
#include <QHttpHeaders>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

LocalHttpListener::Result LocalHttpListener::listen(QAbstractHttpServer *server, const LocalTlsBundle &tls,
                                                    const Options &options)
{
    Result result;
    if (!server) {
        result.errorString = QStringLiteral("no HTTP server");
        return result;
    }
    QTcpServer *tcp = nullptr;
    if (options.transport == Transport::Https) {
        if (!tls.isValid()) {
            result.errorString = tls.errorString.isEmpty() ? QStringLiteral("no TLS certificate") : tls.errorString;
            return result;
        }
        auto *ssl = new QSslServer;
        ssl->setSslConfiguration(tls.serverConfiguration(options.allowHttp2));
        ssl->setHandshakeTimeout(10000);
        tcp = ssl;
    } else {
        tcp = new QTcpServer;
    }
    // Listening must come before bind(), which refuses a server that is not listening yet.
    if (!tcp->listen(QHostAddress::LocalHost, options.port)) {
        result.errorString = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(options.port).arg(tcp->errorString());
        delete tcp;
        return result;
    }
    // On success the HTTP server becomes the parent and frees tcp, so only the failure paths
    // delete it here.
    if (!server->bind(tcp)) {
        result.errorString = QStringLiteral("cannot bind the HTTP server to its listener");
        delete tcp;
        return result;
    }
    result.tcpServer = tcp;
    // Asked of the socket, not of options: with port 0 the system picks one, and the origin has to
    // carry that number.
    result.port = tcp->serverPort();
    result.origin.setScheme(options.transport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http"));
    result.origin.setHost(QStringLiteral("127.0.0.1"));
    result.origin.setPort(result.port);
    return result;
}

QAbstractSocket *LocalHttpListener::socketFor(const QAbstractHttpServer *server, const QHttpServerRequest &request)
{
    if (!server)
        return nullptr;
    // Connections hang below the server (through its protocol handlers);
    // the peer's port tells them apart on loopback.
    const auto sockets = server->findChildren<QAbstractSocket *>();
    for (QAbstractSocket *socket : sockets) {
        // The local port is compared too, because one HTTP server can be bound to several
        // listeners.
        if (socket->peerPort() == request.remotePort() && socket->localPort() == request.localPort()
            && socket->state() == QAbstractSocket::ConnectedState)
            return socket;
    }
    return nullptr;
}

bool LocalHttpListener::isHttp2(const QHttpServerRequest &request)
{
    // Relies on the protocol agreed in the TLS handshake, so a plain HTTP request gives false.
    return request.sslConfiguration().nextNegotiatedProtocol() == QSslConfiguration::ALPNProtocolHTTP2;
}

QByteArray LocalHttpListener::notFoundBody()
{
    const QJsonObject body{
        {QStringLiteral("code"), QStringLiteral("rest_no_route")},
        {QStringLiteral("message"), QStringLiteral("No route was found matching the URL and request method.")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), 404}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void LocalHttpListener::writeNotFound(QHttpServerResponder &responder)
{
    QHttpHeaders headers;
    headers.append(QHttpHeaders::WellKnownHeader::ContentType, "application/json; charset=UTF-8");
    responder.write(notFoundBody(), headers, QHttpServerResponder::StatusCode::NotFound);
}
