// Manifest rules with their messages, the updatable-path rules and the
// content-source check.

#include "install/gamecontentupdate.h"
#include "platform/sha256.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The messages are spelt out in full, so a change of wording fails the tests. Several rules share
// one message: a row shows which group of checks refused the manifest, not which single rule.
// kHash also covers a manifest that is too large.
const QString kFormat = QStringLiteral("游戏文件清单格式或版本不正确");
const QString kEntry = QStringLiteral("游戏文件路径、大小或块数量无效");
const QString kChunk = QStringLiteral("游戏内容块哈希或大小无效");
const QString kConflict = QStringLiteral("游戏文件清单存在路径冲突");
const QString kMissing = QStringLiteral("游戏文件清单缺少主程序或版本标记");
const QString kHash = QStringLiteral("游戏文件清单 SHA-256 校验失败");

// Gives 64 lower-case hex characters, the form a chunk hash must have. The seed need not be real
// file content, because the parser sees just the manifest and never the files.
QString hashOf(const QString &seed)
{
    return QString::fromLatin1(Sha256::hashHex(seed.toUtf8()));
}

// A file entry whose chunk hashes are unique to (path, index) unless given.
QJsonObject file(const QString &path, qint64 size, const QJsonValue &chunks = QJsonValue::Undefined)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("path"), path);
    entry.insert(QStringLiteral("size"), size);
    // Undefined stands for "not given", so a row can still pass an empty array, a string or
    // another wrong type as the chunk list.
    if (chunks.isUndefined()) {
        QJsonArray list;
        // Rounds up: 0 bytes need 0 chunks, 10 bytes need 1, exactly 1 MiB needs 1 and 1 MiB + 1
        // needs 2.
        const qint64 count = (size + GameContentUpdate::ChunkSize - 1) / GameContentUpdate::ChunkSize;
        for (qint64 i = 0; i < count; ++i)
            list.append(hashOf(path + QString::number(i)));
        entry.insert(QStringLiteral("chunks"), list);
    } else {
        // Stored without any check, so rows can describe entries the parser has to refuse.
        entry.insert(QStringLiteral("chunks"), chunks);
    }
    return entry;
}

// The two entries a manifest cannot do without. Other tests depend on their exact shape: they add
// up to 15 bytes, which the total-size rows subtract, and they take indexes 0 and 1 in the parsed
// file list.
QJsonArray baseFiles()
{
    return {file(QStringLiteral("PowerKestrafen.exe"), 10),
            file(QStringLiteral("versions/PowerKestrafen_versions.dll"), 5)};
}

QJsonObject manifestObject(const QJsonArray &files, const QString &version = QStringLiteral("1.2.3"))
{
    QJsonObject root;
    root.insert(QStringLiteral("schema"), 1);
    root.insert(QStringLiteral("product"), QStringLiteral("PowerKestrafen"));
    root.insert(QStringLiteral("version"), version);
    root.insert(QStringLiteral("files"), files);
    return root;
}

// The compact form has no trailing newline, so the last byte is the closing brace. The size-limit
// test relies on this when it chops one byte off.
QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// By default the extra entries follow the two base files, so the first extra has index 2 after
// parsing.
QByteArray withFiles(const QJsonArray &extra, bool extraFirst = false)
{
    QJsonArray files = extraFirst ? extra : baseFiles();
    for (const QJsonValue &value : extraFirst ? baseFiles() : extra)
        files.append(value);
    return bytesOf(manifestObject(files));
}

// Starts from an accepted manifest and changes a single header member, so nothing else can cause
// the refusal. An undefined value removes the member, which covers the missing case with the same
// helper.
QByteArray withMember(const QString &key, const QJsonValue &value)
{
    QJsonObject root = manifestObject(baseFiles());
    if (value.isUndefined())
        root.remove(key);
    else
        root.insert(key, value);
    return bytesOf(root);
}

// Returns the refusal text, or an empty string when the manifest is accepted; the parsed result is
// dropped. An empty hash skips the comparison with the manifest's bytes.
QString messageOf(const QByteArray &manifest, const QByteArray &hash, const QString &version)
{
    try {
        GameContentUpdate::parseContentManifest(manifest, hash, version);
    } catch (const GameContentError &error) {
        return error.message();
    }
    return {};
}

} // namespace

