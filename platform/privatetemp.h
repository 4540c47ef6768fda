#pragma once

#include <QString>
#include <QTemporaryFile>

#include <memory>

// Temporary files and folders live in one folder per user that only that user
// can enter (mode 0700), so no other user can read them, swap them or plant
// code to be run from them.
namespace PrivateTemp {

// The per-user folder "tarsenn-<uid>" under the system's temporary folder,
// created with mode 0700 when missing. An existing folder is used only when
// it is a real folder (not a link), belongs to this user and is closed to
// group and others; the folder holding it must not let other users rename it
// (writable by others only with the sticky bit). When the system's temporary
// folder fails these tests, the same folder under the user's cache folder is
// tried. Empty, with errorText set, when neither is safe.
QString folder(QString *errorText = nullptr);

// The same, under the given base folder only (no fallback).
QString folderUnder(const QString &base, QString *errorText = nullptr);

// A new, open temporary file in folder(), created exclusively with mode 0600.
// nameTemplate is a file name that may hold "XXXXXX" (replaced by random
// characters); without it, ".XXXXXX" is appended. Removed when the object is
// destroyed unless setAutoRemove(false). Null on failure.
std::unique_ptr<QTemporaryFile> createFile(const QString &nameTemplate, QString *errorText = nullptr);

// A new, empty folder "<prefix>XXXXXX" in folder(), created exclusively with
// mode 0700; its absolute path, or empty on failure. The caller removes it.
QString createFolder(const QString &prefix, QString *errorText = nullptr);

} // namespace PrivateTemp
