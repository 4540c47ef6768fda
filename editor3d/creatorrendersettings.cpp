/*
 * Derives a recommended quality tier from the graphics device a window really uses, and keeps the
 * user's own quality preference in the settings file. One probe object per window schedules a
 * render job that reads the device, rates it and queues the resulting map to the application's
 * thread. Settings items in that window share the probe and copy its latest map. A shared state
 * block, with an alive flag and a generation number, outlives the probe and lets late jobs and
 * queued results recognise that they are stale. The preference takes a separate path and does not
 * influence the recommendation.
 */
#include "creatorrendersettings.h"

#include "platform/settingsfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRunnable>
#include <QtCore/QThread>
#include <QtGui/rhi/qrhi.h>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <algorithm>
#include <functional>

namespace {

// Serves as the lookup key too: attachToWindow() finds an existing probe by this object name.
const QString kProbeName = QStringLiteral("__creatorWindowRenderProbe");
const QString kSettingKey = QStringLiteral("Creator/renderQuality");
const QString kUnprobedReason = QStringLiteral("尚未取得当前渲染设备能力，自动使用低画质。");
const QString kSoftwareSceneGraphReason = QStringLiteral("当前 Qt 软件场景图后端不支持 3D 编辑器；降低画质无法启用 3D 渲染。");

// Adapts a callable to the runnable that scheduleRenderJob() takes. Clearing the callable after
// the run releases its captures at once and makes a second run do nothing.
class OneShotRenderJob : public QRunnable
{
public:
    explicit OneShotRenderJob(std::function<void()> job) : m_job(std::move(job)) { }
    void run() override
    {
        if (m_job)
            m_job();
        m_job = nullptr;
    }

private:
    std::function<void()> m_job;
};

// Has to run on the thread that owns the window's QRhi. Each early return hands back what is known
// so far, with the device not marked available.
RenderDeviceInfo probeWindowDevice(QQuickWindow *window)
{
    RenderDeviceInfo info;
    if (!window)
        return info;
    // Tested before the QRhi, because the software scene graph has none and would otherwise look
    // like a window not yet probed.
    if (QSGRendererInterface *ri = window->rendererInterface();
        ri && ri->graphicsApi() == QSGRendererInterface::Software) {
        info.softwareSceneGraph = true;
        return info;
    }
    QRhi *rhi = window->rhi();
    // A QRhi may be used only on its own thread, and a lost device can't give useful answers.
    if (!rhi || rhi->thread() != QThread::currentThread() || rhi->isDeviceLost())
        return info;
    info.backend = QString::fromLatin1(rhi->backendName());
    // The Null backend renders nothing, so it does not count as available. The name stored above
    // is then not shown, since evaluate() uses it only for available devices.
    if (rhi->backend() == QRhi::Null)
        return info;
    info.available = true;
    const QRhiDriverInfo driver = rhi->driverInfo();
    info.adapterName = QString::fromUtf8(driver.deviceName);
    // These codes are the ones evaluate() branches on. Only integrated, discrete and external
    // devices count as confirmed hardware.
    switch (driver.deviceType) {
    case QRhiDriverInfo::IntegratedDevice: info.deviceType = 1; info.hardwareConfirmed = true; break;
    case QRhiDriverInfo::DiscreteDevice: info.deviceType = 2; info.hardwareConfirmed = true; break;
    case QRhiDriverInfo::ExternalDevice: info.deviceType = 3; info.hardwareConfirmed = true; break;
    case QRhiDriverInfo::VirtualDevice: info.deviceType = 4; break;
    case QRhiDriverInfo::CpuDevice: info.deviceType = 5; info.softwareRenderer = true; break;
    default: info.deviceType = 0; break;
    }
    info.multisampleSupported = rhi->isFeatureSupported(QRhi::MultisampleRenderBuffer);
    info.sampleCounts = info.multisampleSupported ? rhi->supportedSampleCounts() : QList<int>{ 1 };
    // The adapter memory query exists only behind Direct3D 11, which this
    // platform does not have; without it the memory stays unknown.
    return info;
}

// Carries a result from the render thread to the application's thread. The call is queued on the
// application object rather than the probe, because the probe may be destroyed before it runs.
void postSnapshot(const QPointer<CreatorWindowRenderProbe> &probe, const std::shared_ptr<WindowProbeState> &state,
                  quint64 generation, const QVariantMap &map, quint64 count,
                  const std::function<void(CreatorWindowRenderProbe *, const QVariantMap &, quint64)> &deliver)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [probe, state, generation, map, count, deliver] {
        // Checked on arrival, not on sending. If a result was queued under generation 3 and the
        // scene graph was then invalidated, the state says 4 and the old result is dropped.
        if (!probe || !state->alive.load() || state->generation.load() != generation)
            return;
        deliver(probe.data(), map, count);
    }, Qt::QueuedConnection);
}

} // namespace

