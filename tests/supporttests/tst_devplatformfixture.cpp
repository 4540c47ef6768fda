// The in-process development server fixture: what it isolates, the server it
// starts, and that it puts everything back when it goes, so one test case's
// folders and server never leak into the next.
#include "platform/dataprotection.h"
#include "platform/hardwareprobe.h"
#include "platform/registrystore.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/replywait.h"
#include "tools/localtls/localtls.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

namespace {

struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = 0;
};

Answer getFrom(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    TestSupport::waitForReply(reply.get());
    return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
}

} // namespace

class TestDevPlatformFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_systemProbe = &HardwareProbe::instance(); }
    void isolatesAndStartsTheServer();
    void putsEverythingBack();
    void refusesAStateFolderOutsideItsRoot_data();
    void refusesAStateFolderOutsideItsRoot();

private:
    // Taken before any fixture exists: a probe left installed by an earlier
    // fixture would otherwise pass for the system's.
    HardwareProbe *m_systemProbe = nullptr;
};

void TestDevPlatformFixture::isolatesAndStartsTheServer()
{
    DevPlatformFixture fixture;
    QVERIFY2(fixture.isolate(), qPrintable(fixture.errorString()));
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));

    const QString root = fixture.root();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "USERPROFILE", "TARSENN_PLATFORM_CA"})
        QVERIFY2(qEnvironmentVariable(name).startsWith(root + QLatin1Char('/')), name);
    QVERIFY(DataProtection::defaultKeyFolder().startsWith(root + QLatin1Char('/')));
    QVERIFY(RegistryStore::defaultFilePath().startsWith(root + QLatin1Char('/')));
    QCOMPARE(&HardwareProbe::instance(), static_cast<HardwareProbe *>(&fixture.hardware()));
    // Settings of the launcher's identity land in the root, with the update check off.
    QSettings settings;
    settings.setValue(QStringLiteral("probe"), 1);
    settings.sync();
    QVERIFY(settings.fileName().startsWith(root + QLatin1Char('/')));
    const QVariant autoCheck = RegistryStore().value(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName);
    QVERIFY(autoCheck.isValid());
    QVERIFY(!autoCheck.toBool());

    // The launcher is pointed at the server, which answers over TLS it trusts
    // through the CA file the fixture wrote.
    QCOMPARE(qEnvironmentVariable("TARSENN_PLATFORM_ORIGIN"),
             fixture.origin().toString(QUrl::StripTrailingSlash));
    QVERIFY(QFileInfo(fixture.caFile()).size() > 0);
    QCOMPARE(fixture.url(QStringLiteral("/a?b=1")).toString(),
             fixture.origin().toString(QUrl::StripTrailingSlash) + QStringLiteral("/a?b=1"));
    const Answer answer = getFrom(fixture.url(QStringLiteral("/wp-json/no-such-route")));
    QCOMPARE(answer.status, 404);
    // The server's lasting state stays under the root.
    QCOMPARE(fixture.platform().stateDir(), fixture.filePath(QStringLiteral("server")));
}

void TestDevPlatformFixture::putsEverythingBack()
{
    qputenv("XDG_DATA_HOME", "/kept/data");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("TARSENN_PLATFORM_ORIGIN", "https://127.0.0.1:9");
    qunsetenv("TARSENN_PLATFORM_CA");
    qunsetenv("TARSENN_FIXTURE_EXTRA");
    const QString keyFolder = DataProtection::defaultKeyFolder();
    const QString registryFile = RegistryStore::defaultFilePath();

    QString root;
    quint16 port = 0;
    {
        DevPlatformFixture fixture;
        QVERIFY2(fixture.isolate(), qPrintable(fixture.errorString()));
        QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
        fixture.setEnvironment("TARSENN_FIXTURE_EXTRA", "1");
        fixture.setEnvironment("TARSENN_FIXTURE_EXTRA", "2");
        root = fixture.root();
        port = fixture.platform().port();
        QVERIFY(QDir(root).exists());
    }

    QCOMPARE(qgetenv("XDG_DATA_HOME"), QByteArray("/kept/data"));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    QCOMPARE(qgetenv("TARSENN_PLATFORM_ORIGIN"), QByteArray("https://127.0.0.1:9"));
    QVERIFY(!qEnvironmentVariableIsSet("TARSENN_PLATFORM_CA"));
    QVERIFY(!qEnvironmentVariableIsSet("TARSENN_FIXTURE_EXTRA"));
    QCOMPARE(DataProtection::defaultKeyFolder(), keyFolder);
    QCOMPARE(RegistryStore::defaultFilePath(), registryFile);
    QCOMPARE(&HardwareProbe::instance(), m_systemProbe);
    QVERIFY(!QDir(root).exists());
    // The server no longer listens.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!socket.waitForConnected(2000));
}

void TestDevPlatformFixture::refusesAStateFolderOutsideItsRoot_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString();
    QTest::newRow("absolute") << QStringLiteral("/tmp/elsewhere");
}

void TestDevPlatformFixture::refusesAStateFolderOutsideItsRoot()
{
    QFETCH(QString, folder);
    DevPlatformFixture fixture;
    QVERIFY(!fixture.start(folder));
    QVERIFY(!fixture.errorString().isEmpty());
}

QTEST_MAIN(TestDevPlatformFixture)
#include "tst_devplatformfixture.moc"
