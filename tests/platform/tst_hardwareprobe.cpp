/*
 * Checks how hardware facts are read on Linux, using text and folder trees the tests write
 * themselves instead of the machine's own. The two parsers for processor and memory text are fed
 * bytes directly, row by row. The probe object is given roots inside a temporary folder that is
 * renewed before every test, so a test must write its files there before it asks the probe. One
 * test uses the real system and therefore checks only what holds on any machine. The last one
 * swaps the process-wide probe for a fake and puts it back.
 */
#include "platform/fakehardwareprobe.h"
#include "platform/graphicsinterfaces.h"
#include "platform/hardwareprobe.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    // A failed QVERIFY returns from this helper only. The test is marked as failed, but the caller
    // carries on with the file missing.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes reach the disk when f is destroyed at the end of the function, so the probe can
    // read them as soon as the helper returns.
    f.write(data);
}

// One /sys/class/drm/cardN entry with its device folder.
void addCard(const QString &sys, const QString &card, const QByteArray &vendor, const QByteArray &device,
             const QByteArray &uevent, const QString &renderNode = {})
{
    const QString dev = sys + "/class/drm/" + card + "/device";
    // An empty id leaves the file out altogether, which is how a card without a PCI identity is
    // made. The added newline imitates how sysfs ends its values.
    if (!vendor.isEmpty())
        writeFile(dev + "/vendor", vendor + "\n");
    if (!device.isEmpty())
        writeFile(dev + "/device", device + "\n");
    // Written even when empty, because this also creates the device folder that later steps may
    // put entries into.
    writeFile(dev + "/uevent", uevent);
    if (!renderNode.isEmpty())
        QVERIFY(QDir().mkpath(dev + "/drm/" + renderNode));
}

// Vendors start at the first column, devices after one tab, subsystems after two. The subsystem
// line stands between two NVIDIA devices, so a reader has to step over it and still count 1fff
// under 10de. AMD has 73bf but not 73df, and 8086 is absent, which forces the fallback names.
const QByteArray PciIds =
    "# comment line\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "10de  NVIDIA Corporation\n"
    "\t1c82  GP107 [GeForce GTX 1050 Ti]\n"
    "\t\t1043 8613  PH-GTX1050TI-4G\n"
    "\t1fff  Plain Device Name\n"
    "1234  Technical Corp.\n"
    "\t1111  QEMU Virtual Video Controller\n";

} // namespace

class HardwareProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void processorNameFromCpuInfo_data();
    void processorNameFromCpuInfo();
    void memoryFromMemInfo_data();
    void memoryFromMemInfo();
    void probeReadsInjectedProcTree();
    void graphicsAdaptersFromDrm();
    void graphicsDeviceNeedsAnOpenableRenderNode();
    void systemProbeAnswersSanely();
    void fakeProbeIsInstalledProcessWide();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Gives paths only and creates nothing: a root that the test does not fill is simply missing
    // for the probe.
    LinuxHardwareRoots roots() const
    {
        LinuxHardwareRoots r;
        r.proc = m_dir->filePath("proc");
        r.sys = m_dir->filePath("sys");
        r.dev = m_dir->filePath("dev");
        r.pciIds = m_dir->filePath("pci.ids");
        return r;
    }
};

void HardwareProbeTest::init()
{
    // Replacing the pointer deletes the previous folder with its contents, so no card or proc file
    // leaks from one test or data row into the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void HardwareProbeTest::processorNameFromCpuInfo_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("name");
    // The "model" line comes before "model name", so matching a key by its beginning would wrongly
    // give 165.
    QTest::newRow("x86") << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 165\n"
                                       "model name\t: Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz\nflags\t\t: fpu\n")
                         << "Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz";
    QTest::newRow("blanks are tidied") << QByteArray("model name\t:   AMD Ryzen 5   3600 6-Core Processor  \n")
                                       << "AMD Ryzen 5 3600 6-Core Processor";
    // The capitalised key holds a name here, unlike the lower-case "processor" that holds an
    // index, and it is preferred to Hardware.
    QTest::newRow("older arm") << QByteArray("Processor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n")
                               << "ARMv7 Processor rev 4 (v7l)";
    QTest::newRow("arm64 names only the board") << QByteArray("processor\t: 0\nBogoMIPS\t: 108.00\nHardware\t: Board X\n")
                                                << "Board X";
    // The key decides, not the position: Hardware comes first in the text and still loses.
    QTest::newRow("model name wins over later keys")
        << QByteArray("Hardware\t: Board\nmodel name\t: Real CPU\n") << "Real CPU";
    // An empty value counts as no name, and the index 0 is not taken in its place.
    QTest::newRow("no name") << QByteArray("processor\t: 0\nmodel name\t:\n") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void HardwareProbeTest::processorNameFromCpuInfo()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, name);
    QCOMPARE(LinuxHardwareProbe::processorNameFromCpuInfo(cpuinfo), name);
}

