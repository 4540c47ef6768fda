/*
 * Tests a store that keeps registry keys and values in a text file laid out like a registry
 * export. A store reads the file when it is built, gathers changes in memory and writes them in
 * sync() or on destruction, merged into what the file holds by then; many tests therefore write
 * with one store and read with another. The failure tests make the file too large, unwritable or
 * unreachable and check that the old content survives. The last test plants objects at the lock
 * path and runs sync() under a time limit.
 */
#include "platform/registrystore.h"

#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, just like one without content, so callers compare
// with the exact bytes they expect.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folder must exist already. A failing QVERIFY marks the test as failed but returns
// only from this helper, so the calling test runs on.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

const QString Game = RegistryStore::GamePreferencesKey;

// What another program can leave at a path: made there, or false.
bool plant(const QString &kind, const QString &path)
{
    // The system calls below need the path as bytes in the encoding used for file names.
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("empty folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("folder with a file")) {
        // Constructing the QFile touches nothing on disk; it is opened only after mkpath has made
        // the folder.
        QFile inside(path + QStringLiteral("/note.txt"));
        return QDir().mkpath(path) && inside.open(QIODevice::WriteOnly) && inside.write("keep") == 4;
    }
    // Opening a pipe for reading waits until a writer comes, so a careless open at this path would
    // hang.
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(native.constData(), 0644) == 0;
    // The target does not exist. An open that creates files would follow the link and try to make
    // the file there instead.
    if (kind == QLatin1String("dangling link"))
        return ::symlink("/nonexistent/elsewhere", native.constData()) == 0;
    if (kind == QLatin1String("hard link")) {
        // A second name of someone's document beside it.
        const QString document = QFileInfo(path).absolutePath() + QStringLiteral("/document.txt");
        QFile file(document);
        // The 17 bytes are flushed before the second name is made, so both names show the full
        // text while the file is still open.
        return file.open(QIODevice::WriteOnly) && file.write("the player's own\n") == 17 && file.flush()
            && ::link(QFile::encodeName(document).constData(), native.constData()) == 0;
    }
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The size must be strictly smaller than sun_path, so that at least one zero of the
        // cleared structure remains behind the path.
        if (fd < 0 || size_t(native.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // bind() creates the entry on disk, and closing the descriptor does not remove it. What
        // remains is a socket that nobody listens on.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return bound;
    }
    // An unknown kind counts as a failure, so a misspelt row does not pass with nothing planted.
    return false;
}

// Runs write on a thread of its own and waits for it; a write stuck on a
// pipe is let go by a writer, so the test ends either way.
bool finishes(const std::function<bool()> &write, const QString &pipe, bool *result)
{
    // The future is taken before the task moves into the thread; it carries the result of write
    // back, or an exception.
    std::packaged_task<bool()> task(write);
    std::future<bool> done = task.get_future();
    std::thread thread(std::move(task));
    const bool finished = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Each new attempt opens the pipe again: writers keep coming until it
    // gives up.
    while (!finished && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // With O_NONBLOCK this open fails at once when no reader waits, instead of hanging itself.
        // When one does wait, the open releases it, and the close then gives it the end of the
        // data.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // The thread must be joined before its std::thread is destroyed, or the program is terminated.
    // The join also keeps whatever write refers to alive until it has ended.
    thread.join();
    *result = done.get();
    // This tells only whether write ended within the 60 seconds; what it returned is in result,
    // even when it was late.
    return finished;
}

} // namespace

class RegistryStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void fileLayoutIsRegistryExport();
    void namesIgnoreLetterCase();
    void selectiveDeleteKeepsOtherValues();
    void storesMergeTheirChanges();
    void destructionWritesPendingChanges();
    void processorNameFallsBackToCpuInfo();
    void handWrittenFileWithBadLinesStillReads();
    void oversizedFileIsNeverOverwritten();
    void failedWriteShowsWhatTheFileHolds();
    void unreachableLocationStoresNothing();
    void unstorableNamesAreRefused();
    void whateverStandsAtTheLockIsTakenOverOrNamed_data();
    void whateverStandsAtTheLockIsTakenOverOrNamed();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The config folder does not exist after init(), so the first write has to create it. Tests
    // that put a file there by hand make the folder themselves.
    QString file() const { return m_dir->filePath("config/registry.ini"); }
};

void RegistryStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void RegistryStoreTest::valuesRoundTrip_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("read");
    // Booleans and integers that fit into 32 bits share one stored type, so they come back as uint
    // and not as the type written.
    QTest::newRow("bool true") << QVariant(true) << QVariant(uint(1));
    QTest::newRow("bool false") << QVariant(false) << QVariant(uint(0));
    QTest::newRow("int") << QVariant(1920) << QVariant(uint(1920));
    // All 32 bits of -1 are set, which reads as 4294967295 without a sign.
    QTest::newRow("negative int keeps its bits") << QVariant(-1) << QVariant(uint(0xffffffffu));
    // 2 to the power of 40 does not fit into 32 bits, so the value keeps a 64-bit type and comes
    // back unsigned.
    QTest::newRow("64-bit") << QVariant(qlonglong(1) << 40) << QVariant(qulonglong(1) << 40);
    QTest::newRow("text") << QVariant(QStringLiteral("Intel(R) Core(TM) i5")) << QVariant(QStringLiteral("Intel(R) Core(TM) i5"));
    // The file holds one value per line, so quotes, backslashes, line breaks and control
    // characters must be escaped to come back unchanged.
    QTest::newRow("text with escapes") << QVariant(QStringLiteral("a \"b\" \\c\nd\te\x01"))
                                       << QVariant(QStringLiteral("a \"b\" \\c\nd\te\x01"));
    QTest::newRow("chinese text") << QVariant(QStringLiteral("本地测试")) << QVariant(QStringLiteral("本地测试"));
    // Text that is empty but not null has to come back as text, not as a missing value.
    QTest::newRow("empty text") << QVariant(QString("")) << QVariant(QString(""));
    // The length is passed because the first byte is zero; without it the array would end there
    // and be empty.
    QTest::newRow("bytes") << QVariant(QByteArray("\0\x01\xfe\xff", 4)) << QVariant(QByteArray("\0\x01\xfe\xff", 4));
    QTest::newRow("empty bytes") << QVariant(QByteArray("")) << QVariant(QByteArray(""));
}

void RegistryStoreTest::valuesRoundTrip()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);
    {
        RegistryStore store(file());
        QVERIFY(store.setValue(Game, QStringLiteral("Value_h123"), written));
        // The value already has its stored type before any write, so a caller sees the same result
        // before and after sync().
        QCOMPARE(store.value(Game, QStringLiteral("Value_h123")), read);
        QVERIFY2(store.sync(), qPrintable(store.errorText()));
    }
    // The first store is gone by now, so this value can only come from the file.
    const RegistryStore again(file());
    const QVariant v = again.value(Game, QStringLiteral("Value_h123"));
    // QVariant compares numbers of different types by value, so a uint 1 equals a 64-bit 1. The
    // type needs its own check.
    QCOMPARE(v.typeId(), read.typeId());
    QCOMPARE(v, read);
    QVERIFY(again.errorText().isEmpty());
}

