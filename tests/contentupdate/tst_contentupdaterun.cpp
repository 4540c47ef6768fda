// The update run against a loopback content server: what is fetched, what is
// reused, what is deleted, and how fetch failures, cancellation, a second
// launcher and a changing game folder end the run.

#include "contenttestsupport.h"
#include "platform/replacejournal.h"
#include "platform/sha256.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QLockFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ContentTest;

namespace {

constexpr qint64 MiB = GameContentUpdate::ChunkSize;
const QString kMarker = QStringLiteral(".tarsenn-game-content.json");
const QString kFetchFailed = QStringLiteral("无法获取游戏更新内容，请重新检查版本后重试");

#define COMPARE_TREE(actual, expected)                                                                              \
    QVERIFY2((actual) == (expected), qPrintable(describeDifference((actual), (expected))))

// Runs the call on a pool thread while this thread keeps serving.
InstallResult runInWorker(const std::function<InstallResult()> &call)
{
    QFutureWatcher<InstallResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<InstallResult>::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(call));
    if (!watcher.isFinished())
        loop.exec();
    if (!watcher.isFinished())
        return InstallResult::failure(QStringLiteral("test: the run did not end"));
    return watcher.result();
}

QSet<QByteArray> chunksOf(const Build &build)
{
    const ContentManifest manifest = GameContentUpdate::parseContentManifest(build.manifest, {}, build.version);
    QSet<QByteArray> chunks;
    for (const ContentFileEntry &file : manifest.files)
        for (const QByteArray &hash : file.chunks)
            chunks.insert(hash);
    return chunks;
}

QSet<QByteArray> chunksOf(const QByteArray &bytes)
{
    QSet<QByteArray> chunks;
    for (qint64 at = 0; at < bytes.size(); at += MiB)
        chunks.insert(Sha256::hashHex(bytes.mid(at, MiB)));
    return chunks;
}

class Fixture
{
public:
    Fixture()
    {
        const QByteArray exeA = pattern(2 * MiB + 5000, 1);
        QByteArray exeB = exeA;
        exeB.replace(2 * MiB + 10, 100, pattern(100, 50)); // last chunk changes
        const QByteArray bigA = pattern(3 * MiB + 100, 2);
        QByteArray bigB = bigA;
        bigB.replace(MiB + 7, 3, "new"); // one chunk in the middle changes
        oldName = pattern(MiB + 10, 4);
        repeated = pattern(MiB, 5);
        tail = pattern(500, 6);

        treeA = gameTree(QStringLiteral("1.0.0"), {{QStringLiteral("PowerKestrafen.exe"), exeA},
                                                  {QStringLiteral("Data/big.bin"), bigA},
                                                  {QStringLiteral("Data/unchanged.dat"), pattern(MiB + MiB / 2, 3)},
                                                  {QStringLiteral("Data/removed.txt"), "remove me"},
                                                  {QStringLiteral("Data/old-name.bin"), oldName},
                                                  {QStringLiteral("Data/empty.txt"), {}}});
        treeB = gameTree(QStringLiteral("1.1.0"), {{QStringLiteral("PowerKestrafen.exe"), exeB},
                                                  {QStringLiteral("Data/big.bin"), bigB},
                                                  {QStringLiteral("Data/unchanged.dat"), pattern(MiB + MiB / 2, 3)},
                                                  {QStringLiteral("Data/new-name.bin"), oldName},
                                                  {QStringLiteral("Data/new1.bin"), repeated + tail},
                                                  {QStringLiteral("Data/new2.bin"), repeated},
                                                  {QStringLiteral("Data/empty.txt"), {}}});
        buildA = makeBuild(dir.path(), QStringLiteral("a"), treeA);
        buildB = makeBuild(dir.path(), QStringLiteral("b"), treeB);
        sourceA = server.addBuild(buildA);
        sourceB = server.addBuild(buildB);
        game = dir.path() + QLatin1String("/game/PowerKestrafen");
        state = GameContentUpdate::contentStateDirectory(game);
    }

    // The game as a full install of A (with its marker) plus the player's files.
    Tree installA(bool withMarker = true)
    {
        Tree installed = treeA;
        installed.insert(QStringLiteral("saves/slot1.dat"), "player data");
        installed.insert(QStringLiteral("Data/user-notes.txt"), "not in any manifest");
        if (withMarker)
            installed.insert(kMarker, buildA.manifest);
        writeTree(game, installed);
        return installed;
    }

