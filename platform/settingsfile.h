#pragma once

#include <QAnyStringView>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

struct SettingsFileState;

// The settings file of the launcher and of the creator tools: an INI file in
// the layout QSettings writes, at "<folder>/<organisation>/<application>.ini".
//
// The file is reached the way every other file the launcher trusts is: read
// without following a link, never opened unless it is a regular file, and
// only up to MaxFileSize; replaced atomically, never written through a link,
// under the journal's lock, which takes over what stands at the lock path or
// names it, and waits for another holder only for a while. QSettings itself
// opens its file blocking, reads it whole, writes through a link and waits
// for its lock without end, so it only ever sees a private copy in the
// per-user temporary folder: it still reads and writes the text, which keeps
// the format (and every key) exactly as before.
//
// Objects on one file share what it holds, as QSettings objects do: a change
// made through one is seen through every other at once. A file that another
// program changed is read again at the next look. Changes reach the file at
// sync(), at the next turn of the event loop, or when the last object on the
// file goes; each write merges them into the file's current content. A write
// that fails drops them, so the settings keep saying what the file holds.
class SettingsFile
{
public:
    // This application's settings.
    SettingsFile();
    explicit SettingsFile(const QString &filePath);
    // A copy works on the same file, with the same changes.
    SettingsFile(const SettingsFile &other);
    SettingsFile &operator=(const SettingsFile &other);
    ~SettingsFile();

    // "<folder()>/<organisation>/<application>.ini"; the running application's
    // when application is empty.
    static QString applicationFilePath(const QString &application = {});
    // The folder of every application's settings: the user's configuration
    // folder, or the one set here (empty restores that).
    static QString folder();
    static void setFolder(const QString &folder);

    QVariant value(QAnyStringView key, const QVariant &defaultValue = {}) const;
    bool contains(QAnyStringView key) const;
    void setValue(QAnyStringView key, const QVariant &value);
    // The key and every key below it.
    void remove(QAnyStringView key);

    // Writes the pending changes, or reads the file again when there are
    // none. False when the file could not be read or written.
    bool sync();
    // Of the last read or write: NoError, or AccessError when the file could
    // not be used (FormatError when QSettings could not read its text).
    QSettings::Status status() const;
    // The last failure, in English for the log; names the path, never a value.
    QString errorText() const;
    // After a failure: what stands in the way and holds nothing the launcher
    // may remove itself (something that is no regular file, or is too large,
    // at the file's path; a folder with something in it at the lock's), for
    // the player to remove. Empty otherwise.
    QString blockedBy() const;
    QString fileName() const;

    // Largest file that is read or written: room for the usage queue at its
    // own cap (4 MiB, which grows when escaped) beside everything else.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    std::shared_ptr<SettingsFileState> d;
};
