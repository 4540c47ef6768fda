// Player name: the state the server keeps about the player's chosen name,
// its refresh and a change (applied at once the first time, reviewed later).
#include "controller/launchercontroller.h"

#include "controller/accountrules.h"
#include "net/platformrequests.h"
#include "controller/utilities.h"

#include <QJsonDocument>
#include <QNetworkReply>

namespace {

// What both reply handlers need, taken out in one go because the body can be read from the reply
// only once. ok and errorText are separate: HTTP 200 with "success" false is not ok, yet has no
// errorText, so the handlers need a text of their own for that case.
struct PlayerNameReply
{
    QJsonObject body;
    bool ok = false;
    QString errorText;
};

PlayerNameReply readPlayerNameReply(QNetworkReply *reply)
{
    PlayerNameReply result;
    // Parsed even after a failed transfer, since an error answer can still carry a message or name
    // fields. Bytes that are not a JSON object give an empty object, and the lookups on it find
    // nothing.
    result.body = QJsonDocument::fromJson(reply->readAll()).object();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Transfer, HTTP status, body size and the server's own "success" must all agree. Without an
    // HTTP status the attribute converts to 0 and fails the range test.
    result.ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299
        && !PlatformRequests::isReplyBodyTooLarge(reply)
        && jsonValueToBool(result.body.value(QStringLiteral("success")), false);
    // A successful transfer has no error text worth showing.
    if (reply->error() != QNetworkReply::NoError)
        result.errorText = reply->errorString();
    return result;
}

} // namespace

// Merges a reply into the stored state key by key: an absent key leaves its field alone, so an
// empty body changes nothing. Both handlers call it before they look at ok, so a refused request
// can still update the state. It emits nothing; the handlers do that once the status text is set
// too.
void LauncherController::applyPlayerNameState(const QJsonObject &reply)
{
    if (reply.contains(QStringLiteral("player_name"))) {
        const QString name = reply.value(QStringLiteral("player_name")).toString().trimmed();
        // Blank after trimming, or not a string at all: the nickname in use stays.
        if (!name.isEmpty())
            m_nickname = name;
    }
    if (reply.contains(QStringLiteral("player_name_first_change_available")))
        m_playerNameFirstChangeAvailable =
            jsonValueToBool(reply.value(QStringLiteral("player_name_first_change_available")), false);
    if (reply.contains(QStringLiteral("player_name_prompt_required")))
        m_playerNamePromptRequired = jsonValueToBool(reply.value(QStringLiteral("player_name_prompt_required")), false);
    // Copies JSON strings only. Null or a missing key keeps the old text, while an empty string
    // does clear it.
    const auto text = [&reply](const char *key, QString &target) {
        const QJsonValue value = reply.value(QLatin1StringView(key));
        if (value.isString())
            target = value.toString();
    };
    text("player_name_request_status", m_playerNameRequestStatus);
    text("player_name_requested", m_playerNameRequested);
    text("player_name_request_submitted_at", m_playerNameRequestSubmittedAt);
    text("player_name_request_admin_note", m_playerNameAdminNote);
}

void LauncherController::refreshPlayerName()
{
    // Refresh and change share this flag, so neither starts while the other waits for its reply.
    if (m_playerNameBusy)
        return;
    if (!m_loggedIn || m_offlineMode) {
        m_playerNameStatus = QStringLiteral("玩家名字需要联网登录后才能同步");
        emit playerNameChanged();
        return;
    }
    m_playerNameBusy = true;
    m_playerNameStatus = QStringLiteral("正在同步玩家名字…");
    emit playerNameChanged();
    postPlayerNameRequest(QStringLiteral("/wp-json/tarsenn/api/player_name_status"), accountAuthFields(),
                          &LauncherController::handlePlayerNameStatusReply);
}