// The tests hand bytes, paths and URLs straight to GameContentUpdate and need neither files nor a
// server. Most of the knowledge is in the data tables, where accepted rows stand beside refused
// ones to mark the exact limits.
class TestContentManifest : public QObject
{
    Q_OBJECT

private slots:
    void manifestRules_data();
    void manifestRules();
    void manifestRecordsFilesAndFirstChunkLocations();
    void manifestSizeLimitIsExact();
    void updatablePath_data();
    void updatablePath();
    void contentSource_data();
    void contentSource();
    void stateDirectoryIsHiddenSibling();
};

// Where a manifest breaks two rules, its row also fixes the order of the checks. Data/a.bin next
// to data/A.bin is a duplicate apart from case and also spells one folder two ways; the entry
// message is expected, not the conflict one.
void TestContentManifest::manifestRules_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("expectedVersion");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString v = QStringLiteral("1.2.3");
    const qint64 mib = GameContentUpdate::ChunkSize;

    QTest::newRow("valid") << withFiles({}) << v << QString();
    QTest::newRow("version four parts") << bytesOf(manifestObject(baseFiles(), QStringLiteral("1.2.3.4")))
                                        << QStringLiteral("1.2.3.4") << QString();

    // Header members.
    QTest::newRow("not json") << QByteArray("{not json") << v << kFormat;
    // Valid JSON, but not an object. It must be refused at the top level.
    QTest::newRow("top-level array") << QByteArray("[1,2]") << v << kFormat;
    QTest::newRow("schema 2") << withMember(QStringLiteral("schema"), 2) << v << kFormat;
    QTest::newRow("schema as text") << withMember(QStringLiteral("schema"), QStringLiteral("1")) << v << kFormat;
    // Converting 1.5 to an integer would give 1 and let this schema pass, so the number has to be
    // compared without truncation.
    QTest::newRow("schema fractional") << withMember(QStringLiteral("schema"), 1.5) << v << kFormat;
    QTest::newRow("schema missing") << withMember(QStringLiteral("schema"), QJsonValue::Undefined) << v << kFormat;
    QTest::newRow("product case") << withMember(QStringLiteral("product"), QStringLiteral("powerkestrafen")) << v
                                  << kFormat;
    QTest::newRow("version leading zero part") << withMember(QStringLiteral("version"), QStringLiteral("1.2.03"))
                                               << v << kFormat;
    QTest::newRow("version with v") << withMember(QStringLiteral("version"), QStringLiteral("v1.2.3")) << v
                                    << kFormat;
    // Manifest and expected version carry the same text here, so a mismatch between them cannot be
    // what refuses it. The rows for one part, 51 characters and the fullwidth digit do the same.
    QTest::newRow("version five parts") << bytesOf(manifestObject(baseFiles(), QStringLiteral("1.2.3.4.5")))
                                        << QStringLiteral("1.2.3.4.5") << kFormat;
    QTest::newRow("version one part") << bytesOf(manifestObject(baseFiles(), QStringLiteral("1")))
                                      << QStringLiteral("1") << kFormat;
    // Two characters plus 49 digits make 51.
    const QString longVersion = QStringLiteral("1.") + QString(49, QLatin1Char('1'));
    QTest::newRow("version 51 characters") << bytesOf(manifestObject(baseFiles(), longVersion)) << longVersion
                                           << kFormat;
    // The second digit is a digit to Unicode-aware checks such as QChar::isDigit(), so the rule
    // has to name 0 to 9 explicitly.
    QTest::newRow("version fullwidth digit") << bytesOf(manifestObject(baseFiles(), QStringLiteral("1.２")))
                                             << QStringLiteral("1.２") << kFormat;
    QTest::newRow("files empty") << withMember(QStringLiteral("files"), QJsonArray()) << v << kFormat;
    QTest::newRow("files not array") << withMember(QStringLiteral("files"), QJsonObject()) << v << kFormat;
    {
        // Two base files and 49,999 empty objects. The empty objects are not usable entries
        // either, so getting the format message and not the entry message shows that the count is
        // checked before any entry is read.
        QJsonArray many = baseFiles();
        while (many.size() < 50001)
            many.append(QJsonObject());
        QTest::newRow("50001 files") << bytesOf(manifestObject(many)) << v << kFormat;
    }

    // File entries.
    QTest::newRow("paths differ only in case")
        << withFiles({file(QStringLiteral("Data/a.bin"), 1), file(QStringLiteral("data/A.bin"), 1)}) << v << kEntry;
    // The same path is refused in the updatablePath table; here the parser has to apply that rule
    // to its entries.
    QTest::newRow("protected folder") << withFiles({file(QStringLiteral("Saves/slot1.dat"), 1)}) << v << kEntry;
    QTest::newRow("non-object file") << withFiles({QJsonValue(3)}) << v << kEntry;
    // Rounding up as file() does gives (-1 + 1 MiB - 1) / 1 MiB = 0 chunks, so the empty list
    // would match the count. The sign needs a check of its own.
    QTest::newRow("negative size") << withFiles({file(QStringLiteral("a"), -1, QJsonArray())}) << v << kEntry;
    QTest::newRow("size as text") << withFiles({QJsonObject{{"path", "a"}, {"size", "5"}, {"chunks", QJsonArray()}}})
                                  << v << kEntry;
    QTest::newRow("chunks not array") << withFiles({file(QStringLiteral("a"), 1, QStringLiteral("x"))}) << v
                                      << kEntry;
    // At exactly 1 MiB a second chunk would have no bytes to hold. One byte more makes it
    // necessary, and the next row leaves it out. The accepted counterparts follow further down.
    QTest::newRow("1 MiB lists two chunks")
        << withFiles({file(QStringLiteral("a"), mib, QJsonArray{hashOf("x"), hashOf("y")})}) << v << kEntry;
    QTest::newRow("1 MiB + 1 lists one chunk")
        << withFiles({file(QStringLiteral("a"), mib + 1, QJsonArray{hashOf("x")})}) << v << kEntry;
    QTest::newRow("empty file lists a chunk") << withFiles({file(QStringLiteral("a"), 0, QJsonArray{hashOf("x")})})
                                              << v << kEntry;
    QTest::newRow("1 MiB one chunk") << withFiles({file(QStringLiteral("a"), mib)}) << v << QString();
    QTest::newRow("1 MiB + 1 two chunks") << withFiles({file(QStringLiteral("a"), mib + 1)}) << v << QString();
    QTest::newRow("empty file no chunks") << withFiles({file(QStringLiteral("a"), 0)}) << v << QString();
    {
        // 8 GiB in total is the limit: the base files take 15 bytes.
        const qint64 room = GameContentUpdate::MaxTotalSize - 15;
        QJsonArray chunks;
        // 8 GiB - 15 holds 8191 full chunks and a remainder of 1 MiB - 15. The full chunks may
        // share one hash because their lengths are equal, but the shorter tail needs its own or
        // the row would fail the reuse rule.
        for (qint64 i = 0; i < room / mib; ++i)
            chunks.append(hashOf("full"));
        chunks.append(hashOf("tail"));
        QTest::newRow("total exactly 8 GiB") << withFiles({file(QStringLiteral("big"), room, chunks)}) << v
                                             << QString();
        // Adds a single byte to the accepted total, so the limit is tested to the byte.
        QTest::newRow("total over 8 GiB")
            << withFiles({file(QStringLiteral("big"), room, chunks), file(QStringLiteral("one"), 1)}) << v << kEntry;
    }

    // Chunks.
    QTest::newRow("upper-case hash")
        << withFiles({file(QStringLiteral("a"), 1, QJsonArray{hashOf("x").toUpper()})}) << v << kChunk;
    // One character short of the 64 a SHA-256 has in hex.
    QTest::newRow("short hash") << withFiles({file(QStringLiteral("a"), 1, QJsonArray{hashOf("x").left(63)})}) << v
                                << kChunk;
    QTest::newRow("hash not text") << withFiles({file(QStringLiteral("a"), 1, QJsonArray{7})}) << v << kChunk;
    // The same hash would stand for 10 bytes in one file and 1 MiB in the other. Content with one
    // hash has one length, so the manifest contradicts itself.
    QTest::newRow("hash reused with another length")
        << withFiles({file(QStringLiteral("small"), 10, QJsonArray{hashOf("s")}),
                      file(QStringLiteral("full"), mib, QJsonArray{hashOf("s")})})
        << v << kChunk;
    // Three uses of one hash, each for a full 1 MiB chunk. Repeated content is allowed within a
    // file and across files.
    QTest::newRow("hash reused with the same length")
        << withFiles({file(QStringLiteral("a"), 2 * mib, QJsonArray{hashOf("s"), hashOf("s")}),
                      file(QStringLiteral("b"), mib, QJsonArray{hashOf("s")})})
        << v << QString();

    // Path conflicts.
    QTest::newRow("folder spelt two ways")
        << withFiles({file(QStringLiteral("Data/a.bin"), 1), file(QStringLiteral("data/b.bin"), 1)}) << v
        << kConflict;
    // The name bin would have to be a file and a folder at once.
    QTest::newRow("file where a folder is needed")
        << withFiles({file(QStringLiteral("bin"), 1), file(QStringLiteral("bin/x.dll"), 1)}) << v << kConflict;
    // The same clash with the folder seen first and the file in another case, so the check must
    // work in either order and ignore case.
    QTest::newRow("folder before the file")
        << withFiles({file(QStringLiteral("bin/x.dll"), 1), file(QStringLiteral("BIN"), 1)}) << v << kConflict;
    // The direct parent is called c in both paths and the difference is one level higher, so each
    // folder along the path has to be compared, not just the last.
    QTest::newRow("deep folder spelt two ways")
        << withFiles({file(QStringLiteral("a/b/c/x"), 1), file(QStringLiteral("a/B/c/y"), 1)}) << v << kConflict;
    // Sharing Data and Data/x is fine as long as the spelling is the same, even when another
    // folder comes in between.
    QTest::newRow("siblings share folders")
        << withFiles({file(QStringLiteral("Data/x/a"), 1), file(QStringLiteral("Data/y/b"), 1),
                      file(QStringLiteral("Data/x/c"), 1)})
        << v << QString();

    // Executable and version file.
    QTest::newRow("executable empty")
        << bytesOf(manifestObject({file(QStringLiteral("PowerKestrafen.exe"), 0),
                                   file(QStringLiteral("versions/PowerKestrafen_versions.dll"), 5)}))
        << v << kMissing;
    // The limit matches installedGameVersion(), which reads 64 bytes and gives an empty version at
    // 65. A larger file would install but its version could not be read back.
    QTest::newRow("version file 65 bytes")
        << bytesOf(manifestObject({file(QStringLiteral("PowerKestrafen.exe"), 10),
                                   file(QStringLiteral("versions/PowerKestrafen_versions.dll"), 65)}))
        << v << kMissing;
    QTest::newRow("version file empty")
        << bytesOf(manifestObject({file(QStringLiteral("PowerKestrafen.exe"), 10),
                                   file(QStringLiteral("versions/PowerKestrafen_versions.dll"), 0)}))
        << v << kMissing;
    // The entry is present apart from its case, so the main program has to be looked up by its
    // exact name and not by the folded path.
    QTest::newRow("executable in another case")
        << bytesOf(manifestObject({file(QStringLiteral("powerkestrafen.exe"), 10),
                                   file(QStringLiteral("versions/PowerKestrafen_versions.dll"), 5)}))
        << v << kMissing;
    QTest::newRow("no version file") << bytesOf(manifestObject({file(QStringLiteral("PowerKestrafen.exe"), 10)}))
                                     << v << kMissing;
}

