// Every writer of a workspace's JSON files keeps them small enough for the
// workspace to open again: an icon import, a model import and a device
// configuration save that would push a file past 512 KiB are refused and
// change nothing, and with room to spare they go through.

#include "importfixtures.h"

#include "controller/creatorworkspacefiles.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>

using namespace ImportFixtures;

namespace {

// 524288 bytes, and the cap is inclusive: the last test writes a file of exactly this size and
// expects it to go through, while one byte more is refused.
constexpr qint64 kCap = 512 * 1024;

// Pads the JSON file with a "notes" member so that it is written to exactly
// kCap - room bytes.
void padTo(const QString &path, qint64 room)
{
    QJsonObject object = readJson(path);
    QVERIFY(!object.isEmpty());
    // The member goes in empty first, so that base already counts its key, quotes, comma and
    // indentation. After that each 'n' adds exactly one byte, as it is ASCII and needs no escape
    // in JSON. With room 4 the file ends up at 524284 bytes.
    object.insert("notes", QString());
    const qint64 base = QJsonDocument(object).toJson(QJsonDocument::Indented).size();
    object.insert("notes", QString(int(kCap - room - base), 'n'));
    QVERIFY(writeWorkspaceJsonFile(path, object));
    // Measured on disk, so a writer that formats differently from the Indented text measured above
    // fails here and not in a puzzling way later.
    QCOMPARE(QFileInfo(path).size(), kCap - room);
}

QByteArray pngIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded image needs no temporary file and can
    // be returned as it is.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The table test runs each writer against a nearly full file, the other test drives the JSON
// writer itself at the exact limit. Both work in one temporary folder that is removed with the
// object.
class TestWorkspaceFileCap : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Raised once per table row and put into the workspace, model and icon names, so no row meets
    // the padding or files of an earlier one.
    int m_counter = 0;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row names the writer to run, the file that is padded beforehand, the bytes left below
    // the cap and the expected refusal. An empty refusal means that the write has to succeed.
    void everyWriterKeepsTheWorkspaceOpenable_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("padded");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("refusal");

        const QString tooLarge = QStringLiteral("项目文件超过 512 KiB，保存后无法再打开项目，已取消导入");
        // The icon import adds the icon's path to the profile and the manifest.
        QTest::newRow("icon, profile full") << "icon" << "devices/device.device.json" << qint64(4) << tooLarge;
        QTest::newRow("icon, manifest full") << "icon" << "mod.manifest.json" << qint64(4) << tooLarge;
        QTest::newRow("icon, room left") << "icon" << "devices/device.device.json" << qint64(4096) << QString();
        // The first model import adds the model's integrity record to the project file.
        QTest::newRow("model, project file full") << "model" << "creator.project.json" << qint64(4) << tooLarge;
        QTest::newRow("model, room left") << "model" << "creator.project.json" << qint64(4096) << QString();
        // The configuration save adds ports and overrides to the profile.
        QTest::newRow("configuration, profile full")
            << "configuration" << "devices/device.device.json" << qint64(64)
            << QStringLiteral("设备配置超过 512 KiB，保存后无法再打开项目，已取消保存");
        QTest::newRow("configuration, room left")
            << "configuration" << "devices/device.device.json" << qint64(8192) << QString();
    }

    void everyWriterKeepsTheWorkspaceOpenable()
    {
        QFETCH(QString, writer);
        QFETCH(QString, padded);
        QFETCH(qint64, room);
        QFETCH(QString, refusal);

        const QString ws = makeWorkspace(m_dir, QStringLiteral("com.abcd.cap%1").arg(++m_counter));
        QVERIFY(!ws.isEmpty());
        const QString model = m_dir.filePath(QStringLiteral("model%1.glb").arg(m_counter));
        writeBytes(model, breakerModel());
        // The ports given further down name nodes of the breaker model, so this writer gets the
        // model imported first. That happens before the padding, while the project's files are
        // still small.
        if (writer == QLatin1String("configuration")) {
            const CreatorAssetImportResult imported = ModCreatorService::importGlb(ws, model, {}, {});
            QVERIFY2(imported.success, qPrintable(imported.message));
        }
        padTo(QDir(ws).filePath(padded), room);
        // Taken after the padding, so a refusal is compared with the nearly full workspace and not
        // with the fresh one.
        const QMap<QString, QByteArray> before = workspaceState(ws);

        bool ok = false;
        QString message;
        if (writer == QLatin1String("icon")) {
            const QString icon = m_dir.filePath(QStringLiteral("icon%1.png").arg(m_counter));
            writeBytes(icon, pngIcon());
            const CreatorAssetImportResult result = ModCreatorService::importIcon(ws, icon);
            ok = result.success;
            message = result.message;
        } else if (writer == QLatin1String("model")) {
            const CreatorAssetImportResult result = ModCreatorService::importGlb(ws, model, {}, {});
            ok = result.success;
            message = result.message;
        } else {
            DeviceConfigurationInput input;
            input.workspacePath = ws;
            input.footprintWidth = 3;
            input.footprintDepth = 2;
            input.modelScale = 1.5;
            input.ports = { portEntry("in", "Breaker/TerminalIn").toVariantMap(),
                            portEntry("out", "Breaker/TerminalOut").toVariantMap() };
            const DeviceConfigurationSaveResult result = ModCreatorService::saveDeviceConfiguration(input);
            ok = result.ok;
            message = result.error;
        }

        if (refusal.isEmpty()) {
            QVERIFY2(ok, qPrintable(message));
        } else {
            QVERIFY(!ok);
            QCOMPARE(message, refusal);
            QCOMPARE(workspaceState(ws), before);
            // A refused icon import must not leave its image behind. For the other writers the
            // list is empty as well, since no icon was imported in their rows.
            QCOMPARE(QDir(QDir(ws).filePath("icons")).entryList(QDir::Files), QStringList());
        }
        // Whatever happened, the workspace reads as the editor opens it.
        for (const char *file : { "creator.project.json", "mod.manifest.json", "devices/device.device.json" }) {
            QJsonObject object;
            // The file name doubles as the failure message, which tells which of the three could
            // not be read back.
            QVERIFY2(readWorkspaceJsonObject(QDir(ws).filePath(QString::fromLatin1(file)), object), file);
        }
    }

    void writerRefusesAnObjectBeyondTheCap()
    {
        const QString path = m_dir.filePath("cap.json");
        QJsonObject object{ { "notes", QString() } };
        const qint64 base = QJsonDocument(object).toJson(QJsonDocument::Indented).size();
        object.insert("notes", QString(int(kCap - base), 'n'));
        // Starts as true on purpose: the successful write has to clear the flag, not merely leave
        // it alone.
        bool tooLarge = true;
        QVERIFY(writeWorkspaceJsonFile(path, object, &tooLarge));
        QVERIFY(!tooLarge);
        QCOMPARE(QFileInfo(path).size(), kCap);
        // Kept to show that the refused write below leaves the former file byte for byte in place.
        const QByteArray written = readAll(path);

        // One more character makes 524289 bytes. The flag was left false by the first write, so
        // finding it true afterwards proves that this call set it.
        object.insert("notes", QString(int(kCap - base + 1), 'n'));
        QVERIFY(!workspaceJsonFits(object));
        QVERIFY(!writeWorkspaceJsonFile(path, object, &tooLarge));
        QVERIFY(tooLarge);
        QCOMPARE(readAll(path), written);
    }
};

// No GUI application is needed, as drawing into and saving a QImage works without one.
QTEST_GUILESS_MAIN(TestWorkspaceFileCap)
#include "tst_workspacefilecap.moc"
