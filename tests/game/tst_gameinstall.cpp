// The release request, the state it leads to, the package probes and the
// package download with its checks and cancel, against the fake platform
// server.
#include "tests/game/gametestsupport.h"
#include "tests/support/eventwait.h"

#include "controller/utilities.h"
#include "services/languageservice.h"
#include "tests/support/hostileserver.h"

#include <QElapsedTimer>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

// Lets QTest carry a scripted reply in a data column and QFETCH take it out again, as
// hostileServersEndTheDownload does. The macro has to stand outside any namespace and after the
// full type is known.
Q_DECLARE_METATYPE(ScriptedResponse)
#include "install/gamecontentupdate.h"
#include "install/gamepackageinstall.h"
#include "platform/replacejournal.h"

using namespace GameTest;

// Each test scripts the fake server, signs a new LauncherController in and compares the state,
// texts and files that result. Signing in alone leads through the catalogue, the release request
// and, without an installed game, the HEAD probe of the package. Tests of the download therefore
// script a good package first and put the special GET reply in place only after signInAndSettle.
// The tests share m_env, which init resets before each test and each data row.
class GameInstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void releaseAnswers_data();
    void releaseAnswers();
    void staleAnswerAfterSignOutChangesNothing();
    void newerRequestMakesTheOlderStale();
    void probesWithoutAPackage_data();
    void probesWithoutAPackage();
    void installedGameStates_data();
    void installedGameStates();

    void downloadChecks_data();
    void downloadChecks();
    void hostileServersEndTheDownload_data();
    void hostileServersEndTheDownload();
    void absurdPackageSizeIsRefusedBeforeDownloading_data();
    void absurdPackageSizeIsRefusedBeforeDownloading();
    void cancelDeletesThePartFile();
    void oldPartFileIsReplaced();
    void partFileThatCannotBeCreated();
    void whateverStandsWhereTheDownloadGoesIsTakenOverOrNamed_data();
    void whateverStandsWhereTheDownloadGoesIsTakenOverOrNamed();
    void reinstallDownloadsThePackageAgain();
    void fileDownloadDetail_data();
    void fileDownloadDetail();
    void startUndoesAnInterruptedInstall();

private:
    void writeInstalledGame(const QByteArray &marker);
    Environment m_env;
};

void GameInstallTest::initTestCase()
{
    QVERIFY(m_env.setUp());
}

// Tests lean on this reset: downloadChecks expects NotInstalled at the start of every row,
// although the row before it may have installed the game.
void GameInstallTest::init()
{
    m_env.reset();
}

// Writes just enough to count as an installed game. A null marker leaves the version file out,
// while an empty but non-null one would write an empty file; installedGameStates uses the null
// case for an unknown version.
void GameInstallTest::writeInstalledGame(const QByteArray &marker)
{
    ContentTest::Tree tree{{"PowerKestrafen.exe", "program"}};
    if (!marker.isNull())
        tree.insert("versions/PowerKestrafen_versions.dll", marker);
    ContentTest::writeTree(m_env.gameFolder(), tree);
}

// --- Release answers and the state they lead to ---------------------------------

void GameInstallTest::releaseAnswers_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("latestVersion");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("applicationsStatus");

    const QJsonObject valid{{"success", true}, {"code", 0}, {"data", QJsonObject{}}}; // filled in the test
    const QString refused = QStringLiteral("当前账号的游戏发布版本暂不可用，下载与重装已禁用");
    QTest::newRow("valid release") << gameRow() << 200 << valid << "1.4.2" << "" << int(LauncherController::NotInstalled)
                                   << "下载游戏" << "当前账号的游戏版本已同步 · 其他应用可在应用切换器中刷新";
    // The code has to be a JSON number. The text "0" is refused as an invalid status although
    // success is true, and no version is taken over.
    QTest::newRow("code as the string 0")
        << gameRow() << 200 << QJsonObject{{"success", true}, {"code", "0"}, {"data", QJsonObject{}}} << ""
        << "无法确认当前账号可用的游戏版本：游戏发布响应状态码无效" << int(LauncherController::Unavailable) << "暂不可用"
        << refused;
    // The spaces around the server's message are there to be trimmed: the expected error shows it
    // without them.
    QTest::newRow("server error with message")
        << gameRow() << 503 << QJsonObject{{"success", false}, {"message", " 发布服务维护中 "}} << ""
        << "无法确认当前账号可用的游戏版本：发布服务维护中" << int(LauncherController::Unavailable) << "暂不可用"
        << refused;
    // The release itself is accepted here, with version 1.4.2 and no error. It is the catalogue's
    // maintenance switch alone that makes the game unavailable.
    QTest::newRow("catalogue entry in maintenance")
        << gameRow({{"维护开关", "on"}}) << 200 << valid << "1.4.2" << "" << int(LauncherController::Unavailable)
        << "维护中" << "当前账号的游戏版本已同步 · 其他应用可在应用切换器中刷新";
}

