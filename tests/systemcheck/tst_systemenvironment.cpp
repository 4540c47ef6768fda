// The system requirements check: processor classification, the eight rows as
// the fake hardware and real folders make them, and the verdict.
#include "install/systemenvironmentcheck.h"
#include "platform/fakehardwareprobe.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Unsigned 64-bit, so that products such as 64 * GiB do not overflow an int.
constexpr quint64 GiB = 1073741824ull;

// Finds a row by its id, not its place. Null means that the row is missing, so check for it before
// reading. The pointer stays valid as long as the result lives and its item list is unchanged.
const EnvironmentItem *row(const SystemEnvironmentResult &result, const QString &id)
{
    for (const EnvironmentItem &item : result.items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}
// The rows live in the result; a temporary one would leave the pointer dangling.
const EnvironmentItem *row(SystemEnvironmentResult &&result, const QString &id) = delete;

// Whether a critical row other than the named ones failed (the disk row
// depends on the test machine's free space).
bool otherCriticalFailure(const SystemEnvironmentResult &result, const QStringList &ids)
{
    // A row counts when it meets three conditions: not named, critical, and failed. Tests put the
    // answer into the canRun they expect, so that a machine with a full disk does not break them.
    for (const EnvironmentItem &item : result.items) {
        if (!ids.contains(item.id) && item.critical && item.status == QLatin1String("fail"))
            return true;
    }
    return false;
}

GraphicsAdapter adapter(const QString &name, quint64 memory, bool software = false)
{
    GraphicsAdapter a;
    a.name = name;
    a.dedicatedVideoMemory = memory;
    a.software = software;
    return a;
}

// Creates the parent folders first and then sets the length without writing data, so even files of
// many GiB are quick to make. Returns false when the file can't be opened or sized.
bool writeFile(const QString &path, qint64 size = 4)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

EnvironmentItem item(const QString &status, bool critical = false)
{
    return EnvironmentItem{QStringLiteral("x"), {}, {}, {}, status, critical};
}

} // namespace

class tst_SystemEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void processorClassification_data();
    void processorClassification();
    void rowsInOrder();
    void processorRow_data();
    void processorRow();
    void memoryRow_data();
    void memoryRow();
    void graphicsRows_data();
    void graphicsRows();
    void operatingSystemRow();
    void diskRowMeasuresTheNearestFolder();
    void diskRowCountsTheInstalledGame();
    void unwritableFolderFailsThePermissionRow();
    void gameFilesRow_data();
    void gameFilesRow();
    void verdict_data();
    void verdict();

private:
    // Without a game path the check gets one that does not exist below m_dir, so the disk and
    // permission rows fall back to the temporary folder. The probe is handed over as init() and
    // the test left it, so set its fields before calling this.
    SystemEnvironmentResult check(const QString &game = {}, bool installed = false)
    {
        return runSystemEnvironmentCheck(game.isEmpty() ? m_dir.filePath("missing/PowerKestrafen") : game, installed,
                                         m_probe);
    }

    // One folder for all tests of the class: a test that puts something in must take it out again,
    // or nearestExistingFolder may stop deeper than expected in another.
    QTemporaryDir m_dir;
    FakeHardwareProbe m_probe;
};

// Replaces the whole probe before each test and data row, so changes made by one cannot reach the
// next.
void tst_SystemEnvironment::init()
{
    // A machine that meets every requirement unless a test says otherwise.
    m_probe = FakeHardwareProbe();
    m_probe.adapters = {adapter(QStringLiteral("Radeon RX 6600"), 8 * GiB)};
    m_probe.device = GraphicsDeviceCheck{true, GraphicsFeatureLevel::Level12_1, {}};
}

