// What another program, or another user of this computer, leaves where the
// install paths keep their state (the lock file, the record, the state folder
// itself), and what the content update, the full package install and the
// launcher's updater make of it. Each run happens in a child process with a
// deadline, so a run that would hang on what it finds fails instead of
// stalling the suite; the outside folder that planted links point into must
// be byte-identical afterwards.

#include "crashfixtures.h"
#include "tests/support/eventwait.h"

#include "tests/updater/treefixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace CrashFixture;

namespace {

struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    QString message;
};

// One operation or recovery in the kill child; killed when it overruns.
ChildResult runChild(const QStringList &arguments, int deadlineMs = TestSupport::kEventWaitMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KILL_CHILD), arguments);
    ChildResult result;
    if (!process.waitForStarted(TestSupport::kEventWaitMs))
        return result;
    if (!process.waitForFinished(deadlineMs)) {
        process.kill();
        process.waitForFinished(TestSupport::kEventWaitMs);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype at = output.indexOf(QLatin1String("result "));
    result.message = at < 0 ? QString() : output.mid(at + 7).section(u' ', 1).trimmed();
    return result;
}

const QString kStateName = QStringLiteral(".PowerKestrafen.tarsenn-content");

QString stateFolderOf(const Case &trial)
{
    return trial.workRoot() + u'/' + kStateName;
}

QString lockPathOf(const Case &trial)
{
    return trial.path() == Path::Updater ? trial.workRoot() + QStringLiteral("/.tarsenn-update.lock")
                                         : stateFolderOf(trial) + QStringLiteral("/update.lock");
}

Snapshot without(Snapshot tree, const QStringList &prefixes)
{
    for (auto it = tree.begin(); it != tree.end();) {
        bool drop = false;
        for (const QString &prefix : prefixes)
            drop = drop || it.key() == prefix || it.key().startsWith(prefix + u'/');
        it = drop ? tree.erase(it) : std::next(it);
    }
    return tree;
}

