#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <memory>

class LanguageService;
class LauncherController;
class MemoryRelease;
class QtCatalogues;
class StockDialogLook;
class QQmlApplicationEngine;
class QQuickWindow;
namespace ReplaceJournal {
class Lock;
}

// How the interface starts: the mode, the hand-off text and the folder of the
// launcher's own files, all taken from the command line by default.
struct GuiStartOptions
{
    bool platformTools = false;
    QString handoff;
    QString programFolder;
    // How long a lock held elsewhere is waited for while an update of the
    // launcher's own files is pending.
    std::chrono::milliseconds updateLockWait{5000};

    // From the application's arguments and program file.
    static GuiStartOptions fromApplication();
    static GuiStartOptions fromArguments(const QStringList &arguments, const QString &programFilePath);
};

// The launcher's interface and the objects behind it, as the program runs it
// and as tests drive it: one start path, so the wiring a test sees is the
// wiring the player gets.
//
// Construction (after the application object exists) rolls back an
// interrupted self-update, gives the process its identity and settings
// format, removes what earlier self-updates left in the updates folder (when
// nobody uses it), makes the translation service, the controller and the engine in
// that order, loads the root window of the mode and wires memory release and
// the creator tools hand-off. Destruction takes the engine down first, then
// the controller, then the translation service.
//
// When the launcher's folder cannot be made whole (an update of its own files
// is pending and its folder stays locked, or the rollback fails), no
// controller is made: the only window says why, and the program ends when it
// is closed.
class GuiStart : public QObject
{
    Q_OBJECT

public:
    explicit GuiStart(const GuiStartOptions &options, QObject *parent = nullptr);
    ~GuiStart() override;

    // Steps that must run before the application object is made.
    static void prepareProcess();

    // From the first frame on (or the time limit, should none come), blocks of
    // at least this size get their own mapping and go back to the system when
    // freed.
    static constexpr std::size_t kLargeBlockBytes = 128 * 1024;
    // The program's icon, given to its windows from the first frame on (or
    // the time limit); the window that says why the launcher cannot run gets
    // it at once.
    static constexpr const char *kWindowIconPath = ":/qt/qml/KestrafenLauncher/assets/launcher.ico";

    // The root window, or null when it could not be made (the event loop
    // then ends with -1).
    QQuickWindow *window() const;
    bool platformTools() const { return m_options.platformTools; }
    // Why the launcher does not run from its folder; empty when it does.
    const QString &startupProblem() const { return m_startupProblem; }

    LanguageService &language() { return *m_language; }
    // The controller and the memory release exist only when the launcher runs
    // (startupProblem() empty).
    LauncherController &controller() { return *m_controller; }
    QQmlApplicationEngine &engine() { return *m_engine; }
    MemoryRelease &memoryRelease() { return *m_memoryRelease; }

private:
    void startDeferredWorkAfterFirstFrame();
    void wireMemoryRelease();
    void takeWindowDown();

    GuiStartOptions m_options;
    QString m_startupProblem;
    bool m_signedIn = false;
    // Made in this order and destroyed in the reverse one.
    std::unique_ptr<LanguageService> m_language;
    // Qt's own texts in the player's language.
    std::unique_ptr<QtCatalogues> m_qtCatalogues;
    // The launcher's colours for Qt's own file dialog.
    std::unique_ptr<StockDialogLook> m_stockDialogLook;
    std::unique_ptr<LauncherController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<MemoryRelease> m_memoryRelease;
    // The updates folder's in-use lock, shared while the launcher runs.
    std::unique_ptr<ReplaceJournal::Lock> m_updatesInUse;
};