void tst_SystemEnvironment::processorClassification_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level");
    // Three answers are possible: reference, below, and unknown for names that do not settle the
    // matter. A doubtful model must end in unknown, not in below.
    const QString reference = QStringLiteral("reference");
    const QString below = QStringLiteral("below");
    const QString unknown = QStringLiteral("unknown");

    QTest::newRow("i5-10400") << "Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz" << reference;
    QTest::newRow("i5-10300h") << "Intel(R) Core(TM) i5-10300H CPU @ 2.50GHz" << below;
    QTest::newRow("i5-10210u") << "Intel(R) Core(TM) i5-10210U CPU" << below;
    QTest::newRow("i5-9400f") << "Intel(R) Core(TM) i5-9400F CPU @ 2.90GHz" << below;
    QTest::newRow("i3-10100") << "Intel(R) Core(TM) i3-10100 CPU" << below;
    QTest::newRow("i7-7700k") << "Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz" << below;
    // Read as a plain number, 1135 would lie far under 9400 and 10400, yet the answer must be
    // unknown, not below.
    QTest::newRow("i5-1135g7") << "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz" << unknown;
    QTest::newRow("i7-10750h") << "Intel(R) Core(TM) i7-10750H CPU" << unknown;
    QTest::newRow("i9-10900x") << "Intel(R) Core(TM) i9-10900X CPU" << unknown;
    QTest::newRow("i5-12400f") << "12th Gen Intel(R) Core(TM) i5-12400F" << reference;
    QTest::newRow("i7-14700kf") << "Intel(R) Core(TM) i7-14700KF" << reference;
    QTest::newRow("i5-10400 without intel") << "Core i5-10400" << unknown;
    // Letter case, outer blanks and blanks around the hyphen must not matter.
    QTest::newRow("i5 - 10400 with blanks") << "  INTEL CORE I5 - 10400  " << reference;
    QTest::newRow("celeron") << "Intel(R) Celeron(R) N4020 CPU @ 1.10GHz" << below;
    QTest::newRow("n100") << "Intel(R) N100" << below;
    // A match on the first characters alone would take this for the N100 above.
    QTest::newRow("n1000 is no n100") << "Intel(R) N1000" << unknown;
    QTest::newRow("ryzen 5 3600") << "AMD Ryzen 5 3600 6-Core Processor" << reference;
    QTest::newRow("ryzen 7 5800x") << "AMD Ryzen 7 5800X 8-Core Processor" << reference;
    QTest::newRow("ryzen 5 3500u") << "AMD Ryzen 5 3500U with Radeon Vega Mobile Gfx" << below;
    QTest::newRow("ryzen 3 2200g") << "AMD Ryzen 3 2200G" << below;
    QTest::newRow("ryzen 5 5600g") << "AMD Ryzen 5 5600G with Radeon Graphics" << unknown;
    QTest::newRow("ryzen 7 5800x3d") << "AMD Ryzen 7 5800X3D 8-Core Processor" << unknown;
    QTest::newRow("other vendor") << "ARMv8 Processor rev 1 (v8l)" << unknown;
    QTest::newRow("architecture only") << "x86_64" << unknown;
}

void tst_SystemEnvironment::processorClassification()
{
    QFETCH(QString, name);
    QTEST(classifyCpuModel(name), "level");
}

void tst_SystemEnvironment::rowsInOrder()
{
    const SystemEnvironmentResult result = check();
    QStringList ids;
    QStringList titles;
    for (const EnvironmentItem &item : result.items) {
        ids << item.id;
        titles << item.title;
    }
    // The order is part of the result: the controller's own test reads the processor row at index
    // 1.
    QCOMPARE(ids, (QStringList{"os", "cpu", "memory", "directx", "gpu", "disk", "permission", "game_files"}));
    QCOMPARE(titles, (QStringList{"操作系统", "处理器", "系统内存", "DirectX 图形能力", "图形处理器", "安装磁盘", "目录权限",
                                  "游戏运行文件"}));
    QVERIFY(result.hardwareKnown);
    QCOMPARE(result.processorName, m_probe.processor);
    QCOMPARE(result.memoryBytes, qint64(16 * GiB));
    QVERIFY(qAbs(result.checkedAt.secsTo(QDateTime::currentDateTime())) < 60);
}

void tst_SystemEnvironment::processorRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("processors");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("value");
    // Model and thread count are judged together: a reference model with 2 threads, under the
    // advised 4, drops to a warning, while 32 threads do not lift an unknown model.
    QTest::newRow("reference, enough threads") << "Intel Core i5-10400" << 12 << "pass" << "Intel Core i5-10400";
    QTest::newRow("reference, 2 threads") << "Intel Core i5-10400" << 2 << "warning" << "Intel Core i5-10400";
    QTest::newRow("below") << "Intel Core i5-9400F" << 6 << "warning" << "Intel Core i5-9400F";
    QTest::newRow("unknown") << "AMD Ryzen 9 7950X" << 32 << "unknown" << "AMD Ryzen 9 7950X";
    // A name of blanks counts as none; the value then shows the probe's architecture and the model
    // stays unknown.
    QTest::newRow("no name: the architecture") << "  " << 8 << "unknown" << "x86_64";
}

