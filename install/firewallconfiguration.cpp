#include "install/firewallconfiguration.h"

#include <cstdio>

int runFirewallConfigurationMode(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    std::fputs("firewall configuration is not available in this build\n", stderr);
    return 4;
}