void GameInstallTest::releaseAnswers()
{
    QFETCH(QJsonObject, row);
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    // Only the rows with a numeric code get real release data. The row with the text "0" also has
    // empty data but keeps it, since isDouble is false for a string, and the 503 row has no code
    // at all.
    if (reply.value("data").toObject().isEmpty() && reply.value("code").isDouble())
        reply.insert("data", releaseData(m_env.server, "1.4.2", package));
    scriptCatalogue(m_env.server, row);
    // Set directly and not through scriptRelease, because the rows also vary the HTTP status and
    // the reply around the data.
    m_env.server.setResponse("POST", kReleasePath, ScriptedResponse::json(reply, status));
    servePackage(m_env.server, package);

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    QTEST(c.latestVersion(), "latestVersion");
    QTEST(c.errorText(), "error");
    QTEST(int(c.gameState()), "state");
    QTEST(c.primaryActionText(), "buttonText");
    QTEST(c.applicationsStatus(), "applicationsStatus");
    QVERIFY(!c.applicationsBusy());

    // The catalogue row reached the game's own fields and was cached.
    QCOMPARE(c.appDescription(), QStringLiteral("变电站模拟经营游戏（测试）"));
    QCOMPARE(c.appId(), QStringLiteral("1"));
    QVERIFY(AccountTest::settingsContain(QStringLiteral("catalog/app")));
    QCOMPARE(c.webVersionUrl(), m_env.server.originText() + kWebVersionPath);

    // value(0) gives an empty request when none was recorded, so a request that was never sent
    // shows up as a failed comparison and not as an access past the end.
    const RecordedRequest table = m_env.server.requests(kContentTablePath).value(0);
    QCOMPARE(table.jsonBody().value("tablename").toString(), QStringLiteral("application"));
    QCOMPARE(table.jsonBody().value("token").toString(), QStringLiteral("QRVMPLAZ"));
    const RecordedRequest release = m_env.server.requests(kReleasePath).value(0);
    // The release depends on the account, so this request carries its token. The package download
    // must not, as downloadChecks verifies.
    QCOMPARE(release.header("authorization"), QByteArray("Bearer token-42"));
    QCOMPARE(release.jsonBody().value("application").toString(), QStringLiteral("PowerKestrafen"));

    if (c.gameState() == LauncherController::NotInstalled) {
        // The size in the text is that of the archive in the release data, run through the
        // launcher's own formatter, so the expectation follows the sample package.
        QCOMPARE(c.statusText(), QStringLiteral("未安装本地游戏，点击下载 v1.4.2（%1）").arg(formatByteSize(package.size())));
        QCOMPARE(c.primaryActionSubtitle(), QStringLiteral("下载 v1.4.2"));
        QCOMPARE(c.gameReleaseChannelText(), QStringLiteral("正式版"));
        QCOMPARE(c.updateNotes(), QStringLiteral("发布说明"));
        QVERIFY(c.primaryEnabled());
    } else {
        QVERIFY(!c.primaryEnabled());
        // Without a release the catalogue's notes stand in.
        if (c.latestVersion().isEmpty())
            QCOMPARE(c.updateNotes(), QStringLiteral("目录里的更新说明"));
    }
}

// The answer to a release request must be dropped when the account that asked has signed out in
// the meantime. Otherwise a version, an error or a new state would appear on the signed-out page.
void GameInstallTest::staleAnswerAfterSignOutChangesNothing()
{
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    // The delay keeps the answer out long enough for the sign-out to come first.
    m_env.server.setResponse("POST", kReleasePath,
                             ScriptedResponse::json(QJsonObject{{"success", true},
                                                                {"code", 0},
                                                                {"data", releaseData(m_env.server, "1.4.2", package)}})
                                 .withDelay(400));
    servePackage(m_env.server, package);

    LauncherController c(nullptr, nullptr, false);
    m_env.server.setResponse("POST", AccountTest::kLoginPath, ScriptedResponse::json(AccountTest::loginReply()));
    c.login(QStringLiteral("demo"), QStringLiteral("pass1234"), false, false);
    // Signing out before the request has reached the server would leave no late answer to test.
    QVERIFY(QTest::qWaitFor([this] { return m_env.server.requestCount(kReleasePath) == 1; }, TestSupport::kEventWaitMs));
    c.logout();
    // Gives the late answer time to arrive and be handled; without this wait the checks below
    // would pass before it came.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    QVERIFY(c.latestVersion().isEmpty());
    QVERIFY(c.errorText().isEmpty());
    QCOMPARE(c.statusText(), QStringLiteral("已安全退出账号"));
    QCOMPARE(int(c.gameState()), int(LauncherController::Syncing));
    // An accepted answer would have led on to the probe of the package, so even a HEAD here is one
    // too many.
    QCOMPARE(m_env.server.requestCount(kPackagePath), 0);
}