void RegistryStoreTest::fileLayoutIsRegistryExport()
{
    RegistryStore store(file());
    store.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    store.setValue(Game, QStringLiteral("Screenmanager Resolution Width_h182942802"), 1920);
    store.setValue(Game, QStringLiteral("unity.player_session_h1"), QByteArray("ab"));
    QVERIFY(store.sync());
    // The whole file is compared, down to blank lines and digits: 1920 is 0x780, padded to eight
    // digits, and the bytes of "ab" are 61 and 62 in hex.
    QCOMPARE(readAll(file()),
             QByteArray("; Registry values of Tarsenn\n"
                        "\n[HKEY_CURRENT_USER\\Software\\Tarsenn]\n"
                        "\"AutoCheckUpdates\"=dword:00000000\n"
                        "\n[HKEY_CURRENT_USER\\Software\\ostrel\\PowerKestrafen]\n"
                        "\"Screenmanager Resolution Width_h182942802\"=dword:00000780\n"
                        "\"unity.player_session_h1\"=hex:61,62\n"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &st), 0);
    // Only the owner may read or write the file, whatever the umask of the process allows.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

void RegistryStoreTest::namesIgnoreLetterCase()
{
    RegistryStore store(file());
    store.setValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarsenn"), QStringLiteral("AutoCheckUpdates"), true);
    QCOMPARE(store.value(QStringLiteral("hkey_current_user\\software\\TARSENN"), QStringLiteral("autocheckupdates")),
             QVariant(uint(1)));
    // Writing with other letter case replaces the value and keeps its name.
    store.setValue(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tarsenn"), QStringLiteral("AUTOCHECKUPDATES"), false);
    // One name is listed, not two, in the spelling of the first write, although key and name were
    // both spelt differently the second time.
    QCOMPARE(store.valueNames(RegistryStore::LauncherKey), QStringList { "AutoCheckUpdates" });
    QCOMPARE(store.value(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName).toBool(), false);
    store.removeValue(RegistryStore::LauncherKey, QStringLiteral("autoCHECKupdates"));
    QVERIFY(!store.contains(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName));
}

void RegistryStoreTest::selectiveDeleteKeepsOtherValues()
{
    // The first two names differ only from the id on, 42 against 421, and in their endings.
    // Removing one by a loose match could take the other too.
    const QStringList names = {
        "Calderwick_SceneSave_S3_id_42_slot1_h123456", "Calderwick_SceneSave_S3_id_421_slot1_h99",
        "UnityGraphicsQuality_h1669003810", "Screenmanager Fullscreen mode_h3630240806",
    };
    {
        RegistryStore seed(file());
        for (const QString &n : names)
            seed.setValue(Game, n, 1);
        seed.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, true);
        QVERIFY(seed.sync());
    }
    RegistryStore store(file());
    // The names come back in the order they were set, which is not alphabetical:
    // UnityGraphicsQuality stands before Screenmanager.
    QCOMPARE(store.valueNames(Game), names);
    store.removeValue(Game, names[0]);
    store.removeValue(Game, names[2]);
    store.removeValue(Game, names[3]);
    // Removing a name that is not there is no error; the sync() below still succeeds.
    store.removeValue(Game, QStringLiteral("never existed"));
    QVERIFY(store.sync());
    // Listed again from the file after the write-through.
    QCOMPARE(store.valueNames(Game), QStringList { names[1] });
    const RegistryStore fresh(file());
    QCOMPARE(fresh.valueNames(Game), QStringList { names[1] });
    QCOMPARE(fresh.value(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName), QVariant(uint(1)));
}

void RegistryStoreTest::storesMergeTheirChanges()
{
    // Both stores are built while no file exists, so neither knows of the other's value until it
    // writes or reads again.
    RegistryStore a(file());
    RegistryStore b(file());
    a.setValue(Game, QStringLiteral("A"), 1);
    b.setValue(Game, QStringLiteral("B"), 2);
    QVERIFY(a.sync());
    // b applies its own change to the file as it is now, A=1, which gives A=1 and B=2. Writing its
    // own older picture would lose A.
    QVERIFY(b.sync());
    // b's write kept a's value, and b now sees it.
    QCOMPARE(b.value(Game, QStringLiteral("A")), QVariant(uint(1)));
    // a has nothing pending here; its sync() still picks up B from the file.
    QVERIFY(a.sync());
    QCOMPARE(a.value(Game, QStringLiteral("B")), QVariant(uint(2)));
    b.removeValue(Game, QStringLiteral("A"));
    QVERIFY(b.sync());
    // a drops its old copy of A on reading again and does not bring back what b removed.
    QVERIFY(a.reload());
    QCOMPARE(a.valueNames(Game), QStringList { "B" });
}

void RegistryStoreTest::destructionWritesPendingChanges()
{
    {
        RegistryStore store(file());
        store.setValue(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName, false);
    }
    // The inner block has ended, so the destructor has written the value before this new store
    // reads the file.
    QCOMPARE(RegistryStore(file()).value(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName), QVariant(uint(0)));
}

void RegistryStoreTest::processorNameFallsBackToCpuInfo()
{
    const QString proc = m_dir->filePath("proc");
    QVERIFY(QDir().mkpath(proc));
    // The name has to be cut out of a line with a tab before the colon, and it is returned once
    // although two processors are listed.
    writeAll(proc + "/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz\n\n"
                                "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz\n");
    // The second argument is the folder in which cpuinfo is looked for, so the test does not
    // depend on the machine it runs on.
    RegistryStore store(file(), proc);
    QCOMPARE(store.value(RegistryStore::ProcessorKey, RegistryStore::ProcessorNameName).toString(),
             QStringLiteral("Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz"));
    // A stored value wins, and nothing else falls back.
    store.setValue(RegistryStore::ProcessorKey, RegistryStore::ProcessorNameName, QStringLiteral("Stored CPU"));
    QCOMPARE(store.value(RegistryStore::ProcessorKey, RegistryStore::ProcessorNameName).toString(), QStringLiteral("Stored CPU"));
    QVERIFY(!store.value(RegistryStore::ProcessorKey, QStringLiteral("Identifier")).isValid());

    // Without a stored value and without a cpuinfo file, the result is an invalid QVariant, not an
    // empty text.
    RegistryStore empty(m_dir->filePath("other.ini"), m_dir->filePath("no-proc"));
    QVERIFY(!empty.value(RegistryStore::ProcessorKey, RegistryStore::ProcessorNameName).isValid());
}

void RegistryStoreTest::handWrittenFileWithBadLinesStillReads()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("config")));
    // Two values survive. The first line belongs to no key, xyz is not a number, and the name
    // after Unclosed is not followed by an equals sign. A carriage return, a dword shorter than
    // eight digits and spaces around the parts are accepted.
    writeAll(file(), "\"orphan\"=dword:1\n"
                     "[HKEY_CURRENT_USER\\Software\\Tarsenn]\r\n"
                     "; comment\n"
                     "\"AutoCheckUpdates\"=dword:0\n"
                     "\"Broken\"=dword:xyz\n"
                     "garbage line\n"
                     "\"Unclosed=\"x\"\n"
                     "  \"Spaced\" = \"ok\"  \n");
    RegistryStore store(file());
    QCOMPARE(store.valueNames(RegistryStore::LauncherKey), (QStringList { "AutoCheckUpdates", "Spaced" }));
    QCOMPARE(store.value(RegistryStore::LauncherKey, QStringLiteral("AutoCheckUpdates")), QVariant(uint(0)));
    QCOMPARE(store.value(RegistryStore::LauncherKey, QStringLiteral("Spaced")), QVariant(QStringLiteral("ok")));
    // Skipped lines are reported even though the remaining values can be used.
    QVERIFY(!store.errorText().isEmpty());
}

