// What another program, or another user of this computer, leaves where the
// launcher keeps its own state: every path it creates and later trusts (the
// locks, the records and their temporaries, the saved bytes, the repair mark,
// the staging and backup folders, the installed-content marker, the
// launcher's own journal, the updates folder and its lock), each with every
// kind of thing that can stand there (a folder, a pipe, a socket, a link, a
// device node, another owner's file or folder, an oversized file). Each row
// ends one of two ways: the path is taken over and the operation reaches its
// new state, or the operation says which path to remove, and once it is gone
// the next attempt goes through; never a block for good, never a false
// message. Each run happens in a child process with a deadline, so a run that
// would hang on what it finds fails instead of stalling the suite; the outside
// folder that planted links point into must be byte-identical afterwards.
// The runs are the player's: as a user who is not root (root may open any
// file, so another user's lock would never be in its way), the folders they
// work in the player's own; only what "another user" left belongs to someone
// else.

#include "crashfixtures.h"
#include "tests/support/addresssanitizer.h"
#include "tests/support/asplayer.h"
#include "tests/support/eventwait.h"

#include "tests/updater/treefixture.h"

#include "platform/replacejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace CrashFixture;

namespace {

struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    QString message;
};

TestSupport::PlayerArea &player()
{
    static TestSupport::PlayerArea area;
    return area;
}

// The kill child the player runs: a copy outside the checkout.
QString killChild()
{
    static const QString copy = player().copyOf(QStringLiteral(KILL_CHILD));
    return copy;
}

// One operation or recovery in the kill child, run by the player; killed
// when it overruns. limits, when given, runs in the child before it starts
// (its resource limits).
ChildResult runChild(const QStringList &arguments, int deadlineMs = TestSupport::kEventWaitMs,
                     const std::function<void()> &limits = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player().prepare(process);
    if (limits) {
        const std::function<void()> asPlayer = process.childProcessModifier();
        process.setChildProcessModifier([limits, asPlayer] {
            limits();
            if (asPlayer)
                asPlayer();
        });
    }
    process.start(killChild(), arguments);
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

// What can stand where the launcher keeps a file or a folder of its own.
enum class Kind {
    EmptyFolder,
    Folder,        // holding a file
    Pipe,
    Socket,
    Link,          // to an outside file (where a file goes) or folder (where a folder goes)
    HardLink,      // a second name of an outside file
    Device,        // a character device node
    ForeignOwner,  // a file or folder (with a file in it) of another user
    Oversized,     // a sparse file far over every limit
    File,          // where a folder goes
};

QString nameOf(Kind kind)
{
    switch (kind) {
    case Kind::EmptyFolder: return QStringLiteral("an empty folder");
    case Kind::Folder: return QStringLiteral("a folder holding a file");
    case Kind::Pipe: return QStringLiteral("a pipe");
    case Kind::Socket: return QStringLiteral("a socket");
    case Kind::Link: return QStringLiteral("a link out");
    case Kind::HardLink: return QStringLiteral("a hard link to an outside file");
    case Kind::Device: return QStringLiteral("a device node");
    case Kind::ForeignOwner: return QStringLiteral("another user's");
    case Kind::Oversized: return QStringLiteral("an oversized file");
    case Kind::File: return QStringLiteral("a file");
    }
    return {};
}

bool needsRoot(Kind kind)
{
    return kind == Kind::Device || kind == Kind::ForeignOwner;
}

bool makeSocket(const QString &path)
{
    // Bound through its folder's descriptor: the whole path may be longer
    // than a socket address holds.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const QByteArray native =
        "/proc/self/fd/" + QByteArray::number(folder) + '/' + QFile::encodeName(QFileInfo(path).fileName());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    bool bound = false;
    if (size_t(native.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    ::close(folder);
    return bound;
}

bool plantAsRoot(const QString &path, Kind kind, bool folderPath, const QString &outside);

// Puts the kind of thing at path, the player's unless it is another user's.
// The outside folder holds "notes.txt" and a folder "inside" for links to
// point at.
bool plant(const QString &path, Kind kind, bool folderPath, const QString &outside)
{
    // Folders made on the way are the player's too.
    QString made;
    for (QString folder = QFileInfo(path).absolutePath(); !QFileInfo::exists(folder); folder = QFileInfo(folder).path())
        made = folder;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || (!made.isEmpty() && !player().give(made)))
        return false;
    return plantAsRoot(path, kind, folderPath, outside) && (kind == Kind::ForeignOwner || player().give(path));
}

bool plantAsRoot(const QString &path, Kind kind, bool folderPath, const QString &outside)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Kind::EmptyFolder:
        return QDir().mkpath(path);
    case Kind::Folder:
        return fixture::writeFile(path + QStringLiteral("/inside.txt"), "something of someone's");
    case Kind::Pipe:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Kind::Socket:
        return makeSocket(path);
    case Kind::Link:
        return fixture::makeLink(folderPath ? outside + QStringLiteral("/inside") : outside + QStringLiteral("/notes.txt"),
                                 path);
    case Kind::HardLink:
        return ::link(QFile::encodeName(outside + QStringLiteral("/notes.txt")).constData(), native.constData()) == 0;
    case Kind::Device:
        return ::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case Kind::ForeignOwner:
        if (folderPath) {
            const QString inside = path + QStringLiteral("/inside.txt");
            return fixture::writeFile(inside, "another user's") && ::chown(native.constData(), 65534, 65534) == 0
                && ::chown(QFile::encodeName(inside).constData(), 65534, 65534) == 0;
        }
        return fixture::writeFile(path, "another user's") && ::chown(native.constData(), 65534, 65534) == 0;
    case Kind::Oversized: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(65 * 1024 * 1024); // sparse
    }
    case Kind::File:
        return fixture::writeFile(path, "not a folder");
    }
    return false;
}

