// Account and session: sign-in and take-over, the start-up sign-in, session
// validation with the keep-alive and the hardware report, sign-out and the
// session end, the account profile and the device identity. The protected
// records live in sessionstorage.cpp.
#include "controller/launchercontroller.h"
#include "json/jsoninteger.h"

#include "controller/accountreply.h"
#include "net/platformrequests.h"
#include "controller/utilities.h"
#include "platform/hardwareprobe.h"
#include "platform/sha256.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

#include <cmath>
#include <limits>

namespace {

const QString kLoginPath = QStringLiteral("/wp-json/tarsenn/api/user_login");
const QString kValidatePath = QStringLiteral("/wp-json/tarsenn/api/launcher_session_validate");
const QString kLogoutPath = QStringLiteral("/wp-json/tarsenn/api/launcher_logout");
const QString kCleanupRunningText = QStringLiteral("正在清除游戏数据，请等待完成后再切换账号");
const QString kDefaultLogo = QStringLiteral("OstrelTarsenn");

// Numbers and numeric texts that fit an int, the fraction cut off.
JsonRead<qint64> readAccountInteger(const QJsonValue &value)
{
    // The range is what lets the two readers below cast to int without loss; a value such as
    // 3000000000 does not read at all. 2.9 reads as 2.
    return readJsonInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                           JsonNumber::TruncateFraction | JsonNumber::NumberText);
}

// A count: anything that does not read is 0.
int accountInteger(const QJsonValue &value)
{
    // Negative numbers do read, so the callers clamp the result with qMax to get a count.
    return int(readAccountInteger(value).valueOr(0));
}

