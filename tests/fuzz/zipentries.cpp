// ZIP archives as bytes: the entry list, the judging of every entry's name,
// the bounded entry reads, and the extraction of an archive whose entries all
// passed, which must never write outside its destination.
#include "fuzztarget.h"

#include "creator/packagearchive.h"
#include "install/archiveinstaller.h"
#include "install/gamepackageinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Extraction writes what the archive declares; inputs declaring more than
// this are judged and read but not extracted.
constexpr qint64 kMaxExtractedBytes = 64 * 1024 * 1024;

// Every path below root, links included, relative to it.
void fuzzZipEntries(const QByteArray &input)
{
    const QString root = FuzzSupport::scratchFolder() + QStringLiteral("/zip");
    QDir(root).removeRecursively();
    const QString archive = root + QStringLiteral("/archive.zip");
    if (!FuzzSupport::writeScratchFile(archive, input))
        return;

    bool anyUnsafe = false;
    qint64 declared = 0;
    {
        ZipArchiveReader reader(archive);
        if (!reader.isOpen()) {
            FUZZ_CHECK(reader.entries().isEmpty());
        }
        for (const ArchiveEntry &entry : reader.entries()) {
            FUZZ_CHECK(entry.size >= 0);
            FUZZ_CHECK(int(entry.isDir) + int(entry.isFile) + int(entry.isSymLink) == 1);
            const bool unsafe = isUnsafeArchiveEntry(entry);
            anyUnsafe = anyUnsafe || unsafe;
            const QString cleaned = cleanArchivePath(entry.path);
            if (!unsafe) {
                FUZZ_CHECK(!cleaned.startsWith(QLatin1String("../")) && cleaned != QLatin1String(".."));
                FUZZ_CHECK(!QDir::isAbsolutePath(cleaned));
            }
            declared += qMin(entry.size, kMaxExtractedBytes + 1);
            const QByteArray data = readZipEntryData(reader, entry, 65536);
            FUZZ_CHECK(data.size() <= qMin<qint64>(entry.size, 65536) + 1);
        }
        archiveContainsAnyFile(reader, {QStringLiteral("PowerKestrafen.exe"), QStringLiteral("a/../b")});
    }

    // The creator's own reader of the same bytes.
    {
        PackageArchiveReader creatorReader;
        if (creatorReader.open(archive)) {
            for (const PackageArchiveEntry &entry : creatorReader.entries()) {
                FUZZ_CHECK(creatorReader.read(entry.index, 4096).size() <= 4097);
                creatorReader.sha256(entry.index);
            }
        }
    }

    if (declared > kMaxExtractedBytes)
        return;
    const QString destination = root + QStringLiteral("/out");
    const InstallResult installed = installArchive(archive, destination);
    if (anyUnsafe)
        FUZZ_CHECK(!installed.success);
    // Nothing but the archive and the destination may exist beside them.
    for (const QString &path : FuzzSupport::treeBelow(root))
        FUZZ_CHECK(path == QLatin1String("archive.zip") || path == QLatin1String("out")
                   || path.startsWith(QLatin1String("out/")));
    for (const QString &path : FuzzSupport::treeBelow(destination))
        FUZZ_CHECK(!QFileInfo(destination + QLatin1Char('/') + path).isSymLink());

    const QString game = root + QStringLiteral("/game");
    // The game folder is the first element of the contract's paths.
    installGamePackage(archive, game, QStringLiteral("Kestrafen/PowerKestrafen.exe"),
                       QStringLiteral("Kestrafen/versions/PowerKestrafen_versions.dll"), QStringLiteral("1.0.0"));
    for (const QString &path : FuzzSupport::treeBelow(root))
        FUZZ_CHECK(path == QLatin1String("archive.zip") || path == QLatin1String("out") || path == QLatin1String("game")
                   || path.startsWith(QLatin1String("out/")) || path.startsWith(QLatin1String("game/")));
    QDir(root).removeRecursively();
}

} // namespace

TARSENN_FUZZ_TARGET("zipentries", fuzzZipEntries)
