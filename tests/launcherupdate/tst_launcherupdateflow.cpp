// The launcher's self-update through the controller against the fake platform
// server: the check, the download with its refusals, the staged payload, the
// cancel and the hand-off to the updater.
#include "install/launcherupdatestaging.h"
#include "platform/fakehardwareprobe.h"
#include "platform/packagedinstall.h"
#include "platform/registrystore.h"
#include "platform/sha256.h"
#include "tests/controller/controllertestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"
#include "tests/support/hostileserver.h"
#include "tests/support/testsupport.h"
#include "tests/support/zipfixturebuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kCheckPath = QStringLiteral("/wp-json/tarsenn/api/Get_FficialData");
const QString kPackagePath = QStringLiteral("/files/Tarsenn-3.4.0.zip");

QByteArray filler(qint64 size, char c)
{
    return QByteArray(size, c);
}

// A package that wraps the new launcher "Tarsenn" in a version folder.
QByteArray goodPackage(qint64 launcherSize = 70000)
{
    // The default of 70000 bytes is enough for the launcher to be accepted, while
    // refusedDownloads_data() expects one of 65535 bytes to be refused. A good package must stay
    // above that size.
    return ZipFixtureBuilder()
        .addFile("Tarsenn-3.4.0/Tarsenn", filler(launcherSize, 'L'))
        .withUnixMode(0755)
        .addFile("Tarsenn-3.4.0/lib/core.so", "new core")
        .build();
}

// Gives lower-case hex. newest() turns it to upper case, so a successful download also shows that
// the comparison of digests ignores case.
QString hexDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The same package with a launcher that does not compress, so that a
// dripped download of it arrives in many steps.
QByteArray incompressiblePackage(qint64 launcherSize = 256 * 1024)
{
    QByteArray launcher(launcherSize, Qt::Uninitialized);
    // The fixed seed gives the same bytes, and so the same digest, on each run. fillRange() works
    // in 32-bit words: 256 * 1024 bytes are exactly 65536 of them. Keep the size a multiple of
    // four so that no byte stays uninitialized.
    QRandomGenerator generator(20250701);
    generator.fillRange(reinterpret_cast<quint32 *>(launcher.data()), launcher.size() / sizeof(quint32));
    return ZipFixtureBuilder()
        .addFile("Tarsenn-3.4.0/Tarsenn", launcher)
        .withUnixMode(0755)
        .addFile("Tarsenn-3.4.0/lib/core.so", "new core")
        .build();
}

// The reply of the version history: the running version and a newer one.
ScriptedResponse history(const QJsonObject &newest, const QJsonObject &running = {{"version", "3.3.64"}},
                         const QJsonObject &extra = {})
{
    // The version list is JSON inside JSON: it is turned into text and sent as the string value of
    // ApplicationUpdateNote. The running version comes first in the list, the newer one second.
    const QJsonObject documents{{"update_documents", QJsonArray{running, newest}}};
    QJsonObject root{{"success", true},
                     {"message", "ok"},
                     {"ApplicationUpdateNote", QString::fromUtf8(QJsonDocument(documents).toJson())}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        root.insert(it.key(), it.value());
    return ScriptedResponse::json(root);
}

} // namespace

// Drives a LauncherController through its public calls and follows it by status text, flags and
// progress, while LauncherControllerProbe gives access to its inner paths. The usual sequence is
// setResponse(), makeController(), check(), downloadLauncherUpdate(), settle(). One server and one
// directory serve all tests, but each test makes its own controller.
class tst_LauncherUpdateFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void automaticCheckFollowsTheRegistryValue_data();
    void automaticCheckFollowsTheRegistryValue();
    void checkReportsTheHistory_data();
    void checkReportsTheHistory();
    void failedCheckKeepsThePreviousRecord();
    void goodPackageIsStagedAndReady();
    void refusedDownloads_data();
    void refusedDownloads();
    void packageOfExactlyOneGiBIsAccepted();
    void hostileServersEndTheDownload_data();
    void hostileServersEndTheDownload();
    void secondDownloadDoesNothing();
    void cancelWithdrawsTheStagedUpdate();
    void handOffStartsTheUpdaterAndQuits();
    void handOffRefusals_data();
    void handOffRefusals();

