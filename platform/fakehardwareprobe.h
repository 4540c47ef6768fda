/*
 * Answers each hardware question by returning a copy of a public field, so a test changes an
 * answer by assigning to the field. There is no locking, so set the fields before another thread
 * uses the probe.
 */
#pragma once

#include "platform/hardwareprobe.h"

// A probe that reports scripted values; every field may be set by a test.
class FakeHardwareProbe : public HardwareProbe
{
public:
    QString processor = QStringLiteral("Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz");
    QString architecture = QStringLiteral("x86_64");
    int processors = 12;
    // The ull suffix makes the shift 64 bits wide: 16ull << 30 is 17179869184, which a 32-bit int
    // could not hold. An empty optional scripts a failed reading.
    std::optional<MemoryStatus> memory = MemoryStatus { 16ull << 30, 8ull << 30 };
    // Empty by default, so a test that needs an adapter must add one.
    QList<GraphicsAdapter> adapters;
    // Answer of createGraphicsDevice for every adapter.
    GraphicsDeviceCheck device { true, GraphicsFeatureLevel::Level11_0, {} };
    QByteArray machineId = "0123456789abcdef0123456789abcdef";
    QString host = QStringLiteral("test-host");
    QString product = QStringLiteral("Debian GNU/Linux 13 (trixie)");

    QString processorName() const override { return processor; }
    QString processorArchitecture() const override { return architecture; }
    int logicalProcessors() const override { return processors; }
    std::optional<MemoryStatus> memoryStatus() const override { return memory; }
    QList<GraphicsAdapter> graphicsAdapters() const override { return adapters; }
    GraphicsDeviceCheck createGraphicsDevice(const GraphicsAdapter &) const override { return device; }
    QByteArray machineUniqueId() const override { return machineId; }
    QString hostName() const override { return host; }
    QString productName() const override { return product; }
};