// The device limit: 0 or missing means the default of 3; one that is there
// but cannot be read allows one device, never the default.
int accountDeviceLimit(const QJsonValue &value)
{
    // The second argument stands for a value that is there but unreadable. So 5 gives 5, 0 and -2
    // give 3, and a text like "many" gives 1.
    const int limit = int(readAccountInteger(value).valueOr(0, 1));
    return limit < 1 ? 3 : limit;
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

int httpStatus(const QNetworkReply *reply)
{
    // Without an HTTP answer the attribute is missing and the result is 0, which isSuccessStatus
    // rejects.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QJsonObject replyObject(const QByteArray &body)
{
    // A body that is not a JSON object, such as an error page, gives an empty object and no error,
    // so every lookup in it then yields its default.
    return QJsonDocument::fromJson(body).object();
}

} // namespace

// --- Profile ---------------------------------------------------------------

PlatformSession LauncherController::platformSession() const
{
    return PlatformSession{m_loggedIn, m_userId, m_username, m_sessionToken, launcherDeviceId()};
}

// Empty when the nickname is blank or only repeats the user name or e-mail, ignoring case and
// outer spaces, so what the player signs in with is not shown as a name. With the user name
// "mira", the nickname " Mira " gives an empty text. displayName and displayNamePlaceholder both
// build on this, so the placeholder name and its flag agree.
QString LauncherController::shownNickname() const
{
    const QString nickname = m_nickname.trimmed();
    if (!nickname.isEmpty() && nickname.compare(m_username.trimmed(), Qt::CaseInsensitive) != 0
        && nickname.compare(m_email.trimmed(), Qt::CaseInsensitive) != 0)
        return nickname;
    return QString();
}

QString LauncherController::displayName() const
{
    const QString nickname = shownNickname();
    return nickname.isEmpty() ? QStringLiteral("玩家") : nickname;
}

bool LauncherController::displayNamePlaceholder() const
{
    return shownNickname().isEmpty();
}

QString LauncherController::accountInitials() const
{
    const QString name = displayName();
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A single word gives its first two characters, so "Mira" becomes MI; several words give the
    // first character of the first two, so "Ann Lee Fox" becomes AL.
    if (parts.size() < 2)
        return name.left(2).toUpper();
    return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
}

QString LauncherController::sessionExpiresText() const
{
    if (m_sessionExpiresAt.isValid())
        return QStringLiteral("会话有效期至 %1")
            .arg(m_sessionExpiresAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return QStringLiteral("启动器会话已加密保存");
}

// Reads the list leniently: a value that is no array gives an empty list, entries that are no
// objects are left out, and missing texts become empty. current must be a real JSON true; 1 or
// "true" counts as false.
QVariantList LauncherController::parseBoundDevices(const QJsonValue &value)
{
    QVariantList devices;
    if (!value.isArray())
        return devices;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject device = entry.toObject();
        const QJsonValue current = device.value(QStringLiteral("current"));
        devices.append(QVariantMap{{QStringLiteral("name"), device.value(QStringLiteral("name")).toString()},
                                   {QStringLiteral("displayId"), device.value(QStringLiteral("display_id")).toString()},
                                   {QStringLiteral("firstSeen"), device.value(QStringLiteral("first_seen")).toString()},
                                   {QStringLiteral("lastSeen"), device.value(QStringLiteral("last_seen")).toString()},
                                   {QStringLiteral("current"), current.isBool() && current.toBool()}});
    }
    return devices;
}

// Replaces the whole profile: a field the reply lacks falls to its default instead of keeping the
// old value, so nothing of an earlier account remains. handleValidationReply, in contrast, updates
// only the fields it finds. This must run before handleSignInReply works out m_loggedIn, which
// depends on the user id, the token and the application switch set here.
void LauncherController::applySignInProfile(const QJsonObject &reply, const QString &sentUsername)
{
    const QJsonValue login = reply.value(QStringLiteral("user_login"));
    const QJsonValue name = reply.value(QStringLiteral("user_name"));
    // Takes user_login, then user_name, then what the player typed. When the reply carries
    // neither, an e-mail typed at sign-in therefore becomes the user name.
    m_username = login.isString() ? login.toString() : name.isString() ? name.toString() : sentUsername;
    m_userId = jsonValueToString(reply.value(QStringLiteral("user_id")));

    const QJsonValue nickname = reply.value(QStringLiteral("nickname"));
    const QJsonValue playerName = reply.value(QStringLiteral("player_name"));
    m_nickname = nickname.isString() ? nickname.toString() : playerName.isString() ? playerName.toString() : QString();
    applyPlayerNameState(reply);

    m_email = reply.value(QStringLiteral("user_email")).toString();
    // The same balance the account summary shows: a display text (two
    // decimals, trimmed), never a whole number cut from it.
    m_balance = jsonValueToDisplayText(reply.value(QStringLiteral("balance")));
    m_avatarUrl = reply.value(QStringLiteral("avatar_url")).toString();
    const QJsonValue logo = reply.value(QStringLiteral("user_logo"));
    m_userLogo = logo.isString() ? logo.toString() : kDefaultLogo;
    m_userApplicationEnabled = jsonValueToBool(reply.value(QStringLiteral("user_ApplicationSwitch")), true);
    m_userDeviceId = reply.value(QStringLiteral("user_DeviceID")).toString();
    m_userDeviceLimit = accountDeviceLimit(reply.value(QStringLiteral("user_LimitingDevice")));
    m_userBoundDeviceCount = qMax(0, accountInteger(reply.value(QStringLiteral("user_BoundDeviceCount"))));
    m_userBoundDevices = parseBoundDevices(reply.value(QStringLiteral("user_BoundDevices")));
    m_userUsageCount = qMax(0, accountInteger(reply.value(QStringLiteral("user_Numberofuses"))));
    m_userFirstUsed = reply.value(QStringLiteral("user_Firstusedate")).toString();
    m_userLastUsed = reply.value(QStringLiteral("user_Latestusagedate")).toString();
    m_menuClassification = reply.value(QStringLiteral("space_sort")).toString().trimmed();
    m_sessionToken = reply.value(QStringLiteral("launcher_session_token")).toString();
    m_sessionExpiresAt = parseServerDateTime(reply.value(QStringLiteral("launcher_session_expires")).toString());
}

// --- Sign-in ---------------------------------------------------------------

bool LauncherController::playerDataCleanupRunning() const
{
    // Either half is enough to block: the reset's own flag, or the save cleanup still running in
    // the background.
    return m_playerDataResetBusy || m_gameSaveCleanupWatcher.isRunning();
}

void LauncherController::login(const QString &username, const QString &password, bool rememberPassword,
                               bool automaticLogin)
{
    if (playerDataCleanupRunning()) {
        setErrorText(kCleanupRunningText);
        return;
    }
    // Automatic sign-in implies a remembered password.
    sendLoginRequest(username, password, rememberPassword || automaticLogin, automaticLogin, false);
}

// Repeats the sign-in that ended in a session conflict, with the credentials handleSignInReply
// left pending, and adds the flag that asks the server for the take-over. endSession and any other
// outcome of a sign-in clear those credentials, after which a take-over is refused.
void LauncherController::takeOverSession()
{
    if (!m_sessionConflict || m_pendingUsername.isEmpty() || m_pendingPassword.isEmpty()) {
        setErrorText(QStringLiteral("没有可接管的登录会话，请重新输入账号密码"));
        return;
    }
    sendLoginRequest(m_pendingUsername, m_pendingPassword, m_persistSession, m_automaticLogin, true);
}

// The one path for typed, start-up and take-over sign-ins. A request made while m_busy is set is
// dropped without a message, so a double click sends only one. From then on handleSignInReply has
// to release m_busy on each of its ways out, or no further sign-in could start.
void LauncherController::sendLoginRequest(const QString &username, const QString &password, bool remember,
                                          bool automatic, bool takeOver)
{
    if (playerDataCleanupRunning()) {
        setErrorText(kCleanupRunningText);
        return;
    }
    if (m_busy)
        return;
    const QString trimmed = username.trimmed();
    if (trimmed.isEmpty() || password.isEmpty()) {
        setErrorText(QStringLiteral("请输入用户名或邮箱和密码"));
        emit loginRejected();
        return;
    }

    // Kept as members until the reply: handleSignInReply needs the password to remember it, and
    // takeOverSession needs both to try again.
    m_pendingUsername = trimmed;
    m_pendingPassword = password;
    m_persistSession = remember || automatic;
    m_rememberPassword = remember || automatic;
    m_automaticLogin = automatic;
    m_sessionConflict = false;
    m_errorText.clear();
    setBusy(true, takeOver ? QStringLiteral("正在接管启动器会话…") : QStringLiteral("正在安全登录…"));

    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QJsonObject body{{QStringLiteral("token"), PlatformRequests::applicationToken()},
                     {QStringLiteral("user_name"), trimmed},
                     {QStringLiteral("user_password"), password},
                     {QStringLiteral("rememberpassword"), flag(m_rememberPassword)},
                     {QStringLiteral("AutomaticLogin"), flag(m_automaticLogin)},
                     {QStringLiteral("client_type"), QStringLiteral("launcher")},
                     {QStringLiteral("launcher_device_id"), QString::fromLatin1(launcherDeviceId())},
                     {QStringLiteral("launcher_device_name"), launcherDeviceName()},
                     {QStringLiteral("launcher_hardware"), clientInfo()}};
    if (takeOver)
        body.insert(QStringLiteral("force_takeover"), QStringLiteral("1"));

    // Noted when sending: the summary may become ready while the reply is on its way, yet only a
    // sign-in that carried it may count as a report.
    const bool hardwareReady = hardwareSummaryReady();
    QNetworkReply *reply = postAccountApi(kLoginPath, body);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, trimmed, hardwareReady] { handleSignInReply(reply, trimmed, hardwareReady); });
}

