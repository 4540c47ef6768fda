/*
 * Settles how the program runs before its interface starts: the mode and handed-over text come
 * from the arguments, the identity and the place of the settings are set process-wide, and the
 * launcher's own updates are repaired and tidied. The functions keep no state of their own, but
 * their effects depend on order. The identity comes before the updates folder is named, and
 * recovery comes before claimLauncherUpdates(), whose lock the caller has to keep.
 */
#include "app/startup.h"

#include "install/installresult.h"

#include "platform/heldfolder.h"
#include "platform/launcherupdatejournal.h"
#include "platform/replacejournal.h"
#include "platform/settingsfile.h"
#include "services/languageservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

#include <sys/stat.h>

namespace Startup {

bool hasFirewallSwitch(int argc, const char *const *argv)
{
    // Works on the raw arguments, so it needs no application object; the program name at index 0
    // is skipped.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && qstrcmp(argv[i], kFirewallSwitch) == 0)
            return true;
    }
    return false;
}

bool isPlatformToolsMode(const QStringList &arguments, const QString &programFilePath)
{
    if (arguments.contains(QLatin1String(kPlatformToolsSwitch), Qt::CaseSensitive))
        return true;
    // The base name runs up to the first dot.
    const QString base = QFileInfo(programFilePath).baseName();
    // "calderwickcreatortools.1.2.exe" has the base name "calderwickcreatortools" and matches, so
    // a renamed copy keeps the mode as long as the part before the first dot stays.
    return base.compare(QLatin1String(kToolsProgramBaseName), Qt::CaseInsensitive) == 0;
}

QString handoffText(const QStringList &arguments)
{
    const QLatin1String prefix(kHandoffPrefix);
    QString text;
    // Runs through to the end so that a later argument replaces an earlier one: "--handoff=a
    // --handoff=b" gives "b", and a closing bare "--handoff=" gives empty text.
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix, Qt::CaseSensitive))
            text = argument.mid(prefix.size());
    }
    return text;
}

void applyApplicationIdentity(bool platformTools)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(TARSENN_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(platformTools ? QStringLiteral("CalderwickCreatorTools")
                                                       : QStringLiteral("KestrafenLauncher"));
    QGuiApplication::setApplicationDisplayName(platformTools ? QStringLiteral("Kestrafen创作工具")
                                                             : QStringLiteral("Tarsenn启动程序"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARSENN_VERSION));
    // Each mode keeps its own settings, but the language is the player's one
    // choice: the creator tools read and write it in the launcher's.
    LanguageService::setPreferenceApplication(QStringLiteral("KestrafenLauncher"));
}

