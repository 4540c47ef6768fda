// A stand-in launcher that ends with a converter standby on its way: keeps a
// standby of the converter named on its command line, made before anything
// its start uses (as the launcher makes it, signed out at its start), and
// returns from main after the given microseconds ("starting <us>") or, once
// the standby is ready, lets the application object go and prints the
// standby's process id and whether it still runs ("ready").
#include "creator/converterstandby.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    const bool starting = std::strcmp(argv[2], "starting") == 0 && argc == 4;
    qint64 pid = 0;
    {
        QCoreApplication application(argc, argv);
        ConverterStandby::shared().end();
        ConverterStandby::shared().keepReady(QString::fromLocal8Bit(argv[1]));
        if (starting) {
            QThread::usleep(std::strtoul(argv[3], nullptr, 10));
            return 0;
        }
        if (!ConverterStandby::shared().waitUntilReady(TestSupport::kEventWaitMs)) {
            std::fprintf(stderr, "no standby: %s\n", qPrintable(ConverterStandby::shared().lastFailure()));
            return 1;
        }
        pid = ConverterStandby::shared().readyProcessId();
    }
    const bool gone = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    std::printf("%lld %s\n", static_cast<long long>(pid), gone ? "gone" : "running");
    return 0;
}
