#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSsl>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QTcpServer;
class QTcpSocket;

// One request as the server saw it.
struct SeenRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QMap<QByteArray, QByteArray> headers; // lower-case names, raw values
    QByteArray body;
    QSsl::SslProtocol protocol = QSsl::UnknownProtocol; // TLS version, for HTTPS
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// What the server answers.
struct ScriptedReply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    QByteArray body = "{}";
    bool sendContentLength = true; // otherwise the body ends when the connection closes
    bool hang = false;             // read the request, never answer
    int dripIntervalMs = 0;        // send headers, then one body byte per interval, forever
};

// A tiny HTTP/1.1 server on 127.0.0.1, port 0, plain or TLS with a certificate
// made at start. One request per connection.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    explicit LocalServer(bool tls, QObject *parent = nullptr);
    ~LocalServer() override;

    bool start();
    quint16 port() const;
    QString origin() const; // "https://127.0.0.1:<port>"
    QString url(const QString &pathAndQuery) const { return origin() + pathAndQuery; }
    QByteArray caFile() const; // PEM of the certificate (TLS only)
    QSslCertificate certificate() const { return m_certificate; }

    std::function<ScriptedReply(const SeenRequest &)> handler;
    QList<SeenRequest> requests;
    int openRequests = 0;     // requests read but not yet answered
    int maxOpenRequests = 0;  // highest value of openRequests

signals:
    void requestSeen();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const SeenRequest &request);

    bool m_tls = false;
    QTcpServer *m_server = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QTemporaryDir m_dir;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

// A self-signed certificate for 127.0.0.1 and its private key, both PEM.
bool makeLocalCertificate(QByteArray *certificatePem, QByteArray *keyPem);
