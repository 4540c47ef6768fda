/*
 * Decides whether encoded bytes are an acceptable icon by reading them from memory. Cheap tests
 * come first: the byte count, then the format and dimensions, and last the full decode. The format
 * query stands apart and applies none of these limits.
 */
#include "iconimage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

constexpr qsizetype MinImageBytes = 24;
constexpr qsizetype MaxImageBytes = 16 * 1024 * 1024;
constexpr int MaxSide = 4096;
// Equal to 4096 × 4096, so the largest allowed square just passes.
constexpr qint64 MaxPixels = 16777216;

bool fail(QString &error, const QString &message)
{
    error = message;
    return false;
}

} // namespace

QString detectedImageFormat(const QByteArray &bytes)
{
    // The reader works on this buffer, so the buffer must outlive it.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return QString::fromLatin1(reader.format()).toLower();
}

bool decodeIconImage(const QByteArray &bytes, QString &error)
{
    if (bytes.size() < MinImageBytes || bytes.size() > MaxImageBytes)
        return fail(error, QStringLiteral("图片编码大小无效或超过 16 MiB"));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("无法读取图标"));
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    // Asked for before read(), so an oversized picture is refused before its pixels are decoded.
    const QSize size = reader.size();
    if ((format != QLatin1String("png") && format != QLatin1String("jpeg") && format != QLatin1String("jpg"))
        || !size.isValid() || size.isEmpty() || size.width() > MaxSide || size.height() > MaxSide
        || qint64(size.width()) * size.height() > MaxPixels)
        return fail(error, QStringLiteral("图标只允许 PNG/JPEG，最大 4096×4096、1600 万像素"));
    // A valid header says nothing about the pixel data behind it. The decoded image serves as
    // proof only and is dropped.
    const QImage image = reader.read();
    if (image.isNull())
        return fail(error, QStringLiteral("PNG/JPEG 图片数据无法完整解码"));
    return true;
}
