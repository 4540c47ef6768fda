// Creator publishing: the source package build of the open workspace (its
// gates, the summary and a package the package check accepts) and the
// build-session upload against the fake platform server: parts in order with
// their digests, finalize, the refusals before sending, the failures of each
// step and a sign-out while a part is in flight.
#include "../controller/controllertestsupport.h"
#include "controller/utilities.h"
#include "creator/creatorfiles.h"
#include "creator/creatorprojectcreation.h"
#include "creator/creatorprojectfiles.h"
#include "creator/modcreatorservice.h"
#include "creatorcontroltestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/fakeplatformserver.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

// Drives a real LauncherController over HTTPS-style requests to one scripted server and judges it
// by its status texts, its flags and the requests the server recorded. Tests with a finished
// package start from prepareBuilt(), which runs prepare() and then a build; they script the
// replies before submitting, then spin the event loop until workshopBusy() drops. The server and
// the temporary folder are shared by the whole run, and init() resets the server and moves the
// data folder before each row. ScriptedResponse is declared a metatype here so that
// sessionRefusals() can carry whole replies in a data column.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kCreatorId = QStringLiteral("3f2c1b7a-9d4e-4c1b-8a2f-0123456789ab");
// Parts go to this path plus "/<session id>/parts/<index>" and the closing call to "/<session
// id>/finalize". The bare path is matched exactly in request counts, so it counts session openings
// alone.
const QString kSessionsPath = QStringLiteral("/wp-json/calder/v1/mod-build-sessions");
const QString kStatusPath = QStringLiteral("/wp-json/calder/v1/mods/creator/status");

// Wraps data the way the platform replies. Code 0 means success; another code carries a fixed
// refusal text, which the tests expect to find unchanged in the controller's status.
ScriptedResponse envelope(const QJsonObject &data, int code = 0)
{
    return ScriptedResponse::json(QJsonObject{{"code", code}, {"message", code == 0 ? "ok" : "平台拒绝了请求"}, {"data", data}});
}

// A successful reply to opening a session. The package fits when partSize times maxParts covers
// its size, so callers derive partSize from the package they have just built.
ScriptedResponse sessionReply(qint64 partSize, int maxParts, const QString &sessionId = QStringLiteral("bs-9"),
                              const QString &uploadToken = QStringLiteral("up-tok"))
{
    return envelope(QJsonObject{{"buildSessionId", sessionId}, {"uploadToken", uploadToken}, {"partSizeBytes", partSize},
                                {"maxParts", maxParts}});
}

} // namespace

class tst_CreatorPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void buildGates_data();
    void buildGates();
    void buildProducesACheckedPackage();
    void failedBuildClearsThePackage();

    void uploadsPartsInOrderAndFinalizes();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void sessionRefusals_data();
    void sessionRefusals();
    void partSizeIsCappedByThePackage_data();
    void partSizeIsCappedByThePackage();
    void failedPartAbandonsTheSessionAndKeepsThePackage();
    void failedFinalize();
    void signOutWhileAPartIsInFlight();
    void secondSubmissionAcrossARefreshIsIgnored();

private:
    // A signed-in approved creator with an open workspace holding a model.
    void prepare(LauncherController &controller);
    // The model changes on disk after its preview: the next gate forgets it.
    static void dropModel(LauncherController &controller)
    {
        // Writes over the same file that was previewed, so the path stays valid and only the
        // content differs from what was checked.
        QFile model(controller.creatorWorkspacePath() + "/models/device.glb");
        QVERIFY(model.open(QIODevice::WriteOnly | QIODevice::Truncate));
        model.write(CreatorControlFixtures::breakerModel(3));
        model.close();
        // This build is the gate that notices the change. It has to run here, because
        // creatorModelReady() is expected to turn false through it and not through the write
        // itself.
        controller.buildCreatorSourcePackage();
        QVERIFY(!controller.creatorModelReady());
    }
    void prepareBuilt(LauncherController &controller);
    bool waitIdle(LauncherController &controller)
    {
        // qWaitFor runs the event loop, without which no network reply would be handled. It
        // returns false on timeout, so callers wrap the result in QVERIFY.
        return QTest::qWaitFor([&] { return !controller.workshopBusy(); }, TestSupport::kEventWaitMs);
    }

    // Holds the isolated settings, the CA file, the per-row data folders and the imported models;
    // it is removed with the test object.
    QTemporaryDir m_folder;
    FakePlatformServer m_server;
};

