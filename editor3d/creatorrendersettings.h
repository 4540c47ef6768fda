/*
 * Carries findings about a window's graphics device from a per-window probe to a QML item. A
 * RenderDeviceInfo becomes a QVariantMap through evaluate, and the probe sends its map and count
 * together in snapshotChanged, so a receiver gets a matching pair. CreatorRenderSettings keeps its
 * own copy of both for its properties, beside the quality preference, and refers to the probe
 * without owning it.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <atomic>
#include <memory>

class QQuickWindow;

// What one inspection of a window's graphics device found.
struct RenderDeviceInfo
{
    bool available = false;
    bool hardwareConfirmed = false;
    bool softwareRenderer = false;
    bool softwareSceneGraph = false;
    bool multisampleSupported = false;
    QString backend;
    QString adapterName;
    int deviceType = 0; // 0 unknown, 1 integrated, 2 discrete, 3 external, 4 virtual, 5 CPU
    QList<int> sampleCounts;
    // Starts at -1, which no real size can be, so an unset value stays distinct from a measured 0.
    qint64 dedicatedMemoryMB = -1;
};

namespace CreatorRenderCapabilities {
QVariantMap evaluate(const RenderDeviceInfo &info);
QList<int> sanitizeSampleCounts(const QList<int> &reported);
QString normalizeQualityPreference(const QString &value);
QVariantMap unprobed();
}

// Held through a shared_ptr, so whoever copies that pointer can still read alive after the probe
// is destroyed. Only the two atomics may be touched from several threads at once; the plain
// counters bring no synchronisation of their own.
struct WindowProbeState
{
    std::atomic<bool> alive { true };
    std::atomic<quint64> generation { 1 };
    // Starts below generation (0 against 1), so the first generation compares as not yet probed.
    quint64 lastProbedGeneration = 0;
    quint64 sequence = 0;
};

// One per window, a child of it: inspects the window's device on the render
// thread once per scene-graph generation and publishes the result.
class CreatorWindowRenderProbe : public QObject
{
    Q_OBJECT
public:
    explicit CreatorWindowRenderProbe(QQuickWindow *window);
    ~CreatorWindowRenderProbe() override;

    QVariantMap capabilities() const { return m_capabilities; }
    quint64 sampleCount() const { return m_sampleCount; }

signals:
    void snapshotChanged(const QVariantMap &capabilities, qulonglong sampleCount);

private:
    friend struct ProbeAccess;
    std::shared_ptr<WindowProbeState> m_state;
    QVariantMap m_capabilities;
    quint64 m_sampleCount = 0;
};

// The window's graphics capabilities and the author's preview quality preference.
class CreatorRenderSettings : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap capabilities READ capabilities NOTIFY capabilitiesChanged)
    Q_PROPERTY(QString qualityPreference READ qualityPreference WRITE setQualityPreference NOTIFY qualityPreferenceChanged)
    Q_PROPERTY(qulonglong sampleCount READ sampleCount NOTIFY sampleCountChanged)
    QML_ELEMENT

public:
    explicit CreatorRenderSettings(QQuickItem *parent = nullptr);
    ~CreatorRenderSettings() override;

    QVariantMap capabilities() const { return m_capabilities; }
    QString qualityPreference() const { return m_qualityPreference; }
    void setQualityPreference(const QString &value);
    qulonglong sampleCount() const { return m_sampleCount; }

signals:
    void capabilitiesChanged();
    void qualityPreferenceChanged();
    void sampleCountChanged();

protected:
    void componentComplete() override;

private:
    void attachToWindow(QQuickWindow *window);
    void applySnapshot(const QVariantMap &capabilities, quint64 sampleCount);
    void probeGone();

    QVariantMap m_capabilities;
    QString m_qualityPreference = QStringLiteral("auto");
    quint64 m_sampleCount = 0;
    bool m_explicitPreference = false;
    bool m_preferenceLoaded = false;
    bool m_preferenceWritten = false;
    // Becomes null by itself when the probe is deleted, so test it before each use.
    QPointer<CreatorWindowRenderProbe> m_probe;
    // Keeping the handles allows each connection to be cut singly, without touching others between
    // the same objects.
    QMetaObject::Connection m_snapshotConnection;
    QMetaObject::Connection m_destroyedConnection;
    QMetaObject::Connection m_windowConnection;
};
