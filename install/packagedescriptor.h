#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

// A package as the server announces it: where to fetch it, and the SHA-256
// and size the downloaded file must have. A plain value, copied freely.
struct PackageDescriptor
{
    QUrl url;          // https with a host whenever error is empty
    QByteArray sha256; // 64 lower-case hexadecimal characters, or empty when none was given
    qint64 size = 0;   // 0 when none was given
    QString error;     // the first problem found, in the user's words

    bool isValid() const { return error.isEmpty() && url.isValid(); }

    // Checks a downloaded file by its raw 32-byte SHA-256 and its size: the
    // descriptor's own error first, then the size, then the digest. errorText,
    // when given, receives the reason and is cleared on success.
    bool verify(const QByteArray &digest, qint64 actualSize, QString *errorText = nullptr) const;
};

// Reads the package fields of a catalogue row or release record. fallbackUrl
// is used when the object names no URL, and as the base of a URL that is only
// a path.
PackageDescriptor parsePackageDescriptor(const QJsonObject &object, const QUrl &fallbackUrl);
