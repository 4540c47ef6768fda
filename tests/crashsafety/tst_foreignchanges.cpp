// Another program changes the folder while an install path (the content
// update, the full package install, the launcher's updater) commits: right
// after the record is written, a file being changed is deleted or replaced
// by a link, or its folder is replaced by a link to an outside folder.
// Nothing outside is ever written, moved or deleted; the player is told what
// happened; and no record is left that blocks for good: the next start
// recovers, and the next full install (the updater's next run) goes through
// once nothing stands in its way.

#include "crashfixtures.h"

#include "install/gamecontentupdate.h"
#include "platform/replacejournal.h"
#include "tests/contentupdate/contenttestsupport.h"
#include "tests/updater/treefixture.h"
#include "updater/updatelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace CrashFixture;

namespace {

// The changed file each path works on, and its folder, below the work root.
QString changedFile(Path path)
{
    return path == Path::Updater ? QStringLiteral("plugins/a.so")
                                 : QStringLiteral("PowerKestrafen/PowerKestrafen_Data/big.bin");
}

QString folderOf(const QString &relative)
{
    return relative.left(relative.lastIndexOf(u'/'));
}

const QString kMarker = QStringLiteral("PowerKestrafen/.tarsenn-game-content.json");
const QString kRepairMark = QStringLiteral(".PowerKestrafen.tarsenn-content/repair.json");

// Runs the twist once, right after the commit's record is written.
class AtTheRecord
{
public:
    explicit AtTheRecord(std::function<void()> twist)
    {
        ReplaceJournal::setStepHook([this, twist = std::move(twist)](ReplaceJournal::Step step, int) {
            if (step == ReplaceJournal::Step::RecordWritten && !m_done) {
                m_done = true;
                twist();
            }
        });
    }
    ~AtTheRecord() { ReplaceJournal::setStepHook({}); }
    bool done() const { return m_done; }

private:
    bool m_done = false;
};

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

// The lines the last updater run added to its log after its start line.
QStringList lastRunLines(const QString &installFolder)
{
    const QStringList lines = fixture::logLines(installFolder + QStringLiteral("/TarsennUpdate.log"));
    qsizetype start = lines.size();
    while (start > 0 && !lines.at(start - 1).startsWith(QLatin1String("Starting update from ")))
        --start;
    return lines.mid(start);
}

} // namespace

class TestForeignChanges : public QObject
{
    Q_OBJECT

private slots:
    void changesUnderTheCommit_data();
    void changesUnderTheCommit();
    void patchedFileIsCheckedAgainstTheRelease_data();
    void patchedFileIsCheckedAgainstTheRelease();
    void undoNeverWritesThroughAHardLink();
};

void TestForeignChanges::changesUnderTheCommit_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("twist");
    QTest::addColumn<bool>("installs");  // the run itself still succeeds
    QTest::addColumn<QString>("message"); // what a failed run says (its start)
    QTest::addColumn<bool>("marked");    // the game is marked for repair

    const QString contentLost = QStringLiteral("更新期间游戏文件被其他程序删除或替换：PowerKestrafen_Data/big.bin；");
    QTest::newRow("content update, patched file deleted") << int(Path::Content) << "deleted" << false << contentLost
                                                          << true;
    QTest::newRow("content update, patched file replaced by a link")
        << int(Path::Content) << "link" << false << contentLost << true;
    QTest::newRow("content update, its folder replaced by a link")
        << int(Path::Content) << "folder" << false
        << QStringLiteral("更新期间游戏文件被其他程序删除或替换：PowerKestrafen_Data/") << true;

    QTest::newRow("full install, replaced file deleted")
        << int(Path::Package) << "deleted" << false
        << QStringLiteral("安装期间游戏文件被其他程序删除：PowerKestrafen/PowerKestrafen_Data/big.bin，请重试")
        << false;
    // A link is moved aside like the file it replaced, never followed.
    QTest::newRow("full install, replaced file replaced by a link")
        << int(Path::Package) << "link" << true << QString() << false;
    // Nothing of the old game was moved yet: there is nothing to lose.
    QTest::newRow("full install, its folder replaced by a link")
        << int(Path::Package) << "folder" << false
        << QStringLiteral("游戏目录中的路径与安装包冲突或不安全：PowerKestrafen/PowerKestrafen_Data/") << false;

    QTest::newRow("updater, replaced file deleted") << int(Path::Updater) << "deleted" << false
                                                    << QStringLiteral("Backup failed for ") << false;
    QTest::newRow("updater, replaced file replaced by a link") << int(Path::Updater) << "link" << true << QString()
                                                               << false;
    QTest::newRow("updater, its folder replaced by a link") << int(Path::Updater) << "folder" << false
                                                            << QStringLiteral("Backup failed for ") << false;
}

