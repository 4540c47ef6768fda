/*
 * Checks the local certificate authority and server certificate that LocalTls makes, both in
 * memory and as files in a state folder. generate gives a fresh bundle, while loadOrCreate keeps
 * one on disk between calls. The state tests call loadOrCreate, change the folder and call it
 * again, then compare the bundles, the reused flag and the files. A shared folder must be refused,
 * and the exported CA file must hold no private key.
 */
#include "tools/localtls/localtls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives an empty array when the file cannot be opened. A certificate parsed from that is null, so
// the comparisons below fail instead of passing by accident.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates first, so no tail of longer old content survives. A short write or an error, reported
// as -1, makes it return false.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A certificate can carry several alternative names of one type, so all values of that type are
// searched for an exact match.
bool hasSan(const QSslCertificate &cert, QSsl::AlternativeNameEntryType type, const QString &value)
{
    return cert.subjectAlternativeNames().values(type).contains(value);
}

} // namespace

class TestLocalTls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generatedCertificatesNameLoopbackAndChainToTheCa();
    void stateFolderIsCreatedPrivate();
    void intactStateIsReused();
    void damagedStateIsRepaired_data();
    void damagedStateIsRepaired();
    void sharedStateFolderIsRefused();
    void caFileIsWrittenAsPem();
};

// Works on bundles in memory only and needs no state folder.
void TestLocalTls::generatedCertificatesNameLoopbackAndChainToTheCa()
{
    const LocalTlsBundle bundle = LocalTls::generate();
    QVERIFY2(bundle.isValid(), qPrintable(bundle.errorString));
    QCOMPARE(bundle.serverKey.algorithm(), QSsl::Ec);
    QCOMPARE(bundle.serverKey.type(), QSsl::PrivateKey);

    // Both entries are needed: a client compares the host it connected to with these names, and
    // "localhost" does not cover 127.0.0.1.
    QVERIFY(hasSan(bundle.serverCertificate, QSsl::IpAddressEntry, QStringLiteral("127.0.0.1")));
    QVERIFY(hasSan(bundle.serverCertificate, QSsl::DnsEntry, QStringLiteral("localhost")));
    QCOMPARE(bundle.serverCertificate.issuerInfo(QSslCertificate::CommonName),
             bundle.caCertificate.subjectInfo(QSslCertificate::CommonName));
    QVERIFY(bundle.caCertificate.isSelfSigned());
    QVERIFY(!bundle.serverCertificate.isSelfSigned());
    // At least a year must be left, so a stored certificate does not run out soon after it is
    // made.
    QVERIFY(bundle.serverCertificate.expiryDate() > QDateTime::currentDateTimeUtc().addDays(365));

    // Two bundles never share a CA: a test cannot trust another's server.
    const LocalTlsBundle other = LocalTls::generate();
    QVERIFY(other.caCertificate != bundle.caCertificate);

    const QSslConfiguration client = bundle.clientConfiguration();
    // The list holds this one CA and none from the system, so a client set up this way accepts
    // only servers that chain to it.
    QCOMPARE(client.caCertificates(), QList<QSslCertificate>{bundle.caCertificate});
    const QSslConfiguration server = bundle.serverConfiguration();
    // By default only HTTP/1.1 is offered during the handshake. Passing true adds HTTP/2.
    QCOMPARE(server.allowedNextProtocols(), QList<QByteArray>{QSslConfiguration::NextProtocolHttp1_1});
    QVERIFY(bundle.serverConfiguration(true).allowedNextProtocols().contains(QSslConfiguration::ALPNProtocolHTTP2));
}