    // What the game holds after updating `installed` from A to B: A's
    // dropped files gone, B's files and marker in, the player's files kept.
    Tree updatedToB(Tree installed) const
    {
        installed.remove(QStringLiteral("Data/removed.txt"));
        installed.remove(QStringLiteral("Data/old-name.bin"));
        for (auto it = treeB.cbegin(); it != treeB.cend(); ++it)
            installed.insert(it.key(), it.value());
        installed.insert(kMarker, buildB.manifest);
        return installed;
    }

    InstallResult update(const GameContentSource &target, const QString &version,
                         const GameContentSource &previous = {}, int workers = 0)
    {
        return runInWorker([=, this] {
            return GameContentUpdate::install(
                game, version, target, previous, cancelled,
                [this](int percent) { progress.append(percent); }, {},
                [this](const QString &path, qint64 done, qint64 total) {
                    transfers.append({path, done, total});
                },
                workers);
        });
    }

    void verifyNoLeftovers() const
    {
        QVERIFY(!QFileInfo::exists(state + QLatin1String("/new")));
        QVERIFY(!QFileInfo::exists(state + QLatin1String("/old")));
        QVERIFY(!QFileInfo::exists(state + QLatin1String("/pending.json")));
        QVERIFY(!QFileInfo::exists(state + QLatin1String("/update.lock")));
    }

    struct Transfer
    {
        QString path;
        qint64 done = 0;
        qint64 total = 0;
    };

    QTemporaryDir dir;
    ContentServer server;
    Tree treeA, treeB;
    QByteArray oldName, repeated, tail;
    Build buildA, buildB;
    GameContentSource sourceA, sourceB;
    QString game, state;
    std::atomic<bool> cancelled{false};
    QList<int> progress;
    QList<Transfer> transfers;
};

} // namespace

class TestContentUpdateRun : public QObject
{
    Q_OBJECT

private slots:
    void updateFetchesOnlyMissingChunks();
    void updateToInstalledVersionCommitsOnlyMarker();
    void withoutOldManifestNothingIsDeleted();
    void unusableMarkerFallsBackToPreviousSource_data();
    void unusableMarkerFallsBackToPreviousSource();
    void unreachablePreviousSourceFailsRun();
    void fetchFailuresLeaveGameUntouched_data();
    void fetchFailuresLeaveGameUntouched();
    void cancelDuringChunkDownloadIsPrompt();
    void cancelBeforeStartTouchesNothing();
    void secondRunWhileFirstRunsIsRefused();
    void versionChangedDuringPreparationFailsBeforeCommit();
    void preparedVersionMustMatchRelease();
    void fetchFunctionReplacesNetwork();
    void absentChunksAreFetchedBeforeFilesAreWaitedFor_data();
    void absentChunksAreFetchedBeforeFilesAreWaitedFor();
    void markerThatUndersellsTheGameStillGivesTheTarget();
    void workersPrepareWhatOneThreadPrepares_data();
    void workersPrepareWhatOneThreadPrepares();
    void refusedFileStopsWorkersAndKeepsGame();
    void smallChangesArePatchedInPlace();
    void fileWrittenAfterHashingIsNotPatched_data();
    void fileWrittenAfterHashingIsNotPatched();
    void foreignByteInTheLastPatchedChunkUndoesTheUpdate_data();
    void foreignByteInTheLastPatchedChunkUndoesTheUpdate();
    void recordInstalledContentWritesMarkerOnlyWhenSafe();
};