void tst_SystemEnvironment::processorRow()
{
    QFETCH(QString, name);
    QFETCH(int, processors);
    m_probe.processor = name;
    m_probe.processors = processors;
    const SystemEnvironmentResult result = check();
    const EnvironmentItem *cpu = row(result, "cpu");
    QVERIFY(cpu);
    QTEST(cpu->status, "status");
    QTEST(cpu->value, "value");
    QTEST(result.processorName, "value");
    QCOMPARE(cpu->detail, QStringLiteral("%1 个逻辑处理器 · 建议至少 4 个 · 潮流计算主要依赖 CPU，参考桌面 Core i5-10400；"
                                         "型号判断不能代替实际性能测试")
                              .arg(processors));
    // A slow or unknown processor may warn but never blocks a start.
    QVERIFY(!cpu->critical);
}

void tst_SystemEnvironment::memoryRow_data()
{
    QTest::addColumn<double>("totalGiB"); // negative: not reported
    QTest::addColumn<double>("availableGiB");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("canRun");
    QTest::newRow("16 GiB") << 16.0 << 8.0 << "pass" << "16.0 GiB" << "当前可用 8.0 GiB · 建议 8 GiB 以上" << true;
    // 8 GiB installed meets the advice, so it is the 1.9 GiB still free that brings the warning.
    QTest::newRow("8 GiB, 1.9 free") << 8.0 << 1.9 << "warning" << "8.0 GiB" << "当前可用 1.9 GiB · 建议 8 GiB 以上"
                                     << true;
    QTest::newRow("6 GiB") << 6.0 << 4.0 << "warning" << "6.0 GiB" << "当前可用 4.0 GiB · 建议 8 GiB 以上" << true;
    QTest::newRow("3.9 GiB") << 3.9 << 2.0 << "fail" << "3.9 GiB" << "当前可用 2.0 GiB · 建议 8 GiB 以上" << false;
    // An amount that cannot be read is neither a pass nor a failure and does not block the game.
    QTest::newRow("not reported") << -1.0 << 0.0 << "unknown" << "无法读取" << "Windows 未返回内存信息" << true;
}

void tst_SystemEnvironment::memoryRow()
{
    QFETCH(double, totalGiB);
    QFETCH(double, availableGiB);
    QFETCH(QString, status);
    // An empty memory value stands for a system that reports nothing. Otherwise the product is cut
    // to whole bytes: 3.9 gives 4187593113, which is still shown as 3.9 GiB.
    if (totalGiB < 0)
        m_probe.memory.reset();
    else
        m_probe.memory = MemoryStatus{quint64(totalGiB * GiB), quint64(availableGiB * GiB)};
    const SystemEnvironmentResult result = check();
    const EnvironmentItem *memory = row(result, "memory");
    QVERIFY(memory);
    QCOMPARE(memory->status, status);
    QTEST(memory->value, "value");
    QTEST(memory->detail, "detail");
    // This row is critical only while it fails; the directx row, by contrast, is critical even
    // when it passes.
    QCOMPARE(memory->critical, status == "fail");
    // The disk of the test machine may fail on its own, so a passing memory row alone does not
    // promise canRun.
    QCOMPARE(result.canRun, status != "fail" && !otherCriticalFailure(result, {"memory"}));
}

