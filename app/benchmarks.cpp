#include "app/benchmarks.h"

#include "controller/launchercontroller.h"

#include <QDateTime>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QVariant>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void printBenchMark(const QByteArray &mark)
{
    std::printf("tarsenn-bench %s %lld\n", mark.constData(),
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
}

// Prints the mark after the next frame the window puts on screen.
void markAfterNextFrame(QQuickWindow *window, const QByteArray &mark)
{
    // frameSwapped may come from the render thread; the mark is printed once.
    auto *once = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, once, [once, mark] {
        if (once->property("printed").toBool())
            return;
        once->setProperty("printed", true);
        printBenchMark(mark);
        once->deleteLater();
    }, Qt::QueuedConnection);
    window->update();
}

QQuickWindow *benchMainWindow(QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

void runBenchCommand(QQmlApplicationEngine &engine, LauncherController &controller, const QByteArray &line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    QQuickWindow *window = benchMainWindow(engine);
    if (!window || words.isEmpty())
        return;
    if (words.constFirst() == "sign-in" && words.size() == 3) {
        controller.login(QString::fromUtf8(words.at(1)), QString::fromUtf8(words.at(2)), false, false);
    } else if (words.constFirst() == "page" && words.size() == 2) {
        QObject *shell = window->findChild<QObject *>(QStringLiteral("launcherShell"));
        if (shell && QMetaObject::invokeMethod(shell, "selectPage", Q_ARG(QVariant, words.at(1).toInt())))
            markAfterNextFrame(window, "page " + words.at(1));
        else
            printBenchMark("page-failed " + words.at(1));
    }
}

} // namespace

bool BenchMarks::enabled()
{
    return qEnvironmentVariable("TARSENN_BENCH_MARKS") == QLatin1String("1");
}

void BenchMarks::install(QQmlApplicationEngine &engine, LauncherController &controller)
{
    QQuickWindow *window = benchMainWindow(engine);
    if (!enabled() || !window)
        return;
    markAfterNextFrame(window, "first-frame");

    // The home page is usable once the session and the player's data are in
    // and a frame shows them.
    auto *homeWatch = new QObject(window);
    const auto checkHome = [window, &controller, homeWatch] {
        if (controller.loggedIn() && controller.gameProfileLoaded()
            && controller.gameState() != LauncherController::Syncing) {
            markAfterNextFrame(window, "home");
            homeWatch->deleteLater();
        }
    };
    QObject::connect(&controller, &LauncherController::stateChanged, homeWatch, checkHome);
    QObject::connect(&controller, &LauncherController::onlineDataChanged, homeWatch, checkHome);

#ifdef Q_OS_UNIX
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
    auto *buffer = new QByteArray;
    QObject::connect(input, &QSocketNotifier::destroyed, [buffer] { delete buffer; });
    QObject::connect(input, &QSocketNotifier::activated, window, [input, buffer, &engine, &controller] {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input->setEnabled(false);
            return;
        }
        buffer->append(chunk, got);
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            runBenchCommand(engine, controller, line);
        }
    });
#endif
}
