/*
 * Keeps one shared state per settings file, holding a private QSettings copy, the stamp of the
 * file it was read from and the changes not yet written. Lookups go through refresh(), which
 * compares stamps and rebuilds the copy when the file differs. Changes go to the copy and to the
 * pending list, and a queued call, sync() or the last object's end hands that list to write().
 * There the file is locked, read again, merged with the pending changes and replaced. The state's
 * mutex guards all of this, and a separate one guards the registry and the folder override.
 */
#include "platform/settingsfile.h"

#include "platform/pathsafety.h"
#include "platform/privatetemp.h"
#include "platform/replacejournal.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <chrono>
#include <sys/stat.h>

namespace {

// What lstat says of the file: a change of any of it means another read.
struct SettingsStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const SettingsStamp &) const = default;
};

// Uses lstat, so a link is stamped as itself and not as its target. A file that can't be examined
// gives the default stamp, and two of those compare equal, so a file that stays missing isn't read
// at every lookup.
SettingsStamp settingsStampOf(const QString &path)
{
    SettingsStamp stamp;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.mode = st.st_mode;
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = fileModifiedNs(st);
    stamp.changedNs = fileChangedNs(st);
    return stamp;
}

// One step to replay on a copy. The order in the pending list matters: setting a key and then
// removing it must end with the key gone.
struct SettingsChange
{
    bool remove = false;
    QString key;
    QVariant value;
};

// Another holder of the lock (another launcher, the creator tools) writes for
// a moment; one that keeps it longer is named as holding it.
constexpr std::chrono::milliseconds SettingsLockWait{10000};

// Guards the registry and the folder override. It is held only briefly, never during file access.
QMutex settingsRegistryMutex;
QString settingsFolderOverride;

} // namespace

struct SettingsFileState : std::enable_shared_from_this<SettingsFileState>
{
    explicit SettingsFileState(const QString &filePath) : path(filePath) {}
    ~SettingsFileState();

    // The rest with mutex held.
    void refresh();
    bool read(QByteArray *content);
    bool makeCopy(const QByteArray &content);
    void apply(const SettingsChange &change);
    void change(const SettingsChange &change);
    bool write();
    void fail(const QString &text, const QString &blocked = {});

    QMutex mutex;
    const QString path;
    // The private copy QSettings reads and writes, and its file.
    std::unique_ptr<QTemporaryFile> copyFile;
    // Declared after copyFile, so it is destroyed first and its file still exists when it flushes.
    std::unique_ptr<QSettings> copy;
    // The stamp belonging to the content in copy; it means something only while hasLoaded is true.
    SettingsStamp loaded;
    bool hasLoaded = false;
    QList<SettingsChange> pending;
    // True while a write waits in the event loop, so a run of changes queues one call.
    bool syncQueued = false;
    QSettings::Status status = QSettings::NoError;
    QString errorText;
    QString blockedBy;
};

namespace {

// Callers hold settingsRegistryMutex. The pointers are weak, so the registry doesn't keep a state
// alive and the last settings object still triggers its final write.
QHash<QString, std::weak_ptr<SettingsFileState>> &settingsRegistry()
{
    static QHash<QString, std::weak_ptr<SettingsFileState>> registry;
    return registry;
}

std::shared_ptr<SettingsFileState> settingsStateFor(const QString &filePath)
{
    // The cleaned path is both the registry key and the path the state works on, so spellings that
    // clean to the same text share one state.
    const QString path = cleanAbsolutePath(filePath);
    QMutexLocker lock(&settingsRegistryMutex);
    std::weak_ptr<SettingsFileState> &entry = settingsRegistry()[path];
    // Gives null as soon as the last owner is gone, even if that state's destructor is still
    // running. A new state then takes over the entry.
    std::shared_ptr<SettingsFileState> state = entry.lock();
    if (!state) {
        state = std::make_shared<SettingsFileState>(path);
        entry = state;
    }
    return state;
}

} // namespace

SettingsFileState::~SettingsFileState()
{
    // Like QSettings: what is still pending is written when the last object goes.
    if (!pending.isEmpty()) {
        if (!write())
            qWarning("The settings could not be written: %s", qPrintable(errorText));
    }
    copy.reset();
    copyFile.reset();
    QMutexLocker lock(&settingsRegistryMutex);
    // Another thread may have put a new state under this path in the meantime. Its entry isn't
    // expired and must stay.
    const auto entry = settingsRegistry().constFind(path);
    if (entry != settingsRegistry().cend() && entry->expired())
        settingsRegistry().erase(entry);
}

// Sets all three fields together, so a blocker named by an earlier failure doesn't linger beside a
// new text.
void SettingsFileState::fail(const QString &text, const QString &blocked)
{
    status = QSettings::AccessError;
    errorText = text;
    blockedBy = blocked;
}

