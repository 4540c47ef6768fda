#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace ReplaceJournal {
class Lock;
}

// Decisions `main` takes before and right after the application object exists.
namespace Startup {

inline constexpr const char *kFirewallSwitch = "--configure-firewall";
inline constexpr const char *kPlatformToolsSwitch = "--platform-tools";
inline constexpr const char *kHandoffPrefix = "--handoff=";
inline constexpr const char *kToolsProgramBaseName = "CalderwickCreatorTools";
inline constexpr const char *kSettingsDirVariable = "TARSENN_SMOKE_SETTINGS_DIR";

// True when any argument after the program name is exactly the firewall switch.
bool hasFirewallSwitch(int argc, const char *const *argv);

// "--platform-tools" among the arguments (case-sensitive), or a program file
// whose base name is the creator-tools name (ignoring case).
bool isPlatformToolsMode(const QStringList &arguments, const QString &programFilePath);

// Text after the last "--handoff=" argument, unchanged; empty when none.
QString handoffText(const QStringList &arguments);

// Organisation, application names, display name and version for the mode.
void applyApplicationIdentity(bool platformTools);

// INI as the settings format; both scopes below the smoke folder when set.
void applySettingsFormatAndLocation();

// The cleaned settings folder from the raw variable value, or empty.
QString smokeSettingsFolder(const QByteArray &rawValue);

// An update of the launcher's own files that was stopped half-way (the updater
// killed, the machine off) is rolled back before the launcher reads anything
// from its folder; leftovers of a finished one are removed. Left alone while
// the updater still works there, as long as nothing is half replaced. Returns
// false when the launcher must not run: the rollback failed, or another
// process kept the folder locked with an update pending past lockWait;
// *problem then holds the text to show the player.
bool recoverInterruptedLauncherUpdate(const QString &programFolder, QString *problem = nullptr,
                                      std::chrono::milliseconds lockWait = std::chrono::milliseconds(5000));

// What earlier updates of the launcher left in its updates folder (staging
// folders, unfinished downloads, unpacked packages, the updater's copies of
// old files) is removed once no other launcher and no updater uses that
// folder; a link there goes as a link. The returned lock holds the folder's
// in-use lock, shared, for as long as it lives: the launcher keeps it while it
// runs. Run only once the launcher's own folder is whole, and once the
// application's identity (which names the folder) is set. *leftover names
// what could not be removed, or what stands where the lock goes and keeps the
// folder from being tidied (it is also logged); the launcher runs either way.
std::unique_ptr<ReplaceJournal::Lock> claimLauncherUpdates(const QString &updatesFolder, QString *leftover = nullptr);


} // namespace Startup
