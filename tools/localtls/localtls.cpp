/*
 * Makes a small certificate authority and a server certificate signed by it, either in memory or
 * kept as PEM files in a state folder. OpenSSL creates, parses and judges keys and certificates;
 * the result crosses to Qt as PEM text in makeBundle. The resulting LocalTlsBundle yields the TLS
 * configurations for server and client. Failures come back as a bundle with errorString set, so
 * callers check isValid() first. Stored files are read, judged and replaced under one lock.
 */
#include "tools/localtls/localtls.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

struct X509Free { void operator()(X509 *p) const { X509_free(p); } };
struct PkeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct BioFree { void operator()(BIO *p) const { BIO_free(p); } };
struct NameFree { void operator()(X509_NAME *p) const { X509_NAME_free(p); } };
struct BnFree { void operator()(BIGNUM *p) const { BN_free(p); } };
struct ExtFree { void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); } };

using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

constexpr qint64 maxPemFileBytes = 64 * 1024;
constexpr long oneDaySeconds = 24 * 60 * 60;

const QFileDevice::Permissions privateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions publicFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Never prompts for a pass phrase: our keys have none, and a stranger's file
// must not block a headless process on the terminal.
int noPassphrase(char *, int, int, void *)
{
    // A length of zero offers no pass phrase: a key encrypted with one fails to load, and parseKey
    // returns null.
    return 0;
}

PkeyPtr generateKey()
{
    return PkeyPtr(EVP_EC_gen("P-256"));
}

// The context names the certificates from which values such as "hash" and "keyid:always" are
// computed, so the subject's public key must be set before this is called. False means the value
// did not parse or could not be added.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setRandomSerial(X509 *cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // The bytes form one big-endian number, so the first byte decides both sign and size. For
    // example 0x80 would read as negative; the mask makes it 0x00, and the next line makes it
    // 0x01, so the number stays above zero even if the other bytes are all zero.
    bytes[0] &= 0x7f; // positive
    bytes[0] |= 0x01; // and never zero
    std::unique_ptr<BIGNUM, BnFree> bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

std::unique_ptr<X509_NAME, NameFree> makeName(const char *commonName)
{
    std::unique_ptr<X509_NAME, NameFree> name(X509_NAME_new());
    if (!name)
        return name;
    const auto add = [&](const char *field, const char *value) {
        return X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char *>(value), -1, -1, 0) == 1;
    };
    if (!add("O", "Tarsenn local development") || !add("CN", commonName))
        name.reset();
    return name;
}

// Starts a certificate: version 3, random serial, validity from an hour ago
// (clock skew between processes) for the given days.
X509Ptr startCertificate(EVP_PKEY *subjectKey, const char *commonName, int days)
{
    X509Ptr cert(X509_new());
    auto name = makeName(commonName);
    // The version field counts from zero, so 2 means version 3, which extensions require. The null
    // checks stand first because the calls after them use cert and name.
    if (!cert || !name || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())
        || !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600)
        || !X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, nullptr)
        || X509_set_pubkey(cert.get(), subjectKey) != 1 || X509_set_subject_name(cert.get(), name.get()) != 1)
        return {};
    return cert;
}

// The CA signs itself, so it is its own issuer in name, context and key. The subject key
// identifier must be added before the authority key identifier, because "keyid:always" copies it
// from the issuer, which here is this same certificate. Signing comes last, since the signature
// covers everything set before it. The path length of zero lets this CA sign end certificates but
// no further CA.
X509Ptr makeCaCertificate(EVP_PKEY *caKey)
{
    X509Ptr cert = startCertificate(caKey, "Tarsenn Local Development CA", LocalTls::caValidityDays);
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) != 1
        || !addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
        || !addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        || !addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash")
        || !addExtension(cert.get(), cert.get(), NID_authority_key_identifier, "keyid:always")
        || X509_sign(cert.get(), caKey, EVP_sha256()) == 0)
        return {};
    return cert;
}

X509Ptr makeServerCertificate(EVP_PKEY *serverKey, X509 *ca, EVP_PKEY *caKey)
{
    X509Ptr cert = startCertificate(serverKey, "127.0.0.1", LocalTls::serverValidityDays);
    if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(ca)) != 1
        || !addExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE")
        || !addExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment")
        || !addExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth")
        || !addExtension(cert.get(), ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,IP:::1")
        || !addExtension(cert.get(), ca, NID_subject_key_identifier, "hash")
        || !addExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always")
        || X509_sign(cert.get(), caKey, EVP_sha256()) == 0)
        return {};
    return cert;
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

QByteArray certificatePem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    return bioBytes(bio.get());
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bioBytes(bio.get());
}

// Null for empty or malformed input, which loadOrCreate takes as a reason to issue anew, not as an
// error. parseKey works the same way.
X509Ptr parseCertificate(const QByteArray &pem)
{
    if (pem.isEmpty())
        return {};
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
}