private:
    QUrl packageUrl() const { return m_server.url(kPackagePath); }
    // Describes the package passed in, so the digest is right only if the server then delivers
    // those same bytes. Tests for refusals change or remove members of the result.
    QJsonObject newest(const QByteArray &package) const
    {
        return {{"version", "3.4.0"},
                {"update_title", "Tarsenn 3.4.0"},
                {"update_description", "- 更稳定"},
                {"update_time", "2025-07-01 09:30:00"},
                {"download_url", packageUrl().toString()},
                {"sha256", hexDigest(package).toUpper()}};
    }
    std::unique_ptr<LauncherController> makeController();
    bool check(LauncherController &c);
    bool settle(LauncherController &c);
    QString updatesFolder() const;
    QStringList updaterFolders() const;

    FakePlatformServer m_server;
    FakeHardwareProbe m_probe;
    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    QString m_app;
    int m_quits = 0;
};

void tst_LauncherUpdateFlow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // QStandardPaths reads these variables on Linux, so updatesFolder() and the staged files end
    // up under m_dir and the user's own folders stay untouched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath("cache")));
    QVERIFY(QDir().mkpath(m_dir.filePath("tmp")));
    // The private copies of the updater are made below the temporary folder, and updaterFolders()
    // searches for them here.
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
    ControllerTest::isolateSettings(m_settings);
    RegistryStore::setDefaultFilePath(m_dir.filePath("registry.ini"));
    HardwareProbe::setInstance(&m_probe);
    QVERIFY(m_server.listen());
    const QString ca = m_dir.filePath("ca.pem");
    QVERIFY(m_server.writeCaFile(ca));
    // These two variables give the code under test the fake server's address and certificate file.
    // They must be set before a controller sends its first request.
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(ca));
    m_app = m_dir.filePath("app");
    QVERIFY(QDir().mkpath(m_app));
}

void tst_LauncherUpdateFlow::init()
{
    ControllerTest::clearSettings();
    // Checks run when a test asks for them.
    RegistryStore registry;
    // QtTest calls init() before each data row. With no value stored a controller checks by
    // itself, as automaticCheckFollowsTheRegistryValue() shows, and would add to the requests that
    // tests count.
    registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    QVERIFY(registry.sync());
    m_server.resetForTest();
    m_quits = 0;
}

// Runs after failed rows too. An override, staged files or an updater program left behind would
// change later rows; "no updater beside the launcher" depends on the program being gone.
void tst_LauncherUpdateFlow::cleanup()
{
    PackagedInstall::setOverride(std::nullopt);
    QDir(updatesFolder()).removeRecursively();
    QFile::remove(m_app + "/" + QString::fromLatin1(LauncherUpdateStaging::UpdaterProgramName));
}

std::unique_ptr<LauncherController> tst_LauncherUpdateFlow::makeController()
{
    auto c = std::make_unique<LauncherController>(nullptr, nullptr, false);
    LauncherControllerProbe::setLauncherProgram(*c, m_app + "/Tarsenn");
    // Counts the request to quit in place of ending the test process. The lambda holds this, so
    // the controller must not outlive the test object.
    LauncherControllerProbe::setQuitHandler(*c, [this] { ++m_quits; });
    return c;
}

// Runs the event loop until the controller is neither checking, downloading nor extracting, or
// until the time limit. An idle controller gives true at once, and true says nothing about
// success, so callers look at the status afterwards.
bool tst_LauncherUpdateFlow::settle(LauncherController &c)
{
    return QTest::qWaitFor([&c] {
        return !c.launcherUpdateChecking() && !c.launcherUpdateDownloading() && !c.launcherUpdateExtracting();
    }, TestSupport::kEventWaitMs);
}

bool tst_LauncherUpdateFlow::check(LauncherController &c)
{
    // The checking flag has to be set when the call returns; otherwise settle() would see an idle
    // controller and pass without a check. A failed check also gives true, and
    // failedCheckKeepsThePreviousRecord() relies on that.
    c.checkLauncherUpdate();
    return c.launcherUpdateChecking() && settle(c);
}

QString tst_LauncherUpdateFlow::updatesFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/updates";
}

