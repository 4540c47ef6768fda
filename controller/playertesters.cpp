// Player testers and community links: the ranked list of players who test
// the game, with the player's own rank, membership, tester reward and play
// time; the community page, the forum and the community chat group number.
#include "controller/playertesters.h"

#include "controller/launchercontroller.h"
#include "controller/playercentrejson.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkReply>

#include <algorithm>
#include <limits>

#ifndef TARSENN_COMMUNITY_GROUP_NUMBER
#error "TARSENN_COMMUNITY_GROUP_NUMBER must come from the build settings"
#endif

using PlayerCentreJson::intOr;

QString formatPlayTime(const QJsonValue &seconds)
{
    // A number or text holding a number, its fraction cut off; below 1, or
    // no play time a person could have, it shows as none.
    const qint64 value = std::max<qint64>(
        readJsonInteger(seconds, std::numeric_limits<qint64>::min(), kJsonExactIntegerMax,
                        JsonNumber::TruncateFraction | JsonNumber::NumberText)
            .valueOr(0),
        0);
    // Hours with one decimal below 100 and none from 100 on, rounded (halves
    // up) in whole seconds rather than through floating point; a trailing
    // ".0" goes.
    constexpr qint64 kHundredHours = 100 * 3600;
    QString text;
    if (value < kHundredHours) {
        // Half of 360 s, a tenth of an hour, is added before the division: 5400 s gives 5580 / 360
        // = 15 tenths, shown as 1.5, and 3600 s gives 10 tenths, shown as 1. At the upper edge
        // 359999 s gives 1000 tenths and shows as 100, which meets the other branch without a gap.
        const qint64 tenths = (value + 180) / 360;
        text = QString::number(tenths / 10);
        if (tenths % 10 != 0)
            text += QLatin1Char('.') + QString::number(tenths % 10);
    } else {
        // Whole hours, with half an hour added first: 361800 s, or 100.5 hours, gives 363600 /
        // 3600 = 101.
        text = QString::number((value + 1800) / 3600);
    }
    return QStringLiteral("%1 小时").arg(text);
}

bool LauncherController::testerRewardsEnabled() const
{
    // A missing key or a cleared map yields an invalid variant, which converts to false, so
    // rewards are off until a reply turns them on.
    return m_testerReward.value(QStringLiteral("enabled")).toBool();
}

void LauncherController::refreshPlayerTesters(int limit)
{
    // Tested before the busy flag, so the old list goes even while a request is still under way.
    if (!m_loggedIn || m_offlineMode) {
        // An offline session has no platform to ask either.
        m_playerTestersBusy = false;
        m_playerTesters.clear();
        m_playerTesterMyRank = 0;
        m_currentPlayerTester = false;
        m_testerReward.clear();
        m_playerTestersStatus = m_loggedIn ? QStringLiteral("离线模式下无法读取玩家测试名单")
                                           : QStringLiteral("请先登录后查看玩家测试名单");
        emit playerTestersChanged();
        return;
    }
    if (m_playerTestersBusy)
        return;
    m_playerTestersBusy = true;
    m_playerTestersStatus = QStringLiteral("正在读取玩家测试名单…");
    emit playerTestersChanged();

    const QString name = displayName();
    // Both name fields carry the same display name. The limit is held between 1 and 100: 0 is sent
    // as 1 and 500 as 100.
    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
        {QStringLiteral("launcherDisplayName"), name},
        {QStringLiteral("launcherNickname"), name},
        {QStringLiteral("limit"), qBound(1, limit, 100)},
    };
    // Copied now and compared on arrival. The user id and token tell sessions apart; a generation
    // that has moved on makes the reply outdated within the same session.
    const quint64 generation = m_playerTestersGeneration;
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/player-testers"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, userId, sessionToken] {
        applyPlayerTestersReply(reply, generation, userId, sessionToken);
    });
}

void LauncherController::applyPlayerTestersReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                                 const QString &sessionToken)
{
    // An outdated reply is dropped before it touches any field, the busy flag included, as that
    // may belong to a newer request by now.
    if (generation != m_playerTestersGeneration || !m_loggedIn || m_userId != userId || m_sessionToken != sessionToken) {
        reply->deleteLater();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool networkError = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    const QString errorText = reply->errorString();
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
    // A missing "code" counts as 0, but "data" must be an object. A 2xx reply with an empty "data"
    // object is therefore accepted and gives an empty list.
    const bool accepted = !networkError && status >= 200 && status <= 299
        && intOr(envelope.value(QStringLiteral("code")), 0) == 0 && dataValue.isObject();
    reply->deleteLater();
    m_playerTestersBusy = false;

    // A refusal changes the status text alone; the list, rank and reward of the last good reply
    // stay in place.
    if (!accepted) {
        const QJsonValue message = envelope.value(QStringLiteral("message"));
        m_playerTestersStatus = message.isString() && !message.toString().isEmpty()
            ? message.toString()
            : QStringLiteral("玩家测试名单暂时无法加载：%1").arg(errorText);
        emit playerTestersChanged();
        return;
    }

    const QJsonObject data = dataValue.toObject();
    m_playerTesters = data.value(QStringLiteral("items")).toArray().toVariantList();
    const int myRank = intOr(data.value(QStringLiteral("myRank")), 0);
    // Ranks start at 1; anything lower, or a missing rank, is stored as 0 for no rank.
    m_playerTesterMyRank = myRank < 1 ? 0 : myRank;
    // Only a JSON true counts as enrolled; the number 1 or the text "true" does not.
    m_currentPlayerTester = data.value(QStringLiteral("enrolled")) == QJsonValue(true);
    // Replaced as a whole, so a reply without a reward object also switches testerRewardsEnabled()
    // off.
    m_testerReward = data.value(QStringLiteral("reward")).toObject().toVariantMap();
    // The total comes from the server because the list may have been cut by the limit; the number
    // of rows received stands in when it is absent.
    if (m_playerTesters.isEmpty())
        m_playerTestersStatus = QStringLiteral("暂无符合条件的玩家测试成员");
    else
        m_playerTestersStatus = QStringLiteral("共 %1 名玩家参与测试")
                                    .arg(intOr(data.value(QStringLiteral("total")), int(m_playerTesters.size())));
    m_cloudPlayTime = formatPlayTime(data.value(QStringLiteral("myPlayTimeSeconds")));
    emit playerTestersChanged();
    emit onlineDataChanged();
}

void LauncherController::openCommunityWebsite()
{
    openPlatformPage(QStringLiteral("/calderwick-community/"));
}

void LauncherController::openFeedbackWebsite()
{
    // A configured address wins; a blank one gives way to the forum page on the platform's own
    // origin. Trimming serves the test only, and the address is passed on as configured.
    QString address = feedbackConfig().value(QStringLiteral("forumUrl")).toString();
    if (address.trimmed().isEmpty())
        address = m_requests.origin().url(QStringLiteral("/forum/")).toString();
    openExternalUrl(address);
}

void LauncherController::copyQqGroup()
{
    // The build setting has to expand to a string literal, as QStringLiteral takes nothing else.
    const QString group = QStringLiteral(TARSENN_COMMUNITY_GROUP_NUMBER);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(group, QClipboard::Clipboard);
    m_statusText = QStringLiteral("QQ群号 %1 已复制").arg(group);
    emit stateChanged();
}