void tst_SystemEnvironment::graphicsRows_data()
{
    QTest::addColumn<QList<GraphicsAdapter>>("adapters");
    QTest::addColumn<bool>("created");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("gpuValue");
    QTest::addColumn<QString>("gpuStatus");
    QTest::addColumn<QString>("gpuDetail");
    QTest::addColumn<QString>("directxValue");
    QTest::addColumn<QString>("directxStatus");
    QTest::addColumn<QStringList>("interfaces");  // what the drivers offer
    QTest::addColumn<QString>("directxDetail");   // empty: the requirement alone

    const QString shared = QStringLiteral("共享显存或显存容量未知，请保持显卡驱动为最新版本");
    QTest::newRow("8 GiB card at 12_1")
        << QList<GraphicsAdapter>{adapter("Radeon RX 6600", 8 * GiB)} << true << GraphicsFeatureLevel::Level12_1
        << "Radeon RX 6600" << "pass" << "专用显存 8.0 GiB · 建议 2 GiB 以上" << "Feature Level 12_1" << "pass"
        << QStringList{} << QString();
    // Zero dedicated memory means shared or unknown, so it passes where the 1 GiB of the next row
    // only warns. The blanks around the name are trimmed.
    QTest::newRow("shared memory passes")
        << QList<GraphicsAdapter>{adapter(" Intel UHD Graphics 630 ", 0)} << true << GraphicsFeatureLevel::Level11_0
        << "Intel UHD Graphics 630" << "pass" << shared << "Feature Level 11_0" << "pass"
        << QStringList{} << QString();
    // The two rows judge apart: 1 GiB is under the advised 2 and warns, while level 10_1 falls
    // short of Direct3D 11 and fails.
    QTest::newRow("1 GiB card, level 10_1")
        << QList<GraphicsAdapter>{adapter("GeForce GT 710", GiB)} << true << GraphicsFeatureLevel::Level10_1
        << "GeForce GT 710" << "warning" << "专用显存 1.0 GiB · 建议 2 GiB 以上" << "Feature Level 10_1" << "fail"
        << QStringList{} << QString();
    // Traced: A leads with 2 GiB, the software adapter is skipped despite its 64, B takes over
    // with 4, and C replaces B because an equal amount is enough. A level that is not zero but has
    // no name shows as 未知 and still fails, unlike the level 0 rows further down.
    QTest::newRow("most memory wins, software ignored, tie to the later")
        << QList<GraphicsAdapter>{adapter("A", 2 * GiB), adapter("Software", 64 * GiB, true), adapter("B", 4 * GiB),
                                  adapter("C", 4 * GiB)}
        << true << 0x9300 << "C" << "pass" << "专用显存 4.0 GiB · 建议 2 GiB 以上" << "Feature Level 未知" << "fail"
        << QStringList{} << QString();
    // The adapter is known from its listing, so its row passes even though no device could be made
    // on it. With created false, level 0 means failure and not an unknown level.
    QTest::newRow("no device") << QList<GraphicsAdapter>{adapter("Broken", 4 * GiB)} << false << 0 << "Broken"
                               << "pass" << "专用显存 4.0 GiB · 建议 2 GiB 以上" << "无法创建设备" << "fail"
        << QStringList{} << QString();
    // A software adapter does not count as hardware: despite created being true and a level of
    // 12_0, the directx row reports that no device can be made.
    QTest::newRow("only a software adapter")
        << QList<GraphicsAdapter>{adapter("llvmpipe", 0, true)} << true << GraphicsFeatureLevel::Level12_0 << "未识别"
        << "warning" << shared << "无法创建设备" << "fail"
        << QStringList{} << QString();
    // A device that opened but whose level nothing can tell: neither pass
    // nor fail, and what is known is named.
    const QString unknownLevel =
        QStringLiteral("Kestrafen需要可用的 Direct3D 11 硬件设备 · 本机无法检测 Direct3D 功能级别 · ");
    // Level 0 with a created device stands for unknown. The interfaces are joined with a slash and
    // appended to the requirement text.
    QTest::newRow("level unknown, drivers answer")
        << QList<GraphicsAdapter>{adapter("Radeon RX 6600", 8 * GiB)} << true << 0 << "Radeon RX 6600" << "pass"
        << "专用显存 8.0 GiB · 建议 2 GiB 以上" << "Feature Level 未知" << "unknown"
        << QStringList{"Vulkan 1.3", "OpenGL (EGL 1.5)"} << unknownLevel + "图形接口：Vulkan 1.3 / OpenGL (EGL 1.5)";
    QTest::newRow("level unknown, no driver answers")
        << QList<GraphicsAdapter>{adapter("Radeon RX 6600", 8 * GiB)} << true << 0 << "Radeon RX 6600" << "pass"
        << "专用显存 8.0 GiB · 建议 2 GiB 以上" << "Feature Level 未知" << "unknown" << QStringList{}
        << unknownLevel + "未检测到 Vulkan 或 OpenGL 驱动";
}

