#pragma once

#include <QString>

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
