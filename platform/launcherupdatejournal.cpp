/*
 * Names the places where a launcher update keeps its journal inside an install folder, decides
 * which paths an update may touch, and undoes an update that was cut short. The path helpers feed
 * layout, which the journal calls work from. recover is the entry point: it takes the install
 * folder's lock and then calls recoverHeld, which rolls back and clears the work folder. A caller
 * that already holds the lock uses recoverHeld directly.
 */
#include "platform/launcherupdatejournal.h"

#include "platform/pathsafety.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace LauncherUpdateJournal {
namespace {

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool launcherJournalEntryExists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString launcherJournalJoin(const QString &folder, const char *name)
{
    const QString base = cleanAbsolutePath(folder);
    // The root folder already ends in a slash; adding another would give "//name".
    return base.endsWith(u'/') ? base + QLatin1String(name) : base + u'/' + QLatin1String(name);
}

QString launcherJournalFirstElement(const QString &relativePath)
{
    const QString normalised = QString(relativePath).replace(u'\\', u'/');
    return normalised.section(u'/', 0, 0, QString::SectionSkipEmpty);
}

} // namespace

QString workFolder(const QString &installFolder)
{
    return launcherJournalJoin(installFolder, WorkFolderName);
}

QString lockPath(const QString &installFolder)
{
    return launcherJournalJoin(installFolder, LockFileName);
}

// The lock stands beside the updates folder, not in it: "/srv/updates/" gives "/srv/updates.lock".
// With the slash left on, the file would land inside the folder. The size check keeps "/" from
// becoming empty.
QString stagingLockPath(const QString &updatesFolder)
{
    QString folder = cleanAbsolutePath(updatesFolder);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder + QLatin1String(".lock");
}

ReplaceJournal::Layout layout(const QString &installFolder)
{
    const QString work = workFolder(installFolder);
    return {cleanAbsolutePath(installFolder), work + QLatin1String("/new"), work + QLatin1String("/old"),
            work + QLatin1String("/pending.json")};
}

// Folds only a to z, independent of the locale: "Manage" equals "MANAGE", but "ä" and "Ä" differ.
// The size check also keeps the index within b.
bool equalsIgnoreCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

bool isPreservedPath(const QString &relativePath)
{
    const QString normalised = QString(relativePath).replace(u'\\', u'/');
    const QStringList elements = normalised.split(u'/', Qt::SkipEmptyParts);
    // A path without elements, such as "" or "/", counts as preserved, so acceptPath refuses it.
    if (elements.isEmpty())
        return true;
    const QString &first = elements.first();
    for (QStringView name : {u"SamplingPacket", u"Quellan", u"manage", u"Downloads"}) {
        if (equalsIgnoreCase(first, name))
            return true;
    }
    // Here only the subfolder is preserved: "LumvexTarsenn\abdata\x" is, while "LumvexTarsenn/x"
    // and the folder itself are not.
    return equalsIgnoreCase(first, u"LumvexTarsenn") && elements.size() > 1
        && equalsIgnoreCase(elements.at(1), u"abdata");
}

// Keeps an update from replacing its own journal or lock file, or anything below the work folder.
bool isReservedPath(const QString &relativePath)
{
    const QString first = launcherJournalFirstElement(relativePath);
    return equalsIgnoreCase(first, QString::fromLatin1(WorkFolderName))
        || equalsIgnoreCase(first, QString::fromLatin1(LockFileName));
}

ReplaceJournal::Options journalOptions()
{
    ReplaceJournal::Options options;
    options.acceptPath = [](const QString &path) { return !isPreservedPath(path) && !isReservedPath(path); };
    return options;
}

// The caller must hold the install folder's lock.
RecoveryResult recoverHeld(const QString &installFolder)
{
    RecoveryResult result;
    const QString work = workFolder(installFolder);
    struct stat st {};
    if (::lstat(QFile::encodeName(work).constData(), &st) != 0)
        return result;
    // Only a folder can hold a journal: a link, a file or anything else at
    // its name was never one of an update, and goes (a link as a link).
    // With nothing pending the launcher is whole: what cannot be cleared
    // there (another user's) is for the player to remove.
    if (!S_ISDIR(st.st_mode)) {
        result.outcome.problem = ReplaceJournal::removeTree(work);
        result.state = result.outcome.ok() ? Recovery::Cleared : Recovery::Occupied;
        return result;
    }
    const ReplaceJournal::Layout journal = layout(installFolder);
    // Asked before the rollback, because removeTree later takes the journal's files away and the
    // state below still depends on the answer.
    const bool pending = ReplaceJournal::isPending(journal);
    result.outcome = ReplaceJournal::rollback(journal, journalOptions());
    // Cleared only after a successful rollback. After a failed one the work folder stays, so that
    // a later attempt still has the journal to go by.
    if (result.outcome.ok())
        result.outcome.problem = ReplaceJournal::removeTree(work);
    if (!result.outcome.ok())
        result.state = pending ? Recovery::Failed : Recovery::Occupied;
    else
        result.state = pending ? Recovery::RolledBack : Recovery::Cleared;
    return result;
}

RecoveryResult recover(const QString &installFolder, std::chrono::milliseconds lockWait)
{
    // Noted before the lock is tried, so that it tells of a lock file left from earlier and not of
    // one made by this call. With neither entry there, the function returns without touching the
    // folder.
    const bool lockFileFound = launcherJournalEntryExists(lockPath(installFolder));
    if (!lockFileFound && !launcherJournalEntryExists(workFolder(installFolder)))
        return {};
    ReplaceJournal::Lock lock(lockPath(installFolder));
    if (!lock.tryAcquire()) {
        // Whoever holds the lock is at work, or was killed: with nothing
        // pending the folder is whole either way.
        if (!ReplaceJournal::isPending(layout(installFolder)))
            return {Recovery::Busy, {}};
        if (!lock.blockedBy().isEmpty()) {
            RecoveryResult occupied{Recovery::Occupied, {}};
            occupied.outcome.problem = {ReplaceJournal::Failure::UnsafePath, lock.blockedBy(), EEXIST};
            return occupied;
        }
        // Only a pending update is worth waiting for. Pending is asked again after a failed wait,
        // since the holder may have finished or rolled back meanwhile.
        if (!lock.acquire(lockWait)) {
            if (!ReplaceJournal::isPending(layout(installFolder)))
                return {Recovery::Busy, {}};
            if (lock.heldElsewhere())
                return {Recovery::Blocked, {}};
            // The lock file cannot even be written: nobody can roll back now.
            RecoveryResult failed{Recovery::Failed, {}};
            failed.outcome.problem = {ReplaceJournal::Failure::RecordWrite, lockPath(installFolder),
                                      ReplaceJournal::isVolumeFull(installFolder) ? ENOSPC : EACCES};
            return failed;
        }
    }
    RecoveryResult result = recoverHeld(installFolder);
    lock.release();
    // No work folder was there, but an old lock file was, so the caller is told of a cleared
    // leftover.
    if (result.state == Recovery::Nothing && lockFileFound)
        result.state = Recovery::Cleared;
    return result;
}

} // namespace LauncherUpdateJournal
