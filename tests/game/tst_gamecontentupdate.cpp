// The controller's incremental update task: an installed game updates by
// fetching only the chunks that changed, applies the result on the GUI
// thread, and a cancel or the controller's end stops it with the game folder
// left exactly as it was.
#include "tests/game/gametestsupport.h"
#include "tests/support/eventwait.h"
#include "tests/support/hostileserver.h"

#include "platform/replacejournal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>
#include <QThreadPool>
#include <QTemporaryDir>

#include <optional>

using namespace GameTest;

class GameContentUpdateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void updateFetchesOnlyChangedChunks();
    void cancelKeepsTheInstalledGame();
    void controllerEndStopsTheUpdate();
    void hostileServersEndTheUpdate_data();
    void hostileServersEndTheUpdate();
    void filesLostMidUpdateAreMendedByTheFullPackage_data();
    void filesLostMidUpdateAreMendedByTheFullPackage();

private:
    // Signs in, installs v1.0.0 from its package, then offers v1.1.0 whose
    // content build differs in a few chunks.
    bool installFirstAndOfferSecond(LauncherController &c, bool slowObjects);
    ContentTest::Tree installedTree() const;
    QSet<QByteArray> chunksOf(const Build &build) const;

    Environment m_env;
    QTemporaryDir m_builds;
    ContentTest::Tree m_first;
    ContentTest::Tree m_second;
    Build m_firstBuild;
    Build m_secondBuild;
};

void GameContentUpdateTest::initTestCase()
{
    QVERIFY(m_env.setUp());
    QVERIFY(m_builds.isValid());
    m_first = sampleTree("1.0.0");
    m_second = sampleTree("1.1.0", 1);
    m_firstBuild = makeBuild(m_builds.path(), m_first, "1.0.0");
    m_secondBuild = makeBuild(m_builds.path(), m_second, "1.1.0");
    QVERIFY(!m_firstBuild.sha256.isEmpty());
    QVERIFY(!m_secondBuild.sha256.isEmpty());
}

void GameContentUpdateTest::init()
{
    m_env.reset();
}

ContentTest::Tree GameContentUpdateTest::installedTree() const
{
    ContentTest::Tree tree = ContentTest::readTree(m_env.gameFolder());
    tree.remove(QStringLiteral(".tarsenn-game-content.json"));
    return tree;
}

QSet<QByteArray> GameContentUpdateTest::chunksOf(const Build &build) const
{
    QFile manifest(QDir(build.dir).filePath("manifest"));
    if (!manifest.open(QIODevice::ReadOnly))
        return {};
    QSet<QByteArray> chunks;
    for (const QJsonValue &file : QJsonDocument::fromJson(manifest.readAll()).object().value("files").toArray()) {
        for (const QJsonValue &chunk : file.toObject().value("chunks").toArray())
            chunks.insert(chunk.toString().toLatin1());
    }
    return chunks;
}

bool GameContentUpdateTest::installFirstAndOfferSecond(LauncherController &c, bool slowObjects)
{
    const QByteArray firstPackage = packageOf(m_first);
    scriptCatalogue(m_env.server);
    scriptRelease(m_env.server,
                  releaseData(m_env.server, "1.0.0", firstPackage, {{"content", contentSource(m_env.server, m_firstBuild)}}));
    servePackage(m_env.server, firstPackage);
    serveBuilds(m_env.server, {m_firstBuild, m_secondBuild}, slowObjects);
    if (!signInAndSettle(m_env, c))
        return false;
    c.primaryAction();
    if (!waitIdle(c) || c.localVersion() != QLatin1String("1.0.0"))
        return false;
    // The full install recorded what it installed, for the next update.
    if (!QFileInfo::exists(QDir(m_env.gameFolder()).filePath(".tarsenn-game-content.json")))
        return false;

    scriptRelease(m_env.server, releaseData(m_env.server, "1.1.0", packageOf(m_second),
                                            {{"content", contentSource(m_env.server, m_secondBuild)},
                                             {"previousContent", contentSource(m_env.server, m_firstBuild)}}));
    c.refreshAll();
    return waitIdle(c) && c.gameState() == LauncherController::UpdateAvailable;
}

