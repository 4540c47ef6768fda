#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The private runtime folder of one converter run: a copy of the converter and
// its library, each checked by SHA-256 against its source, sealed read-only
// before the converter starts. The converter's TEMP points there too, so it
// has a TEMP folder it cannot write.

// "<system text> (<number>)" for an errno value.
QString formatSystemError(int code);

// SHA-256 (32 bytes) of a runtime file; empty with error on failure.
QByteArray hashRuntimeFile(const QString &path, QString &error);

// Copies source into targetFolder under its own name and proves the copy
// equal to the source.
bool copyIsolatedRuntime(const QString &source, const QString &targetFolder, QString &copyPath, QString &error);

// Walks the folder (at most 4096 entries, 32 levels, no links), takes every
// write permission away and checks that none is left.
bool sealRuntimeFolder(const QString &folder, QString &error);

// Gives the owner write access back and removes the folder.
void removeRuntimeFolder(const QString &folder);

// The converter's whole environment: HOME from the launcher, and TEMP, TMP
// and TMPDIR naming the runtime folder.
QList<QPair<QByteArray, QByteArray>> buildMinimalEnvironment(const QString &runtimeFolder, QString &error);
