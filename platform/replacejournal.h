#pragma once

#include "platform/heldfolder.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

// Replaces a set of files below one folder so that a crash at any moment
// leaves either the whole old set or the whole new set. The new files are
// prepared in a staging folder first; then a record naming every entry the
// commit will touch is written and flushed, the old files are moved aside into
// a backup folder and the new ones moved in, each by one rename on the same
// volume; the record's deletion is the commit point. Whoever finds a record
// later rolls back with it; whoever finds a backup folder without a record
// removes it, since the new set is complete.
//
// Everything is done relative to folders held open from the plan on (see
// platform/heldfolder.h): the tree, and the work folder that holds the
// staging folder, the backup folder and the record. Each path below them is
// walked without following a link, so a folder that another program swaps for
// a link after the plan stops the step that meets it, and nothing outside the
// tree is ever written, moved or deleted; the commit then rolls back.
//
// An entry a rollback can no longer put back (the file patched in place was
// deleted or replaced, a folder on its way became a link, its saved bytes are
// damaged) does not hold the rest hostage: the others are undone, and when
// the layout names a repair mark, the mark is written (listing those entries)
// and the record dropped, so the caller can offer a full reinstall instead of
// a record that blocks for good. Without a repair mark the record stays.
// A record that cannot be read or trusted at all (not a regular file, over
// its size limit, not the JSON a commit writes, a path the caller refuses)
// undoes nothing; with a repair mark it ends the same way, listed as lost
// itself, so that it never blocks for good either.
//
// Folders are part of the set: those a commit creates are listed before the
// files that need them and removed again by a rollback; folders that a commit
// empties by deleting files are listed after the files and removed, and a
// rollback creates them again with their old permission bits.
//
// A file of which only a few ranges change can instead be patched where it
// lies: the old bytes of those ranges are saved into a file beside the record
// ("<record>.saved") and flushed before the record is written, the record
// names the saved ranges and their digest, and a rollback writes the old
// bytes back. The file keeps its inode, links and mode; the disk only sees the
// changed ranges, three times.
//
// The record is a compact JSON array with one object per entry, in commit
// order: {"path": relative path, "existed": bool} for a file, plus
// "folder": true and "mode" (permission bits) for a folder. A folder with
// "existed" false is one the commit creates; one with "existed" true is one it
// removes. A file patched in place also has "saved" (the [offset, length]
// pairs of its old bytes, in order; the saved-bytes file holds them one after
// the other, file after file in record order), "size" (its old size) and
// "sha256" (of its saved bytes).
namespace ReplaceJournal {

struct ByteRange
{
    qint64 offset = 0;
    qint64 length = 0;
    bool operator==(const ByteRange &) const = default;
};

// Staging, backup and record lie in one work folder (inside the tree or
// beside it), on the tree's volume.
struct Layout
{
    QString root;    // folder whose files are replaced
    QString staging; // new files at their relative paths
    QString backup;  // old files moved aside until the commit point
    QString record;  // the journal file
    // Optional, in the work folder too: written by a rollback that could not
    // undo every entry, before the record goes (JSON {"lost": [paths]}).
    QString repairMark {};
};

// One planned change of a file (or, with folder set, one folder that must
// exist afterwards).
struct Change
{
    QString path;         // relative to root, "/" separators
    bool existed = false; // something stood at root/path when planned
    bool staged = false;  // the new file lies at staging/path; false: delete the old one
    bool folder = false;  // an (empty) folder the new set holds; staged must be set
    // Non-empty: root/path (a regular file with one link) is patched in place
    // rather than replaced: these ranges, sorted and apart, are copied from
    // the same ranges of staging/path (a file of patchSize bytes), and the
    // file is cut or grown to patchSize. existed and staged must be set.
    QList<ByteRange> patch {};
    qint64 patchSize = -1;
    // A patch keeps the bytes it does not write, so it may name the file in
    // which they were checked: its inode and change time (nanoseconds). A
    // write, cut or time change since moves the change time, which no program
    // can set back; such a file, or another one at the path, stops the commit
    // before its first byte is written (PlanChanged). 0: not checked.
    quint64 patchInode = 0;
    qint64 patchChangedNs = 0;
};

enum class Step {
    RecordWritten, // the record is on disk; count 0
    MovedAside,    // an old file went into the backup folder; count = renames so far
    MovedIn,       // a new file took its place; count = renames so far
    FolderMade,
    FolderRemoved,
    CommitPoint,   // the record is gone; count = renames of the commit
    Restored,      // a rollback undid one entry; count = entries so far
    Patched,       // a piece of a file was written in place; count = renames and pieces so far
};

enum class Failure {
    None,
    PlanChanged,    // the disk no longer matches the plan; nothing was changed
    UnsafePath,     // a path climbs out, passes through a link or is a folder
    RecordPending,  // an earlier record must be rolled back first
    RecordTooLarge,
    RecordWrite,
    MoveAside,      // moving an old file into the backup folder failed
    MoveIn,         // placing a new file (or a folder it needs) failed
    Verify,         // the caller's check of the new set failed (path: the root), or a
                    // patched file was written or swapped since the patch (path: it)
    Remove,         // a file, folder or the record could not be removed
    Restore,        // a rollback could not put an old file back (for now, or for good)
    RecordDamaged,  // not a readable JSON array
    RecordInvalid,  // an entry names a path the caller does not accept
    TreeFile,       // a file below a folder being cleared could not be removed
    TreeFolder,     // a folder being cleared could not be removed
};

struct Problem
{
    Failure failure = Failure::None;
    QString path; // absolute path the problem is about
    int error = 0; // errno of the failed call, when there was one
    explicit operator bool() const { return failure != Failure::None; }
};

struct Outcome
{
    Problem problem;          // why the commit (or the rollback) failed
    Problem rollbackProblem;  // a failed commit whose rollback failed too
    int restored = 0;         // files a rollback put back or removed
    QList<Problem> unrestored; // entries a rollback could not undo this time
    // Entries a rollback can never undo (gone, replaced, behind a link). With
    // a repair mark they are listed there and the record is gone; without
    // one they are in `unrestored` too and the record stays.
    QList<Problem> lost;
    bool ok() const { return !problem; }
};

struct Options
{
    // Every relative path of a record must pass before a rollback acts on it.
    std::function<bool(const QString &relativePath)> acceptPath;
    // Paths that differ only in letter case count as the same entry of a record.
    bool caseFoldedPaths = false;
    // Runs after the last move, before the commit point, with the tree as
    // held by the commit; false rolls back.
    std::function<bool(const HeldFolder &root)> verify;
    // Renames that fail are tried again this often, with the delay between.
    int moveAttempts = 1;
    std::chrono::milliseconds retryDelay{0};
    qint64 recordLimit = 12582912;
    // Bytes written in place between two step boundaries of a patch.
    qint64 patchPiece = 1048576;
    // Test seam: asked before each step with the absolute path it works on; a
    // non-zero errno value makes the step fail with that error.
    // Step::Patched is asked before each piece written in place.
    std::function<int(Step step, const QString &path)> fault;
};

// Applies the changes. On failure after the record was written it rolls back
// before it returns. A record left by an earlier run is refused (RecordPending):
// roll it back first.
Outcome commit(const Layout &layout, const QList<Change> &changes, const Options &options = {});

// Undoes whatever a record names, newest entry first, then deletes the record
// and the backup folder. Without a record only the backup folder is removed.
// Safe to repeat after an interruption. On failure the record and the backup
// folder stay, so that the next attempt can finish the job; entries that can
// never be undone, and a record that cannot be used, end it with the repair
// mark instead (see above).
Outcome rollback(const Layout &layout, const Options &options = {});

bool isPending(const Layout &layout);

// Removes a folder and everything below it. A link inside is removed as a
// link, never followed. A missing folder is fine.
Problem removeTree(const QString &folder);
void removeTreeQuietly(const QString &folder) noexcept;

// Flushes everything written to the volume that holds folder (one syncfs):
// far cheaper than flushing thousands of freshly written files one by one.
// 0 or the errno of the failure.
int flushVolume(const QString &folder);

// Removes a folder when it is empty; anything else stays.
void removeFolderIfEmpty(const QString &folder) noexcept;

// Bytes and entries that can still be written below path (its nearest
// existing folder), for a user without special rights. -1 when unknown.
struct FreeSpace
{
    qint64 bytes = -1;
    qint64 entries = -1;
};
FreeSpace freeSpace(const QString &path);

// Space a file of this size takes on a volume with 4 KiB blocks.
qint64 diskUsageOf(qint64 size);

// True for the errors of a volume that is full or over quota.
bool isOutOfSpace(int error);
// True when the volume that holds path has (almost) no room left.
bool isVolumeFull(const QString &path);

// Test seam: called at every step boundary of every commit and rollback in
// this process, and by callers at their own (staging) boundaries through
// reached(). Not synchronised: set it before the work starts.
using StepHook = std::function<void(Step step, int count)>;
void setStepHook(StepHook hook);
void reached(Step step, int count);

// Boundaries of the work around a commit (extraction, copies into the staging
// folder), announced to a separate hook so crash tests can stop there too.
using PrepareHook = std::function<void(int count)>;
void setPrepareHook(PrepareHook hook);
void prepared(int count);

// The lock that keeps two processes from working on one folder at once: an
// exclusive flock on a regular file at lockPath, which the kernel drops when
// its holder ends, however it ends. So nothing is ever judged stale by a
// process number or an age: a lock file left by a killed holder, or one that
// names a live process that has nothing to do with it, is simply locked
// again. The file carries the holder's process number, program and host for
// people to read; it is removed on release.
//
// Whatever else stands at the path is taken over when that loses nothing: a
// link, a pipe, a socket or a device node is never opened, only removed; an
// empty folder is removed; a file of another owner, or one with a second name
// (a hard link), goes once nobody holds it (or when it cannot even be opened),
// never written, so the other name keeps it as it was. A folder that holds
// something is left alone: the attempt fails and blockedBy() names it, for the
// player to remove.
//
// A lock with a kept file may also be held shared, by any number of holders
// at once: then the file stays on release, so that no holder ever locks a
// file that another one has already unlinked.
class Lock
{
public:
    enum class File {
        RemovedOnRelease,
        Kept,
    };
    explicit Lock(const QString &lockPath, File file = File::RemovedOnRelease);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    bool tryAcquire();
    // Shared with other shared holders (a kept file only).
    bool tryAcquireShared();
    // Tries again until the wait is over, as long as another holder is the
    // reason.
    bool acquire(std::chrono::milliseconds wait);
    // From exclusive to shared (a kept file only); the others may share it
    // from then on.
    bool share();
    void release();
    bool isHeld() const { return m_fd >= 0; }
    // After a failed attempt: true when another holder is the reason, rather
    // than the lock file not being writable (a full volume, no permission) or
    // something standing in its way.
    bool heldElsewhere() const { return m_heldElsewhere; }
    // After a failed attempt: what stands at the lock path and cannot be
    // taken over without losing something (a folder that holds anything, or
    // an entry that could not be removed). Empty otherwise.
    QString blockedBy() const { return m_blockedBy; }
    QString path() const { return m_path; }

private:
    bool attempt(bool shared);

    QString m_path;
    File m_file = File::RemovedOnRelease;
    HeldFolder m_folder;
    QString m_name;
    int m_fd = -1;
    bool m_shared = false;
    bool m_heldElsewhere = false;
    QString m_blockedBy;
};

} // namespace ReplaceJournal
