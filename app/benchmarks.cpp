#include "app/benchmarks.h"

#include "controller/launchercontroller.h"

#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void printBenchMark(const QByteArray &mark, qint64 atMs = QDateTime::currentMSecsSinceEpoch())
{
    std::printf("tarsenn-bench %s %lld\n", mark.constData(), static_cast<long long>(atMs));
    std::fflush(stdout);
}

// Prints the mark for the next frame the window puts on screen, with the time
// the render thread swapped it: the window's own thread may first run what
// that frame set off (the work held back until the first frame), and the
// frame was on screen all the while.
void markAfterNextFrame(QQuickWindow *window, const QByteArray &mark)
{
    auto *once = new QObject(window);
    auto swappedAt = std::make_shared<std::atomic<qint64>>(0);
    QObject::connect(window, &QQuickWindow::frameSwapped, once, [swappedAt] {
        qint64 none = 0;
        swappedAt->compare_exchange_strong(none, QDateTime::currentMSecsSinceEpoch());
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, once, [once, mark, swappedAt] {
        if (once->property("printed").toBool())
            return;
        once->setProperty("printed", true);
        const qint64 at = swappedAt->load();
        printBenchMark(mark, at > 0 ? at : QDateTime::currentMSecsSinceEpoch());
        once->deleteLater();
    }, Qt::QueuedConnection);
    window->update();
}

QQuickWindow *benchMainWindow(QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

// Runs `check` every 100 ms until it holds (mark after the next frame) or
// `seconds` pass (the failure mark).
void markWhen(QQuickWindow *window, const QByteArray &mark, int seconds, std::function<bool()> check)
{
    auto *poll = new QTimer(window);
    auto *left = new int(seconds * 10);
    QObject::connect(poll, &QTimer::destroyed, [left] { delete left; });
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, left, mark, check] {
        if (check()) {
            markAfterNextFrame(window, mark);
            poll->deleteLater();
        } else if (--*left <= 0) {
            printBenchMark(mark + "-failed");
            poll->deleteLater();
        }
    });
    poll->start(100);
}

QVariant evaluateIn(QObject *scope, const QString &script)
{
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant result = expression.evaluate();
    if (expression.hasError())
        std::fprintf(stderr, "tarsenn-bench: %s\n", qPrintable(expression.error().toString()));
    return result;
}

// The creator page's 3D editor as a new creator reaches it: a project made
// through the page's own form, then the editor step, then (when a model file
// is given) the page's model dialog opened on the model's folder, and the
// file it names imported as the dialog's acceptance imports it (an FBX model
// through the converter) and shown.
void openCreatorEditor(QQuickWindow *window, LauncherController &controller, QObject *shell, const QString &model)
{
    QMetaObject::invokeMethod(shell, "selectPage", Q_ARG(QVariant, 6));
    enum class Step { Project, Editor, Dialog, Import, Shown };
    markWhen(window, "editor", 180, [window, &controller, model, step = Step::Project]() mutable {
        QObject *page = window->findChild<QObject *>(QStringLiteral("launcherCreatorPage"));
        if (!page || !controller.creatorStudioVisible())
            return false;
        const QByteArray places =
            QJsonDocument(QJsonArray{ QUrl::fromLocalFile(QFileInfo(model).absolutePath()).toString(QUrl::FullyEncoded),
                                      QUrl::fromLocalFile(QFileInfo(model).absoluteFilePath()).toString(QUrl::FullyEncoded) })
                .toJson(QJsonDocument::Compact);
        switch (step) {
        case Step::Project:
            step = Step::Editor;
            evaluateIn(page, QStringLiteral(
                "if (!hasWorkspace) {"
                "  projectStep.modSlug.text = 'benchdevice'; projectStep.displayName.text = 'Bench device';"
                "  projectStep.version.text = '1.0.0'; projectStep.description.text = 'Start-up bench';"
                "  if (projectStep.categorySelection.currentIndex < 0) projectStep.categorySelection.currentIndex = 0"
                "}"
                "createProjectAndContinue()"));
            return false;
        case Step::Editor:
            if (page->property("currentStep").toInt() != 1)
                return false;
            if (model.isEmpty())
                return true;
            step = Step::Dialog;
            evaluateIn(page, QStringLiteral("openModelDialog(); modelDialog.currentFolder = %1[0]")
                                 .arg(QString::fromUtf8(places)));
            return false;
        case Step::Dialog:
            if (!evaluateIn(page, QStringLiteral("modelDialog.visible")).toBool())
                return false;
            step = Step::Import;
            evaluateIn(page, QStringLiteral("modelDialog.close(); beginModelImport(%1[1])").arg(QString::fromUtf8(places)));
            return false;
        case Step::Import:
        case Step::Shown:
            return page->property("editorModelLoaded").toBool();
        }
        return false;
    });
}

// Closes what the window opened by itself after the sign-in (the update
// prompt, unread replies and messages), as a player would, and takes the
// pointer off the window; marks "dismissed" once no popup has come back.
void dismissPopups(QQuickWindow *window)
{
    if (QScreen *screen = window->screen())
        QCursor::setPos(screen, screen->geometry().topLeft());
    markWhen(window, "dismissed", 60, [window, quietPolls = 0]() mutable {
        const int open = evaluateIn(window, QStringLiteral(
            "(function() {"
            "  for (const name in madeDialogs) madeDialogs[name].close();"
            "  closeSignedInPopups();"
            "  return signedInPopups().filter(popup => popup.visible).length"
            "})()")).toInt();
        quietPolls = open == 0 ? quietPolls + 1 : 0;
        if (quietPolls < 10)
            return false;
        // Whether the figures that follow are those of a moving ticker.
        const QObject *ticker = window->findChild<QObject *>(QStringLiteral("homeComplaintTicker"));
        const QObject *motion = ticker ? ticker->property("motion").value<QObject *>() : nullptr;
        const bool moving = motion && motion->property("running").toBool() && !motion->property("paused").toBool();
        std::printf("tarsenn-bench-note ticker %s\n", moving ? "moving" : "still");
        std::fflush(stdout);
        return true;
    });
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
    } else if (words.constFirst() == "dismiss") {
        dismissPopups(window);
    } else if (words.constFirst() == "minimize") {
        // A minimised window may draw nothing more: marked at once.
        window->showMinimized();
        printBenchMark("minimized");
    } else if (words.constFirst() == "restore") {
        window->showNormal();
        markAfterNextFrame(window, "restored");
    } else if (words.constFirst() == "editor") {
        QObject *shell = window->findChild<QObject *>(QStringLiteral("launcherShell"));
        // The model's path is the rest of the line: it may hold spaces.
        const QByteArray model = line.trimmed().mid(words.constFirst().size()).trimmed();
        if (shell)
            openCreatorEditor(window, controller, shell, QString::fromUtf8(model));
        else
            printBenchMark("editor-failed");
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