// Of two overlapping release requests only the newer one may report. The first sign-in leaves
// version 1.4.2, so the later 2.0 shows that an answer was really taken over.
void GameInstallTest::newerRequestMakesTheOlderStale()
{
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));

    // The delay holds the first answer back until the second request is out as well.
    m_env.server.setResponse("POST", kReleasePath,
                             ScriptedResponse::json(QJsonObject{{"success", true},
                                                                {"code", 0},
                                                                {"data", releaseData(m_env.server, "2.0", package)}})
                                 .withDelay(300));
    int first = 0;
    int second = 0;
    LauncherControllerProbe::requestGameRelease(c, [&first](bool) { ++first; });
    // A success adds 1 and a failure 100, so the sum tells them apart: 1 is one success, 2 would
    // be two calls, and 100 would be one failure.
    LauncherControllerProbe::requestGameRelease(c, [&second](bool resolved) { second += resolved ? 1 : 100; });
    QVERIFY(QTest::qWaitFor([&second] { return second > 0; }, TestSupport::kEventWaitMs));
    // Both replies must be handled before the count of the first callback means anything.
    QVERIFY(LauncherControllerProbe::waitForRepliesHandled(c));
    // The outdated request's callback is not called at all, not even with false.
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
    QCOMPARE(c.latestVersion(), QStringLiteral("2.0"));
}

// The order of fallbacks when the release is fine but its package cannot be fetched: first the web
// version, then the website. The website row asks for no further proof.
void GameInstallTest::probesWithoutAPackage_data()
{
    QTest::addColumn<bool>("webVersionAnswers");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("buttonText");
    QTest::newRow("web version answers") << true << int(LauncherController::WebVersionOnly)
                                         << "本地安装包不可用，可直接打开 Web 版本" << "打开游戏";
    QTest::newRow("nothing answers") << false << int(LauncherController::WebsiteOnly)
                                     << "未找到可下载的游戏包，可打开官网查看" << "打开官网";
}

void GameInstallTest::probesWithoutAPackage()
{
    QFETCH(bool, webVersionAnswers);
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    // Scripted after servePackage, so this 404 is the answer the probe gets.
    m_env.server.setResponse("HEAD", kPackagePath, ScriptedResponse::status(404));
    if (webVersionAnswers)
        m_env.server.setResponse("HEAD", kWebVersionPath, ScriptedResponse::text("<html></html>"));

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    QTEST(int(c.gameState()), "state");
    QTEST(c.statusText(), "status");
    QTEST(c.primaryActionText(), "buttonText");
    // Availability is tested with HEAD, so that finding out costs no download.
    QCOMPARE(m_env.server.requests(kPackagePath).value(0).method, QByteArray("HEAD"));
    // The web version is asked for once in both rows, whether or not it answers.
    QCOMPARE(m_env.server.requestCount(kWebVersionPath), 1);
}

void GameInstallTest::installedGameStates_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("releaseResolves");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("buttonText");

    const int ready = int(LauncherController::Ready);
    const int update = int(LauncherController::UpdateAvailable);
    // The byte order mark, the leading v and the line end are all dropped before comparing: the
    // marker reads as 1.4.2, and the text shows a single v.
    QTest::newRow("current with BOM and v") << QByteArray("\xEF\xBB\xBFv1.4.2\n") << true << ready
                                           << "已安装 v1.4.2（正式版），可以直接启动" << "启动游戏";
    QTest::newRow("trailing zero part") << QByteArray("1.4.2.0") << true << ready
                                        << "已安装 v1.4.2.0（正式版），可以直接启动" << "启动游戏";
    QTest::newRow("older") << QByteArray("1.4.1") << true << update << "本地版本 1.4.1，可更新至 1.4.2（正式版）"
                           << "更新游戏";
    // No version file at all leads to the update and not to Ready: a game of unknown version is
    // not taken for the current one.
    QTest::newRow("marker missing") << QByteArray() << true << update << "本地版本 未知，可更新至 1.4.2（正式版）"
                                    << "更新游戏";
    // Without a release there is nothing to compare 1.0 with, so the installed game stays
    // startable. Only the reinstall is held back, as checked below.
    QTest::newRow("release unreadable") << QByteArray("1.0") << false << ready << "已检测到本地Kestrafen，可以直接启动"
                                        << "启动游戏";
}