QStringList tst_LauncherUpdateFlow::updaterFolders() const
{
    QStringList found;
    QDirIterator it(m_dir.filePath("tmp"), {"TarsennUpdater-*"}, QDir::Dirs, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

void tst_LauncherUpdateFlow::automaticCheckFollowsTheRegistryValue_data()
{
    QTest::addColumn<QVariant>("value"); // invalid: no value stored
    QTest::addColumn<bool>("checks");
    QTest::newRow("no value") << QVariant() << true;
    QTest::newRow("switched on") << QVariant(1u) << true;
    QTest::newRow("switched off") << QVariant(0u) << false;
}

void tst_LauncherUpdateFlow::automaticCheckFollowsTheRegistryValue()
{
    QFETCH(QVariant, value);
    QFETCH(bool, checks);
    {
        // init() has stored false, so the "no value" row has to remove the entry, not just leave
        // it alone. The value is synced and this store is gone before the controller is made.
        RegistryStore registry;
        if (value.isValid())
            registry.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, value);
        else
            registry.removeValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName);
        QVERIFY(registry.sync());
    }
    m_server.setResponse("POST", kCheckPath, history(newest(goodPackage())));
    auto c = makeController();
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("尚未检查启动器更新"));
    QSignalSpy changes(c.get(), &LauncherController::launcherUpdateChanged);

    if (!checks) {
        // That nothing is sent can only be shown by waiting. qWait() runs the event loop, so a
        // scheduled check would get its chance within 1.5 seconds.
        QTest::qWait(1500);
        QCOMPARE(m_server.requestCount(kCheckPath), 0);
        QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("尚未检查启动器更新"));
        return;
    }
    // The test never asks for a check here; the request has to come from the controller itself. A
    // count of one does not mean that the reply has been handled, hence settle() below.
    QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(kCheckPath) == 1; }, TestSupport::kEventWaitMs));
    QVERIFY(changes.count() >= 1);
    QVERIFY(settle(*c));
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("发现启动器新版本 v3.4.0"));

    const RecordedRequest request = m_server.requests(kCheckPath).first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
    QVERIFY(request.header("content-type").startsWith("application/json"));
    const QJsonObject body = request.jsonBody();
    QCOMPARE(body.keys(), QStringList{"token"});
    QVERIFY(QRegularExpression("^[A-Z]{8}$").match(body.value("token").toString()).hasMatch());
}

void tst_LauncherUpdateFlow::checkReportsTheHistory_data()
{
    QTest::addColumn<QJsonObject>("running");
    QTest::addColumn<QJsonObject>("newer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("mandatory");

    // This entry has no digest, and the check still offers the update. The missing digest matters
    // only once a download is asked for, see refusedDownloads().
    const QJsonObject newer{{"version", "3.4.0"}, {"update_title", "T"}, {"download_url", "https://x.test/T.zip"}};
    QJsonObject inactiveNewer = newer;
    // is_active is the string "0" here and the boolean false in the row of the withdrawn version;
    // both have to mean inactive.
    inactiveNewer.insert("is_active", "0");
    QTest::newRow("newer version") << QJsonObject{{"version", "3.3.64"}} << newer << "发现启动器新版本 v3.4.0" << true
                                   << false;
    QTest::newRow("running version withdrawn")
        << QJsonObject{{"version", "3.3.64"}, {"is_active", false}} << newer << "当前启动器版本已停用，必须更新至 v3.4.0"
        << true << true;
    QTest::newRow("newer version inactive") << QJsonObject{{"version", "3.3.64"}} << inactiveNewer
                                            << "Tarsenn v3.3.64 已是最新版本" << false << false;
}

void tst_LauncherUpdateFlow::checkReportsTheHistory()
{
    QFETCH(QJsonObject, running);
    QFETCH(QJsonObject, newer);
    m_server.setResponse("POST", kCheckPath, history(newer, running));
    auto c = makeController();
    QSignalSpy changes(c.get(), &LauncherController::launcherUpdateChanged);
    c->checkLauncherUpdate();
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("正在手动检查启动器更新…"));
    QVERIFY(settle(*c));
    QTEST(c->launcherUpdateStatus(), "status");
    QTEST(c->launcherUpdateAvailable(), "available");
    QTEST(c->launcherUpdateMandatory(), "mandatory");
    // Version and title are reported in all three rows, also when the newer version is inactive
    // and therefore not offered.
    QCOMPARE(c->launcherLatestVersion(), QStringLiteral("3.4.0"));
    QCOMPARE(c->launcherUpdateTitle(), QStringLiteral("T"));
    // One signal when the check starts and one with its result. A signal for each changed property
    // would fail here.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(c->launcherUpdateProgress(), 0);
}

