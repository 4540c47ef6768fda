#pragma once

// The elevated firewall-configuration run of the launcher binary. Returns the
// process exit code: 0 done, 2 nothing acceptable, 3 not elevated, 4 failed.
int runFirewallConfigurationMode(int argc, char *argv[]);
