#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The few registry values the launcher uses, kept in one per-user INI-style
// file in the layout of a registry export:
//
//   [HKEY_CURRENT_USER\Software\Tarsenn]
//   "AutoCheckUpdates"=dword:00000001
//   "Name"="text"
//   "Blob"=hex:01,02
//   "Big"=qword:0000000000000001
//
// Key paths and value names compare ignoring letter case, as the registry
// does, and keep the letter case they were written with.
//
// Values read back as: dword -> uint, qword -> qulonglong, string -> QString,
// hex -> QByteArray. Writing takes bool, int and uint as dword, 64-bit
// integers as qword, QByteArray as hex and anything else as its string form.
//
// Changes stay in the object until sync(), which (like QSettings) runs at the
// latest when the object is destroyed. sync() merges them into the file's
// current content under a lock file, so several objects and processes may
// change different values, and writes the file atomically. One object belongs
// to one thread at a time.
class RegistryStore
{
public:
    // Constants, not QString objects, so they are usable during static
    // initialisation of other files.
    static constexpr QLatin1StringView LauncherKey { "HKEY_CURRENT_USER\\Software\\Tarsenn" };
    static constexpr QLatin1StringView AutoCheckUpdatesName { "AutoCheckUpdates" };
    static constexpr QLatin1StringView ProcessorKey {
        "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0" };
    static constexpr QLatin1StringView ProcessorNameName { "ProcessorNameString" };
    static constexpr QLatin1StringView GamePreferencesKey { "HKEY_CURRENT_USER\\Software\\ostrel\\PowerKestrafen" };

    // The file is read here; a missing file is an empty store. procRoot is where
    // the processor name is read when the store holds none.
    explicit RegistryStore(const QString &filePath = defaultFilePath(),
                           const QString &procRoot = QStringLiteral("/proc"));
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // Invalid QVariant when absent. "ProcessorNameString" under ProcessorKey,
    // when not stored, is the processor model from /proc/cpuinfo.
    QVariant value(const QString &key, const QString &name) const;
    bool contains(const QString &key, const QString &name) const;
    // Names of the values stored directly under key, in stored order.
    QStringList valueNames(const QString &key) const;

    // False when the key path or value name cannot be stored (empty, or with
    // a line break; a key path must not end in "]").
    bool setValue(const QString &key, const QString &name, const QVariant &value);
    // Removes the value; nothing happens when it is absent.
    void removeValue(const QString &key, const QString &name);

    // Writes the pending changes through and reads the file again, so what the
    // store shows afterwards is what the file holds. False when the file could
    // not be read or written: the changes are then dropped and the store shows
    // the file as it is (empty when it cannot be read), so a caller that lists
    // again after a removal sees what is really still there.
    bool sync();
    // Drops pending changes and reads the file again.
    bool reload();
    // The last read or write failure; empty after a success.
    QString errorText() const { return m_errorText; }
    QString filePath() const { return m_filePath; }

    // "<user config folder>/Tarsenn/registry.ini"; replaceable for tests.
    static QString defaultFilePath();
    static void setDefaultFilePath(const QString &path);  // empty restores

    // Largest file that is read.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

private:
    struct Value { QString name; QVariant data; };
    struct Section { QString key; QList<Value> values; };
    struct Change { bool remove; QString key; QString name; QVariant data; };

    static bool parse(const QByteArray &text, QList<Section> &sections);
    static QByteArray serialize(const QList<Section> &sections);
    static void apply(QList<Section> &sections, const Change &change);
    bool load(QList<Section> &sections);
    bool writePending();

    QString m_filePath;
    QString m_procRoot;
    QList<Section> m_sections;
    QList<Change> m_pending;
    QString m_errorText;
};
