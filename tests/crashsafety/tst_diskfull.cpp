// Disk-full runs: each multi-step install path (the content update, the full
// package install, the launcher's updater) works on a small tmpfs, mounted in
// a private mount namespace, that is filled to several levels first. Either
// the operation succeeds and leaves the new state, or it fails with a message
// that names the disk, leaves the previous state exactly as it was and leaves
// nothing of its own behind on the volume.

#include "crashfixtures.h"

#include "install/gamecontentupdate.h"
#include "platform/replacejournal.h"
#include "tests/contentupdate/contenttestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using namespace CrashFixture;

namespace {

// Why the volumes cannot be mounted here; empty when they can.
QString g_mountRefusal;

void enterPrivateMountNamespace()
{
    // Before any thread exists, so that every thread and child of this
    // process sees the volumes mounted below, and nothing outside does.
    if (::unshare(CLONE_NEWNS) != 0) {
        g_mountRefusal = QStringLiteral("no private mount namespace (unshare: %1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_mountRefusal = QStringLiteral("mounts cannot be made private (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

class SmallVolume
{
public:
    explicit SmallVolume(qint64 bytes)
        : m_path(m_holder.path() + "/volume")
    {
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        else
            m_mounted = true;
    }
    ~SmallVolume()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    qint64 freeBytes() const { return ReplaceJournal::freeSpace(m_path).bytes; }

    // Takes space away with one file until `left` bytes stay free, or less
    // than a page more (the volume gives whole pages).
    bool fillTo(qint64 left)
    {
        const qint64 take = (freeBytes() - left) / 4096 * 4096;
        if (take <= 0)
            return true;
        QFile filler(m_path + "/filler.bin");
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(1024 * 1024, 'f');
        qint64 written = 0;
        while (written < take) {
            const qint64 n = filler.write(block.constData(), qMin<qint64>(block.size(), take - written));
            if (n <= 0)
                break;
            written += n;
        }
        return filler.flush();
    }

private:
    QTemporaryDir m_holder;
    QString m_path;
    bool m_mounted = false;
    QString m_error;
};

bool namesTheDisk(Path path, const QString &message)
{
    switch (path) {
    case Path::Content:
        return message == QStringLiteral("写入游戏更新失败，请检查磁盘空间")
            || message.startsWith(QStringLiteral("磁盘空间不足：更新需要 "));
    case Path::Package:
        return message.startsWith(QStringLiteral("磁盘空间不足")) || message.contains(QStringLiteral("请检查磁盘空间"));
    case Path::Updater:
        // The box (the log may be unwritable on a full volume).
        return message.startsWith(QStringLiteral("磁盘空间不足，启动器更新未安装"));
    }
    return false;
}

} // namespace

class TestDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void nearlyFullVolumeKeepsThePreviousState_data();
    void nearlyFullVolumeKeepsThePreviousState();
    void contentUpdateJudgesTheSpaceUpFront();
    void contentUpdateFitsInTheSpaceItAsksFor_data();
    void contentUpdateFitsInTheSpaceItAsksFor();
};

void TestDiskFull::nearlyFullVolumeKeepsThePreviousState_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<double>("freeShare"); // free space as a share of the old state's size
    QTest::addColumn<bool>("checkFreeSpace");
    for (Path path : {Path::Content, Path::Package, Path::Updater}) {
        for (double share : {0.0, 0.05, 0.35, 0.7, 1.5, 4.0})
            QTest::addRow("%s, %.0f%% free", qPrintable(nameOf(path)), share * 100) << int(path) << share << true;
    }
    // Past the up-front check: the volume fills up while the files are written.
    for (Path path : {Path::Package, Path::Updater}) {
        for (double share : {0.05, 0.35, 0.7})
            QTest::addRow("%s, %.0f%% free, no up-front check", qPrintable(nameOf(path)), share * 100)
                << int(path) << share << false;
    }
}

void TestDiskFull::nearlyFullVolumeKeepsThePreviousState()
{
    if (!g_mountRefusal.isEmpty())
        QSKIP(qPrintable("a small volume cannot be mounted: " + g_mountRefusal
                         + "; run the test as root (CI and ./dev.sh do)"));
    QFETCH(int, path);
    QFETCH(double, freeShare);
    QFETCH(bool, checkFreeSpace);

    QTemporaryDir material;
    QVERIFY(material.isValid());
    // The new state, from a run where space is plenty.
    const Case reference(Path(path), material.path() + "/reference", material.path() + "/reference-work");
    reference.reset();
    QCOMPARE(runCommand(reference.operation()).exitCode, 0);
    const Snapshot newState = reference.state();

    const qint64 size = reference.footprint();
    SmallVolume volume(size * 6 + 16 * 1024 * 1024);
    if (!volume.mounted())
        QSKIP(qPrintable("a small volume cannot be mounted here: " + volume.error()
                         + "; run the test as root (CI and ./dev.sh do)"));
    const Case trial(Path(path), material.path() + "/material", volume.path());
    trial.reset();
    const Snapshot oldState = trial.state();
    const QStringList volumeBefore = QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY(volume.fillTo(qint64(size * freeShare)));

    const CommandResult result = runCommand(trial.operation(), checkFreeSpace);
    const Snapshot now = trial.state();
    if (result.exitCode == 0) {
        QVERIFY2(now == newState, qPrintable(describeDifference(now, newState)));
    } else {
        QVERIFY2(namesTheDisk(Path(path), result.message), qPrintable(result.message));
        QVERIFY2(now == oldState, qPrintable(describeDifference(now, oldState)));
    }
    // Nothing of the operation's own is left on the volume: no staging, no
    // state or journal folder, no temporary file beside the trees.
    QStringList volumeAfter = QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    volumeAfter.removeAll("filler.bin");
    QVERIFY(volumeAfter.contains("application") || volumeAfter.contains("launcher"));
    for (const QString &name : volumeAfter)
        QVERIFY2(volumeBefore.contains(name), qPrintable("left on the volume: " + name));
    if (freeShare >= 4.0)
        QCOMPARE(result.exitCode, 0); // with room to spare it must work
    qInfo("%s with %.0f%% free: %s", qPrintable(nameOf(Path(path))), freeShare * 100,
          result.exitCode == 0 ? "installed" : qPrintable(result.message.section(u'\n', -2).left(160)));
}

void TestDiskFull::contentUpdateJudgesTheSpaceUpFront()
{
    // Too little room for what the update stages: said before the first
    // chunk is fetched, with what it needs and what there is.
    if (!g_mountRefusal.isEmpty())
        QSKIP(qPrintable("a small volume cannot be mounted: " + g_mountRefusal));
    QTemporaryDir material;
    const Case sizing(Path::Content, material.path() + "/sizing", material.path() + "/sizing-work");
    const qint64 size = sizing.footprint();
    SmallVolume volume(size * 6 + 16 * 1024 * 1024);
    if (!volume.mounted())
        QSKIP(qPrintable("a small volume cannot be mounted here: " + volume.error()));
    const Case trial(Path::Content, material.path() + "/material", volume.path());
    trial.reset();
    const Snapshot oldState = trial.state();
    QVERIFY(volume.fillTo(size / 3));
    int fetched = 0;
    ReplaceJournal::setPrepareHook([&](int) { ++fetched; });
    const CommandResult result = runCommand(trial.operation());
    ReplaceJournal::setPrepareHook({});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.message.startsWith(QStringLiteral("磁盘空间不足：更新需要 ")), qPrintable(result.message));
    QVERIFY(result.message.endsWith(QStringLiteral("；未开始更新")));
    QCOMPARE(fetched, 0); // not one file was prepared
    QCOMPARE(trial.state(), oldState);
}

void TestDiskFull::contentUpdateFitsInTheSpaceItAsksFor_data()
{
    // Each kind of change weighs more than the estimate's spare room, so an
    // estimate that leaves any part out asks for less than the run writes.
    using ContentTest::pattern;
    using ContentTest::Tree;
    constexpr qint64 MiB = GameContentUpdate::ChunkSize;
    QTest::addColumn<Tree>("before");
    QTest::addColumn<Tree>("after");

    QTest::newRow("a new file") << Tree{} << Tree{{"Data/added.bin", pattern(3 * MiB + 5, 1)}};
    QTest::newRow("a file written anew")
        << Tree{{"Data/level.bin", pattern(3 * MiB + 5, 2)}} << Tree{{"Data/level.bin", pattern(3 * MiB + 5, 3)}};
    // Three of sixteen chunks change: they are written in place, their old
    // bytes are kept for a rollback. Either part alone, even halved, weighs
    // more than the spare room.
    const QByteArray assets = pattern(16 * MiB, 4);
    QByteArray patched = assets;
    patched.replace(3 * MiB + 10, 100, pattern(100, 5));
    patched.replace(7 * MiB + 10, 100, pattern(100, 6));
    patched.replace(12 * MiB + 10, 100, pattern(100, 11));
    QTest::newRow("a file patched in place") << Tree{{"Data/assets.bin", assets}}
                                             << Tree{{"Data/assets.bin", patched}};
    // Grows by two chunks and a little: the new chunks land beyond its end.
    const QByteArray growing = pattern(8 * MiB, 7);
    QTest::newRow("a file growing in place")
        << Tree{{"Data/growing.bin", growing}} << Tree{{"Data/growing.bin", growing + pattern(2 * MiB + 100, 8)}};
    // Loses two chunks, and its new last chunk changes: the cut-off bytes are
    // kept for a rollback as well.
    QByteArray shrunk = pattern(10 * MiB, 9).left(8 * MiB);
    shrunk.replace(7 * MiB + 10, 100, pattern(100, 10));
    QTest::newRow("a file shrinking in place")
        << Tree{{"Data/shrinking.bin", pattern(10 * MiB, 9)}} << Tree{{"Data/shrinking.bin", shrunk}};
    QTest::newRow("all of these at once")
        << Tree{{"Data/level.bin", pattern(3 * MiB + 5, 2)}, {"Data/assets.bin", assets},
                {"Data/growing.bin", growing}, {"Data/shrinking.bin", pattern(10 * MiB, 9)}}
        << Tree{{"Data/added.bin", pattern(3 * MiB + 5, 1)}, {"Data/level.bin", pattern(3 * MiB + 5, 3)},
                {"Data/assets.bin", patched}, {"Data/growing.bin", growing + pattern(2 * MiB + 100, 8)},
                {"Data/shrinking.bin", shrunk}};
}

void TestDiskFull::contentUpdateFitsInTheSpaceItAsksFor()
{
    // The space the update asks for before it fetches anything is all the
    // run takes at its peak: on a volume with exactly that much free, it
    // goes through.
    if (!g_mountRefusal.isEmpty())
        QSKIP(qPrintable("a small volume cannot be mounted: " + g_mountRefusal
                         + "; run the test as root (CI and ./dev.sh do)"));
    QFETCH(ContentTest::Tree, before);
    QFETCH(ContentTest::Tree, after);
    QTemporaryDir material;
    QVERIFY(material.isValid());
    const ContentTest::Tree treeA = ContentTest::gameTree(QStringLiteral("1.0.0"), before);
    const ContentTest::Tree treeB = ContentTest::gameTree(QStringLiteral("1.1.0"), after);
    const ContentTest::Build buildA = ContentTest::makeBuild(material.path(), QStringLiteral("a"), treeA);
    const ContentTest::Build buildB = ContentTest::makeBuild(material.path(), QStringLiteral("b"), treeB);

    SmallVolume volume(96 * 1024 * 1024);
    if (!volume.mounted())
        QSKIP(qPrintable("a small volume cannot be mounted here: " + volume.error()
                         + "; run the test as root (CI and ./dev.sh do)"));
    const QString game = volume.path() + QStringLiteral("/application/PowerKestrafen");
    const QString marker = QString::fromLatin1(GameContentUpdate::MarkerFileName);
    ContentTest::Tree installed = treeA;
    installed.insert(marker, buildA.manifest);
    ContentTest::writeTree(game, installed);

    const ContentManifest target =
        GameContentUpdate::parseContentManifest(buildB.manifest, buildB.sha256, QStringLiteral("1.1.0"));
    const ContentManifest old = GameContentUpdate::parseContentManifest(buildA.manifest, {}, QStringLiteral("1.0.0"));
    const qint64 needed = GameContentUpdate::stagingSpaceNeeded(target, old, buildB.manifest.size());
    QVERIFY(needed > 0);
    // Before it judges, the run writes its lock and makes its folders: a few
    // pages, far less than any part of the estimate.
    constexpr qint64 BeforeJudging = 16 * 4096;
    QVERIFY(volume.fillTo(needed + BeforeJudging));
    const qint64 free = volume.freeBytes();
    QVERIFY2(free >= needed + BeforeJudging && free < needed + BeforeJudging + 4096,
             qPrintable(QStringLiteral("%1 free").arg(free)));

    // The lowest free space seen at each step of the run, for the figures.
    qint64 lowest = free;
    const auto look = [&] { lowest = qMin(lowest, volume.freeBytes()); };
    ReplaceJournal::setPrepareHook([&](int) { look(); });
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step, int) { look(); });
    const auto unhook = qScopeGuard([] {
        ReplaceJournal::setPrepareHook({});
        ReplaceJournal::setStepHook({});
    });
    GameContentSource source;
    source.sha256 = buildB.sha256;
    source.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/wp-json/tarsenn/v2/game-content/builds/%1/")
                              .arg(QString::fromLatin1(buildB.sha256)));
    const auto fetch = [&buildB](const GameContentSource &, const QString &path, qint64 limit) {
        QFile file(buildB.dir + QLatin1Char('/') + path);
        if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly))
            throw GameContentError(QStringLiteral("无法获取游戏更新内容，请重新检查版本后重试"));
        return file.read(limit + 1);
    };
    const std::atomic<bool> cancelled{false};
    const InstallResult result =
        GameContentUpdate::install(game, QStringLiteral("1.1.0"), source, {}, cancelled, {}, fetch);
    qInfo("asked for %lld bytes; at least %lld were taken at the peak", needed, free - lowest);
    QVERIFY2(result.success, qPrintable(result.message));
    ContentTest::Tree expected = treeB;
    expected.insert(marker, buildB.manifest);
    const ContentTest::Tree now = ContentTest::readTree(game);
    QVERIFY2(now == expected, qPrintable(ContentTest::describeDifference(now, expected)));
}

int main(int argc, char *argv[])
{
    enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestDiskFull test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskfull.moc"
