// Account and session: the start-up sign-in, the session keep-alive, the
// session push to the store services and the device identity.
//
// Sign-in, protected storage, validation and sign-out are built by the account
// work; until then the members below keep the controller honestly signed out.
#include "controller/launchercontroller.h"
#include "platform/hardwareprobe.h"
#include "platform/sha256.h"

PlatformSession LauncherController::platformSession() const
{
    return PlatformSession{m_loggedIn, m_userId, m_username, m_sessionToken, launcherDeviceId()};
}

void LauncherController::loadSavedCredentials()
{
    // The credentials record is sealed with the user's data protection, which
    // this build cannot open yet: nothing counts as remembered.
    m_rememberPassword = false;
    m_automaticLogin = false;
    m_rememberedUsername.clear();
    m_rememberedPassword.clear();
}

void LauncherController::restoreSavedSession()
{
    // The saved session is sealed like the credentials; without it the
    // controller stays signed out.
}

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
                    } else {
                        sendLoginRequest(m_rememberedUsername, m_rememberedPassword);
                    }
                },
                false);
        } else {
            sendLoginRequest(m_rememberedUsername, m_rememberedPassword);
        }
        return;
    }
    if (m_rememberPassword)
        m_statusText = QStringLiteral("已填写记住的账号，请登录");
}

void LauncherController::validateSession(std::function<void(bool)> completion, bool silent)
{
    if (m_sessionToken.isEmpty() || m_userId.isEmpty()) {
        clearSession();
        if (!silent)
            setErrorText(QStringLiteral("启动器会话不存在，请重新登录"));
        if (completion)
            completion(false);
        return;
    }
    // Asking the server is the account work's; a session that cannot be
    // confirmed is not reported as valid.
    if (completion)
        completion(false);
}

void LauncherController::sendLoginRequest(const QString &username, const QString &password)
{
    Q_UNUSED(username);
    Q_UNUSED(password);
    // Signing in with a password is not available in this build.
    emit loginRejected();
}

void LauncherController::clearSession()
{
    endApplicationUsageSessions();
    m_levels.reset();
    m_dlc.reset();
    m_sessionKeepAliveTimer.stop();
    // The session ends without a launcher end event; Lumvex sessions stay.
    m_usage.discardLauncherUsageSession();
    m_hardwareReportTimer.stop();
    m_loggedIn = false;
    m_offlineMode = false;
    m_sessionToken.clear();
    m_username.clear();
    m_userId.clear();
    m_nickname.clear();
    m_handoffSteamId.clear();
    m_userApplicationEnabled = true;
    m_sessionExpiresAt = QDateTime();
    emit stateChanged();
    emit workshopChanged();
}

void LauncherController::onSessionKeepAliveTick()
{
    if (m_loggedIn && !m_busy && !m_downloading)
        validateSession({}, true);
}

void LauncherController::onHardwareReportTick()
{
    // The hardware summary goes along with a session validation; without a
    // session there is nobody to report it to.
    if (!m_loggedIn || m_sessionToken.isEmpty())
        return;
    if (m_busy || m_downloading) {
        m_hardwareReportTimer.start(500);
        return;
    }
    validateSession({}, true);
}

void LauncherController::pushSessionToStoreServices()
{
    // The creator tools never hand a session to the store services.
    if (m_platformTools)
        return;
    if (!m_loggedIn || m_sessionToken.isEmpty()) {
        m_levels.reset();
        m_dlc.reset();
        return;
    }
    const QNetworkRequest request = apiRequest(apiUrl(QString(), true));
    m_levels.setSession(m_userId, request);
    m_dlc.setSession(m_userId, request, gameDirectory());
}

QByteArray LauncherController::launcherDeviceId() const
{
    const HardwareProbe &probe = HardwareProbe::instance();
    QByteArray machineId = probe.machineUniqueId();
    if (machineId.isEmpty()) {
        // Stable for the machine across runs.
        machineId = QStringLiteral("host:%1").arg(probe.hostName()).toUtf8();
    }
    return Sha256::hashHex(machineId + QByteArrayLiteral(":KestrafenLauncher:v2"));
}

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
