#pragma once

#include "platform/heldfolder.h"

#include <QString>
#include <QStringList>

// Small file operations that report the system's error number, so the log can
// name the real cause. Each returns 0 on success or an errno value.
namespace updater::fileops {

enum class EntryKind { Missing, File, Directory, Link, Other };

// Type of whatever stands at `path`, without following a final link.
// `errorCode` is set when the type cannot be found out; a path that does not
// exist (or whose parent is not a folder) is Missing without error.
EntryKind entryKind(const QString &path, int &errorCode);

// Copies the regular file `source` (links followed) to `destination`: removes
// whatever file or link stood there, creates the new file exclusively (never
// writing through a link), copies the bytes and the permission bits and flushes
// the file to disk. On failure no partial destination is left.
int copyFileFresh(const QString &source, const QString &destination);

// Reads the text of a link and makes a new link with it at `destination`,
// replacing a file or link that stood there.
int copyLink(const QString &link, const QString &destination);

// The same two, with the source below a held folder (reached without following
// a link on the way), so a folder swapped for a link is never read through.
EntryKind entryKindAt(const HeldFolder &folder, const QString &relative, int &errorCode);
int copyFileFreshFrom(const HeldFolder &folder, const QString &relative, const QString &destination);
int copyLinkFrom(const HeldFolder &folder, const QString &relative, const QString &destination);

// Copies the regular file `source` to a new file below a held folder, making
// the folders on the way there and never writing through a link; whatever file
// or link stood there goes first.
int copyFileInto(const QString &source, const HeldFolder &folder, const QString &relative);

// Moves `from` over `to` in one step (replacing `to` itself, even a link) and
// flushes the folder entry to disk.
int replaceDurably(const QString &from, const QString &to);

// Removes one file or link (never a folder).
int removeFile(const QString &path);

// Removes one empty folder.
int removeEmptyFolder(const QString &path);

// Creates a folder with all missing parents. `created` receives the folders
// that did not exist before, outermost first.
int createFolderChain(const QString &path, QStringList *created = nullptr);

} // namespace updater::fileops
