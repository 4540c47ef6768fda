// The development server's catalogue as a newcomer meets it: the menu
// classification and tables, a sample package whose digest the row names,
// and the launcher downloading, installing and starting that sample.
#include "platform/fakehardwareprobe.h"
#include "platform/packagedinstall.h"
#include "tests/controller/controllertestsupport.h"
#include "tools/devplatform/devplatform.h"
#include "tools/localtls/localtls.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Answer
{
    int status = 0;
    QByteArray body;
};

Answer request(const QUrl &url, const QJsonObject &body, bool post)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = post ? nam.post(request, QJsonDocument(body).toJson()) : nam.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(20000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}

} // namespace

class CatalogueDevPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuAndTablesNameVerifiablePackages();
    void launcherInstallsAndStartsTheSample();

private:
    QUrl url(const QString &path) const { return QUrl(m_platform->origin().toString(QUrl::StripTrailingSlash) + path); }

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    FakeHardwareProbe m_probe;
    DevSeed m_seedCopy;
    std::unique_ptr<DevPlatform> m_platform;
};

void CatalogueDevPlatformTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    DevSeed seed = DevSeed::builtIn(&error);
    QVERIFY2(seed.isValid(), qPrintable(error));
    m_seedCopy = seed;
    m_platform = std::make_unique<DevPlatform>(std::move(seed), m_dir.filePath("state"));
    QVERIFY2(m_platform->listen(LocalTls::processBundle(), 0), qPrintable(m_platform->errorString()));

    const QString ca = m_dir.filePath("ca.pem");
    QVERIFY(LocalTls::processBundle().writeCaFile(ca, &error));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_platform->origin().toString(QUrl::StripTrailingSlash).toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(ca));
    // The catalogue's folders lie under the test's data folder, not the build tree.
    PackagedInstall::setOverride(true);
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
    qputenv("USERPROFILE", QFile::encodeName(m_dir.filePath("profile")));
    qputenv("TARSENN_SAMPLE_APP_SECONDS", "1");
    ControllerTest::isolateSettings(m_settings);
    ControllerTest::disableAutomaticUpdateCheck();
    HardwareProbe::setInstance(&m_probe);
}

void CatalogueDevPlatformTest::menuAndTablesNameVerifiablePackages()
{
    const QString token = QStringLiteral("QRVMPLAZ");
    QCOMPARE(request(url("/wp-json/tarsenn/api/Get_GetdeveloperData"), {{"token", "WRONGTOK"}}, true).status, 403);
    const Answer menu = request(url("/wp-json/tarsenn/api/Get_GetdeveloperData"), {{"token", token}}, true);
    QCOMPARE(menu.status, 200);
    QVERIFY(QJsonDocument::fromJson(menu.body).object().value("space_sort").toString().contains("application"));

    const Answer table = request(url("/wp-json/tarsenn/api/ReadALLContentsTable"),
                                 {{"token", token}, {"tablename", "application"}, {"dbname", "ostrel_content"}}, true);
    QCOMPARE(table.status, 200);
    QJsonObject sample;
    for (const QJsonValue &row : QJsonDocument::fromJson(table.body).object().value("data").toArray()) {
        if (row.toObject().value("英文名").toString() == QLatin1String("GridDispatchLab"))
            sample = row.toObject();
    }
    QVERIFY(!sample.isEmpty());
    const Answer package = request(url("/OSTREL/root/application/GridDispatchLab.zip"), {}, false);
    QCOMPARE(package.status, 200);
    QCOMPARE(sample.value("package_size").toInteger(), package.body.size());
    QCOMPARE(sample.value("package_sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(request(url("/OSTREL/root/application/Nothing.zip"), {}, false).status, 404);
}

void CatalogueDevPlatformTest::launcherInstallsAndStartsTheSample()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentItems().isEmpty() && !c.environmentBusy(); }, 15000));
    c.login(m_seedCopy.demoUsername(), m_seedCopy.demoPassword(), false, false);
    QVERIFY(QTest::qWaitFor([&c] { return c.loggedIn() && !c.busy() && !c.applicationsBusy(); }, 20000));

    c.refreshApplications();
    QVERIFY(QTest::qWaitFor([&c] { return !c.applicationsBusy(); }, 20000));
    QVERIFY2(c.applicationsStatus().startsWith(QStringLiteral("已按原启动器同步")), qPrintable(c.applicationsStatus()));

    c.applicationPrimaryAction(QStringLiteral("GridDispatchLab"));
    QVERIFY(c.applicationsBusy());
    QVERIFY(QTest::qWaitFor([&c] { return !c.applicationsBusy(); }, 30000));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("电网调度实验室 已安装到本地，可以直接启动"));

    // The sample program accepts the launch data's key and stays open briefly.
    c.applicationPrimaryAction(QStringLiteral("GridDispatchLab"));
    QVERIFY(QTest::qWaitFor([&c] {
        return c.applicationsStatus() == QStringLiteral("电网调度实验室 已启动，登录数据已通过原协议传递");
    }, 20000));
    QVERIFY(QTest::qWaitFor([&c] { return c.applicationsStatus() == QStringLiteral("应用已退出，可以再次启动"); },
                            20000));
    QVERIFY(c.errorText().isEmpty());
}

QTEST_MAIN(CatalogueDevPlatformTest)
#include "tst_cataloguedevplatform.moc"
