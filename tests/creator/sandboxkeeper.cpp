// A stand-in launcher for the converter run tests: starts the sandbox probe
// in the converter's sandbox, reading this program's standard input (so it
// waits for as long as whoever holds the other end of that wants), prints the
// probe's process id and then waits to be killed.
#include "creator/converterruntime.h"
#include "platform/linuxprocesssandbox.h"
#include "platform/privatetemp.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const QString folder = PrivateTemp::createFolder(QStringLiteral("CreatorRuntime-"));
    QString copy, error;
    if (folder.isEmpty() || !copyIsolatedRuntime(QString::fromLocal8Bit(argv[1]), folder, copy, error)
        || !sealRuntimeFolder(folder, error)) {
        std::fprintf(stderr, "runtime: %s\n", qPrintable(error));
        return 1;
    }
    SandboxSpec spec;
    spec.program = copy;
    spec.arguments = {QStringLiteral("readfd"), QStringLiteral("0")};
    spec.runtimeFolder = folder;
    spec.standardInput = 0;
    LinuxProcessSandbox sandbox;
    // Started from the thread that stays: the parent-death signal follows
    // the thread that started the child.
    SandboxStart start = sandbox.start(spec);
    if (!start.started) {
        std::fprintf(stderr, "start: %s\n", qPrintable(start.error));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(start.process.pid()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