void GameContentUpdateTest::updateFetchesOnlyChangedChunks()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installFirstAndOfferSecond(c, false));
    QCOMPARE(c.statusText(), QStringLiteral("本地版本 1.0.0，可更新至 1.1.0（正式版）"));
    QCOMPARE(c.primaryActionSubtitle(), QStringLiteral("更新至 v1.1.0"));

    QStringList transferTexts;
    QStringList buttonTexts;
    connect(&c, &LauncherController::stateChanged, this, [&] {
        transferTexts << c.transferText();
        buttonTexts << c.primaryActionText();
    });
    m_env.server.clearRequests();
    c.primaryAction();
    QVERIFY(waitIdle(c));

    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
    QCOMPARE(c.localVersion(), QStringLiteral("1.1.0"));
    QCOMPARE(c.statusText(), QStringLiteral("已安装 v1.1.0（正式版），可以直接启动"));
    const QString difference = ContentTest::describeDifference(installedTree(), m_second);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(!c.progressVisible());
    QVERIFY(c.gameFileDownloadPath().isEmpty());
    QVERIFY(!LauncherControllerProbe::contentUpdateRunning(c));

    // No package was fetched, and of the content only the chunks the
    // installed build lacks.
    QCOMPARE(m_env.server.requestCount(kPackagePath), 0);
    QSet<QByteArray> fetched;
    for (const RecordedRequest &request : m_env.server.requests()) {
        if (request.path.contains(QLatin1String("/objects/")))
            fetched.insert(request.path.section(QLatin1Char('/'), -1).toLatin1());
    }
    const QSet<QByteArray> changed = chunksOf(m_secondBuild) - chunksOf(m_firstBuild);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(fetched, changed);
    QVERIFY(changed.size() < chunksOf(m_secondBuild).size());

    QVERIFY(transferTexts.contains(QStringLiteral("正在对比已安装的游戏文件…")));
    QVERIFY(transferTexts.contains(QStringLiteral("校验并准备游戏文件 100%")));
    QVERIFY(buttonTexts.contains(QStringLiteral("更新游戏 0%")));
}

void GameContentUpdateTest::cancelKeepsTheInstalledGame()
{
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installFirstAndOfferSecond(c, true));
    c.primaryAction();
    QVERIFY(QTest::qWaitFor([&c] { return !c.gameFileDownloadPath().isEmpty(); }, TestSupport::kEventWaitMs));
    QVERIFY(c.downloading());
    QCOMPARE(c.gameStateText(), QStringLiteral("正在下载"));

    c.cancelDownload();
    // The per-file line stops at once: after the cancel it only clears.
    QStringList shownAfterCancel;
    connect(&c, &LauncherController::gameFileDownloadChanged, this,
            [&] { shownAfterCancel << c.gameFileDownloadDetail(); });
    QVERIFY(waitIdle(c));
    QCOMPARE(shownAfterCancel, QStringList{QString()});

    QCOMPARE(c.statusText(), QStringLiteral("游戏更新已取消"));
    QVERIFY(c.errorText().isEmpty());
    QCOMPARE(int(c.gameState()), int(LauncherController::UpdateAvailable));
    QCOMPARE(c.localVersion(), QStringLiteral("1.0.0"));
    const QString difference = ContentTest::describeDifference(installedTree(), m_first);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(c.gameFileDownloadPath().isEmpty());
    QVERIFY(!c.progressVisible());
    QVERIFY(!LauncherControllerProbe::contentUpdateRunning(c));
}

