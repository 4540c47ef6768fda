// Application catalogue: categories from the settings cache, the refresh after
// sign-in and the install and uninstall tasks' completions.
//
// The catalogue itself is built by the catalogue work.
#include "controller/launchercontroller.h"

void LauncherController::rebuildCatalogCategories()
{
    // The cached tables are read by the catalogue work; the catalogue stays
    // empty until then.
}

void LauncherController::refreshApplicationState()
{
    // Nothing is requested yet; the game state stays as it is.
}

void LauncherController::finishCatalogApplicationInstall(const InstallResult &result)
{
    if (!result.success)
        setErrorText(result.message);
    emit applicationsChanged();
}

void LauncherController::finishCatalogApplicationUninstall(const InstallResult &result)
{
    if (!result.success)
        setErrorText(result.message);
    emit applicationsChanged();
}
