// The development server's launcher update: the version history it answers,
// the package it builds, and the launcher staging that package from it.
#include "net/platformrequests.h"
#include "platform/registrystore.h"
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

#include <zip.h>

namespace {

// Drives one running server twice: first with plain HTTPS requests, then through a
// LauncherController. initTestCase writes a program of known bytes, names it in the environment
// and only then starts the server, which both tests share. The first test reads the version
// history with request(), follows its download address and checks the archive with the digest and
// zipNames(). The second lets the controller check, download and unpack, and compares the staged
// file with the bytes written at the start. An Answer carries status and body out of request()
// after the reply is deleted.
struct Answer
{
    int status = 0;
    QByteArray body;
};

// Blocks until the reply is finished. When no HTTP answer arrives the status attribute is unset
// and converts to 0, so a caller's status check fails.
Answer request(const QUrl &url, const QByteArray &body, bool post)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setSslConfiguration(LocalTls::processBundle().clientConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = post ? nam.post(request, body) : nam.get(request);
    TestSupport::waitForReply(reply);
    // The reply must be drained before it is deleted, and deleted before the local access manager
    // goes out of scope.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}

// Returns the entry names in archive order. Bytes that don't open as a zip give an empty list, so
// the caller's comparison fails on it.
QStringList zipNames(const QByteArray &zip)
{
    QStringList names;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from the caller's bytes, which must stay
    // unchanged until zip_close.
    zip_source_t *source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // libzip takes over the source only when the open succeeds; after a failed open it is
        // still ours to free.
        if (source)
            zip_source_free(source);
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    zip_close(archive);
    return names;
}

} // namespace

class tst_DevLauncherUpdateRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void historyNamesThePackageAndItsDigest();
    void launcherStagesTheDevelopmentUpdate();

private:
    // The path must begin with a slash. Stripping the origin's own trailing slash keeps the joined
    // address from getting two.
    QUrl url(const QString &path) const
    {
        return QUrl(m_fixture.origin().toString(QUrl::StripTrailingSlash) + path);
    }

    DevPlatformFixture m_fixture;
    QString m_program;
};

void tst_DevLauncherUpdateRoutes::initTestCase()
{
    QVERIFY2(m_fixture.isolate(), qPrintable(m_fixture.errorString()));
    // The program the server packs: a stand-in launcher of a believable size.
    m_program = m_fixture.filePath("build/Tarsenn");
    QVERIFY(QDir().mkpath(m_fixture.filePath("build")));
    QFile program(m_program);
    QVERIFY(program.open(QIODevice::WriteOnly));
    // The second test expects exactly these 200000 bytes back, so both places must change
    // together.
    program.write(QByteArray(200000, 'T'));
    program.close();
    m_fixture.setEnvironment("TARSENN_DEVPLATFORM_LAUNCHER", QFile::encodeName(m_program));

    // The launcher of this test talks to this server.
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
}

void tst_DevLauncherUpdateRoutes::historyNamesThePackageAndItsDigest()
{
    const QString path = QStringLiteral("/wp-json/tarsenn/api/Get_FficialData");
    QCOMPARE(request(url(path), "{}", true).status, 403);

    const Answer answer = request(
        url(path), QJsonDocument(QJsonObject{{"token", PlatformRequests::applicationToken()}}).toJson(), true);
    QCOMPARE(answer.status, 200);
    const QJsonObject root = QJsonDocument::fromJson(answer.body).object();
    QVERIFY(root.value("success").toBool());
    // The history is a JSON text, as the platform sends it.
    QVERIFY(root.value("ApplicationUpdateNote").isString());
    const QJsonArray documents = QJsonDocument::fromJson(root.value("ApplicationUpdateNote").toString().toUtf8())
                                     .object()
                                     .value("update_documents")
                                     .toArray();
    // Also guards last(), which needs a non-empty array. The history runs oldest to newest, so the
    // last entry is the update on offer.
    QCOMPARE(documents.size(), 3);
    const QJsonObject newest = documents.last().toObject();
    QCOMPARE(newest.value("version").toString(), QStringLiteral("3.3.65"));
    QVERIFY(!newest.contains("package"));

    const QUrl package(newest.value("download_url").toString());
    QCOMPARE(package.scheme(), QStringLiteral("https"));
    QCOMPARE(package.port(), int(m_fixture.platform().port()));
    // Follows the advertised address itself, so the digest is checked against what a launcher
    // would really download.
    const Answer zip = request(package, {}, false);
    QCOMPARE(zip.status, 200);
    QCOMPARE(newest.value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(zip.body, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(zipNames(zip.body), QStringList{"Tarsenn-3.3.65/Tarsenn"});
    // The fixed fallback address serves the same package.
    QCOMPARE(request(url("/tarsenn/UpdateTarsenn/Tarsenn.zip"), {}, false).body, zip.body);
}

void tst_DevLauncherUpdateRoutes::launcherStagesTheDevelopmentUpdate()
{
    {
        // Switched off and synced before the controller exists, so that the update check below is
        // the one this test starts.
        RegistryStore registry;
        registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
        QVERIFY(registry.sync());
    }
    LauncherController c(nullptr, nullptr, false);
    LauncherControllerProbe::setLauncherProgram(c, m_fixture.filePath("installed/Tarsenn"));
    c.checkLauncherUpdate();
    // The wait ends at once if the flag is already down, so it relies on checkLauncherUpdate()
    // raising it before returning.
    QVERIFY(QTest::qWaitFor([&c] { return !c.launcherUpdateChecking(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.launcherUpdateStatus(), QStringLiteral("发现启动器新版本 v3.3.65"));
    QCOMPARE(c.launcherUpdateTitle(), QStringLiteral("Tarsenn 3.3.65 更新"));

    c.downloadLauncherUpdate();
    // Unpacking follows the download, so both flags must be down before the status is final.
    QVERIFY(QTest::qWaitFor([&c] { return !c.launcherUpdateDownloading() && !c.launcherUpdateExtracting(); }, TestSupport::kEventWaitMs));
    QCOMPARE(c.launcherUpdateStatus(), QStringLiteral("Tarsenn v3.3.65 已下载，等待重启安装"));
    QVERIFY(c.launcherUpdateReady());
    const QString root = LauncherControllerProbe::updatePayloadRoot(c);
    QVERIFY(root.endsWith("/payload/Tarsenn-3.3.65"));
    QFile packed(root + "/Tarsenn");
    QVERIFY(packed.open(QIODevice::ReadOnly));
    QCOMPARE(packed.readAll(), QByteArray(200000, 'T'));
    // This test never gave the source program execute permission, so the bit has to come from
    // packing or staging.
    QVERIFY(QFileInfo(packed).isExecutable());
}

QTEST_MAIN(tst_DevLauncherUpdateRoutes)
#include "tst_devlauncherupdateroutes.moc"