void GameInstallTest::installedGameStates()
{
    QFETCH(QByteArray, marker);
    QFETCH(bool, releaseResolves);
    writeInstalledGame(marker);
    scriptCatalogue(m_env.server);
    // The tiny package only feeds the release data. Nothing serves it, so an installed game has to
    // reach its state without a package to probe.
    if (releaseResolves)
        scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", packageOf({{"a", "b"}})));
    else
        m_env.server.setResponse("POST", kReleasePath, ScriptedResponse::status(500));

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    QTEST(int(c.gameState()), "state");
    QTEST(c.statusText(), "status");
    QTEST(c.primaryActionText(), "buttonText");
    QVERIFY(c.gameInstalled());
    QCOMPARE(c.gameStateText(), c.gameState() == LauncherController::UpdateAvailable ? QStringLiteral("发现新版本")
                                                                                      : QStringLiteral("可以启动"));
    // A reinstall needs a release to download, so it is offered exactly in the rows where the
    // release resolves.
    QCOMPARE(c.reinstallEnabled(), releaseResolves);

    // The channel's name is the launcher's own word: it is translated with
    // the sentence, never left in Chinese inside another language.
    LanguageService language;
    // One untranslated word is enough to fail: each character of the sentence is looked at, and
    // none may belong to the Han script.
    for (const QString code : {QStringLiteral("en-US"), QStringLiteral("ru-RU")}) {
        QVERIFY(language.setLanguage(code));
        const QString shown = language.text(c.statusText());
        QVERIFY2(std::none_of(shown.cbegin(), shown.cend(), [](QChar ch) { return ch.script() == QChar::Script_Han; }),
                 qPrintable(code + QStringLiteral(": ") + shown));
    }
    // The tests that follow compare Chinese texts, so the service is not left on Russian, the last
    // language of the loop.
    QVERIFY(language.setLanguage(QStringLiteral("zh-CN")));
}

// --- The package download ---------------------------------------------------------

void GameInstallTest::downloadChecks_data()
{
    QTest::addColumn<int>("change"); // 0 exact, 1 one byte more, -1 one byte less, 2 other bytes, 3 HTTP 404
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<QString>("errorStart");

    QTest::newRow("exact") << 0 << true << "";
    // The success path also expects the button to reach 100%, so the progress cannot depend on the
    // reply's Content-Length.
    QTest::newRow("exact without a length") << 0 << false << "";
    // %1 is filled with the size from the release and %2 with the size served. For a package of
    // 1000 bytes this row would read 1000 expected and 1001 received.
    QTest::newRow("one byte longer") << 1 << true << "游戏包完整性校验失败：应用包大小校验失败：预期 %1 字节，实际 %2 字节";
    QTest::newRow("one byte longer, no length") << 1 << false
                                                << "游戏包完整性校验失败：应用包大小校验失败：预期 %1 字节，实际 %2 字节";
    // The header gives the length of what is really sent, so for HTTP the transfer is complete.
    // Only the comparison with the release's size can notice the missing byte.
    QTest::newRow("one byte shorter") << -1 << true << "游戏包完整性校验失败：应用包大小校验失败：预期 %1 字节，实际 %2 字节";
    // An equal size gets past the first check, which leaves the SHA-256 to find the change.
    QTest::newRow("same size, other bytes") << 2 << true
                                            << "游戏包完整性校验失败：应用包 SHA-256 校验失败，下载文件可能不完整或已被篡改";
    // Only the beginning is fixed; the reason after the colon is left open.
    QTest::newRow("not found") << 3 << true << "游戏下载失败：";
}

