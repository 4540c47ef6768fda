// Launcher self-update: whether the automatic check runs, the check and the
// extraction task's completion.
//
// The check, download and hand-off are built by the self-update work.
#include "controller/launchercontroller.h"
#include "platform/registrystore.h"

bool LauncherController::autoCheckUpdatesEnabled() const
{
    // A missing key, value or store reads as the default: the check runs.
    const RegistryStore registry;
    const QVariant value = registry.value(RegistryStore::LauncherKey, RegistryStore::AutoCheckUpdatesName);
    return value.isValid() ? value.toBool() : true;
}

void LauncherController::startLauncherUpdateCheck(bool manual)
{
    Q_UNUSED(manual);
    // Nothing is asked yet, so the update status stays "尚未检查启动器更新";
    // the check is still announced, as the real one is when it starts.
    emit launcherUpdateChanged();
}

void LauncherController::onLauncherUpdateExtracted()
{
    emit launcherUpdateChanged();
}
