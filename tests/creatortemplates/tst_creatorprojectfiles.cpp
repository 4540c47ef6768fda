// The files of a creator project: capped reads, commit-or-nothing writes and
// copies that keep the previous file on failure, the project file and model
// integrity record, digests, and the path rules of packages and workspaces.

#include "templatefixtures.h"

#include "creator/creatorfiles.h"
#include "creator/creatorprojectfiles.h"
#include "creator/packagepaths.h"
#include "tests/platform/filesizelimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace TemplateFixtures;

namespace {

// The marker keeps an absent file apart from an empty one: comparing the result with an empty
// QByteArray fails when the file is gone.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failing check in here returns from this helper alone. The failure is recorded, but the calling
// test carries on with its next statement.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A JSON object padded with blanks to exactly size bytes.
QByteArray paddedObject(const QJsonObject &object, qsizetype size)
{
    // Blanks after the closing brace are legal JSON, so the padding changes the size and nothing
    // else. The requested size must be at least the length of the serialised object; with a
    // smaller one nothing is appended and the result is longer than asked.
    QByteArray bytes = QJsonDocument(object).toJson();
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// These two members are enough for readCreatorProject() to accept a folder. The refused rows below
// change one of them or the size, so each refusal has a single cause.
QJsonObject validProject()
{
    return QJsonObject{ { "projectSchemaVersion", 2 }, { "packageFormat", "kstfmod-v2-glb-json-source" } };
}

// 64 lower-case hex digits, the form of a SHA-256. It contains letters, which the upper-case row
// needs: toUpper() on digits alone would change nothing.
const QString Digest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

} // namespace

// Qt Test runs every private slot as a test, except that a slot ending in _data fills the table
// for the slot of the same name, whose body then runs once per row. Tests that touch the disk
// create their own QTemporaryDir, so they share no files and do not depend on running order.
class TestCreatorProjectFiles : public QObject
{
    Q_OBJECT

private slots:
    void snapshotReadsWholeFilesWithinTheCap_data();
    void snapshotReadsWholeFilesWithinTheCap();
    void jsonObjectReaderIsEmptyOnAnyFault_data();
    void jsonObjectReaderIsEmptyOnAnyFault();
    void jsonWriteKeepsTheOldFileOnFailure();
    void copyKeepsTheOldTargetOnFailure();
    void copiesLargeAndEmptyFiles();
    void projectFolderRecognition_data();
    void projectFolderRecognition();
    void projectLinkIsRefused();
    void integrityRecord_data();
    void integrityRecord();
    void integrityRecordRoundTrip();
    void digests();
    void categoryLookupTakesTheFirstExactPair();
    void relativePathRule_data();
    void relativePathRule();
    void forbiddenContent_data();
    void forbiddenContent();
    void windowsFileNames_data();
    void windowsFileNames();
    void pathEqualityAndRoots();
    void mediaTypes_data();
    void mediaTypes();
};

void TestCreatorProjectFiles::snapshotReadsWholeFilesWithinTheCap_data()
{
    // The kind tells the test body what to create at the path. "missing" has no branch there, so
    // nothing is created.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // empty: read
    QTest::newRow("missing") << "missing" << "无法打开文件进行安全快照读取";
    QTest::newRow("empty") << "empty" << "文件为空或超过安全大小上限";
    QTest::newRow("one byte over the cap") << "over" << "文件为空或超过安全大小上限";
    QTest::newRow("exactly the cap") << "cap" << "";
    // The target holds 100 good bytes, so size and content cannot be the reason for the refusal.
    // The message is the same as for a missing file, which puts the refusal at the opening step.
    QTest::newRow("a link to a good file") << "link" << "无法打开文件进行安全快照读取";
    // Opening a pipe for reading normally waits until a writer appears. None does here, so a
    // reader that waits would hang the test instead of failing it.
    QTest::newRow("a pipe never blocks the read") << "fifo" << "无法打开文件进行安全快照读取";
}

void TestCreatorProjectFiles::snapshotReadsWholeFilesWithinTheCap()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    // Exactly as long as the cap of 100 passed to the reader below; the "over" kind adds one byte
    // and makes 101.
    const QByteArray capped(100, 'x');
    if (kind == "empty")
        writeBytes(path, {});
    else if (kind == "over")
        writeBytes(path, capped + 'y');
    else if (kind == "cap")
        writeBytes(path, capped);
    else if (kind == "link") {
        writeBytes(dir.filePath("target"), capped);
        QVERIFY(QFile::link(dir.filePath("target"), path));
    } else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    // The stale content shows that a refused read empties the output, so a caller cannot mistake
    // old bytes for the file's. The error starts empty and has to stay empty on success.
    QByteArray bytes = "stale";
    QString error;
    QCOMPARE(readStableSnapshot(path, 100, &bytes, &error), message.isEmpty());
    QCOMPARE(error, message);
    QCOMPARE(bytes, message.isEmpty() ? capped : QByteArray());
}

