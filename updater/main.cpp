#include "messagebox.h"
#include "updater/updaterrun.h"

#include <QString>
#include <QStringList>

// TarsennUpdater: started by the launcher from a temporary copy after it has
// staged its own update. Waits for the launcher to end, installs the staged
// files with backup and rollback, and starts the launcher again.
//
// No application object is created up front: the updater works without one,
// and a display is needed only for a message box.
int main(int argc, char *argv[])
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    updater::RunSettings settings;
    settings.showMessage = showUpdaterMessage;
    return updater::runUpdater(arguments, settings);
}