// Each manifest is parsed three times, with the right hash, none and a wrong one. Since even the
// row that is not JSON must report the hash message in the last pass, the hash has to be checked
// before the bytes are interpreted.
void TestContentManifest::manifestRules()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, expectedVersion);
    QFETCH(QString, message);
    // With the right hash the hash check passes; the rule under test decides.
    QCOMPARE(messageOf(manifest, Sha256::hashHex(manifest), expectedVersion), message);
    // Without an expected hash nothing changes; with a wrong one the hash wins.
    QCOMPARE(messageOf(manifest, {}, expectedVersion), message);
    QCOMPARE(messageOf(manifest, Sha256::hashHex("other"), expectedVersion), kHash);
}

void TestContentManifest::manifestRecordsFilesAndFirstChunkLocations()
{
    // This hash is used twice: as the second chunk of Data/A.bin, at file 2 and chunk 1, and as
    // the first of Data/B.bin, at file 3 and chunk 0.
    const QString shared = hashOf("shared");
    const QByteArray bytes = withFiles({file(QStringLiteral("Data/A.bin"), 2 * GameContentUpdate::ChunkSize,
                                             QJsonArray{hashOf("a0"), shared}),
                                        file(QStringLiteral("Data/B.bin"), GameContentUpdate::ChunkSize,
                                             QJsonArray{shared})});
    const ContentManifest manifest = GameContentUpdate::parseContentManifest(bytes, {}, QStringLiteral("1.2.3"));
    QCOMPARE(manifest.version, QStringLiteral("1.2.3"));
    // Two base files and two extra ones, in the order in which the manifest lists them.
    QCOMPARE(manifest.files.size(), 4);
    QCOMPARE(manifest.files.at(2).path, QStringLiteral("Data/A.bin"));
    QCOMPARE(manifest.files.at(2).size, 2 * GameContentUpdate::ChunkSize);
    // Chunk hashes are kept as their hex text, not decoded to 32 raw bytes, so lookups must use
    // the same form.
    QCOMPARE(manifest.files.at(3).chunks, QList<QByteArray>{shared.toLatin1()});
    // The set holds the lower-case form alone, so a path has to be folded before it is looked up.
    QVERIFY(manifest.foldedPaths.contains(QStringLiteral("data/a.bin")));
    QVERIFY(!manifest.foldedPaths.contains(QStringLiteral("Data/A.bin")));
    // The first occurrence wins.
    QCOMPARE(manifest.chunkLocations.value(shared.toLatin1()).file, 2);
    QCOMPARE(manifest.chunkLocations.value(shared.toLatin1()).chunk, 1);
}