void tst_SystemEnvironment::graphicsRows()
{
    QFETCH(QList<GraphicsAdapter>, adapters);
    QFETCH(bool, created);
    QFETCH(int, level);
    QFETCH(QString, gpuValue);
    QFETCH(QString, directxStatus);
    QFETCH(QStringList, interfaces);
    QFETCH(QString, directxDetail);
    m_probe.adapters = adapters;
    m_probe.device = GraphicsDeviceCheck{created, level, interfaces};
    const SystemEnvironmentResult result = check();
    const EnvironmentItem *gpu = row(result, "gpu");
    const EnvironmentItem *directx = row(result, "directx");
    QVERIFY(gpu && directx);
    QCOMPARE(gpu->value, gpuValue);
    QCOMPARE(result.graphicsAdapterName, gpuValue);
    QTEST(gpu->status, "gpuStatus");
    QTEST(gpu->detail, "gpuDetail");
    QVERIFY(!gpu->critical);
    QTEST(directx->value, "directxValue");
    QCOMPARE(directx->status, directxStatus);
    QCOMPARE(directx->detail,
             directxDetail.isEmpty() ? QStringLiteral("Kestrafen需要可用的 Direct3D 11 硬件设备") : directxDetail);
    QVERIFY(directx->critical);
    QCOMPARE(result.canRun, directxStatus != "fail" && !otherCriticalFailure(result, {"directx", "gpu"}));
}

void tst_SystemEnvironment::operatingSystemRow()
{
    m_probe.architecture = QStringLiteral("i686");
    const SystemEnvironmentResult result = check();
    const EnvironmentItem *os = row(result, "os");
    QVERIFY(os);
    QCOMPARE(os->value, m_probe.product);
    QCOMPARE(os->detail, QStringLiteral("i686 · Kestrafen仅提供 Windows x64 版本"));
    QCOMPARE(os->status, QStringLiteral("fail"));
    QVERIFY(!result.canRun);
    m_probe.architecture = QStringLiteral("x86_64");
    // Kept in a named variable because row() refuses a temporary. canRun is not compared here,
    // since the disk row could still change it.
    const SystemEnvironmentResult x64 = check();
    QVERIFY(row(x64, "os"));
    QCOMPARE(row(x64, "os")->status, QStringLiteral("pass"));
}

