// Forum feedback: the player's feedback threads with the moderators' replies,
// the forum's board configuration, posting a new thread and marking a reply
// read. A reply counts only for the player who asked.
#include "controller/launchercontroller.h"

#include "controller/playercentrejson.h"

#include <QJsonArray>
#include <QJsonDocument>

using PlayerCentreJson::intOr;

namespace {

// What one feedback reply brought, read once.
struct FeedbackReply
{
    // Stays 0 when no HTTP answer arrived, which fails the range test in transportOk().
    int httpStatus = 0;
    bool networkError = false;
    QString errorText;
    QJsonObject body;

    // Takes everything needed out of the network reply, so callers can release it right
    // afterwards. The reply is a sequential device: readAll() uses the bytes up, so a second
    // read() of the same reply would find an empty body.
    static FeedbackReply read(QNetworkReply *reply)
    {
        FeedbackReply result;
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply marked as too large counts as a network error even when Qt reports none, so a
        // cut body is never taken for an answer.
        result.networkError =
            reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
        result.errorText = reply->errorString();
        // Text that is not JSON, or whose top level is an array, gives an empty object. The later
        // checks then see missing members instead of a parse error.
        result.body = QJsonDocument::fromJson(reply->readAll()).object();
        return result;
    }

    bool transportOk() const { return !networkError && httpStatus >= 200 && httpStatus <= 299; }
    // A missing, text or fractional code counts as 0.
    bool lenientCode() const { return intOr(body.value(QStringLiteral("code")), 0) == 0; }
    // Only the JSON number 0 counts.
    bool strictCode() const { return intOr(body.value(QStringLiteral("code")), -1) == 0; }
    // An absent or non-object "data" comes back empty, so lookups in it give undefined values and
    // fail the callers' type checks.
    QJsonObject data() const { return body.value(QStringLiteral("data")).toObject(); }

    // Prefers the server's own message, and falls back when it is missing, empty or not a string.
    // The network error text goes in only where the fallback has a "%1"; calling arg() on a text
    // without a marker would make Qt log a warning.
    QString failureText(const QString &fallback) const
    {
        const QJsonValue message = body.value(QStringLiteral("message"));
        if (message.isString() && !message.toString().isEmpty())
            return message.toString();
        return fallback.contains(QLatin1String("%1")) ? fallback.arg(errorText) : fallback;
    }
};

// "available" as the board list sends it: a true boolean, a non-zero number
// or a text other than "", "0" and "false".
bool boardAvailable(const QVariant &value)
{
    // Text is compared in lower case, so "False" and "FALSE" also mean unavailable. It is not
    // trimmed: " 0" counts as available.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().toLower();
        return !text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("false");
    }
    // A missing or null "available" converts to false, so a board has to declare itself open.
    return value.toBool();
}

} // namespace

// Each finished handler asks this before it touches any state. The handlers pass the user id
// captured when the request was sent, so an answer that arrives after a logout or a switch to
// another account is dropped.
bool LauncherController::isFeedbackReplyForCurrentUser(const QString &userId) const
{
    return isOnlineSession() && m_userId == userId;
}

// Loads the list in one request and replaces items, unread count and latest unread reply together.
// Posting a thread and marking a reply read both end here on success, so the list shown comes from
// the server and is not patched locally.
void LauncherController::refreshFeedback()
{
    // Without a session the old list is cleared as well, so one player's threads do not stay
    // visible after the session ends.
    if (!isOnlineSession()) {
        m_feedbackBusy = false;
        m_feedbackStatus = m_offlineMode ? QStringLiteral("离线模式下无法读取反馈回复")
                                         : QStringLiteral("请先登录后查看反馈");
        m_feedbackItems.clear();
        m_feedbackUnreadCount = 0;
        m_feedbackLatestUnread.clear();
        emit feedbackChanged();
        return;
    }
    // A second call during a load is dropped, not queued; the running request's answer serves
    // both.
    if (m_feedbackBusy)
        return;
    m_feedbackBusy = true;
    m_feedbackStatus = QStringLiteral("正在读取论坛反馈与回复…");
    emit feedbackChanged();

    const QString name = displayName();
    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
        {QStringLiteral("launcherDisplayName"), name},
        {QStringLiteral("launcherNickname"), name},
        {QStringLiteral("limit"), 50},
    };
    // Copied because m_userId may have changed by the time the reply finishes.
    const QString userId = m_userId;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/feedback/messages"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId] {
        // The busy flag is left alone here: by now it may belong to a load started by the next
        // session.
        if (!isFeedbackReplyForCurrentUser(userId)) {
            reply->deleteLater();
            return;
        }
        const FeedbackReply result = FeedbackReply::read(reply);
        reply->deleteLater();
        m_feedbackBusy = false;
        const QJsonValue dataValue = result.body.value(QStringLiteral("data"));
        // "data" must be an object even though a missing code is tolerated. Otherwise a 2xx page
        // without JSON would read as code 0 and empty the list. On failure the items already
        // loaded stay on show and only the status changes.
        if (!result.transportOk() || !result.lenientCode() || !dataValue.isObject()) {
            m_feedbackStatus = result.failureText(QStringLiteral("反馈消息暂时无法加载：%1"));
            emit feedbackChanged();
            return;
        }
        const QJsonObject data = dataValue.toObject();
        m_feedbackItems = data.value(QStringLiteral("items")).toArray().toVariantList();
        // A negative count is raised to 0, so -3 reads as nothing unread and never reaches the
        // status text.
        m_feedbackUnreadCount = qMax(0, intOr(data.value(QStringLiteral("unreadCount")), 0));
        m_feedbackLatestUnread = data.value(QStringLiteral("latestUnreadReply")).toObject().toVariantMap();
        if (m_feedbackItems.isEmpty())
            m_feedbackStatus = QStringLiteral("还没有提交过反馈");
        else if (m_feedbackUnreadCount == 0)
            m_feedbackStatus = QStringLiteral("反馈与回复已是最新");
        else
            m_feedbackStatus = QStringLiteral("有 %1 条未读论坛回复").arg(m_feedbackUnreadCount);
        // A number or text holding a number; 0 when it is none. A fraction
        // is no id (cut off it would name another reply).
        const int latestId = int(readJsonInteger(QJsonValue::fromVariant(m_feedbackLatestUnread.value(QStringLiteral("id"))),
                                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                 JsonNumber::Whole | JsonNumber::NumberText)
                                     .valueOr(0));
        emit feedbackChanged();
        // Announces a reply once per id. If 41 is the latest unread on two loads in a row, only
        // the first emits the signal; when 42 arrives it is announced again. An id of 0 or below
        // means there is no usable reply. The id is stored before the signal, so a refresh started
        // by a listener does not announce it twice.
        if (latestId > 0 && latestId != m_lastAnnouncedFeedbackReplyId) {
            m_lastAnnouncedFeedbackReplyId = latestId;
            emit feedbackReplyAvailable();
        }
    });
}