void RegistryStoreTest::oversizedFileIsNeverOverwritten()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("config")));
    // The file is four bytes over the limit, the length of "[K]\n". The rest is one long comment,
    // so its size alone is the reason to refuse it.
    const QByteArray big = "[K]\n" + QByteArray(RegistryStore::MaxFileSize, ';');
    writeAll(file(), big);
    RegistryStore store(file());
    QVERIFY(!store.errorText().isEmpty());
    store.setValue(Game, QStringLiteral("X"), 1);
    // Changes are merged into the file's content, and content that was not read cannot be merged.
    // Writing anyway would replace it with X alone.
    QVERIFY(!store.sync());
    QCOMPARE(QFileInfo(file()).size(), big.size());
    QVERIFY(!store.reload());  // still unreadable; the change is dropped, so destruction writes nothing
}

void RegistryStoreTest::failedWriteShowsWhatTheFileHolds()
{
    const QStringList both = { "Keep_h1", "Gone_h2" };
    {
        RegistryStore seed(file());
        for (const QString &n : both)
            seed.setValue(Game, n, 1);
        QVERIFY(seed.sync());
    }
    const QByteArray before = readAll(file());
    RegistryStore store(file());
    store.removeValue(Game, QStringLiteral("Gone_h2"));
    // Until the write is tried, the store shows its pending removal.
    QVERIFY(!store.contains(Game, QStringLiteral("Gone_h2")));
    {
        FileSizeLimit diskFull(8);
        // Without an active limit sync() would succeed, and the checks below would say nothing
        // about a failed write.
        QVERIFY(diskFull.isActive());
        QVERIFY(!store.sync());
    }
    QVERIFY(!store.errorText().isEmpty());
    QCOMPARE(readAll(file()), before);
    // Listing again shows what the file holds, not the change that failed.
    QCOMPARE(store.valueNames(Game), both);
    // Hidden files are listed too, so a temporary file or a lock left behind by the failed write
    // would show up.
    QCOMPARE(QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList { "registry.ini" });
}

