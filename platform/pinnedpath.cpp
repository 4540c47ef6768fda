/*
 * Opens a folder or file without following a link at its last step and records device and inode
 * from the descriptor, not from the path. Holding the descriptor keeps the inode number from being
 * reused, which is what makes the later comparison in stillAt meaningful. A descriptor of -1 marks
 * an object that was closed or moved from.
 */
#include "platform/pinnedpath.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PinnedPath::PinnedPath(int fd, quint64 device, quint64 inode) : m_fd(fd), m_device(device), m_inode(inode) {}

PinnedPath::PinnedPath(PinnedPath &&other) noexcept
    : m_fd(other.m_fd), m_device(other.m_device), m_inode(other.m_inode)
{
    other.m_fd = -1;
}

PinnedPath &PinnedPath::operator=(PinnedPath &&other) noexcept
{
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_device = other.m_device;
        m_inode = other.m_inode;
        other.m_fd = -1;
    }
    return *this;
}

PinnedPath::~PinnedPath()
{
    close();
}

void PinnedPath::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<PinnedPath> PinnedPath::openDirectory(const QString &path)
{
    // O_PATH needs no read permission on the folder; the descriptor still serves fstat.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return PinnedPath(fd, quint64(info.st_dev), quint64(info.st_ino));
}

std::optional<PinnedPath> PinnedPath::openFile(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe; the type test
    // below then rejects it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return std::nullopt;
    }
    return PinnedPath(fd, quint64(info.st_dev), quint64(info.st_ino));
}

bool PinnedPath::stillAt(const QString &path) const
{
    struct stat info {};
    // lstat reports a link put at the path as itself, so it does not match even when it leads to
    // the pinned object.
    return m_fd >= 0 && ::lstat(QFile::encodeName(path).constData(), &info) == 0
        && quint64(info.st_dev) == m_device && quint64(info.st_ino) == m_inode;
}
