// Work below a held folder: a folder swapped for a link after the folder was
// opened is never followed, whatever the step, and the held folder stays the
// one that was opened even when its own path is swapped.

#include "platform/heldfolder.h"
#include "tests/updater/treefixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// A tree with a folder "sub" that another program then swaps for a link to
// an outside folder holding files of the same names.
struct Fixture
{
    QTemporaryDir dir;
    QString root = dir.path() + "/root";
    QString outside = dir.path() + "/outside";
    HeldFolder held;

    Fixture()
    {
        fixture::writeFile(root + "/sub/file.dat", "ours");
        fixture::writeFile(root + "/sub/deeper/inner.dat", "ours too");
        fixture::writeFile(root + "/top.dat", "top");
        fixture::writeFile(outside + "/file.dat", "not ours");
        fixture::writeFile(outside + "/deeper/inner.dat", "not ours either");
        held = HeldFolder::open(root, HeldFolder::AtPath::RefuseLink);
    }

    // The swap: the real folder moves away (still inside the tree), a link
    // to the outside folder takes its name.
    bool swapForLink() const
    {
        return QDir().rename(root + "/sub", root + "/moved-away") && fixture::makeLink(outside, root + "/sub");
    }
};

using Step = std::function<int(const HeldFolder &held)>;

} // namespace

Q_DECLARE_METATYPE(Step)

class TestHeldFolder : public QObject
{
    Q_OBJECT

private slots:
    void swappedFolderIsNeverFollowed_data();
    void swappedFolderIsNeverFollowed();
    void heldFolderOutlivesItsPath();
    void refusesPathsThatClimb();
    void plainStepsWork();
};

void TestHeldFolder::swappedFolderIsNeverFollowed_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("status") << Step([](const HeldFolder &h) {
        struct stat st {};
        return h.status("sub/file.dat", &st);
    });
    QTest::newRow("write into a file") << Step([](const HeldFolder &h) {
        int fd = -1;
        const int error = h.openFile("sub/file.dat", O_WRONLY | O_TRUNC, 0, &fd);
        if (fd >= 0) {
            (void)::write(fd, "written", 7);
            ::close(fd);
        }
        return error;
    });
    QTest::newRow("create a file") << Step([](const HeldFolder &h) {
        int fd = -1;
        const int error = h.openFile("sub/new.dat", O_WRONLY | O_CREAT | O_EXCL, 0644, &fd);
        if (fd >= 0)
            ::close(fd);
        return error;
    });
    QTest::newRow("read a file") << Step([](const HeldFolder &h) {
        QByteArray content;
        return h.readFile("sub/file.dat", 100, &content);
    });
    QTest::newRow("replace a file whole") << Step([](const HeldFolder &h) {
        return h.writeFileAtomically("sub/file.dat", "replaced");
    });
    QTest::newRow("remove a file") << Step([](const HeldFolder &h) { return h.removeFile("sub/file.dat"); });
    QTest::newRow("remove a folder") << Step([](const HeldFolder &h) { return h.removeFolder("sub/deeper"); });
    QTest::newRow("remove a tree") << Step([](const HeldFolder &h) { return h.removeTree("sub/deeper"); });
    QTest::newRow("make a folder") << Step([](const HeldFolder &h) { return h.makeFolder("sub/made", 0755); });
    QTest::newRow("make the folders on the way")
        << Step([](const HeldFolder &h) { return h.makeParents("sub/made/deeper/file"); });
    QTest::newRow("change a folder's mode") << Step([](const HeldFolder &h) { return h.setFolderMode("sub/deeper", 0700); });
    QTest::newRow("list a folder") << Step([](const HeldFolder &h) {
        QStringList names;
        return h.entryNames("sub/deeper", &names);
    });
    QTest::newRow("move a file out") << Step([](const HeldFolder &h) {
        return HeldFolder::move(h, "sub/file.dat", h, "taken.dat");
    });
    QTest::newRow("move a file in") << Step([](const HeldFolder &h) {
        return HeldFolder::move(h, "top.dat", h, "sub/top.dat");
    });
    QTest::newRow("move a file over one") << Step([](const HeldFolder &h) {
        return HeldFolder::moveOver(h, "top.dat", h, "sub/file.dat");
    });
    QTest::newRow("make a link") << Step([](const HeldFolder &h) { return h.makeLink("/etc", "sub/planted"); });
    QTest::newRow("hold the folder") << Step([](const HeldFolder &h) {
        int error = 0;
        h.folder("sub/deeper", &error);
        return error;
    });
}