// Sends the body and passes the finished reply to the handler, provided the session is still the
// one that sent it. The user id and token are copied at sending because the members may have
// changed by the time the reply arrives.
void LauncherController::postPlayerNameRequest(const QString &path, const QJsonObject &body,
                                               void (LauncherController::*handler)(QNetworkReply *))
{
    QNetworkReply *reply = postAccountApi(path, body);
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId, sessionToken, handler] {
        // Deletion waits for the event loop, so the handler below can still read the reply, and
        // the early return leaks nothing.
        reply->deleteLater();
        // Another account's name must never land on this one.
        if (m_userId != userId || m_sessionToken != sessionToken)
            return;
        (this->*handler)(reply);
    });
}

void LauncherController::handlePlayerNameStatusReply(QNetworkReply *reply)
{
    const PlayerNameReply answer = readPlayerNameReply(reply);
    m_playerNameBusy = false;
    applyPlayerNameState(answer.body);
    m_playerNameStatus = answer.body.value(QStringLiteral("message")).toString();
    // The server's message wins. Without one, a reply with HTTP 200 and "success" false has no
    // errorText either and falls through to the last text.
    if (m_playerNameStatus.isEmpty()) {
        if (answer.ok)
            m_playerNameStatus = QStringLiteral("玩家名字状态已同步");
        else if (!answer.errorText.isEmpty())
            m_playerNameStatus = answer.errorText;
        else
            m_playerNameStatus = QStringLiteral("无法同步玩家名字状态");
    }
    if (answer.ok && m_persistSession)
        saveSession();
    emit stateChanged();
    emit playerNameChanged();
}

void LauncherController::submitPlayerNameChange(const QString &playerName, const QString &reason)
{
    if (m_playerNameBusy)
        return;
    if (!m_loggedIn || m_offlineMode) {
        m_playerNameStatus = QStringLiteral("修改玩家名字需要联网登录启动器账号");
        emit playerNameChanged();
        return;
    }
    // Simplified first, so that the check and the request see the same name.
    const QString name = simplifiedPlayerName(playerName);
    const QString problem = playerNameChangeError(name, m_nickname, reason);
    if (!problem.isEmpty()) {
        m_playerNameStatus = problem;
        emit playerNameChanged();
        return;
    }
    m_playerNameBusy = true;
    // The flag chooses the wording only; whether the change took effect at once is read from
    // "applied_immediately" in the reply.
    m_playerNameStatus = m_playerNameFirstChangeAvailable ? QStringLiteral("正在修改玩家名字…")
                                                          : QStringLiteral("正在提交玩家名字修改申请…");
    emit playerNameChanged();

    QJsonObject body = accountAuthFields();
    body.insert(QStringLiteral("player_name"), name);
    body.insert(QStringLiteral("reason"), reason.trimmed());
    postPlayerNameRequest(QStringLiteral("/wp-json/tarsenn/api/player_name_change"), body,
                          &LauncherController::handlePlayerNameChangeReply);
}

void LauncherController::handlePlayerNameChangeReply(QNetworkReply *reply)
{
    const PlayerNameReply answer = readPlayerNameReply(reply);
    const bool applied = jsonValueToBool(answer.body.value(QStringLiteral("applied_immediately")), false);
    m_playerNameBusy = false;
    applyPlayerNameState(answer.body);
    m_playerNameStatus = answer.body.value(QStringLiteral("message")).toString();
    if (m_playerNameStatus.isEmpty()) {
        if (!answer.errorText.isEmpty())
            m_playerNameStatus = answer.errorText;
        else if (answer.ok)
            m_playerNameStatus = applied ? QStringLiteral("玩家名字已修改") : QStringLiteral("玩家名字修改申请已提交");
        else
            m_playerNameStatus = QStringLiteral("玩家名字操作未完成");
    }
    if (answer.ok) {
        if (m_persistSession)
            saveSession();
        // Sent for accepted requests only, and after the nickname and status are updated, so a
        // listener already finds the new values.
        emit playerNameOperationCompleted(applied, m_playerNameStatus);
    }
    emit stateChanged();
    emit playerNameChanged();
}
