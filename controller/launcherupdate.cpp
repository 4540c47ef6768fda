// Launcher self-update: whether the automatic check runs, the check and the
// extraction task's completion.
//
// The check, download and hand-off are built by the self-update work.
#include "controller/launchercontroller.h"

#include <QSettings>

bool LauncherController::autoCheckUpdatesEnabled() const
{
    // A missing key or store reads as the default: the check runs.
#ifdef Q_OS_WIN
    QSettings registry(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarsenn"), QSettings::NativeFormat);
#else
    QSettings registry(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarsenn"),
                       QStringLiteral("registry"));
#endif
    return registry.value(QStringLiteral("AutoCheckUpdates"), true).toBool();
}

void LauncherController::startLauncherUpdateCheck(bool manual)
{
    Q_UNUSED(manual);
    // Nothing is asked: the update status stays "尚未检查启动器更新".
}

void LauncherController::onLauncherUpdateExtracted()
{
    emit launcherUpdateChanged();
}
