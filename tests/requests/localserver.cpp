/*
 * Answers HTTP requests inside the test process, so a test can script the replies and inspect what
 * a client sent. start() listens in plain TCP or, for TLS, with a self-signed certificate made on
 * the spot, which caFile() offers to clients as their trust anchor. Bytes of each accepted socket
 * gather in m_buffers until readFrom() has a whole request; that request is recorded, announced
 * through requestSeen() and handed to answer(), which asks handler for the reply. All of it is
 * driven by signals, so the event loop has to run while a client waits.
 */
#include "localserver.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The pointer leads into the BIO's own memory, so the bytes are copied here and stay valid
    // after the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// The certificate stands as both issuer and subject, as it signs itself. The "hash" value is
// computed from its public key, so the key must be set before this is called.
bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

bool makeLocalCertificate(QByteArray *certificatePem, QByteArray *keyPem)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    bool ok = key && certificate;
    if (ok) {
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_set_negative(number, 0);
        BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
        BN_free(number);
        // The field counts from zero: 2 means X.509 version 3, which extensions require.
        X509_set_version(certificate, 2);
        // Starting an hour in the past keeps the certificate valid for a clock that runs slightly
        // behind.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME *name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // Signing comes last because the signature covers the names, dates and extensions set
        // before it.
        ok = addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(certificate, NID_subject_key_identifier, "hash")
            && addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1")
            && X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    if (ok) {
        BIO *certificateBio = BIO_new(BIO_s_mem());
        BIO *keyBio = BIO_new(BIO_s_mem());
        // No cipher is given, so the key is written unencrypted and QSslKey can load it without a
        // passphrase.
        ok = PEM_write_bio_X509(certificateBio, certificate) == 1
            && PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        *certificatePem = bioBytes(certificateBio);
        *keyPem = bioBytes(keyBio);
        BIO_free(certificateBio);
        BIO_free(keyBio);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return ok;
}

LocalServer::LocalServer(bool tls, QObject *parent)
    : QObject(parent)
    , m_tls(tls)
{
    handler = [](const SeenRequest &) { return ScriptedReply(); };
}

LocalServer::~LocalServer() = default;

bool LocalServer::start()
{
    if (m_tls) {
        QByteArray certificatePem;
        QByteArray keyPem;
        if (!makeLocalCertificate(&certificatePem, &keyPem))
            return false;
        m_certificate = QSslCertificate(certificatePem, QSsl::Pem);
        m_key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
        QFile ca(m_dir.filePath(QStringLiteral("ca.pem")));
        if (m_certificate.isNull() || m_key.isNull() || !ca.open(QIODevice::WriteOnly) || ca.write(certificatePem) < 0)
            return false;
        ca.close();

        auto *server = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(m_key);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        server->setSslConfiguration(configuration);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LocalServer::accept);
    // Port 0 lets the system choose a free port, so port() and origin() are meaningful only once
    // this has succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LocalServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString LocalServer::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

QByteArray LocalServer::caFile() const
{
    return m_tls ? m_dir.filePath(QStringLiteral("ca.pem")).toLocal8Bit() : QByteArray();
}

void LocalServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no further signal has to
        // follow for it.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void LocalServer::readFrom(QTcpSocket *socket)
{
    // This reference points into m_buffers and ends with the remove() below, so the body is copied
    // out before that.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    SeenRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        QByteArray value = line.mid(colon + 1);
        if (value.startsWith(' '))
            value.remove(0, 1); // keep trailing blanks: they are what was sent
        // A repeated header keeps only its last value, since insert() replaces.
        request.headers.insert(line.left(colon).trimmed().toLower(), value);
    }
    // A missing length reads as 0, a request without a body. With headerEnd at 100 and a length of
    // 20, the request is whole at 124 bytes; until then each readyRead parses the buffer again
    // from its start.
    const qsizetype length = request.header("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    m_buffers.remove(socket);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        request.protocol = ssl->sessionProtocol();
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    // Recorded before the signal and the handler, so both already find the request in the list and
    // in the counters.
    requests.append(request);
    ++openRequests;
    maxOpenRequests = qMax(maxOpenRequests, openRequests);
    emit requestSeen();
    answer(socket, request);
}

void LocalServer::answer(QTcpSocket *socket, const SeenRequest &request)
{
    const ScriptedReply reply = handler(request);
    if (reply.hang) {
        // A hanging request counts as open until its connection ends.
        connect(socket, &QTcpSocket::disconnected, this, [this] { --openRequests; });
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.sendContentLength && reply.dripIntervalMs <= 0)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    if (reply.dripIntervalMs > 0) {
        // The timer is the socket's child, so it goes when the socket goes. Its body has no end,
        // which is why no Content-Length was sent.
        auto *drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { --openRequests; });
        drip->start(reply.dripIntervalMs);
        return;
    }
    socket->write(reply.body);
    --openRequests;
    // Closing waits until the queued bytes are written, and marks the body's end when no length
    // was sent.
    socket->disconnectFromHost();
}
