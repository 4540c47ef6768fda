// The staged launcher update: finding the folder that holds the new launcher,
// the updater's arguments, and the private copy of the updater.
#include "install/launcherupdatestaging.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace LauncherUpdateStaging;

namespace {

// Creates missing parent folders, then writes size copies of the first byte of fill, which
// therefore must not be empty. A failed open or a short write returns false.
bool writeFile(const QString &path, qint64 size, const QByteArray &fill = "L")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes(size, fill.at(0));
    return file.write(bytes) == size;
}

} // namespace

// Qt Test runs initTestCase once before the other slots, and they depend on the temporary folder
// it sets up.
class tst_LauncherUpdateStaging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void payloadRoot_data();
    void payloadRoot();
    void launcherMustBeLargeEnough_data();
    void launcherMustBeLargeEnough();
    void updaterArgumentsAreExact();
    void stagingFolderNameIsSafe();
    void updaterCopyIsPrivateAndIdentical();
    void missingUpdaterLeavesNothing();

private:
    QTemporaryDir m_temp; // the system's temporary folder for this test
};

void tst_LauncherUpdateStaging::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // On Unix, Qt takes its temporary path from TMPDIR. Later QTemporaryDir objects therefore lie
    // inside m_temp, and the last test can search there for leftovers.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

void tst_LauncherUpdateStaging::payloadRoot_data()
{
    QTest::addColumn<QStringList>("files"); // "@link:target" makes a link
    QTest::addColumn<QString>("root");      // relative to the payload; "-" for none

    // The launcher at the top wins although old/ holds another of the same name.
    QTest::newRow("launcher at the top") << QStringList{"Tarsenn", "lib/core.so", "old/Tarsenn"} << "";
    QTest::newRow("wrapped in a version folder") << QStringList{"Tarsenn-3.4.0/Tarsenn", "Tarsenn-3.4.0/lib/a.so"}
                                                 << "Tarsenn-3.4.0";
    QTest::newRow("name in another letter case") << QStringList{"v3/TARSENN"} << "v3";
    // Two equally good candidates give no answer rather than a guess.
    QTest::newRow("two folders hold it") << QStringList{"a/Tarsenn", "b/Tarsenn"} << "-";
    QTest::newRow("no launcher at all") << QStringList{"readme.txt"} << "-";
    // The link is placed in a folder of its own. Were it counted, two folders would hold the
    // launcher and the result would be none, as in the row above.
    QTest::newRow("a link is not the launcher") << QStringList{"real/Tarsenn", "@link:real/Tarsenn"} << "real";
}

void tst_LauncherUpdateStaging::payloadRoot()
{
    QFETCH(QStringList, files);
    QFETCH(QString, root);
    QTemporaryDir dir;
    const QString payload = dir.filePath("payload");
    QDir().mkpath(payload);
    for (const QString &file : files) {
        if (file.startsWith("@link:")) {
            QDir().mkpath(payload + "/linked");
            // mid(6) cuts off the six characters of "@link:", leaving the target relative to the
            // payload.
            QVERIFY(QFile::link(payload + "/" + file.mid(6), payload + "/linked/Tarsenn"));
        } else {
            // Ten bytes are enough because finding the folder does not depend on the launcher's
            // size; payloadHoldsLauncher checks that.
            QVERIFY(writeFile(payload + "/" + file, 10));
        }
    }
    // "-" becomes an empty string. For a launcher at the top, root is empty and cleanPath removes
    // the slash left at the end.
    const QString expected = root == "-" ? QString() : QDir::cleanPath(payload + "/" + root);
    QCOMPARE(findUpdatePayloadRoot(payload, "Tarsenn"), expected);
}

void tst_LauncherUpdateStaging::launcherMustBeLargeEnough_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // The two rows sit on either side of the limit: 64 * 1024 = 65536 bytes is the smallest
    // accepted size.
    QTest::newRow("65535 bytes") << qint64(65535) << false;
    QTest::newRow("65536 bytes") << qint64(65536) << true;
}

void tst_LauncherUpdateStaging::launcherMustBeLargeEnough()
{
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Tarsenn"), size));
    QTEST(payloadHoldsLauncher(dir.path(), "Tarsenn"), "accepted");
    QVERIFY(!payloadHoldsLauncher(dir.path(), "Other"));
    // A link to a large enough program is not a program in the package.
    QVERIFY(QFile::link(dir.filePath("Tarsenn"), dir.filePath("Linked")));
    // This tells something about links in the 65536 row only; in the other the target is too small
    // anyway.
    QVERIFY(!payloadHoldsLauncher(dir.path(), "Linked"));
}

