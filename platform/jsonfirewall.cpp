/*
 * Answers firewall queries from a JSON store, changes that store, and starts programs with root
 * rights. Queries go through loadStore, which parses the file afresh each time without taking the
 * lock, so two queries in a row can see different stores. Changes hand changeStore a callback that
 * edits the parsed root object under the lock; the file is written only when the callback returns
 * true. A store that does not exist yet counts as empty, so queries fall back to their defaults
 * and the first change creates it. runElevated uses none of this: it spawns a child, polls for its
 * end and turns the wait status into an outcome.
 */
#include "platform/jsonfirewall.h"

#include "platform/replacejournal.h"
#include "platform/safefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// The result of one read. When ok is false, root is empty and error holds the text for the caller;
// ok with an empty root also stands for a store that does not exist.
struct Loaded
{
    bool ok = false;
    QJsonObject root;
    QString error;
};

// Maps one profile value to its key in the store. A combination such as Domain | Private matches
// no case and gives an empty string, which the callers treat as an invalid profile.
QString profileKey(int profile)
{
    switch (profile) {
    case FirewallProfile::Domain: return QStringLiteral("domain");
    case FirewallProfile::Private: return QStringLiteral("private");
    case FirewallProfile::Public: return QStringLiteral("public");
    default: return {};
    }
}

Loaded loadStore(const QString &path)
{
    Loaded l;
    const FileSnapshot snapshot = readFileSnapshot(path, JsonFirewall::MaxFileSize);
    // Only a missing file counts as an empty store. Other read failures must stay errors, or
    // changeStore would write a nearly empty file over rules it merely could not read.
    if (snapshot.error == SnapshotError::NotFound) {
        l.ok = true;
        return l;
    }
    if (!snapshot.ok()) {
        l.error = snapshot.errorText;
        return l;
    }
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(snapshot.data, &parseError);
    // The parse error alone is not enough: the text [] is valid JSON but has no root object to
    // work with.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        l.error = QStringLiteral("the firewall rule store %1 is damaged").arg(path);
        return l;
    }
    l.ok = true;
    l.root = doc.object();
    return l;
}

// Reads with the defaults of a rule whose properties cannot be read.
FirewallRule ruleFromJson(const QJsonObject &o)
{
    FirewallRule r;
    r.id = o.value(QLatin1String("id")).toString();
    r.name = o.value(QLatin1String("name")).toString();
    r.description = o.value(QLatin1String("description")).toString();
    r.applicationName = o.value(QLatin1String("applicationName")).toString();
    r.grouping = o.value(QLatin1String("grouping")).toString();
    // toInt returns its default for a missing value and for one of another type, so both an absent
    // protocol and the string "6" read as 256.
    r.protocol = o.value(QLatin1String("protocol")).toInt(256);
    const QString direction = o.value(QLatin1String("direction")).toString();
    // Only the exact text "in" means inbound, and below only "block" blocks; a missing or
    // different word reads as outbound and allow.
    r.direction = direction == QLatin1String("in") ? FirewallDirection::Inbound : FirewallDirection::Outbound;
    r.action = o.value(QLatin1String("action")).toString() == QLatin1String("block") ? FirewallAction::Block
                                                                                   : FirewallAction::Allow;
    r.profiles = o.value(QLatin1String("profiles")).toInt(0);
    r.interfaceTypes = o.value(QLatin1String("interfaceTypes")).toString(QStringLiteral("All"));
    r.enabled = o.value(QLatin1String("enabled")).toBool(false);
    return r;
}

// Counterpart of ruleFromJson. Keys and words must stay the same in both, because a mismatch
// raises no error there: the value just reads back as its default.
QJsonObject ruleToJson(const FirewallRule &r)
{
    return QJsonObject {
        { QStringLiteral("id"), r.id },
        { QStringLiteral("name"), r.name },
        { QStringLiteral("description"), r.description },
        { QStringLiteral("applicationName"), r.applicationName },
        { QStringLiteral("grouping"), r.grouping },
        { QStringLiteral("protocol"), r.protocol },
        { QStringLiteral("direction"), r.direction == FirewallDirection::Inbound ? QStringLiteral("in") : QStringLiteral("out") },
        { QStringLiteral("action"), r.action == FirewallAction::Block ? QStringLiteral("block") : QStringLiteral("allow") },
        { QStringLiteral("profiles"), r.profiles },
        { QStringLiteral("interfaceTypes"), r.interfaceTypes },
        { QStringLiteral("enabled"), r.enabled },
    };
}

