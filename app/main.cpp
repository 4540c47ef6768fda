#include "app/benchmarks.h"
#include "app/guistart.h"
#include "app/startup.h"
#include "install/firewallconfiguration.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // The elevated firewall run has no interface and must not touch settings.
    if (Startup::hasFirewallSwitch(argc, argv))
        return runFirewallConfigurationMode(argc, argv);

    GuiStart::prepareProcess();
    QGuiApplication app(argc, argv);
    GuiStart gui(GuiStartOptions::fromApplication());
    // A half-replaced folder: only the window that says why is up.
    if (!gui.startupProblem().isEmpty()) {
        app.exec();
        return 1;
    }
    if (BenchMarks::enabled())
        BenchMarks::install(gui.engine(), gui.controller());
    return app.exec();
}
