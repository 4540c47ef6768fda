// The creator local test: trying the open project's device mod in the game
// before it is published. An install re-checks the creator status online,
// builds a fresh source package on a worker thread and copies it into the
// test folder the game knows; desktop mode records the test in the settings
// for the next game start, the creator tools write a request file for the
// Steam edition. A game start with a recorded test runs the launch check
// first, whose snapshot serves exactly one start.
#include "controller/creatorlocaltestfiles.h"
#include "controller/launchercontroller.h"
#include "controller/utilities.h"
#include "creator/modcreatorservice.h"
#include "platform/sha256.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent>

namespace {

// Five minutes. It limits the age of a creator status in isCreatorStatusFresh and also sets the
// deadline for staging an install.
constexpr qint64 kFreshStatusSeconds = 300;
// One hour, counted from the moment the request file is put together.
constexpr qint64 kPendingRequestLifetimeSeconds = 3600;

using RunFlag = std::shared_ptr<std::atomic_bool>;

const QString kSettingsGroup = QStringLiteral("creatorLocalTests/");

} // namespace

// Everything a run captured when it started, compared again at its end.
struct LauncherController::CreatorLocalTestCapture
{
    // Serves two purposes: the worker reads its value to learn whether to go on, and the finish
    // handlers compare the pointer to see whether the run is still the present one.
    RunFlag flag;
    QString userId;
    QString creatorId;
    QString prefix;
    QString workspacePath;
    QString root;
    QString settingsKey;
    QString modId;
    QString sha256;
    quint64 accessGeneration = 0;
    // Set only for an install; the launch check has no deadline of its own and tests the status
    // again when it ends.
    QDateTime deadline;
    bool toolsMode = false;
};

// Tells whether creator rights were confirmed within the last 300 seconds for the account now
// logged in. It only reads stored values; requestCreatorStatus is what asks for a new
// confirmation.
bool LauncherController::isCreatorStatusFresh() const
{
    if (!m_loggedIn || m_offlineMode || !m_creatorStudioVisible || !m_creatorPublishingApproved
        || m_creatorAccessChecking || !m_creatorStatusCheckedAt.isValid() || m_creatorId.isEmpty()
        || m_creatorModIdPrefix.isEmpty())
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A check time in the future is no check at all.
    if (m_creatorStatusCheckedAt.msecsTo(now) < 0)
        return false;
    // secsTo drops fractions, so an age of 300.9 seconds still counts as 300 and passes. The same
    // rounding is why the test above uses milliseconds: half a second in the future would come out
    // as 0.
    return m_creatorStatusCheckedAt.secsTo(now) <= kFreshStatusSeconds;
}

// Gives each account and game folder a record of its own. The folder is made absolute, cleaned and
// lower-cased first, so different spellings of one path lead to the same key.
QString LauncherController::creatorLocalTestSettingsKey() const
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(gameDirectory()).absoluteFilePath())).toLower();
    // The line break keeps the parts apart; joined directly, "ab" with "c" and "a" with "bc" would
    // give the same key.
    const QByteArray material = m_userId.toUtf8() + '\n' + folder.toUtf8();
    // Hashing keeps the path's slashes out of the key, where the settings would read them as
    // further groups.
    return kSettingsGroup + QString::fromLatin1(Sha256::hashHex(material));
}

// The folder that receives the test: the game's own in desktop mode, one per Steam account for the
// creator tools. It is empty when the tools have no usable account id, so callers test for that
// before building a path.
QString LauncherController::creatorLocalTestRoot() const
{
    if (!m_platformTools)
        return gameDirectory();
    static const QRegularExpression steamId(QStringLiteral("^[0-9]{17}$"));
    // The id becomes a folder name below, so only 17 digits are accepted; that leaves no room for
    // separators or "..".
    if (!steamId.match(m_handoffSteamId).hasMatch())
        return QString();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Ostrel/Calderwick/SteamCreatorTests/production/%1").arg(m_handoffSteamId));
}