// Ends a sign-in in one of four ways: a conflict with another device, a failure, a reply without a
// usable session, or success. Each releases m_busy. The failure and the unusable reply also emit
// loginRejected; the conflict does not, since it can still be taken over. On success the services
// get the session, older work is dropped and the records are stored before the new state is
// announced and refreshed.
void LauncherController::handleSignInReply(QNetworkReply *reply, const QString &username,
                                           bool hardwareSummaryWasReady)
{
    reply->deleteLater();
    const bool expired = isRequestDeadlineExpired(reply);
    const bool tooLarge = PlatformRequests::isReplyBodyTooLarge(reply);
    const int status = httpStatus(reply);
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = reply->readAll();
    const AccountReply parsed = parseAccountReply(body, status, int(error), reply->rawHeader("Content-Type"));
    logAccountApi(QStringLiteral("login"), reply, body, parsed);
    const QString message = parsed.json.value(QStringLiteral("message")).toString();

    // Both signs are needed: a 409 without the conflict flag is treated as an ordinary failure
    // below.
    if (status == 409 && jsonValueToBool(parsed.json.value(QStringLiteral("launcher_session_conflict")), false)) {
        // The pending credentials stay for the take-over.
        m_sessionConflict = true;
        m_busy = false;
        m_statusText = QStringLiteral("账号已在其他设备登录");
        emit stateChanged();
        setErrorText(message.isEmpty() ? QStringLiteral("该账号已在其他设备登录，确认后可下线旧设备") : message);
        return;
    }

    // The status, the transfer and the body must all agree; a 200 reply without a success field
    // fails.
    const bool succeeded = isSuccessStatus(status) && error == QNetworkReply::NoError && !tooLarge
        && jsonValueToBool(parsed.json.value(QStringLiteral("success")), false);
    if (!succeeded) {
        m_pendingUsername.clear();
        m_pendingPassword.clear();
        m_busy = false;
        m_statusText = QStringLiteral("登录未完成");
        emit stateChanged();
        // The most specific text wins: a time-out or an oversized reply comes before the server's
        // own message, and the text built from the status comes last.
        if (expired)
            setErrorText(QStringLiteral("登录请求超时，请检查网络连接后重试"));
        else if (tooLarge)
            setErrorText(accountReplyTooLargeMessage(parsed));
        else if (!message.isEmpty())
            setErrorText(message);
        else
            setErrorText(accountErrorMessage(status, int(error), reply->errorString(), parsed));
        emit loginRejected();
        return;
    }

    applySignInProfile(parsed.json, username);
    // A reported success is not enough: without a user id and a token, later requests could not
    // name the session.
    m_loggedIn = m_userApplicationEnabled && !m_userId.isEmpty() && !m_sessionToken.isEmpty();
    if (!m_loggedIn) {
        // Copied before endSession, which sets m_userApplicationEnabled back to true; the message
        // below would otherwise never say that the account is disabled.
        const bool enabled = m_userApplicationEnabled;
        endSession();
        m_busy = false;
        m_statusText = QStringLiteral("登录未完成");
        emit stateChanged();
        setErrorText(enabled ? QStringLiteral("登录响应缺少启动器会话信息")
                             : QStringLiteral("该用户已被禁用，请联系管理员"));
        emit loginRejected();
        return;
    }

    // The services and the community state have the new session before
    // anything below announces the sign-in.
    followSession();
    // Nothing of an earlier session may still be waiting for its reply.
    resetSessionBoundWork();
    // The sign-in always carried the hardware; it counts when it was real.
    m_hardwareReportInFlight = false;
    m_hardwareReported = hardwareSummaryWasReady;
    m_currentPassword = m_pendingPassword;
    // Every record that could not be stored is reported, not only the last.
    QStringList storageErrors;
    QString storageFailure;
    if (m_rememberPassword) {
        m_rememberedUsername = m_username;
        m_rememberedPassword = m_currentPassword;
        if (!saveCredentials(&storageFailure))
            storageErrors.append(storageFailure);
    } else if (!clearStoredCredentials(&storageFailure)) {
        storageErrors.append(storageFailure);
    }
    // Exactly one of the two calls runs, and a false result adds its error. A session that is not
    // to persist has to be removed, so that a record of an earlier sign-in is not restored at the
    // next start.
    if (m_persistSession ? !saveSession(&storageFailure) : !removeSavedSession(&storageFailure))
        storageErrors.append(storageFailure);
    m_pendingUsername.clear();
    m_pendingPassword.clear();
    m_sessionConflict = false;
    const QString storageError = storageErrors.join(QStringLiteral("；"));
    if (!storageError.isEmpty())
        m_errorText = storageError;
    m_sessionKeepAliveTimer.start();
    restorePlayerDataResetRecovery();
    startLauncherUsageSession();
    m_busy = false;
    m_statusText = QStringLiteral("登录成功，正在进入 Tarsenn 启动程序…");
    emit stateChanged();
    scheduleHardwareReport();
    refreshAll();
    requestCreatorStatus();
    // The refresh clears the error line; the player must still learn that
    // the password or session was not stored.
    if (!storageError.isEmpty() && m_errorText.isEmpty())
        setErrorText(storageError);
}