void TestCreatorProjectFiles::jsonObjectReaderIsEmptyOnAnyFault_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    const QJsonObject object{ { "a", 1 } };
    // The body reads with a cap of 1024. This row and the next hold the same valid object, so one
    // byte of padding alone decides between them, and the cap itself is still allowed.
    QTest::newRow("object at the cap") << paddedObject(object, 1024) << true;
    QTest::newRow("object one byte over") << paddedObject(object, 1025) << false;
    // An array is well-formed JSON but not an object, so it is treated like damaged text.
    QTest::newRow("array") << QByteArray("[1]") << false;
    QTest::newRow("damaged") << QByteArray("{\"a\":") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCreatorProjectFiles::jsonObjectReaderIsEmptyOnAnyFault()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QTemporaryDir dir;
    writeBytes(dir.filePath("file.json"), content);
    // With these arguments a fault shows up as an empty object and nothing else, so a caller
    // cannot tell it from a file that holds {}. The good rows therefore use an object with a
    // member. The outer parentheses keep the comma inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(readJsonObjectFile(dir.filePath("file.json"), 1024), (read ? QJsonObject{ { "a", 1 } } : QJsonObject()));
    QVERIFY(readJsonObjectFile(dir.filePath("missing.json"), 1024).isEmpty());
}

void TestCreatorProjectFiles::jsonWriteKeepsTheOldFileOnFailure()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mod.manifest.json");
    QVERIFY(writeWorkspaceJsonFile(path, QJsonObject{ { "version", "1.0.0" } }));
    const QByteArray written = readAll(path);
    // The exact indentation of four blanks is pinned, so a switch to compact output would fail
    // here although the parsed content stays equal.
    QVERIFY(written.contains("\n    \"version\": \"1.0.0\"\n")); // indented, one member per line
    QCOMPARE(readJsonObjectFile(path, 1024), (QJsonObject{ { "version", "1.0.0" } }));

    QJsonObject large;
    large.insert("padding", QString(4096, 'x'));
    {
        // The padding alone is 4096 characters, four times the limit, so this write cannot finish.
        // The inner block ends the limit's lifetime before the checks that follow.
        FileSizeLimit limit(1024);
        // Without an active limit the write would succeed and say nothing about failure handling.
        QVERIFY(limit.isActive());
        QVERIFY(!writeWorkspaceJsonFile(path, large));
    }
    QCOMPARE(readAll(path), written);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "mod.manifest.json" });

    // The limit is gone by now; this write has to fail because the parent folder does not exist.
    QVERIFY(!writeWorkspaceJsonFile(dir.filePath("missing/file.json"), large));
}

