/*
 * Checks the path tests and the tree removal against real folders, links and files. The lexical
 * rows compare the text-only check with the one that also looks for links on disk; the link tests
 * then create links, which only the second check refuses. The removal tests build a small tree,
 * remove part of it and compare what is left with the expected survivors. Each test that writes to
 * disk makes its own temporary folder, so no test depends on another having run first.
 */
#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// A slot ending in _data fills a table for the slot of the same name, and QtTest runs that slot
// once per row.
class PathSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void lexicalTest_data();
    void lexicalTest();
    void relativePathsResolveAgainstCurrentFolder();
    void linksBelowRootAreRefused();
    void linksAtTheRootAreKept();
    void treeRemovalNeverFollowsLinks_data();
    void treeRemovalNeverFollowsLinks();
    void treeRemovalOfDeepTree();
    void treeRemovalKeepsTheFoldersItIsToldTo();
};

void PathSafetyTest::lexicalTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("inside");

    const QString r = QStringLiteral("/data/root");
    // Inside means strictly below: the root is not part of its own contents, with or without a
    // trailing slash.
    QTest::newRow("root itself") << r << r << false;
    QTest::newRow("root itself with slash") << r + "/" << r << false;
    QTest::newRow("file in root") << r + "/a.txt" << r << true;
    QTest::newRow("nested file") << r + "/a/b/c.bin" << r << true;
    QTest::newRow("path with trailing slash") << r + "/a/" << r << true;
    // The path starts with the ten characters of "/data/root", so a bare prefix comparison would
    // accept it. The match has to end at a separator.
    QTest::newRow("sibling sharing the prefix") << "/data/root2/a" << r << false;
    QTest::newRow("sibling folder itself") << "/data/root2" << r << false;
    QTest::newRow("parent of root") << "/data" << r << false;
    // Dot-dot is resolved before comparing: this one becomes /data/root/b and stays inside.
    QTest::newRow("dot-dot staying inside") << r + "/a/../b" << r << true;
    QTest::newRow("dot segments") << r + "/./a/./b" << r << true;
    QTest::newRow("dot-dot into sibling") << r + "/../root2/x" << r << false;
    // Two steps up from /data/root/a lead to /data, so the result is /data/etc/passwd although the
    // text starts with the root.
    QTest::newRow("dot-dot climbing out") << r + "/a/../../etc/passwd" << r << false;
    // This resolves to the root itself, which does not count as inside.
    QTest::newRow("dot-dot back to root") << r + "/a/.." << r << false;
    QTest::newRow("repeated separators") << "/data//root///a" << r << true;
    // The root is cleaned in the same way as the path: /data/x/../root becomes /data/root.
    QTest::newRow("root with dot-dot") << r + "/a" << "/data/x/../root" << true;
    QTest::newRow("letter case differs") << "/DATA/root/a" << r << false;
    QTest::newRow("letter case of a name inside") << r + "/A" << r << true;
    // On this platform only the slash separates names, so this is one entry called root\a in
    // /data, a sibling of the root.
    QTest::newRow("backslash is a name character") << "/data/root\\a" << r << false;
    QTest::newRow("backslash dot-dot is one name") << r + "/a\\..\\..\\x" << r << true;
    // An empty argument on either side gives false; it does not stand for the current folder or
    // the filesystem root.
    QTest::newRow("empty path") << QString() << r << false;
    QTest::newRow("empty root") << r + "/a" << QString() << false;
    // This root already ends in a slash. Appending another before comparing would look for "//"
    // and match nothing. The row also needs /etc not to be a link, since lexicalTest asks the
    // check that looks at the disk too.
    QTest::newRow("filesystem root") << "/etc" << "/" << true;
    QTest::newRow("filesystem root itself") << "/" << "/" << false;
}

void PathSafetyTest::lexicalTest()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, inside);

    // The slash variant below leaves out an empty root, because "" + "/" would name the filesystem
    // root and turn the expected false into true for /data/root/a.
    QCOMPARE(isPathLexicallyInsideRoot(path, root), inside);
    // A root given with a trailing slash answers the same.
    if (!root.isEmpty() && !root.endsWith('/'))
        QCOMPARE(isPathLexicallyInsideRoot(path, root + "/"), inside);
    // Nothing of these paths exists, so there is no link to refuse either.
    QCOMPARE(isPathInsideRoot(path, root), inside);
}

void PathSafetyTest::relativePathsResolveAgainstCurrentFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The answers are collected first and verified after the current folder is restored. A failing
    // QVERIFY returns at once and would leave the process in a folder that QTemporaryDir is about
    // to delete.
    const bool inside = isPathInsideRoot(QStringLiteral("games/x"), dir.path() + "/games");
    const bool outside = isPathInsideRoot(QStringLiteral("games/../other"), dir.path() + "/games");
    // A relative root is resolved too, here to the games folder of the temporary directory.
    const bool relativeRoot = isPathInsideRoot(dir.path() + "/games/x", QStringLiteral("games"));
    QDir::setCurrent(saved);
    QVERIFY(inside);
    QVERIFY(!outside);
    QVERIFY(relativeRoot);
}