void GameContentUpdateTest::controllerEndStopsTheUpdate()
{
    {
        LauncherController c(nullptr, nullptr, false);
        QVERIFY(installFirstAndOfferSecond(c, true));
        c.primaryAction();
        QVERIFY(QTest::qWaitFor([&c] { return !c.gameFileDownloadPath().isEmpty(); }, TestSupport::kEventWaitMs));
    }
    // The task sees its cancel flag and ends; nothing is left half done.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(TestSupport::kEventWaitMs));
    QVERIFY(!GameContentUpdate::isRecoveryPending(m_env.gameFolder()));
    const QString difference = ContentTest::describeDifference(installedTree(), m_first);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void GameContentUpdateTest::hostileServersEndTheUpdate_data()
{
    QTest::addColumn<QString>("target"); // "manifest" or "objects" of the new build
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("error");

    const QString fetchFailed = QStringLiteral("无法获取游戏更新内容，请重新检查版本后重试");
    const QString stopped = QStringLiteral("无法获取游戏更新内容：");
    QTest::newRow("object drip") << "objects" << "drip" << stopped + HostileServer::kTooSlowText;
    QTest::newRow("object stall") << "objects" << "stall" << stopped + HostileServer::kTooSlowText;
    QTest::newRow("object steady past the deadline") << "objects" << "deadline" << stopped + HostileServer::kDeadlineText;
    QTest::newRow("manifest stall") << "manifest" << "stall" << stopped + HostileServer::kTooSlowText;
    QTest::newRow("manifest as an error page with 200") << "manifest" << "html"
                                                        << QStringLiteral("游戏文件清单 SHA-256 校验失败");
    QTest::newRow("object redirect") << "objects" << "redirect" << fetchFailed;
    QTest::newRow("endless object") << "objects" << "endless" << fetchFailed;
}

void GameContentUpdateTest::hostileServersEndTheUpdate()
{
    QFETCH(QString, target);
    QFETCH(QString, mode);
    QFETCH(QString, error);

    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installFirstAndOfferSecond(c, false));
    // The new build's files answer in the row's way; the old build's as ever.
    const QString newBuild = kBuildsPath + QString::fromLatin1(m_secondBuild.sha256) + "/";
    const QString dir = m_secondBuild.dir;
    m_env.server.setPrefixHandler("GET", newBuild, [=, this](const RecordedRequest &request) {
        const QString file = request.path.mid(newBuild.size());
        QFile data(QDir(dir).filePath(file));
        if (!data.open(QIODevice::ReadOnly))
            return ScriptedResponse::status(404);
        const QByteArray bytes = data.readAll();
        if (!file.startsWith(target))
            return ScriptedResponse::bytes(bytes);
        // Chunks can be small; the slow modes need a body that outlasts the guard.
        const QByteArray slow = bytes.size() >= 64 * 1024 ? bytes : bytes + QByteArray(64 * 1024, 'p');
        if (mode == QLatin1String("drip"))
            return HostileServer::drip(slow);
        if (mode == QLatin1String("stall"))
            return HostileServer::stall(slow);
        if (mode == QLatin1String("deadline"))
            return HostileServer::pastDeadline(slow);
        if (mode == QLatin1String("html"))
            return ScriptedResponse::htmlErrorPage();
        if (mode == QLatin1String("redirect"))
            return ScriptedResponse::redirect(m_env.server.url(request.path + ".moved").toEncoded());
        return HostileServer::endless(bytes);
    });

    // Rows that are not about a slow server are ended by their error alone.
    std::optional<HostileServer::ShortGuard> shortGuard;
    if (const TransferGuard::Stop stop = HostileServer::stopNamedIn(error); stop != TransferGuard::Stop::None)
        shortGuard.emplace(stop);
    else
        shortGuard.emplace(HostileServer::ShortGuard::NoTimedStop{});
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QCOMPARE(c.errorText(), error);
    QCOMPARE(c.localVersion(), QStringLiteral("1.0.0"));
    const QString difference = ContentTest::describeDifference(installedTree(), m_first);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(!GameContentUpdate::isRecoveryPending(m_env.gameFolder()));
    QVERIFY(!c.progressVisible());
    QVERIFY(!LauncherControllerProbe::contentUpdateRunning(c));
    for (const RecordedRequest &request : m_env.server.requests())
        QVERIFY(!request.path.endsWith(QLatin1String(".moved"))); // never followed
}