// The player's answer to "remove it": whatever stands there goes.
bool removeAsThePlayerWould(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return removeTree(path);
    return ::unlink(native.constData()) == 0;
}

} // namespace

namespace {

// Who trusts a path: the content update, the full package install, the
// game's recovery at the launcher's start, the launcher's updater, or the
// launcher's start with its updates folder.
enum class Op { ContentUpdate, PackageInstall, GameStart, Updater, LauncherStart };

Path pathOf(Op op)
{
    switch (op) {
    case Op::ContentUpdate:
    case Op::GameStart:
        return Path::Content;
    case Op::PackageInstall:
        return Path::Package;
    case Op::Updater:
    case Op::LauncherStart:
        return Path::Updater;
    }
    return Path::Content;
}

QString nameOf(Op op)
{
    switch (op) {
    case Op::ContentUpdate: return QStringLiteral("content update");
    case Op::PackageInstall: return QStringLiteral("full install");
    case Op::GameStart: return QStringLiteral("game recovery at start");
    case Op::Updater: return QStringLiteral("updater");
    case Op::LauncherStart: return QStringLiteral("launcher start");
    }
    return {};
}

// A path the launcher creates and later trusts, below its place holder:
// {state} the game's state folder, {game} the game folder, {launcher} the
// launcher's install folder, {updates} the launcher's updates folder.
struct TrustedPath
{
    const char *where;
    bool folder;
    QList<Op> ops;
};

const QList<TrustedPath> &trustedPaths()
{
    static const QList<TrustedPath> paths{
        {"{state}", true, {Op::ContentUpdate, Op::PackageInstall}},
        {"{state}/update.lock", false, {Op::ContentUpdate, Op::PackageInstall, Op::GameStart}},
        {"{state}/pending.json.tmp", false, {Op::ContentUpdate}},
        {"{state}/pending.json.saved", false, {Op::ContentUpdate}},
        {"{state}/install.json.tmp", false, {Op::PackageInstall}},
        {"{state}/new", true, {Op::ContentUpdate, Op::GameStart}},
        {"{state}/new/.tarsenn-blocks", true, {Op::ContentUpdate}},
        {"{state}/old", true, {Op::ContentUpdate}},
        {"{state}/install-new", true, {Op::PackageInstall, Op::GameStart}},
        {"{state}/install-old", true, {Op::PackageInstall}},
        {"{game}/.tarsenn-game-content.json", false, {Op::ContentUpdate}},
        {"{launcher}/.tarsenn-update.lock", false, {Op::Updater}},
        {"{launcher}/.tarsenn-update", true, {Op::Updater, Op::LauncherStart}},
        {"{launcher}/.tarsenn-update/new", true, {Op::Updater}},
        {"{launcher}/.tarsenn-update/old", true, {Op::Updater}},
        {"{launcher}/.tarsenn-update/pending.json", false, {Op::Updater, Op::LauncherStart}},
        {"{launcher}/.tarsenn-update/pending.json.tmp", false, {Op::Updater}},
        {"{launcher}/.tarsenn-update/pending.json.saved", false, {Op::Updater}},
        {"{updates}.lock", false, {Op::LauncherStart}},
        {"{updates}", true, {Op::LauncherStart}},
        {"{updates}/3.4.0-5f0c2a64-74d8-4a7e-9d6b-0b8f1a3e2c11", true, {Op::LauncherStart}},
        {"{updates}/3.4.0-5f0c2a64-74d8-4a7e-9d6b-0b8f1a3e2c11/Tarsenn.zip.part", false, {Op::LauncherStart}},
    };
    return paths;
}

QList<Kind> kindsFor(bool folder)
{
    if (folder)
        return {Kind::File, Kind::Pipe, Kind::Socket, Kind::Link, Kind::Device, Kind::ForeignOwner, Kind::Folder};
    return {Kind::EmptyFolder, Kind::Folder, Kind::Pipe, Kind::Socket, Kind::Link, Kind::HardLink, Kind::Device,
            Kind::ForeignOwner, Kind::Oversized};
}

// The state each operation ends in when nothing was planted, from runs in a
// folder of its own, made once.
class References
{
public:
    Snapshot of(Op op)
    {
        if (!m_states.contains(int(op))) {
            const QString base = m_dir.path() + u'/' + QString::number(int(op));
            const Case reference(pathOf(op), base + "/material", base + "/work");
            reference.reset();
            // A start changes nothing of what is installed.
            if (op != Op::GameStart && op != Op::LauncherStart && runCommand(reference.operation()).exitCode != 0)
                qFatal("fixture: the reference run failed");
            m_states.insert(int(op), without(reference.state(), {QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")}));
        }
        return m_states.value(int(op));
    }

private:
    QTemporaryDir m_dir;
    QMap<int, Snapshot> m_states;
};

References &references()
{
    static References instance;
    return instance;
}

QString relativeTo(const QString &root, const QString &path)
{
    return path.startsWith(root + u'/') ? path.mid(root.size() + 1) : QString();
}

} // namespace

class TestPlantedState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trustedPathIsTakenOverOrNamed_data();
    void trustedPathIsTakenOverOrNamed();
    void lockNobodyHoldsIsTaken_data();
    void lockNobodyHoldsIsTaken();
    void unusableRecordEndsInARepair_data();
    void unusableRecordEndsInARepair();
    void stateFolderOthersCanWriteIsRefused_data();
    void stateFolderOthersCanWriteIsRefused();
    void repairMarkOfAnyKindEndsWithTheFullInstall_data();
    void repairMarkOfAnyKindEndsWithTheFullInstall();
    void deepTreeUnderUpdatesGoesAtStart();
};

void TestPlantedState::initTestCase()
{
    QVERIFY2(player().isValid(), qPrintable(player().errorString()));
    QString error;
    QVERIFY2(!player().copyOf(QStringLiteral(KILL_CHILD), &error).isEmpty(), qPrintable(error));
    // Every test's folders where the player may enter them.
    qputenv("TMPDIR", QFile::encodeName(player().workFolder()));
}

void TestPlantedState::trustedPathIsTakenOverOrNamed_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("kind");
    for (const TrustedPath &trusted : trustedPaths()) {
        for (const Op op : trusted.ops) {
            for (const Kind kind : kindsFor(trusted.folder)) {
                // Files of its own that the state folder holds are not the
                // launcher's business (it is only removed once empty).
                if (QLatin1String(trusted.where) == QLatin1String("{state}") && kind == Kind::Folder)
                    continue;
                QTest::addRow("%s, %s at %s", qPrintable(nameOf(op)), qPrintable(nameOf(kind)), trusted.where)
                    << int(op) << QString::fromLatin1(trusted.where) << trusted.folder << int(kind);
            }
        }
    }
}

void TestPlantedState::trustedPathIsTakenOverOrNamed()
{
    QFETCH(int, op);
    QFETCH(QString, where);
    QFETCH(bool, folder);
    QFETCH(int, kind);
    if (needsRoot(Kind(kind)) && ::geteuid() != 0)
        QSKIP("device nodes and another user's files need root (CI and ./dev.sh run as root)");
    const Op operation = Op(op);
    const Snapshot expected = references().of(operation);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case trial(pathOf(operation), dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const QString root = trial.workRoot();
    const QString updates = dir.path() + QStringLiteral("/updates");
    QString planted = where;
    planted.replace(QLatin1String("{state}"), stateFolderOf(trial))
        .replace(QLatin1String("{game}"), root + QStringLiteral("/PowerKestrafen"))
        .replace(QLatin1String("{launcher}"), root)
        .replace(QLatin1String("{updates}"), updates);
    // The folders the launcher makes for itself are its own, and private.
    if (planted.startsWith(stateFolderOf(trial) + u'/'))
        QVERIFY(makePrivateFolder(stateFolderOf(trial)));
    if (planted.startsWith(root + QStringLiteral("/.tarsenn-update/")))
        QVERIFY(makePrivateFolder(root + QStringLiteral("/.tarsenn-update")));
    if (planted.startsWith(stateFolderOf(trial) + QStringLiteral("/new/")))
        QVERIFY(makePrivateFolder(stateFolderOf(trial) + QStringLiteral("/new")));
    const Snapshot oldState = trial.state();
    // What earlier self-updates left, for the start to remove.
    if (operation == Op::LauncherStart && !planted.startsWith(updates + u'/') && planted != updates) {
        QVERIFY(fixture::writeFile(updates + QStringLiteral("/3.3.9-0d1e/Tarsenn.zip.part"), "half a download"));
        QVERIFY(fixture::writeFile(updates + QStringLiteral("/3.3.9-0d1e/payload/Tarsenn"), "an unpacked launcher"));
    }
    const QString outside = dir.path() + QStringLiteral("/outside");
    QVERIFY(fixture::writeFile(outside + QStringLiteral("/notes.txt"), "12345\nsomething of the player's\n"));
    QVERIFY(fixture::writeFile(outside + QStringLiteral("/inside/keep.txt"), "the player's own"));
    QVERIFY(player().give(dir.path()));
    const Snapshot outsideBefore = snapshot(outside);
    // In place of what the launcher put there (the installed-content marker).
    QFile::remove(planted);
    QVERIFY2(plant(planted, Kind(kind), folder, outside), qPrintable(planted));

    QStringList arguments;
    switch (operation) {
    case Op::ContentUpdate:
    case Op::PackageInstall:
    case Op::Updater:
        arguments = trial.operation();
        break;
    case Op::GameStart:
        arguments = trial.recovery();
        break;
    case Op::LauncherStart:
        arguments = QStringList{QStringLiteral("start-launcher"), root, updates};
        break;
    }
    const QString plantedBelowRoot = relativeTo(root, planted);
    ChildResult result = runChild(arguments);
    QVERIFY2(result.finished, "the run hung on what stood there");
    // A folder holding a file of the player's where the launcher keeps a
    // lock file is the player's: never taken over, only named.
    if (Kind(kind) == Kind::Folder && where.endsWith(QLatin1String(".lock"))) {
        QVERIFY2(result.exitCode != 0, "the player's folder at the lock path was taken over");
        QCOMPARE(fixture::readFile(planted + QStringLiteral("/inside.txt")), QByteArray("something of someone's"));
    }
    if (result.exitCode != 0) {
        // Not taken over: the message names it for the player to remove,
        // nothing else changed, and removing it is all it takes.
        QVERIFY2(result.message.contains(planted), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("删除")) || result.message.contains(QLatin1String("remove")),
                 qPrintable(result.message));
        if (!plantedBelowRoot.isEmpty()) {
            const Snapshot unchanged = without(trial.state(), {plantedBelowRoot});
            QVERIFY2(unchanged == without(oldState, {plantedBelowRoot}),
                     qPrintable(describeDifference(unchanged, without(oldState, {plantedBelowRoot}))));
        }
        QVERIFY(removeAsThePlayerWould(planted));
        result = runChild(arguments);
        QVERIFY2(result.finished, "the second run hung");
    }
    QVERIFY2(result.exitCode == 0, qPrintable(result.message));
    const Snapshot now = without(trial.state(), {QStringLiteral("PowerKestrafen/.tarsenn-game-content.json")});
    QVERIFY2(now == expected, qPrintable(describeDifference(now, expected)));
    if (operation == Op::ContentUpdate)
        QVERIFY(QFileInfo(root + QStringLiteral("/PowerKestrafen/.tarsenn-game-content.json")).isFile());
    if (operation == Op::LauncherStart) {
        // Nothing of earlier self-updates is left.
        const QStringList left = QDir(updates).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
    QCOMPARE(snapshot(outside), outsideBefore);
}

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
        // Taking the lock must never cut or write the file behind the other name.
        QTest::addRow("%s, a hard link to an outside file where the lock file goes", qPrintable(nameOf(path)))
            << int(path) << "hard link";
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
    } else if (lock == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(outside + "/notes.txt").constData(), QFile::encodeName(lockPath).constData()),
                 0);
    } else {
        QVERIFY(fixture::makeLink(outside + "/notes.txt", lockPath));
    }
    QVERIFY(player().give(dir.path()));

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
        for (const char *kind : {"a link to an outside record", "a hard link to an outside record",
                                 "over the size limit", "not JSON", "a folder",
                                 "a pipe", "a socket", "a device node", "another user's",
                                 "naming a path the install never touches"})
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
    if ((kind == QLatin1String("a device node") || kind == QLatin1String("another user's")) && ::geteuid() != 0)
        QSKIP("device nodes and another user's files need root (CI and ./dev.sh run as root)");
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
    QVERIFY(player().give(dir.path()));
    const Snapshot outsideBefore = snapshot(outside);

    if (kind == QLatin1String("a link to an outside record")) {
        QVERIFY(fixture::makeLink(outside + "/record.json", recordPath));
    } else if (kind == QLatin1String("a hard link to an outside record")) {
        // Its own user's regular file, but no record a commit wrote: that is
        // a new file renamed into place, with no other name.
        const QByteArray target = QFile::encodeName(outside + "/record.json");
        QCOMPARE(::link(target.constData(), QFile::encodeName(recordPath).constData()), 0);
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
    } else if (kind == QLatin1String("a socket")) {
        QVERIFY(plant(recordPath, Kind::Socket, false, outside));
    } else if (kind == QLatin1String("a device node")) {
        QVERIFY(plant(recordPath, Kind::Device, false, outside));
    } else if (kind == QLatin1String("another user's")) {
        // Well-formed, naming a file it would delete: only this user's own
        // record is ever acted on.
        QVERIFY(fixture::writeFile(recordPath, R"([{"path":"PowerKestrafen.exe","existed":false}])"));
        QCOMPARE(::chown(QFile::encodeName(recordPath).constData(), 65534, 65534), 0);
    } else {
        const QByteArray entries = record == QLatin1String("pending.json")
            ? R"([{"path":"saves/slot1.dat","existed":false}])"
            : R"([{"path":".PowerKestrafen.tarsenn-content/x","existed":false}])";
        QVERIFY(fixture::writeFile(recordPath, entries));
    }
    if (kind != QLatin1String("another user's"))
        QVERIFY(player().give(recordPath));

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
    for (const char *kind : {"a folder", "a pipe", "a link to an outside file", "a socket", "a device node",
                             "another user's file", "an oversized file"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestPlantedState::repairMarkOfAnyKindEndsWithTheFullInstall()
{
    // Whatever stands at the repair mark's name keeps the content update
    // refusing; the full package install mends the game, so it must end the
    // mark too, never what a link there names.
    QFETCH(QString, kind);
    if ((kind == QLatin1String("a device node") || kind == QLatin1String("another user's file")) && ::geteuid() != 0)
        QSKIP("device nodes and another user's files need root (CI and ./dev.sh run as root)");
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
    QVERIFY(player().give(dir.path()));
    const Snapshot outsideBefore = snapshot(outside);
    if (kind == QLatin1String("a folder"))
        QVERIFY(fixture::writeFile(mark + "/inside.txt", "x"));
    else if (kind == QLatin1String("a pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(mark).constData(), 0600), 0);
    else if (kind == QLatin1String("a socket"))
        QVERIFY(plant(mark, Kind::Socket, false, outside));
    else if (kind == QLatin1String("a device node"))
        QVERIFY(plant(mark, Kind::Device, false, outside));
    else if (kind == QLatin1String("another user's file"))
        QVERIFY(plant(mark, Kind::ForeignOwner, false, outside));
    else if (kind == QLatin1String("an oversized file"))
        QVERIFY(plant(mark, Kind::Oversized, false, outside));
    else
        QVERIFY(fixture::makeLink(outside + "/notes.txt", mark));
    if (kind != QLatin1String("another user's file"))
        QVERIFY(player().give(mark));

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
    QVERIFY(player().give(dir.path()));
    if (folder == QLatin1String("open"))
        QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0777), 0);
    else
        QCOMPARE(::chown(QFile::encodeName(state).constData(), 65534, 65534), 0);
    const Snapshot before = trial.state();

    const ChildResult result = runChild(trial.operation());
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.message, QStringLiteral("%1 不是启动器可以安全使用的位置，请删除它后重试").arg(state));
    // Nothing was written into it, nothing of the game changed.
    const Snapshot after = trial.state();
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
    // Once the player removed it, the launcher makes its own.
    QVERIFY(removeTree(state));
    const ChildResult again = runChild(trial.operation());
    QVERIFY2(again.exitCode == 0, qPrintable(again.message));
}

namespace {

// A chain of depth folders below top (an existing folder), each named by
// nameLength characters and holding a small file, all the player's: far
// deeper than any path can spell, so it is made one folder at a time from the
// one above.
bool makeDeepTree(const QString &top, int depth, int nameLength)
{
    const TestSupport::PlayerIds ids = TestSupport::playerIds();
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QByteArray name(nameLength, 'd');
    for (int level = 0; level < depth && fd >= 0; ++level) {
        const int file = ::openat(fd, "part", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool made = file >= 0 && ::write(file, "x", 1) == 1 && ::fchown(file, ids.uid, ids.gid) == 0
            && ::mkdirat(fd, name.constData(), 0755) == 0
            && ::fchownat(fd, name.constData(), ids.uid, ids.gid, AT_SYMLINK_NOFOLLOW) == 0;
        if (file >= 0)
            ::close(file);
        const int next = made ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

void TestPlantedState::deepTreeUnderUpdatesGoesAtStart()
{
    // Whatever stands below the updates folder goes at every start, before
    // the window: a tree deeper than any path can spell included, with a few
    // descriptors and memory that does not grow with its depth. The start
    // runs with room for neither one descriptor nor one full path per level.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Case trial(Path::Updater, dir.path() + "/material", dir.path() + "/work");
    trial.reset();
    const QString updates = dir.path() + QStringLiteral("/updates");
    // Should the start leave it, the test's own cleanup could not spell it either.
    const auto cleanup = qScopeGuard([&updates] { ReplaceJournal::removeTreeQuietly(updates); });
    QVERIFY(QDir().mkpath(updates + QStringLiteral("/3.4.0-deep")));
    QVERIFY(player().give(dir.path()));
    QVERIFY(makeDeepTree(updates + QStringLiteral("/3.4.0-deep"), 2500, 200));

    const ChildResult result = runChild({QStringLiteral("start-launcher"), trial.workRoot(), updates},
                                        TestSupport::kEventWaitMs, [] {
                                            const rlimit files{64, 64};
                                            ::setrlimit(RLIMIT_NOFILE, &files);
#if !defined(TARSENN_ADDRESS_SANITIZER)
                                            // AddressSanitizer maps its shadow memory as data.
                                            const rlimit memory{256u << 20, 256u << 20};
                                            ::setrlimit(RLIMIT_DATA, &memory);
#endif
                                        });
    QVERIFY2(result.finished, "the start hung or ended abnormally on the deep tree");
    QVERIFY2(result.exitCode == 0, qPrintable(result.message));
    const QStringList left = QDir(updates).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestPlantedState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plantedstate.moc"
