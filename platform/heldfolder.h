#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

// A folder opened once and then worked in relative to that handle. Every path
// below it is walked one folder at a time with openat(O_NOFOLLOW |
// O_DIRECTORY), and the last step uses the *at call (renameat2, unlinkat,
// mkdirat, openat with O_NOFOLLOW) on the folder found so, so a folder that
// another program swaps for a link after it was checked is never followed:
// nothing outside the held folder is written, moved or deleted through it.
// The folder's own path is looked up once, when it is opened.
//
// A held folder stays on its own mount: a folder on the way, or an entry
// acted on, that lies on another mount (another volume, or a bind mount of a
// folder of the same one) is treated like a link there, never entered or
// written (EXDEV), since what is mounted there is outside the folder.
//
// Relative paths use "/" between elements; an empty element, "." or ".." is
// refused (EINVAL). Every call returns 0 or an errno value; ELOOP means that
// a link stands where a folder was expected (or, for the calls that act on the
// entry itself, where the entry was expected to be a file or folder), ENOTDIR
// that something else does, EXDEV that a mount point does.
class HeldFolder
{
public:
    enum class AtPath {
        FollowLink, // a link at the folder's own path is the caller's choice
        RefuseLink, // the folder's own path must not be a link (ELOOP)
    };

    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    static HeldFolder open(const QString &path, AtPath atPath, int *error = nullptr);
    // A folder below this one, reached without following a link.
    HeldFolder folder(const QString &relative, int *error = nullptr) const;

    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    // The absolute path of an entry, for messages (not used to reach it).
    QString pathOf(const QString &relative) const;

    // Type and identity of the entry itself (a link is reported as a link);
    // relative empty: the held folder.
    int status(const QString &relative, struct stat *st) const;
    // openat(O_NOFOLLOW | O_CLOEXEC | flags): a link at the entry is refused.
    // The caller closes *fd.
    int openFile(const QString &relative, int flags, mode_t mode, int *fd) const;
    // The entry's whole content when it is a regular file of at most limit
    // bytes (EFBIG beyond). Anything else is not opened (EINVAL).
    int readFile(const QString &relative, qint64 limit, QByteArray *content) const;
    // Written under a temporary name beside it, flushed and renamed over the
    // entry, the folder flushed: the entry is either old or whole. Whatever
    // an interrupted write (or another program) left at the temporary name
    // goes first, a folder with all it holds, a link as a link. alongside,
    // when given, runs on another thread while the content is flushed (the
    // flush of something that must be on disk no later than the entry); its
    // error stops the write before the rename.
    int writeFileAtomically(const QString &relative, const QByteArray &content, mode_t mode = 0644,
                            const std::function<int()> &alongside = {}) const;
    int readLink(const QString &relative, QByteArray *text) const;
    // The names in a folder below (relative empty: this folder), "." and ".."
    // left out.
    int entryNames(const QString &relative, QStringList *names) const;
    int makeLink(const QByteArray &text, const QString &relative) const;

    // A new folder with exactly these permission bits (EEXIST when something
    // stands there).
    int makeFolder(const QString &relative, mode_t mode) const;
    // The folders above relative that are missing, with 0777 less the umask.
    int makeParents(const QString &relative) const;
    int setFolderMode(const QString &relative, mode_t mode) const;
    // One file or link (never a folder).
    int removeFile(const QString &relative) const;
    // One empty folder.
    int removeFolder(const QString &relative) const;
    // A folder and everything below it, or a single file or link; links are
    // removed, never followed. A missing entry is fine. *failedAt names what
    // could not be removed.
    int removeTree(const QString &relative, QString *failedAt = nullptr) const;

    // fsync of a folder below (relative empty: this folder).
    int syncFolder(const QString &relative = {}) const;
    // syncfs of the volume that holds this folder.
    int syncVolume() const;

    // Where the walk to relative leaves this folder's mount: the absolute path
    // of the first element that lies on another one; empty when none does
    // (or the path cannot be walked).
    QString mountCrossing(const QString &relative) const;

    // Renames an entry from below one held folder to below another (or the
    // same) one, on one volume, never replacing what stands at the target.
    static int move(const HeldFolder &from, const QString &fromRelative, const HeldFolder &to,
                    const QString &toRelative);
    // The same, replacing a file that stands at the target.
    static int moveOver(const HeldFolder &from, const QString &fromRelative, const HeldFolder &to,
                        const QString &toRelative);

private:
    struct Parent;
    HeldFolder(int fd, const QString &path);
    // The folder that holds relative's last element, and that element.
    int openParent(const QString &relative, Parent *parent) const;
    // The folder at relative (the held folder itself when empty) as a
    // descriptor that reads as the folder; 0 or the error.
    int openFolderReadable(const QString &relative, Parent *parent, int *fd) const;

    int m_fd = -1;
    QString m_path;
    // The mount the folder lies on: its device and the mount's id (0 where
    // the kernel does not tell).
    dev_t m_device = 0;
    quint64 m_mountId = 0;
};
