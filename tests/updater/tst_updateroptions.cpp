// Command-line reading and the pure path rules of the updater.

#include "treefixture.h"

#include "updater/payloadinstaller.h"
#include "updater/pathguard.h"
#include "updater/updatelog.h"
#include "updater/updateroptions.h"

#include <QTemporaryDir>
#include <QTest>

using namespace updater;

class TestUpdaterOptions : public QObject
{
    Q_OBJECT

private slots:
    void optionTable_data();
    void optionTable();
    void processId_data();
    void processId();
    void backupFolder_data();
    void backupFolder();
    void quotedPathEscapes_data();
    void quotedPathEscapes();
    void preservedPaths_data();
    void preservedPaths();
    void pathInsideRoot_data();
    void pathInsideRoot();
};

void TestUpdaterOptions::optionTable_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("restart");
    QTest::addColumn<QString>("cleanup");
    QTest::addColumn<bool>("skipRestart");
    QTest::addColumn<quint32>("pid");
    QTest::addColumn<bool>("complete");

    const QStringList required{"--source", "/s/p", "--target", "/t", "--restart", "/t/Tarsenn"};

    QTest::newRow("launcher's ten arguments")
        << QStringList{"--wait-pid", "4242", "--source", "/s/p", "--target", "/t", "--restart", "/t/Tarsenn",
                       "--cleanup", "/s"}
        << "/s/p" << "/t" << "/t/Tarsenn" << "/s" << false << 4242u << true;
    QTest::newRow("no arguments") << QStringList{} << "" << "" << "" << "" << false << 0u << false;
    QTest::newRow("only target") << QStringList{"--target", "/t"} << "" << "/t" << "" << "" << false << 0u << false;
    QTest::newRow("later pair wins") << (QStringList{"--source", "/old"} + required + QStringList{"--source", "/new"})
                                     << "/new" << "/t" << "/t/Tarsenn" << "" << false << 0u << true;
    QTest::newRow("trailing key without value dropped") << (required + QStringList{"--skip-restart"})
                                                        << "/s/p" << "/t" << "/t/Tarsenn" << "" << false << 0u << true;
    QTest::newRow("key case matters")
        << QStringList{"--Source", "/s/p", "--target", "/t", "--restart", "/t/Tarsenn"}
        << "" << "/t" << "/t/Tarsenn" << "" << false << 0u << false;
    QTest::newRow("empty source") << QStringList{"--source", "", "--target", "/t", "--restart", "/t/Tarsenn"}
                                  << "" << "/t" << "/t/Tarsenn" << "" << false << 0u << false;
    QTest::newRow("pairs are positional, values verbatim")
        << QStringList{"--source", "--target", "--restart", "x", "--target", " /t ", "--unknown", "v"}
        << "--target" << " /t " << "x" << "" << false << 0u << true;
    QTest::newRow("skip with 1") << (required + QStringList{"--skip-restart", "1"})
                                 << "/s/p" << "/t" << "/t/Tarsenn" << "" << true << 0u << true;
    for (const char *value : {"true", "yes", "01", " 1", "1 ", ""})
        QTest::addRow("skip with '%s' still restarts", value)
            << (required + QStringList{"--skip-restart", value}) << "/s/p" << "/t" << "/t/Tarsenn" << "" << false
            << 0u << true;
}

void TestUpdaterOptions::optionTable()
{
    QFETCH(QStringList, arguments);
    arguments.prepend(QStringLiteral("/tmp/TarsennUpdater/x/TarsennUpdater"));
    const UpdaterOptions options = UpdaterOptions::fromArguments(arguments);
    QFETCH(QString, source);
    QCOMPARE(options.source(), source);
    QFETCH(QString, target);
    QCOMPARE(options.target(), target);
    QFETCH(QString, restart);
    QCOMPARE(options.restart(), restart);
    QFETCH(QString, cleanup);
    QCOMPARE(options.cleanup(), cleanup);
    QFETCH(bool, skipRestart);
    QCOMPARE(options.skipRestart(), skipRestart);
    QFETCH(quint32, pid);
    QCOMPARE(options.waitPid(), pid);
    QFETCH(bool, complete);
    QCOMPARE(options.hasRequired(), complete);
}

void TestUpdaterOptions::processId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("pid");
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("no digits") << "abc" << 0u;
    QTest::newRow("zero") << "0" << 0u;
    QTest::newRow("plain") << "12345" << 12345u;
    QTest::newRow("stops at first non-digit") << "42abc" << 42u;
    QTest::newRow("leading blanks") << " \t 15" << 15u;
    QTest::newRow("plus sign") << "+7" << 7u;
    QTest::newRow("minus wraps") << "-1" << 4294967295u;
    QTest::newRow("sign without digits") << "- 5" << 0u;
    QTest::newRow("hex is not read") << "0x10" << 0u;
    QTest::newRow("largest") << "4294967295" << 4294967295u;
    QTest::newRow("overflow saturates") << "4294967296" << 4294967295u;
    QTest::newRow("long overflow saturates") << "99999999999999999999999" << 4294967295u;
}

void TestUpdaterOptions::processId()
{
    QFETCH(QString, text);
    QFETCH(quint32, pid);
    QCOMPARE(parseProcessId(text), pid);
}

