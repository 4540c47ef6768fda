#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the launcher asks of the system firewall: whether an enabled profile
// blocks the game program, and, in the elevated configuration run, replacing
// the game's rules. Also the two elevation calls that run needs.

namespace FirewallProfile {
inline constexpr int Domain = 1;
inline constexpr int Private = 2;
inline constexpr int Public = 4;
inline constexpr int All = 0x7FFFFFFF;
}

enum class FirewallDirection { Inbound = 1, Outbound = 2 };
enum class FirewallAction { Block = 0, Allow = 1 };

struct FirewallRule
{
    QString id;                 // the policy's handle for this rule; set by the policy
    QString name;
    QString description;
    QString applicationName;
    QString grouping;
    int protocol = 256;         // any
    FirewallDirection direction = FirewallDirection::Outbound;
    FirewallAction action = FirewallAction::Allow;
    int profiles = FirewallProfile::All;
    QString interfaceTypes = QStringLiteral("All");
    bool enabled = true;

    bool operator==(const FirewallRule &) const = default;
};

struct FirewallRuleList
{
    bool ok = false;            // false: the rules could not be read completely
    QList<FirewallRule> rules;
    QString error;
};

struct ElevatedRun
{
    enum class Outcome {
        Finished,               // exitCode holds the program's exit code
        Declined,               // the user refused the elevation prompt
        StartFailed,
        TimedOut,               // still running; left alone
    };
    Outcome outcome = Outcome::StartFailed;
    int exitCode = -1;
    QString error;              // system reason when not finished
};

class Firewall
{
public:
    virtual ~Firewall() = default;

    // Bit mask of the profiles in force now; nothing when it cannot be read.
    virtual std::optional<int> currentProfileTypes() const = 0;
    // For one profile bit; nothing when it cannot be read.
    virtual std::optional<bool> isFirewallEnabled(int profile) const = 0;
    virtual std::optional<FirewallAction> defaultOutboundAction(int profile) const = 0;
    virtual FirewallRuleList rules() const = 0;

    // rule.id is ignored; the policy gives the rule a new one.
    virtual bool addRule(const FirewallRule &rule, QString *error = nullptr) = 0;
    // Renames the rule with that id.
    virtual bool renameRule(const QString &id, const QString &newName, QString *error = nullptr) = 0;
    // Removes the first rule with that name (names are not unique).
    virtual bool removeRule(const QString &name, QString *error = nullptr) = 0;

    // Whether this process may change the firewall; nothing when unknown.
    virtual std::optional<bool> isProcessElevated() const = 0;
    // Starts program with arguments with raised rights (asking the user when
    // the system does) and waits up to timeoutMs for it to end. Blocks; call
    // it from a worker thread.
    virtual ElevatedRun runElevated(const QString &program, const QStringList &arguments, int timeoutMs) = 0;

    // The process-wide firewall: the installed one, else the system's.
    static Firewall &instance();
    // Installs firewall (not owned) for the whole process; nullptr restores
    // the system's. For tests; install before any worker starts.
    static void setInstance(Firewall *firewall);
};
