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
    if (BenchMarks::enabled())
        BenchMarks::install(gui.engine(), gui.controller());
    return app.exec();
}
