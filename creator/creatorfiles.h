#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "platform/safefile.h"  // writeFileAtomically(path, bytes)

// File, digest and category helpers of the creator tool: size-capped whole
// reads that notice a file changing under them, a JSON object reader,
// commit-or-nothing JSON writes, and the lower-case SHA-256 text used in
// every creator manifest and project file. Stateless and reentrant.

// Reads the whole file, 1 byte to cap. The out bytes are cleared first and
// filled on success only; *message gets the reason on failure. Callers test
// for links and regular files before calling (a link is refused here too).
bool readStableSnapshot(const QString &path, qint64 cap, QByteArray *bytes = nullptr, QString *message = nullptr);

// The file's JSON object, or an empty object when the file is missing, empty,
// above cap, unreadable, not JSON or not an object.
QJsonObject readJsonObjectFile(const QString &path, qint64 cap);


// SHA-256 as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

// SHA-256 of a file's content, streamed; empty when it cannot be read.
QString sha256HexOfFile(const QString &path);

// The name other creator code knows the file digest by.
inline QString sha256FileHex(const QString &path)
{
    return sha256HexOfFile(path);
}

// The first entry of categories whose "categoryId" and "deviceKind" equal the
// arguments exactly; copied to *entry when given.
bool findCreatorCategory(const QVariantList &categories, const QString &categoryId, const QString &deviceKind,
                         QVariantMap *entry = nullptr);