void TestContentUpdateRun::updateFetchesOnlyMissingChunks()
{
    Fixture f;
    const Tree expected = f.updatedToB(f.installA());
    const QString executable = f.game + QLatin1String("/PowerKestrafen.exe");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
    QVERIFY(QFile::setPermissions(executable, mode));

    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QVERIFY2(result.success, qPrintable(result.message));
    QVERIFY(result.message.isEmpty());
    COMPARE_TREE(readTree(f.game), expected);
    f.verifyNoLeftovers();
    QCOMPARE(QFile::permissions(executable), mode); // replaced, still executable

    // Exactly the chunks the installed build lacks, each once: the changed
    // chunk of the executable and of big.bin, the version file, and the two
    // chunks of the new files (the shared one only once). new-name.bin is
    // rebuilt from old-name.bin on disk.
    QSet<QByteArray> missing = chunksOf(f.buildB);
    missing.subtract(chunksOf(f.buildA));
    QCOMPARE(missing.size(), 5);
    const QStringList objects = f.server.objectRequests();
    QCOMPARE(QSet<QString>(objects.cbegin(), objects.cend()).size(), objects.size());
    QSet<QByteArray> fetched;
    for (const QString &hash : objects)
        fetched.insert(hash.toLatin1());
    QCOMPARE(fetched, missing);
    QCOMPARE(f.server.count(QStringLiteral("manifest")), 1);

    // Per-file progress ends at 100; byte progress stays within each file and
    // ends with the clearing call.
    QVERIFY(!f.progress.isEmpty());
    QCOMPARE(f.progress.size(), f.treeB.size());
    QCOMPARE(f.progress.last(), 100);
    QVERIFY(std::is_sorted(f.progress.cbegin(), f.progress.cend()));
    QVERIFY(!f.transfers.isEmpty());
    QCOMPARE(f.transfers.last().path, QString());
    QSet<QString> transferred;
    for (qsizetype i = 0; i + 1 < f.transfers.size(); ++i) {
        const auto &t = f.transfers.at(i);
        QVERIFY(t.done > 0 && t.done <= t.total);
        transferred.insert(t.path);
    }
    // new2.bin is the shared chunk alone, taken from the block store.
    QCOMPARE(transferred, (QSet<QString>{QStringLiteral("PowerKestrafen.exe"), QStringLiteral("Data/big.bin"),
                                         QStringLiteral("Data/new1.bin"),
                                         QStringLiteral("versions/PowerKestrafen_versions.dll")}));
}

void TestContentUpdateRun::updateToInstalledVersionCommitsOnlyMarker()
{
    Fixture f;
    writeTree(f.game, f.treeB); // a full install without a marker
    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QVERIFY2(result.success, qPrintable(result.message));
    Tree expected = f.treeB;
    expected.insert(kMarker, f.buildB.manifest);
    COMPARE_TREE(readTree(f.game), expected);
    QVERIFY(f.server.objectRequests().isEmpty());
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::withoutOldManifestNothingIsDeleted()
{
    Fixture f;
    Tree expected = f.installA(false);
    for (auto it = f.treeB.cbegin(); it != f.treeB.cend(); ++it)
        expected.insert(it.key(), it.value());
    expected.insert(kMarker, f.buildB.manifest);

    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QVERIFY2(result.success, qPrintable(result.message));
    // removed.txt and old-name.bin stay: nothing says they were the game's.
    COMPARE_TREE(readTree(f.game), expected);
    // Without the old manifest the renamed file's chunks are fetched.
    const QStringList objects = f.server.objectRequests();
    for (const QByteArray &hash : chunksOf(f.oldName))
        QVERIFY(objects.contains(QString::fromLatin1(hash)));
}

void TestContentUpdateRun::unusableMarkerFallsBackToPreviousSource_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("corrupt") << QByteArray("{\"schema\":1,");
    QTest::newRow("other version") << QByteArray(); // filled in with build B's manifest
}

void TestContentUpdateRun::unusableMarkerFallsBackToPreviousSource()
{
    QFETCH(QByteArray, marker);
    Fixture f;
    const Tree expected = f.updatedToB(f.installA(false));
    writeTree(f.game, {{kMarker, marker.isEmpty() ? f.buildB.manifest : marker}});

    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"), f.sourceA);
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(f.server.count(QStringLiteral("manifest")), 2); // target and previous
    COMPARE_TREE(readTree(f.game), expected);
}