void tst_CreatorPublish::initTestCase()
{
    QVERIFY(m_folder.isValid());
    ControllerTest::isolateSettings(m_folder);
    // The server has to be listening before its origin is published below, and the CA file has to
    // exist before the variable names it. Both variables are set before the first controller is
    // constructed.
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    const QString caFile = m_folder.filePath(QStringLiteral("platform-ca.pem"));
    QVERIFY(m_server.writeCaFile(caFile));
    qputenv("TARSENN_PLATFORM_ORIGIN", m_server.originText().toUtf8());
    qputenv("TARSENN_PLATFORM_CA", QFile::encodeName(caFile));
}

// Qt Test calls this before each test function and, for data-driven ones, before each row.
void tst_CreatorPublish::init()
{
    // The counter outlives the single call, so rows get data-1, data-2 and so on. A workspace or
    // package left by one row is therefore not found by the next, although they use the same mod
    // id.
    static int round = 0;
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data-%1").arg(++round))));
    m_server.resetForTest();
    // The catch-all must be set after the reset. It gives requests that a test does not care about
    // an empty JSON object, while the specific paths are scripted later by each test.
    m_server.setPrefixResponse({}, QStringLiteral("/"), ScriptedResponse::json(QJsonObject{}));
}

// The order matters: signing in and the creator grant come before the workspace, and the workspace
// before the model that is imported into it. The mod id com.abcd.lamp lies in the namespace
// granted as "abcd".
void tst_CreatorPublish::prepare(LauncherController &controller)
{
    CreatorControlProbe::signIn(controller, "42", "tok-1");
    CreatorControlProbe::grantCreator(controller, kCreatorId, "abcd");
    QVERIFY(controller.createCreatorWorkspace("com.abcd.lamp", "路灯断路器", "说明", "1.0.0", "CircuitBreaker",
                                              "CircuitBreaker"));
    CreatorControlFixtures::importPreviewedModel(controller, m_folder.filePath(QStringLiteral("models")));
}

void tst_CreatorPublish::prepareBuilt(LauncherController &controller)
{
    prepare(controller);
    controller.buildCreatorSourcePackage();
    // After a failed build the summary holds the error text, which makes it the useful message
    // when this check fails.
    QVERIFY2(controller.creatorPackageReady(), qPrintable(controller.creatorPackageSummary()));
}

void tst_CreatorPublish::buildGates_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::newRow("import running") << "import" << "请等待模型导入完成后再生成发布内容";
    QTest::newRow("no checked model") << "nomodel" << "请先创建项目并导入通过检查的 3D 模型";
    // Lost access gives the same text as a missing model, so the status alone does not tell these
    // two rows apart.
    QTest::newRow("no creator access") << "denied" << "请先创建项目并导入通过检查的 3D 模型";
}

void tst_CreatorPublish::buildGates()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    // Read before the state is changed, so that the import row can show that a refused build
    // leaves the earlier path alone.
    const QString packagePath = controller.creatorPackagePath();
    if (state == "import")
        CreatorControlProbe::setImportBusy(controller, true);
    else if (state == "nomodel")
        dropModel(controller);
    else
        CreatorControlProbe::endSession(controller);
    // Created only after the state is set up: dropModel() runs a build of its own, whose signals
    // must not enter the count. The refused build below then accounts for exactly one change.
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);
    controller.buildCreatorSourcePackage();
    QCOMPARE(controller.creatorStudioStatus(), status);
    QCOMPARE(changed.count(), 1);
    if (state == "import") {
        // A package built before stays ready.
        QVERIFY(controller.creatorPackageReady());
        QCOMPARE(controller.creatorPackagePath(), packagePath);
    }

    // With the local test running nothing at all happens.
    CreatorControlProbe::setLocalTestBusy(controller, true);
    // The count staying at 1 shows that this refusal is silent, unlike the gates above. In the
    // import row the import flag is still set, so the silence also shows that the local test is
    // checked before the import.
    controller.buildCreatorSourcePackage();
    QCOMPARE(changed.count(), 1);
}