void RegistryStoreTest::unreachableLocationStoresNothing()
{
    // A regular file stands where the folder should be, so nothing can be created below it, not
    // even by root, whom permissions would not stop.
    const QString blocker = m_dir->filePath("blocker");
    writeAll(blocker, "a file");
    {
        RegistryStore store(blocker + "/registry.ini");
        // True means only that the change was accepted in memory; whether it can be stored shows
        // in sync().
        QVERIFY(store.setValue(Game, QStringLiteral("X"), 7));
        QVERIFY(!store.sync());
        QVERIFY(!store.errorText().isEmpty());
        // After the failed write the store no longer claims to hold the value.
        QVERIFY(!store.contains(Game, QStringLiteral("X")));
    }
    // Checked after the block, so that the store's destructor has run as well and has not touched
    // the file either.
    QCOMPARE(readAll(blocker), QByteArray("a file"));
}

void RegistryStoreTest::unstorableNamesAreRefused()
{
    RegistryStore store(file());
    // A name with a line break would spread over two lines of the file. Text values may hold one,
    // since valuesRoundTrip brings it back.
    QVERIFY(!store.setValue(Game, QStringLiteral("two\nlines"), 1));
    // The bracket ends a key line in the file, so a key containing one could not be read back as
    // written.
    QVERIFY(!store.setValue(QStringLiteral("Key]"), QStringLiteral("x"), 1));
    QVERIFY(!store.setValue(Game, QString(), 1));
    // An invalid QVariant has no type to store; it is refused and does not act as a removal.
    QVERIFY(!store.setValue(Game, QStringLiteral("x"), QVariant()));
    QVERIFY(store.valueNames(Game).isEmpty());
}

void RegistryStoreTest::whateverStandsAtTheLockIsTakenOverOrNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("empty folder") << "empty folder" << true;
    QTest::newRow("pipe") << "pipe" << true;
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("dangling link") << "dangling link" << true;
    QTest::newRow("hard link to another file") << "hard link" << true;
    // A folder that still holds a file cannot be removed without deleting that file, so this is
    // the one row in which the write has to fail.
    QTest::newRow("folder with a file") << "folder with a file" << false;
}

// Another program's leftover at the lock path never holds a write up for
// good or hangs it: what holds nothing is taken over, the rest is named.
void RegistryStoreTest::whateverStandsAtTheLockIsTakenOverOrNamed()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    {
        // The seed also creates the config folder, which most kinds in plant() need, and leaves a
        // known content to compare with.
        RegistryStore seed(file());
        seed.setValue(Game, QStringLiteral("Before"), 1);
        QVERIFY(seed.sync());
    }
    const QByteArray before = readAll(file());
    const QString lock = file() + QStringLiteral(".lock");
    QVERIFY2(plant(kind, lock), qPrintable(kind));
    const QString document = QFileInfo(lock).absolutePath() + QStringLiteral("/document.txt");

    RegistryStore store(file());
    store.setValue(Game, QStringLiteral("After"), 2);
    bool synced = false;
    // The lambda refers to the local store, which is fine because finishes() joins its thread
    // before it returns. The lock path is passed as the pipe to open if the write gets stuck.
    QVERIFY2(finishes([&] { return store.sync(); }, lock, &synced), "the write waited on what stands at the lock");
    QCOMPARE(synced, written);
    // The lock never wrote into a file it shares with another name.
    if (kind == QLatin1String("hard link"))
        QCOMPARE(readAll(document), QByteArray("the player's own\n"));
    if (written) {
        QCOMPARE(RegistryStore(file()).value(Game, QStringLiteral("After")), QVariant(uint(2)));
        // The lock is gone after the write. Both questions are needed, since exists() alone would
        // miss a dangling link.
        QVERIFY(!QFileInfo::exists(lock) && !QFileInfo(lock).isSymLink());
    } else {
        QCOMPARE(readAll(file()), before);
        // The message has to contain the lock path, so the user can find what stands in the way.
        QVERIFY2(store.errorText().contains(lock), qPrintable(store.errorText()));
        QCOMPARE(readAll(lock + QStringLiteral("/note.txt")), QByteArray("keep"));
    }
}

QTEST_GUILESS_MAIN(RegistryStoreTest)
#include "tst_registrystore.moc"
