#pragma once

#include <QString>

// Game firewall check and repair (firewall.cpp).
struct FirewallState
{
    bool m_firewallBusy = false;
    QString m_firewallStatus;
};