void tst_CreatorPublish::buildProducesACheckedPackage()
{
    LauncherController controller(nullptr, nullptr, false);
    prepare(controller);
    QSignalSpy changed(&controller, &LauncherController::workshopChanged);
    controller.buildCreatorSourcePackage();
    // The build is synchronous: one signal has been sent and all results are readable on return,
    // with no waiting.
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.creatorPackageReady());
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("发布内容已生成，可以进行本地测试或提交平台审核"));
    const QString path = controller.creatorPackagePath();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("com.abcd.lamp-1.0.0.kstfmodsrc"));
    // Inspects the written file independently of the controller's own flags, against the namespace
    // prefix that the mod id must start with.
    const CreatorPackageInspection check = ModCreatorService::inspectSourcePackage(path, "com.abcd.");
    QVERIFY2(check.valid, qPrintable(check.error));
    // The summary is made of the display name, the version and the size of the file on disk, so
    // the expected text is computed from the actual package.
    QCOMPARE(controller.creatorPackageSummary(),
             QStringLiteral("路灯断路器 · 1.0.0 · %1 · 发布内容已就绪").arg(formatByteSize(QFileInfo(path).size())));
}

void tst_CreatorPublish::failedBuildClearsThePackage()
{
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    // The package's place turns into a folder after a good build.
    const QString target = controller.creatorPackagePath();
    QVERIFY(QFile::remove(target));
    // A folder with the package's exact name stops the build from putting a file there, while
    // every gate before the write still passes.
    QVERIFY(QDir().mkpath(target));
    controller.buildCreatorSourcePackage();
    QVERIFY(!controller.creatorPackageReady());
    // The path of the earlier good build must not survive the failure, or the controller would
    // point at something that is no longer a package.
    QVERIFY(controller.creatorPackagePath().isEmpty());
    QVERIFY(!controller.creatorPackageSummary().isEmpty());
    // The failure text is shown in two places, the summary and the studio status, and both must
    // agree.
    QCOMPARE(controller.creatorStudioStatus(), controller.creatorPackageSummary());
}

