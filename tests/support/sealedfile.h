#pragma once

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>

namespace TestSupport {

// Changes one byte in the middle of a sealed (read-only) file in place and
// puts its mode back, as another program of the same user could.
inline bool flipByteKeepingMode(const QByteArray &path)
{
    struct stat before{};
    if (::stat(path.constData(), &before) != 0 || ::chmod(path.constData(), 0600) != 0)
        return false;
    QFile file(QFile::decodeName(path));
    bool written = file.open(QIODevice::ReadWrite) && file.seek(file.size() / 2);
    if (written) {
        const QByteArray byte = file.peek(1);
        written = byte.size() == 1 && file.write(QByteArray(1, char(byte.at(0) ^ 0x5a))) == 1;
    }
    file.close();
    return ::chmod(path.constData(), before.st_mode & 07777) == 0 && written;
}

} // namespace TestSupport
