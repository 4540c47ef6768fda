#pragma once

#include <QString>
#include <QVariant>

class PlatformOrigin;

// An image address taken from a platform reply, as the interface may load it:
// https with a host, or plain http from the platform origin itself when that
// origin is a loopback development server. Anything else (file:, smb:, qrc:,
// other schemes, http elsewhere, an address with credentials) gives an empty
// text, so the placeholder shows.
QString remoteImageAddress(const QString &value, const PlatformOrigin &origin);

// The same for a value the interface passes: only a text or a URL is an
// address; a number, list or object from a reply never is.
QString remoteImageAddress(const QVariant &value, const PlatformOrigin &origin);
