// Helper program of the kill trials: runs one install path, or one recovery,
// the way the launcher or the updater would, in a process of its own.
//
//   [--stop-at=N] content <game> <version> <sha> <build dir> [<old sha> <old build dir>]
//   [--stop-at=N] package <archive> <destination> <version>
//   [--stop-at=N] updater <updater arguments...>
//   [--stop-at=N] recover-game <game>
//   [--stop-at=N] recover-launcher <folder>
//
// Every step boundary (each file prepared, the record written, each move, the
// commit point, each entry of a rollback) is printed as "step <n>". With
// --stop-at the program kills itself with SIGKILL at the n-th boundary, so
// the trial stops exactly there.

#include "crashfixtures.h"

#include "platform/replacejournal.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_stopAt = 0;
int g_steps = 0;

void killChildBoundary()
{
    ++g_steps;
    std::printf("step %d\n", g_steps);
    std::fflush(stdout);
    if (g_steps == g_stopAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--stop-at=")))
        g_stopAt = args.takeFirst().mid(10).toInt();

    ReplaceJournal::setStepHook([](ReplaceJournal::Step, int) { killChildBoundary(); });
    ReplaceJournal::setPrepareHook([](int) { killChildBoundary(); });

    const CrashFixture::CommandResult result = CrashFixture::runCommand(args);
    std::printf("result %d %s\n", result.exitCode, qPrintable(result.message));
    std::fflush(stdout);
    return result.exitCode;
}