// Reads the recorded test for the present account and game folder into the members. Callers that
// want their own status text set it afterwards, because a record that is found replaces the
// status.
void LauncherController::loadCreatorLocalTestRecord()
{
    // Cleared first, so that a missing or unreadable record leaves no test selected from another
    // account or folder.
    m_creatorLocalTestModId.clear();
    m_creatorLocalTestSha256.clear();
    m_creatorLocalTestCreatorId.clear();
    if (!m_loggedIn || m_userId.isEmpty())
        return;
    const QVariantMap record = m_settings.value(creatorLocalTestSettingsKey()).toMap();
    bool numeric = false;
    // toInt runs before numeric is read, since || evaluates from left to right; a version that is
    // no number is refused like an unknown one.
    if (record.value(QStringLiteral("version")).toInt(&numeric) != 1 || !numeric)
        return;
    m_creatorLocalTestModId = record.value(QStringLiteral("modId")).toString();
    m_creatorLocalTestSha256 = record.value(QStringLiteral("sha256")).toString();
    m_creatorLocalTestCreatorId = record.value(QStringLiteral("creatorId")).toString();
    if (!m_creatorLocalTestModId.isEmpty())
        m_creatorLocalTestStatus = QStringLiteral("已启用本地测试：%1。下次通过启动器启动游戏生效。").arg(m_creatorLocalTestModId);
}

// Ends whatever is waiting or running without waiting for the worker. With the flag pointer reset,
// the finish handler of that run sees a different one and returns without touching the state. No
// signal is emitted here.
void LauncherController::cancelCreatorLocalTest()
{
    if (m_localTestRunFlag) {
        m_localTestRunFlag->store(false);
        m_localTestRunFlag.reset();
    }
    m_localTestInstallPending = false;
    m_localTestLaunchPending = false;
    clearCreatorLocalTestSnapshot();
    m_localTestLaunchUserId.clear();
    m_creatorLocalTestBusy = false;
}

// Only checks the conditions and asks for a fresh creator status. The work itself starts in
// continueCreatorLocalTestInstall when the reply has come.
void LauncherController::installCreatorLocalTest()
{
    if (m_creatorLocalTestBusy || workshopBusy() || m_creatorImportBusy)
        return;
    const auto refuse = [this](const QString &text) {
        m_creatorLocalTestStatus = text;
        emit workshopChanged();
    };
    if (!m_loggedIn || m_offlineMode || !m_creatorStudioVisible)
        return refuse(QStringLiteral("请联网登录已认证的创作者账号后提交本地测试。"));
    // In desktop mode the target is the game's own folder, which must not change under a running
    // or starting game; the creator tools write elsewhere.
    if (!m_platformTools && (gameRunning() || m_gameLaunchBusy))
        return refuse(QStringLiteral("请先退出游戏，再安装本地测试内容。"));
    if (!m_platformTools && !gameInstalled())
        return refuse(QStringLiteral("请先在启动器中安装或定位游戏；测试内容将安装到该游戏目录。"));
    // The gate stands last because it hashes the model file, which is pointless when no project or
    // model is there.
    if (m_creatorWorkspacePath.isEmpty() || !m_creatorModelReady
        || !requireCreatorModelPreviewed(QStringLiteral("本地测试")))
        return refuse(QStringLiteral("请先保存项目参数，并等待当前模型完成 3D 预览。"));

    // Busy flag, pending mark and request are set before the status is asked for, so the
    // continuation finds them when the reply arrives.
    m_creatorLocalTestBusy = true;
    m_localTestInstallPending = true;
    // Remembers whom and what the install was asked for; the account, the creator or the project
    // can change before the reply.
    m_localTestRequest = CreatorLocalTestRequest{m_userId, m_creatorId, m_creatorWorkspacePath};
    m_creatorLocalTestStatus = QStringLiteral("正在核实创作者资格；模型与参数不会上传…");
    // With a check already under way the install waits for its reply.
    requestCreatorStatus();
    emit workshopChanged();
}

void LauncherController::continueCreatorLocalTestAfterAuthorization()
{
    // A waiting game start takes this reply; a waiting install the next one.
    if (m_localTestLaunchPending)
        continueCreatorLocalTestLaunch();
    else if (m_localTestInstallPending)
        continueCreatorLocalTestInstall();
}

