#pragma once

#include <QString>

#include <optional>

// An open handle that pins one folder or file while an operation checks and
// reads it. On Windows the handle is opened with read sharing only and
// without following reparse points, so nothing can replace or rewrite the
// path meanwhile. Linux has no such sharing mode: the handle keeps the object
// alive and remembers its identity, and stillAt() tells whether the path
// still names that same object, so a swap is detected instead of prevented.
class PinnedPath
{
public:
    PinnedPath(PinnedPath &&other) noexcept;
    PinnedPath &operator=(PinnedPath &&other) noexcept;
    PinnedPath(const PinnedPath &) = delete;
    PinnedPath &operator=(const PinnedPath &) = delete;
    ~PinnedPath();

    // A folder that is not a link (no link is followed at the last step).
    static std::optional<PinnedPath> openDirectory(const QString &path);
    // A regular file that is not a link and has exactly one name (no other
    // hard link through which it could be changed).
    static std::optional<PinnedPath> openFile(const QString &path);

    // True when path still names the pinned object.
    bool stillAt(const QString &path) const;

    // Releases the handle now.
    void close();

private:
    PinnedPath(int fd, quint64 device, quint64 inode);
    int m_fd = -1;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
