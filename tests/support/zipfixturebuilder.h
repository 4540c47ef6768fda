#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One entry as libzip reads it back from an archive.
struct ZipFixtureEntry
{
    QByteArray rawName;          // the name bytes exactly as stored
    QByteArray data;             // empty when reading failed
    QString readError;           // libzip's error while reading the data, e.g. a CRC error
    bool crcError = false;
    int compressionMethod = 0;   // ZIP_CM_STORE (0) or ZIP_CM_DEFLATE (8)
    quint64 declaredSize = 0;    // uncompressed size from the central directory
    quint8 hostSystem = 0;       // ZIP_OPSYS_*
    quint32 externalAttributes = 0;
    quint32 unixMode = 0;        // st_mode from the external attributes, 0 when not a Unix entry
    bool utf8Flag = false;       // general purpose bit 11

    bool isDirectory() const { return rawName.endsWith('/'); }
    bool isSymlink() const { return (unixMode & 0170000) == 0120000; }
};

// Builds ZIP archives for tests with libzip, names written byte for byte:
// unsafe paths ("../evil", "/abs", "a\\b", "C:/x"), invalid UTF-8, duplicate
// names (patched in after libzip wrote unique stand-ins), stored or deflated
// data, directory and symbolic-link entries with Unix modes, many entries
// (ZIP64 past 65,535), and deliberate damage for the error paths.
// Names cannot contain NUL bytes. Times are fixed, so equal input gives
// equal bytes.
//
//   QByteArray zip = ZipFixtureBuilder()
//       .addFile("game/PowerKestrafen.exe", exe).withUnixMode(0755)
//       .addFile("../evil", "x", ZipFixtureBuilder::Method::Stored)
//       .addFile("broken.bin", data).withCorruption(ZipFixtureBuilder::Corruption::Crc)
//       .build();
class ZipFixtureBuilder
{
public:
    enum class Method { Stored, Deflated };
    // How libzip marks the name: guess (UTF-8 flag only for non-ASCII valid
    // UTF-8), always flag as UTF-8, or leave it as CP437 (no flag).
    enum class NameEncoding { Guess, Utf8, Cp437 };
    enum class Corruption {
        None,
        Crc,          // CRC field changed in both headers; the data is intact
        Data,         // one byte in the middle of the stored data flipped
        DeclaredSize, // uncompressed size in both headers set to the given value
    };

    ZipFixtureBuilder &addFile(const QByteArray &rawName, const QByteArray &data, Method method = Method::Deflated);
    ZipFixtureBuilder &addDirectory(const QByteArray &rawName); // a trailing '/' is added when missing
    ZipFixtureBuilder &addSymlink(const QByteArray &rawName, const QByteArray &target);
    // count files named prefix + index (0-based, decimal) with the same data.
    ZipFixtureBuilder &addManyFiles(int count, const QByteArray &prefix = "file-", const QByteArray &data = "x");

    // Modifiers of the entry added last.
    // Permission bits alone get the entry's file type added. Entries without
    // a mode carry libzip's default (Unix, regular file 0666; directories 0755).
    ZipFixtureBuilder &withUnixMode(quint32 mode);
    ZipFixtureBuilder &withMethod(Method method);
    ZipFixtureBuilder &withNameEncoding(NameEncoding encoding);
    ZipFixtureBuilder &withCorruption(Corruption corruption, quint32 declaredSize = 0);

    int entryCount() const { return int(m_entries.size()); }

    // The archive, or an empty array with *error set.
    QByteArray build(QString *error = nullptr) const;
    // build() written atomically to path.
    bool writeTo(const QString &path, QString *error = nullptr) const;

    // Reads every entry back with libzip (names raw, data through its CRC check).
    static QList<ZipFixtureEntry> readBack(const QByteArray &zip, QString *error = nullptr);
    static QList<ZipFixtureEntry> readBackFile(const QString &path, QString *error = nullptr);

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        Method method = Method::Deflated;
        enum class Kind { File, Directory, Symlink } kind = Kind::File;
        std::optional<quint32> unixMode;
        NameEncoding encoding = NameEncoding::Guess;
        Corruption corruption = Corruption::None;
        quint32 declaredSize = 0;
    };
    QList<Entry> m_entries;
};