void tst_CreatorPublish::uploadsPartsInOrderAndFinalizes()
{
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    QFile package(controller.creatorPackagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    const QByteArray bytes = package.readAll();
    // Rounds up so that three parts always cover the package. With 1000 bytes this is 1002 / 3 =
    // 334, giving parts of 334, 334 and 332; rounding down to 333 would leave one byte for a
    // fourth part.
    const qint64 partSize = (bytes.size() + 2) / 3; // three parts

    m_server.setResponse("POST", kSessionsPath, sessionReply(partSize, 8));
    m_server.setPrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", envelope({}));
    m_server.setResponse("POST", kSessionsPath + "/bs-9/finalize", envelope(QJsonObject{{"releaseId", "r-17"}}));
    QStringList statuses;
    QList<int> progress;
    // Connected before submitting so that the first change is caught too. Repeated status texts
    // are collapsed, while each progress value is kept.
    connect(&controller, &LauncherController::workshopChanged, this, [&] {
        if (statuses.isEmpty() || statuses.last() != controller.workshopStatus())
            statuses.append(controller.workshopStatus());
        progress.append(controller.workshopProgress());
    });
    controller.submitCreatorSourcePackage();
    // The busy flag is set before the submit call returns. Otherwise waitIdle() could succeed at
    // once, before the upload has begun.
    QVERIFY(controller.workshopBusy());
    QVERIFY(waitIdle(controller));

    QCOMPARE(controller.workshopStatus(), QStringLiteral("审核版本 r-17 已创建，等待平台审核"));
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("审核版本 r-17 已创建，等待平台审核"));
    QCOMPARE(controller.workshopProgress(), 100);
    // A successful submission withdraws the ready flag but keeps the path.
    QVERIFY(!controller.creatorPackageReady());
    QVERIFY(!controller.creatorPackagePath().isEmpty());
    // The number after the slash is the session's maxParts, here 8, and not the three parts that
    // are really sent.
    QVERIFY(statuses.contains(QStringLiteral("正在上传发布内容 1/8…")));
    QVERIFY(statuses.contains(QStringLiteral("正在上传发布内容 3/8…")));
    // Progress after the first part. Sent bytes are scaled to 95, and 100 is reached only once
    // finalize has succeeded. With 1000 bytes and parts of 334 this is 334 * 95 / 1000 = 31 in
    // whole numbers.
    QVERIFY(progress.contains(int(partSize * 95 / bytes.size())));

    const RecordedRequest open = m_server.requests(kSessionsPath).first();
    const QJsonObject openBody = open.jsonBody();
    QCOMPARE(openBody.value("modId").toString(), QStringLiteral("com.abcd.lamp"));
    QCOMPARE(openBody.value("modVersion").toString(), QStringLiteral("1.0.0"));
    QCOMPARE(openBody.value("sourceBytes").toInteger(), bytes.size());
    QCOMPARE(openBody.value("sourceSha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(open.header("idempotency-key").size(), 36);
    QCOMPARE(open.query.queryItemValue("launcherUserId"), QStringLiteral("42"));

    QJsonArray digests;
    QByteArray joined;
    // Reads the parts by index, one request for each. The digests are compared with the bodies
    // that arrived, and the joined bodies with the file, so a gap, an overlap or a swapped part
    // would show.
    for (int i = 0; i < 3; ++i) {
        const QList<RecordedRequest> parts = m_server.requests(kSessionsPath + QStringLiteral("/bs-9/parts/%1").arg(i));
        QCOMPARE(parts.size(), 1);
        const RecordedRequest &part = parts.first();
        QCOMPARE(part.header("x-mod-upload-token"), QByteArray("up-tok"));
        QCOMPARE(part.header("content-sha256"), QCryptographicHash::hash(part.body, QCryptographicHash::Sha256).toHex());
        digests.append(QString::fromLatin1(part.header("content-sha256")));
        joined += part.body;
    }
    QCOMPARE(joined, bytes);
    const RecordedRequest finalize = m_server.requests(kSessionsPath + "/bs-9/finalize").first();
    // Finalize must list the digests in part order, since the array is compared element by element
    // with the one collected above.
    QCOMPARE(finalize.jsonBody().value("partSha256").toArray(), digests);
    // Finalize uses the session id as its key, so the key is tied to the session, unlike the one
    // used for opening.
    QCOMPARE(finalize.header("idempotency-key"), QByteArray("bs-9"));
}

void tst_CreatorPublish::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    // True where the refusal itself starts a new check of the creator's access.
    QTest::addColumn<bool>("statusRequested");
    QTest::newRow("status 301 s old") << "old" << "正式发布前需要重新在线验证创作者资格，请验证完成后再次提交" << true;
    // The limit is inclusive: an age of 300 s is still accepted and goes on to open a session,
    // while 301 s is refused.
    QTest::newRow("status 300 s old") << "edge" << "正在准备上传发布内容…" << false;
    QTest::newRow("check running") << "checking" << "正在重新验证创作者资格，正式发布已暂停" << false;
    QTest::newRow("no upload right") << "noright" << "平台当前未授予正式发布权限" << false;
    QTest::newRow("no package") << "nopackage" << "请先生成并通过检查的发布内容" << false;
    QTest::newRow("package of another namespace") << "foreign" << "发布内容检查失败，请重新生成后重试" << false;
}

void tst_CreatorPublish::refusedBeforeSending()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(bool, statusRequested);

    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    // Only the edge row gets as far as this reply, and the 503 ends its upload quickly. For the
    // other rows a request here would be a failure.
    m_server.setResponse("POST", kSessionsPath, ScriptedResponse::status(503));
    if (state == "old")
        CreatorControlProbe::setStatusCheckedAt(controller, QDateTime::currentDateTimeUtc().addSecs(-301));
    else if (state == "edge")
        CreatorControlProbe::setStatusCheckedAt(controller, QDateTime::currentDateTimeUtc().addSecs(-300));
    else if (state == "checking")
        CreatorControlProbe::setAccessChecking(controller, true);
    else if (state == "noright")
        CreatorControlProbe::setWorkshopCanUpload(controller, false);
    else if (state == "nopackage")
        CreatorControlProbe::setPackage(controller, QString());
    else if (state == "foreign")
        CreatorControlProbe::setModIdPrefix(controller, "com.wxyz.");

    // Records the status at each change, because in the stale row the expected text is replaced
    // before submit returns and could not be read afterwards.
    QStringList studioStatuses;
    connect(&controller, &LauncherController::workshopChanged, this,
            [&] { studioStatuses.append(controller.creatorStudioStatus()); });
    controller.submitCreatorSourcePackage();
    if (state == "edge") {
        QCOMPARE(controller.workshopStatus(), status);
        // Lets the started request finish before the controller goes out of scope. What the 503
        // leads to is not examined here.
        QVERIFY(waitIdle(controller));
        return;
    }
    // A stale status is re-checked at once, whose own status line follows.
    QVERIFY2(studioStatuses.contains(status), qPrintable(studioStatuses.join('|')));
    if (!statusRequested)
        QCOMPARE(controller.creatorStudioStatus(), status);
    QVERIFY(!controller.workshopBusy());
    QCOMPARE(m_server.requestCount(kSessionsPath), 0);
    // No event loop has run since submitting, so a re-check started by the stale row is still
    // under way. In the checking row the flag is the one set above.
    QCOMPARE(controller.creatorAccessChecking(), statusRequested || state == "checking");
    if (state == "foreign") {
        QVERIFY(!controller.creatorPackageReady());
        // A package that fails the check at submission is withdrawn, and the reason takes the
        // place of its summary.
        QCOMPARE(controller.creatorPackageSummary(), status);
    }
}

