#pragma once

#include "platform/shell.h"

#include <QList>
#include <QMutex>

// Records every shell call instead of acting; answers as scripted. Install it
// with Shell::setInstance for the length of a test.
class FakeShell : public Shell
{
public:
    enum class Kind { OpenUrl, OpenFolder, StartDetached };
    struct Call
    {
        Kind kind;
        QUrl url;                 // OpenUrl
        QString path;             // OpenFolder
        DetachedProcess process;  // StartDetached
    };

    // Answers of the next calls (default: success).
    void setResult(bool ok, const QString &error = {});
    // Process id reported by a successful startDetached.
    void setPid(qint64 pid);

    QList<Call> calls() const;
    QList<Call> calls(Kind kind) const;
    void clear();

    bool openUrl(const QUrl &url) override;
    bool openFolder(const QString &path) override;
    bool startDetached(const DetachedProcess &process, qint64 *pid = nullptr, QString *error = nullptr) override;

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    bool m_ok = true;
    QString m_error;
    qint64 m_pid = 4242;
};

// Installs a FakeShell for the life of a scope and restores the system's.
class ScopedFakeShell
{
public:
    ScopedFakeShell() { Shell::setInstance(&shell); }
    ~ScopedFakeShell() { Shell::setInstance(nullptr); }
    ScopedFakeShell(const ScopedFakeShell &) = delete;
    ScopedFakeShell &operator=(const ScopedFakeShell &) = delete;
    FakeShell shell;
};
