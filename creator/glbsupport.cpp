/*
 * Opens a binary glTF container and searches its JSON for texture use. The split checks the
 * header, walks the chunks in file order, and only then trims and parses the JSON, so each step
 * relies on sizes the step before has proved. The outer function hands results over after
 * everything has passed. The texture search is independent of it and works on any JSON value.
 */
#include "glbsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace {

constexpr qsizetype MaxGlbBytes = 64 * 1024 * 1024;
constexpr qsizetype MaxJsonBytes = 1024 * 1024;
constexpr quint32 GlbMagic = 0x46546C67;
constexpr quint32 ChunkJson = 0x4E4F534A;
constexpr quint32 ChunkBin = 0x004E4942;

// Reads four bytes at any alignment. The caller must have checked that offset + 4 lies within
// bytes.
quint32 word(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Splits without touching the caller's outputs.
bool splitInto(const QByteArray &glb, QJsonObject &json, QByteArray &bin, QString &error)
{
    const qsizetype size = glb.size();
    // The size test comes first because the word() reads after it need those bytes. 20 is the
    // 12-byte header plus one 8-byte chunk header. The length stored at byte 8 must equal the real
    // size, so appended or missing bytes are refused here.
    if (size < 20 || size > MaxGlbBytes || word(glb, 0) != GlbMagic || word(glb, 4) != 2
        || qsizetype(word(glb, 8)) != size) {
        error = QStringLiteral("FBX 转换器没有生成长度一致的 glTF 2.0 Binary（GLB）");
        return false;
    }
    QByteArray jsonChunk;
    bool haveJson = false;
    bool haveBin = false;
    qsizetype offset = 12;
    while (size - offset >= 8) {
        const quint32 length = word(glb, offset);
        const quint32 type = word(glb, offset + 4);
        const qsizetype dataStart = offset + 8;
        // The loop condition keeps size - dataStart from going negative, so the unsigned
        // comparison is sound. A zero length is refused too, which means each accepted chunk
        // carries data.
        if (length == 0 || length % 4 != 0 || quint64(length) > quint64(size - dataStart)) {
            error = QStringLiteral("FBX 转换器生成的 GLB chunk 长度无效");
            return false;
        }
        // Offset 12 occurs for the first chunk only, since each pass moves on by at least 12
        // bytes.
        if (offset == 12 && type != ChunkJson) {
            error = QStringLiteral("FBX 转换器生成的 GLB 第一块不是 JSON chunk");
            return false;
        }
        if (type == ChunkJson) {
            if (haveJson) {
                error = QStringLiteral("FBX 转换器生成了重复 JSON chunk");
                return false;
            }
            haveJson = true;
            jsonChunk = glb.mid(dataStart, length);
        } else if (type == ChunkBin) {
            if (haveBin) {
                error = QStringLiteral("FBX 转换器生成了重复 BIN chunk");
                return false;
            }
            haveBin = true;
            bin = glb.mid(dataStart, length);
        } else {
            error = QStringLiteral("FBX 转换器生成了未知 GLB chunk 类型");
            return false;
        }
        // A first chunk of 100 bytes has its data at 20 and puts the next header at 120.
        offset = dataStart + length;
    }
    // One to seven leftover bytes are too short for a chunk header and end the loop, so they show
    // up here as offset != size.
    if (offset != size || !haveJson || !haveBin || jsonChunk.isEmpty() || bin.isEmpty()) {
        bin.clear();
        error = QStringLiteral("FBX 转换器生成的 GLB chunk 结构不完整");
        return false;
    }
    // Padding has to go before parsing: a trailing zero byte is not JSON whitespace and would make
    // the parser fail. The JSON size cap then applies to the text without its padding.
    qsizetype end = jsonChunk.size();
    while (end > 0) {
        const char c = jsonChunk.at(end - 1);
        if (c != ' ' && c != '\0' && c != '\n' && c != '\r' && c != '\t')
            break;
        --end;
    }
    jsonChunk.truncate(end);
    if (jsonChunk.isEmpty() || jsonChunk.size() > MaxJsonBytes) {
        bin.clear();
        error = QStringLiteral("FBX 转换器生成的 GLB JSON 大小无效");
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(jsonChunk, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        bin.clear();
        error = QStringLiteral("FBX 转换器生成的 GLB JSON 无效");
        return false;
    }
    json = document.object();
    return true;
}

} // namespace

bool splitConverterGlb(const QByteArray &glb, QJsonObject &json, QByteArray &bin, QString &error)
{
    // Both outputs stay empty unless the whole container passes.
    json = {};
    bin.clear();
    // splitInto can fail after filling its bin argument, for example when an unknown chunk follows
    // BIN, so it gets locals rather than the caller's objects.
    QJsonObject document;
    QByteArray binary;
    if (!splitInto(glb, document, binary, error))
        return false;
    json = document;
    bin = binary;
    return true;
}

// A key is tested before its value is entered, so "textures": [] already counts as a hit. With an
// empty path, {"materials":[{"normalTexture":{}}]} gives materials[0].normalTexture. Scalars end
// the recursion, and foundPath is written on a hit only.
bool findTextureReference(const QJsonValue &value, const QString &path, QString &foundPath)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // QJsonObject keeps its keys sorted.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString childPath = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            if (it.key().contains(QLatin1String("texture"), Qt::CaseInsensitive)) {
                foundPath = childPath;
                return true;
            }
            if (findTextureReference(it.value(), childPath, foundPath))
                return true;
        }
        return false;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (findTextureReference(array.at(i), QStringLiteral("%1[%2]").arg(path).arg(i), foundPath))
                return true;
        }
    }
    return false;
}
