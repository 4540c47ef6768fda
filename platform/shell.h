#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The desktop shell: opening web pages and folders, and starting programs
// that live on after the launcher (the updater, a restarted launcher). All of
// it goes through Shell::instance(), so tests can install a FakeShell and see
// each call instead of a browser or a process.

struct DetachedProcess
{
    QString program;
    QStringList arguments;
    QString workingDirectory;                          // empty: the launcher's
    std::optional<QProcessEnvironment> environment;    // nothing: the launcher's

    bool operator==(const DetachedProcess &) const = default;
};

class Shell
{
public:
    virtual ~Shell() = default;

    // Opens the URL with the user's preferred application (the browser for
    // web addresses). Callers decide which schemes they allow.
    virtual bool openUrl(const QUrl &url) = 0;
    // Shows an existing folder in the file manager.
    virtual bool openFolder(const QString &path) = 0;
    // Starts the program detached; pid receives its process id.
    virtual bool startDetached(const DetachedProcess &process, qint64 *pid = nullptr, QString *error = nullptr) = 0;

    // The process-wide shell: the installed one, else the system's.
    static Shell &instance();
    // Installs shell (not owned) for the whole process; nullptr restores the
    // system's.
    static void setInstance(Shell *shell);
};