void tst_CreatorPublish::sessionRefusals_data()
{
    QTest::addColumn<ScriptedResponse>("reply");
    QTest::addColumn<QString>("status");
    // One part of 4 bytes cannot hold the package, so the session is refused before a part is
    // sent.
    QTest::newRow("more parts than allowed") << sessionReply(4, 1) << "平台上传准备失败，请稍后重试";
    QTest::newRow("no upload token")
        << envelope(QJsonObject{{"buildSessionId", "bs-9"}, {"partSizeBytes", 1 << 20}, {"maxParts", 4}})
        << "平台上传准备失败，请稍后重试";
    QTest::newRow("no code") << ScriptedResponse::json(QJsonObject{{"data", QJsonObject{{"buildSessionId", "bs-9"}}}})
                             << "平台上传准备失败，请稍后重试";
    // Both go into request headers: only printable ASCII of bounded length.
    const QString unprepared = QStringLiteral("平台上传准备失败，请稍后重试");
    QTest::newRow("line break in the upload token") << sessionReply(1 << 20, 4, "bs-9", "up\r\nX-Evil: 1") << unprepared;
    QTest::newRow("blank in the upload token") << sessionReply(1 << 20, 4, "bs-9", "up tok") << unprepared;
    QTest::newRow("non-ASCII upload token") << sessionReply(1 << 20, 4, "bs-9", "令牌") << unprepared;
    QTest::newRow("upload token of 513") << sessionReply(1 << 20, 4, "bs-9", QString(513, 'a')) << unprepared;
    QTest::newRow("line break in the session id") << sessionReply(1 << 20, 4, "bs-9\nX-Evil: 1") << unprepared;
    QTest::newRow("session id of 513") << sessionReply(1 << 20, 4, QString(513, 'b')) << unprepared;
    // A platform message is shown as it came; the technical English one in the next row is
    // replaced by the launcher's own text.
    QTest::newRow("platform message") << envelope({}, 3) << "平台拒绝了请求";
    QTest::newRow("technical message")
        << ScriptedResponse::json(QJsonObject{{"code", 5}, {"message", "Manifest schema mismatch"}})
        << "发布内容检查失败，请重新生成后重试";
}

