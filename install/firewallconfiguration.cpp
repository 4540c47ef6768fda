/*
 * Turns the raw process arguments into strings, resolves the running binary through /proc, and
 * passes both to runFirewallConfiguration with the shared firewall, returning its exit code.
 */
#include "install/firewallconfiguration.h"

#include "install/firewallcheck.h"
#include "platform/firewall.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

int runFirewallConfigurationMode(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The running program itself, whatever name it was started under.
    const QString own = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return runFirewallConfiguration(Firewall::instance(), arguments, own);
}
