/*
 * Reads and writes ZIP files through libzip. open lists the entries with their size, directory and
 * symlink facts, and it must succeed before read or sha256 can use an index from that list. Both
 * of those stream one entry block by block and return an empty result on failure. writeStoredZip
 * is independent of the reader and builds a whole archive from buffers in memory.
 */
#include "packagearchive.h"

#include "platform/sha256.h"

#include <QFile>

#include <sys/stat.h>
#include <zip.h>

namespace {

constexpr qint64 ReadBlockBytes = 1024 * 1024;

struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

} // namespace

struct PackageArchiveReader::Archive
{
    zip_t *zip = nullptr;
    ~Archive()
    {
        // Discarding closes the handle without writing; it stays null until zip_open succeeds.
        if (zip)
            zip_discard(zip);
    }
};

PackageArchiveReader::PackageArchiveReader() : d(std::make_unique<Archive>()) {}

// Defaulted here, where Archive is a complete type, because unique_ptr needs that to delete it.
PackageArchiveReader::~PackageArchiveReader() = default;

bool PackageArchiveReader::open(const QString &path)
{
    int error = 0;
    d->zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!d->zip)
        return false;
    const zip_int64_t count = zip_get_num_entries(d->zip, 0);
    if (count < 0)
        return false;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const char *name = zip_get_name(d->zip, zip_uint64_t(i), 0);
        if (!name || zip_stat_index(d->zip, zip_uint64_t(i), 0, &stat) != 0)
            return false;
        PackageArchiveEntry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(name);
        // A size that libzip does not report becomes 0, so 0 can also mean unknown.
        entry.declaredSize = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(d->zip, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            // Unix hosts keep the file mode in the upper 16 bits: attributes 0xA1FF0000 give mode
            // 0xA1FF, which S_ISLNK recognises as a symlink.
            const quint32 mode = attributes >> 16;
            entry.isSymlink = S_ISLNK(mode);
            entry.isDirectory = entry.isDirectory || S_ISDIR(mode);
        }
        m_entries.append(entry);
    }
    return true;
}

QByteArray PackageArchiveReader::read(quint64 index, qint64 cap) const
{
    ZipFile file(zip_fopen_index(d->zip, index, 0));
    if (!file)
        return {};
    QByteArray data;
    QByteArray block(ReadBlockBytes, Qt::Uninitialized);
    // Runs until the data is one byte past cap. With cap 10 and a 20-byte entry, the append below
    // takes min(20, 11) = 11 bytes and the loop ends; an entry of exactly 10 bytes goes round
    // again and ends on the zero read.
    while (data.size() <= cap) {
        const zip_int64_t n = zip_fread(file.get(), block.data(), zip_uint64_t(block.size()));
        if (n < 0)
            return {};
        if (n == 0)
            break;
        data.append(block.constData(), qsizetype(qMin<qint64>(n, cap + 1 - data.size())));
    }
    return data;
}

QString PackageArchiveReader::sha256(quint64 index) const
{
    ZipFile file(zip_fopen_index(d->zip, index, 0));
    if (!file)
        return {};
    Sha256 hash;
    QByteArray block(ReadBlockBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), block.data(), zip_uint64_t(block.size()));
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), qsizetype(n)));
        total += n;
    }
    if (total == 0)
        return {};
    return QString::fromLatin1(hash.hexResult());
}

bool writeStoredZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto &[name, bytes] : entries) {
        // The buffers stay alive until zip_close, which reads them.
        zip_source_t *source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source) {
            zip_discard(zip);
            return false;
        }
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index = zip_file_add(zip, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when zip_file_add succeeds, so on failure it
            // must be freed here; after success, discarding the archive frees it.
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(zip);
        return false;
    }
    return true;
}