// Second step of an install: tests again what held when it was asked for, captures the state and
// hands package building and staging to a worker.
void LauncherController::continueCreatorLocalTestInstall()
{
    // Lowered at once, so that a further status reply cannot start the same install twice.
    m_localTestInstallPending = false;
    // The status reply took time, so the earlier checks prove nothing any more. The gate is again
    // the last term, and the file is hashed only if the rest holds.
    const bool holds = isCreatorStatusFresh() && m_localTestRequest.userId == m_userId
        && m_localTestRequest.creatorId == m_creatorId && m_localTestRequest.workspacePath == m_creatorWorkspacePath
        && (m_platformTools || (!gameRunning() && !m_gameLaunchBusy))
        && requireCreatorModelPreviewed(QStringLiteral("本地测试"));
    if (!holds) {
        cancelCreatorLocalTest();
        m_creatorLocalTestStatus = QStringLiteral("本地测试已停止：身份、项目或模型状态已改变，请检查后重试。");
        emit workshopChanged();
        return;
    }

    CreatorLocalTestCapture capture;
    capture.flag = std::make_shared<std::atomic_bool>(true);
    m_localTestRunFlag = capture.flag;
    capture.workspacePath = m_creatorWorkspacePath;
    capture.userId = m_userId;
    capture.creatorId = m_creatorId;
    capture.root = creatorLocalTestRoot();
    // Only the tools' folder is created here, since it may not exist before the first test; in
    // desktop mode the root is the installed game's folder.
    if (m_platformTools && (capture.root.isEmpty() || !QDir().mkpath(capture.root))) {
        m_localTestRunFlag.reset();
        m_creatorLocalTestBusy = false;
        m_creatorLocalTestStatus = QStringLiteral("无法创建 Steam 账号本地测试目录。");
        emit workshopChanged();
        return;
    }
    capture.prefix = m_creatorModIdPrefix;
    capture.accessGeneration = m_creatorAccessGeneration;
    // Counted from the status check and not from now: with a check 60 seconds old, staging has 240
    // seconds left.
    capture.deadline = m_creatorStatusCheckedAt.addSecs(kFreshStatusSeconds);
    capture.settingsKey = creatorLocalTestSettingsKey();
    capture.toolsMode = m_platformTools;

    m_creatorLocalTestStatus = QStringLiteral("正在准备本地测试…");
    auto *watcher = new QFutureWatcher<CreatorLocalTestResult>(this);
    const RunFlag flag = capture.flag;
    // The watcher is a child of the controller, so destroying the controller destroys it too and
    // tells the worker to stop.
    connect(watcher, &QObject::destroyed, [flag] { flag->store(false); });
    // Connected before setFuture, so that even a task that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, capture] {
        const CreatorLocalTestResult result = watcher->result();
        watcher->deleteLater();
        // Runs before control returns to the event loop. The deferred deletion lowers the flag
        // through the destroyed handler, and the finish handler still needs to find it raised.
        finishCreatorLocalTestInstall(result, capture);
    });
    // The worker uses only its copy of the capture. It builds a new package from the workspace, so
    // an earlier one cannot be tested by mistake, and then stages it.
    watcher->setFuture(QtConcurrent::run([capture]() -> CreatorLocalTestResult {
        if (!capture.flag->load())
            return makeLocalTestFailure(QStringLiteral("creator_local_test_cancelled"), QStringLiteral("操作已取消"));
        const CreatorPackageInspection built = ModCreatorService::buildSourcePackage(capture.workspacePath);
        if (!built.valid)
            return makeLocalTestFailure(QStringLiteral("creator_local_test_source_invalid"), built.error);
        CreatorLocalTestStageRequest request;
        request.targetRoot = capture.root;
        request.workspacePath = capture.workspacePath;
        request.packagePath = built.packagePath;
        request.creatorId = capture.creatorId;
        request.modIdPrefix = capture.prefix;
        request.toolsMode = capture.toolsMode;
        const RunFlag runFlag = capture.flag;
        const QDateTime deadline = capture.deadline;
        // Lets the staging stop when the run is cancelled or when the creator status it relies on
        // has grown too old.
        request.stillValid = [runFlag, deadline] {
            return runFlag->load() && QDateTime::currentDateTimeUtc() <= deadline;
        };
        return stageCreatorLocalTest(request);
    }));
    emit workshopChanged();
}