// Returns false in every case, so a failing path can set its text and leave in one statement.
// error may be null.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Read, change and write the store under its lock. change returns false to
// leave the file as it is (its error text then explains).
bool changeStore(const QString &path, QString *error, const std::function<bool(QJsonObject &, QString *)> &change)
{
    // The lock file lies beside the store, so the folder has to exist before the lock can be
    // taken.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return setError(error, QStringLiteral("cannot create %1").arg(folder));
    // Whatever another program leaves at the lock path is taken over or
    // named, never waited on.
    ReplaceJournal::Lock lock(path + QStringLiteral(".lock"));
    if (!lock.acquire(std::chrono::seconds(10))) {
        if (!lock.blockedBy().isEmpty())
            return setError(error, QStringLiteral("%1 is in the way; remove it").arg(lock.blockedBy()));
        return setError(error, lock.heldElsewhere() ? QStringLiteral("the firewall rule store is locked")
                                                    : QStringLiteral("cannot lock the firewall rule store"));
    }
    // Read only once the lock is held: a copy loaded earlier could lack a rule that another
    // process has added since, and writing it back would drop that rule. The lock object lives
    // until the function returns, so it covers the write as well.
    Loaded l = loadStore(path);
    if (!l.ok)
        return setError(error, l.error);
    if (!change(l.root, error))
        return false;
    QString writeError;
    if (!writeFileAtomically(path, QJsonDocument(l.root).toJson(QJsonDocument::Indented), 0644, &writeError))
        return setError(error, writeError);
    return true;
}

} // namespace

JsonFirewall::JsonFirewall(const QString &storePath) : m_storePath(storePath) {}

