// Workshop: the shared workshop state every workshop action reports through,
// the workshop's visibility, and the mod list (the platform's catalogue merged
// with the mods installed in the game's Mods folder).
#include "controller/launchercontroller.h"
#include "controller/workshopitems.h"
#include "install/transferguard.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

const QString kSignInFirst = QStringLiteral("请先登录启动器账号");

// Success of a workshop reply: no network error and "code" the whole number 0.
bool isAcceptedReply(const QNetworkReply *reply, const QJsonObject &root)
{
    const QJsonValue code = root.value(QStringLiteral("code"));
    return reply->error() == QNetworkReply::NoError && code.isDouble() && code.toDouble() == 0.0;
}

} // namespace

QString LauncherController::modsDirectory() const
{
    return QDir(gameDataDirectory()).filePath(QStringLiteral("Mods"));
}

QString LauncherController::modsInstallPath() const
{
    return QDir::toNativeSeparators(modsDirectory());
}

bool LauncherController::workshopActionRunning() const
{
    return m_workshopInstallStage != WorkshopInstallStage::None || m_workshopInstallWatcher.isRunning()
        || m_workshopUploadReply || m_creatorUploadRunning;
}

void LauncherController::setWorkshopActivity(const QString &status)
{
    m_workshopStatus = status;
    emit workshopChanged();
}

void LauncherController::setWorkshopIdle(const QString &status)
{
    m_workshopProgress = 0;
    m_workshopStatus = status.trimmed();
    m_workshopOutcome = m_workshopStatus;
    m_workshopOutcomeFailed = true;
    m_workshopOutcomeFromList = false;
    emit workshopChanged();
}

void LauncherController::setWorkshopDone(const QString &status)
{
    m_workshopProgress = 0;
    m_workshopStatus = status.trimmed();
    m_workshopOutcome = m_workshopStatus;
    m_workshopOutcomeFailed = false;
    m_workshopOutcomeFromList = false;
    emit workshopChanged();
}

void LauncherController::forgetWorkshopOutcome()
{
    m_workshopOutcome.clear();
    m_workshopOutcomeFailed = false;
    m_workshopOutcomeFromList = false;
}

void LauncherController::openWorkshop()
{
    if (!m_loggedIn) {
        m_errorText = QStringLiteral("请先登录启动器账号，再打开创意工坊");
        emit stateChanged();
        return;
    }
    m_workshopVisible = true;
    // An action in flight keeps what it shows.
    if (!workshopActionRunning()) {
        m_workshopStatus.clear();
        forgetWorkshopOutcome();
    }
    emit workshopChanged();
    requestCreatorStatus();
    refreshWorkshop(m_workshopFilter);
}

void LauncherController::closeWorkshop()
{
    if (!m_workshopVisible)
        return;
    m_workshopVisible = false;
    emit workshopChanged();
}

void LauncherController::refreshWorkshop()
{
    refreshWorkshop(QStringLiteral("all"));
}

void LauncherController::refreshWorkshop(const QString &filter)
{
    if (!m_loggedIn) {
        setWorkshopIdle(kSignInFirst);
        return;
    }
    // A mod on its way in is not disturbed: no new filter, scan or list
    // until its download and install have ended.
    if (m_workshopInstallStage == WorkshopInstallStage::Download
        || m_workshopInstallStage == WorkshopInstallStage::Install || m_workshopInstallWatcher.isRunning())
        return;
    const bool known = filter == QLatin1String("free") || filter == QLatin1String("paid")
        || filter == QLatin1String("installed");
    m_workshopFilter = known ? filter : QStringLiteral("all");
    m_installedMods = scanInstalledMods(modsDirectory());
    refreshWorkshopStorage();
    // An action in flight keeps its own status and outcome; the list is
    // only reloaded beside it.
    if (!workshopActionRunning()) {
        if (m_workshopOutcomeFromList)
            forgetWorkshopOutcome();
        m_workshopStatus = QStringLiteral("正在加载创意工坊…");
    }

    const bool installed = m_workshopFilter == QLatin1String("installed");
    QUrl url = apiUrl(QStringLiteral("mods"), false);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("per_page"), installed ? QStringLiteral("200") : QStringLiteral("48"));
    query.addQueryItem(QStringLiteral("pricing"), installed ? QStringLiteral("all") : m_workshopFilter);
    url.setQuery(query);

    QNetworkRequest request = apiRequest(url);
    // The request carries the session token: it may follow a redirect only
    // within the platform.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    m_workshopListReply = reply;
    emit workshopChanged();
    PlatformRequests::capReplyBody(reply, PlatformRequests::kDefaultReplyBodyCap);
    TransferGuard::attach(reply, {PlatformRequests::kApiRequestTimeoutMs + PlatformRequests::kDeadlineGraceMs, -1, true});
    const QString sentFilter = m_workshopFilter;
    const quint64 generation = m_sessionGeneration;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, sentFilter, generation] { applyWorkshopListReply(reply, sentFilter, generation); });
}