void TestContentUpdateRun::unreachablePreviousSourceFailsRun()
{
    Fixture f;
    const Tree installed = f.installA(false);
    GameContentSource unknown = f.sourceA;
    const QByteArray otherHash = Sha256::hashHex("unknown build");
    unknown.baseUrl = QUrl(f.sourceA.baseUrl.toString().replace(QString::fromLatin1(f.sourceA.sha256),
                                                                QString::fromLatin1(otherHash)));
    unknown.sha256 = otherHash;
    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"), unknown);
    QCOMPARE(result.message, kFetchFailed);
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::fetchFailuresLeaveGameUntouched_data()
{
    QTest::addColumn<QString>("target"); // "manifest" or "object" (a chunk only build B has)
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bodySize");   // -1: serve the real body; else that many wrong bytes
    QTest::addColumn<bool>("redirect");
    QTest::addColumn<QString>("message");

    const QString hashFailed = QStringLiteral("游戏文件清单 SHA-256 校验失败");
    const QString chunkFailed = QStringLiteral("游戏内容块 SHA-256 校验失败");
    QTest::newRow("manifest redirect") << "manifest" << 302 << -1 << true << kFetchFailed;
    QTest::newRow("manifest 404") << "manifest" << 404 << -1 << false << kFetchFailed;
    QTest::newRow("manifest 203") << "manifest" << 203 << -1 << false << kFetchFailed;
    QTest::newRow("manifest over 4 MiB") << "manifest" << 200 << int(GameContentUpdate::ManifestLimit + 1) << false
                                         << kFetchFailed;
    QTest::newRow("manifest of 4 MiB, wrong") << "manifest" << 200 << int(GameContentUpdate::ManifestLimit) << false
                                              << hashFailed;
    QTest::newRow("manifest wrong") << "manifest" << 200 << 100 << false << hashFailed;
    QTest::newRow("object redirect") << "object" << 307 << -1 << true << kFetchFailed;
    QTest::newRow("object 500") << "object" << 500 << -1 << false << kFetchFailed;
    QTest::newRow("object too long") << "object" << 200 << int(MiB + 1) << false << kFetchFailed;
    QTest::newRow("object wrong bytes") << "object" << 200 << int(MiB) << false << chunkFailed;
    QTest::newRow("object short") << "object" << 200 << 10 << false << chunkFailed;
}

void TestContentUpdateRun::fetchFailuresLeaveGameUntouched()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(int, bodySize);
    QFETCH(bool, redirect);
    QFETCH(QString, message);

    Fixture f;
    const Tree installed = f.installA();
    const QString relative = target == QLatin1String("manifest")
        ? target
        : QLatin1String("objects/") + QString::fromLatin1(Sha256::hashHex(f.repeated));
    ContentServer::Script script;
    script.status = status;
    if (bodySize >= 0) {
        script.replaceBody = true;
        script.body = QByteArray(bodySize, 'w');
    }
    const QString elsewhere = QStringLiteral("/elsewhere/") + relative;
    if (redirect)
        script.location = f.server.origin().resolved(QUrl(elsewhere)).toEncoded();
    f.server.script(relative, script);

    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
    QVERIFY(!f.server.requests().contains(elsewhere)); // never followed
}