void TestHeldFolder::swappedFolderIsNeverFollowed()
{
    QFETCH(Step, step);
    Fixture f;
    QVERIFY(f.held.isOpen());
    QVERIFY(f.swapForLink());
    const auto outside = fixture::snapshot(f.outside);
    const auto moved = fixture::snapshot(f.root + "/moved-away");

    QCOMPARE(step(f.held), ELOOP);
    QCOMPARE(fixture::snapshot(f.outside), outside);
    QCOMPARE(fixture::snapshot(f.root + "/moved-away"), moved);
    QCOMPARE(fixture::linkText(f.root + "/sub"), f.outside);
    QCOMPARE(fixture::readFile(f.root + "/top.dat"), QByteArray("top"));
}

void TestHeldFolder::heldFolderOutlivesItsPath()
{
    // The folder itself is swapped for a link: the held folder is still the
    // one that was opened, and the link's target stays untouched.
    Fixture f;
    QVERIFY(QDir().rename(f.root, f.dir.path() + "/root-moved"));
    QVERIFY(fixture::makeLink(f.outside, f.root));
    const auto outside = fixture::snapshot(f.outside);
    QCOMPARE(f.held.writeFileAtomically("sub/file.dat", "new"), 0);
    QCOMPARE(f.held.removeFile("top.dat"), 0);
    QCOMPARE(fixture::readFile(f.dir.path() + "/root-moved/sub/file.dat"), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(f.dir.path() + "/root-moved/top.dat"));
    QCOMPARE(fixture::snapshot(f.outside), outside);

    // Opened by its path now, a link there is refused unless it is allowed.
    int error = 0;
    QVERIFY(!HeldFolder::open(f.root, HeldFolder::AtPath::RefuseLink, &error).isOpen());
    QCOMPARE(error, ELOOP);
    QVERIFY(HeldFolder::open(f.root, HeldFolder::AtPath::FollowLink, &error).isOpen());
}

void TestHeldFolder::refusesPathsThatClimb()
{
    Fixture f;
    const auto outside = fixture::snapshot(f.outside);
    struct stat st {};
    for (const QString &path : {QString("../outside/file.dat"), QString("sub/../../outside/file.dat"),
                                QString("/etc/passwd"), QString("sub//file.dat"), QString("./top.dat")}) {
        QCOMPARE(f.held.status(path, &st), EINVAL);
        QCOMPARE(f.held.removeFile(path), EINVAL);
        QCOMPARE(f.held.writeFileAtomically(path, "x"), EINVAL);
    }
    // No entry at all: only the folder itself can be looked at.
    QCOMPARE(f.held.removeFile(QString()), EINVAL);
    QCOMPARE(f.held.removeTree(QString()), EINVAL);
    QCOMPARE(f.held.status(QString(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(fixture::snapshot(f.outside), outside);
}

void TestHeldFolder::plainStepsWork()
{
    // Without interference every step does what it says.
    Fixture f;
    QCOMPARE(f.held.makeParents("a/b/c/file"), 0);
    QVERIFY(QFileInfo(f.root + "/a/b/c").isDir());
    QCOMPARE(f.held.makeFolder("a/b/c/d", 0750), 0);
    QCOMPARE(QFileInfo(f.root + "/a/b/c/d").permissions() & QFile::ExeGroup, QFile::ExeGroup);
    QCOMPARE(f.held.makeFolder("a/b/c/d", 0750), EEXIST);
    QCOMPARE(f.held.writeFileAtomically("a/b/c/d/file", "content", 0600), 0);
    QByteArray content;
    QCOMPARE(f.held.readFile("a/b/c/d/file", 100, &content), 0);
    QCOMPARE(content, QByteArray("content"));
    QCOMPARE(f.held.readFile("a/b/c/d/file", 3, &content), EFBIG);
    QCOMPARE(HeldFolder::move(f.held, "a/b/c/d/file", f.held, "top.dat"), EEXIST);
    QCOMPARE(HeldFolder::moveOver(f.held, "a/b/c/d/file", f.held, "top.dat"), 0);
    QCOMPARE(fixture::readFile(f.root + "/top.dat"), QByteArray("content"));
    QCOMPARE(f.held.makeLink("top.dat", "a/link"), 0);
    QByteArray text;
    QCOMPARE(f.held.readLink("a/link", &text), 0);
    QCOMPARE(text, QByteArray("top.dat"));
    // A link at the last step is the entry itself: opened never, removed as a link.
    int fd = -1;
    QCOMPARE(f.held.openFile("a/link", O_RDONLY, 0, &fd), ELOOP);
    QCOMPARE(f.held.removeTree("a"), 0);
    QVERIFY(!QFileInfo::exists(f.root + "/a"));
    QCOMPARE(fixture::readFile(f.root + "/top.dat"), QByteArray("content"));
    QCOMPARE(f.held.removeTree("never-was"), 0);
}

QTEST_GUILESS_MAIN(TestHeldFolder)
#include "tst_heldfolder.moc"