void GameInstallTest::downloadChecks()
{
    QFETCH(int, change);
    QFETCH(bool, contentLength);
    QFETCH(QString, errorStart);

    const QByteArray package = packageOf(sampleTree("1.4.2"));
    QByteArray served = package;
    // For the value 2 one byte in the middle is XORed with 0x55. As that is not zero the byte is
    // certain to change, while the size stays the same.
    if (change == 1)
        served.append('x');
    else if (change == -1)
        served.chop(1);
    else if (change == 2)
        served[served.size() / 2] = char(served.at(served.size() / 2) ^ 0x55);
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    QCOMPARE(int(c.gameState()), int(LauncherController::NotInstalled));

    ScriptedResponse reply = change == 3 ? ScriptedResponse::status(404)
                                         : ScriptedResponse::bytes(served, "application/zip");
    if (!contentLength)
        reply.withoutContentLength();
    // Replaced only now, after the sign-in, so that the probe still saw a good package and offered
    // the download.
    m_env.server.setResponse("GET", kPackagePath, reply);

    QStringList buttonTexts;
    // The percentage is gone again by the time the launcher is idle, so every text on the way is
    // kept.
    connect(&c, &LauncherController::stateChanged, this, [&] { buttonTexts << c.primaryActionText(); });
    c.primaryAction();
    QVERIFY(waitIdle(c));

    // Holds for success and failure alike: the part file is gone, and the progress display is
    // cleared.
    QVERIFY(!QFileInfo::exists(m_env.partFile()));
    QVERIFY(!c.progressVisible());
    QVERIFY(c.transferText().isEmpty());
    if (errorStart.isEmpty()) {
        QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
        QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
        QCOMPARE(c.statusText(), QStringLiteral("已安装 v1.4.2（正式版），可以直接启动"));
        QCOMPARE(c.localVersion(), QStringLiteral("1.4.2"));
        QVERIFY(c.gameInstalled());
        // The archive goes once it is installed.
        QVERIFY(!QFileInfo::exists(m_env.archiveFile()));
        // The full percentage must have been shown at some point, not merely nearly reached.
        QVERIFY(buttonTexts.contains(QStringLiteral("下载游戏 100%")));
        const RecordedRequest get = m_env.server.requests(kPackagePath).last();
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.header("accept"), QByteArray("application/zip, application/octet-stream"));
        QCOMPARE(get.header("user-agent"), QByteArray("Tarsenn/3.3.64"));
        // The account's token stays out of the package request.
        QVERIFY(!get.hasHeader("authorization"));
        return;
    }
    // Each arg call fills the lowest placeholder left, so the expected size goes into %1 and the
    // served one into %2. The other texts have no placeholder, and arg would only print a warning
    // for them.
    const QString expected = errorStart.contains("%1") ? errorStart.arg(package.size()).arg(served.size()) : errorStart;
    QVERIFY2(c.errorText().startsWith(expected), qPrintable(c.errorText()));
    QVERIFY(!c.gameInstalled());
    QVERIFY(!QFileInfo::exists(m_env.archiveFile()));
}

void GameInstallTest::hostileServersEndTheDownload_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<QString>("error"); // what errorText starts with
    QTest::addColumn<qint64>("deadlineMs");

    const QByteArray package = packageOf(sampleTree("1.4.2"));
    const QString failed = QStringLiteral("游戏下载失败：");
    const QString unverified = QStringLiteral("游戏包完整性校验失败：应用包大小校验失败");
    // The limit for rows that must be over quickly; the endless body gets its own, much longer
    // one.
    const qint64 shortDeadline = HostileServer::ShortGuard::DeadlineMs;
    QTest::newRow("drip") << HostileServer::drip(package) << failed + HostileServer::kTooSlowText << shortDeadline;
    QTest::newRow("stall") << HostileServer::stall(package) << failed + HostileServer::kTooSlowText << shortDeadline;
    QTest::newRow("steady past the deadline") << HostileServer::pastDeadline(package)
                                              << failed + HostileServer::kDeadlineText << shortDeadline;
    // To HTTP this is a success, so the page is saved like a package and falls at the size check.
    QTest::newRow("error page with 200") << ScriptedResponse::htmlErrorPage() << unverified << shortDeadline;
    QTest::newRow("redirect to plain http")
        << ScriptedResponse::redirect("http://127.0.0.1:9/PowerKestrafen.zip") << failed << shortDeadline;
    // Cut where the package must end, never written on past it; only that
    // end may stop it, however slow the build is.
    QTest::newRow("endless body") << HostileServer::endless(package) << unverified << qint64(60000);
}

void GameInstallTest::hostileServersEndTheDownload()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(QString, error);
    QFETCH(qint64, deadlineMs);

    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    m_env.server.setResponse("GET", kPackagePath, response);

    // Made after the sign-in, so it is not yet in force for those requests. It needs a name: an
    // unnamed object would be gone at the end of this statement, before the download starts. The
    // expected error text decides which stop it is set up for.
    const HostileServer::ShortGuard shortGuard(HostileServer::stopNamedIn(error), deadlineMs);
    // Looks at the part file at each state change and keeps the largest size seen. A file that
    // does not exist counts as 0.
    qint64 largestPart = 0;
    connect(&c, &LauncherController::stateChanged, this,
            [&] { largestPart = qMax(largestPart, QFileInfo(m_env.partFile()).size()); });
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY2(c.errorText().startsWith(error), qPrintable(c.errorText()));
    // The file may run past the package by at most 4 MiB, that is 4194304 bytes. An endless body
    // written to disk without a limit would go beyond that.
    QVERIFY(largestPart <= package.size() + 4 * 1024 * 1024);
    QVERIFY(!QFileInfo::exists(m_env.partFile()));
    QVERIFY(!QFileInfo::exists(m_env.archiveFile()));
    QVERIFY(!c.gameInstalled());
    QVERIFY(!c.progressVisible());
    QVERIFY(!c.downloading());
    // The main button works again for another try.
    QCOMPARE(int(c.gameState()), int(LauncherController::NotInstalled));
    QVERIFY(c.primaryEnabled());
}

