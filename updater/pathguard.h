#pragma once

#include <QString>

namespace updater {

// Absolute form of a path with "." and ".." resolved lexically and no trailing
// separator (except for the file-system root). Links are not resolved.
QString cleanAbsolutePath(const QString &path);

// The guard in front of every delete: true only when `path` lies strictly
// below `root` (cleaned absolute paths, the root followed by a separator,
// letter case significant on this system) and no element from below the root
// down to the path itself is a symbolic link or junction. Elements that do not
// exist yet end the link test: nothing beyond them can be reached.
bool isPathInsideRoot(const QString &path, const QString &root);

// Like isPathInsideRoot, but the last element may be a link (it is replaced or
// removed as a link, never followed). The path may also be the root itself.
bool isParentChainInsideRoot(const QString &path, const QString &root);

// Pure path arithmetic on cleaned absolute paths: `path` equals `folder` or
// lies below it.
bool isSameOrInside(const QString &path, const QString &folder);

// True when either path equals the other or lies below it.
bool pathsOverlap(const QString &a, const QString &b);

} // namespace updater
