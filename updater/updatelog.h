#pragma once

#include <QFile>
#include <QString>

namespace updater {

// The updater's log, "TarsennUpdate.log" in the install folder. It is only ever
// appended to, so it keeps the lines of every run for a person to read after a
// failed update. A log that cannot be opened or written drops its lines
// silently: logging must never stop an update.
class UpdateLog
{
public:
    UpdateLog() = default;
    explicit UpdateLog(const QString &path);
    UpdateLog(const UpdateLog &) = delete;
    UpdateLog &operator=(const UpdateLog &) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    // Writes one line (UTF-8, ended by CR LF) and flushes it at once, so a
    // crash later in the run still leaves the line on disk.
    void writeLine(const QString &line);

private:
    QFile m_file;
};

// A path in double quotes with a backslash before every double quote and
// every backslash inside it.
QString quotedPath(const QString &path);

// The system's text for an error number, trailing blanks and line breaks
// removed; "unknown error" when the system has none.
QString systemErrorMessage(int errorCode);

} // namespace updater