PkeyPtr parseKey(const QByteArray &pem)
{
    if (pem.isEmpty())
        return {};
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PkeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
}

// True when the certificate is in force now and for at least another day.
bool validForAnotherDay(X509 *cert)
{
    // A certificate that runs out in 20 hours is refused, one with 30 hours left is kept. Both
    // comparisons return 0 for a time they cannot read, and 0 fails either test.
    time_t horizon = time(nullptr) + oneDaySeconds;
    return X509_cmp_current_time(X509_get0_notBefore(cert)) < 0
        && X509_cmp_time(X509_get0_notAfter(cert), &horizon) > 0;
}

// The private key is required along with the certificate, because a kept CA may have to sign a new
// server certificate in the same run.
bool caUsable(X509 *ca, EVP_PKEY *caKey)
{
    return ca && caKey && X509_check_private_key(ca, caKey) == 1 && X509_check_ca(ca) >= 1
        && validForAnotherDay(ca);
}

bool serverUsable(X509 *server, EVP_PKEY *serverKey, X509 *ca)
{
    if (!server || !serverKey || !ca || X509_check_private_key(server, serverKey) != 1)
        return false;
    EVP_PKEY *caPublic = X509_get0_pubkey(ca);
    // X509_check_issued compares names and identifiers but no signature, so X509_verify has to
    // follow. A certificate left over from an earlier CA of the same name is turned down here.
    return caPublic && X509_check_issued(ca, server) == X509_V_OK && X509_verify(server, caPublic) == 1
        && X509_check_ip_asc(server, "127.0.0.1", 0) == 1 && X509_check_host(server, "localhost", 0, 0, nullptr) == 1
        && validForAnotherDay(server);
}

// Parses the PEM again with Qt's TLS backend. An empty PEM from a failed export gives a null part,
// which isValid() catches and errorString then reports.
LocalTlsBundle makeBundle(const QByteArray &caPem, const QByteArray &serverPem, const QByteArray &serverKeyPem)
{
    LocalTlsBundle bundle;
    bundle.caCertificate = QSslCertificate(caPem, QSsl::Pem);
    bundle.serverCertificate = QSslCertificate(serverPem, QSsl::Pem);
    bundle.serverKey = QSslKey(serverKeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (!bundle.isValid())
        bundle.errorString = QStringLiteral("the TLS backend could not read the generated certificates");
    return bundle;
}

LocalTlsBundle failed(const QString &message)
{
    LocalTlsBundle bundle;
    bundle.errorString = message;
    return bundle;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxPemFileBytes)
        return {};
    return file.read(maxPemFileBytes);
}

// QSaveFile writes to a temporary file and puts it in place of path only in commit(), so a reader
// finds the old content or the new, not a part of it. When a write fails, the old file stays.
// error may be null.
bool writeFileAtomic(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions,
                     QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // Tighten the temporary file before the secret goes in.
    file.setPermissions(permissions);
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QFile::setPermissions(path, permissions);
    return true;
}

// Must run before the lock is taken, because the lock file lies in this folder. An existing folder
// keeps its mode and is refused if group or others may write to it. error must not be null here.
bool prepareStateDir(const QString &stateDir, QString *error)
{
    QFileInfo info(stateDir);
    if (!info.exists()) {
        if (!QDir().mkpath(stateDir)) {
            *error = QStringLiteral("cannot create the state folder %1").arg(stateDir);
            return false;
        }
        QFile::setPermissions(stateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return true;
    }
    if (!info.isDir()) {
        *error = QStringLiteral("the state folder %1 is not a folder").arg(stateDir);
        return false;
    }
    // Keys must not live where another user could swap them.
    if (info.permissions() & (QFileDevice::WriteOther | QFileDevice::WriteGroup)) {
        *error = QStringLiteral("the state folder %1 is writable by other users").arg(stateDir);
        return false;
    }
    return true;
}

} // namespace

bool LocalTlsBundle::isValid() const
{
    return !caCertificate.isNull() && !serverCertificate.isNull() && !serverKey.isNull();
}

QSslConfiguration LocalTlsBundle::serverConfiguration(bool allowHttp2) const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(serverCertificate);
    config.setPrivateKey(serverKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Listed by preference: with allowHttp2 it is h2, then http/1.1; without it a client cannot
    // negotiate HTTP/2 at all.
    QList<QByteArray> protocols;
    if (allowHttp2)
        protocols << QByteArray(QSslConfiguration::ALPNProtocolHTTP2);
    protocols << QByteArray(QSslConfiguration::NextProtocolHttp1_1);
    config.setAllowedNextProtocols(protocols);
    return config;
}

QSslConfiguration LocalTlsBundle::clientConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Replaces the trusted authorities instead of adding to them, so a server with a publicly
    // issued certificate fails verification under this configuration.
    config.setCaCertificates({caCertificate});
    return config;
}

QByteArray LocalTlsBundle::caCertificatePem() const
{
    return caCertificate.toPem();
}