void HardwareProbeTest::memoryFromMemInfo_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<bool>("known");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("available");
    // Values in kB become bytes: 8388608 * 1024 is 8 GiB, or 8 << 30. MemAvailable is used as it
    // stands, although MemFree is there too.
    QTest::newRow("current kernel") << QByteArray("MemTotal:       16318040 kB\nMemFree:         1000000 kB\n"
                                                  "MemAvailable:    8388608 kB\nBuffers:  1 kB\n")
                                    << true << quint64(16318040) * 1024 << (quint64(8) << 30);
    // Without MemAvailable the sum of free, buffers and cached is expected: 1000 + 24 + 1000 =
    // 2024 kB.
    QTest::newRow("old kernel estimates available")
        << QByteArray("MemTotal: 4096 kB\nMemFree: 1000 kB\nBuffers: 24 kB\nCached: 1000 kB\n")
        << true << quint64(4096) * 1024 << quint64(2024) * 1024;
    // A missing total makes the whole result unknown, even though MemFree is given. The zeros only
    // fill the columns and are never compared.
    QTest::newRow("no total") << QByteArray("MemFree: 10 kB\n") << false << quint64(0) << quint64(0);
    QTest::newRow("unreadable") << QByteArray() << false << quint64(0) << quint64(0);
}

void HardwareProbeTest::memoryFromMemInfo()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(bool, known);
    QFETCH(quint64, total);
    QFETCH(quint64, available);
    const std::optional<MemoryStatus> m = LinuxHardwareProbe::memoryFromMemInfo(meminfo);
    QCOMPARE(m.has_value(), known);
    // An empty optional must not be dereferenced, so the numbers are compared only in rows that
    // expect a result.
    if (known) {
        QCOMPARE(m->totalBytes, total);
        QCOMPARE(m->availableBytes, available);
    }
}

void HardwareProbeTest::probeReadsInjectedProcTree()
{
    writeFile(m_dir->filePath("proc/cpuinfo"), "model name\t: Fixture CPU\n");
    writeFile(m_dir->filePath("proc/meminfo"), "MemTotal: 8388608 kB\nMemAvailable: 2097152 kB\n");
    const LinuxHardwareProbe probe(roots());
    QCOMPARE(probe.processorName(), QStringLiteral("Fixture CPU"));
    QCOMPARE(probe.memoryStatus()->totalBytes, quint64(8) << 30);
    QCOMPARE(probe.memoryStatus()->availableBytes, quint64(2) << 30);

    // All roots point to a folder that was never made. Each answer must then be empty or unknown,
    // not a failure.
    const LinuxHardwareProbe empty(LinuxHardwareRoots { m_dir->filePath("none"), m_dir->filePath("none"),
                                                        m_dir->filePath("none"), m_dir->filePath("none") });
    QVERIFY(empty.processorName().isEmpty());
    QVERIFY(!empty.memoryStatus().has_value());
    QVERIFY(empty.graphicsAdapters().isEmpty());
}

void HardwareProbeTest::graphicsAdaptersFromDrm()
{
    const QString sys = m_dir->filePath("sys");
    writeFile(m_dir->filePath("pci.ids"), PciIds);
    addCard(sys, "card0", "0x10de", "0x1c82", "DRIVER=nvidia\nPCI_ID=10DE:1C82\n", "renderD128");
    addCard(sys, "card1", "0x1002", "0x73df", "DRIVER=amdgpu\n", "renderD129");
    writeFile(sys + "/class/drm/card1/device/mem_info_vram_total", "8589934592\n");
    addCard(sys, "card2", "", "", "DRIVER=simpledrm\n");
    // Added before card3 and card4, and with an empty uevent, so neither the order of creation nor
    // that file can supply the expected position and driver.
    addCard(sys, "card10", "0x1234", "0x1111", "");
    addCard(sys, "card3", "0x8086", "0x9bc5", "DRIVER=i915\n");
    addCard(sys, "card4", "0x10de", "0x1fff", "DRIVER=nouveau\n");
    // Neither connectors, render nodes nor the version file are adapters.
    QVERIFY(QDir().mkpath(sys + "/class/drm/card0-HDMI-A-1"));
    QVERIFY(QDir().mkpath(sys + "/class/drm/renderD128"));
    writeFile(sys + "/class/drm/version", "drm 1.1.0\n");
    // Driver known only through the driver link.
    QVERIFY(QDir().mkpath(m_dir->filePath("drivers/virtio_gpu")));
    // The link goes into the device folder that addCard made, so it has to come after that call.
    // The driver's name is the last part of the link's target.
    QVERIFY(QFile::link(m_dir->filePath("drivers/virtio_gpu"), sys + "/class/drm/card10/device/driver"));

    const QList<GraphicsAdapter> adapters = LinuxHardwareProbe(roots()).graphicsAdapters();
    QCOMPARE(adapters.size(), 6);

    // The name joins a short vendor name with the text in brackets: "GP107 [GeForce GTX 1050 Ti]"
    // loses its chip name.
    QCOMPARE(adapters[0].name, QStringLiteral("NVIDIA GeForce GTX 1050 Ti"));
    QCOMPARE(adapters[0].vendorId, 0x10deu);
    QCOMPARE(adapters[0].deviceId, 0x1c82u);
    QCOMPARE(adapters[0].driver, QStringLiteral("nvidia"));
    // No mem_info_vram_total was written for this card, and an unknown size is reported as 0.
    QCOMPARE(adapters[0].dedicatedVideoMemory, quint64(0));
    QCOMPARE(adapters[0].renderNode, m_dir->filePath("dev/dri/renderD128"));
    QVERIFY(!adapters[0].software);

    QCOMPARE(adapters[1].name, QStringLiteral("AMD GPU 1002:73df"));  // not in the id list
    QCOMPARE(adapters[1].dedicatedVideoMemory, quint64(8) << 30);

    QCOMPARE(adapters[2].name, QStringLiteral("simpledrm"));  // not on PCI
    QVERIFY(adapters[2].software);
    QVERIFY(adapters[2].renderNode.isEmpty());

    // The id list has no entry for 8086, so "Intel" has to come from the probe itself, followed by
    // both ids in hex.
    QCOMPARE(adapters[3].name, QStringLiteral("Intel GPU 8086:9bc5"));
    QCOMPARE(adapters[4].name, QStringLiteral("NVIDIA Plain Device Name"));  // no bracketed model

    // card10 sorts after card4, by number.
    QCOMPARE(adapters[5].driver, QStringLiteral("virtio_gpu"));
    // Here the device name stands alone: "Technical Corp." from the list is not put in front.
    QCOMPARE(adapters[5].name, QStringLiteral("QEMU Virtual Video Controller"));
}