void LauncherController::applyWorkshopListReply(QNetworkReply *reply, const QString &filter, quint64 generation)
{
    reply->deleteLater();
    // A newer list request, or a new session, has taken its place.
    if (generation != m_sessionGeneration || reply != m_workshopListReply)
        return;
    m_workshopListReply.clear();

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject root = document.isObject() ? document.object() : QJsonObject();
    // What an action in flight shows stays until the action ends.
    const bool ownStatus = !workshopActionRunning();

    if (isAcceptedReply(reply, root) && !PlatformRequests::isReplyBodyTooLarge(reply)) {
        m_workshopCatalog = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("items")).toArray();
        rebuildWorkshopList();
    } else if (filter == QLatin1String("installed")) {
        // The local installs are still worth showing without the platform.
        m_workshopCatalog = QJsonArray();
        rebuildWorkshopList();
        if (ownStatus) {
            m_workshopStatus += QStringLiteral(" · Tarsenn 数据暂不可用");
            emit workshopChanged();
        }
    } else {
        m_workshopItems.clear();
        const QJsonValue message = root.value(QStringLiteral("message"));
        QString text;
        if (message.isString())
            text = message.toString();
        else if (reply->error() != QNetworkReply::NoError)
            text = QStringLiteral("工坊内容加载失败：%1").arg(TransferGuard::errorText(reply));
        else
            text = QStringLiteral("工坊内容加载失败");
        if (ownStatus) {
            setWorkshopIdle(text);
            m_workshopOutcomeFromList = true;
        } else {
            emit workshopChanged();
        }
    }
}

void LauncherController::rebuildWorkshopList()
{
    const WorkshopList list = buildWorkshopList(m_workshopCatalog, m_installedMods, m_workshopFilter);
    m_workshopItems = list.items;
    if (!workshopActionRunning())
        m_workshopStatus = list.statusText();
    emit workshopChanged();
}

void LauncherController::resetWorkshopForSessionEnd()
{
    // The download's completion handler still runs and, finding the session
    // changed, only removes its temporary file.
    if (QNetworkReply *reply = m_workshopDownloadReply) {
        reply->setProperty("workshopContextInvalidated", true);
        reply->abort();
    }
    // The session's actions end with it; their late replies find the
    // session changed and touch nothing. An install task already running
    // completes on disk and keeps its mark until its result arrives.
    if (m_workshopInstallStage != WorkshopInstallStage::Install)
        m_workshopInstallStage = WorkshopInstallStage::None;
    m_workshopUploadReply.clear();
    m_creatorUploadRunning = false;
    m_workshopListReply.clear();
    m_workshopNeedsRecharge = false;
    m_workshopCanUpload = false;
    m_workshopProgress = 0;
    forgetWorkshopOutcome();
    m_workshopCreatorStatus = kSignInFirst;
    m_creatorStudioStatus = kSignInFirst;
}

void LauncherController::forgetWorkshopLists()
{
    m_workshopVisible = false;
    // The next player's list starts unfiltered.
    m_workshopFilter = QStringLiteral("all");
    m_workshopItems.clear();
    m_workshopCatalog = QJsonArray();
    m_installedMods.clear();
    emit workshopChanged();
}
