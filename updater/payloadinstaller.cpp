#include "updater/payloadinstaller.h"

#include "updater/fileops.h"
#include "updater/pathguard.h"
#include "updater/updatelog.h"
#include "updater/updateroptions.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace updater {
namespace {

const QString kTemporarySuffix = QStringLiteral(".update-new");

fs::path toFsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

int injectedFault(const InstallSettings &settings, InstallStep step, const QString &path)
{
    return settings.faultHook ? settings.faultHook(step, path) : 0;
}

// Lists the regular files of the payload, depth first, each folder's entries
// sorted by name so that runs are repeatable. Links to folders are not
// entered; a link to a file counts as a file. The whole tree is listed before
// anything is changed, so a payload that cannot be read changes nothing.
void listPayloadFiles(const fs::path &folder, std::vector<fs::path> &files, std::error_code &error)
{
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        entries.push_back(it->path());
    }
    if (error)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const fs::path &a, const fs::path &b) { return a.filename().native() < b.filename().native(); });
    for (const fs::path &entry : entries) {
        std::error_code ignored;
        const fs::file_status own = fs::symlink_status(entry, ignored);
        if (fs::is_directory(own)) {
            listPayloadFiles(entry, files, error);
            if (error)
                return;
            continue;
        }
        if (fs::is_regular_file(fs::status(entry, ignored)))
            files.push_back(entry);
    }
}

// Relative path of a payload file below the payload folder, both made
// canonical (links and dot elements resolved as far as the path exists).
// Empty when the file must be skipped.
QString relativePayloadPath(const fs::path &file, const fs::path &canonicalRoot)
{
    std::error_code error;
    const fs::path canonicalFile = fs::weakly_canonical(file, error);
    if (error)
        return QString();
    const QString relative = fromFsPath(canonicalFile.lexically_relative(canonicalRoot).generic_string());
    // ".." first: the file is reached through a link leading out of the
    // payload (or its top-level name begins with two dots).
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")))
        return QString();
    return relative;
}

void logRollback(UpdateLog &log, const Journal &journal, const RollbackReport &report)
{
    for (const auto &failure : report.failures)
        log.writeLine(QStringLiteral("Rollback failed for ") + quotedPath(failure.first) + QStringLiteral(": ")
                      + systemErrorMessage(failure.second));
    if (journal.entries.isEmpty())
        log.writeLine(QStringLiteral("Nothing to roll back; no file was changed."));
    else if (report.failures.isEmpty())
        log.writeLine(QStringLiteral("Rolled back %1 replaced file(s); the previous files are restored.")
                          .arg(report.undone));
    else
        log.writeLine(QStringLiteral("Rollback incomplete: %1 of %2 file(s) could not be restored.")
                          .arg(report.failures.size())
                          .arg(journal.entries.size()));
}

} // namespace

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
    if (elements.isEmpty())
        return true;
    const QString &first = elements.first();
    for (QStringView name : {u"SamplingPacket", u"Quellan", u"manage", u"Downloads"}) {
        if (equalsIgnoreCase(first, name))
            return true;
    }
    return equalsIgnoreCase(first, u"LumvexTarsenn") && elements.size() > 1
        && equalsIgnoreCase(elements.at(1), u"abdata");
}

bool replaceFile(const QString &source, const QString &target, int &errorCode, const InstallSettings &settings)
{
    const QString temporary = target + kTemporarySuffix;
    const int attempts = std::max(1, settings.replaceAttempts);
    for (int attempt = 1;; ++attempt) {
        errorCode = 0;
        if (const int error = fileops::createFolderChain(parentPath(target))) {
            errorCode = error;
            return false;
        }
        int error = injectedFault(settings, InstallStep::CopyTemporary, target);
        if (!error)
            error = fileops::copyFileFresh(source, temporary);
        if (!error) {
            error = injectedFault(settings, InstallStep::Move, target);
            if (!error)
                error = fileops::replaceDurably(temporary, target);
            if (!error)
                return true;
        }
        errorCode = error;
        // A file another program still holds may be free a moment later.
        std::this_thread::sleep_for(settings.retryDelay);
        if (attempt >= attempts)
            break;
    }
    fileops::removeFile(temporary);
    return false;
}

