#include "install/gamecontentinternal.h"
#include "install/gamecontentupdate.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace GameContentInternal;
using Step = GameContentTestHooks::Step;

namespace {

const QString kRecordName = QStringLiteral("pending.json");

QString backupDirectory(const QString &stateDirectory)
{
    return stateDirectory + QLatin1String("/old");
}

void moveOrRaise(const QString &from, const QString &to, const QString &named)
{
    if (!moveFileNoReplace(from, to))
        raise(QStringLiteral("无法替换游戏文件，请确认游戏已关闭：%1").arg(named));
}

void removeOrRaise(const QString &path)
{
    if (entryExists(path) && !QFile::remove(path))
        raise(QStringLiteral("无法移除游戏文件：%1").arg(path));
}

struct RecordEntry
{
    QString path;
    bool existed = false;
};

QList<RecordEntry> readRecord(const QString &gameDirectory, const QString &recordPath, const QString &backup)
{
    const QByteArray bytes = GameContentUpdate::readFileBounded(recordPath, GameContentUpdate::RecoveryRecordLimit);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        raise(QStringLiteral("游戏更新恢复记录损坏"));

    // Everything is checked before anything moves: a record that names a path
    // the update may never touch is refused whole.
    QList<RecordEntry> entries;
    QSet<QString> folded;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QString path = object.value(QLatin1String("path")).toString();
        const QJsonValue existed = object.value(QLatin1String("existed"));
        const bool pathOk = path == QLatin1String(GameContentUpdate::MarkerFileName)
            || GameContentUpdate::isUpdatablePath(path);
        if (!pathOk || folded.contains(foldCase(path)) || !existed.isBool())
            raise(QStringLiteral("游戏更新恢复记录包含无效路径"));
        folded.insert(foldCase(path));
        GameContentUpdate::joinSafePath(gameDirectory, path);
        GameContentUpdate::joinSafePath(backup, path);
        entries.append({path, existed.toBool()});
    }
    return entries;
}

} // namespace

void GameContentUpdate::commitPreparedFiles(const QString &gameDirectory, const QString &stateDirectory,
                                            const QString &stagingDirectory, const QList<ContentChange> &changes,
                                            const QString &targetVersion)
{
    const QString backup = backupDirectory(stateDirectory);
    const QString record = joinSafePath(stateDirectory, kRecordName);

    QJsonArray array;
    for (const ContentChange &change : changes) {
        const QString target = joinSafePath(gameDirectory, change.path);
        if (entryExists(target) != change.existed
            || (change.staged && !entryExists(joinSafePath(stagingDirectory, change.path))))
            raise(QStringLiteral("准备安装后游戏文件发生变化，请重试"));
        QJsonObject entry;
        entry.insert(QLatin1String("path"), change.path);
        entry.insert(QLatin1String("existed"), change.existed);
        array.append(entry);
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (bytes.size() > RecoveryRecordLimit)
        raise(QStringLiteral("游戏更新恢复记录过大"));

    // Without a record the backup folder holds only leftovers of an earlier,
    // finished commit. Emptying it first keeps a rollback of this commit from
    // ever restoring one of those.
    removeTreeWithoutLinks(backup);
    writeFileAtomically(record, bytes);

    int moves = 0;
    try {
        runTestHook(Step::CommitMove, moves);
        for (const ContentChange &change : changes) {
            const QString target = joinSafePath(gameDirectory, change.path);
            if (change.existed) {
                const QString saved = joinSafePath(backup, change.path);
                ensureDirectory(parentPath(saved));
                moveOrRaise(target, saved, saved);
                runTestHook(Step::CommitMove, ++moves);
            }
            if (change.staged) {
                const QString prepared = joinSafePath(stagingDirectory, change.path);
                ensureDirectory(parentPath(target));
                moveOrRaise(prepared, target, target);
                runTestHook(Step::CommitMove, ++moves);
            }
        }
        const QString executable = joinSafePath(gameDirectory, QLatin1String(ExecutablePath));
        if (!QFileInfo(executable).isFile() || installedGameVersion(gameDirectory) != targetVersion)
            raise(QStringLiteral("安装后无法验证游戏主程序和版本"));
        removeOrRaise(record);
    } catch (const GameContentError &) {
        rollbackFromRecoveryRecord(gameDirectory, stateDirectory);
        throw;
    }
    runTestHook(Step::CommitPoint, moves);
    removeTreeQuietly(backup);
}

void GameContentUpdate::rollbackFromRecoveryRecord(const QString &gameDirectory, const QString &stateDirectory)
{
    const QString record = joinSafePath(stateDirectory, kRecordName);
    const QString backup = backupDirectory(stateDirectory);
    if (entryExists(record)) {
        const QList<RecordEntry> entries = readRecord(gameDirectory, record, backup);
        int restored = 0;
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const QString target = joinSafePath(gameDirectory, it->path);
            const QString saved = joinSafePath(backup, it->path);
            if (entryExists(saved)) {
                removeOrRaise(target);
                ensureDirectory(parentPath(target));
                if (!moveFileNoReplace(saved, target))
                    raise(QStringLiteral("无法替换游戏文件，请确认游戏已关闭：%1").arg(target));
            } else if (!it->existed) {
                removeOrRaise(target);
            }
            runTestHook(Step::RollbackMove, ++restored);
        }
        removeOrRaise(record);
    }
    removeTreeWithoutLinks(backup);
}

bool GameContentUpdate::isRecoveryPending(const QString &gameDirectory)
{
    return entryExists(contentStateDirectory(gameDirectory) + QLatin1Char('/') + kRecordName);
}

InstallResult GameContentUpdate::recoverInterruptedUpdate(const QString &gameDirectory)
{
    if (!isRecoveryPending(gameDirectory))
        return InstallResult::ok();
    try {
        const QString state = contentStateDirectory(gameDirectory);
        prepareStateDirectory(gameDirectory, state);
        UpdateLock lock(joinSafePath(state, QStringLiteral("update.lock")));
        if (!lock.tryAcquire())
            raise(QStringLiteral("游戏更新正在由另一个启动器处理"));
        rollbackFromRecoveryRecord(gameDirectory, state);
        removeTreeQuietly(state + QLatin1String("/new"));
        return InstallResult::ok();
    } catch (const GameContentError &error) {
        return InstallResult::failure(error.message());
    } catch (...) {
        return InstallResult::failure(QStringLiteral("无法恢复上次中断的游戏更新"));
    }
}

void GameContentUpdate::recordInstalledContent(const QString &gameDirectory, const QString &installedVersion,
                                               const GameContentSource &source,
                                               const std::atomic<bool> *cancelled) noexcept
{
    if (!isValidContentSource(source))
        return;
    try {
        const std::atomic<bool> never{false};
        QByteArray manifest;
        {
            QNetworkAccessManager manager;
            manifest = fetchContent(manager, source.baseUrl, QStringLiteral("manifest"), ManifestLimit,
                                    cancelled ? *cancelled : never);
        }
        parseContentManifest(manifest, source.sha256, installedVersion);

        const QString state = contentStateDirectory(gameDirectory);
        prepareStateDirectory(gameDirectory, state);
        // Same lock rules as the run: a marker write must never break an
        // update that another launcher is still doing.
        UpdateLock lock(joinSafePath(state, QStringLiteral("update.lock")));
        if (!lock.tryAcquire())
            return;
        if (isRecoveryPending(gameDirectory) || installedGameVersion(gameDirectory) != installedVersion)
            return;
        writeFileAtomically(joinSafePath(gameDirectory, QLatin1String(MarkerFileName)), manifest);
    } catch (...) {
    }
}