void TestCreatorProjectFiles::copyKeepsTheOldTargetOnFailure()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin");
    const QString target = dir.filePath("target.bin");
    // Twice the limit set below, so the copy breaks off after part of the data could already have
    // been written.
    writeBytes(source, QByteArray(600 * 1024, 'n'));
    writeBytes(target, "previous package");

    {
        FileSizeLimit limit(300 * 1024);
        QVERIFY(limit.isActive());
        QVERIFY(!copyFileAtomically(source, target));
    }
    QCOMPARE(readAll(target), QByteArray("previous package"));

    // A missing source must be noticed before the target is touched; truncating the target first
    // would lose the previous package.
    QVERIFY(!copyFileAtomically(dir.filePath("missing.bin"), target));
    QCOMPARE(readAll(target), QByteArray("previous package"));

    // A link planted at the target is not written through.
    writeBytes(dir.filePath("elsewhere"), "elsewhere");
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("linked.bin")));
    // The call has to report the refusal as well. Replacing the link with a regular file would
    // leave the other file intact but still fail here.
    QVERIFY(!copyFileAtomically(source, dir.filePath("linked.bin")));
    QCOMPARE(readAll(dir.filePath("elsewhere")), QByteArray("elsewhere"));
}

void TestCreatorProjectFiles::copiesLargeAndEmptyFiles()
{
    QTemporaryDir dir;
    QByteArray content;
    // 31 is odd, so the bytes run through all 256 values, zero included, before they repeat: i = 1
    // gives 31 and i = 9 gives 279 - 256 = 23. A copy that treated the data as text or lost part
    // of it would differ.
    for (int i = 0; i < 700 * 1024; ++i)
        content.append(char(i * 31));
    writeBytes(dir.filePath("large"), content);
    QVERIFY(copyFileAtomically(dir.filePath("large"), dir.filePath("large.copy")));
    QCOMPARE(readAll(dir.filePath("large.copy")), content);

    // An empty source is a valid copy, unlike for readStableSnapshot(), which refuses empty files.
    // The old target content catches a copy that skips the work because there are no bytes to
    // move.
    writeBytes(dir.filePath("empty"), {});
    writeBytes(dir.filePath("empty.copy"), "old");
    QVERIFY(copyFileAtomically(dir.filePath("empty"), dir.filePath("empty.copy")));
    QCOMPARE(readAll(dir.filePath("empty.copy")), QByteArray());
}

void TestCreatorProjectFiles::projectFolderRecognition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << QJsonDocument(validProject()).toJson() << true;
    // Raw text, because QJsonDocument would print the number as 2 and lose the spelling under
    // test.
    QTest::newRow("schema written 2.0") << QByteArray(R"({"projectSchemaVersion":2.0,"packageFormat":"kstfmod-v2-glb-json-source"})")
                                        << true;
    // The JSON type counts, not just the value: the text "2" is refused where the number 2 passes.
    QTest::newRow("schema as text") << QJsonDocument(patched(validProject(), "projectSchemaVersion", "2")).toJson() << false;
    QTest::newRow("schema 3") << QJsonDocument(patched(validProject(), "projectSchemaVersion", 3)).toJson() << false;
    QTest::newRow("format in other case")
        << QJsonDocument(patched(validProject(), "packageFormat", "KSTFMOD-v2-glb-json-source")).toJson() << false;
    // 1048576 is 1024 * 1024. The project file may be exactly this large; the next row adds one
    // byte and is refused.
    QTest::newRow("exactly 1 MiB") << paddedObject(validProject(), 1048576) << true;
    QTest::newRow("1 MiB and a byte") << paddedObject(validProject(), 1048577) << false;
    // Empty content tells the test body to create no file at all.
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestCreatorProjectFiles::projectFolderRecognition()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    if (!content.isEmpty())
        writeBytes(dir.filePath("creator.project.json"), content);
    // A refused project must leave the caller's object as it was. readStableSnapshot() differs
    // here: it empties its output on failure.
    QJsonObject project{ { "kept", true } };
    // The folder "sub" does not exist, so the file system could not resolve this path as it
    // stands. The valid rows pass because the ".." is removed as text first.
    QCOMPARE(readCreatorProject(dir.path() + "/sub/..", &project), valid);
    if (valid)
        QCOMPARE(project.value("projectSchemaVersion").toInt(), 2);
    else
        QCOMPARE(project, (QJsonObject{ { "kept", true } }));
}

