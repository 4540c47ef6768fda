// A folder inside the tree an install path works on (the game folder for the
// content update and the full package install, the launcher's folder for the
// updater) that is a mount point: a bind mount of a folder from elsewhere, or
// another volume. What is mounted there is outside the tree: nothing there is
// written, patched, moved or deleted, the player is told which path it is,
// and once the mount is gone the same operation goes through. The mounts are
// made in a private mount namespace, so none outlives the test.

#include "crashfixtures.h"

#include "tests/updater/treefixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/replacejournal.h"

#include <memory>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using namespace CrashFixture;

namespace {

// Why nothing can be mounted here; empty when it can.
QString g_mountRefusal;

void enterPrivateMountNamespace()
{
    // Before any thread exists, so that every thread and child of this
    // process sees the mounts below, and nothing outside does.
    if (::unshare(CLONE_NEWNS) != 0) {
        g_mountRefusal = QStringLiteral("no private mount namespace (unshare: %1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_mountRefusal = QStringLiteral("mounts cannot be made private (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// A folder of the tree, with what the operation changes below it.
QString mountedFolder(Path path)
{
    return path == Path::Updater ? QStringLiteral("plugins") : QStringLiteral("PowerKestrafen/PowerKestrafen_Data");
}

class Mount
{
public:
    // Mounts `source` (bind) or a fresh tmpfs holding a copy of it over `target`.
    Mount(const QString &source, const QString &target, bool bind)
        : m_target(target)
    {
        const QByteArray native = QFile::encodeName(target);
        const int done = bind ? ::mount(QFile::encodeName(source).constData(), native.constData(), nullptr, MS_BIND,
                                        nullptr)
                              : ::mount("tmpfs", native.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");
        if (done != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        if (!bind && !copyTree(source, target))
            m_error = QStringLiteral("cannot fill the volume");
    }
    ~Mount() { unmount(); }

    bool ok() const { return m_mounted && m_error.isEmpty(); }
    QString error() const { return m_error; }
    void unmount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
        m_mounted = false;
    }

private:
    QString m_target;
    bool m_mounted = false;
    QString m_error;
};

} // namespace

class TestMountPoints : public QObject
{
    Q_OBJECT

private slots:
    void nothingIsWrittenAcrossAMountPoint_data();
    void nothingIsWrittenAcrossAMountPoint();
    void mountThatAppearsDuringTheCommitIsUndoneOnceItIsGone_data();
    void mountThatAppearsDuringTheCommitIsUndoneOnceItIsGone();
};

void TestMountPoints::nothingIsWrittenAcrossAMountPoint_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("bind");
    for (Path path : {Path::Content, Path::Package, Path::Updater}) {
        QTest::addRow("%s, a folder bind-mounted from outside", qPrintable(nameOf(path))) << int(path) << true;
        QTest::addRow("%s, another volume mounted on a folder", qPrintable(nameOf(path))) << int(path) << false;
    }
}

void TestMountPoints::nothingIsWrittenAcrossAMountPoint()
{
    if (!g_mountRefusal.isEmpty())
        QSKIP(qPrintable("nothing can be mounted here: " + g_mountRefusal
                         + "; run the test as root (CI and ./dev.sh do)"));
    QFETCH(int, path);
    QFETCH(bool, bind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case reference(Path(path), dir.path() + "/reference", dir.path() + "/reference-work");
    reference.reset();
    QCOMPARE(runCommand(reference.operation()).exitCode, 0);
    const QStringList marker{QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")};
    const Snapshot newState = snapshot(reference.workRoot(), marker);

    const Case trial(Path(path), dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const QString folder = trial.workRoot() + u'/' + mountedFolder(Path(path));
    // The same files, kept elsewhere: what the mount shows in the tree.
    const QString outside = dir.path() + QStringLiteral("/outside");
    QVERIFY(copyTree(folder, outside));
    Mount mount(outside, folder, bind);
    if (!mount.ok())
        QSKIP(qPrintable("cannot mount here: " + mount.error() + "; run the test as root (CI and ./dev.sh do)"));
    const Snapshot outsideBefore = snapshot(bind ? outside : folder);
    const Snapshot before = trial.state();

    const CommandResult refused = runCommand(trial.operation());
    QCOMPARE(refused.exitCode, Path(path) == Path::Updater ? 4 : 1);
    if (Path(path) == Path::Updater) {
        QVERIFY2(refused.message.contains(QStringLiteral("Replace failed for \"%1\": it lies on another volume or mount "
                                                         "point, which the update never writes across")
                                              .arg(folder)),
                 qPrintable(refused.message));
    } else {
        QCOMPARE(refused.message,
                 QStringLiteral("%1 位于另一个磁盘或挂载点上，启动器不会跨越它写入游戏文件；请移除该挂载后重试").arg(folder));
    }
    // Not one byte across the mount, nothing of the tree changed, no record
    // left for a start to act on.
    QCOMPARE(snapshot(bind ? outside : folder), outsideBefore);
    const Snapshot after = trial.state();
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
    QVERIFY(!QFileInfo::exists(trial.workRoot() + QStringLiteral("/.PowerKestrafen.tarsenn-content/pending.json")));
    QVERIFY(!QFileInfo::exists(trial.workRoot() + QStringLiteral("/.PowerKestrafen.tarsenn-content/install.json")));
    QVERIFY(!QFileInfo::exists(trial.workRoot() + QStringLiteral("/.tarsenn-update/pending.json")));

    // Once the mount is gone, the same operation goes through.
    mount.unmount();
    const CommandResult again = runCommand(Path(path) == Path::Updater ? trial.rerun() : trial.operation());
    QVERIFY2(again.exitCode == 0, qPrintable(again.message));
    const Snapshot now = snapshot(trial.workRoot(), marker + QStringList{QStringLiteral("TarsennUpdate.log")});
    const Snapshot expected = Path(path) == Path::Updater
        ? snapshot(reference.workRoot(), {QStringLiteral("TarsennUpdate.log")})
        : newState;
    QVERIFY2(now == expected, qPrintable(describeDifference(now, expected)));
}

void TestMountPoints::mountThatAppearsDuringTheCommitIsUndoneOnceItIsGone_data()
{
    QTest::addColumn<int>("path");
    for (Path path : {Path::Content, Path::Package, Path::Updater})
        QTest::newRow(qPrintable(nameOf(path))) << int(path);
}

// Another program mounts a folder over one of the tree's folders while the
// commit runs, at each of its step boundaries in turn. Whatever the mount
// covers is still there as it was, so nothing is given up for it: the
// player is told to remove the mount, the starts meanwhile say the same, and
// once it is gone the next start leaves the tree exactly old (or new, when
// the commit was through), with no repair to do.
void TestMountPoints::mountThatAppearsDuringTheCommitIsUndoneOnceItIsGone()
{
    if (!g_mountRefusal.isEmpty())
        QSKIP(qPrintable("nothing can be mounted here: " + g_mountRefusal
                         + "; run the test as root (CI and ./dev.sh do)"));
    QFETCH(int, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList ignored{QStringLiteral("PowerKestrafen/.tarsenn-game-content.json"),
                              QStringLiteral("TarsennUpdate.log")};
    const QStringList stateFolders{QStringLiteral(".PowerKestrafen.tarsenn-content"), QStringLiteral(".tarsenn-update")};
    const Case reference(Path(path), dir.path() + "/reference", dir.path() + "/reference-work");
    reference.reset();
    int boundaries = 0;
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step, int) { ++boundaries; });
    const CommandResult whole = runCommand(reference.operation());
    ReplaceJournal::setStepHook({});
    QCOMPARE(whole.exitCode, 0);
    QVERIFY(boundaries > 10);
    const Snapshot newState = snapshot(reference.workRoot(), ignored + stateFolders);

    const Case trial(Path(path), dir.path() + "/material", dir.path() + "/work");
    const QString folder = trial.workRoot() + u'/' + mountedFolder(Path(path));
    const QString outside = dir.path() + QStringLiteral("/outside");
    const QString repairMark = trial.workRoot() + QStringLiteral("/.PowerKestrafen.tarsenn-content/repair.json");
    const QString mountMessage =
        QStringLiteral("%1 位于另一个磁盘或挂载点上，启动器不会跨越它写入游戏文件；请移除该挂载后重试").arg(folder);
    for (int boundary = 1; boundary <= boundaries; ++boundary) {
        const QByteArray at = "mounted at boundary " + QByteArray::number(boundary);
        trial.reset();
        const Snapshot oldState = snapshot(trial.workRoot(), ignored + stateFolders);
        removeTree(outside);
        QVERIFY(copyTree(folder, outside));
        const Snapshot outsideBefore = snapshot(outside);
        std::unique_ptr<Mount> mount;
        int steps = 0;
        ReplaceJournal::setStepHook([&](ReplaceJournal::Step, int) {
            if (++steps == boundary)
                mount = std::make_unique<Mount>(outside, folder, true);
        });
        const CommandResult result = runCommand(trial.operation());
        ReplaceJournal::setStepHook({});
        QVERIFY2(mount, at.constData());
        if (!mount->ok())
            QSKIP(qPrintable("cannot mount here: " + mount->error() + "; run the test as root (CI and ./dev.sh do)"));
        QVERIFY2(snapshot(outside) == outsideBefore, at.constData());
        if (result.exitCode != 0) {
            if (Path(path) == Path::Updater) {
                QVERIFY2(result.message.contains(QStringLiteral("Replace failed for \"%1\": it lies on another volume "
                                                                "or mount point")
                                                     .arg(folder)),
                         qPrintable(at + ": " + result.message));
            } else {
                QVERIFY2(result.message == mountMessage, qPrintable(at + ": " + result.message));
                // A start while the mount stands says the same and changes
                // nothing.
                const CommandResult meanwhile = runCommand(trial.recovery());
                QVERIFY2(meanwhile.exitCode != 0 && meanwhile.message == mountMessage,
                         qPrintable(at + ": " + meanwhile.message));
                QVERIFY2(snapshot(outside) == outsideBefore, at.constData());
            }
        }
        mount->unmount();
        const CommandResult recovered = runCommand(trial.recovery());
        QVERIFY2(recovered.exitCode == 0, qPrintable(at + ": " + recovered.message));
        QVERIFY2(!QFileInfo::exists(repairMark), at.constData());
        const Snapshot now = snapshot(trial.workRoot(), ignored + stateFolders);
        QVERIFY2(now == (result.exitCode == 0 ? newState : oldState),
                 qPrintable(at + ": " + describeDifference(now, result.exitCode == 0 ? newState : oldState)));
        QVERIFY2(snapshot(outside) == outsideBefore, at.constData());
    }
}

int main(int argc, char *argv[])
{
    enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestMountPoints test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mountpoints.moc"
