// The content manifest of the incremental game update and the content source
// named in a release reply.
#include "fuzztarget.h"

#include "install/gamecontentupdate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace {

void checkParsedManifest(const ContentManifest &manifest, const QString &version)
{
    FUZZ_CHECK(manifest.version == version);
    FUZZ_CHECK(!manifest.files.isEmpty() && manifest.files.size() <= GameContentUpdate::MaxFiles);
    FUZZ_CHECK(manifest.foldedPaths.size() == manifest.files.size());
    qint64 total = 0;
    QSet<QByteArray> hashes;
    for (const ContentFileEntry &file : manifest.files) {
        FUZZ_CHECK(GameContentUpdate::isUpdatablePath(file.path));
        FUZZ_CHECK(file.size >= 0);
        total += file.size;
        FUZZ_CHECK(total <= GameContentUpdate::MaxTotalSize);
        FUZZ_CHECK(file.chunks.size()
                   == (file.size + GameContentUpdate::ChunkSize - 1) / GameContentUpdate::ChunkSize);
        for (const QByteArray &hash : file.chunks) {
            FUZZ_CHECK(GameContentUpdate::isSha256Hex(hash));
            hashes.insert(hash);
        }
    }
    FUZZ_CHECK(manifest.chunkLocations.size() == hashes.size());
    for (auto it = manifest.chunkLocations.cbegin(); it != manifest.chunkLocations.cend(); ++it) {
        const ContentChunkLocation location = it.value();
        FUZZ_CHECK(location.file >= 0 && location.file < manifest.files.size());
        const ContentFileEntry &file = manifest.files.at(location.file);
        FUZZ_CHECK(location.chunk >= 0 && location.chunk < file.chunks.size());
        FUZZ_CHECK(file.chunks.at(location.chunk) == it.key());
    }
}

void parseManifest(const QByteArray &bytes, const QString &version)
{
    try {
        checkParsedManifest(GameContentUpdate::parseContentManifest(bytes, QByteArray(), version), version);
    } catch (const GameContentError &) {
        // A refused manifest is the expected outcome of most inputs.
    }
}

void fuzzContentManifest(const QByteArray &input)
{
    // The version the caller expects is the one the manifest names, so the
    // fuzzer gets past the version test; and once a fixed one.
    const QJsonObject root = QJsonDocument::fromJson(input).object();
    parseManifest(input, root.value(QLatin1String("version")).toString());
    parseManifest(input, QStringLiteral("1.0.0"));

    // The same object as the content source of a release reply.
    const QUrl base(QStringLiteral("https://platform.example.com/"));
    for (const QJsonObject &object : {root, root.value(QLatin1String("content")).toObject()}) {
        const GameContentSource source = GameContentUpdate::parseContentSource(object, base);
        if (GameContentUpdate::isValidContentSource(source)) {
            FUZZ_CHECK(source.baseUrl.scheme() == QLatin1String("https"));
            FUZZ_CHECK(GameContentUpdate::isSha256Hex(source.sha256));
        }
    }
    for (const QJsonValue &file : root.value(QLatin1String("files")).toArray())
        GameContentUpdate::isUpdatablePath(file.toObject().value(QLatin1String("path")).toString());
}

} // namespace

TARSENN_FUZZ_TARGET("contentmanifest", fuzzContentManifest)
