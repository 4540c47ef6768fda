/*
 * Turns the bytes of a content manifest into a ContentManifest, or throws. Size and hash are
 * checked before the JSON is read, then the header, then each file with its chunks, and last the
 * folders across all files, since a conflict between paths can only be judged once the whole set
 * is known. isUpdatablePath decides which paths an update may name; it looks at text alone and
 * never at the disk.
 */
#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"
#include "platform/sha256.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

using namespace GameContentInternal;

namespace {

// Windows treats these names as devices in any folder and any letter case, so a file cannot be
// created under them.
bool isReservedDeviceName(const QString &stem)
{
    const QString upper = stem.toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(upper))
        return true;
    if (upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))) {
        // COM1 to COM9 and LPT1 to LPT9 are reserved, and Windows also counts the superscripts ¹,
        // ² and ³ as digits here. COM0 passes.
        const QChar last = upper.at(3);
        return (last >= QLatin1Char('1') && last <= QLatin1Char('9')) || last == QChar(0x00B9)
            || last == QChar(0x00B2) || last == QChar(0x00B3);
    }
    return false;
}

// Folders that hold the player's own data, and names reserved for the update
// itself, are never touched at any depth.
bool isProtectedSegment(const QString &segment)
{
    static const QStringList protectedNames = {
        QStringLiteral("mods"),     QStringLiteral("dlc"),       QStringLiteral("saves"),
        QStringLiteral("userdata"), QStringLiteral("downloads"), QStringLiteral("savedata"),
        QStringLiteral("user_data"), QStringLiteral("steam_appid.txt")};
    // The listed names must match a whole segment, so "Mods" is refused and "modset" passes. The
    // last two tests are looser: one matches a prefix, the other text anywhere in the segment.
    const QString lower = segment.toLower();
    return protectedNames.contains(lower) || lower.startsWith(QLatin1String(".tarsenn-"))
        || lower.contains(QLatin1String("dontship"));
}

bool isVersionText(const QString &text)
{
    // \A[0-9]+(?:\.[0-9]+){1,3}\z, ASCII digits only
    if (text.isEmpty())
        return false;
    int dots = 0;
    // True only right after a digit, so a dot must follow a digit and the text must end in one.
    // "1.2" passes with one dot; "1..2", ".1" and "1.2." fail here, and "1" fails for having no
    // dot.
    bool digitBefore = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digitBefore = true;
        } else if (c == QLatin1Char('.') && digitBefore) {
            ++dots;
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore && dots >= 1 && dots <= 3;
}

[[noreturn]] void raiseManifestFormat()
{
    raise(QStringLiteral("游戏文件清单格式或版本不正确"));
}

} // namespace

bool GameContentUpdate::isUpdatablePath(const QString &relativePath)
{
    // The length is counted in UTF-8 bytes, not characters: "é" counts as two.
    if (relativePath.toUtf8().size() > MaxPathBytes)
        return false;
    for (const QChar c : relativePath) {
        const char16_t u = c.unicode();
        if (u <= 0x1F || u == 0x7F || u == u'<' || u == u'>' || u == u':' || u == u'"' || u == u'\\'
            || u == u'|' || u == u'?' || u == u'*')
            return false;
    }
    if (relativePath.endsWith(QLatin1String(".pdb"), Qt::CaseInsensitive)
        || relativePath.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
        return false;
    const QStringList segments = relativePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &segment : segments) {
        // Windows drops trailing spaces and dots, so "a." and "a" would be one file there. The
        // same test refuses "." and "..", and the empty segment covers an empty path and leading,
        // doubled or trailing slashes.
        if (segment.isEmpty() || segment.endsWith(QLatin1Char(' ')) || segment.endsWith(QLatin1Char('.')))
            return false;
        // The device test ignores extensions and the spaces before them: "nul.tar.gz" gives "nul"
        // and "con .txt" gives "con".
        const QString stem = segment.section(QLatin1Char('.'), 0, 0).trimmed();
        if (isReservedDeviceName(stem) || isProtectedSegment(segment))
            return false;
    }
    return true;
}