void GameContentUpdateTest::filesLostMidUpdateAreMendedByTheFullPackage_data()
{
    QTest::addColumn<bool>("withdrawn");
    QTest::newRow("the newer release is still offered") << false;
    // The platform withdrew 1.1.0: the release offered is the installed
    // version, yet the game is still marked for repair.
    QTest::newRow("the installed release is offered again") << true;
}

void GameContentUpdateTest::filesLostMidUpdateAreMendedByTheFullPackage()
{
    // Right after the update moved the new level into place, another program
    // swaps the data folder for a link to a folder of its own. The update is
    // undone as far as it can be, the old level cannot go back: the player is
    // told, the game is marked for repair and does not start, and the next
    // click (once the other program undid its swap) installs the full package
    // of the release offered then.
    QFETCH(bool, withdrawn);
    LauncherController c(nullptr, nullptr, false);
    QVERIFY(installFirstAndOfferSecond(c, false));
    servePackage(m_env.server, packageOf(m_second));
    const QString data = QDir(m_env.gameFolder()).filePath("PowerKestrafenData");
    const QString movedAway = QFileInfo(m_env.gameFolder()).absolutePath() + "/moved-away";
    const QString outside = m_builds.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(ContentTest::readTree(outside).isEmpty());
    bool swapped = false;
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step step, int) {
        if (step == ReplaceJournal::Step::MovedIn && !swapped) {
            swapped = QDir().rename(data, movedAway) && QFile::link(outside, data);
        }
    });
    c.primaryAction();
    const bool idle = waitIdle(c);
    ReplaceJournal::setStepHook({});
    QVERIFY(idle);
    QVERIFY(swapped);
    QCOMPARE(c.errorText(),
             QStringLiteral("更新期间游戏文件被其他程序删除或替换：PowerKestrafenData/level0；其余更改已撤销，请修复游戏"));
    QVERIFY(ContentTest::readTree(outside).isEmpty());
    QVERIFY(!GameContentUpdate::isRecoveryPending(m_env.gameFolder()));
    QVERIFY(GameContentUpdate::isRepairNeeded(m_env.gameFolder()));
    QCOMPARE(int(c.gameState()), int(LauncherController::UpdateAvailable));
    QCOMPARE(c.statusText(), QStringLiteral("游戏文件不完整，点击修复"));

    // The other program puts the folder back: it holds the new level and the
    // old assets, a mix only the full package mends.
    QVERIFY(QFile::remove(data));
    QVERIFY(QDir().rename(movedAway, data));
    const ContentTest::Tree &offered = withdrawn ? m_first : m_second;
    const QString offeredVersion = withdrawn ? QStringLiteral("1.0.0") : QStringLiteral("1.1.0");
    if (withdrawn) {
        const QByteArray firstPackage = packageOf(m_first);
        scriptRelease(m_env.server, releaseData(m_env.server, "1.0.0", firstPackage,
                                                {{"content", contentSource(m_env.server, m_firstBuild)}}));
        servePackage(m_env.server, firstPackage);
        c.refreshAll();
        QVERIFY(waitIdle(c));
        QCOMPARE(c.localVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(c.statusText(), QStringLiteral("游戏文件不完整，点击修复"));
    }
    m_env.server.clearRequests();
    c.primaryAction();
    QVERIFY(waitIdle(c));
    QVERIFY2(c.errorText().isEmpty(), qPrintable(c.errorText()));
    QCOMPARE(m_env.server.requestCount(kPackagePath), 1);
    QCOMPARE(c.localVersion(), offeredVersion);
    const QString difference = ContentTest::describeDifference(installedTree(), offered);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(!GameContentUpdate::isRepairNeeded(m_env.gameFolder()));
    QCOMPARE(int(c.gameState()), int(LauncherController::Ready));
}

QTEST_MAIN(GameContentUpdateTest)
#include "tst_gamecontentupdate.moc"
