/*
 * Exercises reading a file whole under a size limit, replacing a file's content in one step, and
 * judging whether programs may be run from a folder, going by its modes and owners. QTest calls
 * init before each test function and each data row, so a case starts in a new, empty temporary
 * folder held by m_dir. The helpers set up files and modes through Qt and plain POSIX calls, apart
 * from the functions under test. The write tests read their results back with readFileSnapshot, so
 * they also depend on reading working.
 */
#include "platform/safefile.h"

#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed check in here returns from the helper only: the test is marked failed, but its next
// statement still runs. The file is closed when f goes out of scope, so the data is on its way to
// the system before the caller continues.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The mask drops the file type bits: a regular file with st_mode 0100640 gives 0640, while the
// sticky bit in 01777 survives. On failure 0 comes back, which equals none of the modes expected
// below.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// chmod ignores the umask, so a mode such as 0777 is set exactly, which mkdir alone would not
// ensure.
void chmodOrFail(const QString &path, mode_t mode)
{
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

class SafeFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void snapshotReadsWholeFile_data();
    void snapshotReadsWholeFile();
    void snapshotRefuses_data();
    void snapshotRefuses();
    void snapshotRefusesFileThatChangesSize();

    void atomicWriteCreatesAndReplaces();
    void atomicWriteModes();
    void atomicWriteRefusesLinksAndFolders();
    void atomicWriteFailureKeepsPreviousContent();

    void trustedProgramFolders();
    void foldersOfOtherUsersAreNotTrusted();

private:
    // Assigning a new folder in init destroys the previous QTemporaryDir, which deletes that
    // folder with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void SafeFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Tests below loosen modes; start from a folder only this user can write.
    chmodOrFail(m_dir->path(), 0700);
}

void SafeFileTest::snapshotReadsWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("empty") << QByteArray() << qint64(10);
    QTest::newRow("small") << QByteArray("hello") << qint64(10);
    QTest::newRow("exactly the limit") << QByteArray(4096, 'x') << qint64(4096);
    // The explicit length keeps all five bytes; without it the array would end at the first zero
    // byte and hold just "a".
    QTest::newRow("binary with zero bytes") << QByteArray("a\0b\0c", 5) << qint64(100);
    QTest::newRow("larger than the first buffer") << QByteArray(3 * 1024 * 1024, 'q') << qint64(8 * 1024 * 1024);
}

void SafeFileTest::snapshotReadsWholeFile()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, limit);
    const QString path = m_dir->filePath("f.bin");
    writeFile(path, content);
    const FileSnapshot s = readFileSnapshot(path, limit);
    QVERIFY2(s.ok(), qPrintable(s.errorText));
    QCOMPARE(s.data, content);
}

void SafeFileTest::snapshotRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing" << int(SnapshotError::NotFound);
    // The system reports a path below a regular file as "not a directory" rather than "no such
    // file"; both are expected as NotFound.
    QTest::newRow("below a regular file") << "below-file" << int(SnapshotError::NotFound);
    QTest::newRow("link to a regular file") << "link" << int(SnapshotError::NotRegularFile);
    QTest::newRow("folder") << "folder" << int(SnapshotError::NotRegularFile);
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    QTest::newRow("pipe (must not block)") << "fifo" << int(SnapshotError::NotRegularFile);
    QTest::newRow("one byte over the limit") << "large" << int(SnapshotError::TooLarge);
}

void SafeFileTest::snapshotRefuses()
{
    QFETCH(QString, kind);
    QFETCH(int, error);
    const QString target = m_dir->filePath("real.txt");
    writeFile(target, "secret");
    // The "missing" row matches no branch below, so nothing is created at this path.
    QString path = m_dir->filePath("subject");
    if (kind == "below-file")
        path = target + "/inner";
    else if (kind == "link")
        QVERIFY(QFile::link(target, path));
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "large")
        writeFile(path, QByteArray(101, 'x'));

    // The 101-byte file is one byte over this limit. The link's target has 6 bytes and would fit,
    // so size cannot be what refuses the link.
    const FileSnapshot s = readFileSnapshot(path, 100);
    QCOMPARE(int(s.error), error);
    QVERIFY(s.data.isEmpty());
    QVERIFY(!s.errorText.isEmpty());
}

void SafeFileTest::snapshotRefusesFileThatChangesSize()
{
    // Files under /proc report a size of 0 and then yield text: exactly the
    // case of a file that grew between the size test and the read.
    const FileSnapshot s = readFileSnapshot(QStringLiteral("/proc/self/status"), 1024 * 1024);
    // The status text is far below the limit of 1 MiB, so the size limit plays no part in this
    // refusal.
    QCOMPARE(s.error, SnapshotError::Changed);
    QVERIFY(s.data.isEmpty());
}

void SafeFileTest::atomicWriteCreatesAndReplaces()
{
    const QString path = m_dir->filePath("settings.json");
    QString error;
    QVERIFY2(writeFileAtomically(path, "first", std::nullopt, &error), qPrintable(error));
    QCOMPARE(readFileSnapshot(path, 100).data, QByteArray("first"));
    QVERIFY2(writeFileAtomically(path, "second, longer", std::nullopt, &error), qPrintable(error));
    QCOMPARE(readFileSnapshot(path, 100).data, QByteArray("second, longer"));
    // Empty content is a valid write that leaves a file of 0 bytes, not an error.
    QVERIFY(writeFileAtomically(path, QByteArray(), std::nullopt, &error));
    QCOMPARE(QFileInfo(path).size(), 0);
    // No temporary file is left beside the target.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { "settings.json" });
}

