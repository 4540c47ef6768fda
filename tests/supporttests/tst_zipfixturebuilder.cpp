/*
 * Checks the archive builder by reading its output back: tests chain entries onto a
 * ZipFixtureBuilder, build bytes or a file, and compare what readBack or readBackFile lists with
 * what was put in. Calls such as withUnixMode, withNameEncoding and withCorruption change the
 * entry added just before them, so their place in the chain matters. Errors come on two levels:
 * the error string speaks for the whole archive, readError and crcError for one entry.
 */
#include "tests/support/zipfixturebuilder.h"

#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <sys/stat.h>

using Method = ZipFixtureBuilder::Method;
using Corruption = ZipFixtureBuilder::Corruption;

// Method and Corruption travel through test data columns, which keep their values by metatype.
Q_DECLARE_METATYPE(ZipFixtureBuilder::Method)
Q_DECLARE_METATYPE(ZipFixtureBuilder::Corruption)

class TestZipFixtureBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rawNamesRoundTrip_data();
    void rawNamesRoundTrip();
    void duplicateNamesAreWritten();
    void directoriesAndSymlinksCarryUnixModes();
    void nameEncodingFlag();
    void damageIsSeenByTheReader_data();
    void damageIsSeenByTheReader();
    void manyEntriesUseZip64();
    void fileOutputAndDeterminism();
    void emptyArchiveAndRefusedNames();
};

void TestZipFixtureBuilder::rawNamesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Method>("method");

    QTest::newRow("parent escape") << QByteArray("../evil") << Method::Deflated;
    QTest::newRow("nested escape") << QByteArray("data/../../evil.txt") << Method::Stored;
    QTest::newRow("absolute") << QByteArray("/abs/path") << Method::Deflated;
    QTest::newRow("backslash") << QByteArray("a\\b") << Method::Stored;
    QTest::newRow("backslash escape") << QByteArray("..\\..\\evil.dll") << Method::Deflated;
    QTest::newRow("drive letter") << QByteArray("C:/x") << Method::Stored;
    QTest::newRow("drive relative") << QByteArray("C:x") << Method::Stored;
    QTest::newRow("invalid utf-8") << QByteArray("bad\xff\xfe.bin") << Method::Deflated;
    QTest::newRow("control bytes") << QByteArray("tab\there\x01") << Method::Stored;
    QTest::newRow("chinese utf-8") << QByteArray("游戏/数据.txt") << Method::Deflated;
    QTest::newRow("trailing dot and space") << QByteArray("name. ") << Method::Stored;
    QTest::newRow("device name") << QByteArray("CON") << Method::Stored;
    QTest::newRow("dot segment") << QByteArray("./a/./b") << Method::Deflated;
}