bool LocalTlsBundle::writeCaFile(const QString &path, QString *error) const
{
    if (caCertificate.isNull()) {
        if (error)
            *error = QStringLiteral("no CA certificate");
        return false;
    }
    return writeFileAtomic(path, caCertificatePem(), publicFilePermissions, error);
}

// The CA key is freed on return and is not part of the bundle, so no further certificate can be
// issued under this CA.
LocalTlsBundle LocalTls::generate()
{
    PkeyPtr caKey = generateKey();
    PkeyPtr serverKey = generateKey();
    if (!caKey || !serverKey)
        return failed(QStringLiteral("key generation failed"));
    X509Ptr ca = makeCaCertificate(caKey.get());
    X509Ptr server = ca ? makeServerCertificate(serverKey.get(), ca.get(), caKey.get()) : nullptr;
    if (!ca || !server)
        return failed(QStringLiteral("certificate generation failed"));
    return makeBundle(certificatePem(ca.get()), certificatePem(server.get()), keyPem(serverKey.get()));
}

const LocalTlsBundle &LocalTls::processBundle()
{
    // Initialised once, even when several threads ask at the same time. A failed generation is
    // kept too and not tried again.
    static const LocalTlsBundle bundle = generate();
    return bundle;
}

// Judges the CA first, because a server certificate can only be judged against the CA that stays.
// With four intact files nothing is reissued and reused is true. With an expired server
// certificate only the server pair is replaced. With a missing CA key both pairs are replaced,
// since the old CA could not sign any more.
LocalTlsBundle LocalTls::loadOrCreate(const QString &stateDirIn)
{
    const QString stateDir = QDir::cleanPath(QFileInfo(stateDirIn).absoluteFilePath());
    QString error;
    if (!prepareStateDir(stateDir, &error))
        return failed(error);

    // Held until the function returns, so a second process waits up to 15 seconds and then reads
    // the finished files.
    QLockFile lock(stateDir + QStringLiteral("/tls.lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(15000))
        return failed(QStringLiteral("the state folder %1 is locked by another process").arg(stateDir));

    const QDir dir(stateDir);
    const QString caPath = dir.filePath(caCertificateFileName());
    const QString caKeyPath = dir.filePath(caKeyFileName());
    const QString serverPath = dir.filePath(serverCertificateFileName());
    const QString serverKeyPath = dir.filePath(serverKeyFileName());

    QByteArray caPem = readSmallFile(caPath);
    QByteArray caKeyPem = readSmallFile(caKeyPath);
    QByteArray serverPem = readSmallFile(serverPath);
    QByteArray serverKeyPem = readSmallFile(serverKeyPath);

    X509Ptr ca = parseCertificate(caPem);
    PkeyPtr caKey = parseKey(caKeyPem);
    X509Ptr server = parseCertificate(serverPem);
    PkeyPtr serverKey = parseKey(serverKeyPem);

    bool reused = true;
    if (!caUsable(ca.get(), caKey.get())) {
        reused = false;
        caKey = generateKey();
        ca = caKey ? makeCaCertificate(caKey.get()) : nullptr;
        if (!ca)
            return failed(QStringLiteral("CA generation failed"));
        caPem = certificatePem(ca.get());
        caKeyPem = keyPem(caKey.get());
        server.reset(); // must be reissued under the new CA
    }
    // Taken before the server check, which may clear reused as well; it decides whether the CA
    // files are written.
    const bool caChanged = !reused;
    if (!serverUsable(server.get(), serverKey.get(), ca.get())) {
        reused = false;
        serverKey = generateKey();
        server = serverKey ? makeServerCertificate(serverKey.get(), ca.get(), caKey.get()) : nullptr;
        if (!server)
            return failed(QStringLiteral("server certificate generation failed"));
        serverPem = certificatePem(server.get());
        serverKeyPem = keyPem(serverKey.get());
        // Key before certificate: an interrupted write leaves a pair that
        // fails the key check and is reissued next time.
        if (!writeFileAtomic(serverKeyPath, serverKeyPem, privateFilePermissions, &error)
            || !writeFileAtomic(serverPath, serverPem, publicFilePermissions, &error))
            return failed(error);
    }
    // Key first here too: if the certificate does not follow, the pair on disk fails caUsable next
    // time and everything is made anew.
    if (caChanged) {
        if (!writeFileAtomic(caKeyPath, caKeyPem, privateFilePermissions, &error)
            || !writeFileAtomic(caPath, caPem, publicFilePermissions, &error))
            return failed(error);
    }
    // Existing keys keep (or regain) owner-only access.
    QFile::setPermissions(caKeyPath, privateFilePermissions);
    QFile::setPermissions(serverKeyPath, privateFilePermissions);

    // Built from the PEM bytes, whether read or new, so the bundle matches the files on disk.
    LocalTlsBundle bundle = makeBundle(caPem, serverPem, serverKeyPem);
    bundle.caFilePath = caPath;
    bundle.reused = reused;
    return bundle;
}