// Runs four checks on one controller. The first succeeds, and the later ones fail in different
// ways: an HTTP status, a package address without HTTPS, a reply that reports failure. The status
// text changes each time, while the update found first is kept.
void tst_LauncherUpdateFlow::failedCheckKeepsThePreviousRecord()
{
    m_server.setResponse("POST", kCheckPath, history(newest(goodPackage())));
    auto c = makeController();
    QVERIFY(check(*c));
    QVERIFY(c->launcherUpdateAvailable());

    m_server.setResponse("POST", kCheckPath, ScriptedResponse::status(503));
    QVERIFY(check(*c));
    QVERIFY(c->launcherUpdateStatus().startsWith(QStringLiteral("启动器更新检查失败：")));
    QVERIFY(c->launcherUpdateAvailable());
    QCOMPARE(c->launcherLatestVersion(), QStringLiteral("3.4.0"));

    // A history whose newer package is offered over plain HTTP is refused whole.
    QJsonObject insecure = newest(goodPackage());
    insecure.insert("version", "3.5.0");
    insecure.insert("download_url", "http://cdn.example.test/Tarsenn.zip");
    m_server.setResponse("POST", kCheckPath, history(insecure));
    QVERIFY(check(*c));
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("启动器更新包地址无效或不是 HTTPS"));
    QCOMPARE(c->launcherLatestVersion(), QStringLiteral("3.4.0"));

    m_server.setResponse("POST", kCheckPath, ScriptedResponse::json(QJsonObject{{"success", false}}));
    QVERIFY(check(*c));
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("启动器更新接口返回失败"));
    QVERIFY(c->launcherUpdateAvailable());
}

void tst_LauncherUpdateFlow::goodPackageIsStagedAndReady()
{
    const QByteArray package = incompressiblePackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    // The launcher does not compress, so the package is a little over 262144 bytes and arrives in
    // about 17 pieces of 16384. That leaves room for progress values between 0 and 100.
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package, "application/zip").withDrip(16384, 5));
    auto c = makeController();
    QVERIFY(check(*c));

    QList<int> progress;
    connect(c.get(), &LauncherController::launcherUpdateChanged, this,
            [&] { progress.append(c->launcherUpdateProgress()); });
    c->downloadLauncherUpdate();
    QVERIFY(c->launcherUpdateDownloading());
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("正在下载 Tarsenn v3.4.0…"));
    QVERIFY(settle(*c));

    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("Tarsenn v3.4.0 已下载，等待重启安装"));
    QVERIFY(c->launcherUpdateReady());
    QCOMPARE(c->launcherUpdateProgress(), 100);
    // The dripped package reported its way there, never falling back.
    const auto partWay = [](int percent) { return percent > 0 && percent < 100; };
    const auto list = [&progress] {
        QStringList texts;
        for (int percent : std::as_const(progress))
            texts << QString::number(percent);
        return texts.join(QLatin1Char(' '));
    };
    QVERIFY2(std::any_of(progress.begin(), progress.end(), partWay), qPrintable(list()));
    // Equal neighbours are allowed, a drop is not, so unpacking after the transfer must not start
    // again from zero.
    QVERIFY2(std::is_sorted(progress.begin(), progress.end()), qPrintable(list()));
    QCOMPARE(progress.last(), 100);

    const QString staging = LauncherControllerProbe::updateStagingDirectory(*c);
    QCOMPARE(QFileInfo(staging).absolutePath(), updatesFolder());
    QVERIFY(QFileInfo(staging).fileName().startsWith("3.4.0-"));
    QVERIFY(!QFileInfo::exists(staging + "/Tarsenn.zip.part"));
    QCOMPARE(Sha256::hashFile(staging + "/Tarsenn.zip").value_or(QByteArray()).toHex(), hexDigest(package).toLatin1());
    // The payload root is the folder inside the archive that holds the launcher, not the payload
    // folder itself. The hand-off passes this path on as --source.
    QCOMPARE(LauncherControllerProbe::updatePayloadRoot(*c), staging + "/payload/Tarsenn-3.4.0");
    QCOMPARE(QFileInfo(staging + "/payload/Tarsenn-3.4.0/lib/core.so").size(), qint64(8));

    const RecordedRequest get = m_server.requests(kPackagePath).value(0);
    QCOMPARE(get.header("accept"), QByteArray("application/zip"));
    QCOMPARE(get.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
    // The package address is taken from a server reply, so credentials must not go along with the
    // request.
    QVERIFY(!get.hasHeader("authorization"));

    // A new check clears "ready" but leaves the staged files for a later cancel.
    QVERIFY(check(*c));
    QVERIFY(!c->launcherUpdateReady());
    QVERIFY(QFileInfo::exists(staging + "/Tarsenn.zip"));
}