void TestLocalTls::stateFolderIsCreatedPrivate()
{
    QTemporaryDir temp;
    // None of the three folder levels exists yet, so loadOrCreate has to create the whole path.
    const QString state = temp.filePath(QStringLiteral("a/b/state"));
    const LocalTlsBundle bundle = LocalTls::loadOrCreate(state);
    QVERIFY2(bundle.isValid(), qPrintable(bundle.errorString));
    QVERIFY(!bundle.reused);
    QCOMPARE(bundle.caFilePath, QDir(state).filePath(QStringLiteral("ca.pem")));

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Only the group and other bits are looked at, because the owner needs full access to use the
    // folder.
    QCOMPARE(QFileInfo(state).permissions() & others, QFileDevice::Permissions());
    for (const QString &key : {LocalTls::caKeyFileName(), LocalTls::serverKeyFileName()}) {
        const QFileInfo info(QDir(state).filePath(key));
        QVERIFY2(info.exists(), qPrintable(key));
        // The mask drops bits that do not matter here, such as those Qt reports for the current
        // user on top of the owner's.
        QCOMPARE(info.permissions() & (ownerOnly | others), ownerOnly);
    }
    QCOMPARE(QSslCertificate(readFile(bundle.caFilePath), QSsl::Pem), bundle.caCertificate);
    QCOMPARE(QSslCertificate(readFile(QDir(state).filePath(LocalTls::serverCertificateFileName())), QSsl::Pem),
             bundle.serverCertificate);
}

// A second load must return the same keys and certificates, so that clients which already trust
// the CA keep working.
void TestLocalTls::intactStateIsReused()
{
    QTemporaryDir temp;
    const LocalTlsBundle first = LocalTls::loadOrCreate(temp.path());
    QVERIFY2(first.isValid(), qPrintable(first.errorString));
    const QByteArray caBefore = readFile(first.caFilePath);

    const LocalTlsBundle second = LocalTls::loadOrCreate(temp.path());
    QVERIFY2(second.isValid(), qPrintable(second.errorString));
    QVERIFY(second.reused);
    QCOMPARE(second.caCertificate, first.caCertificate);
    QCOMPARE(second.serverCertificate, first.serverCertificate);
    QCOMPARE(second.serverKey.toPem(), first.serverKey.toPem());
    QCOMPARE(readFile(second.caFilePath), caBefore);

    // A key that lost its private permissions gets them back.
    const QString keyPath = temp.filePath(LocalTls::serverKeyFileName());
    // Loosened permissions count as harmless to the content: the next load still reports the state
    // as reused and only narrows the file's rights.
    QFile::setPermissions(keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(LocalTls::loadOrCreate(temp.path()).reused);
    QCOMPARE(QFileInfo(keyPath).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
}

// Each row damages one file. The CA survives as long as its own key and certificate are intact,
// since they can sign a new server certificate. Damage to either of those two forces a new CA.
void TestLocalTls::damagedStateIsRepaired_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // "<remove>", "<foreign-cert>", "<foreign-key>" or bytes
    QTest::addColumn<bool>("caKept");

    QTest::newRow("server certificate missing") << LocalTls::serverCertificateFileName() << QByteArray("<remove>") << true;
    QTest::newRow("server certificate garbage") << LocalTls::serverCertificateFileName() << QByteArray("junk") << true;
    // This certificate parses well but was issued by another bundle's CA, so a check of the format
    // alone would not notice it.
    QTest::newRow("server certificate from another CA")
        << LocalTls::serverCertificateFileName() << QByteArray("<foreign-cert>") << true;
    QTest::newRow("server key does not match") << LocalTls::serverKeyFileName() << QByteArray("<foreign-key>") << true;
    QTest::newRow("server key missing") << LocalTls::serverKeyFileName() << QByteArray("<remove>") << true;
    // Without its key the old CA cannot sign a new server certificate, so it has to be replaced.
    QTest::newRow("CA key missing") << LocalTls::caKeyFileName() << QByteArray("<remove>") << false;
    QTest::newRow("CA certificate garbage") << LocalTls::caCertificateFileName() << QByteArray("-----BEGIN") << false;
    QTest::newRow("CA certificate replaced")
        << LocalTls::caCertificateFileName() << QByteArray("<foreign-cert>") << false;
}

// Makes a good state, damages one file, loads it to trigger the repair, then loads once more to
// see that the repair lasted.
void TestLocalTls::damagedStateIsRepaired()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, caKept);

    QTemporaryDir temp;
    const LocalTlsBundle first = LocalTls::loadOrCreate(temp.path());
    QVERIFY2(first.isValid(), qPrintable(first.errorString));

    const QString path = temp.filePath(file);
    const LocalTlsBundle foreign = LocalTls::generate();
    if (content == "<remove>")
        QVERIFY(QFile::remove(path));
    else if (content == "<foreign-cert>")
        QVERIFY(writeFile(path, foreign.serverCertificate.toPem()));
    else if (content == "<foreign-key>")
        QVERIFY(writeFile(path, foreign.serverKey.toPem()));
    else
        QVERIFY(writeFile(path, content));

    const LocalTlsBundle repaired = LocalTls::loadOrCreate(temp.path());
    QVERIFY2(repaired.isValid(), qPrintable(repaired.errorString));
    // The flag stays false even if the CA was kept, because it speaks for the whole set.
    QVERIFY(!repaired.reused);
    QCOMPARE(repaired.caCertificate == first.caCertificate, caKept);
    // This holds in every row. A new server key also needs a new certificate, since the old one
    // contains the old public key.
    QVERIFY(repaired.serverCertificate != first.serverCertificate);
    QCOMPARE(repaired.serverCertificate.issuerInfo(QSslCertificate::CommonName),
             repaired.caCertificate.subjectInfo(QSslCertificate::CommonName));

    // What is on disk now is the repaired set, and it is reused as is.
    QCOMPARE(QSslCertificate(readFile(repaired.caFilePath), QSsl::Pem), repaired.caCertificate);
    const LocalTlsBundle again = LocalTls::loadOrCreate(temp.path());
    QVERIFY(again.reused);
    QCOMPARE(again.serverCertificate, repaired.serverCertificate);
}