ContentManifest GameContentUpdate::parseContentManifest(const QByteArray &bytes, const QByteArray &expectedSha256,
                                                        const QString &expectedVersion)
{
    // An empty expected hash skips the comparison and leaves only the size cap. Both tests run
    // before the JSON parser sees the bytes.
    if (bytes.size() > ManifestLimit || (!expectedSha256.isEmpty() && Sha256::hashHex(bytes) != expectedSha256))
        raise(QStringLiteral("游戏文件清单 SHA-256 校验失败"));

    // Broken JSON is not reported here: it yields an empty object, whose missing fields fail the
    // header test below.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QString version = root.value(QLatin1String("version")).toString();
    const QJsonArray files = root.value(QLatin1String("files")).toArray();
    const QJsonValue schemaValue = root.value(QLatin1String("schema"));
    // Anything but a whole number, such as "1" in quotes or 1.5, becomes -1 and is refused. File
    // sizes are read the same way.
    const qint64 schema = schemaValue.isDouble() ? schemaValue.toInteger(-1) : -1;

    if (schema != 1 || root.value(QLatin1String("product")).toString() != QLatin1String(ProductName)
        || version.size() > MaxVersionLength || !isVersionText(version) || version != expectedVersion
        || files.isEmpty() || files.size() > MaxFiles)
        raiseManifestFormat();

    ContentManifest manifest;
    manifest.version = version;
    manifest.files.reserve(files.size());
    manifest.foldedPaths.reserve(files.size());
    // The length each hash was first seen with. Equal content has equal length, so a hash met
    // again with another length marks a bad manifest.
    QHash<QByteArray, qint64> chunkLengths;
    qint64 total = 0;
    bool sawExecutable = false;
    bool sawVersionFile = false;

    for (qsizetype index = 0; index < files.size(); ++index) {
        const QJsonObject file = files.at(index).toObject();
        const QString path = file.value(QLatin1String("path")).toString();
        const QJsonValue sizeValue = file.value(QLatin1String("size"));
        const qint64 size = sizeValue.isDouble() ? sizeValue.toInteger(-1) : -1;
        const QJsonValue chunksValue = file.value(QLatin1String("chunks"));
        const QString folded = foldCase(path);

        // Comparing with MaxTotalSize - total keeps the sum from overflowing. The chunk count is
        // the size divided by ChunkSize, rounded up: an empty file needs 0 chunks, and one of
        // ChunkSize + 1 bytes needs 2.
        if (!isUpdatablePath(path) || manifest.foldedPaths.contains(folded) || size < 0
            || size > MaxTotalSize - total || !chunksValue.isArray()
            || chunksValue.toArray().size() != (size + ChunkSize - 1) / ChunkSize)
            raise(QStringLiteral("游戏文件路径、大小或块数量无效"));

        ContentFileEntry entry;
        entry.path = path;
        entry.size = size;
        const QJsonArray chunks = chunksValue.toArray();
        entry.chunks.reserve(chunks.size());
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QByteArray hash = chunks.at(i).toString().toLatin1();
            // All chunks but the last are full. If ChunkSize were 4, a file of 10 bytes would have
            // lengths 4, 4 and 2.
            const qint64 length = qMin(size - qint64(i) * ChunkSize, ChunkSize);
            if (!isSha256Hex(hash))
                raise(QStringLiteral("游戏内容块哈希或大小无效"));
            const auto known = chunkLengths.constFind(hash);
            // Chunks may repeat within a file or between files. chunkLocations keeps the first
            // place only, as file index and chunk index.
            if (known != chunkLengths.constEnd()) {
                if (known.value() != length)
                    raise(QStringLiteral("游戏内容块哈希或大小无效"));
            } else {
                chunkLengths.insert(hash, length);
                manifest.chunkLocations.insert(hash, {int(index), int(i)});
            }
            entry.chunks.append(hash);
        }

        manifest.foldedPaths.insert(folded);
        total += size;
        if (path == QLatin1String(ExecutablePath) && size > 0)
            sawExecutable = true;
        // The upper bound matches installedGameVersion, which reports no version for a larger
        // file.
        if (path == QLatin1String(VersionFilePath) && size >= 1 && size <= VersionFileLimit)
            sawVersionFile = true;
        manifest.files.append(std::move(entry));
    }

    // A file may not stand where another file needs a folder, and one folder
    // may not be spelt two ways (they are one folder on the player's system).
    QHash<QString, QString> folders; // folded -> spelling
    // Walks up from the deepest folder: "a/b/c.txt" tests "a/b", then "a". This needs its own
    // loop, because foldedPaths must already hold every file, including those listed later.
    for (const ContentFileEntry &entry : std::as_const(manifest.files)) {
        qsizetype slash = entry.path.lastIndexOf(QLatin1Char('/'));
        while (slash > 0) {
            const QString folder = entry.path.left(slash);
            const QString folded = foldCase(folder);
            // Catches a file "data" listed beside "Data/x.bin".
            if (manifest.foldedPaths.contains(folded))
                raise(QStringLiteral("游戏文件清单存在路径冲突"));
            const auto met = folders.constFind(folded);
            if (met != folders.constEnd()) {
                // "Data/a" and "data/b" fold to the same folder but differ in spelling, so they
                // are refused.
                if (met.value() != folder)
                    raise(QStringLiteral("游戏文件清单存在路径冲突"));
                // This folder was met before with the same spelling, so the folders above it have
                // been checked too.
                break;
            }
            folders.insert(folded, folder);
            slash = entry.path.lastIndexOf(QLatin1Char('/'), slash - 1);
        }
    }

    // Checked last, so a manifest with a bad path or chunk is reported for that first.
    if (!sawExecutable || !sawVersionFile)
        raise(QStringLiteral("游戏文件清单缺少主程序或版本标记"));
    return manifest;
}