// Decides on the controller's thread whether a staged test is put to use. Changed circumstances
// come before the worker's result, so an install that worked is still not enabled for another
// account or project.
void LauncherController::finishCreatorLocalTestInstall(const CreatorLocalTestResult &result,
                                                       const CreatorLocalTestCapture &capture)
{
    // A cancelled run, or one followed by another, no longer owns the busy flag and the status, so
    // it leaves both alone.
    if (m_localTestRunFlag != capture.flag)
        return;
    m_creatorLocalTestBusy = false;
    m_localTestRunFlag.reset();

    // Compares what the run captured with the present state; a single difference is enough to
    // leave the test unused.
    const bool holds = capture.flag->load() && m_userId == capture.userId && m_creatorId == capture.creatorId
        && m_creatorWorkspacePath == capture.workspacePath && creatorLocalTestRoot() == capture.root
        && m_creatorModIdPrefix == capture.prefix && m_creatorAccessGeneration == capture.accessGeneration
        && isCreatorStatusFresh() && (capture.toolsMode || (!gameRunning() && !m_gameLaunchBusy));
    if (!holds) {
        m_creatorLocalTestStatus = QStringLiteral("账号或项目已改变，未启用本地测试。");
    } else if (!result.ok) {
        m_creatorLocalTestStatus = QStringLiteral("本地测试安装失败：%1").arg(result.message);
    } else if (capture.toolsMode) {
        // Ties the request to the Steam account, the user, the creator and the exact package by
        // its digest. The nonce makes two requests for the same package differ.
        const QJsonObject request{
            {QStringLiteral("schemaVersion"), 1},
            {QStringLiteral("steamId"), m_handoffSteamId},
            {QStringLiteral("userId"), capture.userId},
            {QStringLiteral("creatorId"), capture.creatorId},
            {QStringLiteral("modId"), result.modId},
            {QStringLiteral("sha256"), result.sha256},
            {QStringLiteral("nonce"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("expiresAt"),
             QDateTime::currentSecsSinceEpoch() + kPendingRequestLifetimeSeconds},
        };
        const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
        // does not meet a half-written request, and a failed write leaves the earlier one in
        // place.
        QSaveFile file(QDir(capture.root).filePath(QStringLiteral("pending.json")));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        if (written) {
            // Only the members are set; in tools mode the request file takes the place of the
            // settings record.
            m_creatorLocalTestModId = result.modId;
            m_creatorLocalTestSha256 = result.sha256;
            m_creatorLocalTestCreatorId = capture.creatorId;
            m_creatorLocalTestStatus =
                QStringLiteral("本地测试已准备：%1。回到 Steam 游戏主菜单的 Mod 工坊，主动选择‘载入本地测试’。"
                               "游戏会重新在线验证创作者资格；本次测试不写正式存档。")
                    .arg(result.displayName);
        } else {
            m_creatorLocalTestStatus = QStringLiteral("测试包已验证，但写入待选列表失败，请重新提交。");
        }
    } else if (!storeSettingsValue(m_settings, capture.settingsKey,
                                   QVariantMap{{QStringLiteral("version"), 1},
                                               {QStringLiteral("creatorId"), capture.creatorId},
                                               {QStringLiteral("modId"), result.modId},
                                               {QStringLiteral("sha256"), result.sha256}})) {
        // Without the record the next start would not carry the test, and
        // after a restart it would be gone: say so instead of "ready".
        loadCreatorLocalTestRecord();
        // Set after the record was loaded, because loading may put its own text into the status.
        m_creatorLocalTestStatus = QStringLiteral("测试包已验证，但写入本地测试记录失败，请重新提交。");
    } else {
        // Reads back what was just stored, so the members show the record that the next start will
        // find.
        loadCreatorLocalTestRecord();
        m_creatorLocalTestStatus =
            QStringLiteral("本地测试已就绪：%1。请从启动器启动配套游戏，在“我的 Mod”查看“本地测试·未发布”。"
                           "测试进程不会写入正式存档；修改后需重新提交。")
                .arg(result.displayName);
    }
    emit workshopChanged();
}

// The two modes undo different things: the tools withdraw the request file and cancel a run in
// progress, while desktop mode removes the settings record and refuses while a run or the game is
// active.
void LauncherController::disableCreatorLocalTest()
{
    if (m_platformTools) {
        cancelCreatorLocalTest();
        const QString root = creatorLocalTestRoot();
        // The root is empty without a valid Steam id, and the file name alone would then point
        // into the current directory.
        if (!root.isEmpty())
            QFile::remove(QDir(root).filePath(QStringLiteral("pending.json")));
        m_creatorLocalTestModId.clear();
        m_creatorLocalTestSha256.clear();
        m_creatorLocalTestCreatorId.clear();
        m_creatorLocalTestStatus = QStringLiteral("已撤回待载入请求。已进入测试的 Steam 游戏仍需重启后恢复正式存档。");
        emit workshopChanged();
        return;
    }
    if (m_creatorLocalTestBusy || gameRunning() || m_gameLaunchBusy)
        return;
    // A record that stays on disk would bring the test back after a restart.
    if (!storeSettingsValue(m_settings, creatorLocalTestSettingsKey(), QVariant())) {
        m_creatorLocalTestStatus = QStringLiteral("退出本地测试失败：无法写入启动器设置，请检查磁盘空间和权限后重试。");
        emit workshopChanged();
        return;
    }
    // An earlier launch check must not serve for a test that has just been switched off.
    clearCreatorLocalTestSnapshot();
    loadCreatorLocalTestRecord();
    m_creatorLocalTestStatus = QStringLiteral("已退出本地测试，下次启动只加载正常安装的 Mod。项目与测试文件仍保留。");
    emit workshopChanged();
}

// Does nothing without a fresh creator status. In desktop mode it first verifies the installed
// test, so the folder opens only for a package that still matches the record.
void LauncherController::openCreatorLocalTestFolder()
{
    if (!isCreatorStatusFresh())
        return;
    if (m_platformTools) {
        const QString root = creatorLocalTestRoot();
        if (!root.isEmpty())
            openUrlInShell(QUrl::fromLocalFile(root));
        return;
    }
    // The record belongs to an account and a folder, but the creator may have changed since it was
    // written.
    if (m_creatorLocalTestCreatorId != m_creatorId)
        return;
    // Short enough to run here: one package check of at most 128 MiB.
    const CreatorLocalTestResult result = verifyCreatorLocalTestSnapshot(
        gameDirectory(), m_creatorId, m_creatorModIdPrefix, m_creatorLocalTestModId, m_creatorLocalTestSha256);
    if (result.ok) {
        // installedPath names the package itself, so its parent folder is opened.
        openUrlInShell(QUrl::fromLocalFile(QFileInfo(result.installedPath).absolutePath()));
        return;
    }
    m_creatorLocalTestStatus = result.message;
    emit workshopChanged();
}

// Goes on with a game start that waited for the creator status: checks that the recorded test
// belongs to the present creator, then has the installed package verified on a worker. The start
// itself follows in finishCreatorLocalTestLaunch.
void LauncherController::continueCreatorLocalTestLaunch()
{
    m_localTestLaunchPending = false;
    // Copied and cleared at once, so the waiting start is used only one time, whichever way this
    // ends.
    const QString userId = m_localTestLaunchUserId;
    m_localTestLaunchUserId.clear();
    // Loaded again because the settings key depends on the account and the game folder, which may
    // have changed while the start was waiting.
    loadCreatorLocalTestRecord();
    if (userId != m_userId || !isCreatorStatusFresh() || m_creatorLocalTestCreatorId != m_creatorId
        || !m_creatorLocalTestModId.startsWith(m_creatorModIdPrefix)) {
        setErrorText(QStringLiteral("本地测试资格验证失败，请重新登录创作者账号，或在创作中心退出本地测试。"));
        return;
    }

    // Workspace and deadline stay unset: the check reads the installed package, not the project.
    CreatorLocalTestCapture capture;
    capture.flag = std::make_shared<std::atomic_bool>(true);
    m_localTestRunFlag = capture.flag;
    m_creatorLocalTestBusy = true;
    capture.userId = userId;
    capture.root = gameDirectory();
    capture.creatorId = m_creatorId;
    capture.prefix = m_creatorModIdPrefix;
    capture.modId = m_creatorLocalTestModId;
    capture.sha256 = m_creatorLocalTestSha256;
    capture.accessGeneration = m_creatorAccessGeneration;

    m_creatorLocalTestStatus = QStringLiteral("正在检查本地测试内容并启动游戏…");
    emit workshopChanged();

    auto *watcher = new QFutureWatcher<CreatorLocalTestResult>(this);
    const RunFlag flag = capture.flag;
    connect(watcher, &QObject::destroyed, [flag] { flag->store(false); });
    // Same order as in the install: the finish handler runs before the watcher is deleted, because
    // the deletion lowers the flag it tests.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, capture] {
        const CreatorLocalTestResult result = watcher->result();
        watcher->deleteLater();
        finishCreatorLocalTestLaunch(result, capture);
    });
    watcher->setFuture(QtConcurrent::run([capture]() -> CreatorLocalTestResult {
        if (!capture.flag->load())
            return makeLocalTestFailure(QStringLiteral("creator_local_test_cancelled"), QStringLiteral("操作已取消"));
        return verifyCreatorLocalTestSnapshot(capture.root, capture.creatorId, capture.prefix, capture.modId,
                                              capture.sha256);
    }));
}