// Changes what is stored on this machine, without asking the server. It works as a transaction:
// the old members and records are set aside, the new ones are written, and one failed write puts
// everything back, so the settings and the stored records stay in step. Automatic sign-in turns
// remembering on as well, because startUpSignIn needs the remembered credentials.
void LauncherController::setLoginPreferences(bool rememberPassword, bool automaticLogin)
{
    if (!m_loggedIn) {
        setErrorText(QStringLiteral("请先登录，再修改登录偏好"));
        return;
    }
    if (m_offlineMode) {
        setErrorText(QStringLiteral("请联网登录后修改账号登录偏好"));
        return;
    }
    QString name;
    QString password;
    if (rememberPassword || automaticLogin) {
        // The password of the current sign-in is preferred; the remembered one serves when the
        // session holds none.
        name = !m_username.isEmpty() ? m_username : m_rememberedUsername;
        password = !m_currentPassword.isEmpty() ? m_currentPassword : m_rememberedPassword;
        // Refused before anything changes, so a refused automatic sign-in
        // never makes later updates write the session to disk.
        if (name.isEmpty() || password.isEmpty()) {
            setErrorText(QStringLiteral("当前会话没有可保存的密码，请重新登录后设置"));
            return;
        }
    }

    // What stays in force when a record cannot be written.
    const bool persistBefore = m_persistSession;
    const bool rememberBefore = m_rememberPassword;
    const bool automaticBefore = m_automaticLogin;
    const QString usernameBefore = m_rememberedUsername;
    const QString passwordBefore = m_rememberedPassword;
    // Taken before the first write, since saveCredentials and the calls after it change the stored
    // records.
    const StoredAccountRecords recordsBefore = storedAccountRecords();

    QStringList errors;
    QString error;
    if (rememberPassword || automaticLogin) {
        m_rememberPassword = true;
        m_automaticLogin = automaticLogin;
        m_rememberedUsername = name;
        m_rememberedPassword = password;
        if (!saveCredentials(&error))
            errors.append(error);
        // Only automatic sign-in needs the session on disk; with a remembered password alone, the
        // saved session is removed.
        if (automaticLogin ? !saveSession(&error) : !removeSavedSession(&error))
            errors.append(error);
    } else {
        if (!removeSavedSession(&error))
            errors.append(error);
        if (!clearStoredCredentials(&error))
            errors.append(error);
    }

    // The second step runs even when the first has failed, so there may be two texts here; one is
    // enough to undo both steps.
    if (!errors.isEmpty()) {
        m_persistSession = persistBefore;
        m_rememberPassword = rememberBefore;
        m_automaticLogin = automaticBefore;
        m_rememberedUsername = usernameBefore;
        m_rememberedPassword = passwordBefore;
        restoreStoredAccountRecords(recordsBefore);
        m_statusText = QStringLiteral("登录偏好未保存");
        emit stateChanged();
        setErrorText(errors.join(QStringLiteral("；")));
        return;
    }
    // Set only after every write has worked, because handleValidationReply saves the session again
    // whenever this is true.
    m_persistSession = automaticLogin;
    m_statusText = rememberPassword || automaticLogin ? QStringLiteral("登录偏好已保存")
                                                      : QStringLiteral("已清除记住的密码和自动登录设置");
    emit stateChanged();
}

