/*
 * Reads a server's JSON record into a package descriptor and later checks a downloaded file
 * against it. Parsing takes the URL, then the digest, then the size, and stops at the first bad
 * field; the reason it leaves in the descriptor makes verify() fail before anything is compared. A
 * missing digest or size is no error and only switches off that one comparison.
 */
#include "install/packagedescriptor.h"

#include "install/transferguard.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {

// The first string value among keys that says something: trimmed, and not
// one of the placeholders servers put in empty fields.
QString firstMeaningfulString(const QJsonObject &object, const QStringList &keys)
{
    // The order of the keys is their priority, and a number or placeholder under one key falls
    // through to the next. Only the placeholder test uses lower case; the returned text keeps its
    // own, which matters for URL paths.
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            continue;
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            continue;
        const QString lower = text.toLower();
        if (lower == QLatin1String("0") || lower == QLatin1String("false") || lower == QLatin1String("null")
            || lower == QLatin1String("undefined"))
            continue;
        return text;
    }
    return QString();
}

enum class SizeRead { None, Ok, Invalid, TooLarge };

SizeRead readSize(const QJsonObject &object, qint64 *size)
{
    const QStringList keys{QStringLiteral("package_size"), QStringLiteral("PackageSize"), QStringLiteral("包大小")};
    // The first key that holds something decides alone: a bad value there is reported, even if a
    // later key has a good one.
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (value.isString() && value.toString().trimmed().isEmpty())
            continue;

        qint64 parsed = 0;
        // The size caps the download; one beyond any real package would lift
        // the cap, so it is refused rather than read as "no size".
        if (value.isDouble() && value.toDouble() > double(TransferGuard::MaximumDownloadSize))
            return SizeRead::TooLarge;
        if (value.isDouble()) {
            // Whole numbers within range count; a fraction or an out-of-range
            // number means "no size", which turns the size check off.
            constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
            // For 12.5 toInteger() returns the sentinel, which then becomes 0. A genuine -2^63
            // equals the sentinel as well, so the second test leaves it negative for the range
            // check below to refuse.
            parsed = value.toInteger(sentinel);
            if (parsed == sentinel && value.toDouble() != -9223372036854775808.0)
                parsed = 0;
        } else if (value.isString()) {
            bool ok = false;
            parsed = value.toString().trimmed().toLongLong(&ok, 10);
            if (!ok) {
                // Digits only, but more than a 64-bit number holds.
                static const QRegularExpression digits(QStringLiteral("\\A\\+?[0-9]+\\z"));
                // "99999999999999999999" is too large, while "12 MB" and "-99999999999999999999"
                // are invalid.
                return digits.match(value.toString().trimmed()).hasMatch() ? SizeRead::TooLarge : SizeRead::Invalid;
            }
        } else {
            return SizeRead::Invalid;
        }
        if (parsed < 0)
            return SizeRead::Invalid;
        if (parsed > TransferGuard::MaximumDownloadSize)
            return SizeRead::TooLarge;
        *size = parsed;
        return SizeRead::Ok;
    }
    return SizeRead::None;
}

} // namespace

PackageDescriptor parsePackageDescriptor(const QJsonObject &object, const QUrl &fallbackUrl)
{
    PackageDescriptor descriptor;

    const QString urlText = firstMeaningfulString(
        object, {QStringLiteral("resource_url"), QStringLiteral("资源链接"), QStringLiteral("resourceURL"),
                 QStringLiteral("download_url"), QStringLiteral("downloadUrl"), QStringLiteral("package_url"),
                 QStringLiteral("packageUrl"), QStringLiteral("zip_url"), QStringLiteral("zipUrl")});
    if (urlText.isEmpty()) {
        descriptor.url = fallbackUrl;
    } else {
        const QUrl parsed(urlText, QUrl::TolerantMode);
        // "/files/a.zip" takes the scheme and host of the fallback. "files/a.zip" is not resolved,
        // so it has no scheme and is refused below.
        if (parsed.isRelative() && urlText.startsWith(u'/'))
            descriptor.url = fallbackUrl.resolved(parsed);
        else
            descriptor.url = parsed;
    }

    // The fallback URL has to pass this test too, not just one named by the object.
    if (!descriptor.url.isValid() || descriptor.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || descriptor.url.host(QUrl::FullyDecoded).isEmpty()) {
        descriptor.error = QStringLiteral("服务器返回的应用包地址无效或不是 HTTPS");
        return descriptor;
    }

    QString digest = firstMeaningfulString(
                         object, {QStringLiteral("package_sha256"), QStringLiteral("PackageSha256"),
                                  QStringLiteral("包SHA256")})
                         .toLower();
    if (digest.startsWith(QLatin1String("sha256:")) || digest.startsWith(QLatin1String("sha256=")))
        digest.remove(0, 7);
    static const QRegularExpression hexDigest(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    // Unlike in expectedModPackageDigest(), a malformed digest is an error here, so a garbled
    // value does not quietly turn the check off.
    if (!digest.isEmpty() && !hexDigest.match(digest).hasMatch()) {
        descriptor.error = QStringLiteral("服务器返回的应用包 SHA-256 格式无效");
        return descriptor;
    }
    descriptor.sha256 = digest.toLatin1();

    // Stays 0 when readSize() finds no size, which verify() takes as nothing to compare.
    qint64 size = 0;
    const SizeRead read = readSize(object, &size);
    if (read == SizeRead::Invalid) {
        descriptor.error = QStringLiteral("服务器返回的应用包大小无效");
        return descriptor;
    }
    if (read == SizeRead::TooLarge) {
        descriptor.error = QStringLiteral("服务器返回的应用包大小超出上限");
        return descriptor;
    }
    descriptor.size = size;
    return descriptor;
}

bool PackageDescriptor::verify(const QByteArray &digest, qint64 actualSize, QString *errorText) const
{
    auto fail = [errorText](const QString &message) {
        if (errorText)
            *errorText = message;
        return false;
    };
    if (!error.isEmpty())
        return fail(error);
    if (size >= 1 && size != actualSize)
        return fail(QStringLiteral("应用包大小校验失败：预期 %1 字节，实际 %2 字节").arg(size).arg(actualSize));
    // toHex() writes lower-case digits, the same form the parser stored, so a plain byte
    // comparison is enough.
    if (!sha256.isEmpty() && sha256 != digest.toHex())
        return fail(QStringLiteral("应用包 SHA-256 校验失败，下载文件可能不完整或已被篡改"));
    if (errorText)
        errorText->clear();
    return true;
}