void TestUpdaterOptions::backupFolder_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("cleanup");
    QTest::addColumn<QString>("backup");
    QTest::newRow("in the staging folder") << "/s/stage/payload/v3" << "/s/stage" << "/s/stage/backup";
    QTest::newRow("staging with trailing slash") << "/s/stage/payload" << "/s/stage/" << "/s/stage/backup";
    QTest::newRow("beside the payload") << "/s/stage/payload" << "" << "/s/stage/backup";
    QTest::newRow("payload with trailing slash is not its own parent") << "/s/stage/payload/" << ""
                                                                         << "/s/stage/backup";
    QTest::newRow("payload with doubled slashes") << "/s/stage//payload//" << "" << "/s/stage/backup";
    QTest::newRow("payload at the root") << "/payload" << "" << "/backup";
    QTest::newRow("relative payload") << "payload" << "" << "backup";
}

void TestUpdaterOptions::backupFolder()
{
    QFETCH(QString, source);
    QFETCH(QString, cleanup);
    QFETCH(QString, backup);
    QCOMPARE(backupFolderFor(source, cleanup), backup);
}

void TestUpdaterOptions::quotedPathEscapes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/opt/Tarsenn/a b.txt" << "\"/opt/Tarsenn/a b.txt\"";
    QTest::newRow("backslashes doubled") << "C:\\Tarsenn\\x" << "\"C:\\\\Tarsenn\\\\x\"";
    QTest::newRow("quote escaped") << "/a\"b" << "\"/a\\\"b\"";
    QTest::newRow("non-ASCII kept") << "/home/用户/Tarsenn" << "\"/home/用户/Tarsenn\"";
}

void TestUpdaterOptions::quotedPathEscapes()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QCOMPARE(quotedPath(path), quoted);
}

void TestUpdaterOptions::preservedPaths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("preserved");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("game folder lower case") << "samplingpacket/Game/game.bin" << true;
    QTest::newRow("Quellan") << "Quellan/x.dat" << true;
    QTest::newRow("DOWNLOADS in capitals") << "DOWNLOADS/a.zip" << true;
    QTest::newRow("manage") << "manage/settings.ini" << true;
    QTest::newRow("top-level file named like a preserved folder") << "Downloads" << true;
    QTest::newRow("Lumvex abdata in capitals") << "LumvexTarsenn/ABDATA/app/index.html" << true;
    QTest::newRow("file directly below LumvexTarsenn") << "LumvexTarsenn/shell.js" << false;
    QTest::newRow("LumvexTarsenn alone") << "LumvexTarsenn" << false;
    QTest::newRow("other LumvexTarsenn folder") << "LumvexTarsenn/runtime/abdata" << false;
    QTest::newRow("Download without s") << "Download/a.zip" << false;
    QTest::newRow("preserved name deeper down") << "bin/Downloads/a" << false;
    QTest::newRow("longer first element") << "SamplingPackets/a" << false;
    QTest::newRow("only ASCII letters fold") << QStringLiteral("Ｑuellan/x") << false;
    QTest::newRow("launcher program") << "Tarsenn" << false;
}

void TestUpdaterOptions::preservedPaths()
{
    QFETCH(QString, relative);
    QFETCH(bool, preserved);
    QCOMPARE(isPreservedPath(relative), preserved);
}

void TestUpdaterOptions::pathInsideRoot_data()
{
    QTest::addColumn<QString>("path"); // relative to the fixture folder
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("parentChainInside");

    QTest::newRow("file inside") << "root/a/file" << "root" << true << true;
    QTest::newRow("missing path inside") << "root/a/not/yet" << "root" << true << true;
    QTest::newRow("the root itself") << "root" << "root" << false << true;
    QTest::newRow("root with trailing slash") << "root/a/file" << "root/" << true << true;
    QTest::newRow("sibling sharing a prefix") << "rootx/file" << "root" << false << false;
    QTest::newRow("dot-dot escape") << "root/a/../../outside/file" << "root" << false << false;
    QTest::newRow("dot-dot staying inside") << "root/a/../a/file" << "root" << true << true;
    QTest::newRow("letter case differs") << "ROOT/a/file" << "root" << false << false;
    QTest::newRow("through a linked folder") << "root/linkdir/file" << "root" << false << false;
    QTest::newRow("the path is a link") << "root/linkfile" << "root" << false << true;
    QTest::newRow("outside") << "outside/file" << "root" << false << false;
}

void TestUpdaterOptions::pathInsideRoot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path() + u'/';
    QVERIFY(fixture::writeFile(base + "root/a/file", "x"));
    QVERIFY(fixture::writeFile(base + "outside/file", "y"));
    QVERIFY(fixture::writeFile(base + "rootx/file", "z"));
    QVERIFY(fixture::makeLink(base + "outside", base + "root/linkdir"));
    QVERIFY(fixture::makeLink(base + "outside/file", base + "root/linkfile"));

    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, inside);
    QCOMPARE(isPathInsideRoot(base + path, base + root), inside);
    QFETCH(bool, parentChainInside);
    QCOMPARE(isParentChainInsideRoot(base + path, base + root), parentChainInside);
}

QTEST_APPLESS_MAIN(TestUpdaterOptions)
#include "tst_updateroptions.moc"
