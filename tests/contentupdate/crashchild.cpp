// Helper program for the content update tests.
//
//   hold-lock <lock path>                      hold the update lock until killed
//   install <game> <version> <url> <sha> [<previous url> <previous sha>]
//   recover <game>
//
// install and recover print "move <n>" / "restore <n>" after each file move and
// pause a little there, so that a parent can kill them inside the commit or
// the rollback.

#include "install/gamecontenttesthooks.h"
#include "install/gamecontentupdate.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>

#include <cstdio>

namespace {

void announceMoves()
{
    GameContentTestHooks::setHook([](GameContentTestHooks::Step step, int count) {
        switch (step) {
        case GameContentTestHooks::Step::CommitMove:
            std::printf("move %d\n", count);
            break;
        case GameContentTestHooks::Step::CommitPoint:
            std::printf("committed\n");
            break;
        case GameContentTestHooks::Step::RollbackMove:
            std::printf("restore %d\n", count);
            break;
        }
        std::fflush(stdout);
        QThread::msleep(3);
    });
}

GameContentSource source(const QStringList &args, int at)
{
    GameContentSource result;
    if (args.size() > at + 1) {
        result.baseUrl = QUrl(args.at(at));
        result.sha256 = args.at(at + 1).toLatin1();
    }
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    if (mode == QLatin1String("hold-lock") && args.size() == 3) {
        QLockFile lock(args.at(2));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return 3;
        std::printf("locked\n");
        std::fflush(stdout);
        while (true)
            QThread::sleep(60);
    }

    if (mode == QLatin1String("install") && args.size() >= 6) {
        announceMoves();
        const std::atomic<bool> cancelled{false};
        const InstallResult result = GameContentUpdate::install(args.at(2), args.at(3), source(args, 4),
                                                                source(args, 6), cancelled);
        std::printf("result %s\n", qPrintable(result.message));
        return result.success ? 0 : 1;
    }

    if (mode == QLatin1String("recover") && args.size() == 3) {
        announceMoves();
        const InstallResult result = GameContentUpdate::recoverInterruptedUpdate(args.at(2));
        std::printf("result %s\n", qPrintable(result.message));
        return result.success ? 0 : 1;
    }

    std::fprintf(stderr, "usage: see the source\n");
    return 2;
}