// A folder open to others is refused, not repaired as a loosened key file is.
void TestLocalTls::sharedStateFolderIsRefused()
{
    QTemporaryDir temp;
    const QString shared = temp.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    // Set explicitly, because the process umask would normally strip the write right from a newly
    // made folder.
    QVERIFY(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther
                                              | QFileDevice::ExeOther));
    const LocalTlsBundle bundle = LocalTls::loadOrCreate(shared);
    QVERIFY(!bundle.isValid());
    QVERIFY(bundle.errorString.contains(QStringLiteral("writable by other users")));
    // The refusal must leave no key or certificate behind in the shared folder.
    QVERIFY(QDir(shared).isEmpty());
}

void TestLocalTls::caFileIsWrittenAsPem()
{
    QTemporaryDir temp;
    const LocalTlsBundle bundle = LocalTls::generate();
    const QString path = temp.filePath(QStringLiteral("client/ca.pem"));
    QString error;
    QVERIFY(QDir().mkpath(temp.filePath(QStringLiteral("client"))));
    QVERIFY2(bundle.writeCaFile(path, &error), qPrintable(error));
    // fromPath returns all certificates in the file, so comparing lists shows that there is
    // exactly one.
    const QList<QSslCertificate> read = QSslCertificate::fromPath(path, QSsl::Pem);
    QCOMPARE(read, QList<QSslCertificate>{bundle.caCertificate});
    // PEM headers of private keys contain these words, so this catches a key exported along with
    // the certificate.
    QVERIFY(!readFile(path).contains("PRIVATE KEY"));

    // A default bundle has no certificate to write. The call must fail and leave no empty file.
    QVERIFY(!LocalTlsBundle().writeCaFile(temp.filePath(QStringLiteral("none.pem")), &error));
    QVERIFY(!QFile::exists(temp.filePath(QStringLiteral("none.pem"))));
}

QTEST_GUILESS_MAIN(TestLocalTls)
#include "tst_localtls.moc"
