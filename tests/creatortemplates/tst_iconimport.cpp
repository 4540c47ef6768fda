// The device icon: PNG or JPEG within the size limits, stored with the
// extension its content shows, and bound to the manifest's device entry and
// the device profile.

#include "templatefixtures.h"

#include "creator/creatorfiles.h"
#include "creator/iconimage.h"
#include "creator/modcreatorservice.h"
#include "tests/platform/filesizelimit.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace TemplateFixtures;

namespace {

// Encodes through an in-memory buffer, so no file is needed. The single flat colour compresses so
// well that even the 4096×4096 PNG stays below the 8 MiB file limit, which lets that row test the
// dimensions alone. A quality of -1 leaves the choice to Qt.
QByteArray encoded(int width, int height, const char *format, int quality = -1)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The QFile closes when the function returns, so the bytes are on disk before the caller starts an
// import. A failed check here returns from this helper but not from the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The placeholder for a file that cannot be opened keeps a missing file distinguishable from an
// empty one in the comparisons.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The three project files as creation writes them, with one extra member in
// each to prove that the import keeps what it does not own.
QString makeProject(const QTemporaryDir &dir)
{
    const QString project = dir.filePath("project");
    // QVERIFY expands to a plain return on failure, which does not compile in a function that
    // returns a QString. The void lambda gives it a place to return from; the path is still handed
    // back afterwards.
    [&] {
        QVERIFY(QDir().mkpath(project + "/devices"));
        QVERIFY(QDir().mkpath(project + "/icons"));
        QVERIFY(writeJson(project + "/creator.project.json",
                          QJsonObject{ { "projectSchemaVersion", 2 }, { "packageFormat", "kstfmod-v2-glb-json-source" } }));
        // The icon starts as an empty string, which is what the refusal tests later read back to
        // show that nothing was bound.
        QVERIFY(writeJson(project + "/mod.manifest.json",
                          QJsonObject{ { "modId", "com.abcd.lamp" },
                                       { "devices", QJsonArray{ QJsonObject{ { "catalogStableId", "mod:com.abcd.lamp:device" },
                                                                             { "icon", "" } } } } }));
        QVERIFY(writeJson(project + "/devices/device.device.json",
                          QJsonObject{ { "schemaVersion", 2 },
                                       { "backpack", QJsonObject{ { "categoryId", "Arrester" }, { "icon", "" } } } }));
    }();
    return project;
}

// A missing array, entry or member falls through the chain as an empty value, so an empty result
// means either "no icon set" or "no such entry".
QString manifestIcon(const QString &project)
{
    return readJsonObjectFile(project + "/mod.manifest.json", 1048576)
        .value("devices").toArray().at(0).toObject().value("icon").toString();
}

// The profile keeps its own copy of the reference under backpack, so it is read separately from
// the manifest to show that both were updated.
QString profileIcon(const QString &project)
{
    return readJsonObjectFile(project + "/devices/device.device.json", 1048576)
        .value("backpack").toObject().value("icon").toString();
}

} // namespace

// The import tests each build a fresh project in their own temporary directory, run
// ModCreatorService::importIcon on a picture beside it, then read the files back from disk.
// imageCheck instead calls decodeIconImage directly, which reaches limits that the import's
// smaller file limit would hide.
class TestIconImport : public QObject
{
    Q_OBJECT

private slots:
    void storesTheBytesUnderTheContentsExtension();
    void laterImportsReplaceTheReferences();
    void refusesBadIcons_data();
    void refusesBadIcons();
    void refusesInvalidWorkspaces();
    void failedManifestWriteKeepsTheReferences();
    void imageCheck_data();
    void imageCheck();
};

