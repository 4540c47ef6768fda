/*
 * Turns plain bytes into the Base64 text of a protected blob and back; the one-argument forms
 * build a default DataProtection and hand over to the two-argument ones.
 */
#include "controller/sessionprotection.h"

QByteArray protectSessionData(QByteArrayView plain)
{
    return protectSessionData(plain, DataProtection());
}

QByteArray unprotectSessionData(QByteArrayView text)
{
    return unprotectSessionData(text, DataProtection());
}

QByteArray protectSessionData(QByteArrayView plain, const DataProtection &protection)
{
    if (plain.isEmpty())
        return {};
    const DataProtectionResult sealed = protection.protect(plain);
    if (!sealed.ok() || sealed.data.isEmpty())
        return {};
    return sealed.data.toBase64();
}

QByteArray unprotectSessionData(QByteArrayView text, const DataProtection &protection)
{
    if (text.isEmpty())
        return {};
    // Strict decoding rejects the whole text at an invalid character; the default mode would skip
    // it and pass altered bytes on.
    const auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    DataProtectionResult opened = protection.unprotect(decoded.decoded);
    if (!opened.ok())
        return {};
    return opened.data;
}