void TestContentUpdateRun::cancelDuringChunkDownloadIsPrompt()
{
    Fixture f;
    const Tree installed = f.installA();
    const QString hanging = QLatin1String("objects/") + QString::fromLatin1(Sha256::hashHex(f.repeated));
    ContentServer::Script script;
    script.hang = true;
    f.server.script(hanging, script);

    QElapsedTimer sinceCancel;
    f.server.onRequest = [&](const QString &relative) {
        if (relative == hanging) {
            // Let the first bytes arrive, then cancel while the request runs.
            QTimer::singleShot(200, [&] {
                f.cancelled.store(true);
                sinceCancel.start();
            });
        }
    };
    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    const qint64 elapsed = sinceCancel.elapsed();
    QCOMPARE(result.message, QStringLiteral("游戏下载已取消"));
    qInfo("cancel took %lld ms", elapsed);
    // The poll runs every 100 ms; without it the run would wait 30 s.
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::cancelBeforeStartTouchesNothing()
{
    Fixture f;
    const Tree installed = f.installA();
    f.cancelled.store(true);
    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QCOMPARE(result.message, QStringLiteral("游戏下载已取消"));
    QVERIFY(f.server.requests().isEmpty());
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::secondRunWhileFirstRunsIsRefused()
{
    Fixture f;
    const Tree installed = f.installA();
    const QString hanging = QLatin1String("objects/") + QString::fromLatin1(Sha256::hashHex(f.repeated));
    ContentServer::Script script;
    script.hang = true;
    f.server.script(hanging, script);

    InstallResult second;
    f.server.onRequest = [&](const QString &relative) {
        if (relative != hanging)
            return;
        // The first run now holds the lock and waits for this chunk.
        QTimer::singleShot(0, [&] {
            const std::atomic<bool> never{false};
            second = runInWorker([&] {
                return GameContentUpdate::install(f.game, QStringLiteral("1.1.0"), f.sourceB, {}, never);
            });
            f.cancelled.store(true);
        });
    };
    const InstallResult first = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QCOMPARE(second.message, QStringLiteral("游戏更新正在由另一个启动器处理"));
    QCOMPARE(first.message, QStringLiteral("游戏下载已取消"));
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::versionChangedDuringPreparationFailsBeforeCommit()
{
    Fixture f;
    Tree installed = f.installA();
    const QString versionFile = QStringLiteral("versions/PowerKestrafen_versions.dll");
    const InstallResult result = runInWorker([&] {
        return GameContentUpdate::install(f.game, QStringLiteral("1.1.0"), f.sourceB, {}, f.cancelled,
                                          [&](int) { writeTree(f.game, {{versionFile, "1.0.5"}}); });
    });
    QCOMPARE(result.message, QStringLiteral("下载期间已安装游戏版本发生变化"));
    installed.insert(versionFile, "1.0.5");
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::preparedVersionMustMatchRelease()
{
    Fixture f;
    const Tree installed = f.installA();
    // The build claims 1.2.0 while its version file says 1.1.0.
    const Build mislabelled = makeBuild(f.dir.path(), QStringLiteral("c"), f.treeB, QStringLiteral("1.2.0"));
    const GameContentSource source = f.server.addBuild(mislabelled);
    const InstallResult result = f.update(source, QStringLiteral("1.2.0"));
    QCOMPARE(result.message, QStringLiteral("更新文件的实际版本与发布版本不一致"));
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::fetchFunctionReplacesNetwork()
{
    Fixture f;
    f.installA();
    QStringList asked;
    const auto fetch = [&](const GameContentSource &source, const QString &relative, qint64 limit) {
        asked << relative;
        const QString dir = source == f.sourceB ? f.buildB.dir : f.buildA.dir;
        return GameContentUpdate::readFileBounded(dir + QLatin1Char('/') + relative, limit);
    };
    const InstallResult result =
        GameContentUpdate::install(f.game, QStringLiteral("1.1.0"), f.sourceB, {}, f.cancelled, {}, fetch);
    QVERIFY2(result.success, qPrintable(result.message));
    QVERIFY(f.server.requests().isEmpty());
    QCOMPARE(asked.first(), QStringLiteral("manifest"));
    QCOMPARE(asked.size(), 1 + 5);
    QCOMPARE(readTree(f.game).value(kMarker), f.buildB.manifest);
}

void TestContentUpdateRun::absentChunksAreFetchedBeforeFilesAreWaitedFor_data()
{
    QTest::addColumn<int>("workers");
    QTest::addRow("one worker") << 1;
    QTest::addRow("four workers") << 4;
}

void TestContentUpdateRun::absentChunksAreFetchedBeforeFilesAreWaitedFor()
{
    // The chunks that no installed file holds by the old manifest are fetched
    // while the installed files are still being hashed: before the run has
    // waited for the first file, whichever files they belong to. A chunk that
    // an installed file holds elsewhere is never fetched.
    QFETCH(int, workers);
    Fixture f;
    const Tree expected = f.updatedToB(f.installA());
    std::atomic<int> preparedFiles{0};
    ReplaceJournal::setPrepareHook([&](int count) { preparedFiles.store(count); });
    const auto clearHook = qScopeGuard([] { ReplaceJournal::setPrepareHook({}); });
    QMap<QString, int> fetchedAt; // object -> files prepared when it was asked for
    const auto fetch = [&](const GameContentSource &source, const QString &relative, qint64 limit) {
        if (relative.startsWith(QLatin1String("objects/")))
            fetchedAt.insert(relative.mid(8), preparedFiles.load());
        const QString dir = source == f.sourceB ? f.buildB.dir : f.buildA.dir;
        return GameContentUpdate::readFileBounded(dir + QLatin1Char('/') + relative, limit);
    };
    const InstallResult result = runInWorker([&] {
        return GameContentUpdate::install(f.game, QStringLiteral("1.1.0"), f.sourceB, {}, f.cancelled, {}, fetch, {},
                                          workers);
    });
    QVERIFY2(result.success, qPrintable(result.message));
    COMPARE_TREE(readTree(f.game), expected);
    f.verifyNoLeftovers();

    QSet<QByteArray> missing = chunksOf(f.buildB);
    missing.subtract(chunksOf(f.buildA));
    QSet<QByteArray> fetched;
    for (auto it = fetchedAt.cbegin(); it != fetchedAt.cend(); ++it) {
        fetched.insert(it.key().toLatin1());
        QVERIFY2(it.value() == 0, qPrintable(QStringLiteral("%1 fetched after %2 files").arg(it.key()).arg(it.value())));
    }
    QCOMPARE(fetched, missing);
}

void TestContentUpdateRun::markerThatUndersellsTheGameStillGivesTheTarget()
{
    // The marker says A while the files are already B's: the chunks A lacks
    // are fetched ahead for nothing, yet the files that turn out current are
    // left alone and nothing of the fetched parts stays behind.
    Fixture f;
    writeTree(f.game, f.treeB);
    writeTree(f.game, {{kMarker, f.buildA.manifest}});
    // A's version file, so that the marker is believed.
    writeTree(f.game, {{QStringLiteral("versions/PowerKestrafen_versions.dll"), "1.0.0"}});
    const quint64 before = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(f.game + QLatin1String("/Data/big.bin")).constData(), &st) == 0
            ? quint64(st.st_ino) : 0;
    }();

    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QVERIFY2(result.success, qPrintable(result.message));
    Tree expected = f.treeB;
    expected.insert(kMarker, f.buildB.manifest);
    COMPARE_TREE(readTree(f.game), expected);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(f.game + QLatin1String("/Data/big.bin")).constData(), &st), 0);
    QCOMPARE(quint64(st.st_ino), before); // current: never replaced
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::workersPrepareWhatOneThreadPrepares_data()
{
    QTest::addColumn<bool>("withMarker");
    QTest::addColumn<bool>("emptyGame");
    QTest::addRow("update with marker") << true << false;
    QTest::addRow("update from previous source") << false << false;
    QTest::addRow("full download into an empty folder") << false << true;
}

void TestContentUpdateRun::workersPrepareWhatOneThreadPrepares()
{
    QFETCH(bool, withMarker);
    QFETCH(bool, emptyGame);
    struct Outcome
    {
        InstallResult result;
        Tree tree;
        QStringList requests;
        QList<int> progress;
    };
    auto runWith = [&](int workers) {
        Fixture f;
        if (!emptyGame)
            f.installA(withMarker);
        else
            QDir().mkpath(f.game);
        Outcome outcome;
        outcome.result = f.update(f.sourceB, QStringLiteral("1.1.0"), withMarker ? GameContentSource() : f.sourceA,
                                  workers);
        outcome.tree = readTree(f.game);
        outcome.requests = f.server.requests();
        outcome.progress = f.progress;
        f.verifyNoLeftovers();
        return outcome;
    };
    const Outcome one = runWith(1);
    const Outcome many = runWith(4);
    QVERIFY2(one.result.success, qPrintable(one.result.message));
    QVERIFY2(many.result.success, qPrintable(many.result.message));
    COMPARE_TREE(many.tree, one.tree);
    // The same chunks fetched, in the same order: the block store and the
    // installed copies are used exactly as by one thread.
    QCOMPARE(many.requests, one.requests);
    QCOMPARE(many.progress, one.progress);
}

void TestContentUpdateRun::smallChangesArePatchedInPlace()
{
    // The executable's last 5,000 bytes change: it is patched where it lies,
    // keeping its inode. An executable with a second name gets a new copy
    // instead: the other name must never see the new bytes.
    Fixture f;
    const Tree expected = f.updatedToB(f.installA());
    const auto inodeOf = [&](const QString &relative) {
        struct stat st {};
        return ::stat(QFile::encodeName(f.game + u'/' + relative).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    const QString executable = QStringLiteral("PowerKestrafen.exe");
    const quint64 before = inodeOf(executable);

    // A second run over a hard-linked executable replaces it instead.
    Fixture linked;
    linked.installA();
    const QString twin = linked.dir.path() + QLatin1String("/exe-twin");
    QCOMPARE(::link(QFile::encodeName(linked.game + u'/' + executable).constData(), QFile::encodeName(twin).constData()),
             0);

    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"));
    QVERIFY2(result.success, qPrintable(result.message));
    COMPARE_TREE(readTree(f.game), expected);
    QCOMPARE(inodeOf(executable), before);
    f.verifyNoLeftovers();

    const InstallResult second = linked.update(linked.sourceB, QStringLiteral("1.1.0"));
    QVERIFY2(second.success, qPrintable(second.message));
    QCOMPARE(readTree(linked.game).value(executable), linked.treeB.value(executable));
    QFile twinFile(twin);
    QVERIFY(twinFile.open(QIODevice::ReadOnly));
    QCOMPARE(twinFile.readAll(), linked.treeA.value(executable));
    linked.verifyNoLeftovers();
}

void TestContentUpdateRun::fileWrittenAfterHashingIsNotPatched_data()
{
    QTest::addColumn<bool>("timesSetBack");
    QTest::newRow("later modification time") << false;
    QTest::newRow("times set back") << true;
}

void TestContentUpdateRun::fileWrittenAfterHashingIsNotPatched()
{
    // Someone writes into the executable after the scan hashed it: a patch
    // would keep a chunk that is no longer right, so the run stops before its
    // commit and leaves the game as it found it, also when the writer puts
    // the file's times back.
    QFETCH(bool, timesSetBack);
    Fixture f;
    Tree installed = f.installA();
    const QString executable = QStringLiteral("PowerKestrafen.exe");
    QByteArray scribbled = installed.value(executable);
    scribbled.replace(10, 5, "xxxxx");
    bool written = false;
    const InstallResult result = runInWorker([&] {
        return GameContentUpdate::install(f.game, QStringLiteral("1.1.0"), f.sourceB, {}, f.cancelled, [&](int percent) {
            if (percent == 100 && !written) {
                written = true;
                const QByteArray path = QFile::encodeName(f.game + u'/' + executable);
                struct stat st {};
                ::stat(path.constData(), &st);
                writeTree(f.game, {{executable, scribbled}});
                // Either a modification time a second later than the scan
                // saw, or the one it saw.
                struct timespec times[2] = {st.st_atim, st.st_mtim};
                if (!timesSetBack)
                    ++times[1].tv_sec;
                ::utimensat(AT_FDCWD, path.constData(), times, 0);
            }
        });
    });
    QVERIFY(written);
    QCOMPARE(result.message, QStringLiteral("准备安装后游戏文件发生变化，请重试"));
    installed.insert(executable, scribbled);
    COMPARE_TREE(readTree(f.game), installed);
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::foreignByteInTheLastPatchedChunkUndoesTheUpdate_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("from"); // the changed bytes: from here ...
    QTest::addColumn<qint64>("to");   // ... up to here
    // Chunks 2 to 4 of 12: one range of whole chunks.
    QTest::newRow("whole chunks") << 12 * MiB << 2 * MiB << 5 * MiB;
    // Chunks 10 to the file's end: the last chunk is only 500 bytes long.
    QTest::newRow("up to a short last chunk") << 12 * MiB + 500 << 10 * MiB << 12 * MiB + 500;
}

void TestContentUpdateRun::foreignByteInTheLastPatchedChunkUndoesTheUpdate()
{
    // The changed chunks form one range, patched where the file lies. While
    // the patch is written, another program puts a byte of its own at the
    // range's last byte, after the patch wrote that spot. The read-back
    // before the commit point must cover the range up to its last chunk: it
    // finds the byte, and the update is undone.
    QFETCH(qint64, size);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    const QByteArray before = pattern(size, 21);
    QByteArray after = before;
    after.replace(from, to - from, pattern(to - from, 22));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ContentServer server;
    const QString terrain = QStringLiteral("Data/terrain.bin");
    const Tree treeA = gameTree(QStringLiteral("1.0.0"), {{terrain, before}});
    const Tree treeB = gameTree(QStringLiteral("1.1.0"), {{terrain, after}});
    const Build buildA = makeBuild(dir.path(), QStringLiteral("a"), treeA);
    const Build buildB = makeBuild(dir.path(), QStringLiteral("b"), treeB);
    server.addBuild(buildA);
    const GameContentSource sourceB = server.addBuild(buildB);
    const QString game = dir.path() + QLatin1String("/game/PowerKestrafen");
    Tree installed = treeA;
    installed.insert(kMarker, buildA.manifest);
    writeTree(game, installed);
    // Installed before the update looks at the files: it trusts the chunks
    // it hashed and reads back only what it writes.
    QVERIFY(waitUntilSettled(game));

    const QByteArray target = QFile::encodeName(game + u'/' + terrain);
    const qint64 spot = to - 1;
    bool patched = false;
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step step, int) {
        if (step != ReplaceJournal::Step::Patched)
            return;
        patched = true;
        const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::pwrite(fd, "!", 1, spot);
            ::close(fd);
        }
    });
    const auto unhook = qScopeGuard([] { ReplaceJournal::setStepHook({}); });
    const std::atomic<bool> cancelled{false};
    const InstallResult result = runInWorker([&] {
        return GameContentUpdate::install(game, QStringLiteral("1.1.0"), sourceB, {}, cancelled);
    });
    QVERIFY(patched); // in place, not as a new copy
    QCOMPARE(result.message, QStringLiteral("更新后的游戏文件与发布内容不一致：Data/terrain.bin；更新已撤销，请重试"));
    // The old bytes went back over the whole range, the foreign one too.
    COMPARE_TREE(readTree(game), installed);
}

void TestContentUpdateRun::refusedFileStopsWorkersAndKeepsGame()
{
    Fixture f;
    // A folder where the build has a file is refused by the worker that
    // looks at it; the others stop and nothing is prepared or committed.
    Tree installed = f.installA();
    installed.remove(QStringLiteral("Data/unchanged.dat"));
    QVERIFY(QFile::remove(f.game + QLatin1String("/Data/unchanged.dat")));
    QVERIFY(QDir().mkpath(f.game + QLatin1String("/Data/unchanged.dat")));
    const InstallResult result = f.update(f.sourceB, QStringLiteral("1.1.0"), {}, 4);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("游戏更新文件不安全：Data/unchanged.dat"));
    Tree expected = readTree(f.game);
    COMPARE_TREE(expected, installed);
    QVERIFY(QFileInfo(f.game + QLatin1String("/Data/unchanged.dat")).isDir());
    f.verifyNoLeftovers();
}

