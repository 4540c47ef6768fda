/*
 * Records shell calls under a mutex and answers them from the scripted result, without touching
 * the system. Calls are recorded before the result is considered, so failed ones appear in the
 * list too.
 */
#include "platform/fakeshell.h"

#include <QMutexLocker>

void FakeShell::setResult(bool ok, const QString &error)
{
    QMutexLocker lock(&m_mutex);
    m_ok = ok;
    m_error = error;
}

void FakeShell::setPid(qint64 pid)
{
    QMutexLocker lock(&m_mutex);
    m_pid = pid;
}

QList<FakeShell::Call> FakeShell::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<FakeShell::Call> FakeShell::calls(Kind kind) const
{
    QList<Call> matching;
    // Iterates over the copy made by calls(), which takes the lock itself; locking here as well
    // would deadlock.
    for (const Call &c : calls()) {
        if (c.kind == kind)
            matching.append(c);
    }
    return matching;
}

void FakeShell::clear()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

bool FakeShell::openUrl(const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(Call { Kind::OpenUrl, url, {}, {} });
    return m_ok;
}

bool FakeShell::openFolder(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(Call { Kind::OpenFolder, {}, path, {} });
    return m_ok;
}

bool FakeShell::startDetached(const DetachedProcess &process, qint64 *pid, QString *error)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(Call { Kind::StartDetached, {}, {}, process });
    // Only one output is written: error on failure, pid on success.
    if (!m_ok) {
        if (error)
            *error = m_error;
        return false;
    }
    if (pid)
        *pid = m_pid;
    return true;
}