void TestContentManifest::manifestSizeLimitIsExact()
{
    QByteArray manifest = withFiles({});
    manifest.chop(1); // drop the closing brace, pad with spaces, close again
    // With n bytes left, the padding is limit - n - 1 and the brace takes the last place: n +
    // (limit - n - 1) + 1 = limit. Spaces before the closing brace leave the JSON valid.
    manifest.append(QByteArray(GameContentUpdate::ManifestLimit - manifest.size() - 1, ' '));
    manifest.append('}');
    QCOMPARE(manifest.size(), GameContentUpdate::ManifestLimit);
    QCOMPARE(messageOf(manifest, Sha256::hashHex(manifest), QStringLiteral("1.2.3")), QString());

    // One more space in front of the brace: still valid JSON, but one byte over the limit.
    manifest.insert(manifest.size() - 1, ' ');
    // The hash given here is correct, so it is the size that refuses the manifest, under the same
    // message as a wrong hash. The next line shows that the limit holds without an expected hash
    // too.
    QCOMPARE(messageOf(manifest, Sha256::hashHex(manifest), QStringLiteral("1.2.3")), kHash);
    QCOMPARE(messageOf(manifest, {}, QStringLiteral("1.2.3")), kHash);
}

void TestContentManifest::updatablePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("updatable");

    QTest::newRow("plain") << QStringLiteral("PowerKestrafen.exe") << true;
    QTest::newRow("nested") << QStringLiteral("PowerKestrafen_Data/Managed/Assembly-CSharp.dll") << true;
    QTest::newRow("unicode") << QStringLiteral("数据/地图.bin") << true;
    QTest::newRow("dot inside") << QStringLiteral("a.b/c.d") << true;
    // Windows reserves CON, but the name before the dot is "console". Device names must match as a
    // whole, not as a prefix.
    QTest::newRow("device-like but longer") << QStringLiteral("console.txt") << true;
    // The reserved COM names have a single digit, so COM10 is an ordinary file name.
    QTest::newRow("COM10") << QStringLiteral("COM10.log") << true;
    // Protected names are compared with a whole path segment; part of a segment does not count.
    QTest::newRow("saves inside a name") << QStringLiteral("mysaves/x") << true;
    QTest::newRow("512 bytes") << QString(512, QLatin1Char('a')) << true;

    // The protected rows vary the case and the depth: a protected name counts at the start, in the
    // middle and, as in a/UserData, as the last segment.
    QTest::newRow("protected Saves") << QStringLiteral("Saves/slot1.dat") << false;
    QTest::newRow("protected Mods deep") << QStringLiteral("PowerKestrafen_Data/Mods/x") << false;
    QTest::newRow("protected dlc") << QStringLiteral("DLC/x") << false;
    QTest::newRow("protected userdata") << QStringLiteral("a/UserData") << false;
    QTest::newRow("protected downloads") << QStringLiteral("downloads/a") << false;
    QTest::newRow("protected savedata") << QStringLiteral("SaveData/a") << false;
    QTest::newRow("protected user_data") << QStringLiteral("user_data/a") << false;
    QTest::newRow("steam_appid") << QStringLiteral("steam_appid.txt") << false;
    QTest::newRow("pdb") << QStringLiteral("game.pdb") << false;
    QTest::newRow("MDB") << QStringLiteral("x/Game.MDB") << false;
    // Windows reserves the device names even when an extension follows.
    QTest::newRow("aux") << QStringLiteral("aux.txt") << false;
    QTest::newRow("COM1") << QStringLiteral("COM1.log") << false;
    // Windows treats the superscript digits 1 to 3 like plain ones in COM and LPT names.
    QTest::newRow("lpt superscript") << QStringLiteral("lpt¹") << false;
    QTest::newRow("conin$") << QStringLiteral("a/CONIN$.x") << false;
    // The part before the dot is "nul" and a blank, so trailing blanks have to be ignored before
    // the comparison with the device names.
    QTest::newRow("nul with blank") << QStringLiteral("nul .txt") << false;
    // Windows drops trailing dots and spaces from a name, so "a." and "a" would end up as the same
    // folder.
    QTest::newRow("segment ends with dot") << QStringLiteral("a./b") << false;
    QTest::newRow("last ends with dot") << QStringLiteral("a/b.") << false;
    QTest::newRow("ends with space") << QStringLiteral("a /b") << false;
    QTest::newRow("less than") << QStringLiteral("x<y") << false;
    QTest::newRow("colon") << QStringLiteral("C:/x") << false;
    // A separator on Windows but an ordinary character elsewhere, so splitting at slashes alone
    // would not notice it.
    QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::newRow("question mark") << QStringLiteral("a?") << false;
    QTest::newRow("control") << QStringLiteral("a\tb") << false;
    // DEL is 0x7f, above the printable range, so a test for characters below 0x20 does not catch
    // it.
    QTest::newRow("delete") << QStringLiteral("a\x7f") << false;
    QTest::newRow("513 bytes") << QString(513, QLatin1Char('a')) << false;
    // 171 characters of 3 bytes make 513. The limit therefore counts UTF-8 bytes, as 171
    // characters alone would be far below it.
    QTest::newRow("513 bytes in utf-8") << QString(171, QChar(0x6570)) << false; // 3 bytes each
    QTest::newRow("block store") << QStringLiteral(".tarsenn-blocks/x") << false;
    // The installed game keeps its manifest under this name, as the crash test expects, so a build
    // must not deliver a file of its own there.
    QTest::newRow("marker") << QStringLiteral(".tarsenn-game-content.json") << false;
    QTest::newRow("dontship") << QStringLiteral("Foo_DontShip/x") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("leading slash") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("double slash") << QStringLiteral("a//b") << false;
    QTest::newRow("trailing slash") << QStringLiteral("a/") << false;
    QTest::newRow("dot dot") << QStringLiteral("../x") << false;
    QTest::newRow("dot") << QStringLiteral("./x") << false;
}