void tst_CreatorPublish::sessionRefusals()
{
    QFETCH(ScriptedResponse, reply);
    QFETCH(QString, status);
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    m_server.setResponse("POST", kSessionsPath, reply);
    controller.submitCreatorSourcePackage();
    QVERIFY(waitIdle(controller));
    QCOMPARE(controller.creatorStudioStatus(), status);
    QCOMPARE(controller.workshopStatus(), status);
    // A refused session resets the progress and leaves the package ready, so the creator can
    // submit again without building. The path test below ends in a slash so that the opening
    // request itself does not match.
    QCOMPARE(controller.workshopProgress(), 0);
    QVERIFY(controller.creatorPackageReady());
    // Nothing was sent under the session.
    for (const RecordedRequest &request : m_server.requests())
        QVERIFY2(!request.path.startsWith(kSessionsPath + "/"), qPrintable(request.path));
}

void tst_CreatorPublish::partSizeIsCappedByThePackage_data()
{
    // The columns are raw JSON values, which lets a row send fractions, strings and huge numbers
    // that sessionReply() with its integer parameters could not express.
    QTest::addColumn<QJsonValue>("partSize");
    QTest::addColumn<QJsonValue>("maxParts");
    QTest::addColumn<bool>("accepted");
    // The part read is what the package holds, never what the reply names.
    QTest::newRow("a part of 1 TiB") << QJsonValue(1099511627776.0) << QJsonValue(1) << true;
    QTest::newRow("largest exact number") << QJsonValue(9007199254740991.0) << QJsonValue(1) << true;
    // This is 2^53. From here on a double no longer tells neighbouring whole numbers apart (2^53 +
    // 1 reads as 2^53), so the last accepted value is the one in the row above.
    QTest::newRow("beyond the exact numbers") << QJsonValue(9007199254740992.0) << QJsonValue(1) << false;
    QTest::newRow("1e300") << QJsonValue(1e300) << QJsonValue(1) << false;
    // The size is truncated to a whole number of bytes.
    QTest::newRow("a size with a fraction") << QJsonValue(1099511627776.5) << QJsonValue(1) << true;
    // The large part count rules out too few parts as the reason: 0.5 * 1000000000 would cover 500
    // million bytes, but the size truncated first is 0.
    QTest::newRow("below one byte once truncated") << QJsonValue(0.5) << QJsonValue(1000000000) << false;
    QTest::newRow("digits in a string") << QJsonValue("1048576") << QJsonValue(1) << false;
    QTest::newRow("negative") << QJsonValue(-4096) << QJsonValue(1) << false;
    QTest::newRow("parts 1e300") << QJsonValue(1099511627776.0) << QJsonValue(1e300) << false;
    // Unlike the size, the part count is not truncated: 1.5 is refused and not taken as 1.
    QTest::newRow("parts a fraction") << QJsonValue(1099511627776.0) << QJsonValue(1.5) << false;
}