// Each row spoils one thing and keeps the rest valid, so the message can be traced to that cause.
// A length of -1 leaves the announced length alone, and fetched says whether the package may be
// requested at all.
void tst_LauncherUpdateFlow::refusedDownloads_data()
{
    QTest::addColumn<QString>("digest"); // "good", "none", "wrong", "fallback"
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("declaredLength");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fetched");

    const QByteArray good = goodPackage();
    const QString mismatch = QStringLiteral("更新包不属于当前 Tarsenn 启动程序");
    QTest::newRow("no digest in the history") << "none" << good << 200 << qint64(-1)
                                              << "启动器更新缺少有效的 SHA-256 校验值，已拒绝下载" << false;
    QTest::newRow("fallback address carries no digest") << "fallback" << good << 200 << qint64(-1)
                                                        << "启动器更新缺少有效的 SHA-256 校验值，已拒绝下载" << false;
    QTest::newRow("wrong digest") << "wrong" << good << 200 << qint64(-1) << "启动器更新包 SHA-256 校验失败" << true;
    // The digest belongs to these very bytes, so the checksum passes and the refusal has to come
    // from the look at the archive.
    QTest::newRow("not a ZIP") << "good" << QByteArray("MZ this is a program, not an archive") << 200 << qint64(-1)
                               << "下载内容不是有效的 ZIP 更新包" << true;
    QTest::newRow("server error") << "good" << good << 404 << qint64(-1) << "启动器更新下载失败：" << true;
    // 1 GiB is 1073741824 bytes. The body is the small good package, so the refusal has to come
    // from the announced length. packageOfExactlyOneGiBIsAccepted() covers the other side of the
    // limit.
    QTest::newRow("announced one byte over 1 GiB")
        << "good" << good << 200 << qint64(1073741825) << "启动器更新下载失败：更新包超过 1 GiB 上限" << true;
    QTest::newRow("no launcher in the package")
        << "good" << ZipFixtureBuilder().addFile("Tarsenn-3.4.0/Other", filler(70000, 'x')).build() << 200
        << qint64(-1) << mismatch << true;
    QTest::newRow("launcher in two folders")
        << "good"
        << ZipFixtureBuilder()
               .addFile("a/Tarsenn", filler(70000, 'a'))
               .addFile("b/Tarsenn", filler(70000, 'b'))
               .build()
        << 200 << qint64(-1) << mismatch << true;
    QTest::newRow("launcher of 65535 bytes") << "good" << goodPackage(65535) << 200 << qint64(-1) << mismatch << true;
    // The launcher itself is acceptable here, but the second entry points outside the payload
    // folder. One such entry refuses the whole package.
    QTest::newRow("unsafe entry")
        << "good" << ZipFixtureBuilder().addFile("Tarsenn", filler(70000, 'L')).addFile("../evil", "x").build() << 200
        << qint64(-1) << "启动器更新包解压失败：压缩包包含不安全路径：../evil" << true;
}