void TestCreatorProjectFiles::projectLinkIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("project")));
    QVERIFY(writeJson(dir.filePath("project/creator.project.json"), validProject()));
    // The real folder is accepted first, so the refusal of the alias below can be put down to the
    // link. Leaving out the second argument shows that the output is optional.
    QVERIFY(readCreatorProject(dir.filePath("project")));
    QVERIFY(QFile::link(dir.filePath("project"), dir.filePath("alias")));
    QVERIFY(!readCreatorProject(dir.filePath("alias")));
    // The argument has to be the project folder; the path of the project file inside it is
    // refused.
    QVERIFY(!readCreatorProject(dir.filePath("project/creator.project.json")));
}

void TestCreatorProjectFiles::integrityRecord_data()
{
    // A QJsonValue column can carry Undefined, which the test body turns into a project without
    // the member.
    QTest::addColumn<QJsonValue>("record");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("message");

    // The damaged rows start from this record and change one member each, so every refusal points
    // at one check.
    const QJsonObject good = makeModelIntegrityRecord(Digest, 2048);
    const QString damaged = "Creator 项目的模型 SHA-256 完整性记录无效";
    // A missing member and an explicit null both mean that there is no record, which is a success
    // with present false. Any other value that is not an object is an error, and the record then
    // counts as present.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << false << "";
    QTest::newRow("null") << QJsonValue() << true << false << "";
    QTest::newRow("a text") << QJsonValue("sha256") << false << true << "Creator 项目的模型完整性记录不是对象";
    QTest::newRow("an array") << QJsonValue(QJsonArray()) << false << true << "Creator 项目的模型完整性记录不是对象";
    QTest::newRow("valid") << QJsonValue(good) << true << true << "";
    // 67108864 is 64 * 1024 * 1024, the largest size accepted. The rows below refuse 0, one byte
    // more, and a fraction, which leaves positive whole numbers up to this cap.
    QTest::newRow("64 MiB") << QJsonValue(patched(good, "bytes", 67108864)) << true << true << "";
    QTest::newRow("0 bytes") << QJsonValue(patched(good, "bytes", 0)) << false << true << damaged;
    QTest::newRow("64 MiB and a byte") << QJsonValue(patched(good, "bytes", 67108865)) << false << true << damaged;
    QTest::newRow("fractional bytes") << QJsonValue(patched(good, "bytes", 1.5)) << false << true << damaged;
    QTest::newRow("bytes as text") << QJsonValue(patched(good, "bytes", "2048")) << false << true << damaged;
    QTest::newRow("upper-case digest") << QJsonValue(patched(good, "sha256", Digest.toUpper())) << false << true << damaged;
    QTest::newRow("other path") << QJsonValue(patched(good, "path", "models/Device.glb")) << false << true << damaged;
    QTest::newRow("other algorithm") << QJsonValue(patched(good, "algorithm", "sha1")) << false << true << damaged;
}

void TestCreatorProjectFiles::integrityRecord()
{
    QFETCH(QJsonValue, record);
    QFETCH(bool, ok);
    QFETCH(bool, present);
    QFETCH(QString, message);
    QJsonObject project = validProject();
    if (!record.isUndefined())
        project.insert("modelIntegrity", record);
    // Starting from the opposite of the expected value makes the test fail if the reader does not
    // set the flag. The stale digest and the -1 do the same for the other outputs.
    bool isPresent = !present;
    QString digest = "stale";
    qint64 bytes = -1;
    QString error;
    QCOMPARE(readModelIntegrity(project, &isPresent, &digest, &bytes, &error), ok);
    QCOMPARE(isPresent, present);
    QCOMPARE(error, message);
    // The outputs are cleared for an absent record too, although the call then returns true. A
    // caller has to look at the flag before using digest or size; the return value alone is not
    // enough.
    if (!ok || !present) {
        QVERIFY(digest.isEmpty());
        QCOMPARE(bytes, 0);
    }
}

