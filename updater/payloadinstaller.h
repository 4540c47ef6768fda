#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace updater {

class UpdateLog;

// One file replaced in this run, in the order of replacement. The journal
// lives only in memory for one installPayload call.
struct JournalEntry
{
    QString target;       // install folder + relative path
    QString backup;       // backup folder + relative path
    bool existed = false; // something stood at target, so backup holds it
    bool wasLink = false; // ... and it was a link, saved as a link
};

struct Journal
{
    QList<JournalEntry> entries;
    // Folders made for new files, outermost first; removed again on rollback
    // when they are empty, so a failed run leaves the tree as it found it.
    QStringList createdFolders;
};

// Steps a test can make fail through InstallSettings::faultHook.
enum class InstallStep { Backup, CopyTemporary, Move, Restore };

struct InstallSettings
{
    int replaceAttempts = 20;
    std::chrono::milliseconds retryDelay{250};
    // Test seam: asked before each step with the path it works on; a non-zero
    // errno value makes the step fail with that error.
    std::function<int(InstallStep step, const QString &path)> faultHook;
};

struct RollbackReport
{
    int undone = 0;
    // Targets that could not be put back, each with the system error.
    QList<QPair<QString, int>> failures;
};

// Letter case of A-Z ignored, nothing else folded.
bool equalsIgnoreCase(QStringView a, QStringView b);

// Files that belong to the user rather than to the launcher: the installed
// game and applications, downloads and Lumvex data. Never touched by an update.
bool isPreservedPath(const QString &relativePath);

// Puts `source` in place of `target`: writes it beside the target as
// target + ".update-new" and moves it over the target in one step. Retried
// while the target is busy; `errorCode` holds the last failure.
bool replaceFile(const QString &source, const QString &target, int &errorCode,
                 const InstallSettings &settings = {});

// Undoes the journal newest first: restores saved files, removes new ones and
// the folders made for them. Every delete stays inside `installRoot`.
RollbackReport rollbackJournal(const Journal &journal, const QString &installRoot,
                               const InstallSettings &settings = {});

// Copies every regular file of `payloadFolder` over the file of the same
// relative path in `installFolder`, saving each old file in `backupFolder`
// first. On any failure it logs the cause, rolls back, logs the rollback and
// returns false, leaving the install folder as it was.
bool installPayload(const QString &payloadFolder, const QString &installFolder,
                    const QString &backupFolder, UpdateLog &log,
                    const InstallSettings &settings = {});

} // namespace updater