void tst_LauncherUpdateFlow::refusedDownloads()
{
    QFETCH(QString, digest);
    QFETCH(QByteArray, package);
    QFETCH(int, status);
    QFETCH(qint64, declaredLength);
    QFETCH(QString, message);
    QFETCH(bool, fetched);

    QJsonObject entry = newest(package);
    QJsonObject extra;
    if (digest == "none") {
        entry.remove("sha256");
    } else if (digest == "wrong") {
        entry.insert("sha256", hexDigest(package + "tampered"));
    } else if (digest == "fallback") {
        // With its own address gone, the update falls back to the top-level Download member. No
        // digest comes with that address, so the row expects a refusal before any request.
        entry.remove("sha256");
        entry.remove("download_url");
        extra.insert("Download", m_server.originText());
    }
    m_server.setResponse("POST", kCheckPath, history(entry, {{"version", "3.3.64"}}, extra));
    ScriptedResponse response = ScriptedResponse::bytes(package, "application/zip", status);
    if (declaredLength >= 0)
        response.withDeclaredLength(declaredLength);
    m_server.setResponse("GET", kPackagePath, response);
    // The fallback path is served too, so a download that must not happen would get a reply and be
    // counted below.
    m_server.setResponse("GET", "/tarsenn/UpdateTarsenn/Tarsenn.zip", response);

    auto c = makeController();
    QVERIFY(check(*c));
    QVERIFY(c->launcherUpdateAvailable());
    c->downloadLauncherUpdate();
    QVERIFY(settle(*c));

    QVERIFY2(c->launcherUpdateStatus().startsWith(message), qPrintable(c->launcherUpdateStatus()));
    QVERIFY(!c->launcherUpdateReady());
    QCOMPARE(c->launcherUpdateProgress(), 0);
    QCOMPARE(m_server.requestCount(kPackagePath) + m_server.requestCount("/tarsenn/UpdateTarsenn/Tarsenn.zip"),
             fetched ? 1 : 0);
    // No partial download is left behind; a staged package stays only after a
    // complete, verified download.
    QDirIterator it(updatesFolder(), {"Tarsenn.zip.part"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    QCOMPARE(LauncherControllerProbe::updatePayloadRoot(*c), QString());
}

// Counterpart of the row that announces one byte more: exactly 1073741824 bytes must be let
// through. The served body is only 65536 bytes and does not match the digest, which does not
// matter because the test cancels during the transfer.
void tst_LauncherUpdateFlow::packageOfExactlyOneGiBIsAccepted()
{
    const QByteArray package = goodPackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    // A piece a second: the transfer is still running when the test looks.
    m_server.setResponse("GET", kPackagePath,
                         ScriptedResponse::bytes(filler(65536, 'z'), "application/zip")
                             .withDeclaredLength(1073741824)
                             .withDrip(4096, 1000));
    auto c = makeController();
    QVERIFY(check(*c));
    c->downloadLauncherUpdate();
    // Pieces of 4096 bytes give whole kilobytes, "4.0 KB / 1.0 GB" after the first, so the pattern
    // can fix the zero after the point. Even all 65536 bytes are far below one percent of the
    // total, hence the progress of 0 below.
    const QRegularExpression progress(QStringLiteral("^正在下载启动器更新：\\d+\\.0 KB / 1\\.0 GB$"));
    QVERIFY2(QTest::qWaitFor([&] { return progress.match(c->launcherUpdateStatus()).hasMatch(); }, TestSupport::kEventWaitMs),
             qPrintable(c->launcherUpdateStatus()));
    QVERIFY(c->launcherUpdateDownloading());
    QCOMPARE(c->launcherUpdateProgress(), 0);

    c->cancelLauncherUpdate();
    QVERIFY(settle(*c));
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("启动器更新下载已取消"));
    QVERIFY(!QFileInfo::exists(LauncherControllerProbe::updateStagingDirectory(*c) + "/Tarsenn.zip.part"));
}

void tst_LauncherUpdateFlow::hostileServersEndTheDownload_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("status");

    // The good package packs down to a few hundred bytes; what a slow server
    // sends only has to outlast the guard.
    const QByteArray slow(64 * 1024, 'j');
    const QString failed = QStringLiteral("启动器更新下载失败：");
    QTest::newRow("drip") << HostileServer::drip(slow) << failed + HostileServer::kTooSlowText;
    QTest::newRow("stall") << HostileServer::stall(slow) << failed + HostileServer::kTooSlowText;
    QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(slow)
                                              << failed + HostileServer::kDeadlineText;
    // The server reports success, so the HTTP status gives no hint. The page is taken for the
    // package until its digest fails to match.
    QTest::newRow("error page with 200") << ScriptedResponse::htmlErrorPage()
                                         << QStringLiteral("启动器更新包 SHA-256 校验失败");
    QTest::newRow("redirect to plain http")
        << ScriptedResponse::redirect("http://127.0.0.1:9/Tarsenn.zip") << failed;
    QTest::newRow("endless, announced as too large")
        << ScriptedResponse::bytes(slow).withRepeatedBody(-1).withDeclaredLength(1073741825)
        << failed + QStringLiteral("更新包超过 1 GiB 上限");
}

