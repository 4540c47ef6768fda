// The yardstick of bench/startup.sh: a bare Qt Quick window (one label, one
// button) with the launcher's style, font and scene graph backend. With
// TARSENN_BENCH_MARKS=1 it prints "tarsenn-bench first-frame <epoch ms>" with
// the time its first frame was swapped, as the launcher does, and takes
// "minimize" and "restore" lines on standard input (marked "minimized" and
// "restored").
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <atomic>
#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1024
    height: 768
    visible: true
    title: "Tarsenn"
    font.family: "Microsoft YaHei UI"
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label { text: "Kestrafen 启动器" }
        Button { text: "登录" }
    }
}
)"));
    const auto mark = [](const char *name) {
        std::printf("tarsenn-bench %s %lld\n", name, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
    };
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    if (qEnvironmentVariable("TARSENN_BENCH_MARKS") == QLatin1String("1")) {
        // The time the render thread swapped the frame, printed from this
        // thread, as the launcher marks its frames.
        auto *once = new QObject(window);
        auto swappedAt = std::make_shared<std::atomic<long long>>(0);
        QObject::connect(window, &QQuickWindow::frameSwapped, once, [swappedAt] {
            long long none = 0;
            swappedAt->compare_exchange_strong(none, QDateTime::currentMSecsSinceEpoch());
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, once, [once, swappedAt] {
            if (once->property("printed").toBool())
                return;
            once->setProperty("printed", true);
            std::printf("tarsenn-bench first-frame %lld\n", swappedAt->load());
            std::fflush(stdout);
        }, Qt::QueuedConnection);
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
        QObject::connect(input, &QSocketNotifier::activated, window, [input, window, mark] {
            char line[64];
            const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            const QByteArray words = QByteArray(line, got);
            if (words.contains("minimize")) {
                window->showMinimized();
                mark("minimized");
            } else if (words.contains("restore")) {
                window->showNormal();
                mark("restored");
            }
        });
    }
    return app.exec();
}
