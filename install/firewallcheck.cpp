/*
 * Judges from the system firewall's profiles and rules whether a program is blocked, and rewrites
 * that program's rules from an elevated process. The check fills a FirewallCheckResult, which
 * isFirewallBlocking turns into a verdict. For the repair, runElevatedFirewallHelper starts a
 * program with the configuration switch, and runFirewallConfiguration filters such arguments
 * before replaceGameFirewallRules removes and adds rules. Check and repair match rules through the
 * same path normalisation and comparison, so they agree on which rules belong to a program.
 */
#include "install/firewallcheck.h"

#include "platform/firewall.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

constexpr int ProfileBits[] = {FirewallProfile::Domain, FirewallProfile::Private, FirewallProfile::Public};

QString withDetail(const QString &reason, const QString &detail)
{
    // A detail that equals the reason is dropped, so the message does not say it twice.
    if (detail.isEmpty() || detail == reason)
        return reason;
    return reason + QStringLiteral(": ") + detail;
}

// Works in one pass, copying the text between matches and then each match's replacement. Inserted
// values are not scanned again, so a value that itself holds %NAME% stays that way; "%%" encloses
// no name and is copied through.
QString expandEnvironment(const QString &path)
{
    static const QRegularExpression variable(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = variable.globalMatch(path);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += path.mid(at, match.capturedStart() - at);
        const QByteArray name = match.captured(1).toLocal8Bit();
        // Unknown names stay as written, as the system's own expansion does.
        out += qEnvironmentVariableIsSet(name.constData()) ? qEnvironmentVariable(name.constData()) : match.captured(0);
        at = match.capturedEnd();
    }
    return out + path.mid(at);
}

} // namespace

QString normalizeFirewallPath(const QString &path)
{
    // A rule without an application name stays empty and so matches no real program path.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(expandEnvironment(path)).absoluteFilePath());
}