void tst_LauncherUpdateFlow::hostileServersEndTheDownload()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, status);
    const QByteArray package = goodPackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    m_server.setResponse("GET", kPackagePath, response);
    auto c = makeController();
    QVERIFY(check(*c));

    // Declared after the check and before the download, so it covers the transfer up to the end of
    // the row. The argument is derived from the expected status text, so the two have to agree.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(status));
    c->downloadLauncherUpdate();
    QVERIFY(c->launcherUpdateDownloading());
    QVERIFY(settle(*c));
    QVERIFY2(c->launcherUpdateStatus().startsWith(status), qPrintable(c->launcherUpdateStatus()));
    QVERIFY(!c->launcherUpdateReady());
    QCOMPARE(c->launcherUpdateProgress(), 0);
    QDirIterator it(updatesFolder(), {"Tarsenn.zip*"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
}

void tst_LauncherUpdateFlow::secondDownloadDoesNothing()
{
    const QByteArray package = goodPackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    // The delay holds the reply back, so the second download and the check below meet a transfer
    // that is still running.
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package, "application/zip").withDelay(300));
    auto c = makeController();
    QVERIFY(check(*c));
    c->downloadLauncherUpdate();
    const QString staging = LauncherControllerProbe::updateStagingDirectory(*c);
    c->downloadLauncherUpdate();
    c->checkLauncherUpdate();
    QVERIFY(!c->launcherUpdateChecking());
    QCOMPARE(LauncherControllerProbe::updateStagingDirectory(*c), staging);
    QVERIFY(settle(*c));
    QVERIFY(c->launcherUpdateReady());
    QCOMPARE(m_server.requestCount(kPackagePath), 1);
    QCOMPARE(m_server.requestCount(kCheckPath), 1);
}

// Cancels after the download has finished, where packageOfExactlyOneGiBIsAccepted() cancels during
// it; the two status texts differ. The whole staging folder has to go, but the update stays on
// offer.
void tst_LauncherUpdateFlow::cancelWithdrawsTheStagedUpdate()
{
    const QByteArray package = goodPackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package, "application/zip"));
    auto c = makeController();
    QVERIFY(check(*c));
    c->downloadLauncherUpdate();
    QVERIFY(settle(*c));
    QVERIFY(c->launcherUpdateReady());
    const QString staging = LauncherControllerProbe::updateStagingDirectory(*c);

    c->cancelLauncherUpdate();
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("启动器更新已取消"));
    QVERIFY(!c->launcherUpdateReady());
    QVERIFY(!QFileInfo::exists(staging));
    QVERIFY(c->launcherUpdateAvailable());
    // Nothing staged any more: installing does nothing.
    c->installLauncherUpdate();
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("启动器更新已取消"));
}

