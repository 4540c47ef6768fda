/*
 * Collects processor, memory, graphics and system facts on Linux, partly by parsing small text
 * files below configurable proc and sys roots and partly by asking QSysInfo and QThread. Callers
 * get a probe from instance(), which prefers an installed one over the system's. The adapter
 * listing gathers ids, driver and render node of a card first and derives the readable name last,
 * because the name falls back on those fields. createGraphicsDevice() then works from such an
 * adapter record alone. Reads that fail turn into empty strings, zeros or an empty optional, not
 * into errors.
 */
#include "platform/hardwareprobe.h"

#include "platform/graphicsinterfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Being atomic makes the swap itself free of data races but does not keep the probe alive: whoever
// installs one must put nullptr back before destroying it.
std::atomic<HardwareProbe *> installedProbe { nullptr };

// Files under /proc and /sys report no size; read them up to a cap.
QByteArray readSmallFile(const QString &path, qint64 cap = 1024 * 1024)
{
    QFile file(path);
    // A failed open gives the same empty array as an empty file, so callers cannot tell the two
    // apart. Content beyond cap is cut off without notice.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(cap);
}

QString readTrimmed(const QString &path)
{
    return QString::fromUtf8(readSmallFile(path, 64 * 1024)).trimmed();
}

quint32 readHexId(const QString &path)
{
    // "0x10de" loses its prefix and "10de" parses to 4318. A missing file or text that is not hex
    // ends as 0, which readableAdapterName() takes to mean that there are no PCI ids.
    QString text = readTrimmed(path);
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? value : 0;
}

struct PciNames
{
    QString vendor;
    QString device;
};

// Looks the ids up in a pci.ids list: "vvvv  Vendor" lines, each followed by
// "\tdddd  Device" lines.
PciNames lookUpPciNames(const QString &listPath, quint32 vendorId, quint32 deviceId)
{
    PciNames names;
    QFile file(listPath);
    if (listPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return names;
    // The list writes ids with four hex digits, so an id of 0x2 has to become "0002" to match.
    const QByteArray vendorKey = QByteArray::number(vendorId, 16).rightJustified(4, '0');
    const QByteArray deviceKey = QByteArray::number(deviceId, 16).rightJustified(4, '0');
    bool inVendor = false;
    qint64 seen = 0;
    // Bounds the work on a wrong or endless file; the test sits before each line, so the last line
    // may run a little past it.
    constexpr qint64 Cap = 32 * 1024 * 1024;
    while (!file.atEnd() && seen < Cap) {
        const QByteArray line = file.readLine(4096);
        seen += line.size();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Two tabs mark subsystem lines below a device. This test has to come before the one-tab
        // test, which would match them too and could take a subsystem for a device.
        if (line.startsWith("\t\t"))
            continue;
        if (line.startsWith('\t')) {
            // In "\t1c82  GP107" the id is in bytes 1 to 4 and the name follows from byte 5;
            // trimming removes the blanks and the line end.
            if (inVendor && line.mid(1, 4).toLower() == deviceKey && line.size() > 6) {
                names.device = QString::fromUtf8(line.mid(5)).trimmed();
                return names;
            }
            continue;
        }
        if (inVendor)
            return names;  // the vendor's block ended without the device
        // The blank at byte 4 makes sure that a whole four-character id matched and not the start
        // of a longer word.
        if (line.left(4).toLower() == vendorKey && line.size() > 6 && (line.at(4) == ' ' || line.at(4) == '\t')) {
            inVendor = true;
            names.vendor = QString::fromUtf8(line.mid(5)).trimmed();
        }
    }
    return names;
}

QString shortVendorName(quint32 vendorId)
{
    switch (vendorId) {
    case 0x10de: return QStringLiteral("NVIDIA");
    case 0x1002: case 0x1022: return QStringLiteral("AMD");
    case 0x8086: return QStringLiteral("Intel");
    case 0x1af4: return QStringLiteral("Virtio");
    case 0x15ad: return QStringLiteral("VMware");
    case 0x1234: return QStringLiteral("QEMU");
    case 0x1414: return QStringLiteral("Microsoft");
    case 0x5143: return QStringLiteral("Qualcomm");
    case 0x13b5: return QStringLiteral("ARM");
    case 0x1a03: return QStringLiteral("ASPEED");
    case 0x102b: return QStringLiteral("Matrox");
    default: return {};
    }
}

QString readableAdapterName(const GraphicsAdapter &a, const QString &pciIds, const QString &cardName)
{
    const QString ids = QStringLiteral("%1:%2")
                            .arg(a.vendorId, 4, 16, QLatin1Char('0'))
                            .arg(a.deviceId, 4, 16, QLatin1Char('0'));
    // Without PCI ids the list has nothing to look up, so the kernel driver's name stands in, or
    // the card's own, such as "card0".
    if (a.vendorId == 0)
        return a.driver.isEmpty() ? cardName : a.driver;
    const PciNames names = lookUpPciNames(pciIds, a.vendorId, a.deviceId);
    QString vendor = shortVendorName(a.vendorId);
    // The built-in short name wins over the list's vendor text, and it also works where no list
    // was found.
    if (vendor.isEmpty())
        vendor = names.vendor;
    if (!names.device.isEmpty()) {
        // "GP107 [GeForce GTX 1050 Ti]": the marketing name is in brackets.
        static const QRegularExpression bracket(QStringLiteral("\\[([^\\]]+)\\]"));
        const QRegularExpressionMatch m = bracket.match(names.device);
        const QString model = m.hasMatch() ? m.captured(1).trimmed() : names.device;
        // Keeps the vendor from appearing twice. With the vendor "NVIDIA" and the model "GeForce
        // GTX 1050 Ti" the result is "NVIDIA GeForce GTX 1050 Ti"; a model that begins with the
        // vendor stays as it is.
        if (vendor.isEmpty() || model.startsWith(vendor, Qt::CaseInsensitive))
            return model;
        return vendor + QLatin1Char(' ') + model;
    }
    // With no name at all, the ids still tell two adapters apart.
    if (vendor.isEmpty())
        return QStringLiteral("GPU %1").arg(ids);
    return QStringLiteral("%1 GPU %2").arg(vendor, ids);
}

bool isSoftwareDriver(const QString &driver)
{
    // The names are compared whole and with case. A driver that is not listed, or an empty one,
    // counts as hardware.
    static const QStringList software = {
        QStringLiteral("vgem"), QStringLiteral("vkms"), QStringLiteral("simpledrm"),
        QStringLiteral("ofdrm"), QStringLiteral("efidrm"), QStringLiteral("vesadrm"),
    };
    return software.contains(driver);
}

QString firstExisting(const QStringList &paths)
{
    for (const QString &p : paths) {
        if (QFileInfo(p).isFile())
            return p;
    }
    return {};
}

} // namespace