void TestContentManifest::updatablePath()
{
    QFETCH(QString, path);
    QFETCH(bool, updatable);
    QCOMPARE(GameContentUpdate::isUpdatablePath(path), updatable);
}

void TestContentManifest::contentSource_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<bool>("valid");

    const QString sha = hashOf("build");
    const QString other = hashOf("other");
    const QString platform = QStringLiteral("https://platform.example");
    // The last folder of an accepted URL is the build's own hash, followed by a slash. The rows
    // change one side or the other to break that link.
    const QString folder = QStringLiteral("/wp-json/tarsenn/v2/game-content/builds/") + sha + QLatin1Char('/');

    QTest::newRow("valid") << platform << QStringLiteral("https://platform.example") + folder << sha << true;
    // 443 is the default port of https, so this is the same origin as the platform address without
    // a port.
    QTest::newRow("explicit 443") << platform << QStringLiteral("https://platform.example:443") + folder << sha
                                  << true;
    // The platform URL has no /blog, yet the source is accepted: a prefix before the fixed folder
    // does not matter while the origin is the same.
    QTest::newRow("sub-folder install") << platform << QStringLiteral("https://platform.example/blog") + folder
                                        << sha << true;
    QTest::newRow("other host") << platform << QStringLiteral("https://cdn.example") + folder << sha << false;
    QTest::newRow("port 8443") << platform << QStringLiteral("https://platform.example:8443") + folder << sha
                               << false;
    QTest::newRow("plain http") << platform << QStringLiteral("http://platform.example") + folder << sha << false;
    QTest::newRow("query") << platform << QStringLiteral("https://platform.example") + folder + "?t=1" << sha
                           << false;
    QTest::newRow("fragment") << platform << QStringLiteral("https://platform.example") + folder + "#x" << sha
                              << false;
    QTest::newRow("user info") << platform << QStringLiteral("https://u:p@platform.example") + folder << sha
                               << false;
    // Both hashes are well formed, but the folder names a different build from the one given in
    // sha.
    QTest::newRow("other build") << platform
                                 << QStringLiteral("https://platform.example/wp-json/tarsenn/v2/game-content/builds/")
                                        + other + "/"
                                 << sha << false;
    QTest::newRow("no trailing slash") << platform << QStringLiteral("https://platform.example") + folder.chopped(1)
                                       << sha << false;
    // The URL contains the right folder and ends with a slash, but resolving the two dots leads
    // out of it again.
    QTest::newRow("dot-dot segment") << platform << QStringLiteral("https://platform.example") + folder + "../x/"
                                     << sha << false;
    // Path and hash are raised together and still agree with each other, so agreement alone is not
    // enough.
    QTest::newRow("upper-case hash") << platform
                                     << QStringLiteral("https://platform.example") + folder.toUpper() << sha.toUpper()
                                     << false;
    QTest::newRow("short hash") << platform << QStringLiteral("https://platform.example") + folder << sha.left(63)
                                << false;
    // The blank in the host makes this an invalid URL.
    QTest::newRow("not a url") << platform << QStringLiteral("https://platform example/") << sha << false;
    // Plain http passes here because the platform itself is a loopback http address with the same
    // host and port.
    QTest::newRow("loopback http platform") << QStringLiteral("http://127.0.0.1:8080")
                                            << QStringLiteral("http://127.0.0.1:8080") + folder << sha << true;
    // Host and port agree, but an https platform must not be answered with an http source, not
    // even on loopback.
    QTest::newRow("loopback http, https platform") << QStringLiteral("https://127.0.0.1:8080")
                                                   << QStringLiteral("http://127.0.0.1:8080") + folder << sha << false;
}