void GameInstallTest::absurdPackageSizeIsRefusedBeforeDownloading_data()
{
    QTest::addColumn<QJsonValue>("size");
    // Still fits a signed 64-bit number, whose largest value is about 9.22e18, so the conversion
    // succeeds and only the limit on the size can refuse it.
    QTest::newRow("9e18") << QJsonValue(9e18);
    // Too large for any 64-bit integer. C++ leaves such a conversion from double undefined, so the
    // value has to be judged before it is converted.
    QTest::newRow("beyond 64 bits") << QJsonValue(1e30);
    // 68719476737 as a number. It is far below 2 to the power of 53, so the double holds it
    // exactly and the extra byte is not rounded away.
    QTest::newRow("64 GiB and a byte") << QJsonValue(double(64LL * 1024 * 1024 * 1024 + 1));
    // The size may also come as text. These twenty digits are above the largest unsigned 64-bit
    // value, about 1.8e19, and must be reported as too large as well.
    QTest::newRow("digits beyond 64 bits") << QJsonValue(QStringLiteral("99999999999999999999"));
}

void GameInstallTest::absurdPackageSizeIsRefusedBeforeDownloading()
{
    QFETCH(QJsonValue, size);
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package, {{"packageSize", size}}));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    QCOMPARE(c.errorText(), QStringLiteral("无法确认当前账号可用的游戏版本：服务器返回的应用包大小超出上限"));
    QCOMPARE(int(c.gameState()), int(LauncherController::Unavailable));
    // Pressing the button in spite of the refusal must not start a download. The loop below allows
    // other requests to the package's path, but no GET.
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY(!c.gameInstalled());
    for (const RecordedRequest &request : m_env.server.requests(kPackagePath))
        QVERIFY(request.method != "GET");
}

void GameInstallTest::cancelDeletesThePartFile()
{
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));

    // The slow reply keeps the download running while the texts are checked and the cancel is
    // sent.
    m_env.server.setResponse("GET", kPackagePath,
                             ScriptedResponse::bytes(package, "application/zip").withDrip(32 * 1024, 40));
    // The message about the cancel is soon replaced by the text of the recomputed state, so the
    // texts are recorded from before the start and searched afterwards.
    const AccountTest::ShownTexts shown(c);
    c.primaryAction();
    // Waits until bytes are on disk, so that the cancel really has a part file to delete.
    QVERIFY(QTest::qWaitFor([this] { return QFileInfo(m_env.partFile()).size() > 0; }, TestSupport::kEventWaitMs));
    QVERIFY(c.downloading());
    QCOMPARE(c.gameStateText(), QStringLiteral("正在下载"));
    QVERIFY(c.primaryActionText().startsWith(QStringLiteral("下载游戏 ")));
    QVERIFY(!c.primaryEnabled());

    c.cancelDownload();
    QVERIFY(waitIdle(c));
    QVERIFY2(shown.showedStatus(QStringLiteral("下载已取消")), qPrintable(shown.describe()));
    QVERIFY(!QFileInfo::exists(m_env.partFile()));
    QVERIFY(!QFileInfo::exists(m_env.archiveFile()));
    // A cancel is the player's wish and not a failure, so no error is shown.
    QVERIFY(c.errorText().isEmpty());
    QVERIFY(!c.progressVisible());
    QVERIFY(!c.gameInstalled());
    // The state was recomputed after the cancel: the package still answers.
    QCOMPARE(int(c.gameState()), int(LauncherController::NotInstalled));
    QVERIFY(!c.busy());
}

void GameInstallTest::oldPartFileIsReplaced()
{
    // A leftover of a killed run is never resumed or appended to.
    QDir().mkpath(QFileInfo(m_env.partFile()).absolutePath());
    QFile old(m_env.partFile());
    QVERIFY(old.open(QIODevice::WriteOnly));
    // These are 32 bytes. Had the download been appended to them, the archive would be 32 bytes
    // too long and would fail the size check.
    old.write("leftover bytes of an earlier run");
    old.close();

    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QVERIFY(c.gameInstalled());
    QVERIFY(!QFileInfo::exists(m_env.partFile()));
}