namespace CreatorRenderCapabilities {

// Returns an ascending list without duplicates that always contains 1. For example, {8, 4, 4, 3,
// 0} gives {1, 4, 8}.
QList<int> sanitizeSampleCounts(const QList<int> &reported)
{
    QList<int> counts{ 1 };
    for (int value : reported) {
        // A power of two has a single bit set, so 4 & 3 is 0 and passes, while 6 & 5 is 4 and is
        // skipped.
        if (value < 2 || value > 64 || (value & (value - 1)) != 0 || counts.contains(value))
            continue;
        counts.append(value);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

QVariantMap evaluate(const RenderDeviceInfo &info)
{
    // The list is never empty and is sorted, so counts.last() below is the highest usable sample
    // count.
    const QList<int> counts = (info.available && info.multisampleSupported)
        ? sanitizeSampleCounts(info.sampleCounts) : QList<int>{ 1 };
    // These values stand unless the device is available, so an unusable or unprobed window gets
    // the low tier.
    QString tier = QStringLiteral("low");
    QString reason = kUnprobedReason;
    if (info.softwareSceneGraph)
        reason = kSoftwareSceneGraphReason;

    // Rates by dedicated memory; the flag changes only the wording. With 4× support, 8192 MB gives
    // high; without it, the same 8192 MB falls through to balanced. 1024 MB gives low. A negative
    // value means unknown and gives balanced.
    const auto memoryRule = [&](bool discrete) {
        const qint64 m = info.dedicatedMemoryMB;
        if (m >= 4096 && counts.contains(4)) {
            tier = QStringLiteral("high");
            reason = discrete
                ? QStringLiteral("当前独立显卡具备至少 4 GiB 专用显存并支持 4× MSAA，建议高画质；此建议并非性能跑分。")
                : QStringLiteral("当前渲染设备已通过硬件校验，专用显存至少 4 GiB 且支持 4× MSAA，建议高画质；此建议并非性能跑分。");
        } else if (m < 0 || m >= 2048) {
            tier = QStringLiteral("balanced");
            reason = discrete
                ? QStringLiteral("依据当前显卡显存与抗锯齿能力，自动使用均衡画质。")
                : QStringLiteral("已确认当前窗口使用硬件渲染，依据显存与抗锯齿能力保守使用均衡画质。");
        } else {
            tier = QStringLiteral("low");
            reason = discrete
                ? QStringLiteral("当前独立显卡专用显存不足 2 GiB，保守使用低画质。")
                : QStringLiteral("当前硬件渲染设备专用显存不足 2 GiB，保守使用低画质。");
        }
    };

    if (info.available) {
        // The device type decides first, and the confirmed flag matters only for types not named
        // here. Integrated devices get balanced whatever their memory figure.
        if (info.softwareRenderer || info.deviceType == 5) {
            tier = QStringLiteral("low");
            reason = QStringLiteral("当前窗口使用软件渲染，自动使用低画质。");
        } else if (info.deviceType == 4) {
            tier = QStringLiteral("low");
            reason = QStringLiteral("当前窗口使用虚拟图形设备，保守使用低画质。");
        } else if (info.deviceType == 1) {
            tier = QStringLiteral("balanced");
            reason = QStringLiteral("当前窗口使用集成显卡，自动使用均衡画质。");
        } else if (info.deviceType == 2 || info.deviceType == 3) {
            memoryRule(true);
        } else if (info.hardwareConfirmed) {
            memoryRule(false);
        } else {
            tier = QStringLiteral("low");
            reason = QStringLiteral("当前渲染设备类型不明，保守使用低画质。");
        }
    }

    QVariantList countList;
    for (int c : counts)
        countList.append(c);
    QVariantMap map;
    map.insert(QStringLiteral("available"), info.available);
    map.insert(QStringLiteral("recommendedTier"), tier);
    map.insert(QStringLiteral("backend"), info.available ? info.backend
               : (info.softwareSceneGraph ? QStringLiteral("Software") : QStringLiteral("unknown")));
    map.insert(QStringLiteral("adapterName"), info.available ? info.adapterName : QString());
    map.insert(QStringLiteral("reason"), reason);
    map.insert(QStringLiteral("supportsMsaa"), counts.last() > 1);
    map.insert(QStringLiteral("maxMsaaSamples"), counts.last());
    map.insert(QStringLiteral("supportedSampleCounts"), countList);
    // The key is left out when the size is unknown, so readers never see a negative amount.
    if (info.available && info.dedicatedMemoryMB >= 0)
        map.insert(QStringLiteral("dedicatedMemoryMB"), info.dedicatedMemoryMB);
    return map;
}

// Sends a default info through the same rules, so the placeholder map is built like a real one.
QVariantMap unprobed()
{
    return evaluate(RenderDeviceInfo());
}

// Anything unrecognised, an empty string included, becomes "auto": " High " gives "high", "ultra"
// gives "auto".
QString normalizeQualityPreference(const QString &value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("low") || v == QLatin1String("balanced") || v == QLatin1String("high"))
        return v;
    return QStringLiteral("auto");
}

} // namespace CreatorRenderCapabilities

// Gives the free helpers below the probe's private members.
struct ProbeAccess
{
    // Stores the values before emitting, so an item that attaches later can read what it missed.
    // The count is the number of probes run for the window, not an MSAA sample count.
    static void deliver(CreatorWindowRenderProbe *probe, const QVariantMap &map, quint64 count)
    {
        probe->m_capabilities = map;
        probe->m_sampleCount = count;
        emit probe->snapshotChanged(map, count);
    }
    static std::shared_ptr<WindowProbeState> state(CreatorWindowRenderProbe *probe) { return probe->m_state; }
};

namespace {

void scheduleProbe(QQuickWindow *window, const QPointer<CreatorWindowRenderProbe> &probe,
                   const std::shared_ptr<WindowProbeState> &state)
{
    if (!state->alive.load())
        return;
    // Captured now and compared when the job runs, so a job scheduled before an invalidation does
    // nothing.
    const quint64 generation = state->generation.load();
    window->scheduleRenderJob(new OneShotRenderJob([window, probe, state, generation] {
        // The last test drops duplicates: the constructor and the sceneGraphInitialized signal can
        // both schedule a job for one generation.
        if (!state->alive.load() || state->generation.load() != generation
            || state->lastProbedGeneration == generation)
            return;
        state->lastProbedGeneration = generation;
        const QVariantMap map = CreatorRenderCapabilities::evaluate(probeWindowDevice(window));
        const quint64 count = ++state->sequence;
        postSnapshot(probe, state, generation, map, count, &ProbeAccess::deliver);
    }), QQuickWindow::BeforeSynchronizingStage);
}

} // namespace

// The window is the parent, so the probe is deleted along with it.
CreatorWindowRenderProbe::CreatorWindowRenderProbe(QQuickWindow *window)
    : QObject(window)
    , m_state(std::make_shared<WindowProbeState>())
    , m_capabilities(CreatorRenderCapabilities::unprobed())
{
    setObjectName(kProbeName);
    const QPointer<CreatorWindowRenderProbe> self(this);
    const std::shared_ptr<WindowProbeState> state = m_state;
    // A direct connection runs on the emitting thread, which may be the render thread, so the
    // handlers use only the captured pointers and the shared state.
    connect(window, &QQuickWindow::sceneGraphInitialized, this, [window, self, state] {
        scheduleProbe(window, self, state);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::sceneGraphInvalidated, this, [self, state] {
        if (!state->alive.load())
            return;
        // Raising the generation first makes pending jobs and queued results stale, while the
        // unprobed map goes out under the new number and is accepted. The count stays as it was
        // because no probe ran.
        const quint64 generation = ++state->generation;
        postSnapshot(self, state, generation, CreatorRenderCapabilities::unprobed(), state->sequence,
                     &ProbeAccess::deliver);
    }, Qt::DirectConnection);
    // Here the initialisation signal has already passed, so the job is scheduled directly, and
    // update() requests a frame in which it can run.
    if (window->isSceneGraphInitialized()) {
        scheduleProbe(window, self, state);
        window->update();
    }
}

// Pending jobs hold their own reference to the state, so they can still read this flag after the
// probe is gone.
CreatorWindowRenderProbe::~CreatorWindowRenderProbe()
{
    m_state->alive.store(false);
}

CreatorRenderSettings::CreatorRenderSettings(QQuickItem *parent)
    : QQuickItem(parent)
    , m_capabilities(CreatorRenderCapabilities::unprobed())
{
    m_windowConnection = connect(this, &QQuickItem::windowChanged, this, &CreatorRenderSettings::attachToWindow);
    // windowChanged reports later changes only, so a window already present is attached by hand.
    if (window())
        attachToWindow(window());
}

// Otherwise that late window change would call attachToWindow() on a partly destroyed object.
CreatorRenderSettings::~CreatorRenderSettings()
{
    // The item base still leaves its window after this destructor has run.
    disconnect(m_windowConnection);
    disconnect(m_snapshotConnection);
    disconnect(m_destroyedConnection);
}

// Detaches from the old window and falls back to the unprobed values before joining the new one.
// With a null window it stops there.
void CreatorRenderSettings::attachToWindow(QQuickWindow *window)
{
    disconnect(m_snapshotConnection);
    disconnect(m_destroyedConnection);
    m_probe = nullptr;
    applySnapshot(CreatorRenderCapabilities::unprobed(), 0);
    if (!window)
        return;
    // Items in the same window find the same probe, so the device is not probed once per item.
    CreatorWindowRenderProbe *probe = window->findChild<CreatorWindowRenderProbe *>(kProbeName, Qt::FindDirectChildrenOnly);
    if (!probe)
        probe = new CreatorWindowRenderProbe(window);
    m_probe = probe;
    m_snapshotConnection = connect(probe, &CreatorWindowRenderProbe::snapshotChanged, this,
                                   [this](const QVariantMap &map, qulonglong count) { applySnapshot(map, count); });
    m_destroyedConnection = connect(probe, &QObject::destroyed, this, &CreatorRenderSettings::probeGone);
    // A shared probe may have delivered its result before this item connected, so the stored
    // values are read once here.
    applySnapshot(probe->capabilities(), probe->sampleCount());
}

// The two signals are independent: a repeat probe that finds the same device changes the count but
// not the map.
void CreatorRenderSettings::applySnapshot(const QVariantMap &capabilities, quint64 sampleCount)
{
    if (capabilities != m_capabilities) {
        m_capabilities = capabilities;
        emit capabilitiesChanged();
    }
    if (sampleCount != m_sampleCount) {
        m_sampleCount = sampleCount;
        emit sampleCountChanged();
    }
}

// Reached when the window is destroyed together with its child probe.
void CreatorRenderSettings::probeGone()
{
    m_probe = nullptr;
    applySnapshot(CreatorRenderCapabilities::unprobed(), 0);
}

// Marks the choice as explicit even if the value is unchanged, which stops componentComplete()
// from replacing it with the stored one.
void CreatorRenderSettings::setQualityPreference(const QString &value)
{
    m_explicitPreference = true;
    const QString normalized = CreatorRenderCapabilities::normalizeQualityPreference(value);
    const bool unchanged = normalized == m_qualityPreference;
    // An unchanged value is still written if nothing has been loaded or written yet. The file
    // could hold "high" while the caller asks for the value this item already has, and skipping
    // the write would bring "high" back next time.
    if (unchanged && (m_preferenceLoaded || m_preferenceWritten))
        return;
    m_qualityPreference = normalized;
    m_preferenceWritten = true;
    SettingsFile settings;
    settings.setValue(kSettingKey, normalized);
    settings.sync();
    if (!unchanged)
        emit qualityPreferenceChanged();
}

// Loading waits until the initial property values are set, so a preference assigned in QML takes
// priority over the file. The loaded flag limits this to one read.
void CreatorRenderSettings::componentComplete()
{
    QQuickItem::componentComplete();
    if (m_preferenceLoaded)
        return;
    m_preferenceLoaded = true;
    if (m_explicitPreference)
        return;
    // Normalising on load too turns an unknown stored text into "auto".
    const QString stored = CreatorRenderCapabilities::normalizeQualityPreference(
        SettingsFile().value(kSettingKey, QStringLiteral("auto")).toString());
    if (stored != m_qualityPreference) {
        m_qualityPreference = stored;
        emit qualityPreferenceChanged();
    }
}
