#include "updater/updatelog.h"

#include "platform/safefile.h"

#include <cstring>
#include <system_error>
#include <unistd.h>

namespace updater {

UpdateLog::UpdateLog(const QString &path)
    : m_file(path)
{
    // Append mode (O_APPEND): other writers may add lines meanwhile. A log
    // that cannot be opened stays closed and drops its lines.
    const int fd = openLogForAppend(path);
    if (fd >= 0 && !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        ::close(fd);
}

void UpdateLog::writeLine(const QString &line)
{
    if (!m_file.isOpen())
        return;
    QByteArray bytes = line.toUtf8();
    bytes.append("\r\n");
    m_file.write(bytes);
    m_file.flush();
}

QString quotedPath(const QString &path)
{
    QString out;
    out.reserve(path.size() + 2);
    out.append(u'"');
    for (QChar c : path) {
        if (c == u'"' || c == u'\\')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

QString systemErrorMessage(int errorCode)
{
    QString text = QString::fromStdString(std::system_category().message(errorCode));
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (last == u' ' || last == u'\t' || last == u'\r' || last == u'\n')
            text.chop(1);
        else
            break;
    }
    // glibc names codes it does not know "Unknown error N".
    if (text.isEmpty() || text.startsWith(QLatin1String("Unknown error")))
        return QStringLiteral("unknown error");
    return text;
}

} // namespace updater
