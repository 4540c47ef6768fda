#pragma once

#include <QString>

class PlatformOrigin;

// An image address taken from a platform reply, as the interface may load it:
// https with a host, or plain http from the platform origin itself when that
// origin is a loopback development server. Anything else (file:, smb:, qrc:,
// other schemes, http elsewhere, an address with credentials) gives an empty
// text, so the placeholder shows.
QString remoteImageAddress(const QString &value, const PlatformOrigin &origin);
