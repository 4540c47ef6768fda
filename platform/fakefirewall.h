#pragma once

#include "platform/firewall.h"

#include <QMutex>

// An in-memory firewall for tests: scripted profiles, rules and failures, and
// a record of elevated runs. Safe to use from a worker thread.
class FakeFirewall : public Firewall
{
public:
    struct Profile
    {
        bool enabled = false;
        FirewallAction defaultOutbound = FirewallAction::Allow;
    };
    struct ElevatedCall
    {
        QString program;
        QStringList arguments;
        int timeoutMs = 0;
    };

    FakeFirewall();

    // Scripting; call before the code under test runs.
    void setProfile(int profile, bool enabled, FirewallAction defaultOutbound = FirewallAction::Allow);
    void setCurrentProfileTypes(std::optional<int> profiles);  // nothing: unreadable
    void setRulesReadable(bool readable, const QString &error = QStringLiteral("Cannot read firewall rules"));
    void setAddFails(bool fails);
    void setElevated(std::optional<bool> elevated);
    void setElevatedRunResult(const ElevatedRun &result);
    // Adds a rule as found on the system; returns its id.
    QString seedRule(FirewallRule rule);

    QList<FirewallRule> storedRules() const;
    QList<ElevatedCall> elevatedCalls() const;

    std::optional<int> currentProfileTypes() const override;
    std::optional<bool> isFirewallEnabled(int profile) const override;
    std::optional<FirewallAction> defaultOutboundAction(int profile) const override;
    FirewallRuleList rules() const override;
    bool addRule(const FirewallRule &rule, QString *error = nullptr) override;
    bool renameRule(const QString &id, const QString &newName, QString *error = nullptr) override;
    bool removeRule(const QString &name, QString *error = nullptr) override;
    std::optional<bool> isProcessElevated() const override;
    ElevatedRun runElevated(const QString &program, const QStringList &arguments, int timeoutMs) override;

private:
    mutable QMutex m_mutex;
    Profile m_profiles[3];
    std::optional<int> m_current = FirewallProfile::Domain | FirewallProfile::Private | FirewallProfile::Public;
    bool m_rulesReadable = true;
    QString m_rulesError;
    bool m_addFails = false;
    std::optional<bool> m_elevated = true;
    ElevatedRun m_elevatedResult;
    QList<FirewallRule> m_rules;
    QList<ElevatedCall> m_elevatedCalls;
    int m_nextId = 1;
};