RollbackReport rollbackJournal(const Journal &journal, const QString &installRoot, const InstallSettings &settings)
{
    RollbackReport report;
    for (qsizetype i = journal.entries.size() - 1; i >= 0; --i) {
        const JournalEntry &entry = journal.entries.at(i);
        int error = injectedFault(settings, InstallStep::Restore, entry.target);
        if (!error && entry.existed) {
            if (!isParentChainInsideRoot(entry.target, installRoot)) {
                error = EPERM;
            } else {
                // Restore beside the target and move over it, so a failed
                // restore never leaves a half-written file.
                const QString temporary = entry.target + kTemporarySuffix;
                error = entry.wasLink ? fileops::copyLink(entry.backup, temporary)
                                      : fileops::copyFileFresh(entry.backup, temporary);
                if (!error)
                    error = fileops::replaceDurably(temporary, entry.target);
                if (error)
                    fileops::removeFile(temporary);
            }
        } else if (!error) {
            if (!isPathInsideRoot(entry.target, installRoot))
                error = EPERM;
            else if (const int removeError = fileops::removeFile(entry.target); removeError && removeError != ENOENT)
                error = removeError;
        }
        if (error)
            report.failures.append({entry.target, error});
        else
            ++report.undone;
    }
    for (qsizetype i = journal.createdFolders.size() - 1; i >= 0; --i) {
        const QString &folder = journal.createdFolders.at(i);
        // Only empty folders go: anything found in them is not ours to drop.
        if (isPathInsideRoot(folder, installRoot))
            fileops::removeEmptyFolder(folder);
    }
    return report;
}

bool installPayload(const QString &payloadFolder, const QString &installFolder, const QString &backupFolder,
                    UpdateLog &log, const InstallSettings &settings)
{
    // Backups written into the payload would be copied as payload, and a
    // backup over the install folder would overwrite what it saves.
    if (pathsOverlap(backupFolder, payloadFolder) || isSameOrInside(installFolder, backupFolder)) {
        log.writeLine(QStringLiteral("Backup directory overlaps the payload or install folder: ")
                      + quotedPath(backupFolder));
        return false;
    }

    std::vector<fs::path> files;
    std::error_code walkError;
    const fs::path payloadRoot = toFsPath(payloadFolder);
    listPayloadFiles(payloadRoot, files, walkError);
    if (walkError) {
        log.writeLine(QStringLiteral("Payload traversal failed: ") + systemErrorMessage(walkError.value()));
        return false;
    }

    if (const int error = fileops::createFolderChain(backupFolder)) {
        log.writeLine(QStringLiteral("Cannot create backup directory: ") + systemErrorMessage(error));
        return false;
    }

    std::error_code rootError;
    const fs::path canonicalRoot = fs::weakly_canonical(payloadRoot, rootError);
    if (rootError)
        return true; // nothing can be placed safely; the files are skipped

    Journal journal;
    auto fail = [&](const QString &line) {
        log.writeLine(line);
        const RollbackReport report = rollbackJournal(journal, installFolder, settings);
        logRollback(log, journal, report);
        return false;
    };

    for (const fs::path &file : files) {
        const QString relative = relativePayloadPath(file, canonicalRoot);
        if (relative.isEmpty() || isPreservedPath(relative))
            continue;
        const QString target = joinPath(installFolder, relative);
        const QString backup = joinPath(backupFolder, relative);
        const QString quotedTarget = quotedPath(target);

        // Never write through a linked folder: such a file could not be
        // removed again by the rollback, whose deletes refuse links.
        if (!isParentChainInsideRoot(target, installFolder))
            return fail(QStringLiteral("Replace failed for ") + quotedTarget
                        + QStringLiteral(": the path leads through a symbolic link"));

        int kindError = 0;
        const fileops::EntryKind kind = fileops::entryKind(target, kindError);
        if (kindError)
            return fail(QStringLiteral("Cannot read state of ") + quotedTarget + QStringLiteral(": ")
                        + systemErrorMessage(kindError));
        const bool existed = kind != fileops::EntryKind::Missing;
        const bool wasLink = kind == fileops::EntryKind::Link;

        if (existed) {
            fileops::createFolderChain(parentPath(backup));
            int error = injectedFault(settings, InstallStep::Backup, target);
            if (!error)
                error = wasLink ? fileops::copyLink(target, backup) : fileops::copyFileFresh(target, backup);
            if (error)
                return fail(QStringLiteral("Backup failed for ") + quotedTarget + QStringLiteral(": ")
                            + systemErrorMessage(error));
        }

        QStringList created;
        const int folderError = fileops::createFolderChain(parentPath(target), &created);
        journal.createdFolders.append(created);
        int error = folderError;
        if (!error)
            replaceFile(fromFsPath(file), target, error, settings);
        if (error)
            return fail(QStringLiteral("Replace failed for ") + quotedTarget + QStringLiteral(": ")
                        + systemErrorMessage(error));
        journal.entries.append({target, backup, existed, wasLink});
    }
    return true;
}

} // namespace updater