// With automatic sign-in on, this first tries the saved session, which needs no password, and
// falls back to the remembered credentials when there is none or the server does not confirm it.
// Otherwise it sends nothing and at most tells the player that the remembered account is filled
// in.
void LauncherController::startUpSignIn()
{
    if (m_automaticLogin && !m_rememberedUsername.isEmpty() && !m_rememberedPassword.isEmpty()) {
        restoreSavedSession();
        if (m_loggedIn) {
            validateSession(
                [this](bool valid) {
                    if (valid) {
                        requestCreatorStatus();
                        refreshAll();
                        return;
                    }
                    if (m_rememberedUsername.isEmpty() || m_rememberedPassword.isEmpty())
                        return;
                    // Reached after every failed validation, also a transient one after which
                    // handleValidationReply kept the session. Ending it here lets the password
                    // sign-in start from nothing; the remembered credentials are not among what
                    // endSession clears.
                    endSession();
                    sendLoginRequest(m_rememberedUsername, m_rememberedPassword, true, true, false);
                },
                false);
        } else {
            sendLoginRequest(m_rememberedUsername, m_rememberedPassword, true, true, false);
        }
        return;
    }
    if (m_rememberPassword)
        m_statusText = QStringLiteral("已填写记住的账号，请登录");
}

// --- Validation, keep-alive and hardware report -----------------------------

void LauncherController::validateSession(std::function<void(bool)> completion, bool silent)
{
    // With no token or user id there is nothing to ask the server: the session ends at once, and
    // the completion runs before this method returns.
    if (m_sessionToken.isEmpty() || m_userId.isEmpty()) {
        endSession();
        if (!silent)
            setErrorText(QStringLiteral("启动器会话不存在，请重新登录"));
        if (completion)
            completion(false);
        return;
    }
    if (!silent)
        setBusy(true, QStringLiteral("正在验证启动器会话…"));

    QJsonObject body{{QStringLiteral("token"), PlatformRequests::applicationToken()},
                     {QStringLiteral("user_id"), m_userId},
                     {QStringLiteral("launcher_session_token"), m_sessionToken},
                     {QStringLiteral("launcher_device_id"), QString::fromLatin1(launcherDeviceId())},
                     {QStringLiteral("launcher_device_name"), launcherDeviceName()}};
    // Only one request at a time carries the hardware, and none does before the summary is ready
    // or after a report has succeeded. The flag set below is lifted by the reply, or by endSession
    // when that reply will be dropped.
    const bool carriesHardware = !m_hardwareReported && hardwareSummaryReady() && !m_hardwareReportInFlight;
    if (carriesHardware) {
        body.insert(QStringLiteral("launcher_hardware"), clientInfo());
        m_hardwareReportInFlight = true;
    }

    QNetworkReply *reply = postAccountApi(kValidatePath, body);
    // Copies, so that the reply can be matched with the session it was sent for; the members may
    // have changed by then.
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        handleValidationReply(reply, completion, silent, carriesHardware, userId, sessionToken);
    });
}