void tst_CreatorPublish::partSizeIsCappedByThePackage()
{
    QFETCH(QJsonValue, partSize);
    QFETCH(QJsonValue, maxParts);
    QFETCH(bool, accepted);
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    QFile package(controller.creatorPackagePath());
    QVERIFY(package.open(QIODevice::ReadOnly));
    // Read before submitting, to compare with what the server receives.
    const QByteArray bytes = package.readAll();
    m_server.setResponse("POST", kSessionsPath,
                         envelope(QJsonObject{{"buildSessionId", "bs-9"}, {"uploadToken", "up-tok"},
                                              {"partSizeBytes", partSize}, {"maxParts", maxParts}}));
    m_server.setPrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", envelope({}));
    m_server.setResponse("POST", kSessionsPath + "/bs-9/finalize", envelope(QJsonObject{{"releaseId", "r-1"}}));
    controller.submitCreatorSourcePackage();
    QVERIFY(QTest::qWaitFor([&] { return !controller.workshopBusy(); }, 60000));
    if (!accepted) {
        QCOMPARE(controller.workshopStatus(), QStringLiteral("平台上传准备失败，请稍后重试"));
        QVERIFY(controller.creatorPackageReady());
        for (const RecordedRequest &request : m_server.requests())
            QVERIFY2(!request.path.startsWith(kSessionsPath + "/"), qPrintable(request.path));
        return;
    }
    QCOMPARE(controller.workshopStatus(), QStringLiteral("审核版本 r-1 已创建，等待平台审核"));
    const QList<RecordedRequest> parts = m_server.requests(kSessionsPath + "/bs-9/parts/0");
    // However large the named size is, the upload is one part holding exactly the package, and no
    // part 1 follows.
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().body, bytes);
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/parts/1"), 0);
}

void tst_CreatorPublish::failedPartAbandonsTheSessionAndKeepsThePackage()
{
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    const qint64 size = QFileInfo(controller.creatorPackagePath()).size();
    // Half rounded up gives exactly two parts: 1001 bytes become 501 and 500.
    m_server.setResponse("POST", kSessionsPath, sessionReply((size + 1) / 2, 2));
    // Queued replies are used once each, in order: part 0 is accepted and part 1 gets the 500.
    m_server.enqueuePrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", envelope({}));
    m_server.enqueuePrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", ScriptedResponse::status(500));
    controller.submitCreatorSourcePackage();
    QVERIFY(waitIdle(controller));
    QCOMPARE(controller.workshopProgress(), 0);
    QVERIFY(controller.creatorPackageReady());
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/finalize"), 0);
    // One request for part 1 means that a failed part is not retried, and the missing finalize
    // shows that the session is given up.
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/parts/1"), 1);

    // Submitting again opens a new session and starts at part 0.
    m_server.setPrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", envelope({}));
    // No releaseId in this reply, so the final status is the general one without a release number.
    m_server.setResponse("POST", kSessionsPath + "/bs-9/finalize", envelope({}));
    controller.submitCreatorSourcePackage();
    QVERIFY(waitIdle(controller));
    // The server's records were not cleared between the two submissions, so the counts cover both:
    // two openings, and part 0 sent twice.
    QCOMPARE(m_server.requestCount(kSessionsPath), 2);
    const QList<RecordedRequest> opens = m_server.requests(kSessionsPath);
    // The key and the project id are made anew for each submission, so the second opening is
    // distinct from the abandoned one.
    QVERIFY(opens.at(0).header("idempotency-key") != opens.at(1).header("idempotency-key"));
    QVERIFY(opens.at(0).jsonBody().value("projectId") != opens.at(1).jsonBody().value("projectId"));
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/parts/0"), 2);
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("发布内容已提交，等待平台审核"));
}

