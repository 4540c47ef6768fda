#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace updater {

// The updater's command line: every element after the program is read in
// key/value pairs. Keys are compared exactly (letter case matters), a later
// pair wins, and a trailing key without value is dropped.
class UpdaterOptions
{
public:
    static UpdaterOptions fromArguments(const QStringList &arguments);

    // A missing option reads as the empty text.
    QString optionValue(const QString &key) const;

    QString source() const { return optionValue(QStringLiteral("--source")); }
    QString target() const { return optionValue(QStringLiteral("--target")); }
    QString restart() const { return optionValue(QStringLiteral("--restart")); }
    QString cleanup() const { return optionValue(QStringLiteral("--cleanup")); }
    // Only the single character "1" skips; "true" or "01" still restart.
    bool skipRestart() const;
    quint32 waitPid() const;
    // The three paths without which nothing can be done.
    bool hasRequired() const;

    const QHash<QString, QString> &table() const { return m_table; }

private:
    QHash<QString, QString> m_table;
};

// Reads a process id the way the C library reads an unsigned long in base 10 on
// the launcher's home system (32 bits): leading blanks and one sign allowed,
// reading stops at the first non-digit, no digits give 0, overflow saturates.
quint32 parseProcessId(const QString &text);

bool isPathSeparator(QChar c);

// Joins a name to a folder with one separator, unless the folder already ends
// in one. An empty folder gives the name alone.
QString joinPath(const QString &folder, const QString &name);

// The folder that holds a path: trailing separators are dropped first, so
// "/a/payload/" gives "/a" rather than the payload folder itself.
QString parentPath(const QString &path);

// Where old files are saved: "backup" in the staging folder when there is one,
// otherwise "backup" beside the payload folder.
QString backupFolderFor(const QString &source, const QString &cleanup);

} // namespace updater