// Lets a fake updater write down how it was started. The program must lie beside the launcher and
// the record variable must be set before the install call, since a child process takes over the
// environment when it starts.
void tst_LauncherUpdateFlow::handOffStartsTheUpdaterAndQuits()
{
    QString error;
    const QString updater = m_app + "/" + QString::fromLatin1(LauncherUpdateStaging::UpdaterProgramName);
    QVERIFY2(TestSupport::installProgramCopy(TestSupport::fakeUpdaterPath(), updater, &error), qPrintable(error));
    const QString record = m_dir.filePath("updater-record.json");
    // An old record would satisfy the wait below before the new process has written anything.
    QFile::remove(record);
    qputenv("TARSENN_FAKE_UPDATER_RECORD", QFile::encodeName(record));

    const QByteArray package = goodPackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package, "application/zip"));
    auto c = makeController();
    QVERIFY(check(*c));
    c->downloadLauncherUpdate();
    QVERIFY(settle(*c));
    QVERIFY(c->launcherUpdateReady());
    const QString staging = LauncherControllerProbe::updateStagingDirectory(*c);

    c->installLauncherUpdate();
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("正在退出并安装 Tarsenn 更新…"));
    // The quit comes later, from the event loop, not inside the install call. In between, the test
    // can show that further calls are ignored.
    QCOMPARE(m_quits, 0);
    // Until the launcher is gone, nothing may start a second updater or take
    // the staged files away from the first.
    c->installLauncherUpdate();
    c->cancelLauncherUpdate();
    // Counts all updater folders under tmp, so no test declared earlier may leave one behind.
    QCOMPARE(updaterFolders().size(), 1);
    QVERIFY(QFileInfo::exists(staging + "/Tarsenn.zip"));
    QCOMPARE(c->launcherUpdateStatus(), QStringLiteral("正在退出并安装 Tarsenn 更新…"));
    QVERIFY(QTest::qWaitFor([this] { return m_quits == 1; }, TestSupport::kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, TestSupport::kEventWaitMs));

    const QJsonObject started = TestSupport::readJsonObjectFile(record);
    // The whole list is compared, so the order counts too. The process number is that of the test
    // itself, which takes the launcher's place; --source names the payload root and --cleanup the
    // staging folder around it.
    QCOMPARE(started.value("arguments").toArray().toVariantList(),
             QVariantList({"--wait-pid", QString::number(QCoreApplication::applicationPid()), "--source",
                           staging + "/payload/Tarsenn-3.4.0", "--target", m_app, "--restart", m_app + "/Tarsenn",
                           "--cleanup", staging}));
    // The copy that ran lives in a private folder of its own, and it is the
    // updater from beside the launcher.
    const QString copy = started.value("program").toString();
    const QString folder = QFileInfo(copy).absolutePath();
    QCOMPARE(started.value("workingDirectory").toString(), folder);
    QVERIFY(folder != m_app);
    QVERIFY(QFileInfo(folder).fileName().startsWith("TarsennUpdater-"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask drops the file type bits, so only permissions are compared: the owner has all
    // rights, group and others have none.
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(Sha256::hashFile(copy), Sha256::hashFile(updater));
    qunsetenv("TARSENN_FAKE_UPDATER_RECORD");
}

void tst_LauncherUpdateFlow::handOffRefusals_data()
{
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<bool>("updaterPresent");
    QTest::addColumn<QString>("status");
    QTest::newRow("no updater beside the launcher") << false << false << "缺少 TarsennUpdater.exe，无法安装更新";
    // The updater is present in this row, so its absence cannot be the cause; only the packaged
    // state can stop the install.
    QTest::newRow("packaged install") << true << true << "当前为 MSIX 安装版本，请安装新的 MSIX 安装包完成更新";
}

void tst_LauncherUpdateFlow::handOffRefusals()
{
    QFETCH(bool, packaged);
    QFETCH(bool, updaterPresent);
    if (updaterPresent) {
        QVERIFY(TestSupport::installProgramCopy(
            TestSupport::fakeUpdaterPath(), m_app + "/" + QString::fromLatin1(LauncherUpdateStaging::UpdaterProgramName)));
    }
    const QByteArray package = goodPackage();
    m_server.setResponse("POST", kCheckPath, history(newest(package)));
    m_server.setResponse("GET", kPackagePath, ScriptedResponse::bytes(package, "application/zip"));
    auto c = makeController();
    QVERIFY(check(*c));
    c->downloadLauncherUpdate();
    QVERIFY(settle(*c));
    QVERIFY(c->launcherUpdateReady());

    // The hand-off test may have left its folder under tmp, and cleanup() does not look there.
    // Comparing before and after avoids relying on an empty start.
    const QStringList foldersBefore = updaterFolders();
    PackagedInstall::setOverride(packaged);
    c->installLauncherUpdate();
    QTEST(c->launcherUpdateStatus(), "status");
    // A quit would come from the event loop, so it gets 300 ms to show up before the count is
    // taken as zero.
    QTest::qWait(300);
    QCOMPARE(m_quits, 0);
    QCOMPARE(updaterFolders(), foldersBefore);
    QVERIFY(c->launcherUpdateReady());
}

// The test slots run in the order in which the class declares them, after initTestCase().
QTEST_MAIN(tst_LauncherUpdateFlow)
#include "tst_launcherupdateflow.moc"