void tst_CreatorPublish::failedFinalize()
{
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    const qint64 size = QFileInfo(controller.creatorPackagePath()).size();
    // A package of exactly one part size goes as the single part 0.
    m_server.setResponse("POST", kSessionsPath, sessionReply(size, 1));
    m_server.setPrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", envelope({}));
    // Every part is accepted and only the closing call is refused, so the failure comes after all
    // bytes were sent. The package must still stay ready.
    m_server.setResponse("POST", kSessionsPath + "/bs-9/finalize", envelope({}, 9));
    controller.submitCreatorSourcePackage();
    QVERIFY(waitIdle(controller));
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/parts/0"), 1);
    QCOMPARE(m_server.requests(kSessionsPath + "/bs-9/finalize").first().jsonBody().value("partSha256").toArray().size(), 1);
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("平台拒绝了请求"));
    QCOMPARE(controller.workshopProgress(), 0);
    QVERIFY(controller.creatorPackageReady());
}

void tst_CreatorPublish::signOutWhileAPartIsInFlight()
{
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    const qint64 size = QFileInfo(controller.creatorPackagePath()).size();
    m_server.setResponse("POST", kSessionsPath, sessionReply((size + 1) / 2, 2));
    // The delay leaves time to sign out between the arrival of part 0 and its reply.
    m_server.setPrefixResponse("PUT", kSessionsPath + "/bs-9/parts/", envelope({}).withDelay(500));
    controller.submitCreatorSourcePackage();
    // Waits for the server to record the part, which proves that it is in flight when the session
    // ends below.
    QVERIFY(QTest::qWaitFor([&] { return m_server.requestCount(kSessionsPath + "/bs-9/parts/0") == 1; }, TestSupport::kEventWaitMs));
    CreatorControlProbe::endSession(controller);
    // The zero counts below mean something only once the outstanding replies are handled; checked
    // earlier, they would hold simply because nothing had followed yet.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(controller));
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/parts/1"), 0);
    QCOMPARE(m_server.requestCount(kSessionsPath + "/bs-9/finalize"), 0);
    // Ending the session also withdraws the package built under it.
    QVERIFY(!controller.creatorPackageReady());
}

// A workshop list reload while the build session opens (the workshop page
// shown meanwhile) leaves the submission in flight: a second one is ignored.
void tst_CreatorPublish::secondSubmissionAcrossARefreshIsIgnored()
{
    LauncherController controller(nullptr, nullptr, false);
    prepareBuilt(controller);
    // The held reply keeps the first submission open until releaseHeld(). Its code 3 then ends the
    // submission with a refusal, so no parts need scripting.
    m_server.setResponse("POST", kSessionsPath, envelope({}, 3).withHold());
    m_server.setResponse("GET", "/wp-json/calder/v1/mods",
                         ScriptedResponse::json(QJsonObject{
                             {"code", 0}, {"data", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 5}}}}}}}));
    controller.submitCreatorSourcePackage();
    QVERIFY(QTest::qWaitFor([this] { return m_server.heldReplies() == 1; }, 60000));
    controller.refreshWorkshop(QStringLiteral("all"));
    // The item arriving proves that the reload has finished, so the busy flag and status checked
    // next have survived it.
    QVERIFY(QTest::qWaitFor([&] { return controller.workshopItems().size() == 1; }, 60000));
    QVERIFY(controller.workshopBusy());
    QCOMPARE(controller.workshopStatus(), QStringLiteral("正在准备上传发布内容…"));

    controller.submitCreatorSourcePackage();
    // Exactly one reply is held, the one for the first submission.
    QCOMPARE(m_server.releaseHeld(), 1);
    QVERIFY(QTest::qWaitFor([&] { return !controller.workshopBusy(); }, 60000));
    // The session path still answers with a held reply, so a second opening that was sent late
    // would be found here. The request count below confirms that there was none.
    QCOMPARE(m_server.releaseHeld(), 0);
    QCOMPARE(m_server.requestCount(kSessionsPath), 1);
    QCOMPARE(controller.creatorStudioStatus(), QStringLiteral("平台拒绝了请求"));
}

// The test class is declared in this source file, so its moc file has to be included at the end,
// after the full class definition.
QTEST_MAIN(tst_CreatorPublish)
#include "tst_creatorpublish.moc"