void GameInstallTest::partFileThatCannotBeCreated()
{
    // A file where the download folder should be: nothing can be created.
    QDir().mkpath(m_env.dataRoot());
    QFile blocker(QDir(m_env.dataRoot()).filePath("dow"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    c.primaryAction();
    QVERIFY(waitIdle(c));
    // The reason is named as a local one, about the folder, and not as a failed download.
    QCOMPARE(c.errorText(), QStringLiteral("无法创建下载临时文件，请检查目录权限"));
    // The button is usable again for another try.
    QCOMPARE(int(c.gameState()), int(LauncherController::NotInstalled));
    QVERIFY(c.primaryEnabled());
    QVERIFY(!c.progressVisible());
    // Also shows that the launcher left the foreign file alone: remove would fail if it were gone.
    QVERIFY(blocker.remove());
}

void GameInstallTest::whateverStandsWhereTheDownloadGoesIsTakenOverOrNamed_data()
{
    QTest::addColumn<bool>("archive"); // at the verified archive's name, else at the part file's
    QTest::addColumn<QString>("kind");
    // Two places with five kinds each make ten rows, named like "a pipe at the archive".
    for (const bool archive : {false, true}) {
        for (const char *kind : {"an empty folder", "a folder holding a file", "a pipe", "a dangling link",
                                 "a link to an outside file"})
            QTest::addRow("%s at the %s", kind, archive ? "archive" : "part file") << archive << QString::fromLatin1(kind);
    }
}

void GameInstallTest::whateverStandsWhereTheDownloadGoesIsTakenOverOrNamed()
{
    // Left by a killed launcher or by another program: taken over, or named
    // for the player to remove; never a false reason, never for good.
    QFETCH(bool, archive);
    QFETCH(QString, kind);
    const QString planted = archive ? m_env.archiveFile() : m_env.partFile();
    QDir().mkpath(QFileInfo(planted).absolutePath());
    const QString outside = m_env.path(QStringLiteral("outside"));
    // Stands outside the launcher's folders and is what the last kind links to. Writing through
    // the link would change it, which the comparison at the end finds.
    ContentTest::writeTree(outside, {{"notes.txt", "the player's own"}});
    const QByteArray native = QFile::encodeName(planted);
    // The kinds call for different care. A folder cannot be opened as a file, opening a pipe can
    // block until its other end is opened, and a link leads the writing somewhere else.
    if (kind == QLatin1String("an empty folder"))
        QVERIFY(QDir().mkpath(planted));
    else if (kind == QLatin1String("a folder holding a file"))
        ContentTest::writeTree(planted, {{"inside.txt", "something of someone's"}});
    else if (kind == QLatin1String("a pipe"))
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == QLatin1String("a dangling link"))
        QCOMPARE(::symlink("nowhere", native.constData()), 0);
    else
        QCOMPARE(::symlink(QFile::encodeName(outside + QStringLiteral("/notes.txt")).constData(), native.constData()), 0);

    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    c.primaryAction();
    QVERIFY(waitIdle(c));
    // Both outcomes are allowed: either the launcher clears the place itself, or it names the
    // exact path. In the second case the next try must succeed once the path is cleared.
    if (!c.errorText().isEmpty()) {
        QCOMPARE(c.errorText(), QStringLiteral("%1 不是启动器可以安全使用的位置，请删除它后重试").arg(planted));
        QVERIFY(!c.gameInstalled());
        QVERIFY(QDir(planted).removeRecursively());
        c.primaryAction();
        QVERIFY(waitIdle(c));
    }
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QVERIFY(c.gameInstalled());
    // exists follows links and is false for a dangling one, so a link left at the part file's name
    // is asked for separately.
    QVERIFY(!QFileInfo::exists(m_env.partFile()) && !QFileInfo(m_env.partFile()).isSymLink());
    QCOMPARE(ContentTest::readTree(outside), ContentTest::Tree({{"notes.txt", "the player's own"}}));
}

void GameInstallTest::reinstallDownloadsThePackageAgain()
{
    const QByteArray package = packageOf(sampleTree("1.4.2"));
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server, releaseData(m_env.server, "1.4.2", package));
    servePackage(m_env.server, package);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(signInAndSettle(m_env, c));
    // With nothing installed the reinstall is refused within the call and points to the download
    // button.
    c.reinstallGame();
    QCOMPARE(c.errorText(), QStringLiteral("本地游戏尚未安装，请使用下载游戏按钮"));

    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY(c.gameInstalled());
    // A damaged file is what a reinstall is for; the current version is
    // downloaded again although the marker says it is installed.
    QFile damaged(QDir(m_env.gameFolder()).filePath("PowerKestrafenData/level0"));
    // Truncate empties the file, so its size becomes 0 while the version marker still says 1.4.2.
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.close();
    QVERIFY(c.reinstallEnabled());
    // Probes with HEAD go to the same path, so only GET requests are counted as downloads.
    const auto packageGets = [this] {
        int gets = 0;
        for (const RecordedRequest &request : m_env.server.requests(kPackagePath))
            gets += request.method == "GET" ? 1 : 0;
        return gets;
    };
    const int before = packageGets();
    c.reinstallGame();
    QVERIFY(waitIdle(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    // Exactly one further download: the version being current already must not skip it, and it
    // must not be fetched twice.
    QCOMPARE(packageGets(), before + 1);
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
    // The emptied file has the sample's size again, so the reinstall replaced it.
    QCOMPARE(QFileInfo(damaged.fileName()).size(), sampleTree("1.4.2").value("PowerKestrafenData/level0").size());
}

void GameInstallTest::fileDownloadDetail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("detail");
    // 50 of 200 bytes is 25%.
    QTest::newRow("a quarter") << "Data/a.bin" << qint64(50) << qint64(200) << "25% · 50 B / 200 B";
    // A count beyond the total is cut down to it: 300 of 200 is shown as 200 of 200, and the
    // percentage stops at 100.
    QTest::newRow("more than the total") << "Data/a.bin" << qint64(300) << qint64(200) << "100% · 200 B / 200 B";
    // Without a total there is no percentage to give, only the amount: 2048 bytes are 2.0 KB at
    // 1024 bytes each.
    QTest::newRow("no total") << "Data/a.bin" << qint64(2048) << qint64(0) << "2.0 KB";
    // A negative total counts as none, and the negative amount is raised to 0.
    QTest::newRow("negative without total") << "Data/a.bin" << qint64(-5) << qint64(-1) << "0 B";
    // No file means no detail, whatever the numbers are.
    QTest::newRow("empty path") << "" << qint64(5) << qint64(10) << "";
}

void GameInstallTest::fileDownloadDetail()
{
    QFETCH(QString, path);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    LauncherController c(nullptr, nullptr, false);
    // Sets another file first, so that each row is a real change, the one with the empty path
    // included. The spy is made after it and does not count this call.
    LauncherControllerProbe::setGameFileDownload(c, QStringLiteral("other"), 1, 2);
    QSignalSpy changed(&c, &LauncherController::gameFileDownloadChanged);
    LauncherControllerProbe::setGameFileDownload(c, path, received, total);
    QCOMPARE(c.gameFileDownloadPath(), path);
    QTEST(c.gameFileDownloadDetail(), "detail");
    QCOMPARE(changed.count(), 1);
    // The same report again changes nothing.
    LauncherControllerProbe::setGameFileDownload(c, path, received, total);
    QCOMPARE(changed.count(), 1);
}

// --- An install that was stopped half-way ------------------------------------

void GameInstallTest::startUndoesAnInterruptedInstall()
{
    // An older version with a save file beside it makes up the game that must come back unchanged.
    writeInstalledGame("1.0.0");
    ContentTest::writeTree(m_env.gameFolder(), {{"saves/slot1.dat", "player data"}});
    const ContentTest::Tree before = ContentTest::readTree(m_env.gameFolder());
    const QString archive = QDir(m_env.dataRoot()).filePath("package.zip");
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(packageOf(sampleTree("1.4.2")));
    // Closed before the install, so that the whole archive is on disk when it is opened.
    file.close();

    // The launcher dies inside the commit: two files are new already.
    struct Died
    {
    };
    // The hook throws once the second file has been moved in, which leaves old and new files side
    // by side. The local type keeps this exception apart from real errors.
    ReplaceJournal::setStepHook([](ReplaceJournal::Step step, int count) {
        if (step == ReplaceJournal::Step::MovedIn && count >= 2)
            throw Died{};
    });
    // The target is the folder above the game's, because the paths inside the package start with
    // the game folder's name. The exception does not come out of the call; it ends as a result
    // without success.
    const InstallResult interrupted = installGamePackage(archive, QFileInfo(m_env.gameFolder()).absolutePath(),
                                                         "PowerKestrafen/PowerKestrafen.exe",
                                                         "PowerKestrafen/versions/PowerKestrafen_versions.dll", "1.4.2");
    // Taken away before the next controller is made, so that the hook cannot disturb the undoing
    // as well.
    ReplaceJournal::setStepHook({});
    QVERIFY(!interrupted.success);
    // Makes sure that something was really replaced. With an untouched game the check after it
    // would pass without anything having been undone.
    QVERIFY(ContentTest::readTree(m_env.gameFolder()) != before);

    // The next launcher puts the previous game back before anything reads it.
    LauncherController c(nullptr, nullptr, false);
    // No sign-in and no event loop come between, so the constructor itself must have restored the
    // game.
    QVERIFY2(ContentTest::readTree(m_env.gameFolder()) == before,
             qPrintable(ContentTest::describeDifference(ContentTest::readTree(m_env.gameFolder()), before)));
    // The folder with the state of the update goes too, so a later start finds nothing left to
    // undo.
    QVERIFY(!QFileInfo::exists(GameContentUpdate::contentStateDirectory(m_env.gameFolder())));
    QVERIFY(c.gameInstalled());
}

QTEST_MAIN(GameInstallTest)
#include "tst_gameinstall.moc"
