#pragma once

#include "platform/pinnedpath.h"

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

// The folders and files one operation checked, each pinned by an open handle
// until the operation returns. Paths must be plain: no links, no junctions,
// no second hard link, no unsafe component names. Destroying the set closes
// every handle in the order they were taken.
class HeldPathSet
{
public:
    HeldPathSet() = default;
    ~HeldPathSet();
    HeldPathSet(const HeldPathSet &) = delete;
    HeldPathSet &operator=(const HeldPathSet &) = delete;

    // An existing folder, not a link, whose canonical path is the path itself.
    // A folder already held succeeds at once.
    bool holdDirectory(const QString &path);
    // Every folder from the volume root down to path, each component a safe
    // file name. Folders held before a failure stay held.
    bool holdDirectoryChain(const QString &path);
    // An existing regular file, not a link, with one name only.
    bool holdFile(const QString &path);

    // True when every held path still names the object that was held.
    bool stillHeld() const;

private:
    struct Held
    {
        QString path;
        PinnedPath handle;
    };
    std::vector<Held> m_held;
    QSet<QString> m_directories; // absolute paths, letter case kept
};
