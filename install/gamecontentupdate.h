#pragma once

#include "install/gamecontentmanifest.h"
#include "install/gamecontentsource.h"
#include "install/installresult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

class QFile;
class QJsonObject;
class QNetworkAccessManager;

// A failed step of the incremental update. The message is the user-facing
// text; the run's entry point turns it into an InstallResult.
class GameContentError : public std::exception
{
public:
    explicit GameContentError(const QString &message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The incremental game update: manifest, chunks, staging, recovery record,
// commit and rollback. Static members only; nothing is kept between calls.
// Everything runs on the update task's worker thread except
// parseContentSource and isRecoveryPending, which are cheap and also called on
// the GUI thread. Functions documented as raising throw GameContentError.
class GameContentUpdate
{
public:
    GameContentUpdate() = delete;

    static constexpr qint64 ChunkSize = 1048576;
    static constexpr qint64 ManifestLimit = 4194304;
    static constexpr int MaxFiles = 50000;
    static constexpr qint64 MaxTotalSize = 8589934592LL;
    static constexpr int MaxPathBytes = 512;
    static constexpr int MaxVersionLength = 50;
    static constexpr qint64 VersionFileLimit = 64;
    static constexpr qint64 RecoveryRecordLimit = 12582912;
    static constexpr int TransferTimeoutMs = 30000;
    static constexpr int CancelPollMs = 100;
    static constexpr qint64 ReadBufferSize = 65536;
    // A file's change time comes from a clock that may only move once per
    // timer tick (up to 10 ms): a file changed this close before the scan
    // could be written again within the same tick without its change time
    // moving, so the update reads such a file back whole after patching it.
    static constexpr qint64 RecentChangeNs = 50 * 1000 * 1000;

    static constexpr char ProductName[] = "PowerKestrafen";
    static constexpr char ExecutablePath[] = "PowerKestrafen.exe";
    static constexpr char VersionFilePath[] = "versions/PowerKestrafen_versions.dll";
    static constexpr char MarkerFileName[] = ".tarsenn-game-content.json";
    // In the state folder: files of the game were lost to another program
    // during a commit; only a full package install mends the game.
    static constexpr char RepairMarkName[] = "repair.json";
    static constexpr char ContentPath[] = "/wp-json/tarsenn/v2/game-content/builds/";

    using ProgressFunction = std::function<void(int percent)>;
    using FetchFunction = std::function<QByteArray(const GameContentSource &source,
                                                   const QString &relativePath, qint64 limit)>;
    using TransferFunction = std::function<void(const QString &path, qint64 done, qint64 total)>;
    using ByteCountFunction = std::function<void(qint64 held)>;

    // --- sources -----------------------------------------------------------
    // Never raises; an unusable object gives an empty source.
    static GameContentSource parseContentSource(const QJsonObject &object, const QUrl &platformBaseUrl);
    static bool isValidContentSource(const GameContentSource &source);

    // --- manifest ----------------------------------------------------------
    // expectedSha256 empty: the hash is not checked. Raises.
    static ContentManifest parseContentManifest(const QByteArray &bytes, const QByteArray &expectedSha256,
                                                const QString &expectedVersion);
    static bool isUpdatablePath(const QString &relativePath);
    // What the staging of an update from `old` to `target` takes on the
    // volume, judged from the two manifests before anything is fetched: a new
    // or rewritten file its whole size, a file patched in place its new
    // chunks, the old bytes saved for a rollback and its growth. -1 when the
    // installed build is unknown (then nothing can be judged before the files
    // are hashed).
    static qint64 stagingSpaceNeeded(const ContentManifest &target, const std::optional<ContentManifest> &old,
                                     qint64 manifestBytes);

    // --- paths and files (all raise but removeTreeQuietly) -----------------
    static QString contentStateDirectory(const QString &gameDirectory);
    static void prepareStateDirectory(const QString &gameDirectory, const QString &stateDirectory);
    static void checkDirectorySafe(const QString &path);
    static QString joinSafePath(const QString &baseDirectory, const QString &relativePath);
    static void ensureDirectory(const QString &path);
    static QByteArray readFileBounded(const QString &path, qint64 limit);
    static void writeFileAtomically(const QString &path, const QByteArray &bytes);
    static QString installedGameVersion(const QString &directory);
    static void removeTreeWithoutLinks(const QString &directory);
    static void removeTreeQuietly(const QString &directory) noexcept;
    static bool isSha256Hex(QByteArrayView text);

    // --- commit and recovery ---------------------------------------------
    // Raises after rolling back.
    static void commitPreparedFiles(const QString &gameDirectory, const QString &stateDirectory,
                                    const QString &stagingDirectory, const QList<ContentChange> &changes,
                                    const QString &targetVersion);
    static void rollbackFromRecoveryRecord(const QString &gameDirectory, const QString &stateDirectory);
    static InstallResult recoverInterruptedUpdate(const QString &gameDirectory);
    static bool isRecoveryPending(const QString &gameDirectory);
    // The repair mark is there (cheap; also called on the GUI thread).
    static bool isRepairNeeded(const QString &gameDirectory);
    // Writes the installed-content marker after a full package install. Never
    // raises and never reports; a set cancel flag stops the manifest fetch.
    static void recordInstalledContent(const QString &gameDirectory, const QString &installedVersion,
                                       const GameContentSource &source,
                                       const std::atomic<bool> *cancelled = nullptr) noexcept;

    // --- the run -----------------------------------------------------------
    // The installed files are hashed on a pool of `workers` threads (0: one
    // per processor, never more than QThread::idealThreadCount()) while this
    // thread fetches what is missing.
    static InstallResult install(const QString &gameDirectory, const QString &targetVersion,
                                 const GameContentSource &source, const GameContentSource &previousSource,
                                 const std::atomic<bool> &cancelled, const ProgressFunction &progress = {},
                                 const FetchFunction &fetch = {}, const TransferFunction &transfer = {},
                                 int workers = 0);
    // Raises.
    static QByteArray fetchContent(QNetworkAccessManager &manager, const QUrl &baseUrl,
                                   const QString &relativePath, qint64 limit,
                                   const std::atomic<bool> &cancelled, const ByteCountFunction &onBytes = {});
    // Raises only when cancelled.
    static bool localFileMatches(QFile &file, const ContentFileEntry &entry, const std::atomic<bool> &cancelled);
};
