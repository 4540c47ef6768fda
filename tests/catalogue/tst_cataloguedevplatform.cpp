// The development server's catalogue as a newcomer meets it: the menu
// classification and tables, a sample package whose digest the row names,
// and the launcher downloading, installing and starting that sample.
#include "platform/packagedinstall.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/devplatformfixture.h"
#include "tests/support/eventwait.h"
#include "tests/support/replywait.h"
#include "tools/localtls/localtls.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

namespace {

// status stays 0 when no HTTP response arrived, because the missing attribute converts to 0, so a
// failed connection matches none of the codes the tests expect.
struct Answer
{
    int status = 0;
    QByteArray body;
};

// Sends one request and blocks until its reply is in. With post false the body argument is
// ignored, which is how the zip downloads pass an empty object. A new manager for each call means
// no cookie or open connection carries over between requests.
Answer request(const QUrl &url, const QJsonObject &body, bool post)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    // The TLS settings travel on the request itself, since the manager is new and has been given
    // none.
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = post ? nam.post(request, QJsonDocument(body).toJson()) : nam.get(request);
    TestSupport::waitForReply(reply);
    // Status and body are both copied out here because the reply is deleted on the next line.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}

} // namespace

// Both tests share one server, started once in initTestCase. The first speaks to it over plain
// HTTP requests, the second drives it through the launcher's controller, and neither needs data
// left by the other.
class CatalogueDevPlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void menuAndTablesNameVerifiablePackages();
    void launcherInstallsAndStartsTheSample();

private:
    // Joins by plain text, so callers pass the path with its leading slash.
    QUrl url(const QString &path) const { return QUrl(m_fixture.origin().toString(QUrl::StripTrailingSlash) + path); }

    DevPlatformFixture m_fixture;
};

void CatalogueDevPlatformTest::initTestCase()
{
    // Isolation precedes every other setting and the server start. A failure here ends
    // initTestCase, and Qt Test then runs neither test.
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    // The catalogue's folders lie under the test's data folder, not the build tree.
    PackagedInstall::setOverride(true);
    m_fixture.setEnvironment("TARSENN_SAMPLE_APP_SECONDS", "1");
    QVERIFY2(m_fixture.start(QStringLiteral("state")), qPrintable(m_fixture.errorString()));
}

// Compares what the table row claims about the package with the bytes the server really hands out,
// so a rebuilt zip with a stale row fails here.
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
    // Unparsable JSON or a missing "data" array gives an empty loop, so the isEmpty check below
    // covers those cases as well as an absent row.
    for (const QJsonValue &row : QJsonDocument::fromJson(table.body).object().value("data").toArray()) {
        if (row.toObject().value("英文名").toString() == QLatin1String("GridDispatchLab"))
            sample = row.toObject();
    }
    QVERIFY(!sample.isEmpty());
    const Answer package = request(url("/OSTREL/root/application/GridDispatchLab.zip"), {}, false);
    QCOMPARE(package.status, 200);
    QCOMPARE(sample.value("package_size").toInteger(), package.body.size());
    // toHex writes lower case and the comparison is case sensitive, so the row must hold its
    // digest in lower-case hex.
    QCOMPARE(sample.value("package_sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(request(url("/OSTREL/root/application/Nothing.zip"), {}, false).status, 404);
}

// The controller works asynchronously: each step starts an action, waits for its flags or status
// text, and only then reads the outcome.
void CatalogueDevPlatformTest::launcherInstallsAndStartsTheSample()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(QTest::qWaitFor([&c] { return !c.environmentItems().isEmpty() && !c.environmentBusy(); }, TestSupport::kEventWaitMs));
    c.login(m_fixture.seed().demoUsername(), m_fixture.seed().demoPassword(), false, false);
    // Waiting for the applications flag too keeps the explicit refresh below from overlapping work
    // still running after login.
    QVERIFY(QTest::qWaitFor([&c] { return c.loggedIn() && !c.busy() && !c.applicationsBusy(); }, TestSupport::kEventWaitMs));

    c.refreshApplications();
    QVERIFY(QTest::qWaitFor([&c] { return !c.applicationsBusy(); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.applicationsStatus().startsWith(QStringLiteral("已按原启动器同步")), qPrintable(c.applicationsStatus()));

    c.applicationPrimaryAction(QStringLiteral("GridDispatchLab"));
    // The flag must already be set when the call returns. Otherwise the wait below could succeed
    // before the install had begun, and the status would be read too early.
    QVERIFY(c.applicationsBusy());
    QVERIFY(QTest::qWaitFor([&c] { return !c.applicationsBusy(); }, TestSupport::kEventWaitMs));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(c.applicationsStatus(), QStringLiteral("电网调度实验室 已安装到本地，可以直接启动"));

    // The sample program accepts the launch data's key and stays open briefly.
    c.applicationPrimaryAction(QStringLiteral("GridDispatchLab"));
    // The same action now starts the program, because the first call left it installed. The wait
    // is on the status text itself, not on the busy flag.
    QVERIFY(QTest::qWaitFor([&c] {
        return c.applicationsStatus() == QStringLiteral("电网调度实验室 已启动，登录数据已通过原协议传递");
    }, TestSupport::kEventWaitMs));
    // Nothing here stops the sample; it has to exit by itself within the wait.
    QVERIFY(QTest::qWaitFor([&c] { return c.applicationsStatus() == QStringLiteral("应用已退出，可以再次启动"); },
                            TestSupport::kEventWaitMs));
    QVERIFY(c.errorText().isEmpty());
}

QTEST_MAIN(CatalogueDevPlatformTest)
#include "tst_cataloguedevplatform.moc"
