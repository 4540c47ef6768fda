#pragma once

#include <QByteArray>
#include <QUrl>

// One content build of the incremental game update: the folder on the
// platform server that holds "manifest" and "objects/<hash>", and the SHA-256
// of that manifest. An invalid source is stored empty and is never usable.
struct GameContentSource
{
    QUrl baseUrl;      // ends with "/"
    QByteArray sha256; // 64 lower-case hexadecimal ASCII characters

    bool operator==(const GameContentSource &) const = default;
};
