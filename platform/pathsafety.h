#pragma once

#include <QString>

#include <functional>

// The one test of whether a path lies inside a folder. Every delete, serve and
// extract decision goes through isPathInsideRoot.
//
// Both texts are made absolute (against the current folder) and cleaned
// ("." and ".." resolved, repeated "/" collapsed); the root gets a trailing
// "/". The path is inside when its form begins with the root's form, compared
// case-sensitively as Linux file names are. The root itself is not inside
// itself, and "/data/root2" is not inside "/data/root". A backslash is an
// ordinary file-name character here, never a separator.

// Pure text test: touches no file and resolves no link. For callers that must
// tell a link apart from an outside path themselves (to report it).
bool isPathLexicallyInsideRoot(const QString &path, const QString &root);

// The text test, and then no existing component of the path below the root
// may be a symbolic link, so a link planted inside the root cannot lead out
// of it. Components that do not exist yet are fine (an extraction target).
// Links at or above the root are the caller's choice of root and are kept.
// A component that cannot be examined counts as unsafe.
bool isPathInsideRoot(const QString &path, const QString &root);

// Absolute, cleaned form with "/" separators; empty for an empty text.
QString cleanAbsolutePath(const QString &path);

// Outcome of removeTreeWithoutFollowingLinks.
enum class TreeRemoval {
    Removed, // the path and everything below it are gone
    Missing, // nothing existed at the path
    Link,    // the path itself is a symbolic link: refused, nothing removed
    Failed,  // something could not be removed; whatever could be is gone
};

// Removes a folder with everything below it, or a single file, and never
// follows a symbolic link: a link met below the path is removed itself, never
// what it points to, and a path that is itself a link is refused. Each folder
// is opened relative to its parent and without following a link, so a folder
// swapped for a link while the removal runs is not entered. Links in the
// path's parents are the caller's choice and are kept.
TreeRemoval removeTreeWithoutFollowingLinks(const QString &path);

// Asked about each folder met below the path, opened without following a
// link; true keeps that folder whole.
using FolderKeeper = std::function<bool(int folderFd)>;

// Like removeTreeWithoutFollowingLinks, but every folder below the path that
// keep() names stays whole, with the folders leading to it (the path itself
// included): Removed then means everything else is gone.
TreeRemoval removeTreeKeepingFolders(const QString &path, const FolderKeeper &keep);

// The same for clean-up paths that are ours whatever they hold (staging,
// backup and temporary folders): a link at the path is removed itself, never
// followed. True when nothing is left at the path.
bool removeTreeIfPresent(const QString &path);

// Outcome of exchangePaths.
enum class PathExchange {
    Exchanged,   // each path now names what the other did
    Unsupported, // the file system has no such swap; nothing changed
    Failed,      // nothing changed
};

// Swaps what two paths of one volume name, in one step (renameat2 with
// RENAME_EXCHANGE): a crash finds both as they were or both swapped, never
// one of them missing. Links at the paths are swapped as links, never
// followed.
PathExchange exchangePaths(const QString &first, const QString &second);
