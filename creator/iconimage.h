#pragma once

#include <QByteArray>
#include <QString>

// The image check shared by the device icon import, the images embedded in a
// GLB and the icons of a source package: 24 bytes to 16 MiB of PNG or JPEG
// (format told by the content, not a name), at most 4096 pixels a side and
// 16,777,216 pixels in all, decoding completely. Only checks: the bytes are
// neither changed nor re-encoded. On failure error holds the reason.
bool decodeIconImage(const QByteArray &bytes, QString &error);

// The lower-case format name the image reader detects in the content
// ("png", "jpeg", ...), empty when none.
QString detectedImageFormat(const QByteArray &bytes);