void TestContentManifest::contentSource()
{
    QFETCH(QString, platform);
    QFETCH(QString, baseUrl);
    QFETCH(QString, sha);
    QFETCH(bool, valid);

    const QJsonObject object{{"baseUrl", baseUrl}, {"sha256", sha}};
    const GameContentSource source = GameContentUpdate::parseContentSource(object, QUrl(platform));
    QCOMPARE(GameContentUpdate::isValidContentSource(source), valid);
    if (valid) {
        // Compared with the URL as it was given, so an explicit :443 has to survive and is not
        // normalised away.
        QCOMPARE(source.baseUrl, QUrl(baseUrl));
        QCOMPARE(source.sha256, sha.toLatin1());
    } else {
        // A refused source comes back with both members empty and no exception, so a caller cannot
        // go on with just the URL or just the hash.
        QVERIFY(source.baseUrl.isEmpty());
        QVERIFY(source.sha256.isEmpty());
    }
}

// The paths need not exist, since the result is computed from the text. With a trailing slash the
// last segment would be empty, so the slash has to be removed before the dot is put in front of
// the folder's name.
void TestContentManifest::stateDirectoryIsHiddenSibling()
{
    QCOMPARE(GameContentUpdate::contentStateDirectory(QStringLiteral("/data/SamplingPacket/application/PowerKestrafen")),
             QStringLiteral("/data/SamplingPacket/application/.PowerKestrafen.tarsenn-content"));
    QCOMPARE(GameContentUpdate::contentStateDirectory(QStringLiteral("/data/game/PowerKestrafen/")),
             QStringLiteral("/data/game/.PowerKestrafen.tarsenn-content"));
}

QTEST_GUILESS_MAIN(TestContentManifest)
#include "tst_contentmanifest.moc"
