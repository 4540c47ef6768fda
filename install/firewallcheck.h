#pragma once

#include <QString>
#include <QStringList>

class Firewall;

// Whether the system firewall blocks the game, and the rules the elevated
// configuration run writes for it. Everything goes through the platform
// firewall; the functions block and belong on a worker thread (or in the
// configuration run, which has no interface).

struct FirewallCheckResult
{
    bool queried = false;                 // the rules were read completely
    bool firewallEnabled = false;         // on in at least one current profile
    bool outboundBlockedByDefault = false;
    bool blockRulePresent = false;        // an enabled block rule covers an active profile
    bool outboundAllowPresent = false;    // an enabled outbound allow rule covers an active profile
    QString error;                        // reason when not queried
};

// Passed from the check's worker to the GUI thread.
enum FirewallOutcome {
    FirewallNotBlocking = 0,
    FirewallUnreadable = 1,
    FirewallBlocking = 2,
    FirewallRepaired = 3,
    FirewallDeclined = 4,
    FirewallRepairFailed = 5,
};

inline constexpr char FirewallRuleName[] = "PowerKestrafen Network";
inline constexpr char FirewallRuleGroup[] = "Tarsenn";
inline constexpr char FirewallRuleDescription[] = "Kestrafen联网放行（由启动器添加）";
inline constexpr char FirewallRemovalPrefix[] = "Tarsenn-remove-";
inline constexpr char FirewallSwitch[] = "--configure-firewall";
inline constexpr char GameProgramName[] = "PowerKestrafen.exe";
inline constexpr int FirewallHelperTimeoutMs = 120000;

// Exit codes of the configuration run.
enum FirewallModeExitCode {
    FirewallModeDone = 0,
    FirewallModeNothingAcceptable = 2,
    FirewallModeNotElevated = 3,
    FirewallModeFailed = 4,
};

// Environment variables written %NAME% expanded (unknown ones kept as they
// are), made absolute and cleaned. An empty path stays empty.
QString normalizeFirewallPath(const QString &path);
// Comparison of two normalised paths, in the letter-case rule of the system's
// file names.
bool sameFirewallPath(const QString &a, const QString &b);

FirewallCheckResult checkGameFirewallRules(const QString &executable, const Firewall &firewall);

// Blocking when forced, or when the rules were read and an enabled profile
// blocks the program: a block rule, or a default outbound block without an
// outbound allow rule. Inbound allow rules do not count.
bool isFirewallBlocking(const FirewallCheckResult &check, bool force);

// Starts `ownProgram` elevated in the configuration run for the executables
// and waits for it: 0 done, 1 declined by the user, 2 failed (error set).
int runElevatedFirewallHelper(Firewall &firewall, const QString &ownProgram, const QStringList &executables,
                              int timeoutMs, QString *error);

// Replaces every rule of the executables by one outbound and one inbound
// allow rule. False, with the last failure in error, when any rule is missing.
bool replaceGameFirewallRules(Firewall &firewall, const QStringList &executables, QString *error);

// The configuration run on its arguments (element 0 is the program).
// `ownProgram` is this program's own path; returns the exit code.
int runFirewallConfiguration(Firewall &firewall, const QStringList &arguments, const QString &ownProgram);
