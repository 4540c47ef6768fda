/*
 * Lets a test play the HTTP peer: accept() hooks up pending connections, and read() gathers bytes
 * until a request is complete, stores it and replies. Partial input stays with its socket, so
 * connections may overlap. The script is shared and read when a request completes, so respond()
 * must run before then. Call listen() before port().
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback HTTP/1.1 server that records each request and answers every one
// with the scripted status and body, then closes the connection.
class CaptureHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &CaptureHttpServer::accept);
        // Port 0 makes the system pick a free port, which port() then reports.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

    // extraHeaders goes out verbatim, so each header needs its own "\r\n"; leaving it out clears
    // earlier ones.
    void respond(int status, const QByteArray &body, const QByteArray &extraHeaders = {})
    {
        m_status = status;
        m_body = body;
        m_extraHeaders = extraHeaders;
    }

    QList<Request> requests;

signals:
    void requestReceived();

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        // readyRead may bring only a fragment, so parsing restarts from all bytes so far.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            // A repeated header keeps its last value.
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // With headerEnd 50 and length 10, the request is complete at 64 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        requests.append(request);

        QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Scripted\r\n"
                           "Content-Type: application/json\r\n"
                           "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n"
                           "Connection: close\r\n" + m_extraHeaders + "\r\n" + m_body;
        socket->write(reply);
        // Pending reply bytes are still sent before the socket closes.
        socket->disconnectFromHost();
        emit requestReceived();
    }

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body = "{}";
    QByteArray m_extraHeaders;
};