// Sorts the reply into valid, transient or refused. Only a 401, a 403 or a switched-off account
// ends the session; a lost connection or a 500 keeps it, so a server fault does not sign players
// out. When a reply is dropped because the session changed, the completion is not called.
void LauncherController::handleValidationReply(QNetworkReply *reply, const std::function<void(bool)> &completion,
                                               bool silent, bool carriedHardware, const QString &userId,
                                               const QString &sessionToken)
{
    reply->deleteLater();
    // A reply for a session that has ended or changed meanwhile is dropped.
    if (m_userId != userId || m_sessionToken != sessionToken)
        return;

    const int status = httpStatus(reply);
    const QNetworkReply::NetworkError error = reply->error();
    const QJsonObject body = replyObject(reply->readAll());
    if (carriedHardware)
        m_hardwareReportInFlight = false;

    // A body without the switch, such as an error page, counts as enabled, so it is handled as a
    // transient fault and not as a disabled account.
    const bool enabled = jsonValueToBool(body.value(QStringLiteral("user_ApplicationSwitch")), true);
    const bool refused = status == 401 || status == 403;
    // success has to be stated, while a missing session_valid does not count against the session.
    const bool valid = enabled && isSuccessStatus(status) && error == QNetworkReply::NoError
        && !PlatformRequests::isReplyBodyTooLarge(reply)
        && jsonValueToBool(body.value(QStringLiteral("success")), false)
        && jsonValueToBool(body.value(QStringLiteral("session_valid")), true);

    if (valid) {
        m_loggedIn = true;
        followSession();
        m_userApplicationEnabled = true;
        if (carriedHardware) {
            m_hardwareReported = true;
            m_hardwareReportTimer.stop();
        }
        scheduleHardwareReport();
        if (body.contains(QStringLiteral("user_logo"))) {
            const QJsonValue logo = body.value(QStringLiteral("user_logo"));
            m_userLogo = logo.isString() ? logo.toString() : kDefaultLogo;
        }
        if (body.contains(QStringLiteral("user_DeviceID")))
            m_userDeviceId = body.value(QStringLiteral("user_DeviceID")).toString();
        if (body.contains(QStringLiteral("user_BoundDeviceCount")))
            m_userBoundDeviceCount = qMax(0, accountInteger(body.value(QStringLiteral("user_BoundDeviceCount"))));
        if (body.contains(QStringLiteral("user_BoundDevices")))
            m_userBoundDevices = parseBoundDevices(body.value(QStringLiteral("user_BoundDevices")));
        if (body.contains(QStringLiteral("user_Numberofuses")))
            m_userUsageCount = qMax(0, accountInteger(body.value(QStringLiteral("user_Numberofuses"))));
        if (body.contains(QStringLiteral("user_Firstusedate")))
            m_userFirstUsed = body.value(QStringLiteral("user_Firstusedate")).toString();
        if (body.contains(QStringLiteral("user_Latestusagedate")))
            m_userLastUsed = body.value(QStringLiteral("user_Latestusagedate")).toString();
        if (body.contains(QStringLiteral("user_LimitingDevice"))) {
            // Only a limit above 0 replaces the one held; one that cannot be
            // read allows one device.
            const int limit = int(readAccountInteger(body.value(QStringLiteral("user_LimitingDevice"))).valueOr(0, 1));
            // A 0 here keeps the limit held, while at sign-in the same 0 means 3.
            if (limit > 0)
                m_userDeviceLimit = limit;
        }
        applyPlayerNameState(body);
        if (m_persistSession)
            saveSession();
        startLauncherUsageSession();
        refreshNodeEditorAccess();
        emit stateChanged();
        if (!silent) {
            m_errorText.clear();
            setBusy(false, QStringLiteral("启动器会话有效"));
        }
    } else if (enabled && !refused) {
        // Transient: no network, a time-out, a server error. The session stays.
        if (!silent) {
            setBusy(false, QStringLiteral("服务器连接异常"));
            setErrorText(QStringLiteral("暂时无法验证启动器会话，请检查网络"));
        }
    } else {
        const QString message = body.value(QStringLiteral("message")).toString();
        endSession();
        setGameState(Syncing);
        m_busy = false;
        m_statusText = QStringLiteral("启动器会话已失效");
        emit stateChanged();
        if (!message.isEmpty())
            setErrorText(message);
        else
            setErrorText(enabled ? QStringLiteral("账号可能已在其他设备登录，请重新登录")
                                 : QStringLiteral("该用户已被禁用，请联系管理员"));
    }

    // A report that failed for a passing reason is tried again in five seconds. A timer due
    // earlier, say in 500 ms, is left alone, and one due later is brought forward.
    if (carriedHardware && !valid && m_loggedIn && !refused) {
        if (m_hardwareReported || !hardwareSummaryReady() || m_sessionToken.isEmpty()) {
            m_hardwareReportTimer.stop();
        } else if (!m_hardwareReportInFlight
                   && (!m_hardwareReportTimer.isActive() || m_hardwareReportTimer.remainingTime() > 5000)) {
            m_hardwareReportTimer.start(5000);
        }
    }
    // Comes last, once the session state and m_busy are settled, because the completion may start
    // a new sign-in, as the one from startUpSignIn does, and sendLoginRequest does nothing while
    // m_busy is set.
    if (completion)
        completion(valid);
}

// A tick that falls into other work is skipped and not made up here. The check is silent, so it
// shows neither a busy state nor a passing network error; a refused session still ends with a
// message.
void LauncherController::onSessionKeepAliveTick()
{
    if (m_loggedIn && !m_busy && !m_downloading)
        validateSession({}, true);
}

// The state may have changed since the timer was started, so the conditions are checked again;
// during other work it looks again after 500 ms. The report has no request of its own:
// validateSession attaches the hardware to a session check.
void LauncherController::onHardwareReportTick()
{
    if (!m_loggedIn || m_hardwareReported || !hardwareSummaryReady() || m_sessionToken.isEmpty())
        return;
    if (m_busy || m_downloading || m_hardwareReportInFlight) {
        m_hardwareReportTimer.start(500);
        return;
    }
    validateSession({}, true);
}