HardwareProbe &HardwareProbe::instance()
{
    if (HardwareProbe *probe = installedProbe.load())
        return *probe;
    // Built on the first call that finds no installed probe; the language makes this thread-safe.
    // A test that installs its own probe beforehand therefore does not set off the search for the
    // PCI list here.
    static LinuxHardwareProbe systemProbe;
    return systemProbe;
}

void HardwareProbe::setInstance(HardwareProbe *probe)
{
    installedProbe.store(probe);
}

LinuxHardwareProbe::LinuxHardwareProbe(LinuxHardwareRoots roots) : m_roots(std::move(roots))
{
    // Looked up once, so a list that appears later is not noticed. If none exists the path stays
    // empty and lookUpPciNames() returns no names.
    if (m_roots.pciIds.isEmpty())
        m_roots.pciIds = firstExisting({ QStringLiteral("/usr/share/misc/pci.ids"),
                                         QStringLiteral("/usr/share/hwdata/pci.ids"),
                                         QStringLiteral("/usr/share/pci.ids") });
}

QString LinuxHardwareProbe::processorNameFromCpuInfo(const QByteArray &cpuinfo)
{
    // x86 names the model in "model name"; other architectures use one of the
    // later keys. The first processor's entry is enough.
    static const char *const keys[] = { "model name", "Processor", "cpu model", "cpu", "Hardware" };
    const QList<QByteArray> lines = cpuinfo.split('\n');
    // The keys form the outer loop, so their order decides and not the order of the lines: a
    // "model name" far down wins over a "cpu" line at the top.
    for (const char *key : keys) {
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            // The whole key is compared after trimming the tabs before the colon, so "cpu" does
            // not match "cpu MHz".
            if (colon < 0 || line.left(colon).trimmed() != key)
                continue;
            const QString value = QString::fromUtf8(line.mid(colon + 1)).simplified();
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}

std::optional<MemoryStatus> LinuxHardwareProbe::memoryFromMemInfo(const QByteArray &meminfo)
{
    // Optionals keep a value that was not listed apart from a listed zero: a MemAvailable of 0 is
    // used as it is and not replaced by the estimate.
    std::optional<quint64> total, available, freeMem, buffers, cached;
    for (const QByteArray &line : meminfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        QByteArray rest = line.mid(colon + 1).trimmed();
        quint64 factor = 1;
        // "2048 kB" becomes 2048 * 1024 = 2097152 bytes; a number without the unit is taken as
        // bytes.
        if (rest.endsWith(" kB")) {
            rest.chop(3);
            factor = 1024;
        }
        bool ok = false;
        const quint64 value = rest.trimmed().toULongLong(&ok);
        if (!ok)
            continue;
        const quint64 bytes = value * factor;
        if (key == "MemTotal") total = bytes;
        else if (key == "MemAvailable") available = bytes;
        else if (key == "MemFree") freeMem = bytes;
        else if (key == "Buffers") buffers = bytes;
        else if (key == "Cached") cached = bytes;
    }
    if (!total || *total == 0)
        return std::nullopt;
    MemoryStatus status;
    status.totalBytes = *total;
    // Kernels before 3.14 have no MemAvailable; estimate it the old way.
    status.availableBytes = available ? *available : freeMem.value_or(0) + buffers.value_or(0) + cached.value_or(0);
    // The estimate is a sum of separate counters, so it is capped to keep available at or below
    // total.
    status.availableBytes = qMin(status.availableBytes, status.totalBytes);
    return status;
}

QString LinuxHardwareProbe::processorName() const
{
    return processorNameFromCpuInfo(readSmallFile(m_roots.proc + QStringLiteral("/cpuinfo"), 4 * 1024 * 1024));
}

QString LinuxHardwareProbe::processorArchitecture() const
{
    return QSysInfo::currentCpuArchitecture();
}

int LinuxHardwareProbe::logicalProcessors() const
{
    return qMax(1, QThread::idealThreadCount());
}

std::optional<MemoryStatus> LinuxHardwareProbe::memoryStatus() const
{
    return memoryFromMemInfo(readSmallFile(m_roots.proc + QStringLiteral("/meminfo")));
}

QList<GraphicsAdapter> LinuxHardwareProbe::graphicsAdapters() const
{
    QList<GraphicsAdapter> adapters;
    const QDir drm(m_roots.sys + QStringLiteral("/class/drm"));
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QStringList cards = drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The folder also lists connectors such as "card0-HDMI-A-1" and the render nodes; the anchored
    // pattern leaves just the cards.
    cards.removeIf([](const QString &n) { return !cardName.match(n).hasMatch(); });
    // Sorted by number, since text order would put card10 before card2.
    std::sort(cards.begin(), cards.end(), [](const QString &a, const QString &b) {
        return cardName.match(a).captured(1).toInt() < cardName.match(b).captured(1).toInt();
    });

    for (const QString &card : cards) {
        const QString device = drm.absoluteFilePath(card) + QStringLiteral("/device");
        GraphicsAdapter a;
        a.vendorId = readHexId(device + QStringLiteral("/vendor"));
        a.deviceId = readHexId(device + QStringLiteral("/device"));
        for (const QByteArray &line : readSmallFile(device + QStringLiteral("/uevent"), 64 * 1024).split('\n')) {
            if (line.startsWith("DRIVER="))
                a.driver = QString::fromUtf8(line.mid(7)).trimmed();
        }
        // When uevent names no driver, the last element of the driver link's target does.
        if (a.driver.isEmpty()) {
            const QString target = QFileInfo(device + QStringLiteral("/driver")).symLinkTarget();
            if (!target.isEmpty())
                a.driver = QFileInfo(target).fileName();
        }
        bool ok = false;
        const quint64 vram = readTrimmed(device + QStringLiteral("/mem_info_vram_total")).toULongLong(&ok);
        a.dedicatedVideoMemory = ok ? vram : 0;
        a.software = isSoftwareDriver(a.driver);
        const QStringList nodes = QDir(device + QStringLiteral("/drm"))
                                      .entryList({ QStringLiteral("renderD*") }, QDir::AllEntries | QDir::System, QDir::Name);
        // With the default root, "renderD128" becomes "/dev/dri/renderD128". A card without a
        // render node keeps an empty path, which createGraphicsDevice() answers with created =
        // false.
        if (!nodes.isEmpty())
            a.renderNode = m_roots.dev + QStringLiteral("/dri/") + nodes.first();
        a.name = readableAdapterName(a, m_roots.pciIds, card).trimmed();
        adapters.append(a);
    }
    return adapters;
}

GraphicsDeviceCheck LinuxHardwareProbe::createGraphicsDevice(const GraphicsAdapter &adapter) const
{
    GraphicsDeviceCheck check;
    if (adapter.software || adapter.renderNode.isEmpty())
        return check;
    // The open is the whole test: it shows that the node exists and that this user may read and
    // write it. O_CLOEXEC keeps the descriptor out of a child process started at the same moment.
    const int fd = ::open(QFile::encodeName(adapter.renderNode).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return check;
    ::close(fd);
    check.created = true;
    check.interfaces = graphicsInterfacesOf(adapter);
    return check;
}

QByteArray LinuxHardwareProbe::machineUniqueId() const
{
    return QSysInfo::machineUniqueId();
}

QString LinuxHardwareProbe::hostName() const
{
    return QSysInfo::machineHostName();
}

QString LinuxHardwareProbe::productName() const
{
    return QSysInfo::prettyProductName();
}
