#pragma once

#include "platform/firewall.h"

// The Linux firewall stand-in. Linux has no per-program firewall rules, so
// every profile reads as switched off (nothing blocks the game) until the
// store says otherwise. Rules and profile settings live in one JSON file,
// which the configuration run and the tests change:
//
//   { "currentProfiles": 7,
//     "profiles": { "domain":  { "enabled": false, "defaultOutboundAction": "allow" },
//                   "private": { ... }, "public": { ... } },
//     "rules": [ { "id": "...", "name": "...", "applicationName": "...",
//                  "direction": "in"|"out", "action": "allow"|"block",
//                  "profiles": 2147483647, "protocol": 256, "enabled": true,
//                  "description": "...", "grouping": "...", "interfaceTypes": "All" } ] }
//
// Every call reads the file again; changes are made under a lock file and
// written atomically, so several processes can share it. A damaged file is
// reported, never overwritten.
//
// Elevated means running as root; runElevated runs the program directly when
// already root and through pkexec otherwise.
class JsonFirewall : public Firewall
{
public:
    explicit JsonFirewall(const QString &storePath = defaultStorePath());

    std::optional<int> currentProfileTypes() const override;
    std::optional<bool> isFirewallEnabled(int profile) const override;
    std::optional<FirewallAction> defaultOutboundAction(int profile) const override;
    FirewallRuleList rules() const override;
    bool addRule(const FirewallRule &rule, QString *error = nullptr) override;
    bool renameRule(const QString &id, const QString &newName, QString *error = nullptr) override;
    bool removeRule(const QString &name, QString *error = nullptr) override;
    std::optional<bool> isProcessElevated() const override;
    ElevatedRun runElevated(const QString &program, const QStringList &arguments, int timeoutMs) override;

    // Switches a profile on or off and sets its default outbound action.
    bool setProfile(int profile, bool enabled, FirewallAction defaultOutbound, QString *error = nullptr);
    bool setCurrentProfileTypes(int profiles, QString *error = nullptr);

    QString storePath() const { return m_storePath; }
    // "TARSENN_FIREWALL_RULES_FILE" when set, else
    // "/var/lib/tarsenn/firewall-rules.json" (one store for the whole
    // machine, as the system firewall is).
    static QString defaultStorePath();

    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

private:
    QString m_storePath;
};
