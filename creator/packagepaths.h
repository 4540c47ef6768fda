#pragma once

#include <QString>

// Path and file-name rules shared by the creator's packages, profiles, model
// node paths and workspace folders. Pure functions of their text (the volume
// root also reads the current folder).

// "\" becomes "/", leading and trailing "/" are dropped; nothing else changes.
QString normalizePackagePath(const QString &path);

// A relative path of at most 240 UTF-16 code units and 240 UTF-8 bytes whose
// segments are non-empty, not "." or "..", and end in neither "." nor a blank.
bool isSafeRelativePath(const QString &path);

// True for code and page content that a package must not carry, by the last
// suffix of the last path component (dll, exe, js, html and the like).
bool isForbiddenContentPath(const QString &path);

// One path component that Windows accepts as a plain file name (no reserved
// device name, no forbidden character, no trailing dot or blank).
bool isSafeWindowsFileName(const QString &name);

// The root of the volume that holds path: the drive ("C:/") of a drive-letter
// path, otherwise the system's root.
QString volumeRootOfPath(const QString &path);

// The name other creator code knows the volume root by.
inline QString volumeRootPath(const QString &path)
{
    return volumeRootOfPath(path);
}

// True when both paths, with "/" separators and cleaned, are equal; letter
// case counts, as it does for file names here.
bool isSamePath(const QString &a, const QString &b);

// Media type of a package file by its suffix: model/gltf-binary, image/png,
// image/jpeg, else application/json.
QString packageMediaType(const QString &path);
