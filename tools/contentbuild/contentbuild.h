#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes one content build of the incremental game update: "manifest" and
// "objects/<sha256>" in the output folder, in exactly the form the launcher's
// parser accepts. Served under ".../game-content/builds/<manifest hash>/".
namespace ContentBuild {

struct Result
{
    bool ok = false;
    QString error;              // set when ok is false
    QByteArray manifest;        // the exact bytes written to <out>/manifest
    QByteArray manifestSha256;  // lower-case hex; names the build folder
    QString version;
    QStringList skippedPaths;   // files the update never carries (player data, symbols, ...)
    int fileCount = 0;
    int objectCount = 0;        // distinct chunks
    qint64 totalBytes = 0;
};

// Every regular file below sourceDir whose relative path the update may touch
// goes into the build, in byte order of its path. Links are refused. An empty
// version is read from the folder's version file.
Result build(const QString &sourceDir, const QString &outDir, const QString &version = {});

} // namespace ContentBuild
