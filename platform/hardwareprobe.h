#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Facts about this computer for the system check and the device identity:
// processor, memory, graphics adapters and the machine's own names. Methods
// are const and may run on any thread.

struct MemoryStatus
{
    quint64 totalBytes = 0;
    quint64 availableBytes = 0;
};

struct GraphicsAdapter
{
    QString name;                  // readable, trimmed
    quint32 vendorId = 0;          // PCI ids; 0 when the device is not on PCI
    quint32 deviceId = 0;
    QString driver;                // kernel driver, for example "amdgpu"
    quint64 dedicatedVideoMemory = 0; // bytes; 0 when unknown or shared
    bool software = false;         // a framebuffer or virtual device, not a GPU
    QString renderNode;            // device file used to open the adapter
};

// Codes of the graphics feature levels the system check names.
namespace GraphicsFeatureLevel {
inline constexpr int Level10_0 = 0xa000;
inline constexpr int Level10_1 = 0xa100;
inline constexpr int Level11_0 = 0xb000;
inline constexpr int Level11_1 = 0xb100;
inline constexpr int Level12_0 = 0xc000;
inline constexpr int Level12_1 = 0xc100;
}

struct GraphicsDeviceCheck
{
    bool created = false;
    int featureLevel = 0;          // a GraphicsFeatureLevel code; 0 when not known
    QStringList interfaces;        // graphics interfaces the drivers offer, e.g. "Vulkan 1.3"
};

class HardwareProbe
{
public:
    virtual ~HardwareProbe() = default;

    // Readable processor model, trimmed; empty when the system names none.
    virtual QString processorName() const = 0;
    // Architecture name; a 64-bit system's name contains "64".
    virtual QString processorArchitecture() const = 0;
    // Processors the program can use, at least 1.
    virtual int logicalProcessors() const = 0;
    // Nothing when the system does not report its memory.
    virtual std::optional<MemoryStatus> memoryStatus() const = 0;
    // Every display adapter, software ones included (marked), in system order.
    virtual QList<GraphicsAdapter> graphicsAdapters() const = 0;
    // Opens a rendering device on the adapter and closes it again at once.
    virtual GraphicsDeviceCheck createGraphicsDevice(const GraphicsAdapter &adapter) const = 0;
    // The operating system's machine identifier; empty when it has none.
    virtual QByteArray machineUniqueId() const = 0;
    virtual QString hostName() const = 0;
    // Readable operating-system name and version.
    virtual QString productName() const = 0;

    // The process-wide probe: the installed one, else the system's.
    static HardwareProbe &instance();
    // Installs probe (not owned) for the whole process; nullptr restores the
    // system's. For tests; install before any worker starts.
    static void setInstance(HardwareProbe *probe);
};

// Where the Linux probe reads; replaceable so tests can use fixture trees.
struct LinuxHardwareRoots
{
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
    // The PCI id list that names adapters; empty: the first of the usual
    // system places that exists.
    QString pciIds;
};

// Reads /proc/cpuinfo, /proc/meminfo and /sys/class/drm. A hardware adapter
// counts as a usable rendering device when its render node opens for reading
// and writing. Linux knows no Direct3D feature level, so the level stays
// unknown; the graphics interfaces that its drivers offer (Vulkan, OpenGL
// through EGL) are reported instead.
class LinuxHardwareProbe : public HardwareProbe
{
public:
    explicit LinuxHardwareProbe(LinuxHardwareRoots roots = {});

    QString processorName() const override;
    QString processorArchitecture() const override;
    int logicalProcessors() const override;
    std::optional<MemoryStatus> memoryStatus() const override;
    QList<GraphicsAdapter> graphicsAdapters() const override;
    GraphicsDeviceCheck createGraphicsDevice(const GraphicsAdapter &adapter) const override;
    QByteArray machineUniqueId() const override;
    QString hostName() const override;
    QString productName() const override;

    // Parsers, public for tests and the registry stand-in.
    static QString processorNameFromCpuInfo(const QByteArray &cpuinfo);
    static std::optional<MemoryStatus> memoryFromMemInfo(const QByteArray &meminfo);

private:
    LinuxHardwareRoots m_roots;
};
