#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

// A private certificate authority and a server certificate for 127.0.0.1 and
// localhost, made at run time for the development server and the test fakes.
// Clients trust the CA certificate alone (never the system store is changed).
struct LocalTlsBundle
{
    QSslCertificate caCertificate;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    // Set by LocalTls::loadOrCreate: where the CA certificate lies for clients,
    // and whether the files on disk were reused.
    QString caFilePath;
    bool reused = false;

    QString errorString;

    bool isValid() const;

    // Server side: the server certificate, its key and the CA as chain.
    // HTTP/1.1 only unless allowHttp2 (the fakes write raw HTTP/1.1 for drip
    // and abort, which needs the plain protocol).
    QSslConfiguration serverConfiguration(bool allowHttp2 = false) const;

    // Client side: the default configuration trusting only the CA.
    QSslConfiguration clientConfiguration() const;

    QByteArray caCertificatePem() const;

    // Writes the CA certificate as PEM (atomically) so a client process can
    // be pointed at it, for example through TARSENN_PLATFORM_CA.
    bool writeCaFile(const QString &path, QString *error = nullptr) const;
};

class LocalTls
{
public:
    // File names inside a state folder.
    static QString caCertificateFileName() { return QStringLiteral("ca.pem"); }
    static QString caKeyFileName() { return QStringLiteral("ca-key.pem"); }
    static QString serverCertificateFileName() { return QStringLiteral("server.pem"); }
    static QString serverKeyFileName() { return QStringLiteral("server-key.pem"); }

    // A fresh CA and server certificate in memory (EC P-256, SHA-256).
    static LocalTlsBundle generate();

    // One bundle per process, generated on first use; the test fakes share it
    // so each test does not pay for key generation.
    static const LocalTlsBundle &processBundle();

    // Reuses the CA and server certificate in stateDir while they are intact,
    // match each other and stay valid for at least another day. A server
    // certificate that no longer qualifies is reissued under the kept CA, so
    // clients holding the CA file keep working; otherwise everything is made
    // anew. Every file is replaced atomically, private keys are 0600 and the
    // folder 0700. A lock file serialises processes sharing the folder.
    static LocalTlsBundle loadOrCreate(const QString &stateDir);

    // Validity of newly made certificates.
    static constexpr int caValidityDays = 3650;
    static constexpr int serverValidityDays = 825;
};