// Can be called repeatedly: it stops the timer when there is nothing to report, and otherwise
// makes it fire on the next pass of the event loop, also when a five-second retry was waiting.
void LauncherController::scheduleHardwareReport()
{
    if (!m_loggedIn || m_hardwareReported || !hardwareSummaryReady()) {
        m_hardwareReportTimer.stop();
        return;
    }
    if (m_sessionToken.isEmpty()) {
        m_hardwareReportTimer.stop();
        return;
    }
    // The reply to that request decides what comes next: a stop on success, a retry after a
    // transient failure.
    if (m_hardwareReportInFlight)
        return;
    // An active timer that is already due is left to fire.
    if (!m_hardwareReportTimer.isActive() || m_hardwareReportTimer.remainingTime() > 0)
        m_hardwareReportTimer.start(0);
}

// --- Session end -------------------------------------------------------------

void LauncherController::resetSessionBoundWork()
{
    // A game start whose validation or claim reply will now be dropped as
    // stale would otherwise hold the launch (and the main button) forever.
    ++m_gameLaunchGeneration;
    // m_busy is released only when a game start holds it; other work that set it has to release it
    // itself.
    if (m_gameLaunchBusy) {
        m_gameLaunchBusy = false;
        m_gameLaunchStatus.clear();
        m_busy = false;
    }
    // A claim in flight answers for a session that is gone; its reply is
    // dropped, so the flag would never clear by itself.
    ++m_gridWalletGeneration;
    m_earnedVoucherClaimInFlight = false;
    // The catalogue's own refresh and table sync end with the session; a
    // transfer, removal or program start keeps the flag until it ends.
    ++m_applicationStateGeneration;
    ++m_catalogSyncGeneration;
    if (m_catalogSyncPending > 0 || m_applicationsBusy) {
        m_catalogSyncPending = 0;
        m_catalogSyncRows = QJsonArray();
        if (!catalogueOperationRunning()) {
            m_applicationsBusy = false;
            m_applicationProgress = 0;
            m_applicationTransferText.clear();
        }
        emit applicationsChanged();
    }
}

// Clears what is tied to one account, on sign-out, on a refused session, after an unusable sign-in
// and before the start-up retry. Usage ends and cancellations come first, while the user id and
// token are still set; then the fields are cleared, and the closing signals come last, so
// listeners see the finished state. The remembered credentials stay, and the caller sets the
// status text. A new member that belongs to an account has to be cleared here too.
void LauncherController::endSession()
{
    endApplicationUsageSessions();
    ++m_sessionGeneration;
    resetSessionBoundWork();
    resetWorkshopForSessionEnd();
    // A catalogue package download belongs to the session.
    cancelCatalogTransfers();
    // The game release of the ended session is forgotten.
    cancelGameReleaseRequest();
    resetGameDownloadState();
    endLumvexCloudRefreshForSessionEnd();
    resetLumvexFiltersForSessionEnd();
    m_levels.reset();
    m_dlc.reset();
    m_sessionKeepAliveTimer.stop();
    // The session ends without a launcher end event; Lumvex sessions stay.
    m_usage.discardLauncherUsageSession();
    // Done even when the session was meant to persist, so that the next start does not restore one
    // that has ended.
    removeSavedSession();

    m_loggedIn = false;
    m_offlineMode = false;
    m_hardwareReportTimer.stop();
    m_hardwareReported = false;
    m_hardwareReportInFlight = false;
    m_sessionConflict = false;

    m_sessionToken.clear();
    m_username.clear();
    m_userId.clear();
    m_nickname.clear();
    m_handoffSteamId.clear();
    m_playerNameBusy = false;
    m_playerNameFirstChangeAvailable = false;
    m_playerNamePromptRequired = false;
    m_playerNameRequestStatus.clear();
    m_playerNameRequested.clear();
    m_playerNameRequestSubmittedAt.clear();
    m_playerNameAdminNote.clear();
    m_playerNameStatus.clear();
    m_email.clear();
    m_balance.clear();
    m_avatarUrl.clear();
    m_userLogo.clear();
    m_userApplicationEnabled = true;
    m_userDeviceId.clear();
    // The same default that accountDeviceLimit uses; change both together.
    m_userDeviceLimit = 3;
    m_userBoundDeviceCount = 0;
    m_userBoundDevices.clear();
    m_userUsageCount = 0;
    m_userFirstUsed.clear();
    m_userLastUsed.clear();
    m_menuClassification.clear();
    m_currentPassword.clear();
    m_sessionExpiresAt = QDateTime();
    // Access, the bridge and the website command exchange end with the session.
    clearNodeEditorState();
    // The creator identity and the open creator workspace end with it too.
    clearCreatorAccess();
    m_creatorStudioStatus = QStringLiteral("请先登录启动器账号");

    m_pendingUsername.clear();
    m_pendingPassword.clear();

    // Player centre lists that belong to the session.
    m_authorRankings.clear();
    m_authorRankingsStatus = QStringLiteral("请先登录启动器账号");
    ++m_debtRankingsGeneration;
    m_debtRankings.clear();
    m_debtRankingsStatus = QStringLiteral("请先登录启动器账号");

    forgetWorkshopLists();
    m_rankings.clear();
    m_versions.clear();
    m_revenueWallet.setSession(QString(), QString(), false);
    m_recruitment.setSession(QString(), QString(), false);
    clearOnlineData();
    resetTerrainMaps();
    // Quiz, contributions, feedback and platform messages start over, and
    // nothing the player typed stays for the next one.
    resetCommunityState();
    m_drafts.clear();
    m_playerDataResetSucceeded = false;
    m_playerDataResetStatus.clear();
    m_playerDataResetServerMessage.clear();
    m_playerDataResetUserId.clear();
    m_playerDataResetServerPartial = false;

    // Whatever the session asked for and is still on its way is dropped, for
    // every feature at once; what the resets above cancelled has been handled.
    m_sessionReplies.end();
    // The boards read these; without the signal they keep the ended session's rows.
    emit onlineDataChanged();
    emit platformMessageChanged();
    emit terrainMapsChanged();
    emit playerDataResetChanged();
    emit stateChanged();
    emit workshopChanged();
}