void TestForeignChanges::changesUnderTheCommit()
{
    QFETCH(int, path);
    QFETCH(QString, twist);
    QFETCH(bool, installs);
    QFETCH(QString, message);
    QFETCH(bool, marked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The state the repair must reach: the full package (or payload) installed.
    const Path mender = Path(path) == Path::Updater ? Path::Updater : Path::Package;
    const Case reference(mender, dir.path() + "/reference", dir.path() + "/reference-work");
    reference.reset();
    QCOMPARE(runCommand(reference.operation()).exitCode, 0);
    const Snapshot mended = without(reference.state(), {kMarker});

    const Case trial(Path(path), dir.path() + "/material", dir.path() + "/work");
    const Case repair(mender, dir.path() + "/repair-material", dir.path() + "/work");
    trial.reset();
    const Snapshot oldState = trial.state();
    const QString root = trial.workRoot();
    const QString file = changedFile(Path(path));
    const QString folder = folderOf(file);
    const QString name = file.mid(folder.size() + 1);

    // An outside folder with files of the same names, to see any write, move
    // or delete that went through a link.
    const QString outside = dir.path() + "/outside";
    QVERIFY(copyTree(root + u'/' + folder, outside));
    const Snapshot outsideBefore = snapshot(outside);
    const QString movedAway = dir.path() + "/moved-away";

    CommandResult result;
    {
        AtTheRecord atRecord([&] {
            if (twist == QLatin1String("deleted")) {
                QFile::remove(root + u'/' + file);
            } else if (twist == QLatin1String("link")) {
                QFile::remove(root + u'/' + file);
                fixture::makeLink(outside + u'/' + name, root + u'/' + file);
            } else {
                QDir().rename(root + u'/' + folder, movedAway);
                fixture::makeLink(outside, root + u'/' + folder);
            }
        });
        result = runCommand(trial.operation());
        QVERIFY(atRecord.done());
    }
    QCOMPARE(snapshot(outside), outsideBefore);
    QCOMPARE(result.exitCode == 0, installs);
    if (!installs) {
        if (Path(path) == Path::Updater) {
            // The updater's log: one line for the failed run.
            const QStringList lines = lastRunLines(root);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(message + updater::quotedPath(root + u'/' + file)), qPrintable(lines.first()));
        } else {
            QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
        }
    }
    QCOMPARE(QFileInfo::exists(root + u'/' + kRepairMark), marked);

    // The next start recovers; nothing is left that blocks.
    const CommandResult recovered = runCommand(trial.recovery());
    QVERIFY2(recovered.exitCode == 0, qPrintable(recovered.message));
    QCOMPARE(snapshot(outside), outsideBefore);
    if (!installs) {
        // Whatever could be undone is the old state again.
        const QStringList changed{file, folder};
        QCOMPARE(without(trial.state(), changed + QStringList{QStringLiteral(".PowerKestrafen.tarsenn-content")}),
                 without(oldState, changed));
    }

    // The folder comes back (the other program undoes its swap), and the
    // full install or the next updater run goes through.
    if (twist == QLatin1String("folder")) {
        if (Path(path) != Path::Updater) {
            const CommandResult refused = runCommand(repair.operation());
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.message.startsWith(QStringLiteral("游戏目录中的路径与安装包冲突或不安全")),
                     qPrintable(refused.message));
            QCOMPARE(snapshot(outside), outsideBefore);
        }
        QVERIFY(QFile::remove(root + u'/' + folder));
        QVERIFY(QDir().rename(movedAway, root + u'/' + folder));
    }
    if (Path(path) == Path::Updater)
        QVERIFY(trial.stagingIntact() || installs);
    const CommandResult mendedRun = installs ? CommandResult{0, {}} : runCommand(repair.operation());
    QVERIFY2(mendedRun.exitCode == 0, qPrintable(mendedRun.message));
    QCOMPARE(without(trial.state(), {kMarker}), mended);
    QCOMPARE(snapshot(outside), outsideBefore);
}

