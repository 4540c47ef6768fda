#include "messagebox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

bool dialogsWanted()
{
    const QByteArray off = qgetenv("TARSENN_UPDATER_NO_DIALOG");
    if (!off.isEmpty() && off != "0")
        return false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM").toLower();
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    if (platform.startsWith("wayland"))
        return !qgetenv("WAYLAND_DISPLAY").isEmpty();
    if (platform.startsWith("xcb"))
        return !qgetenv("DISPLAY").isEmpty();
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

void showUpdaterMessage(updater::MessageKind kind, const QString &text)
{
    std::fprintf(stderr, "TarsennUpdater: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!dialogsWanted())
        return;

    // The application object is made only now: a run that needs no box never
    // touches the display. If the display cannot be reached, Qt falls back to
    // the off-screen platform and the box is skipped.
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen"
                                                                                       : "wayland;xcb;offscreen");
        static int argc = 1;
        static char name[] = "TarsennUpdater";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives until the program ends
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QMessageBox box(kind == updater::MessageKind::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    updater::kMessageCaption, text, QMessageBox::Ok);
    box.exec();
}