void TestIconImport::storesTheBytesUnderTheContentsExtension()
{
    QTemporaryDir dir;
    const QString project = makeProject(dir);
    const QByteArray png = encoded(64, 64, "PNG");
    // PNG bytes under a .jpg name: the result must be device.png, so the source file's name cannot
    // decide the extension.
    writeBytes(dir.filePath("picture.jpg"), png);

    const CreatorAssetImportResult result = ModCreatorService::importIcon(project, dir.filePath("picture.jpg"));
    QVERIFY2(result.success, qPrintable(result.message));
    QCOMPARE(result.summary, QStringLiteral("图标已导入并绑定到设备卡片"));
    QCOMPARE(result.assetPath, project + "/icons/device.png");
    QVERIFY(result.errorCode.isEmpty());
    QCOMPARE(readAll(project + "/icons/device.png"), png);
    QCOMPARE(manifestIcon(project), QStringLiteral("icons/device.png"));
    QCOMPARE(profileIcon(project), QStringLiteral("icons/device.png"));
    // The members the import has no business with must survive the rewrite of both JSON files.
    const QJsonObject manifest = readJsonObjectFile(project + "/mod.manifest.json", 1048576);
    QCOMPARE(manifest.value("modId").toString(), QStringLiteral("com.abcd.lamp"));
    QCOMPARE(manifest.value("devices").toArray().at(0).toObject().value("catalogStableId").toString(),
             QStringLiteral("mod:com.abcd.lamp:device"));
    const QJsonObject profile = readJsonObjectFile(project + "/devices/device.device.json", 1048576);
    QCOMPARE(profile.value("backpack").toObject().value("categoryId").toString(), QStringLiteral("Arrester"));
}

void TestIconImport::laterImportsReplaceTheReferences()
{
    QTemporaryDir dir;
    const QString project = makeProject(dir);
    writeBytes(dir.filePath("a.png"), encoded(32, 32, "PNG"));
    writeBytes(dir.filePath("b.jpeg"), encoded(32, 32, "JPEG", 90));
    QVERIFY(ModCreatorService::importIcon(project, dir.filePath("a.png")).success);
    // The second import finds icons/device.png already in place and must still succeed by
    // replacing it.
    QVERIFY(ModCreatorService::importIcon(project, dir.filePath("a.png")).success);
    QCOMPARE(manifestIcon(project), QStringLiteral("icons/device.png"));

    // The .jpeg source is stored as device.jpg, so the extension follows the detected format and
    // not the spelling of the source name.
    const CreatorAssetImportResult jpeg = ModCreatorService::importIcon(project, dir.filePath("b.jpeg"));
    QVERIFY2(jpeg.success, qPrintable(jpeg.message));
    QCOMPARE(manifestIcon(project), QStringLiteral("icons/device.jpg"));
    QCOMPARE(profileIcon(project), QStringLiteral("icons/device.jpg"));
    // The earlier icon of the other extension stays where it was.
    QCOMPARE(QDir(project + "/icons").entryList(QDir::Files), QStringList({ "device.jpg", "device.png" }));
}

// The message column doubles as the expected outcome: an empty text means the import succeeds.
void TestIconImport::refusesBadIcons_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString tooLarge = "图标不存在或超过 8 MiB";
    const QString format = "图标只允许 PNG/JPEG，最大 4096×4096、1600 万像素";
    const QByteArray png = encoded(16, 16, "PNG");
    // 8388608 is 8 × 1024 × 1024. Padding by the difference makes the total exact whatever size
    // the PNG encodes to.
    QByteArray eightMiB = png;
    eightMiB.append(QByteArray(8388608 - png.size(), '\0')); // bytes after the image end are ignored
    // Cutting off the second half leaves the header with the dimensions readable, so the format
    // and size checks pass and the failure comes from decoding the pixels.
    QByteArray truncated = encoded(256, 256, "PNG");
    truncated.chop(truncated.size() / 2);

    QTest::newRow("exactly 8 MiB") << eightMiB << "";
    QTest::newRow("8 MiB and a byte") << eightMiB + 'x' << tooLarge;
    QTest::newRow("empty file") << QByteArray() << tooLarge;
    // A PNG needs 24 bytes to reach the end of its height field: 8 for the signature, 8 for the
    // chunk length and type, 4 for each side. At 23 bytes the file passes the import's own limit
    // and is refused by the image check.
    QTest::newRow("23 bytes") << png.left(23) << "图片编码大小无效或超过 16 MiB";
    // Long enough to get past the minimum size, so it is the content that is refused.
    QTest::newRow("not an image") << QByteArray(64, 'z') << format;
    // Qt writes no GIF; this is the smallest one, a single transparent pixel.
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000000000" "00ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");
    QTest::newRow("gif") << gif << format;
    QTest::newRow("bmp") << encoded(16, 16, "BMP") << format;
    // 4096 × 4096 is 16,777,216 pixels, slightly more than the round 16 million in the message,
    // and it must be accepted.
    QTest::newRow("4096 square") << encoded(4096, 4096, "PNG") << "";
    // Just 40,970 pixels, so the limit on the side length is what refuses it.
    QTest::newRow("4097 wide") << encoded(4097, 10, "PNG") << format;
    QTest::newRow("damaged pixel data") << truncated << "PNG/JPEG 图片数据无法完整解码";
}