bool SettingsFileState::read(QByteArray *content)
{
    FileSnapshot snapshot;
    // A file replaced while it was read is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        snapshot = readFileSnapshot(path, SettingsFile::MaxFileSize);
        if (snapshot.error != SnapshotError::Changed)
            break;
    }
    switch (snapshot.error) {
    // A missing file counts as success, which lets the first write create it.
    case SnapshotError::None:
    case SnapshotError::NotFound:
        *content = snapshot.data;
        status = QSettings::NoError;
        errorText.clear();
        blockedBy.clear();
        return true;
    case SnapshotError::NotRegularFile:
    case SnapshotError::TooLarge:
    case SnapshotError::ReadFailed:
        // Nothing the launcher can read holds settings of its own: the player's to remove.
        fail(snapshot.errorText, path);
        break;
    case SnapshotError::Changed:
        fail(snapshot.errorText);
        break;
    }
    // After a failure refresh() still builds a copy from this empty content, so lookups give the
    // caller's defaults.
    content->clear();
    return false;
}

void SettingsFileState::apply(const SettingsChange &change)
{
    // Without a copy the change isn't lost: change() also keeps it in pending, and the next
    // makeCopy() replays it.
    if (!copy)
        return;
    if (change.remove)
        copy->remove(change.key);
    else
        copy->setValue(change.key, change.value);
}

bool SettingsFileState::makeCopy(const QByteArray &content)
{
    // QSettings first: it writes its pending changes into its file as it goes.
    copy.reset();
    copyFile.reset();
    QString error;
    std::unique_ptr<QTemporaryFile> file = PrivateTemp::createFile(QStringLiteral("settings-XXXXXX.ini"), &error);
    if (!file) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, error));
        return false;
    }
    // The name while the file is open: an unnamed temporary file only gets one then.
    const QString copyPath = file->fileName();
    if (copyPath.isEmpty() || file->write(content) != content.size() || !file->flush()) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, file->errorString()));
        return false;
    }
    // Closing keeps the temporary file on disk until its object is destroyed; QSettings opens it
    // by name.
    file->close();
    copy = std::make_unique<QSettings>(copyPath, QSettings::IniFormat);
    copyFile = std::move(file);
    // Only replaces NoError, so an access error from read() isn't hidden by a later format error.
    if (copy->status() == QSettings::FormatError && status == QSettings::NoError) {
        status = QSettings::FormatError;
        errorText = QStringLiteral("%1 holds text that could not be read").arg(path);
    }
    // A rebuilt copy starts from the file's text alone. Replaying keeps unwritten changes visible
    // after another program changed the file.
    for (const SettingsChange &change : std::as_const(pending))
        apply(change);
    return true;
}

void SettingsFileState::refresh()
{
    // Taken before the read: if the file changes in between, the stored stamp is the older one and
    // the next lookup reads again.
    const SettingsStamp now = settingsStampOf(path);
    // A failed makeCopy() leaves copy null, so the next lookup tries again even with an unchanged
    // stamp.
    if (copy && hasLoaded && now == loaded)
        return;
    QByteArray content;
    read(&content);
    loaded = now;
    hasLoaded = true;
    makeCopy(content);
}

void SettingsFileState::change(const SettingsChange &change)
{
    refresh();
    // contains() is false for a mere group. With only "window/width" stored, removing "window"
    // must still go on, so the keys below it are checked as well.
    if (change.remove && copy && !copy->contains(change.key)) {
        // Nothing there to remove: nothing to write either.
        copy->beginGroup(change.key);
        const bool holdsKeys = !copy->allKeys().isEmpty();
        copy->endGroup();
        if (!holdsKeys)
            return;
    }
    apply(change);
    pending.append(change);
    // Written on the next turn of the event loop, as QSettings does.
    QCoreApplication *application = QCoreApplication::instance();
    // Without an application there is no event loop to queue on; the change then waits for sync()
    // or for the last object to go.
    if (syncQueued || !application)
        return;
    syncQueued = true;
    QMetaObject::invokeMethod(
        application,
        [weak = weak_from_this()] {
            const std::shared_ptr<SettingsFileState> state = weak.lock();
            if (!state)
                return;
            // Declared after state, so the mutex is released before the state can be destroyed by
            // this last reference.
            QMutexLocker lock(&state->mutex);
            state->syncQueued = false;
            if (!state->pending.isEmpty() && !state->write())
                qWarning("The settings could not be written: %s", qPrintable(state->errorText));
        },
        Qt::QueuedConnection);
}

