// The yardstick of bench/startup.sh: a bare Qt Quick window (one label, one
// button) with the launcher's style, font and scene graph backend. With
// TARSENN_BENCH_MARKS=1 it prints "tarsenn-bench first-frame <epoch ms>" after
// its first drawn frame, as the launcher does.
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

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
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    if (qEnvironmentVariable("TARSENN_BENCH_MARKS") == QLatin1String("1")) {
        auto *once = new QObject(window);
        QObject::connect(window, &QQuickWindow::frameSwapped, once, [once] {
            if (once->property("printed").toBool())
                return;
            once->setProperty("printed", true);
            std::printf("tarsenn-bench first-frame %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        }, Qt::QueuedConnection);
    }
    return app.exec();
}
