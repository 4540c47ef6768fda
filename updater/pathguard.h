#pragma once

#include "platform/pathsafety.h"

#include <QString>

// The updater's guards in front of every delete. The test of a path strictly
// below a root is the platform's isPathInsideRoot; the helpers here add the
// forms the updater needs besides it.
namespace updater {

// Like isPathInsideRoot, but the last element may be a link (it is replaced or
// removed as a link, never followed). The path may also be the root itself.
bool isParentChainInsideRoot(const QString &path, const QString &root);

// Pure path arithmetic on cleaned absolute paths: `path` equals `folder` or
// lies below it.
bool isSameOrInside(const QString &path, const QString &folder);

// True when either path equals the other or lies below it.
bool pathsOverlap(const QString &a, const QString &b);

} // namespace updater