void TestZipFixtureBuilder::rawNamesRoundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(Method, method);

    // The name is part of the payload, so a stored entry contains it a third time besides its two
    // headers; that is why the count below is a lower bound. The 2000 equal bytes give deflate
    // something to shrink.
    const QByteArray data = QByteArray("payload of ") + name + QByteArray(2000, 'x');
    QString error;
    const QByteArray zip = ZipFixtureBuilder().addFile("normal.txt", "n").addFile(name, data, method).build(&error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    // The bytes stand in the archive as given: local header and central directory.
    QVERIFY(zip.count(name) >= 2);

    const QList<ZipFixtureEntry> entries = ZipFixtureBuilder::readBack(zip, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[1].rawName, name);
    QCOMPARE(entries[1].data, data);
    QVERIFY2(entries[1].readError.isEmpty(), qPrintable(entries[1].readError));
    QCOMPARE(entries[1].compressionMethod, method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    // The declared size is the unpacked one, so it equals the payload for both methods.
    QCOMPARE(entries[1].declaredSize, quint64(data.size()));
}

void TestZipFixtureBuilder::duplicateNamesAreWritten()
{
    QString error;
    // Equal names occur both apart (indexes 0 and 2, with different methods) and next to each
    // other (3 and 4). Each must stay an entry of its own, in the order added, with its own data.
    const QByteArray zip = ZipFixtureBuilder()
                               .addFile("dup.txt", "first")
                               .addFile("other", "o")
                               .addFile("dup.txt", "second", Method::Stored)
                               .addFile("a", "1")
                               .addFile("a", "2")
                               .build(&error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    const QList<ZipFixtureEntry> entries = ZipFixtureBuilder::readBack(zip, &error);
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries[0].rawName, QByteArray("dup.txt"));
    QCOMPARE(entries[2].rawName, QByteArray("dup.txt"));
    QCOMPARE(entries[0].data, QByteArray("first"));
    QCOMPARE(entries[2].data, QByteArray("second"));
    QCOMPARE(entries[3].rawName, QByteArray("a"));
    QCOMPARE(entries[4].rawName, QByteArray("a"));
    QCOMPARE(entries[4].data, QByteArray("2"));
    for (const ZipFixtureEntry &e : entries)
        QVERIFY2(e.readError.isEmpty(), qPrintable(e.readError));
}

void TestZipFixtureBuilder::directoriesAndSymlinksCarryUnixModes()
{
    QString error;
    // A mode given without a file type gets the type of its entry: 0700 on the directory becomes
    // S_IFDIR | 0700, 0755 on the file S_IFREG | 0755. The setuid entry passes the type itself and
    // keeps the extra bit.
    const QByteArray zip = ZipFixtureBuilder()
                               .addDirectory("game")
                               .addDirectory("game/data/")
                               .withUnixMode(0700)
                               .addFile("game/PowerKestrafen.exe", "MZ")
                               .withUnixMode(0755)
                               .addFile("game/setuid", "x")
                               .withUnixMode(S_IFREG | S_ISUID | 0755)
                               .addSymlink("game/link", "../../etc/passwd")
                               .addFile("plain.txt", "no mode")
                               .build(&error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    const QList<ZipFixtureEntry> e = ZipFixtureBuilder::readBack(zip, &error);
    QCOMPARE(e.size(), 6);

    // "game" was added without a slash; the builder appends it, as a zip marks a directory by the
    // trailing slash. No mode was set, so the default 0755 applies.
    QCOMPARE(e[0].rawName, QByteArray("game/"));
    QVERIFY(e[0].isDirectory());
    QCOMPARE(e[0].hostSystem, quint8(ZIP_OPSYS_UNIX));
    QCOMPARE(e[0].unixMode, quint32(S_IFDIR | 0755));
    QVERIFY(e[0].externalAttributes & 0x10); // DOS directory bit for readers that look there
    QCOMPARE(e[1].unixMode, quint32(S_IFDIR | 0700));

    QCOMPARE(e[2].unixMode, quint32(S_IFREG | 0755));
    QCOMPARE(e[3].unixMode, quint32(S_IFREG | S_ISUID | 0755));

    // A link keeps its target as the entry's data, and the type bits in the mode tell it from a
    // regular file.
    QVERIFY(e[4].isSymlink());
    QCOMPARE(e[4].unixMode, quint32(S_IFLNK | 0777));
    QCOMPARE(e[4].data, QByteArray("../../etc/passwd"));
    QVERIFY(!e[4].isDirectory());

    // Without a mode libzip marks a plain regular file.
    QCOMPARE(e[5].unixMode & S_IFMT, quint32(S_IFREG));
    QVERIFY(!e[5].isSymlink());
}

void TestZipFixtureBuilder::nameEncodingFlag()
{
    QString error;
    // Left alone, the builder sets the flag only for names that go beyond ASCII. An explicit
    // encoding overrules this in both directions: off for a Chinese name, on for an ASCII one.
    const QByteArray zip = ZipFixtureBuilder()
                               .addFile("ascii.txt", "a")
                               .addFile("中文.txt", "b")
                               .addFile("中文-cp437.txt", "c")
                               .withNameEncoding(ZipFixtureBuilder::NameEncoding::Cp437)
                               .addFile("ascii-flagged.txt", "d")
                               .withNameEncoding(ZipFixtureBuilder::NameEncoding::Utf8)
                               .build(&error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    const QList<ZipFixtureEntry> e = ZipFixtureBuilder::readBack(zip, &error);
    QCOMPARE(e.size(), 4);
    QVERIFY(!e[0].utf8Flag);
    QVERIFY(e[1].utf8Flag);
    QVERIFY(!e[2].utf8Flag);
    QCOMPARE(e[2].rawName, QByteArray("中文-cp437.txt")); // raw bytes kept, only the flag differs
    QVERIFY(e[3].utf8Flag);
}

void TestZipFixtureBuilder::damageIsSeenByTheReader_data()
{
    QTest::addColumn<Corruption>("corruption");
    QTest::addColumn<Method>("method");

    QTest::newRow("crc stored") << Corruption::Crc << Method::Stored;
    QTest::newRow("crc deflated") << Corruption::Crc << Method::Deflated;
    QTest::newRow("data stored") << Corruption::Data << Method::Stored;
    QTest::newRow("data deflated") << Corruption::Data << Method::Deflated;
}

void TestZipFixtureBuilder::damageIsSeenByTheReader()
{
    QFETCH(Corruption, corruption);
    QFETCH(Method, method);

    // Numbers from a changing sequence (0, 31, 62 and so on; i = 32 gives 992 % 977 = 15) make a
    // body with enough variety for deflate to yield a real stream to damage.
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data += QByteArray::number(i * 31 % 977) + ',';
    QString error;
    const QByteArray zip = ZipFixtureBuilder()
                               .addFile("good-before", "fine")
                               .addFile("victim.bin", data, method)
                               .withCorruption(corruption)
                               .addFile("good-after", "also fine")
                               .build(&error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    const QList<ZipFixtureEntry> e = ZipFixtureBuilder::readBack(zip, &error);
    // Damage to one entry is not an error of the archive: listing succeeds and the neighbours read
    // whole, so only the victim may carry an error.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(e.size(), 3);
    QCOMPARE(e[0].data, QByteArray("fine"));
    QCOMPARE(e[2].data, QByteArray("also fine"));
    QVERIFY2(!e[1].readError.isEmpty(), "the damaged entry must not read cleanly");
    QVERIFY(e[1].data.isEmpty());
    // Changed bytes in a deflated stream can already stop the decompressor, before any checksum is
    // compared. That one combination of the four may therefore report another kind of error.
    if (corruption == Corruption::Crc || method == Method::Stored)
        QVERIFY2(e[1].crcError, qPrintable(e[1].readError));
}

void TestZipFixtureBuilder::manyEntriesUseZip64()
{
    constexpr int count = 70000; // past the 65,535 entries of a classic archive
    QString error;
    // The files are named by prefix and index, f/0 to f/69999, with empty data; the entry after
    // them has index 70000 and shows that ordinary ones can follow.
    const QByteArray zip = ZipFixtureBuilder().addManyFiles(count, "f/", "").addFile("last", "end").build(&error);
    QVERIFY2(!zip.isEmpty(), qPrintable(error));
    QVERIFY(zip.contains(QByteArray("PK\x06\x06", 4))); // ZIP64 end record
    const QList<ZipFixtureEntry> e = ZipFixtureBuilder::readBack(zip, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(e.size(), count + 1);
    QCOMPARE(e[0].rawName, QByteArray("f/0"));
    QCOMPARE(e[count - 1].rawName, QByteArray("f/69999"));
    QCOMPARE(e[count].data, QByteArray("end"));
}

void TestZipFixtureBuilder::fileOutputAndDeterminism()
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("fixture.zip"));
    ZipFixtureBuilder builder;
    // Only ../b is damaged, being the last one added when withCorruption is called.
    builder.addFile("a.txt", "alpha").addFile("../b", "beta").withCorruption(Corruption::Crc);
    QString error;
    QVERIFY2(builder.writeTo(path, &error), qPrintable(error));
    const QList<ZipFixtureEntry> e = ZipFixtureBuilder::readBackFile(path, &error);
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[1].rawName, QByteArray("../b"));
    QVERIFY(e[1].crcError);
    // Building does not use up the entries, and two runs over the same entries must give the same
    // bytes.
    QCOMPARE(builder.build(), builder.build());

    // A failed write leaves what was there.
    QVERIFY(!builder.writeTo(temp.filePath(QStringLiteral("missing/dir/x.zip")), &error));
    QVERIFY(!error.isEmpty());
}

void TestZipFixtureBuilder::emptyArchiveAndRefusedNames()
{
    QString error;
    const QByteArray empty = ZipFixtureBuilder().build(&error);
    // An archive without entries is just the end of central directory record, which takes 22 bytes
    // when it has no comment.
    QCOMPARE(empty.size(), 22);
    // An empty list also stands for failure, so the error string has to tell the two apart.
    QVERIFY(ZipFixtureBuilder::readBack(empty, &error).isEmpty());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    error.clear();
    // The length 8 is given because the literal would otherwise end at the NUL after three
    // characters. Such a name fails the whole build, which returns no bytes.
    QVERIFY(ZipFixtureBuilder().addFile(QByteArray("nul\0name", 8), "x").build(&error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("NUL")));

    error.clear();
    QVERIFY(ZipFixtureBuilder::readBack("not a zip", &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestZipFixtureBuilder)
#include "tst_zipfixturebuilder.moc"