void PathSafetyTest::linksBelowRootAreRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + "/root";
    const QString outside = dir.path() + "/outside";
    QVERIFY(QDir().mkpath(root + "/sub"));
    QVERIFY(QDir().mkpath(outside));
    QFile file(root + "/sub/file.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(outside, root + "/escape"));
    // QFile::link takes the target first and the name of the new link second. This link stays
    // within root at both ends.
    QVERIFY(QFile::link(root + "/sub/file.txt", root + "/sub/alias.txt"));
    // A dangling link looks absent to QFileInfo::exists(), which follows it, so the check must
    // examine the link itself to tell it from a name not created yet.
    QVERIFY(QFile::link(dir.path() + "/missing", root + "/dangling"));

    QVERIFY(isPathInsideRoot(root + "/sub/file.txt", root));
    // Names that do not exist yet are accepted, so a path can be checked before anything is
    // created there.
    QVERIFY(isPathInsideRoot(root + "/sub/not-yet/deeper.txt", root));

    // A link is lexically inside but refused: through it, at its end, and even
    // when it points back inside or nowhere.
    QVERIFY(isPathLexicallyInsideRoot(root + "/escape/x", root));
    QVERIFY(!isPathInsideRoot(root + "/escape/x", root));
    QVERIFY(!isPathInsideRoot(root + "/escape", root));
    QVERIFY(!isPathInsideRoot(root + "/sub/alias.txt", root));
    QVERIFY(!isPathInsideRoot(root + "/dangling", root));
    // Cleaning gives root/escape/y first, and only then does the link show up as a component below
    // root.
    QVERIFY(!isPathInsideRoot(root + "/sub/../escape/y", root));
}

void PathSafetyTest::linksAtTheRootAreKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.path() + "/real/sub"));
    QVERIFY(QFile::link(dir.path() + "/real", dir.path() + "/alias"));
    // The caller chose a root that is a link; what lies below it is checked.
    QVERIFY(isPathInsideRoot(dir.path() + "/alias/sub/x", dir.path() + "/alias"));
}

namespace {

bool writeTestFile(const QString &path)
{
    // The result of mkpath needs no check: without the parent folder the open below fails and the
    // function returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

void PathSafetyTest::treeRemovalNeverFollowsLinks_data()
{
    QTest::addColumn<QString>("target");   // relative to the test folder
    QTest::addColumn<int>("outcome");      // TreeRemoval
    QTest::addColumn<QStringList>("gone"); // relative paths that must be gone; every other file stays

    // items/a and items/b are folders with files; outside/keep.txt lies
    // beside them. items/to-sibling and items/to-outside are links;
    // items/a/into-outside is a link inside an item.
    QTest::newRow("link to a sibling") << "items/to-sibling" << int(TreeRemoval::Link) << QStringList{};
    QTest::newRow("link to a folder outside") << "items/to-outside" << int(TreeRemoval::Link) << QStringList{};
    // The link into outside goes as an entry of items/a, while outside/keep.txt, absent from the
    // list, has to survive.
    QTest::newRow("link inside the item")
        << "items/a" << int(TreeRemoval::Removed)
        << QStringList{"items/a/one.txt", "items/a/deep/two.txt", "items/a/into-outside", "items/a"};
    QTest::newRow("a plain folder") << "items/b" << int(TreeRemoval::Removed)
                                    << QStringList{"items/b/three.txt", "items/b/empty", "items/b"};
    QTest::newRow("a plain file") << "items/b/three.txt" << int(TreeRemoval::Removed)
                                  << QStringList{"items/b/three.txt"};
    QTest::newRow("nothing there") << "items/none" << int(TreeRemoval::Missing) << QStringList{};
    // A regular file stands where a folder is needed. The system reports that differently from a
    // missing name, yet the outcome is the same.
    QTest::newRow("below a file") << "items/b/three.txt/x" << int(TreeRemoval::Missing) << QStringList{};
}

void PathSafetyTest::treeRemovalNeverFollowsLinks()
{
    QFETCH(QString, target);
    QFETCH(int, outcome);
    QFETCH(QStringList, gone);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir base(dir.path());
    QVERIFY(writeTestFile(base.filePath("items/a/one.txt")));
    QVERIFY(writeTestFile(base.filePath("items/a/deep/two.txt")));
    QVERIFY(writeTestFile(base.filePath("items/b/three.txt")));
    QVERIFY(base.mkpath("items/b/empty"));
    QVERIFY(writeTestFile(base.filePath("outside/keep.txt")));
    QVERIFY(QFile::link(base.filePath("items/b"), base.filePath("items/to-sibling")));
    QVERIFY(QFile::link(base.filePath("outside"), base.filePath("items/to-outside")));
    QVERIFY(QFile::link(base.filePath("outside"), base.filePath("items/a/into-outside")));
    // Every entry is listed, folders and links too, so the loop catches both something left behind
    // and something removed by mistake.
    const QStringList everything{"items/a/one.txt", "items/a/deep/two.txt", "items/a/into-outside",
                                 "items/b/three.txt", "items/b/empty", "items/to-sibling",
                                 "items/to-outside", "outside/keep.txt", "items/a", "items/b"};

    QCOMPARE(int(removeTreeWithoutFollowingLinks(base.filePath(target))), outcome);
    for (const QString &entry : everything) {
        // exists() follows links, so it is false for items/to-sibling once items/b is removed.
        // isSymLink() still sees that link, which must stay.
        const bool there = QFileInfo(base.filePath(entry)).exists() || QFileInfo(base.filePath(entry)).isSymLink();
        QVERIFY2(there == !gone.contains(entry), qPrintable(entry));
    }

    // As a clean-up, a link at the path goes itself; its target stays.
    QVERIFY(removeTreeIfPresent(base.filePath(target)));
    // In the rows where the first call removed the target, or where nothing was there, the
    // clean-up found nothing to do and still returned true.
    const QFileInfo after(base.filePath(target));
    QVERIFY(!after.exists() && !after.isSymLink());
    QVERIFY(QFileInfo::exists(base.filePath("outside/keep.txt")));
    // items/to-sibling points at items/b, whose file would be lost if the clean-up went through
    // the link. The row that removes items/b has no such file left to check.
    if (outcome == int(TreeRemoval::Link))
        QVERIFY(QFileInfo::exists(base.filePath("items/b/three.txt")));
}

void PathSafetyTest::treeRemovalOfDeepTree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString deep = dir.path() + "/top";
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("/level%1").arg(i);
    // The file lies below top/level0 to top/level39, so the removal has to climb back through
    // forty folders.
    QVERIFY(writeTestFile(deep + "/file.txt"));
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeTestFile(dir.path() + QStringLiteral("/top/wide/f%1").arg(i)));
    // One entry skipped among the 300 in wide would leave that folder non-empty, and then neither
    // it nor top could be removed.
    QCOMPARE(removeTreeWithoutFollowingLinks(dir.path() + "/top"), TreeRemoval::Removed);
    QVERIFY(!QFileInfo::exists(dir.path() + "/top"));
}

