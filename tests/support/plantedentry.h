#pragma once

// What the planted-state tests put where the launcher keeps its own files,
// and the guard that keeps a test from stalling on it.
#include "tests/support/eventwait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport {

// Puts what another program (or the player's own mistake) can leave at a path
// the launcher trusts: "pipe", "socket", "empty folder", "folder with a file",
// "link to an outside file", "hard link to an outside file" (both to
// outsideFile, which must exist) or "oversized file" (6 GiB, sparse).
inline bool plantEntry(const QString &kind, const QString &path, const QString &outsideFile)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const QByteArray outside = QFile::encodeName(outsideFile);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == QLatin1String("socket")) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(native.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    if (kind == QLatin1String("empty folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("folder with a file")) {
        QFile inside(path + QStringLiteral("/inside.txt"));
        return QDir().mkpath(path) && inside.open(QIODevice::WriteOnly) && inside.write("someone's") == 9;
    }
    if (kind == QLatin1String("link to an outside file"))
        return ::symlink(outside.constData(), native.constData()) == 0;
    if (kind == QLatin1String("hard link to an outside file"))
        return ::link(outside.constData(), native.constData()) == 0;
    if (kind == QLatin1String("oversized file")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(6) << 30);
    }
    return false;
}

// The player's answer to "remove it": whatever stands there goes (a link as
// a link).
inline bool removeEntryAsThePlayerWould(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return true;
    return S_ISDIR(st.st_mode) ? QDir(path).removeRecursively() : ::unlink(native.constData()) == 0;
}

// Frees this thread should what a test planted at path hold it for good (a
// blocking open of a pipe, a wait for a lock that never ends): once the
// generous limit is over, a writer opens the pipe now and then, so its reader
// gets an end, and the planted entry goes, so a wait for it ends. The test
// then fails on hung() instead of stalling the suite. Disarmed when it goes.
class PlantRescue
{
public:
    explicit PlantRescue(const QString &path, std::chrono::milliseconds limit = std::chrono::milliseconds(2 * kEventWaitMs))
        : m_path(QFile::encodeName(path)), m_limit(limit), m_thread([this] { watch(); })
    {
    }
    ~PlantRescue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    PlantRescue(const PlantRescue &) = delete;
    PlantRescue &operator=(const PlantRescue &) = delete;

    bool hung() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hung;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, m_limit, [this] { return m_done; }))
            return;
        m_hung = true;
        while (!m_done) {
            lock.unlock();
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            struct stat st {};
            if (::lstat(m_path.constData(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    QDir(QFile::decodeName(m_path)).removeRecursively();
                else
                    ::unlink(m_path.constData());
            }
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; });
        }
    }

    const QByteArray m_path;
    const std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_hung = false;
    std::thread m_thread; // last: starts once the rest is made
};

} // namespace TestSupport