void TestCreatorProjectFiles::integrityRecordRoundTrip()
{
    const QJsonObject record = makeModelIntegrityRecord(Digest, 67108864);
    // keys() returns the names sorted, so the order of insertion does not matter, and comparing
    // the whole list also catches an extra member.
    QCOMPARE(record.keys(), QStringList({ "algorithm", "bytes", "path", "sha256" }));
    QString digest;
    qint64 bytes = 0;
    bool present = false;
    // The error output is left out here, which the reader has to allow.
    QVERIFY(readModelIntegrity(QJsonObject{ { "modelIntegrity", record } }, &present, &digest, &bytes));
    QVERIFY(present);
    QCOMPARE(digest, Digest);
    QCOMPARE(bytes, 67108864);
}

void TestCreatorProjectFiles::digests()
{
    // These are the well-known SHA-256 results for empty input and for "abc", so the function is
    // held against the standard and not just against itself.
    QCOMPARE(sha256Hex({}), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    QTemporaryDir dir;
    writeBytes(dir.filePath("abc"), "abc");
    QCOMPARE(sha256HexOfFile(dir.filePath("abc")), sha256Hex("abc"));
    // An unreadable file gives an empty text, which cannot be confused with the digest of an empty
    // file, since that has 64 digits.
    QVERIFY(sha256HexOfFile(dir.filePath("missing")).isEmpty());
}

void TestCreatorProjectFiles::categoryLookupTakesTheFirstExactPair()
{
    // Both entries match the pair; the member n shows which of them was returned.
    const QVariantList list{ QVariantMap{ { "categoryId", "A" }, { "deviceKind", "K" }, { "n", 1 } },
                             QVariantMap{ { "categoryId", "A" }, { "deviceKind", "K" }, { "n", 2 } } };
    QVariantMap entry{ { "kept", true } };
    QVERIFY(findCreatorCategory(list, "A", "K", &entry));
    QCOMPARE(entry.value("n").toInt(), 1);
    entry = { { "kept", true } };
    // The lower-case "a" must not match "A", and a failed lookup must leave the caller's entry
    // alone.
    QVERIFY(!findCreatorCategory(list, "a", "K", &entry));
    QCOMPARE(entry, (QVariantMap{ { "kept", true } }));
    QVERIFY(!findCreatorCategory({}, "A", "K"));
}

void TestCreatorProjectFiles::relativePathRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("model") << "models/device.glb" << true;
    // The limit counts UTF-8 bytes, not characters. U+6A21 takes three bytes, so 80 of them make
    // 240 and pass, while 81 make 243 and fail. Together with this row of 241 bytes that puts the
    // limit at 240.
    QTest::newRow("241 characters") << QString(241, 'a') << false;
    QTest::newRow("80 three-byte characters") << QString(80, QChar(0x6a21)) << true;
    QTest::newRow("81 three-byte characters") << QString(81, QChar(0x6a21)) << false;
    QTest::newRow("leading slash") << "/a" << false;
    QTest::newRow("leading backslash") << "\\a" << false;
    // There is no slash after the colon, yet a drive prefix alone is enough for a refusal.
    QTest::newRow("drive") << "C:a" << false;
    // One slash at the end is tolerated, while a double slash in the middle leaves an empty
    // segment and is refused.
    QTest::newRow("trailing slash dropped") << "a/b/" << true;
    QTest::newRow("double slash") << "a//b" << false;
    QTest::newRow("dot segment") << "a/./b" << false;
    QTest::newRow("dot-dot segment") << "a/../b" << false;
    // Backslashes separate segments as slashes do; otherwise this would pass as one odd file name.
    QTest::newRow("dot-dot with backslashes") << "a\\..\\b" << false;
    // Windows drops dots and blanks at the end of a name, so such a path could end up meaning a
    // different file there.
    QTest::newRow("trailing dot") << "a/b." << false;
    QTest::newRow("trailing blank") << "a/b " << false;
    QTest::newRow("backslash separator") << "a\\b" << true;
    // A colon is refused as part of a leading drive, not everywhere. isSafeWindowsFileName() is
    // stricter and refuses "a:b".
    QTest::newRow("colon later") << "a/b:c" << true;
}