// Starts the game only if the package was verified and nothing it was verified for has changed;
// otherwise the start is stopped with a reason.
void LauncherController::finishCreatorLocalTestLaunch(const CreatorLocalTestResult &result,
                                                      const CreatorLocalTestCapture &capture)
{
    if (m_localTestRunFlag != capture.flag)
        return;
    m_localTestRunFlag.reset();
    m_creatorLocalTestBusy = false;

    // Includes the recorded mod and digest, since another test may have been chosen during the
    // check; the worker's result speaks only for the captured ones.
    const bool holds = capture.flag->load() && m_userId == capture.userId && gameDirectory() == capture.root
        && m_creatorId == capture.creatorId && m_creatorModIdPrefix == capture.prefix
        && m_creatorLocalTestModId == capture.modId && m_creatorLocalTestSha256 == capture.sha256
        && m_creatorAccessGeneration == capture.accessGeneration && isCreatorStatusFresh() && !gameRunning()
        && !m_gameLaunchBusy;
    if (holds && result.ok) {
        // Stored before launchGame is called, so the outcome of the check is already in place when
        // the start begins.
        m_creatorLocalTestSnapshot = CreatorLocalTestSnapshot{true,           capture.userId, capture.root,
                                                              capture.creatorId, capture.modId, capture.sha256,
                                                              capture.accessGeneration};
        m_creatorLocalTestStatus = QStringLiteral("本地测试检查通过，正在启动游戏…");
        emit workshopChanged();
        launchGame();
        return;
    }
    clearCreatorLocalTestSnapshot();
    // A package that passed while the start was still stopped means the circumstances changed, and
    // the result holds no message for that.
    const QString reason = result.ok ? QStringLiteral("账号、资格、游戏目录或测试选择已改变") : result.message;
    m_creatorLocalTestStatus = QStringLiteral("本地测试启动已停止：%1").arg(reason);
    setErrorText(m_creatorLocalTestStatus);
    emit workshopChanged();
}

void LauncherController::clearCreatorLocalTestSnapshot()
{
    m_creatorLocalTestSnapshot = CreatorLocalTestSnapshot{};
}

// Compares the snapshot with the present account, folder, creator and test. It also expires by
// time: once the creator status is older than 300 seconds, the snapshot no longer counts although
// its fields still match.
bool LauncherController::isCreatorLocalTestSnapshotCurrent() const
{
    const CreatorLocalTestSnapshot &s = m_creatorLocalTestSnapshot;
    return s.valid && s.statusGeneration == m_creatorAccessGeneration && s.userId == m_userId
        && s.gameFolder == gameDirectory() && s.creatorId == m_creatorId && s.modId == m_creatorLocalTestModId
        && s.sha256 == m_creatorLocalTestSha256 && isCreatorStatusFresh();
}