// Fetches the boards that submitFeedback() checks against. The previous configuration is thrown
// away first, so nothing can be posted to a board list that is being reloaded or that failed to
// load.
void LauncherController::refreshFeedbackConfig()
{
    if (m_feedbackConfigBusy)
        return;
    m_feedbackConfigReady = false;
    m_feedbackConfig.clear();
    if (!isOnlineSession()) {
        m_feedbackStatus = QStringLiteral("请联网登录后再提交反馈");
        emit feedbackChanged();
        return;
    }
    m_feedbackConfigBusy = true;
    m_feedbackStatus = QStringLiteral("正在读取论坛板块配置…");
    emit feedbackChanged();
    // Numbers this request. resetFeedbackState() raises the counter too: a request sent as 5 finds
    // 6 after a reset and is ignored, even if the same player has signed in again, which the user
    // id check alone would not notice.
    const qint64 generation = ++m_feedbackConfigGeneration;

    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
    };
    const QString userId = m_userId;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("feedback/config"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId, generation] {
        // The busy flag is not cleared for an outdated reply, because the reset already did so and
        // a newer request may have set it since.
        if (generation != m_feedbackConfigGeneration)
            return reply->deleteLater();
        if (!isFeedbackReplyForCurrentUser(userId)) {
            // Nothing of an ended session counts, but its flag must not hold
            // back the next session's configuration.
            m_feedbackConfigBusy = false;
            return reply->deleteLater();
        }
        const FeedbackReply result = FeedbackReply::read(reply);
        reply->deleteLater();
        m_feedbackConfigBusy = false;
        const QJsonObject data = result.data();
        // Stricter than the list load: a missing code is refused, and "boards" must be an array. A
        // reply without "data" fails here too, since data() is then empty.
        if (result.transportOk() && result.strictCode() && data.value(QStringLiteral("boards")).isArray()) {
            m_feedbackConfig = data.toVariantMap();
            // Only the JSON value true opens posting; 1 or "true" leaves it closed. The boards are
            // stored either way, so submitFeedback() has to test this flag as well as the board.
            m_feedbackConfigReady = data.value(QStringLiteral("enabled")) == QJsonValue(true);
            m_feedbackStatus = m_feedbackConfigReady ? QStringLiteral("请选择板块并填写反馈")
                                                     : QStringLiteral("论坛反馈提交已关闭");
        } else {
            // This fallback has no "%1", so failureText() returns it without the network error
            // text.
            m_feedbackStatus = result.failureText(QStringLiteral("论坛配置暂时无法加载，请刷新或联系管理员更新插件"));
        }
        emit feedbackChanged();
    });
}