void HardwareProbeTest::graphicsDeviceNeedsAnOpenableRenderNode()
{
    const LinuxHardwareProbe probe(roots());
    GraphicsAdapter a;
    a.renderNode = m_dir->filePath("dev/dri/renderD128");
    // The path is set but nothing exists there yet, so the adapter's data alone is not enough.
    QVERIFY(!probe.createGraphicsDevice(a).created);
    // An empty ordinary file will do, since the node only has to open.
    writeFile(a.renderNode, QByteArray());
    const GraphicsDeviceCheck check = probe.createGraphicsDevice(a);
    QVERIFY(check.created);
    // An open render node says nothing of a Direct3D level: it stays unknown.
    QCOMPARE(check.featureLevel, 0);
    // No driver answers for a node that is no device.
    QVERIFY(check.interfaces.isEmpty());
    a.vendorId = 0x1002;
    a.deviceId = 0x73ff;
    setGraphicsLoaderNamesForTesting({QStringLiteral("libtarsenn-no-vulkan.so.1"), QStringLiteral("libtarsenn-no-egl.so.1")});
    const GraphicsDeviceCheck withoutLoaders = probe.createGraphicsDevice(a);
    // Reset before the checks, because a failing QVERIFY leaves the test at once and the
    // substitute names would stay set for later tests.
    setGraphicsLoaderNamesForTesting({});
    QVERIFY(withoutLoaders.created);
    QCOMPARE(withoutLoaders.featureLevel, 0);
    QVERIFY(withoutLoaders.interfaces.isEmpty());
    // The same node opened a moment ago, so the software flag alone causes the refusal.
    a.software = true;
    QVERIFY(!probe.createGraphicsDevice(a).created);
    QVERIFY(!probe.createGraphicsDevice(GraphicsAdapter {}).created);
}

void HardwareProbeTest::systemProbeAnswersSanely()
{
    const LinuxHardwareProbe probe;
    QVERIFY(probe.logicalProcessors() >= 1);
    QVERIFY(!probe.processorArchitecture().isEmpty());
    // WordSize is that of the build. Names such as x86_64 and arm64 both contain the digits.
    if (QSysInfo::WordSize == 64)
        QVERIFY(probe.processorArchitecture().contains("64"));
    QVERIFY(probe.memoryStatus().has_value());
    QVERIFY(probe.memoryStatus()->totalBytes > 0);
    QCOMPARE(probe.machineUniqueId(), QSysInfo::machineUniqueId());
    // A machine without graphics adapters passes, as the loop then has nothing to check.
    for (const GraphicsAdapter &a : probe.graphicsAdapters())
        QVERIFY(!a.name.isEmpty());
}

void HardwareProbeTest::fakeProbeIsInstalledProcessWide()
{
    FakeHardwareProbe fake;
    fake.processor = QStringLiteral("Scripted CPU");
    // An empty optional, not a zero size, is what stands for unknown memory.
    fake.memory.reset();
    HardwareProbe::setInstance(&fake);
    QCOMPARE(HardwareProbe::instance().processorName(), QStringLiteral("Scripted CPU"));
    QVERIFY(!HardwareProbe::instance().memoryStatus().has_value());
    HardwareProbe::setInstance(nullptr);
    // Passing null brings back the built-in probe. The cast gives null for any other type, so this
    // fails if the fake is still installed.
    QVERIFY(dynamic_cast<LinuxHardwareProbe *>(&HardwareProbe::instance()));
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(HardwareProbeTest)
#include "tst_hardwareprobe.moc"