bool sameFirewallPath(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

FirewallCheckResult checkGameFirewallRules(const QString &executable, const Firewall &firewall)
{
    FirewallCheckResult result;
    // Current profiles that cannot be read, or come back as zero, count as all profiles; a zero
    // mask would skip every profile and rule below.
    int current = firewall.currentProfileTypes().value_or(0);
    if (current == 0)
        current = FirewallProfile::All;

    int active = 0;
    for (const int bit : ProfileBits) {
        // Anything but a definite true counts as off, so an unknown state never sets
        // firewallEnabled.
        if (!(current & bit) || firewall.isFirewallEnabled(bit) != true)
            continue;
        active |= bit;
        result.firewallEnabled = true;
        if (firewall.defaultOutboundAction(bit) == FirewallAction::Block)
            result.outboundBlockedByDefault = true;
    }

    const FirewallRuleList list = firewall.rules();
    // Profile flags gathered so far stay in the result, but queried is still false, so
    // isFirewallBlocking disregards them.
    if (!list.ok) {
        result.error = withDetail(QStringLiteral("Cannot read firewall rules"), list.error);
        return result;
    }
    const QString program = normalizeFirewallPath(executable);
    // Only profiles with the firewall on matter: if Domain and Private are current but only
    // Private is on, a Domain-only rule is skipped. With none on, the current profiles serve as
    // the mask.
    const int mask = active ? active : current;
    for (const FirewallRule &rule : list.rules) {
        if (!sameFirewallPath(normalizeFirewallPath(rule.applicationName), program))
            continue;
        if (!rule.enabled || !(rule.profiles & mask))
            continue;
        // A block rule counts in either direction, an allow rule only when outbound.
        if (rule.action == FirewallAction::Block)
            result.blockRulePresent = true;
        else if (rule.direction == FirewallDirection::Outbound)
            result.outboundAllowPresent = true;
    }
    result.queried = true;
    return result;
}

bool isFirewallBlocking(const FirewallCheckResult &check, bool force)
{
    // A default outbound block with an outbound allow rule gives false; one block rule beside them
    // gives true, since an allow rule does not outweigh it.
    return force
        || (check.queried && check.firewallEnabled
            && (check.blockRulePresent || (check.outboundBlockedByDefault && !check.outboundAllowPresent)));
}

int runElevatedFirewallHelper(Firewall &firewall, const QString &ownProgram, const QStringList &executables,
                              int timeoutMs, QString *error)
{
    const QStringList arguments = QStringList{QString::fromLatin1(FirewallSwitch)} + executables;
    const ElevatedRun run = firewall.runElevated(ownProgram, arguments, timeoutMs);
    // Sets the error only for result 2; a declined or finished run leaves the caller's string
    // untouched.
    const auto failed = [error](const QString &text) {
        if (error)
            *error = text;
        return 2;
    };
    switch (run.outcome) {
    case ElevatedRun::Outcome::Declined:
        return 1;
    case ElevatedRun::Outcome::StartFailed:
        return failed(withDetail(QStringLiteral("Cannot start elevated helper"), run.error));
    case ElevatedRun::Outcome::TimedOut:
        return failed(QStringLiteral("Elevated helper timed out"));
    case ElevatedRun::Outcome::Finished:
        break;
    }
    // Every non-zero exit code of the helper becomes 2 here; the code itself survives only in the
    // text.
    if (run.exitCode != 0)
        return failed(QStringLiteral("Elevated helper failed (exit code %1)").arg(run.exitCode));
    return 0;
}

bool replaceGameFirewallRules(Firewall &firewall, const QStringList &executables, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (executables.isEmpty())
        return fail(QStringLiteral("No executable"));

    QStringList programs;
    for (const QString &executable : executables)
        programs << normalizeFirewallPath(executable);
    const auto isGameRule = [&programs](const FirewallRule &rule) {
        const QString application = normalizeFirewallPath(rule.applicationName);
        for (const QString &program : programs) {
            if (sameFirewallPath(application, program))
                return true;
        }
        return false;
    };

    // Rules are renamed to a unique name first, since names repeat and only a
    // name can be removed.
    for (int round = 0; round < 3; ++round) {
        // The list is read afresh each round, so a rule that kept its place after removeRule is
        // found again by its application path, which renaming does not change.
        const FirewallRuleList list = firewall.rules();
        if (!list.ok)
            return fail(withDetail(QStringLiteral("Cannot read firewall rules"), list.error));
        QStringList doomed;
        for (const FirewallRule &rule : list.rules) {
            if (!isGameRule(rule))
                continue;
            const QString name = QString::fromLatin1(FirewallRemovalPrefix) + QUuid::createUuid().toString();
            if (firewall.renameRule(rule.id, name))
                doomed << name;
        }
        // Nothing matched, or no match could be renamed, so another round is not tried.
        if (doomed.isEmpty())
            break;
        for (const QString &name : doomed)
            firewall.removeRule(name);
    }

    bool complete = true;
    for (const QString &program : programs) {
        for (const FirewallDirection direction : {FirewallDirection::Outbound, FirewallDirection::Inbound}) {
            FirewallRule rule;
            rule.name = QString::fromLatin1(FirewallRuleName);
            rule.description = QString::fromUtf8(FirewallRuleDescription);
            rule.applicationName = program;
            rule.grouping = QString::fromLatin1(FirewallRuleGroup);
            rule.protocol = 256;
            rule.direction = direction;
            rule.action = FirewallAction::Allow;
            rule.profiles = FirewallProfile::All;
            rule.interfaceTypes = QStringLiteral("All");
            rule.enabled = true;
            QString detail;
            // A failed rule does not stop the rest: two programs still get four attempts, and
            // error ends up with the last failure.
            if (!firewall.addRule(rule, &detail)) {
                complete = false;
                fail(withDetail(direction == FirewallDirection::Outbound ? QStringLiteral("Cannot add outbound allow rule")
                                                                         : QStringLiteral("Cannot add inbound allow rule"),
                                detail));
            }
        }
    }
    return complete;
}

int runFirewallConfiguration(Firewall &firewall, const QStringList &arguments, const QString &ownProgram)
{
    const QString own = normalizeFirewallPath(ownProgram);
    QStringList accepted;
    bool switchSeen = false;
    // Arguments up to and including the switch are skipped; without the switch nothing is
    // accepted.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!switchSeen) {
            switchSeen = argument == QLatin1String(FirewallSwitch);
            continue;
        }
        const QString candidate = normalizeFirewallPath(argument);
        const QFileInfo file(candidate);
        if (candidate.isEmpty() || !file.isFile())
            continue;
        // Limits what an elevated run can open up: an existing file must bear the game's program
        // name or be this program itself.
        if (file.fileName().compare(QLatin1String(GameProgramName), Qt::CaseInsensitive) == 0
            || (!own.isEmpty() && sameFirewallPath(candidate, own)))
            accepted << candidate;
    }
    if (accepted.isEmpty())
        return FirewallModeNothingAcceptable;
    // Checked after the arguments, so a run with nothing acceptable reports that even when not
    // elevated. An unknown elevation state counts as not elevated.
    if (firewall.isProcessElevated() != true)
        return FirewallModeNotElevated;
    QString error;
    return replaceGameFirewallRules(firewall, accepted, &error) ? FirewallModeDone : FirewallModeFailed;
}