void SafeFileTest::atomicWriteModes()
{
    const QString kept = m_dir->filePath("kept");
    writeFile(kept, "old");
    chmodOrFail(kept, 0640);
    // With no mode given, the replaced file keeps the mode it had, here 0640.
    QVERIFY(writeFileAtomically(kept, "new"));
    QCOMPARE(modeOf(kept), mode_t(0640));

    const QString secret = m_dir->filePath("secret");
    QVERIFY(writeFileAtomically(secret, "key", 0600));
    QCOMPARE(modeOf(secret), mode_t(0600));
    // An explicit mode also applies when replacing.
    chmodOrFail(secret, 0644);
    QVERIFY(writeFileAtomically(secret, "key2", 0600));
    QCOMPARE(modeOf(secret), mode_t(0600));
}

void SafeFileTest::atomicWriteRefusesLinksAndFolders()
{
    const QString target = m_dir->filePath("target.txt");
    writeFile(target, "unchanged");
    const QString link = m_dir->filePath("link.txt");
    QVERIFY(QFile::link(target, link));
    QString error;
    // The link must be neither followed nor replaced: the checks below find the target's content
    // unchanged and the link still a link.
    QVERIFY(!writeFileAtomically(link, "redirected", std::nullopt, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFileSnapshot(target, 100).data, QByteArray("unchanged"));
    QVERIFY(QFileInfo(link).isSymLink());

    const QString folder = m_dir->filePath("folder");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(!writeFileAtomically(folder, "x"));
    QVERIFY(QFileInfo(folder).isDir());
}

void SafeFileTest::atomicWriteFailureKeepsPreviousContent()
{
    const QString path = m_dir->filePath("marker.txt");
    writeFile(path, "1.2.3");
    chmodOrFail(path, 0640);
    QString error;
    {
        // The inner block ends diskFull's lifetime before the results are checked. The 4096 bytes
        // written are far more than the 64 given here, so the write is expected to fail partway.
        FileSizeLimit diskFull(64);
        QVERIFY(diskFull.isActive());
        QVERIFY(!writeFileAtomically(path, QByteArray(4096, 'n'), std::nullopt, &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFileSnapshot(path, 100).data, QByteArray("1.2.3"));
    QCOMPARE(modeOf(path), mode_t(0640));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { "marker.txt" });

    // A folder that cannot exist: below a regular file.
    QVERIFY(!writeFileAtomically(path + "/sub/out.txt", "data", std::nullopt, &error));
    QCOMPARE(readFileSnapshot(path, 100).data, QByteArray("1.2.3"));
}

void SafeFileTest::trustedProgramFolders()
{
    const QString own = m_dir->filePath("own");
    QVERIFY(QDir().mkdir(own));
    chmodOrFail(own, 0755);
    QString reason;
    QVERIFY2(isTrustedProgramFolder(own, &reason), qPrintable(reason));
    QVERIFY(isTrustedProgramFolder(QStringLiteral("/usr/bin")));

    // Writable by everyone: anyone could plant a program or library there.
    chmodOrFail(own, 0777);
    QVERIFY(!isTrustedProgramFolder(own, &reason));
    QVERIFY(reason.contains("every user"));
    // The sticky bit does not help the folder itself: others can no longer rename entries, but
    // they can still add new ones.
    chmodOrFail(own, 01777);
    QVERIFY(!isTrustedProgramFolder(own));

    // Below a folder others can rename things in.
    chmodOrFail(own, 0777);
    const QString inner = own + "/inner";
    QVERIFY(QDir().mkdir(inner));
    // This is the mode that passed for own above, so the refusal that follows comes from the
    // parent's 0777.
    chmodOrFail(inner, 0755);
    QVERIFY(!isTrustedProgramFolder(inner));
    // The sticky bit (as on /tmp) stops that.
    chmodOrFail(own, 01777);
    QVERIFY(isTrustedProgramFolder(inner));

    // A link is judged by where it leads, too.
    chmodOrFail(own, 0777);
    const QString link = m_dir->filePath("via-link");
    // The link itself lies in m_dir, which has mode 0700, so only the path to its target, through
    // own, can cause the refusal.
    QVERIFY(QFile::link(inner, link));
    QVERIFY(!isTrustedProgramFolder(link));

    QVERIFY(!isTrustedProgramFolder(m_dir->filePath("missing")));
    QVERIFY(!isTrustedProgramFolder(QString()));
}

void SafeFileTest::foldersOfOtherUsersAreNotTrusted()
{
    if (::geteuid() != 0)
        QSKIP("changing a folder's owner needs root");
    const QString other = m_dir->filePath("other");
    QVERIFY(QDir().mkdir(other));
    chmodOrFail(other, 0755);
    // With mode 0755 the permissions alone would pass, so only the owner can explain the refusal.
    QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    QString reason;
    QVERIFY(!isTrustedProgramFolder(other, &reason));
    QVERIFY(reason.contains("another user"));

    // Group-writable for a group that is not this user's own.
    QCOMPARE(::chown(QFile::encodeName(other).constData(), 0, 65534), 0);
    chmodOrFail(other, 0775);
    QVERIFY(!isTrustedProgramFolder(other));
    // The mode stays 0775; only the group changes, to this process's own, and that turns the
    // answer around.
    QCOMPARE(::chown(QFile::encodeName(other).constData(), 0, ::getegid()), 0);
    QVERIFY(isTrustedProgramFolder(other));
}

QTEST_GUILESS_MAIN(SafeFileTest)
#include "tst_safefile.moc"
