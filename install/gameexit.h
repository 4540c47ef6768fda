#pragma once

#include <QProcess>

// How the game's process ended, as the launcher reports it.
enum class GameExitKind {
    LaunchDataRejected, // a normal exit with code 1 within the first ten seconds
    Crashed,
    Exited,
};

// The game answers launch data it does not accept by exiting normally with
// code 1 at once; later, the same code is an ordinary exit. elapsedMs is -1
// when the start time is unknown.
inline GameExitKind classifyGameExit(QProcess::ExitStatus status, int exitCode, qint64 elapsedMs)
{
    if (status == QProcess::NormalExit && exitCode == 1 && elapsedMs >= 0 && elapsedMs <= 9999)
        return GameExitKind::LaunchDataRejected;
    if (status == QProcess::CrashExit)
        return GameExitKind::Crashed;
    return GameExitKind::Exited;
}
