/*
 * Checks the per-user temporary folder: how it is created, when an existing one is refused, and
 * how files and folders are made in it. init() gives each test a fresh base folder, in which the
 * refusal tests plant something at the expected name before asking for the folder. The createFile
 * and createFolder tests work in the process folder instead, so what they make has to be removed
 * by the returned object or by the test.
 */
#include "platform/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a link is described itself and not its target. If the call fails, the result
// stays zeroed and S_ISDIR is false for it.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Builds the name the folder is expected to have, such as tarsenn-1000 for effective user id 1000,
// so that the tests can plant something exactly there.
QString userFolderName()
{
    return QStringLiteral("tarsenn-%1").arg(::geteuid());
}

} // namespace

class PrivateTempTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void folderIsCreatedPrivate();
    void unsafeExistingFolderIsRefused_data();
    void unsafeExistingFolderIsRefused();
    void folderOfAnotherUserIsRefused();
    void baseThatLetsOthersRenameIsRefused();
    void filesAreExclusiveAndPrivate();
    void foldersAreExclusiveAndPrivate();

private:
    std::unique_ptr<QTemporaryDir> m_base;
};

void PrivateTempTest::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    // QTemporaryDir creates its folder with mode 0700. With 0755 others may look into the base but
    // not change it, which still has to be accepted.
    QCOMPARE(::chmod(QFile::encodeName(m_base->path()).constData(), 0755), 0);
}

// The umask of 022 would turn a default 0777 into 0755, so the mode 0700 found below has to come
// from the code under test.
void PrivateTempTest::folderIsCreatedPrivate()
{
    ::umask(022);
    QString error;
    const QString folder = PrivateTemp::folderUnder(m_base->path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    QCOMPARE(folder, m_base->filePath(userFolderName()));
    const struct stat st = statOf(folder);
    QVERIFY(S_ISDIR(st.st_mode));
    // The mask 07777 includes the setuid, setgid and sticky bits, so none of those may be set
    // either.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::geteuid());
    // Asking again finds the same folder.
    QCOMPARE(PrivateTemp::folderUnder(m_base->path(), &error), folder);

    // The process folder is safe as well.
    const QString processFolder = PrivateTemp::folder(&error);
    QVERIFY2(!processFolder.isEmpty(), qPrintable(error));
    // Only the bits of the group and others are compared here; the owner's bits are left open.
    QCOMPARE(statOf(processFolder).st_mode & 077, mode_t(0));
}

void PrivateTempTest::unsafeExistingFolderIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("open to the group and others") << "open";
    QTest::newRow("a link to a private folder") << "link";
    QTest::newRow("a regular file") << "file";
}

void PrivateTempTest::unsafeExistingFolderIsRefused()
{
    QFETCH(QString, kind);
    // Someone prepared the name before the launcher ran.
    const QString planted = m_base->filePath(userFolderName());
    if (kind == "open") {
        QVERIFY(QDir().mkdir(planted));
        QCOMPARE(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
    } else if (kind == "link") {
        // The link leads to a folder that would pass by itself, owned by this user with mode 0700,
        // so the refusal can only come from the link.
        const QString elsewhere = m_base->filePath("elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
        QVERIFY(QFile::link(elsewhere, planted));
    } else {
        QFile f(planted);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QString error;
    QVERIFY(PrivateTemp::folderUnder(m_base->path(), &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void PrivateTempTest::folderOfAnotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const QString planted = m_base->filePath(userFolderName());
    QVERIFY(QDir().mkdir(planted));
    // With mode 0700 the permissions are in order, which leaves the owner as the only reason to
    // refuse.
    QCOMPARE(::chmod(QFile::encodeName(planted).constData(), 0700), 0);
    QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    QString error;
    QVERIFY(PrivateTemp::folderUnder(m_base->path(), &error).isEmpty());
    // The wording is checked so that a refusal for some other reason does not pass.
    QVERIFY(error.contains("another user"));
}

void PrivateTempTest::baseThatLetsOthersRenameIsRefused()
{
    // Whoever can write to a folder without the sticky bit can rename its entries, even those of
    // other users.
    QCOMPARE(::chmod(QFile::encodeName(m_base->path()).constData(), 0777), 0);
    QString error;
    QVERIFY(PrivateTemp::folderUnder(m_base->path(), &error).isEmpty());
    QVERIFY(!error.isEmpty());
    // With the sticky bit, as on /tmp, others cannot rename what is ours.
    QCOMPARE(::chmod(QFile::encodeName(m_base->path()).constData(), 01777), 0);
    // The same base is accepted once its mode changes, so the earlier refusal is not remembered.
    QVERIFY(!PrivateTemp::folderUnder(m_base->path(), &error).isEmpty());
}

void PrivateTempTest::filesAreExclusiveAndPrivate()
{
    QString error;
    auto a = PrivateTemp::createFile(QStringLiteral("download-XXXXXX.part"), &error);
    auto b = PrivateTemp::createFile(QStringLiteral("download-XXXXXX.part"), &error);
    QVERIFY2(a && b, qPrintable(error));
    QVERIFY(a->fileName() != b->fileName());
    const QString folder = PrivateTemp::folder();
    for (const auto &f : { a.get(), b.get() }) {
        QCOMPARE(QFileInfo(f->fileName()).absolutePath(), folder);
        QVERIFY(QFileInfo(f->fileName()).fileName().startsWith("download-"));
        QVERIFY(f->fileName().endsWith(".part"));
        QCOMPARE(statOf(f->fileName()).st_mode & 07777, mode_t(0600));
    }
    // A template without XXXXXX gets a dot and a random part appended.
    auto plain = PrivateTemp::createFile(QStringLiteral("updater"), &error);
    QVERIFY(plain);
    QVERIFY(QFileInfo(plain->fileName()).fileName().startsWith("updater."));

    // A template must be a bare name; one with a separator could place the file outside the
    // folder.
    QVERIFY(!PrivateTemp::createFile(QStringLiteral("../escape-XXXXXX"), &error));

    // The name is saved first, because reset() destroys the object, and the file goes with it.
    const QString name = a->fileName();
    a.reset();
    QVERIFY(!QFileInfo::exists(name));
}

void PrivateTempTest::foldersAreExclusiveAndPrivate()
{
    QString error;
    const QString a = PrivateTemp::createFolder(QStringLiteral("TarsennUpdater-"), &error);
    const QString b = PrivateTemp::createFolder(QStringLiteral("TarsennUpdater-"), &error);
    QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(error));
    QVERIFY(a != b);
    QCOMPARE(QFileInfo(a).absolutePath(), PrivateTemp::folder());
    QCOMPARE(statOf(a).st_mode & 07777, mode_t(0700));
    // createFolder returns only a path and no object that owns the folder, so the test removes
    // both itself.
    QVERIFY(QDir(a).removeRecursively());
    QVERIFY(QDir(b).removeRecursively());
    QVERIFY(PrivateTemp::createFolder(QStringLiteral("a/b"), &error).isEmpty());
}

QTEST_GUILESS_MAIN(PrivateTempTest)
#include "tst_privatetemp.moc"