// The new state each path reaches, from a run where nothing was planted.
Snapshot newStateOf(Path path, const QString &base)
{
    const Case reference(path, base + "/reference", base + "/reference-work");
    reference.reset();
    if (runCommand(reference.operation()).exitCode != 0)
        qFatal("fixture: the reference run failed");
    return without(reference.state(), {QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")});
}

bool makePrivateFolder(const QString &path)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace

class TestPlantedState : public QObject
{
    Q_OBJECT

private slots:
    void lockNobodyHoldsIsTaken_data();
    void lockNobodyHoldsIsTaken();
    void unusableRecordEndsInARepair_data();
    void unusableRecordEndsInARepair();
    void stateFolderOthersCanWriteIsRefused_data();
    void stateFolderOthersCanWriteIsRefused();
    void repairMarkOfAnyKindEndsWithTheFullInstall_data();
    void repairMarkOfAnyKindEndsWithTheFullInstall();
};

void TestPlantedState::lockNobodyHoldsIsTaken_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("lock");
    for (Path path : {Path::Content, Path::Package, Path::Updater}) {
        // After a restart the number of a killed launcher may belong to
        // anything; here it is a process that happens to be alive.
        QTest::addRow("%s, lock file naming a live unrelated process", qPrintable(nameOf(path)))
            << int(path) << "live process";
        QTest::addRow("%s, a pipe where the lock file goes", qPrintable(nameOf(path))) << int(path) << "pipe";
        QTest::addRow("%s, a link to an outside file where the lock file goes", qPrintable(nameOf(path)))
            << int(path) << "link";
    }
}

void TestPlantedState::lockNobodyHoldsIsTaken()
{
    QFETCH(int, path);
    QFETCH(QString, lock);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Snapshot newState = newStateOf(Path(path), dir.path());
    const Case trial(Path(path), dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const QString lockPath = lockPathOf(trial);
    QVERIFY(makePrivateFolder(QFileInfo(lockPath).absolutePath()));
    const QString outside = dir.path() + "/outside";
    QVERIFY(fixture::writeFile(outside + "/notes.txt", "12345\nsomething of the player's\n"));
    const Snapshot outsideBefore = snapshot(outside);

    QProcess unrelated;
    if (lock == QLatin1String("live process")) {
        unrelated.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(unrelated.waitForStarted(TestSupport::kEventWaitMs));
        QVERIFY(fixture::writeFile(lockPath, QByteArray::number(unrelated.processId()) + "\nsleep\n"
                                                 + QSysInfo::machineHostName().toUtf8() + '\n'));
    } else if (lock == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
    } else {
        QVERIFY(fixture::makeLink(outside + "/notes.txt", lockPath));
    }

    const ChildResult result = runChild(trial.operation());
    if (unrelated.state() != QProcess::NotRunning) {
        unrelated.kill();
        unrelated.waitForFinished(TestSupport::kEventWaitMs);
    }
    QVERIFY2(result.finished, "the run hung on what stood at the lock path");
    QVERIFY2(result.exitCode == 0, qPrintable(result.message));
    const Snapshot now = without(trial.state(), {QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")});
    QVERIFY2(now == newState, qPrintable(describeDifference(now, newState)));
    QCOMPARE(snapshot(outside), outsideBefore);
    // Nothing of the lock is left once the run is over.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(lockPath).constData(), &st), -1);
}

void TestPlantedState::unusableRecordEndsInARepair_data()
{
    QTest::addColumn<QString>("record"); // below the state folder
    QTest::addColumn<QString>("kind");
    for (const QString &record : {QStringLiteral("pending.json"), QStringLiteral("install.json")}) {
        const QByteArray name = record.toUtf8();
        for (const char *kind : {"a link to an outside record", "over the size limit", "not JSON", "a folder",
                                 "a pipe", "naming a path the install never touches"})
            QTest::addRow("%s %s", name.constData(), kind) << record << QString::fromLatin1(kind);
    }
}

namespace {

// An installed game that the content update works on, and the full package
// install that mends it in the same folder; `mended` is what that leaves.
struct MendableGame
{
    explicit MendableGame(const QString &root)
        : mended(newStateOf(Path::Package, root))
        , trial(Path::Content, root + "/material", root + "/work")
        , repair(Path::Package, root + "/repair-material", root + "/work")
    {
        trial.reset();
    }

    const Snapshot mended;
    const Case trial;
    const Case repair;
};

} // namespace

void TestPlantedState::unusableRecordEndsInARepair()
{
    // A record that cannot be read or trusted undoes nothing; it must not
    // keep the game from being mended either: the recovery marks the game
    // for repair, and the full package install goes through.
    QFETCH(QString, record);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MendableGame game(dir.path());
    const Snapshot &mended = game.mended;
    const Case &trial = game.trial;
    const Case &repair = game.repair;
    const Snapshot oldState = trial.state();
    const QString state = stateFolderOf(trial);
    QVERIFY(makePrivateFolder(state));
    const QString recordPath = state + u'/' + record;
    const QString outside = dir.path() + "/outside";
    // What a record pointed outside would have the rollback do: delete the
    // player's save.
    QVERIFY(fixture::writeFile(outside + "/record.json", R"([{"path":"saves/slot1.dat","existed":false}])"));
    const Snapshot outsideBefore = snapshot(outside);

    if (kind == QLatin1String("a link to an outside record")) {
        QVERIFY(fixture::makeLink(outside + "/record.json", recordPath));
    } else if (kind == QLatin1String("over the size limit")) {
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(65 * 1024 * 1024)); // beyond both records' limits; sparse
    } else if (kind == QLatin1String("not JSON")) {
        QVERIFY(fixture::writeFile(recordPath, "[{\"path\":"));
    } else if (kind == QLatin1String("a folder")) {
        QVERIFY(QDir().mkpath(recordPath + "/inside"));
    } else if (kind == QLatin1String("a pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(recordPath).constData(), 0600), 0);
    } else {
        const QByteArray entries = record == QLatin1String("pending.json")
            ? R"([{"path":"saves/slot1.dat","existed":false}])"
            : R"([{"path":".PowerKestrafen.tarsenn-content/x","existed":false}])";
        QVERIFY(fixture::writeFile(recordPath, entries));
    }

    // The next start: nothing of the game is touched, the record goes, the
    // game is marked for repair.
    const ChildResult recovered = runChild(trial.recovery());
    QVERIFY2(recovered.finished, "the recovery hung");
    QVERIFY2(recovered.exitCode == 0, qPrintable(recovered.message));
    QCOMPARE(without(trial.state(), {kStateName}), without(oldState, {}));
    QCOMPARE(snapshot(outside), outsideBefore);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(recordPath).constData(), &st), -1);
    QVERIFY(QFileInfo::exists(state + QStringLiteral("/repair.json")));

    // Only the full package mends it: the content update says so.
    const ChildResult update = runChild(trial.operation());
    QCOMPARE(update.exitCode, 1);
    QCOMPARE(update.message, QStringLiteral("游戏文件不完整，请先修复游戏"));

    const ChildResult mend = runChild(repair.operation());
    QVERIFY2(mend.exitCode == 0, qPrintable(mend.message));
    const Snapshot now = without(trial.state(), {QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")});
    QVERIFY2(now == mended, qPrintable(describeDifference(now, mended)));
    QCOMPARE(snapshot(outside), outsideBefore);
}

void TestPlantedState::repairMarkOfAnyKindEndsWithTheFullInstall_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"a folder", "a pipe", "a link to an outside file"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestPlantedState::repairMarkOfAnyKindEndsWithTheFullInstall()
{
    // Whatever stands at the repair mark's name keeps the content update
    // refusing; the full package install mends the game, so it must end the
    // mark too, never what a link there names.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MendableGame game(dir.path());
    const Snapshot &mended = game.mended;
    const Case &trial = game.trial;
    const Case &repair = game.repair;
    const QString state = stateFolderOf(trial);
    QVERIFY(makePrivateFolder(state));
    const QString mark = state + QStringLiteral("/repair.json");
    const QString outside = dir.path() + "/outside";
    QVERIFY(fixture::writeFile(outside + "/notes.txt", "the player's own"));
    const Snapshot outsideBefore = snapshot(outside);
    if (kind == QLatin1String("a folder"))
        QVERIFY(fixture::writeFile(mark + "/inside.txt", "x"));
    else if (kind == QLatin1String("a pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(mark).constData(), 0600), 0);
    else
        QVERIFY(fixture::makeLink(outside + "/notes.txt", mark));

    const ChildResult refused = runChild(trial.operation());
    QVERIFY2(refused.finished, "the content update hung");
    QCOMPARE(refused.message, QStringLiteral("游戏文件不完整，请先修复游戏"));

    const ChildResult mend = runChild(repair.operation());
    QVERIFY2(mend.finished, "the full install hung");
    QVERIFY2(mend.exitCode == 0, qPrintable(mend.message));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(mark).constData(), &st), -1);
    const Snapshot now = without(trial.state(), {QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")});
    QVERIFY2(now == mended, qPrintable(describeDifference(now, mended)));
    QCOMPARE(snapshot(outside), outsideBefore);
}

void TestPlantedState::stateFolderOthersCanWriteIsRefused_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("folder");
    for (Path path : {Path::Content, Path::Package}) {
        QTest::addRow("%s, made by another user", qPrintable(nameOf(path))) << int(path) << "another user's";
        QTest::addRow("%s, writable by every user", qPrintable(nameOf(path))) << int(path) << "open";
    }
}

void TestPlantedState::stateFolderOthersCanWriteIsRefused()
{
    // Another user who could write the state folder could swap a staged
    // file, a saved old file or the record between the launcher's steps, and
    // so put a program of theirs into the game. Such a folder is not used.
    QFETCH(int, path);
    QFETCH(QString, folder);
    if (folder == QLatin1String("another user's") && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root (CI and ./dev.sh run as root)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case trial(Path(path), dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const QString state = stateFolderOf(trial);
    QVERIFY(QDir().mkpath(state));
    if (folder == QLatin1String("open"))
        QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0777), 0);
    else
        QCOMPARE(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);
    const Snapshot before = trial.state();

    const ChildResult result = runChild(trial.operation());
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.message, QStringLiteral("游戏更新目录不安全：%1").arg(state));
    // Nothing was written into it, nothing of the game changed.
    const Snapshot after = trial.state();
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestPlantedState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plantedstate.moc"
