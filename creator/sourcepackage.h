#pragma once

#include <QString>

// Outcome of the source package check and of the source package build.
struct CreatorPackageInspection
{
    bool valid = false;
    QString error;        // message of the first failed rule; empty when valid
    QString packagePath;  // absolute path of the package file
    QString modId;        // the manifest's values, trimmed
    QString displayName;
    QString version;
    QString sha256;       // lower-case SHA-256 of the whole package file
    qint64 bytes = 0;     // size of the package file
};

// The name the package builder's callers also know this record by.
using SourcePackageResult = CreatorPackageInspection;

// Extension of a version-2 source package.
inline constexpr const char *SourcePackageSuffix = "kstfmodsrc";
