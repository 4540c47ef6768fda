#pragma once

#include "platform/replacejournal.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// One file of a content build.
struct ContentFileEntry
{
    QString path;             // relative, "/" separators
    qint64 size = 0;
    QList<QByteArray> chunks; // lower-case hex SHA-256 of each 1 MiB chunk
};

// Where a chunk hash first occurs in a manifest.
struct ContentChunkLocation
{
    int file = -1;
    int chunk = -1;
};

// A parsed and checked content manifest.
struct ContentManifest
{
    QString version;
    QList<ContentFileEntry> files;              // manifest order
    QSet<QString> foldedPaths;                  // case-folded path of every file
    QHash<QByteArray, ContentChunkLocation> chunkLocations;

    bool isEmpty() const { return files.isEmpty(); }
};

// One entry of the change list that a commit applies.
struct ContentChange
{
    QString path;        // relative to the game folder
    bool existed = false; // the game folder held a file here when planned
    bool staged = false;  // a new version lies in the staging folder; false = delete
    // Non-empty: the installed file is patched in place; only these ranges
    // (from the same ranges of the staged file of `size` bytes) change.
    QList<ReplaceJournal::ByteRange> patch {};
    qint64 size = -1;
    // A patched file's chunk hashes in the new build: the chunks the patch
    // wrote are read back and checked against them before the commit point.
    QList<QByteArray> chunks {};
    // A patched file as the scan hashed its kept chunks (inode, change time
    // in nanoseconds): the commit patches only that file, untouched since.
    quint64 inode = 0;
    qint64 changedNs = 0;

    bool operator==(const ContentChange &) const = default;
};