// Checks session, running work, board and text in that order, and sends nothing until all of them
// pass. Title and content go out trimmed, while the board key is sent exactly as given.
void LauncherController::submitFeedback(const QString &title, const QString &content, const QString &board)
{
    if (!isOnlineSession()) {
        m_feedbackStatus = QStringLiteral("请联网登录后再提交反馈");
        emit feedbackChanged();
        return;
    }
    // Ignored without a message, which keeps a double click from posting the same thread twice.
    if (feedbackBusy() || m_feedbackConfigBusy)
        return;
    // The board must be listed under exactly this key and be available. An unavailable entry does
    // not end the search, so a later entry with the same key can still open it. With no
    // configuration the list is empty and the board stays closed.
    bool open = false;
    const QVariantList boards = m_feedbackConfig.value(QStringLiteral("boards")).toList();
    for (const QVariant &entry : boards) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("key")).toString() == board
            && boardAvailable(map.value(QStringLiteral("available")))) {
            open = true;
            break;
        }
    }
    if (!m_feedbackConfigReady || !open) {
        m_feedbackStatus = QStringLiteral("当前论坛板块无法提交，请刷新配置");
        emit feedbackChanged();
        return;
    }
    const QString trimmedTitle = title.trimmed();
    const QString trimmedContent = content.trimmed();
    // Tested after trimming, so a title made only of spaces is refused like an empty one.
    if (trimmedTitle.isEmpty() || trimmedContent.isEmpty()) {
        m_feedbackStatus = QStringLiteral("请填写反馈标题和内容");
        emit feedbackChanged();
        return;
    }
    m_feedbackPosting = true;
    m_feedbackStatus = QStringLiteral("正在提交反馈…");
    emit feedbackChanged();

    const QString name = displayName();
    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
        {QStringLiteral("launcherDisplayName"), name},
        {QStringLiteral("launcherNickname"), name},
        {QStringLiteral("title"), trimmedTitle},
        {QStringLiteral("content"), trimmedContent},
        {QStringLiteral("board"), board},
    };
    const QString userId = m_userId;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("feedback"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId] {
        // The posting flag stays as it is for an ended session; resetFeedbackState() is what
        // clears it.
        if (!isFeedbackReplyForCurrentUser(userId))
            return reply->deleteLater();
        const FeedbackReply result = FeedbackReply::read(reply);
        reply->deleteLater();
        m_feedbackPosting = false;
        const QJsonValue topic = result.data().value(QStringLiteral("topicId"));
        // Success needs proof that a thread exists: a code that is the number 0 and a whole topic
        // id above 0. A reply with code 0 but no topicId is reported as a failure, so the player
        // is not told that a lost post went through.
        if (result.transportOk() && result.strictCode() && intOr(topic, 0) > 0) {
            m_feedbackStatus = result.body.value(QStringLiteral("message")).toString();
            emit feedbackChanged();
            emit feedbackSubmitted();
            refreshFeedback();
            return;
        }
        m_feedbackStatus = result.failureText(QStringLiteral("反馈提交失败：%1"));
        emit feedbackChanged();
    });
}

// Tells the server that one reply was read, then reloads the list. Nothing is sent without a
// session, for an id of 0 or below, or while other feedback work is running, and the status text
// does not change in those cases.
void LauncherController::markFeedbackReplyRead(int replyId)
{
    if (!isOnlineSession() || replyId <= 0 || feedbackBusy())
        return;
    m_feedbackMarking = true;
    m_feedbackStatus = QStringLiteral("正在同步已读状态…");
    emit feedbackChanged();
    const QJsonObject body{
        {QStringLiteral("launcherUserId"), m_userId},
        {QStringLiteral("launcherUsername"), m_username},
        {QStringLiteral("replyId"), replyId},
    };
    const QString userId = m_userId;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("launcher/feedback/read"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId] {
        if (!isFeedbackReplyForCurrentUser(userId))
            return reply->deleteLater();
        const FeedbackReply result = FeedbackReply::read(reply);
        reply->deleteLater();
        m_feedbackMarking = false;
        // No "data" is needed here, and a missing code counts as 0, so a 2xx answer with an empty
        // body also passes as done.
        if (result.transportOk() && result.lenientCode()) {
            m_feedbackStatus = QStringLiteral("已标记为已读");
            emit feedbackChanged();
            // The unread count is not lowered locally; this reload brings the new one.
            refreshFeedback();
            return;
        }
        m_feedbackStatus = result.failureText(QStringLiteral("同步已读状态失败：%1"));
        emit feedbackChanged();
    });
}

// Clears what the list load filled in. Posting and marking flags, the board configuration and the
// last announced id are kept, and no signal is emitted, so the caller has to emit
// feedbackChanged() itself.
void LauncherController::clearFeedbackOnlineState()
{
    m_feedbackBusy = false;
    m_feedbackStatus.clear();
    m_feedbackItems.clear();
    m_feedbackUnreadCount = 0;
    m_feedbackLatestUnread.clear();
}

// Returns all feedback state to its starting point, except the generation, which moves on.
// Requests still running are not aborted; their handlers find out through the user id or the
// generation that they no longer count.
void LauncherController::resetFeedbackState()
{
    clearFeedbackOnlineState();
    m_feedbackPosting = false;
    m_feedbackMarking = false;
    // Forgotten so that the next session announces its latest unread reply even if the id is the
    // same as before.
    m_lastAnnouncedFeedbackReplyId = 0;
    // Must go up, not back to 0: a reused number would let an old configuration reply pass for a
    // current one.
    ++m_feedbackConfigGeneration;
    m_feedbackConfigBusy = false;
    m_feedbackConfigReady = false;
    m_feedbackConfig.clear();
    emit feedbackChanged();
}