// Signs out here without waiting for the server. The usage ends and the server notice go out
// first, because they belong to the session and endSession clears the user id and token. A
// remembered password survives, but automatic sign-in is switched off, or the next start would
// sign the player in again.
void LauncherController::logout()
{
    if (playerDataCleanupRunning()) {
        setErrorText(kCleanupRunningText);
        return;
    }

    // Transfers of the player who signs out stop, as cancel stops them.
    cancelGameTransfers();
    endApplicationUsageSessions();
    endLumvexUsageSessions();
    m_lumvexServer.stop();
    cancelLumvexDownloadForSignOut(); // Lumvex
    // Must come before endSession, which discards the launcher's usage session without an end
    // event.
    endLauncherUsageSession();

    if (m_loggedIn && !m_sessionToken.isEmpty()) {
        // The local sign-out does not wait for the server; the notice must
        // still reach it after the session has ended here.
        QNetworkReply *reply = postAccountApi(kLogoutPath,
                                              QJsonObject{
                                                  {QStringLiteral("token"), PlatformRequests::applicationToken()},
                                                  {QStringLiteral("user_id"), m_userId},
                                                  {QStringLiteral("launcher_session_token"), m_sessionToken},
                                              },
                                              PlatformRequests::ReplyScope::Launcher);
        // The answer is not looked at; the reply is its own context object, so its deletion does
        // not depend on the controller.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    if (m_rememberPassword) {
        // The password stays remembered; only the automatic sign-in ends.
        m_automaticLogin = false;
        saveCredentials();
    }
    endSession();
    setGameState(Syncing);
    m_busy = false;
    m_errorText.clear();
    m_statusText = QStringLiteral("已安全退出账号");
    emit stateChanged();
}

// --- Session push and device identity ---------------------------------------

void LauncherController::pushSessionToStoreServices()
{
    // The creator tools never hand a session to the store services.
    if (m_platformTools)
        return;
    // Offline mode is treated like being signed out, even while m_loggedIn is set.
    if (!m_loggedIn || m_offlineMode || m_sessionToken.isEmpty()) {
        // The previous player's withdrawable gold, and its request, go with the session.
        if (m_withdrawableGoldBusy || !m_withdrawableGoldBalance.isEmpty() || m_pendingEarningsReply)
            forgetWithdrawableGold();
        m_levels.reset();
        m_dlc.reset();
        return;
    }
    const QNetworkRequest request = apiRequest(apiUrl(QString(), true));
    m_levels.setSession(m_userId, request);
    m_dlc.setSession(m_userId, request, gameDirectory());
}

// The id sent at sign-in and validation and held in platformSession. It is a hash, not the
// machine's id itself. When that id is empty the host name takes its place, and renaming the
// machine then gives a new device id.
QByteArray LauncherController::launcherDeviceId() const
{
    const HardwareProbe &probe = HardwareProbe::instance();
    QByteArray machineId = probe.machineUniqueId();
    if (machineId.isEmpty()) {
        // Stable for the machine across runs.
        machineId = QStringLiteral("host:%1").arg(probe.hostName()).toUtf8();
    }
    // The fixed suffix is part of the id: changing one character of it gives every machine a new
    // id, as if it were another device.
    return Sha256::hashHex(machineId + QByteArrayLiteral(":KestrafenLauncher:v2"));
}

// Joins host and product name, for example "DESK-1 · Model X". When one is blank the other stands
// alone, and a fixed text serves when both are. The name is only a label; launcherDeviceId
// identifies the machine.
QString LauncherController::launcherDeviceName() const
{
    const HardwareProbe &probe = HardwareProbe::instance();
    const QString host = probe.hostName().trimmed();
    const QString product = probe.productName().trimmed();
    if (!host.isEmpty() && !product.isEmpty())
        return QStringLiteral("%1 · %2").arg(host, product);
    if (!host.isEmpty())
        return host;
    if (!product.isEmpty())
        return product;
    return QStringLiteral("Windows 设备");
}
