#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// ZIP access for creator packages, through libzip (names exactly as stored,
// archives of any size, streamed entry reads).

struct PackageArchiveEntry
{
    quint64 index = 0;
    QString name;           // as stored, decoded to text
    quint64 declaredSize = 0; // uncompressed size from the central directory
    bool isDirectory = false;
    bool isSymlink = false;
};

class PackageArchiveReader
{
public:
    PackageArchiveReader();
    ~PackageArchiveReader();
    PackageArchiveReader(const PackageArchiveReader &) = delete;
    PackageArchiveReader &operator=(const PackageArchiveReader &) = delete;

    // Opens read-only with libzip's consistency checks; false for anything
    // that is not a readable ZIP.
    bool open(const QString &path);
    const QList<PackageArchiveEntry> &entries() const { return m_entries; }

    // The entry's bytes, at most cap + 1 of them (so a caller tells an entry
    // above its cap); empty when the entry cannot be read (CRC, inflate).
    QByteArray read(quint64 index, qint64 cap) const;
    // SHA-256 of the entry, streamed; empty when it cannot be read or is empty.
    QString sha256(quint64 index) const;

private:
    struct Archive;
    std::unique_ptr<Archive> d;
    QList<PackageArchiveEntry> m_entries;
};

// Writes a ZIP of the given entries in this order, every entry stored without
// compression, names as UTF-8. False with nothing usable at path on failure.
bool writeStoredZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);
