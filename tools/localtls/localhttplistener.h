#pragma once

#include "tools/localtls/localtls.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QAbstractHttpServer;
class QAbstractSocket;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;

// Binds a QAbstractHttpServer (QHttpServer or a subclass) to a loopback
// listener: HTTPS with a LocalTlsBundle, or plain HTTP, which the launcher
// accepts for loopback origins only. Shared by the test fakes and the
// development server so both speak exactly the same transport.
class LocalHttpListener
{
public:
    enum class Transport { Https, Http };

    struct Options
    {
        Transport transport = Transport::Https;
        quint16 port = 0; // 0: a free port
        bool allowHttp2 = false;
    };

    struct Result
    {
        QTcpServer *tcpServer = nullptr; // owned by the HTTP server
        quint16 port = 0;
        QUrl origin; // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT"
        QString errorString;
        bool ok() const { return tcpServer != nullptr; }
    };

    // Listens on 127.0.0.1 only. For HTTPS the bundle must be valid.
    static Result listen(QAbstractHttpServer *server, const LocalTlsBundle &tls, const Options &options);

    // The connection a request arrived on (HTTP/1.1), for writing a reply by
    // hand: partial bodies, pauses, a cut connection. Null when not found.
    static QAbstractSocket *socketFor(const QAbstractHttpServer *server, const QHttpServerRequest &request);

    // True when the request travels over HTTP/2.
    static bool isHttp2(const QHttpServerRequest &request);

    // The WordPress-style body for an unknown route.
    static QByteArray notFoundBody();
    static void writeNotFound(QHttpServerResponder &responder);
};
