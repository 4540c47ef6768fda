#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// SHA-256 (32 bytes) of the local model file that url names: a regular file,
// not a link, of 1 byte to 128 MiB, read in 1 MiB blocks and looked at again
// afterwards so that a change during the read is noticed. Empty, with the
// reason in *error, on any failure.
QByteArray readCreatorPreviewModelDigest(const QUrl &url, QString *error = nullptr);
