// The controller's incremental update task: an installed game updates by
// fetching only the chunks that changed, applies the result on the GUI
// thread, and a cancel or the controller's end stops it with the game folder
// left exactly as it was.
#include "tests/game/gametestsupport.h"

#include <QJsonDocument>
#include <QSet>
#include <QThreadPool>
#include <QTemporaryDir>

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
    QVERIFY(QTest::qWaitFor([&c] { return !c.gameFileDownloadPath().isEmpty(); }, 15000));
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
        QVERIFY(QTest::qWaitFor([&c] { return !c.gameFileDownloadPath().isEmpty(); }, 15000));
    }
    // The task sees its cancel flag and ends; nothing is left half done.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    QVERIFY(!GameContentUpdate::isRecoveryPending(m_env.gameFolder()));
    const QString difference = ContentTest::describeDifference(installedTree(), m_first);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(GameContentUpdateTest)
#include "tst_gamecontentupdate.moc"