void tst_SystemEnvironment::diskRowMeasuresTheNearestFolder()
{
    // Nothing of the game folder exists yet: its nearest parent is measured.
    const QString game = m_dir.filePath("not/yet/there/PowerKestrafen");
    // Four folder levels are missing, so the search climbs from the game folder up to m_dir.
    QCOMPARE(nearestExistingFolder(game), m_dir.path());
    const SystemEnvironmentResult result = check(game);
    const EnvironmentItem *disk = row(result, "disk");
    QVERIFY(disk);
    // The free space of the test machine is not under control, so the expected status is worked
    // out from the same volume and the same 3 GiB.
    QStorageInfo volume(m_dir.path());
    const bool enough = volume.bytesAvailable() >= qint64(3 * GiB);
    QCOMPARE(disk->detail, QStringLiteral("更新暂存至少需要 3.0 GiB"));
    QVERIFY(disk->value.startsWith(QStringLiteral("可用 ")));
    QCOMPARE(disk->status, enough ? QStringLiteral("pass") : QStringLiteral("fail"));
    QCOMPARE(disk->critical, !enough);
    const EnvironmentItem *permission = row(result, "permission");
    QCOMPARE(permission->status, QStringLiteral("pass"));
    QCOMPARE(permission->value, QStringLiteral("可读写"));
    QCOMPARE(permission->detail, QDir::toNativeSeparators(m_dir.path()));
    // Files of this pattern must not stay behind from the check. Without Hidden the list would
    // leave out names that begin with a dot, and the test would pass for nothing.
    QVERIFY(QDir(m_dir.path()).entryList({".kestrafen-env-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

void tst_SystemEnvironment::diskRowCountsTheInstalledGame()
{
    // 20 GiB of sparse files: the game's size, not its blocks on disk.
    const QString game = m_dir.filePath("game/PowerKestrafen");
    // 12 GiB and 8 GiB, the second in a subfolder, so the size has to be summed through all
    // levels. The need is that sum plus 2: 20 + 2 = 22.0 GiB, instead of the 3.0 asked for when no
    // game is installed.
    QVERIFY(writeFile(game + "/PowerKestrafen_Data/level0", qint64(12 * GiB)));
    QVERIFY(writeFile(game + "/PowerKestrafen_Data/sub/level1", qint64(8 * GiB)));
    const SystemEnvironmentResult result = check(game, true);
    const EnvironmentItem *disk = row(result, "disk");
    QVERIFY(disk);
    QCOMPARE(disk->detail, QStringLiteral("更新暂存至少需要 22.0 GiB · 当前游戏 20.00 GiB"));
    QDir(m_dir.filePath("game")).removeRecursively();
}

void tst_SystemEnvironment::unwritableFolderFailsThePermissionRow()
{
    // /proc takes no new files, not even from root.
    const SystemEnvironmentResult result = check(QStringLiteral("/proc/tarsenn-absent/PowerKestrafen"));
    const EnvironmentItem *permission = row(result, "permission");
    QVERIFY(permission);
    QCOMPARE(permission->value, QStringLiteral("不可写"));
    QCOMPARE(permission->status, QStringLiteral("fail"));
    QCOMPARE(permission->detail, QStringLiteral("/proc"));
    QVERIFY(permission->critical);
    QVERIFY(!result.canRun);
}

void tst_SystemEnvironment::gameFilesRow_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("files"); // a trailing "/" makes a folder
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("detail");
    QTest::newRow("complete") << true
                              << QStringList{"PowerKestrafen.exe", "UnityPlayer.dll", "PowerKestrafen_Data/"}
                              << "pass" << "文件完整" << "主程序、UnityPlayer 和数据目录均存在";
    QTest::newRow("player library missing") << true << QStringList{"PowerKestrafen.exe", "PowerKestrafen_Data/"}
                                            << "fail" << "文件缺失" << "请重新下载或更新Kestrafen";
    // Without the trailing slash the name becomes a plain file. Being present is not enough; it
    // has to be a folder.
    QTest::newRow("data folder is a file")
        << true << QStringList{"PowerKestrafen.exe", "UnityPlayer.dll", "PowerKestrafen_Data"} << "fail" << "文件缺失"
        << "请重新下载或更新Kestrafen";
    QTest::newRow("not installed") << false << QStringList{} << "info" << "尚未安装" << "下载安装完成后会自动重新检测";
}

void tst_SystemEnvironment::gameFilesRow()
{
    QFETCH(bool, installed);
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    // A new folder for each row, so files of the row before cannot fill a gap.
    QTemporaryDir game;
    for (const QString &file : files) {
        if (file.endsWith('/'))
            QVERIFY(QDir().mkpath(game.filePath(file)));
        else
            QVERIFY(writeFile(game.filePath(file)));
    }
    const SystemEnvironmentResult result = check(game.path(), installed);
    const EnvironmentItem *files_ = row(result, "game_files");
    QVERIFY(files_);
    QCOMPARE(files_->status, status);
    QTEST(files_->value, "value");
    QTEST(files_->detail, "detail");
    // Critical follows the installed state, not the status: a game not yet installed is no
    // obstacle, while an installed one is critical even when complete.
    QCOMPARE(files_->critical, installed);
    // The opposite is not claimed, as another row may fail on the test machine.
    if (status == "fail")
        QVERIFY(!result.canRun);
}

void tst_SystemEnvironment::verdict_data()
{
    QTest::addColumn<QList<EnvironmentItem>>("items");
    QTest::addColumn<bool>("canRun");
    QTest::addColumn<QString>("status");
    // An info row counts neither as a problem nor as advice.
    QTest::newRow("all pass, game not installed")
        << QList<EnvironmentItem>{item("pass", true), item("pass"), item("info")} << true << "已满足Kestrafen运行要求";
    // Warnings and unknowns are added up: 2 + 1 gives the 3 in the text.
    QTest::newRow("two warnings and an unknown")
        << QList<EnvironmentItem>{item("warning"), item("pass", true), item("warning"), item("unknown")} << true
        << "基本满足运行要求，3 项建议优化";
    QTest::newRow("critical failure") << QList<EnvironmentItem>{item("fail", true), item("warning")} << false
                                      << "发现 1 项运行环境问题";
    // The count and the verdict are separate: both failures are reported, yet canRun stays true
    // because neither is critical.
    QTest::newRow("failures that are not critical")
        << QList<EnvironmentItem>{item("fail"), item("fail"), item("pass", true)} << true << "发现 2 项运行环境问题";
    QTest::newRow("no rows") << QList<EnvironmentItem>{} << true << "已满足Kestrafen运行要求";
}

void tst_SystemEnvironment::verdict()
{
    QFETCH(QList<EnvironmentItem>, items);
    SystemEnvironmentResult result;
    result.items = items;
    // Starts from false so that the rows expecting true prove that the summary sets it.
    result.canRun = false;
    summarizeEnvironmentItems(result);
    QTEST(result.canRun, "canRun");
    QTEST(result.status, "status");
}

QTEST_GUILESS_MAIN(tst_SystemEnvironment)
#include "tst_systemenvironment.moc"
