/*
 * Hands out the installed firewall or, when none is set, one JsonFirewall built on first use.
 */
#include "platform/firewall.h"

#include "platform/jsonfirewall.h"

#include <atomic>

namespace {
std::atomic<Firewall *> installedFirewall { nullptr };
}

Firewall &Firewall::instance()
{
    if (Firewall *firewall = installedFirewall.load())
        return *firewall;
    static JsonFirewall systemFirewall;
    return systemFirewall;
}

void Firewall::setInstance(Firewall *firewall)
{
    installedFirewall.store(firewall);
}