void TestForeignChanges::patchedFileIsCheckedAgainstTheRelease_data()
{
    QTest::addColumn<bool>("afterThePatch");
    QTest::addColumn<QString>("message");
    // Before the patch writes a byte, the file is no longer the one hashed.
    QTest::newRow("at the record") << false << QStringLiteral("准备安装后游戏文件发生变化，请重试");
    // After it, the file is no longer the one the patch wrote and checked.
    QTest::newRow("after the patch")
        << true << QStringLiteral("更新后的游戏文件与发布内容不一致：PowerKestrafen_Data/big.bin；更新已撤销，请重试");
}

void TestForeignChanges::patchedFileIsCheckedAgainstTheRelease()
{
    // Sixteen foreign bytes land in a chunk of a patched file that the patch
    // keeps, with the file's size and times kept too: the scan's judgement no
    // longer holds, and the update is undone instead of claiming success.
    QFETCH(bool, afterThePatch);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Case trial(Path::Content, dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    // Files changed just before an update are read back whole; these were
    // installed before the update looks at them.
    QVERIFY(ContentTest::waitUntilSettled(trial.workRoot()));
    const QString target = trial.workRoot() + QStringLiteral("/PowerKestrafen/PowerKestrafen_Data/big.bin");
    Snapshot expected = trial.state();
    {
        bool patched = false;
        bool written = false;
        ReplaceJournal::setStepHook([&](ReplaceJournal::Step step, int) {
            patched = patched || step == ReplaceJournal::Step::Patched;
            const bool now = afterThePatch ? patched && step == ReplaceJournal::Step::MovedIn
                                           : step == ReplaceJournal::Step::RecordWritten;
            if (!now || written)
                return;
            written = true;
            struct stat st {};
            ::stat(QFile::encodeName(target).constData(), &st);
            const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY);
            (void)::pwrite(fd, "sixteen foreign!", 16, 4096);
            ::close(fd);
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        });
        const auto unhook = qScopeGuard([] { ReplaceJournal::setStepHook({}); });
        const CommandResult result = runCommand(trial.operation());
        QVERIFY(written);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.message, message);
    }
    // The old file, with the other program's bytes; nothing else changed.
    QByteArray scribbled = fixture::readFile(target);
    const QString key = QStringLiteral("PowerKestrafen/PowerKestrafen_Data/big.bin");
    QByteArray old = QByteArray::fromHex(expected.value(key).section(u':', 2).toLatin1());
    old.replace(4096, 16, "sixteen foreign!");
    QCOMPARE(scribbled, old);
    expected.insert(key, QStringLiteral("file:644:") + QString::fromLatin1(old.toHex()));
    QCOMPARE(trial.state(), expected);
}

void TestForeignChanges::undoNeverWritesThroughAHardLink()
{
    // Right after big.bin was patched in place, another program puts a hard
    // link to a file outside the game at its name. The check before the
    // commit point sees that the file is not the new build, and the update
    // is undone; the old bytes must not go into the outside file, which now
    // has that name too. The game is marked for repair instead.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case trial(Path::Content, dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const QString target = trial.workRoot() + QStringLiteral("/PowerKestrafen/PowerKestrafen_Data/big.bin");
    const QString outside = dir.path() + "/outside";
    // The player's own file, as large as the game file.
    QVERIFY(fixture::writeFile(outside + "/document.bin", filler(1048576 + 200000, 99)));
    const Snapshot outsideBefore = snapshot(outside);
    bool swapped = false;
    ReplaceJournal::setStepHook([&](ReplaceJournal::Step step, int) {
        if (step != ReplaceJournal::Step::Patched || swapped)
            return;
        swapped = true;
        QVERIFY(QDir().rename(target, dir.path() + "/patched-away.bin"));
        QCOMPARE(::link(QFile::encodeName(outside + "/document.bin").constData(), QFile::encodeName(target).constData()),
                 0);
    });
    const CommandResult result = runCommand(trial.operation());
    ReplaceJournal::setStepHook({});
    QVERIFY(swapped);
    QCOMPARE(snapshot(outside), outsideBefore);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.message.startsWith(
                 QStringLiteral("更新期间游戏文件被其他程序删除或替换：PowerKestrafen_Data/big.bin；")),
             qPrintable(result.message));
    QVERIFY(QFileInfo::exists(trial.workRoot() + u'/' + kRepairMark));

    // The next start finds nothing to undo, and the outside file stays as it is.
    const CommandResult recovered = runCommand(trial.recovery());
    QVERIFY2(recovered.exitCode == 0, qPrintable(recovered.message));
    QCOMPARE(snapshot(outside), outsideBefore);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestForeignChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foreignchanges.moc"