void TestIconImport::refusesBadIcons()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString project = makeProject(dir);
    writeBytes(dir.filePath("icon.png"), bytes);

    const CreatorAssetImportResult result = ModCreatorService::importIcon(project, dir.filePath("icon.png"));
    QCOMPARE(result.success, message.isEmpty());
    QCOMPARE(result.message, message);
    // A refusal must leave no trace: no path, no summary, no reference and no file. Hidden files
    // are listed too, so a leftover with a dot name would also be noticed.
    if (!message.isEmpty()) {
        QVERIFY(result.assetPath.isEmpty());
        QVERIFY(result.summary.isEmpty());
        QCOMPARE(QDir(project + "/icons").entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(manifestIcon(project), QString());
    }
}

void TestIconImport::refusesInvalidWorkspaces()
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("icon.png"), encoded(16, 16, "PNG"));
    QCOMPARE(ModCreatorService::importIcon(dir.filePath("nowhere"), dir.filePath("icon.png")).message,
             QStringLiteral("Creator v2 工作区无效"));
    // The directory exists but has no project files, and the picture is missing as well. The
    // workspace message shows that the project is checked before the picture.
    QCOMPARE(ModCreatorService::importIcon(dir.path(), dir.filePath("missing.png")).message,
             QStringLiteral("Creator v2 工作区无效"));

    // A manifest without a device entry gets no half update and no icon file.
    const QString project = makeProject(dir);
    QVERIFY(writeJson(project + "/mod.manifest.json", QJsonObject{ { "devices", QJsonArray() } }));
    const CreatorAssetImportResult result = ModCreatorService::importIcon(project, dir.filePath("icon.png"));
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("Creator v2 工作区无效"));
    QCOMPARE(QDir(project + "/icons").entryList(QDir::Files), QStringList());
    QCOMPARE(readJsonObjectFile(project + "/mod.manifest.json", 1048576), (QJsonObject{ { "devices", QJsonArray() } }));
}

void TestIconImport::failedManifestWriteKeepsTheReferences()
{
    QTemporaryDir dir;
    const QString project = makeProject(dir);
    const QByteArray png = encoded(8, 8, "PNG");
    writeBytes(dir.filePath("icon.png"), png);
    const QByteArray manifest = readAll(project + "/mod.manifest.json");
    const QByteArray profile = readAll(project + "/devices/device.device.json");
    // Guards the premise of the test: the limit set below, png.size() + 8, then lies more than 8
    // bytes under the size of the manifest.
    QVERIFY(png.size() + 16 < manifest.size());

    // Declared outside the block so that it outlives the limit, and the checks below run after the
    // limit object is gone.
    CreatorAssetImportResult result;
    {
        // Leaves room for the icon but not for the manifest, so the import gets past storing the
        // picture and fails at the next write.
        FileSizeLimit limit(rlim_t(png.size() + 8));
        QVERIFY(limit.isActive());
        result = ModCreatorService::importIcon(project, dir.filePath("icon.png"));
    }
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("图标已导入，但 Manifest/Profile 更新失败"));
    // The stored icon stays behind, while both JSON files are compared byte for byte and may not
    // even be reformatted.
    QCOMPARE(readAll(project + "/icons/device.png"), png);
    QCOMPARE(readAll(project + "/mod.manifest.json"), manifest);
    QCOMPARE(readAll(project + "/devices/device.device.json"), profile);
}

void TestIconImport::imageCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("png") << encoded(16, 16, "PNG") << "";
    QTest::newRow("jpeg") << encoded(16, 16, "JPEG") << "";
    // 16777217 is 16 × 1024 × 1024 + 1. An import would stop such a file at 8 MiB, so this limit
    // is tested on the decoder itself. The zeros are no image either, yet the size message is the
    // one reported.
    QTest::newRow("16 MiB and a byte") << QByteArray(16777217, '\0') << "图片编码大小无效或超过 16 MiB";
    QTest::newRow("4097 wide and 1 high") << encoded(4097, 1, "PNG") << "图标只允许 PNG/JPEG，最大 4096×4096、1600 万像素";
}

void TestIconImport::imageCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    // The return value and the error text must agree: an accepted image leaves the error empty.
    QCOMPARE(decodeIconImage(bytes, error), message.isEmpty());
    QCOMPARE(error, message);
}

// QImage encodes and decodes without a GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestIconImport)
#include "tst_iconimport.moc"
