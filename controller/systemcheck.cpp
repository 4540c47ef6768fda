// System requirements check: the worker task, its result on the GUI thread,
// and the hardware summary that sign-in and session validation report.
#include "controller/launchercontroller.h"

#include "install/systemenvironmentcheck.h"

#include <QtConcurrent>

namespace {
// A check older than this is repeated before a game start.
constexpr qint64 kStaleCheckSeconds = 3600;
}

void LauncherController::checkSystemRequirements()
{
    if (m_environmentWatcher.isRunning())
        return;
    m_environmentBusy = true;
    m_environmentStatus = QStringLiteral("正在检测当前运行环境…");
    emit environmentChanged();
    m_environmentWatcher.setFuture(QtConcurrent::run(
        [folder = gameDirectory(), installed = gameInstalled()] { return runSystemEnvironmentCheck(folder, installed); }));
}

void LauncherController::refreshSystemRequirementsIfStale()
{
    if (m_environmentWatcher.isRunning())
        return;
    if (!m_environmentCheckedTime.isValid()
        || m_environmentCheckedTime.secsTo(QDateTime::currentDateTime()) > kStaleCheckSeconds)
        checkSystemRequirements();
}

void LauncherController::applySystemEnvironmentResult(const SystemEnvironmentResult &result)
{
    QVariantList items;
    items.reserve(result.items.size());
    for (const EnvironmentItem &item : result.items)
        items.append(item.toVariantMap());
    m_environmentItems = items;
    m_environmentBusy = false;
    m_environmentCanRun = result.canRun;
    m_environmentStatus = result.status;
    m_environmentCheckedTime = result.checkedAt;

    // Sign-in and session validation report these facts as "launcher_hardware".
    if (result.hardwareKnown) {
        m_hardwareSummary = HardwareSummary{result.processorName, result.graphicsAdapterName, result.memoryBytes};
        m_hardwareSummaryReady = true;
        scheduleHardwareReport();
    }
    emit environmentChanged();
}

QString LauncherController::environmentCheckedAt() const
{
    if (!m_environmentCheckedTime.isValid())
        return QStringLiteral("尚未检测");
    return QStringLiteral("检测于 %1").arg(m_environmentCheckedTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString LauncherController::cpuPerformanceLevel() const
{
    return m_hardwareSummaryReady ? classifyCpuModel(m_hardwareSummary.processorName) : QString();
}