// Called with mutex held, except from the destructor, where no other owner is left. On success
// pending is empty and the copy matches the file.
bool SettingsFileState::write()
{
    const auto failed = [this] {
        // The changes go; the settings show the file as it is, with the
        // failure kept for the caller.
        const QSettings::Status failure = status;
        const QString text = errorText;
        const QString blocked = blockedBy;
        pending.clear();
        // The copy still holds the dropped changes while the file's stamp may be unchanged, so the
        // reload has to be forced.
        hasLoaded = false;
        refresh();
        status = failure;
        errorText = text;
        blockedBy = blocked;
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    // Comes before locking, since the lock file lies in the same folder.
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create %1").arg(folder));
        return failed();
    }
    // The journal's lock: whatever another program leaves at the lock path
    // (a pipe, a folder, a link, a file of any size or owner) is taken over
    // or named, never waited on.
    ReplaceJournal::Lock lock(path + QStringLiteral(".lock"));
    if (!lock.acquire(SettingsLockWait)) {
        if (!lock.blockedBy().isEmpty())
            fail(QStringLiteral("%1 is in the way; remove it").arg(lock.blockedBy()), lock.blockedBy());
        else if (lock.heldElsewhere())
            fail(QStringLiteral("%1 is locked").arg(path));
        else
            fail(QStringLiteral("cannot lock %1").arg(path));
        return failed();
    }
    // Merged into what the file holds now, which another program may have changed.
    QByteArray content;
    // makeCopy() replays pending over the fresh text. If the file now holds a=1 and b=2 and
    // pending sets b=3, the result is a=1 and b=3.
    if (!read(&content) || !makeCopy(content))
        return failed();
    copy->sync();
    // A format error counts too, so text that QSettings could not read isn't overwritten.
    if (copy->status() != QSettings::NoError) {
        fail(QStringLiteral("cannot write %1: its private copy could not be written").arg(path));
        return failed();
    }
    // Applies the same size limit as read(), so nothing is written that could not be read back.
    const FileSnapshot text = readFileSnapshot(copy->fileName(), SettingsFile::MaxFileSize);
    if (!text.ok()) {
        fail(text.error == SnapshotError::TooLarge
                 ? QStringLiteral("%1 would exceed %2 bytes").arg(path).arg(SettingsFile::MaxFileSize)
                 : QStringLiteral("cannot write %1: %2").arg(path, text.errorText));
        return failed();
    }
    QString error;
    if (!writeFileAtomically(path, text.data, 0600, &error)) {
        fail(error);
        return failed();
    }
    pending.clear();
    // The copy already holds what was written, so taking the new stamp spares the next lookup a
    // read.
    loaded = settingsStampOf(path);
    hasLoaded = true;
    status = QSettings::NoError;
    errorText.clear();
    blockedBy.clear();
    return true;
}

SettingsFile::SettingsFile() : SettingsFile(applicationFilePath()) {}

SettingsFile::SettingsFile(const QString &filePath) : d(settingsStateFor(filePath)) {}

SettingsFile::SettingsFile(const SettingsFile &other) = default;
SettingsFile &SettingsFile::operator=(const SettingsFile &other) = default;

SettingsFile::~SettingsFile() = default;

QString SettingsFile::folder()
{
    {
        QMutexLocker lock(&settingsRegistryMutex);
        if (!settingsFolderOverride.isEmpty())
            return settingsFolderOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void SettingsFile::setFolder(const QString &folder)
{
    QMutexLocker lock(&settingsRegistryMutex);
    settingsFolderOverride = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

// With organisation "Org" and name "App" the path ends in "Org/App.ini"; with no name at all it
// ends in "Org.ini".
QString SettingsFile::applicationFilePath(const QString &application)
{
    // The names QSettings gives the file of a default settings object.
    QString organisation = QCoreApplication::organizationName();
    if (organisation.isEmpty())
        organisation = QCoreApplication::organizationDomain();
    if (organisation.isEmpty())
        organisation = QStringLiteral("Unknown Organization");
    const QString name = application.isEmpty() ? QCoreApplication::applicationName() : application;
    return folder() + u'/' + (name.isEmpty() ? organisation : organisation + u'/' + name) + QStringLiteral(".ini");
}

// Even a lookup may read the file, so it takes the mutex and can change the status.
QVariant SettingsFile::value(QAnyStringView key, const QVariant &defaultValue) const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    return d->copy ? d->copy->value(key, defaultValue) : defaultValue;
}

bool SettingsFile::contains(QAnyStringView key) const
{
    QMutexLocker lock(&d->mutex);
    d->refresh();
    return d->copy && d->copy->contains(key);
}

void SettingsFile::setValue(QAnyStringView key, const QVariant &value)
{
    QMutexLocker lock(&d->mutex);
    d->change(SettingsChange{false, key.toString(), value});
}

void SettingsFile::remove(QAnyStringView key)
{
    QMutexLocker lock(&d->mutex);
    d->change(SettingsChange{true, key.toString(), {}});
}

bool SettingsFile::sync()
{
    QMutexLocker lock(&d->mutex);
    if (!d->pending.isEmpty())
        return d->write();
    d->refresh();
    return d->status == QSettings::NoError;
}

// Doesn't look at the file, so it reports the last attempt and not the present state.
QSettings::Status SettingsFile::status() const
{
    QMutexLocker lock(&d->mutex);
    return d->status;
}

QString SettingsFile::errorText() const
{
    QMutexLocker lock(&d->mutex);
    return d->errorText;
}

QString SettingsFile::blockedBy() const
{
    QMutexLocker lock(&d->mutex);
    return d->blockedBy;
}

QString SettingsFile::fileName() const
{
    // The path is const for the state's whole life, so no lock is needed.
    return d->path;
}