void TestContentUpdateRun::recordInstalledContentWritesMarkerOnlyWhenSafe()
{
    Fixture f;
    writeTree(f.game, f.treeA);
    const QString markerPath = f.game + QLatin1Char('/') + kMarker;
    const auto record = [&](const QString &version) {
        runInWorker([&] {
            GameContentUpdate::recordInstalledContent(f.game, version, f.sourceA);
            return InstallResult::ok();
        });
    };

    // Another version than the one installed: nothing written.
    record(QStringLiteral("1.1.0"));
    QVERIFY(!QFileInfo::exists(markerPath));

    // Another launcher holds the lock: nothing written, nothing reported.
    {
        QDir().mkpath(f.state);
        QLockFile lock(f.state + QLatin1String("/update.lock"));
        lock.setStaleLockTime(0);
        QVERIFY(lock.tryLock(0));
        record(QStringLiteral("1.0.0"));
        QVERIFY(!QFileInfo::exists(markerPath));
    }

    // An interrupted update is pending: the folder is not what was installed.
    writeTree(f.state, {{QStringLiteral("pending.json"), "[]"}});
    record(QStringLiteral("1.0.0"));
    QVERIFY(!QFileInfo::exists(markerPath));
    QFile::remove(f.state + QLatin1String("/pending.json"));

    record(QStringLiteral("1.0.0"));
    QCOMPARE(readTree(f.game).value(kMarker), f.buildA.manifest);
    QVERIFY(!QFileInfo::exists(f.state + QLatin1String("/update.lock")));

    // An invalid source leaves an earlier marker alone.
    GameContentUpdate::recordInstalledContent(f.game, QStringLiteral("1.0.0"), {});
    QCOMPARE(readTree(f.game).value(kMarker), f.buildA.manifest);
}

QTEST_GUILESS_MAIN(TestContentUpdateRun)
#include "tst_contentupdaterun.moc"