void tst_LauncherUpdateStaging::updaterArgumentsAreExact()
{
    const QStringList arguments = updaterArguments(4242, "/data/updates/3.4.0-x/payload/Tarsenn-3.4.0", "/opt/Tarsenn",
                                                   "/opt/Tarsenn/Tarsenn", "/data/updates/3.4.0-x");
    // The extra parentheses keep the commas of the list from being read as separate macro
    // arguments.
    QCOMPARE(arguments, (QStringList{"--wait-pid", "4242", "--source", "/data/updates/3.4.0-x/payload/Tarsenn-3.4.0",
                                     "--target", "/opt/Tarsenn", "--restart", "/opt/Tarsenn/Tarsenn", "--cleanup",
                                     "/data/updates/3.4.0-x"}));
    QVERIFY(!arguments.contains("--skip-restart"));
}

void tst_LauncherUpdateStaging::stagingFolderNameIsSafe()
{
    const QString name = stagingFolderName("../3.4 beta/é");
    // Dots, digits and letters stay, while each slash, the blank and the "é" turn into an
    // underscore, so the name cannot climb out of its parent folder.
    QVERIFY2(name.startsWith(".._3.4_beta__-"), qPrintable(name));
    QCOMPARE(name.size(), QString(".._3.4_beta__-").size() + 36);
    QVERIFY(!name.contains('/'));
    // The 36 characters after the dash differ per call, so staging the same version twice does not
    // collide.
    QVERIFY(stagingFolderName("3.4.0") != stagingFolderName("3.4.0"));
}

void tst_LauncherUpdateStaging::updaterCopyIsPrivateAndIdentical()
{
    QTemporaryDir dir;
    const QString updater = dir.filePath(QString::fromLatin1(UpdaterProgramName));
    QVERIFY(writeFile(updater, 300000, "U"));
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Starts as an error so that None proves the function wrote its result.
    UpdaterCopyError error = UpdaterCopyError::NoFolder;
    const QString copy = prepareUpdaterCopy(updater, &error);
    QVERIFY(!copy.isEmpty());
    QCOMPARE(error, UpdaterCopyError::None);
    QCOMPARE(QFileInfo(copy).fileName(), QString::fromLatin1(UpdaterProgramName));
    QCOMPARE(Sha256::hashFile(copy), Sha256::hashFile(updater));

    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(copy).absolutePath()).constData(), &folder), 0);
    // The mask removes the file type bits. 0700 leaves the folder open to its owner alone, so
    // other ordinary users cannot swap the updater before it runs.
    QCOMPARE(folder.st_mode & 0777, 0700u);
    QCOMPARE(folder.st_uid, ::getuid());
    QVERIFY(QFileInfo(copy).isExecutable());

    // Each hand-off gets a folder of its own.
    const QString second = prepareUpdaterCopy(updater, &error);
    QVERIFY(!second.isEmpty());
    QVERIFY(QFileInfo(second).absolutePath() != QFileInfo(copy).absolutePath());
    // The copies outlive the call, so the test removes both folders itself, before the next test
    // looks for leftovers.
    QDir(QFileInfo(copy).absolutePath()).removeRecursively();
    QDir(QFileInfo(second).absolutePath()).removeRecursively();
}

void tst_LauncherUpdateStaging::missingUpdaterLeavesNothing()
{
    QTemporaryDir dir;
    UpdaterCopyError error = UpdaterCopyError::None;
    QString detail;
    QCOMPARE(prepareUpdaterCopy(dir.filePath("absent"), &error, &detail), QString());
    // The source is absent, so the copy step is what must be reported, not the making of the
    // folder.
    QCOMPARE(error, UpdaterCopyError::CopyFailed);
    QVERIFY(!detail.isEmpty());
    // The folder made for the copy is gone again.
    const QStringList left = QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Searches one level down, inside each entry of the temporary folder; the entry's name is
    // printed if something was left.
    for (const QString &name : left)
        QVERIFY2(QDir(m_temp.filePath(name)).entryList({"TarsennUpdater-*"}, QDir::Dirs).isEmpty(), qPrintable(name));
}

QTEST_GUILESS_MAIN(tst_LauncherUpdateStaging)
#include "tst_launcherupdatestaging.moc"
