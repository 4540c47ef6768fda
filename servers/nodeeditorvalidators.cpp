/*
 * Validates and converts single values: JSON numbers, Base64 text, identifiers, SHA-256 digests,
 * times and byte strings to compare. Text is tested one UTF-16 unit at a time against explicit
 * ASCII ranges. The checks report failure as false, the time parsers as an invalid QDateTime.
 * Results depend on the arguments alone, so calls need no particular order.
 */
#include "servers/nodeeditorvalidators.h"

#include "json/jsoninteger.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <cmath>

namespace {

// 9999-12-31T23:59:59Z; later times do not fit the date types safely.
constexpr qint64 kLatestEpochSeconds = 253402300799LL;

// Explicit ranges rather than QChar's own letter and digit tests, which also accept other scripts.
bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

} // namespace

bool jsonIntegerInRange(const QJsonValue &value, int lower, int upper, int *out)
{
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, lower, upper, number))
        return false;
    // Written only on success, so a caller's preset value survives a rejected number.
    if (out)
        *out = int(number);
    return true;
}

bool isCanonicalBase64(const QString &text)
{
    const qsizetype length = text.size();
    // At the upper limit, 49152 characters decode to at most 36864 bytes.
    if (length < 4 || length > 49152 || length % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == u'=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return false; // data after padding
        if (!isAsciiLetterOrDigit(c) && c != u'+' && c != u'/')
            return false;
    }
    if (padding > 2)
        return false;
    // Every character is known to be ASCII here, so the Latin-1 conversion loses nothing.
    const QByteArray ascii = text.toLatin1();
    // "QR==" and "QQ==" both stand for the byte 0x41, but encoding it gives only "QQ==", so "QR=="
    // is refused.
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    // Bits that decoding drops would let two texts name the same bytes.
    return decoded.decoded.toBase64() == ascii;
}

bool isSafeIdentifier(const QString &text, int maxLength)
{
    // The emptiness test has to come before front(), which needs a non-empty string.
    if (text.isEmpty() || text.size() > maxLength || !isAsciiLetterOrDigit(text.front()))
        return false;
    for (const QChar c : text) {
        if (!isAsciiLetterOrDigit(c) && c != u'.' && c != u'_' && c != u':' && c != u'-')
            return false;
    }
    return true;
}

bool isSha256Hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

bool isLowerSha256Hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

QDateTime parseIsoTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    // Changes the representation, not the instant: 08:00 at offset +08:00 becomes 00:00 UTC.
    return time.isValid() ? time.toUTC() : QDateTime();
}

QDateTime parseJsonTime(const QJsonValue &value)
{
    // The JSON type picks the reading, so digits inside a string go to the ISO parser and are not
    // taken as seconds.
    if (value.isDouble()) {
        qint64 ms = 0;
        if (!jsonSecondsToMilliseconds(value, kLatestEpochSeconds, ms))
            return {};
        // Whole seconds; a fraction is dropped.
        return QDateTime::fromSecsSinceEpoch(ms / 1000, QTimeZone::UTC);
    }
    if (value.isString())
        return parseIsoTime(value.toString());
    return {};
}

QByteArray toCompactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects differing bits: 0x41 against 0x43 leaves 0x02 set, and later equal bytes cannot
    // clear it.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}