// Kept folders stay whole with the folders on the way to them; everything
// else goes, links as links. The keeper may read the folder it is asked
// about: the removal still sees every entry.
void PathSafetyTest::treeRemovalKeepsTheFoldersItIsToldTo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString top = dir.path() + "/top";
    QVERIFY(writeTestFile(top + "/own.txt"));
    QVERIFY(writeTestFile(top + "/gone/a.txt"));
    QVERIFY(writeTestFile(top + "/gone/b/c.txt"));
    QVERIFY(writeTestFile(top + "/way/there.txt"));
    QVERIFY(writeTestFile(top + "/way/keep/KEEP"));
    QVERIFY(writeTestFile(top + "/way/keep/inside/deep.txt"));
    QVERIFY(writeTestFile(dir.path() + "/outside/KEEP"));
    QVERIFY(QFile::link(dir.path() + "/outside", top + "/link"));
    const FolderKeeper keep = [](int folderFd) {
        // closedir() closes the descriptor given to fdopendir(), so the caller's own is duplicated
        // first. Both share one read position, which the loop below leaves at the end of the
        // folder.
        const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        DIR *folder = ::fdopendir(listFd);
        bool marked = false;
        while (const dirent *entry = ::readdir(folder))
            marked = marked || QByteArray(entry->d_name) == "KEEP";
        ::closedir(folder);
        return marked;
    };

    // The outcome is Removed although top itself stays, because it lies on the way to way/keep.
    QCOMPARE(removeTreeKeepingFolders(top, keep), TreeRemoval::Removed);
    // QDir::System also lists broken links and special files, so a leftover of that kind would
    // show up here.
    QCOMPARE(QDir(top).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"way"});
    QCOMPARE(QDir(top + "/way").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"keep"});
    QVERIFY(QFileInfo::exists(top + "/way/keep/KEEP"));
    QVERIFY(QFileInfo::exists(top + "/way/keep/inside/deep.txt"));
    QVERIFY(QFileInfo::exists(dir.path() + "/outside/KEEP"));

    // With nothing to keep, the path goes as well.
    QCOMPARE(removeTreeKeepingFolders(top + "/way/keep/inside", keep), TreeRemoval::Removed);
    // The KEEP file lies in the parent, above the path that was given, so it does not protect this
    // folder.
    QVERIFY(!QFileInfo::exists(top + "/way/keep/inside"));
}

// This main creates a QCoreApplication and needs no display. The moc output is included because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PathSafetyTest)
#include "tst_pathsafety.moc"
