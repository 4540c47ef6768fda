// System requirements check.
//
// The check itself is built by the game installation work; until then the
// start-up call leaves the environment state at "not checked yet".
#include "controller/launchercontroller.h"

void LauncherController::checkSystemRequirements()
{
    // Nothing is started: the environment stays "尚未检测运行环境".
}

void LauncherController::applySystemEnvironmentResult(const SystemEnvironmentResult &result)
{
    // Sign-in and session validation report these facts as "launcher_hardware".
    if (result.hardwareKnown) {
        m_hardwareSummary = HardwareSummary{result.processorName, result.graphicsAdapterName, result.memoryBytes};
        m_hardwareSummaryReady = true;
        scheduleHardwareReport();
    }
    emit environmentChanged();
}
