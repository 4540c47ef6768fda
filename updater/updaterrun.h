#pragma once

#include "updater/payloadinstaller.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace updater {

// The program's exit codes. There is no 1.
enum ExitCode : int {
    ExitSuccess = 0,          // installed and restarted, or the restart was skipped
    ExitBadCommandLine = 2,   // a required option is missing or empty
    ExitWaitTimedOut = 3,     // the launcher did not end, or could not be watched
    ExitInstallFailed = 4,    // the replaced files were put back
    ExitRestartFailed = 5,    // installed, but the launcher could not be started
};

enum class MessageKind { Error, Warning };

inline const QString kMessageCaption = QStringLiteral("Tarsenn 更新");
inline const QString kWaitTimedOutMessage = QStringLiteral("等待 Tarsenn 退出超时，更新未安装。");
inline const QString kInstallFailedMessage =
    QStringLiteral("启动器更新安装失败，原有文件已尝试恢复。请查看 TarsennUpdate.log。");
inline const QString kDiskFullMessage = QStringLiteral("磁盘空间不足，启动器更新未安装，原有文件保持不变。");
inline const QString kRestartFailedMessage = QStringLiteral("更新已安装，但无法自动重新启动，请手动打开 Tarsenn。");
inline const QString kLogFileName = QStringLiteral("TarsennUpdate.log");
inline const QString kUpdatedArgument = QStringLiteral("--updated");

using StartProgram = std::function<bool(const QString &program, const QStringList &arguments,
                                        const QString &workingFolder, int &errorCode)>;

// Everything a run depends on beyond its arguments, so tests can shorten the
// waits and watch the boxes and the restart.
struct RunSettings
{
    std::chrono::milliseconds waitTimeout{120000};
    // Lets the launcher's last file handles close after its process is gone.
    std::chrono::milliseconds settlePause{400};
    InstallSettings install;
    std::function<void(MessageKind kind, const QString &text)> showMessage;
    StartProgram startProgram; // empty: startDetachedProgram
};

// Starts a program detached, with its standard input closed. On failure
// `errorCode` is the system error that explains it (2 for a missing file).
bool startDetachedProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
                          int &errorCode);

enum class CleanupOutcome { Removed, Refused, Incomplete };

// Deletes the staging folder after a successful install. It must be a real
// folder (not a link) that holds the payload and lies apart from the install
// folder; every entry is deleted through the path-inside-root guard, and a
// link inside it is removed as a link, never followed.
CleanupOutcome removeStagingFolder(const QString &stagingFolder, const QString &payloadFolder,
                                   const QString &installFolder);

// One run of the updater. `arguments` includes the program at element 0.
int runUpdater(const QStringList &arguments, const RunSettings &settings = {});

} // namespace updater
