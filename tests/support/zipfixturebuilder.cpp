/*
 * Collects entry descriptions in call order, turns them into ZIP bytes with libzip, and reads such
 * bytes back into plain records. Building has two passes: libzip first writes a well-formed
 * archive in memory, then the finished bytes are edited in place for what libzip would refuse,
 * namely repeated names and deliberate damage. The second pass finds its targets by parsing the
 * central directory itself, and that same parser serves the read-back for a flag libzip does not
 * report. Modifiers act on the last entry added, so each must directly follow the add call it
 * belongs to.
 */
#include "tests/support/zipfixturebuilder.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <zip.h>

#include <sys/stat.h>

namespace {

constexpr time_t fixedMtime = 1704067200; // 2024-01-01, so equal input builds equal bytes
// Lives in the low byte of the external attributes; the Unix mode occupies the upper 16 bits, so
// build() can combine both in one value.
constexpr quint32 dosDirectoryAttribute = 0x10;

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

QString archiveErrorText(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

void setError(QString *error, const QString &text)
{
    // Callers may pass no error target, as readBack() does when it maps the entries.
    if (error)
        *error = text;
}

// A name of the same length that no other entry uses, so libzip accepts a
// second entry whose real name is patched in afterwards.
QByteArray placeholderFor(const QByteArray &name, const QSet<QByteArray> &taken)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype length = name.size();
    // Writes the counter in base 62 from the right over a run of 'Q'. For length 3, counter 0
    // gives "QQQ", 1 gives "QQB" and 62 gives "QBA". Some counters repeat an earlier candidate (16
    // gives "QQQ" again), which merely costs one more round.
    for (quint64 counter = 0;; ++counter) {
        QByteArray candidate(length, 'Q');
        quint64 value = counter;
        for (qsizetype i = length - 1; i >= 0 && value > 0; --i) {
            candidate[i] = alphabet[int(value % alphabet.size())];
            value /= alphabet.size();
        }
        // Digits left over mean the counter no longer fits the length: a one-byte name gives up at
        // counter 62. An empty name gives up at counter 1.
        if (value > 0)
            return {}; // name too short to have a free stand-in
        if (!taken.contains(candidate))
            return candidate;
    }
}

quint16 le16(const QByteArray &data, qsizetype at)
{
    // No range check here or in the sibling helpers: the caller must know that the field lies
    // inside the array. The offset need not be aligned.
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 le32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint64 le64(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint64>(data.constData() + at);
}

void put32(QByteArray &data, qsizetype at, quint32 value)
{
    qToLittleEndian<quint32>(value, data.data() + at);
}

// Where one entry's fields lie in the finished archive.
struct EntryLayout
{
    qsizetype central = 0; // central directory header
    qsizetype local = 0;   // local file header
    quint32 compressedSize = 0;
    quint16 flags = 0; // general purpose bits
    // Set when a size or offset field holds the 32-bit marker, so the real value sits in an extra
    // field that is not read here.
    bool zip64 = false;
    QByteArray name;
};

// The central directory in order (the order libzip indexes entries in).
bool mapEntries(const QByteArray &zip, QList<EntryLayout> *layouts, QString *error)
{
    qsizetype eocd = -1;
    if (zip.size() < 22) {
        setError(error, QStringLiteral("too short for an archive"));
        return false;
    }
    // The end record is 22 bytes plus a comment of at most 65535, so the search runs backwards
    // from the last possible start and stops once the longest comment is covered.
    for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 22 - 65535; --at) {
        if (le32(zip, at) == 0x06054b50) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0) {
        setError(error, QStringLiteral("no end of central directory"));
        return false;
    }
    quint64 count = le16(zip, eocd + 10);
    quint64 cdOffset = le32(zip, eocd + 16);
    // Either marker means the real number did not fit and stands in the ZIP64 end record. That is
    // reached through a 20-byte locator directly before the ordinary end record, as with more than
    // 65535 entries.
    if (count == 0xffff || cdOffset == 0xffffffff) {
        const qsizetype locator = eocd - 20;
        if (locator < 0 || le32(zip, locator) != 0x07064b50) {
            setError(error, QStringLiteral("no ZIP64 locator"));
            return false;
        }
        const quint64 record = le64(zip, locator + 8);
        if (record + 56 > quint64(zip.size()) || le32(zip, qsizetype(record)) != 0x06064b50) {
            setError(error, QStringLiteral("no ZIP64 end record"));
            return false;
        }
        count = le64(zip, qsizetype(record) + 32);
        cdOffset = le64(zip, qsizetype(record) + 48);
    }
    qsizetype at = qsizetype(cdOffset);
    for (quint64 i = 0; i < count; ++i) {
        // Checked before any field is read, since the helpers do not check ranges. Layouts
        // appended before a failure stay in the list.
        if (at + 46 > zip.size() || le32(zip, at) != 0x02014b50) {
            setError(error, QStringLiteral("broken central directory"));
            return false;
        }
        const quint16 nameLength = le16(zip, at + 28);
        const quint16 extraLength = le16(zip, at + 30);
        const quint16 commentLength = le16(zip, at + 32);
        EntryLayout layout;
        layout.central = at;
        layout.compressedSize = le32(zip, at + 20);
        const quint32 localOffset = le32(zip, at + 42);
        layout.zip64 = layout.compressedSize == 0xffffffff || le32(zip, at + 24) == 0xffffffff
            || localOffset == 0xffffffff;
        layout.local = localOffset;
        layout.flags = le16(zip, at + 8);
        layout.name = zip.mid(at + 46, nameLength);
        layouts->append(layout);
        // Headers have variable length: a 5-byte name without extra field or comment puts the next
        // header 51 bytes further on.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

// Edits one entry without changing the archive's length, so the layouts of the other entries stay
// valid from one call to the next. The name and the header fields exist twice, in the central and
// the local header, and both copies are changed alike.
bool patchEntry(QByteArray &zip, const EntryLayout &layout, const QByteArray &finalName, bool rename,
                ZipFixtureBuilder::Corruption corruption, quint32 declaredSize, QString *error)
{
    using C = ZipFixtureBuilder::Corruption;
    const qsizetype local = layout.local;
    if (local + 30 > zip.size() || le32(zip, local) != 0x04034b50) {
        setError(error, QStringLiteral("broken local header"));
        return false;
    }
    // The 32-bit fields of such an entry are markers, so changing them or computing with them
    // would miss the real values. A rename touches no size field and stays allowed.
    if (corruption != C::None && layout.zip64) {
        setError(error, QStringLiteral("damaging ZIP64 entries is not supported"));
        return false;
    }
    if (rename) {
        const quint16 nameLength = le16(zip, local + 26);
        if (nameLength != finalName.size()) {
            setError(error, QStringLiteral("name length changed"));
            return false;
        }
        zip.replace(layout.central + 46, nameLength, finalName);
        zip.replace(local + 30, nameLength, finalName);
    }
    switch (corruption) {
    case C::None:
        break;
    case C::Crc: {
        // XOR with a nonzero constant yields a value that differs from the correct checksum
        // whatever that was.
        const quint32 wrong = le32(zip, layout.central + 16) ^ 0x5a5a5a5a;
        put32(zip, layout.central + 16, wrong);
        put32(zip, local + 14, wrong);
        break;
    }
    case C::DeclaredSize:
        put32(zip, layout.central + 24, declaredSize);
        put32(zip, local + 22, declaredSize);
        break;
    case C::Data: {
        if (layout.compressedSize == 0) {
            setError(error, QStringLiteral("an empty entry has no data to damage"));
            return false;
        }
        // The lengths come from the local header, because its extra field may differ in size from
        // the central one.
        const qsizetype dataStart = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        // With 5 compressed bytes this is offset 2, with a single byte offset 0, so the victim
        // lies inside the entry's own data.
        const qsizetype victim = dataStart + layout.compressedSize / 2;
        if (victim >= zip.size()) {
            setError(error, QStringLiteral("entry data out of range"));
            return false;
        }
        zip[victim] = char(zip[victim] ^ 0xff);
        break;
    }
    }
    return true;
}

QByteArray readWholeSource(zip_source_t *source, QString *error)
{
    if (zip_source_open(source) < 0) {
        setError(error, zipErrorText(zip_source_error(source)));
        return {};
    }
    QByteArray result;
    // The size is found by seeking to the end, then everything is read in one call from the start.
    // A short read clears the result, so a truncated archive is not handed on.
    if (zip_source_seek(source, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(source);
        zip_source_seek(source, 0, SEEK_SET);
        if (size > 0) {
            result.resize(qsizetype(size));
            if (zip_source_read(source, result.data(), zip_uint64_t(size)) != size) {
                setError(error, zipErrorText(zip_source_error(source)));
                result.clear();
            }
        }
    }
    zip_source_close(source);
    return result;
}

} // namespace

ZipFixtureBuilder &ZipFixtureBuilder::addFile(const QByteArray &rawName, const QByteArray &data, Method method)
{
    Entry e;
    e.name = rawName;
    e.data = data;
    e.method = method;
    m_entries.append(e);
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::addDirectory(const QByteArray &rawName)
{
    Entry e;
    // libzip ends directory names with a slash itself; adding it here keeps the recorded name
    // equal to the one written, which build() relies on for lookups.
    e.name = rawName.endsWith('/') ? rawName : rawName + '/';
    e.kind = Entry::Kind::Directory;
    e.method = Method::Stored;
    m_entries.append(e);
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::addSymlink(const QByteArray &rawName, const QByteArray &target)
{
    Entry e;
    e.name = rawName;
    // A ZIP archive keeps a link's target as the entry's data; the file type in the mode is what
    // marks it as a link.
    e.data = target;
    e.kind = Entry::Kind::Symlink;
    e.method = Method::Stored;
    e.unixMode = S_IFLNK | 0777;
    m_entries.append(e);
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::addManyFiles(int count, const QByteArray &prefix, const QByteArray &data)
{
    // Modifiers called after this reach the last of the new files, not the whole batch.
    m_entries.reserve(m_entries.size() + count);
    for (int i = 0; i < count; ++i)
        addFile(prefix + QByteArray::number(i), data, Method::Stored);
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::withUnixMode(quint32 mode)
{
    if (m_entries.isEmpty())
        return *this;
    Entry &e = m_entries.last();
    // For a file, 0755 becomes 0100755. A mode that already has type bits is kept as given, even
    // if it contradicts the entry's kind.
    if ((mode & S_IFMT) == 0) {
        switch (e.kind) {
        case Entry::Kind::File: mode |= S_IFREG; break;
        case Entry::Kind::Directory: mode |= S_IFDIR; break;
        case Entry::Kind::Symlink: mode |= S_IFLNK; break;
        }
    }
    e.unixMode = mode;
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::withMethod(Method method)
{
    // Has no effect on a directory, since build() sets no compression for those.
    if (!m_entries.isEmpty())
        m_entries.last().method = method;
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::withNameEncoding(NameEncoding encoding)
{
    if (!m_entries.isEmpty())
        m_entries.last().encoding = encoding;
    return *this;
}

ZipFixtureBuilder &ZipFixtureBuilder::withCorruption(Corruption corruption, quint32 declaredSize)
{
    if (!m_entries.isEmpty()) {
        m_entries.last().corruption = corruption;
        // Read for DeclaredSize damage alone; the other kinds ignore it.
        m_entries.last().declaredSize = declaredSize;
    }
    return *this;
}

QByteArray ZipFixtureBuilder::build(QString *error) const
{
    if (m_entries.isEmpty()) {
        // libzip writes nothing for an archive without entries; this is the
        // 22-byte end record every reader expects.
        QByteArray empty(22, '\0');
        put32(empty, 0, 0x06054b50);
        return empty;
    }

    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    if (!target) {
        setError(error, zipErrorText(&zerr));
        zip_error_fini(&zerr);
        return {};
    }
    // On success the archive takes over the source; on failure it still belongs to this function
    // and is freed here.
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &zerr);
    if (!archive) {
        setError(error, zipErrorText(&zerr));
        zip_error_fini(&zerr);
        zip_source_free(target);
        return {};
    }
    zip_error_fini(&zerr);
    zip_source_keep(target); // survives zip_close so the bytes can be read

    QSet<QByteArray> taken;
    for (const Entry &e : m_entries)
        taken.insert(e.name);
    QSet<QByteArray> used;
    QList<QByteArray> storedNames; // what libzip holds per entry
    storedNames.reserve(m_entries.size());

    // Releases both references to the target: the archive's through the discard and the one kept
    // above. Usable while the archive is open; after a successful zip_close the code returns
    // directly instead.
    const auto fail = [&](const QString &text) {
        setError(error, text);
        zip_discard(archive);
        zip_source_free(target);
        return QByteArray();
    };

    for (const Entry &e : m_entries) {
        // libzip takes names as C strings and would cut them at the NUL.
        if (e.name.contains('\0'))
            return fail(QStringLiteral("entry names cannot contain NUL"));
        QByteArray stored = e.name;
        if (used.contains(stored)) {
            stored = placeholderFor(e.name, taken);
            if (stored.isEmpty())
                return fail(QStringLiteral("no stand-in for the duplicate name %1").arg(QString::fromLatin1(e.name)));
            taken.insert(stored);
        }
        used.insert(stored);
        storedNames.append(stored);

        zip_flags_t flags = ZIP_FL_ENC_GUESS;
        if (e.encoding == NameEncoding::Utf8)
            flags = ZIP_FL_ENC_UTF_8;
        else if (e.encoding == NameEncoding::Cp437)
            flags = ZIP_FL_ENC_CP437;

        zip_int64_t index;
        if (e.kind == Entry::Kind::Directory) {
            index = zip_dir_add(archive, stored.constData(), flags);
        } else {
            // The final 0 leaves the buffer with its owner: libzip reads it during zip_close, so
            // the entries must stay unchanged until then.
            zip_source_t *source = zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            if (!source)
                return fail(archiveErrorText(archive));
            // A successful add hands the source to the archive; after a failed one it must be
            // freed here.
            index = zip_file_add(archive, stored.constData(), source, flags);
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            return fail(QStringLiteral("cannot add %1: %2").arg(QString::fromLatin1(e.name), archiveErrorText(archive)));
        const zip_uint64_t i = zip_uint64_t(index);
        if (e.kind != Entry::Kind::Directory
            && zip_set_file_compression(archive, i, e.method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0)
            return fail(archiveErrorText(archive));
        zip_file_set_mtime(archive, i, fixedMtime, 0);
        // Tests whether a mode was given, not its value. A file with 0100755 gets 0x81ED0000, a
        // directory without a mode 0x41ED0010.
        if (e.unixMode || e.kind == Entry::Kind::Directory) {
            const quint32 mode = e.unixMode.value_or(S_IFDIR | 0755);
            quint32 attributes = mode << 16;
            if (e.kind == Entry::Kind::Directory)
                attributes |= dosDirectoryAttribute;
            if (zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, attributes) < 0)
                return fail(archiveErrorText(archive));
        }
    }

    // A failed close leaves the archive open, so it still needs the discard in fail().
    if (zip_close(archive) < 0)
        return fail(QStringLiteral("cannot write the archive: %1").arg(archiveErrorText(archive)));

    QByteArray zip = readWholeSource(target, error);
    zip_source_free(target);
    if (zip.isEmpty())
        return {};

    bool needsPatch = false;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        needsPatch = needsPatch || storedNames[i] != m_entries[i].name || m_entries[i].corruption != Corruption::None;
    if (!needsPatch)
        return zip;

    QList<EntryLayout> layoutList;
    if (!mapEntries(zip, &layoutList, error))
        return {};
    QHash<QByteArray, EntryLayout> layouts;
    for (const EntryLayout &layout : std::as_const(layoutList))
        layouts.insert(layout.name, layout);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        const bool rename = storedNames[i] != e.name;
        if (!rename && e.corruption == Corruption::None)
            continue;
        const auto it = layouts.constFind(storedNames[i]);
        if (it == layouts.constEnd()) {
            setError(error, QStringLiteral("entry %1 not found after writing").arg(QString::fromLatin1(e.name)));
            return {};
        }
        if (!patchEntry(zip, *it, e.name, rename, e.corruption, e.declaredSize, error))
            return {};
    }
    return zip;
}

bool ZipFixtureBuilder::writeTo(const QString &path, QString *error) const
{
    const QByteArray zip = build(error);
    if (zip.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size() || !file.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// Sets *error when the archive cannot be opened; trouble with a single entry goes into that
// entry's readError and the loop carries on.
QList<ZipFixtureEntry> ZipFixtureBuilder::readBack(const QByteArray &zip, QString *error)
{
    QList<ZipFixtureEntry> entries;
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The bytes are not copied, so the array must outlive the archive, which is discarded before
    // returning.
    zip_source_t *source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &zerr);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr;
    if (!archive) {
        setError(error, zipErrorText(&zerr));
        zip_error_fini(&zerr);
        zip_source_free(source);
        return entries;
    }
    zip_error_fini(&zerr);

    // libzip does not tell the UTF-8 name flag; read it from the directory.
    QList<EntryLayout> layouts;
    // The result is ignored on purpose: if mapping stops early, the entries without a layout keep
    // utf8Flag false.
    mapEntries(zip, &layouts, nullptr);

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    entries.reserve(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipFixtureEntry entry;
        const zip_uint64_t index = zip_uint64_t(i);
        if (const char *name = zip_get_name(archive, index, ZIP_FL_ENC_RAW))
            entry.rawName = QByteArray(name);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) == 0) {
            entry.compressionMethod = st.comp_method;
            entry.declaredSize = st.size;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
            entry.hostSystem = opsys;
            entry.externalAttributes = attributes;
            if (opsys == ZIP_OPSYS_UNIX)
                entry.unixMode = attributes >> 16;
        }
        if (i < layouts.size())
            entry.utf8Flag = layouts[i].flags & 0x0800;

        if (zip_file_t *file = zip_fopen_index(archive, index, 0)) {
            QByteArray data;
            char buffer[65536];
            for (;;) {
                // Reading continues until 0 because libzip compares the checksum when it reaches
                // the end of the data.
                const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
                if (n < 0) {
                    zip_error_t *ferr = zip_file_get_error(file);
                    entry.readError = zipErrorText(ferr);
                    entry.crcError = zip_error_code_zip(ferr) == ZIP_ER_CRC;
                    // Drops chunks read before the error, so data is never a partial result.
                    data.clear();
                    break;
                }
                if (n == 0)
                    break;
                data.append(buffer, qsizetype(n));
            }
            zip_fclose(file);
            entry.data = data;
        } else {
            entry.readError = archiveErrorText(archive);
            entry.crcError = zip_error_code_zip(zip_get_error(archive)) == ZIP_ER_CRC;
        }
        entries.append(entry);
    }
    zip_discard(archive);
    return entries;
}

QList<ZipFixtureEntry> ZipFixtureBuilder::readBackFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return {};
    }
    return readBack(file.readAll(), error);
}
