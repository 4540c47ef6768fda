/*
 * Answers firewall questions from memory: scripting setters fill the fields, the query methods
 * read them back, and rule changes act on one ordered list. Every member function except the
 * constructor holds the same mutex for its whole body, so a test thread and a worker can share one
 * object. QMutex is not recursive by default, so these methods must not call one another while
 * locked. Results are copies, which stay unchanged when the state moves on.
 */
#include "platform/fakefirewall.h"

#include <QMutexLocker>

namespace {
// Turns a single profile bit into an index of m_profiles: 1, 2 and 4 give 0, 1 and 2. A combined
// mask such as 3, or All, gives -1, which callers must check before indexing.
int profileIndex(int profile)
{
    switch (profile) {
    case FirewallProfile::Domain: return 0;
    case FirewallProfile::Private: return 1;
    case FirewallProfile::Public: return 2;
    default: return -1;
    }
}
}

FakeFirewall::FakeFirewall()
{
    // A default ElevatedRun says StartFailed with exit code -1, so success has to be set here for
    // an unscripted runElevated to succeed.
    m_elevatedResult.outcome = ElevatedRun::Outcome::Finished;
    m_elevatedResult.exitCode = 0;
}

void FakeFirewall::setProfile(int profile, bool enabled, FirewallAction defaultOutbound)
{
    QMutexLocker lock(&m_mutex);
    const int i = profileIndex(profile);
    // An argument that is not exactly one profile bit changes nothing.
    if (i >= 0)
        m_profiles[i] = Profile { enabled, defaultOutbound };
}

void FakeFirewall::setCurrentProfileTypes(std::optional<int> profiles)
{
    QMutexLocker lock(&m_mutex);
    m_current = profiles;
}

void FakeFirewall::setRulesReadable(bool readable, const QString &error)
{
    QMutexLocker lock(&m_mutex);
    m_rulesReadable = readable;
    m_rulesError = error;
}

void FakeFirewall::setAddFails(bool fails)
{
    QMutexLocker lock(&m_mutex);
    m_addFails = fails;
}

void FakeFirewall::setElevated(std::optional<bool> elevated)
{
    QMutexLocker lock(&m_mutex);
    m_elevated = elevated;
}

void FakeFirewall::setElevatedRunResult(const ElevatedRun &result)
{
    QMutexLocker lock(&m_mutex);
    m_elevatedResult = result;
}

QString FakeFirewall::seedRule(FirewallRule rule)
{
    QMutexLocker lock(&m_mutex);
    // Replaces whatever id the caller set. The counter is shared with addRule and never steps
    // back, so after rule-1 is removed the next rule still gets an unused id.
    rule.id = QStringLiteral("rule-%1").arg(m_nextId++);
    m_rules.append(rule);
    return rule.id;
}

QList<FirewallRule> FakeFirewall::storedRules() const
{
    QMutexLocker lock(&m_mutex);
    return m_rules;
}

QList<FakeFirewall::ElevatedCall> FakeFirewall::elevatedCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_elevatedCalls;
}

std::optional<int> FakeFirewall::currentProfileTypes() const
{
    QMutexLocker lock(&m_mutex);
    return m_current;
}

std::optional<bool> FakeFirewall::isFirewallEnabled(int profile) const
{
    QMutexLocker lock(&m_mutex);
    const int i = profileIndex(profile);
    if (i < 0)
        return std::nullopt;
    return m_profiles[i].enabled;
}

std::optional<FirewallAction> FakeFirewall::defaultOutboundAction(int profile) const
{
    QMutexLocker lock(&m_mutex);
    const int i = profileIndex(profile);
    if (i < 0)
        return std::nullopt;
    return m_profiles[i].defaultOutbound;
}

FirewallRuleList FakeFirewall::rules() const
{
    QMutexLocker lock(&m_mutex);
    FirewallRuleList list;
    // On this path ok keeps its default of false and the list stays empty, even when rules are
    // stored.
    if (!m_rulesReadable) {
        list.error = m_rulesError;
        return list;
    }
    list.ok = true;
    list.rules = m_rules;
    return list;
}

bool FakeFirewall::addRule(const FirewallRule &rule, QString *error)
{
    QMutexLocker lock(&m_mutex);
    // A scripted failure leaves the list and the id counter untouched; renaming and removing do
    // not look at this flag.
    if (m_addFails) {
        if (error)
            *error = QStringLiteral("adding firewall rules fails in this test");
        return false;
    }
    FirewallRule stored = rule;
    stored.id = QStringLiteral("rule-%1").arg(m_nextId++);
    m_rules.append(stored);
    return true;
}

bool FakeFirewall::renameRule(const QString &id, const QString &newName, QString *error)
{
    QMutexLocker lock(&m_mutex);
    for (FirewallRule &r : m_rules) {
        // Ids are unique, so the first match is the only one. The new name is not compared with
        // other rules, so duplicates can arise.
        if (r.id == id) {
            r.name = newName;
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("no firewall rule has the id %1").arg(id);
    return false;
}

bool FakeFirewall::removeRule(const QString &name, QString *error)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (m_rules.at(i).name == name) {
            // Returning at once keeps the loop from running on with shifted indexes. With two
            // rules of the same name, the earlier one goes and a second call is needed for the
            // other.
            m_rules.removeAt(i);
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("no firewall rule is named %1").arg(name);
    return false;
}

std::optional<bool> FakeFirewall::isProcessElevated() const
{
    QMutexLocker lock(&m_mutex);
    return m_elevated;
}

ElevatedRun FakeFirewall::runElevated(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    // The call is recorded whatever the scripted outcome. No program starts and timeoutMs is only
    // stored, so even a TimedOut result comes back immediately.
    m_elevatedCalls.append(ElevatedCall { program, arguments, timeoutMs });
    return m_elevatedResult;
}