void TestCreatorProjectFiles::relativePathRule()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRelativePath(path), safe);
}

void TestCreatorProjectFiles::forbiddenContent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("script in capitals") << "tools/run.JS" << true;
    QTest::newRow("page") << "docs/page.Html" << true;
    QTest::newRow("library") << "lib.SO" << true;
    // The suffix is what follows the last dot, here "txt", so the "dll" in the middle has no
    // effect.
    QTest::newRow("only the last suffix counts") << "archive.dll.txt" << false;
    QTest::newRow("no suffix") << "README" << false;
    QTest::newRow("model") << "models/device.glb" << false;
}

void TestCreatorProjectFiles::forbiddenContent()
{
    QFETCH(QString, path);
    QFETCH(bool, forbidden);
    QCOMPARE(isForbiddenContentPath(path), forbidden);
}

void TestCreatorProjectFiles::windowsFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    // Windows reserves these device names in any letter case and also with an extension behind
    // them.
    for (const char *reserved : { "CON", "con.txt", "Com1.log", "LPT9", "nul" })
        QTest::addRow("reserved %s", reserved) << reserved << false;
    // Near misses of the reserved names: the match has to cover the whole name, and COM is
    // reserved with a single digit, so COM10 is free.
    for (const char *fine : { "COM10", "CONSOLE", "con_x", "workspace" })
        QTest::addRow("plain %s", fine) << fine << true;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("trailing dot") << "a." << false;
    QTest::newRow("dot-dot") << ".." << false;
    QTest::newRow("255 characters") << QString(255, 'a') << true;
    QTest::newRow("256 characters") << QString(256, 'a') << false;
}

void TestCreatorProjectFiles::windowsFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(isSafeWindowsFileName(name), safe);
}

void TestCreatorProjectFiles::pathEqualityAndRoots()
{
    // Backslashes become slashes, the "." segment goes and the trailing separator is ignored, so
    // both sides come down to C:/Work/Lamp.
    QVERIFY(isSamePath("C:\\Work\\Lamp\\", "C:/Work/./Lamp"));
    QVERIFY(!isSamePath("C:/Work/Lamp", "C:/Work/Lump"));
    // Letter case counts: these are two folders here.
    QVERIFY(!isSamePath("/srv/Work/Lamp", "/srv/work/lamp"));
    QCOMPARE(normalizePackagePath("\\models\\device.glb\\"), QStringLiteral("models/device.glb"));
    // Dot segments stay in place, unlike in isSamePath(), so a later path check can still see
    // them.
    QCOMPARE(normalizePackagePath("models/./x"), QStringLiteral("models/./x"));
    // Away from drive letters every path lies on the system's root.
    QCOMPARE(volumeRootOfPath("/srv/projects/lamp"), QDir::rootPath());
    // The share name is not treated as a volume of its own here.
    QCOMPARE(volumeRootOfPath("//server/share/x"), QDir::rootPath());
}

void TestCreatorProjectFiles::mediaTypes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::newRow("model") << "models/device.GLB" << "model/gltf-binary";
    QTest::newRow("png") << "icons/device.png" << "image/png";
    QTest::newRow("jpg") << "icons/device.jpg" << "image/jpeg";
    QTest::newRow("jpeg") << "icons/device.JPEG" << "image/jpeg";
    QTest::newRow("profile") << "devices/device.device.json" << "application/json";
    // JSON is also the fallback when there is no suffix to go by.
    QTest::newRow("no suffix") << "README" << "application/json";
}

void TestCreatorProjectFiles::mediaTypes()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QCOMPARE(packageMediaType(path), type);
}

// No application object is created, so neither the tests nor the code they call may rely on one.
// The .moc file has to be included below because the Q_OBJECT class is declared in this source
// file.
QTEST_APPLESS_MAIN(TestCreatorProjectFiles)
#include "tst_creatorprojectfiles.moc"