QString JsonFirewall::defaultStorePath()
{
    const QString fromEnvironment = qEnvironmentVariable("TARSENN_FIREWALL_RULES_FILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("/var/lib/tarsenn/firewall-rules.json");
}

std::optional<int> JsonFirewall::currentProfileTypes() const
{
    const Loaded l = loadStore(m_storePath);
    if (!l.ok)
        return std::nullopt;
    // Without a stored value all three profiles count as current.
    return l.root.value(QLatin1String("currentProfiles")).toInt(FirewallProfile::Domain | FirewallProfile::Private
                                                                 | FirewallProfile::Public);
}

std::optional<bool> JsonFirewall::isFirewallEnabled(int profile) const
{
    const QString key = profileKey(profile);
    const Loaded l = loadStore(m_storePath);
    if (key.isEmpty() || !l.ok)
        return std::nullopt;
    // A missing level yields an empty object, so an unset profile ends at false. An empty optional
    // is kept for an invalid profile or a store that could not be read.
    return l.root.value(QLatin1String("profiles")).toObject().value(key).toObject().value(QLatin1String("enabled")).toBool(false);
}

std::optional<FirewallAction> JsonFirewall::defaultOutboundAction(int profile) const
{
    const QString key = profileKey(profile);
    const Loaded l = loadStore(m_storePath);
    if (key.isEmpty() || !l.ok)
        return std::nullopt;
    const QString action = l.root.value(QLatin1String("profiles")).toObject().value(key).toObject()
                               .value(QLatin1String("defaultOutboundAction")).toString();
    return action == QLatin1String("block") ? FirewallAction::Block : FirewallAction::Allow;
}

FirewallRuleList JsonFirewall::rules() const
{
    FirewallRuleList list;
    const Loaded l = loadStore(m_storePath);
    if (!l.ok) {
        list.error = l.error;
        return list;
    }
    const QJsonValue rules = l.root.value(QLatin1String("rules"));
    // An absent "rules" member means no rules, but one of another type, null included, is reported
    // as damage. Single entries that are not objects are skipped below without an error.
    if (!rules.isUndefined() && !rules.isArray()) {
        list.error = QStringLiteral("the firewall rule store %1 is damaged").arg(m_storePath);
        return list;
    }
    for (const QJsonValue &v : rules.toArray()) {
        if (v.isObject())
            list.rules.append(ruleFromJson(v.toObject()));
    }
    list.ok = true;
    return list;
}

bool JsonFirewall::addRule(const FirewallRule &rule, QString *error)
{
    return changeStore(m_storePath, error, [&](QJsonObject &root, QString *) {
        FirewallRule stored = rule;
        // The caller's id is replaced, so each added rule gets a fresh one for renameRule to find
        // it by. Names are not checked for duplicates.
        stored.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonArray rules = root.value(QLatin1String("rules")).toArray();
        rules.append(ruleToJson(stored));
        root.insert(QStringLiteral("rules"), rules);
        return true;
    });
}

bool JsonFirewall::renameRule(const QString &id, const QString &newName, QString *error)
{
    return changeStore(m_storePath, error, [&](QJsonObject &root, QString *why) {
        QJsonArray rules = root.value(QLatin1String("rules")).toArray();
        for (qsizetype i = 0; i < rules.size(); ++i) {
            QJsonObject o = rules.at(i).toObject();
            // A rule without an id reads as an empty string, so an empty id would otherwise match
            // the first such rule.
            if (!id.isEmpty() && o.value(QLatin1String("id")).toString() == id) {
                o.insert(QStringLiteral("name"), newName);
                // o and rules are copies of what root holds, so the change has to be put back at
                // both levels to reach the file.
                rules.replace(i, o);
                root.insert(QStringLiteral("rules"), rules);
                return true;
            }
        }
        return setError(why, QStringLiteral("no firewall rule has the id %1").arg(id));
    });
}

// Removes the first rule of that name only: with the names A, B, A, removing A leaves B, A, and a
// second call is needed for the other one.
bool JsonFirewall::removeRule(const QString &name, QString *error)
{
    return changeStore(m_storePath, error, [&](QJsonObject &root, QString *why) {
        QJsonArray rules = root.value(QLatin1String("rules")).toArray();
        for (qsizetype i = 0; i < rules.size(); ++i) {
            if (rules.at(i).toObject().value(QLatin1String("name")).toString() == name) {
                rules.removeAt(i);
                root.insert(QStringLiteral("rules"), rules);
                return true;
            }
        }
        return setError(why, QStringLiteral("no firewall rule is named %1").arg(name));
    });
}

bool JsonFirewall::setProfile(int profile, bool enabled, FirewallAction defaultOutbound, QString *error)
{
    const QString key = profileKey(profile);
    // Checked before changeStore, so a bad profile neither takes the lock nor creates the folder.
    if (key.isEmpty())
        return setError(error, QStringLiteral("not a single firewall profile"));
    return changeStore(m_storePath, error, [&](QJsonObject &root, QString *) {
        QJsonObject profiles = root.value(QLatin1String("profiles")).toObject();
        // Replaces the profile's whole object, so other keys inside it are lost, while the other
        // profiles keep theirs.
        profiles.insert(key, QJsonObject {
            { QStringLiteral("enabled"), enabled },
            { QStringLiteral("defaultOutboundAction"),
              defaultOutbound == FirewallAction::Block ? QStringLiteral("block") : QStringLiteral("allow") },
        });
        root.insert(QStringLiteral("profiles"), profiles);
        return true;
    });
}

bool JsonFirewall::setCurrentProfileTypes(int profiles, QString *error)
{
    return changeStore(m_storePath, error, [&](QJsonObject &root, QString *) {
        root.insert(QStringLiteral("currentProfiles"), profiles);
        return true;
    });
}

// Goes by the effective user id, the same test that decides in runElevated whether pkexec is
// needed.
std::optional<bool> JsonFirewall::isProcessElevated() const
{
    return ::geteuid() == 0;
}

// Runs the program and waits up to timeoutMs for it, blocking the calling thread. As root the
// program is argv[0] itself; otherwise pkexec comes first and the program becomes its first
// argument.
ElevatedRun JsonFirewall::runElevated(const QString &program, const QStringList &arguments, int timeoutMs)
{
    ElevatedRun run;
    if (program.isEmpty()) {
        run.error = QStringLiteral("no program");
        return run;
    }
    const bool viaPkexec = ::geteuid() != 0;
    QList<QByteArray> argv;
    if (viaPkexec) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty()) {
            run.error = QStringLiteral("pkexec is not available");
            return run;
        }
        argv.append(QFile::encodeName(pkexec));
    }
    // pkexec wants an absolute program path.
    argv.append(QFile::encodeName(QFileInfo(program).absoluteFilePath()));
    for (const QString &a : arguments)
        argv.append(QFile::encodeName(a));
    // These pointers refer into the byte arrays of argv, so argv must not be changed from here
    // until the spawn is done. The closing null marks the end of the list.
    std::vector<char *> pointers;
    for (QByteArray &a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first element has to be a full path. It returns the
    // error code instead of setting errno.
    const int spawnError = ::posix_spawn(&pid, pointers.front(), nullptr, nullptr, pointers.data(), environ);
    if (spawnError != 0) {
        run.error = QString::fromLocal8Bit(std::strerror(spawnError));
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        // Returns 0 while the child still runs. Polling before looking at the clock means that a
        // child that has already ended is reported as such even when the time is up.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            run.error = QString::fromLocal8Bit(std::strerror(errno));
            run.outcome = ElevatedRun::Outcome::StartFailed;
            return run;
        }
        if (clock.elapsed() >= timeoutMs) {
            // Left running, as the system's own prompt would be; reaped
            // whenever it ends so it never lingers as a zombie.
            std::thread([pid] { int s = 0; while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {} }).detach();
            run.outcome = ElevatedRun::Outcome::TimedOut;
            return run;
        }
        QThread::msleep(20);
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        // pkexec answers 126 when the user dismissed its dialog.
        if (viaPkexec && run.exitCode == 126) {
            run.outcome = ElevatedRun::Outcome::Declined;
            return run;
        }
    } else if (WIFSIGNALED(status)) {
        // The shell's convention for a death by signal: SIGKILL, number 9, gives 137. The outcome
        // is still Finished.
        run.exitCode = 128 + WTERMSIG(status);
    }
    run.outcome = ElevatedRun::Outcome::Finished;
    return run;
}
