#include "platform/pathsafety.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class PathSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void lexicalTest_data();
    void lexicalTest();
    void relativePathsResolveAgainstCurrentFolder();
    void linksBelowRootAreRefused();
    void linksAtTheRootAreKept();
};

void PathSafetyTest::lexicalTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("inside");

    const QString r = QStringLiteral("/data/root");
    QTest::newRow("root itself") << r << r << false;
    QTest::newRow("root itself with slash") << r + "/" << r << false;
    QTest::newRow("file in root") << r + "/a.txt" << r << true;
    QTest::newRow("nested file") << r + "/a/b/c.bin" << r << true;
    QTest::newRow("path with trailing slash") << r + "/a/" << r << true;
    QTest::newRow("sibling sharing the prefix") << "/data/root2/a" << r << false;
    QTest::newRow("sibling folder itself") << "/data/root2" << r << false;
    QTest::newRow("parent of root") << "/data" << r << false;
    QTest::newRow("dot-dot staying inside") << r + "/a/../b" << r << true;
    QTest::newRow("dot segments") << r + "/./a/./b" << r << true;
    QTest::newRow("dot-dot into sibling") << r + "/../root2/x" << r << false;
    QTest::newRow("dot-dot climbing out") << r + "/a/../../etc/passwd" << r << false;
    QTest::newRow("dot-dot back to root") << r + "/a/.." << r << false;
    QTest::newRow("repeated separators") << "/data//root///a" << r << true;
    QTest::newRow("root with dot-dot") << r + "/a" << "/data/x/../root" << true;
    QTest::newRow("letter case differs") << "/DATA/root/a" << r << false;
    QTest::newRow("letter case of a name inside") << r + "/A" << r << true;
    QTest::newRow("backslash is a name character") << "/data/root\\a" << r << false;
    QTest::newRow("backslash dot-dot is one name") << r + "/a\\..\\..\\x" << r << true;
    QTest::newRow("empty path") << QString() << r << false;
    QTest::newRow("empty root") << r + "/a" << QString() << false;
    QTest::newRow("filesystem root") << "/etc" << "/" << true;
    QTest::newRow("filesystem root itself") << "/" << "/" << false;
}

void PathSafetyTest::lexicalTest()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, inside);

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
    const bool inside = isPathInsideRoot(QStringLiteral("games/x"), dir.path() + "/games");
    const bool outside = isPathInsideRoot(QStringLiteral("games/../other"), dir.path() + "/games");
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
    QVERIFY(QFile::link(root + "/sub/file.txt", root + "/sub/alias.txt"));
    QVERIFY(QFile::link(dir.path() + "/missing", root + "/dangling"));

    QVERIFY(isPathInsideRoot(root + "/sub/file.txt", root));
    QVERIFY(isPathInsideRoot(root + "/sub/not-yet/deeper.txt", root));

    // A link is lexically inside but refused: through it, at its end, and even
    // when it points back inside or nowhere.
    QVERIFY(isPathLexicallyInsideRoot(root + "/escape/x", root));
    QVERIFY(!isPathInsideRoot(root + "/escape/x", root));
    QVERIFY(!isPathInsideRoot(root + "/escape", root));
    QVERIFY(!isPathInsideRoot(root + "/sub/alias.txt", root));
    QVERIFY(!isPathInsideRoot(root + "/dangling", root));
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

QTEST_GUILESS_MAIN(PathSafetyTest)
#include "tst_pathsafety.moc"