QString smokeSettingsFolder(const QByteArray &rawValue)
{
    const QString folder = QString::fromLocal8Bit(rawValue).trimmed();
    // Tested for empty after trimming, so a variable of blanks counts as unset; " /tmp/s/ "
    // becomes "/tmp/s".
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

void applySettingsFormatAndLocation()
{
    // Every settings file of the program goes through SettingsFile; QSettings
    // is told the same, for anything of Qt's own that still asks it.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    const QString folder = smokeSettingsFolder(qgetenv(kSettingsDirVariable));
    if (folder.isEmpty())
        return;
    SettingsFile::setFolder(folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
}

bool recoverInterruptedLauncherUpdate(const QString &programFolder, QString *problem,
                                      std::chrono::milliseconds lockWait)
{
    const LauncherUpdateJournal::RecoveryResult result = LauncherUpdateJournal::recover(programFolder, lockWait);
    switch (result.state) {
    case LauncherUpdateJournal::Recovery::RolledBack:
        qWarning("An interrupted launcher update was rolled back.");
        return true;
    case LauncherUpdateJournal::Recovery::Failed:
        qWarning("An interrupted launcher update could not be rolled back: %s (error %d)",
                 qPrintable(result.outcome.problem.path), result.outcome.problem.error);
        if (problem)
            *problem = QStringLiteral("启动器上次的更新未能撤销，启动器文件不完整：%1。请关闭占用这些文件的程序后重新启动，"
                                      "或重新安装启动器")
                           .arg(QDir::toNativeSeparators(result.outcome.problem.path));
        return false;
    case LauncherUpdateJournal::Recovery::Occupied:
        qWarning("Something stands where the launcher keeps its update's lock or work folder: %s",
                 qPrintable(result.outcome.problem.path));
        if (problem)
            *problem = occupiedPathMessage(result.outcome.problem.path);
        return false;
    case LauncherUpdateJournal::Recovery::Blocked:
        qWarning("The launcher's folder is locked by another process while an update is pending.");
        if (problem)
            *problem = QStringLiteral("启动器更新仍在进行中，请稍后再启动启动器");
        return false;
    // In these states the launcher may start, even in Busy, and *problem stays untouched.
    case LauncherUpdateJournal::Recovery::Nothing:
    case LauncherUpdateJournal::Recovery::Cleared:
    case LauncherUpdateJournal::Recovery::Busy:
        break;
    }
    return true;
}

std::unique_ptr<ReplaceJournal::Lock> claimLauncherUpdates(const QString &updatesFolder, QString *leftover)
{
    // Logs each path it is given but keeps just the first in *leftover, so the caller's string has
    // to come in empty.
    const auto note = [leftover](const QString &path, const char *what) {
        qWarning("%s: %s", what, qPrintable(path));
        if (leftover && leftover->isEmpty())
            *leftover = occupiedPathMessage(path);
    };
    const QString lockPath = LauncherUpdateJournal::stagingLockPath(updatesFolder);
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    auto inUse = std::make_unique<ReplaceJournal::Lock>(lockPath, ReplaceJournal::Lock::File::Kept);
    // Exclusive first, as only a sole user may delete here. When that fails, a shared hold is
    // tried instead, unless something stands in the lock's place. The lock object is returned in
    // each case, even if it holds nothing, so a non-null result doesn't prove the folder is held.
    if (!inUse->tryAcquire()) {
        // Another launcher or an updater uses the folder: it stays as it is.
        if (!inUse->blockedBy().isEmpty())
            note(inUse->blockedBy(), "Earlier launcher updates are not removed while this stands where their lock goes");
        else if (!inUse->tryAcquireShared())
            qWarning("The lock of the updates folder cannot be held: %s", qPrintable(lockPath));
        return inUse;
    }
    struct stat st {};
    // cleanPath drops a trailing slash; with one, lstat would follow a link to its target and
    // report a folder.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(updatesFolder));
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            // Not the folder the launcher makes: the entry goes, a link as a link.
            if (const ReplaceJournal::Problem problem = ReplaceJournal::removeTree(updatesFolder))
                note(problem.path, "Cannot remove");
        } else {
            int error = 0;
            // The check above and this open are separate steps, so a link that took the folder's
            // place in between is refused here too. Entries are then removed through the held
            // folder.
            const HeldFolder updates = HeldFolder::open(updatesFolder, HeldFolder::AtPath::RefuseLink, &error);
            QStringList names;
            if (!error)
                error = updates.entryNames({}, &names);
            if (error)
                note(updatesFolder, "Cannot list the updates folder");
            // One entry that can't be removed doesn't stop the others; each failure is noted with
            // the deepest path known, or the entry's own when none was given.
            for (const QString &name : std::as_const(names)) {
                QString failedAt;
                if (updates.removeTree(name, &failedAt) != 0)
                    note(failedAt.isEmpty() ? updates.pathOf(name) : failedAt,
                         "Cannot remove what an earlier launcher update left");
            }
        }
    }
    // Given up to shared only after the removal, so that no other launcher starts using the folder
    // while it is being emptied. From here on other launchers can share it, and their own
    // exclusive try fails for as long as this lock lives, which keeps them from deleting.
    inUse->share();
    return inUse;
}

} // namespace Startup
