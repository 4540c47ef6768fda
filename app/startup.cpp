#include "app/startup.h"

#include "platform/launcherupdatejournal.h"
#include "services/languageservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>

namespace Startup {

bool hasFirewallSwitch(int argc, const char *const *argv)
{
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
    return base.compare(QLatin1String(kToolsProgramBaseName), Qt::CaseInsensitive) == 0;
}

QString handoffText(const QStringList &arguments)
{
    const QLatin1String prefix(kHandoffPrefix);
    QString text;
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
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

void applySettingsFormatAndLocation()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    const QString folder = smokeSettingsFolder(qgetenv(kSettingsDirVariable));
    if (folder.isEmpty())
        return;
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
    case LauncherUpdateJournal::Recovery::Blocked:
        qWarning("The launcher's folder is locked by another process while an update is pending.");
        if (problem)
            *problem = QStringLiteral("启动器更新仍在进行中，请稍后再启动启动器");
        return false;
    case LauncherUpdateJournal::Recovery::Nothing:
    case LauncherUpdateJournal::Recovery::Cleared:
    case LauncherUpdateJournal::Recovery::Busy:
        break;
    }
    return true;
}

} // namespace Startup
