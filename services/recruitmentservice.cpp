// The staff market, applications, contracts and certificate exams: one
// request path with its reply check, abort timer and stale-session rule, the
// operations on top of it, and the display helpers of the career pages.
#include "services/recruitmentservice.h"

#include "json/decimalamount.h"
#include "json/decimaltext.h"
#include "json/jsoninteger.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

const QString kSignInText = QStringLiteral("请联网登录后使用人员招聘与证书考试");
// Put before each request path, so "catalog" goes out as "launcher/recruitment/catalog".
const QString kFamily = QStringLiteral("launcher/recruitment/");
// The page size asked for in both market lists, and the one assumed when a reply gives no usable
// "perPage".
constexpr int kPerPage = 40;

// A JSON number with a whole value that fits 32 bits; else the default.
int wholeOr(const QJsonValue &value, int fallback)
{
    return jsonIntOr(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback);
}

const QHash<QString, QString> &statusTable()
{
    // Built on the first call and kept until the program ends, so handing out a reference is fine.
    static const QHash<QString, QString> table{
        {QStringLiteral("active"), QStringLiteral("在职")},
        {QStringLiteral("ended"), QStringLiteral("合同期满")},
        {QStringLiteral("terminated"), QStringLiteral("已解除")},
        {QStringLiteral("resigned"), QStringLiteral("已离职")},
        {QStringLiteral("deceased"), QStringLiteral("因工死亡")},
        {QStringLiteral("pending"), QStringLiteral("待处理")},
        {QStringLiteral("hired"), QStringLiteral("已入职")},
        {QStringLiteral("rejected"), QStringLiteral("未通过")},
        {QStringLiteral("withdrawn"), QStringLiteral("已撤回")},
        {QStringLiteral("expired"), QStringLiteral("已失效")},
        {QStringLiteral("accepted"), QStringLiteral("已同意")},
        {QStringLiteral("open"), QStringLiteral("招聘中")},
        {QStringLiteral("filled"), QStringLiteral("已招满")},
        {QStringLiteral("closed"), QStringLiteral("已关闭")},
    };
    return table;
}

} // namespace

RecruitmentService::RecruitmentService(QObject *parent)
    : QObject(parent)
{
    // Single shot matters: handInExamIfDue reads an inactive timer as "time has run out", and a
    // repeating timer would stay active.
    m_examTimer.setSingleShot(true);
    connect(&m_examTimer, &QTimer::timeout, this, &RecruitmentService::handInExamIfDue);
}

// --- Session and request path --------------------------------------------------

void RecruitmentService::setSession(const QString &userId, const QString &sessionToken, bool online)
{
    // m_online holds this combined state, not the bare flag: being online without a user id or
    // token still counts as signed out.
    const bool usable = online && !userId.isEmpty() && !sessionToken.isEmpty();
    // Setting the same session again must change nothing, or it would wipe the loaded lists and a
    // running exam.
    if (userId == m_userId && sessionToken == m_sessionToken && usable == m_online)
        return;
    // Replies of the old session carry the old generation and are dropped.
    ++m_generation;
    m_userId = userId;
    m_sessionToken = sessionToken;
    m_online = usable;
    m_catalog.clear();
    m_my.clear();
    m_postings.clear();
    m_resumes.clear();
    m_examPaper.clear();
    m_examResult.clear();
    // Stops the exam timer too, so a deadline of the old session cannot fire in the new one.
    forgetExamAttempt();
    m_ledger.clear();
    // Dropped replies return from handleReply before they lower this counter, so it has to be
    // zeroed here; otherwise m_busy would stay on in the new session.
    m_pendingRequests = 0;
    m_busy = false;
    // An action of the old session no longer holds this one back, even
    // while its dropped reply waits to be deleted.
    m_actionReply.clear();
    m_postingsPage = 1;
    m_resumesPage = 1;
    m_postingsTotal = 0;
    m_resumesTotal = 0;
    m_status = usable ? QString() : kSignInText;
    emit changed();
}

// Sends one request and returns its reply, or null when nothing was sent. In that case onData
// never runs, and the reason shows only in the status, without a notice. It does not test busy()
// itself, so loads may overlap; startAction adds that test for actions.
QNetworkReply *RecruitmentService::sendRequest(const QString &path, const QJsonObject &body, DataHandler onData,
                                               const QString &successText, bool refreshAfter)
{
    if (!m_online || !m_requester) {
        m_status = kSignInText;
        emit changed();
        return nullptr;
    }
    // Taken at sending time and carried to handleReply, which compares it with the generation
    // current when the reply ends.
    const quint64 generation = m_generation;
    QNetworkReply *reply = m_requester(kFamily + path, body);
    if (!reply) {
        m_status = QStringLiteral("请求失败，请重试");
        emit changed();
        return nullptr;
    }
    ++m_pendingRequests;
    m_busy = true;
    emit changed();

    // The timer belongs to the reply and dies with it.
    auto *abortTimer = new QTimer(reply);
    abortTimer->setSingleShot(true);
    // abort() makes the reply emit finished, so a timed-out request also ends in handleReply,
    // where the counter is lowered and the error shown.
    connect(abortTimer, &QTimer::timeout, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
    abortTimer->start(kRequestAbortMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, onData = std::move(onData), successText,
                                                    refreshAfter] {
        handleReply(reply, generation, onData, successText, refreshAfter);
    });
    return reply;
}

// Settles a finished reply in a fixed order: release the reply and the action, drop it if its
// session is over, lower the counter, then hand the data on or report the error. The scope guard
// runs at each return after the session check, once the data handler and any refresh are done.
void RecruitmentService::handleReply(QNetworkReply *reply, quint64 generation, const DataHandler &onData,
                                     const QString &successText, bool refreshAfter)
{
    // Without a status line this is 0, as for a refused connection. A 404 keeps its status and is
    // no network error, so a message in its body can still be shown. A connection lost after
    // status 200 does count as one, since its error code lies below ContentAccessDenied.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an HTTP error status as a reply error; only a failure
    // without any status counts as a network error here.
    const bool networkError = reply->error() != QNetworkReply::NoError
        && (httpStatus == 0 || reply->error() < QNetworkReply::ContentAccessDenied);
    const QString errorText = reply->errorString();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    // Compared and cleared before any signal goes out, so a listener that reacts to changed()
    // finds the action already ended.
    const bool actionEnded = reply == m_actionReply;
    if (actionEnded)
        m_actionReply.clear();
    if (generation != m_generation) {
        if (actionEnded)
            emit changed();
        return;
    }
    m_pendingRequests = qMax(0, m_pendingRequests - 1);
    // With two requests open, the first reply leaves the counter at 1 and the service busy; only
    // the second turns it off.
    m_busy = m_pendingRequests > 0;
    // An exam whose time ran out while requests were open goes in now.
    const auto handInAfter = qScopeGuard([this] { handInExamIfDue(); });

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject envelope = document.object();
    const QJsonValue code = envelope.value(QStringLiteral("code"));
    // Acceptance needs both layers: an HTTP status from 200 to 299 and a JSON object whose "code"
    // is the whole number 0. A missing code, or one such as 5, falls back to -1 and is refused.
    const bool accepted = !networkError && parseError.error == QJsonParseError::NoError && document.isObject()
        && jsonIntOr(code, 0, 0, -1) == 0 && httpStatus >= 200 && httpStatus <= 299;

    if (accepted) {
        const QJsonValue data = envelope.value(QStringLiteral("data"));
        // An accepted envelope without a "data" object is reported as an error: the handler does
        // not run, and neither success text nor refresh follows.
        if (!data.isObject()) {
            m_status = QStringLiteral("服务器响应缺少数据，请重试");
            emit changed();
            emit notice(m_status, true);
            return;
        }
        // Runs before the status is set and changed() is emitted, so views read the new data on
        // that signal.
        if (onData)
            onData(data.toObject());
        // Loads pass an empty text: no notice appears, and a status set by their handler stays.
        if (!successText.isEmpty()) {
            m_status = successText;
            emit notice(successText, false);
        }
        emit changed();
        // If refresh() sends its requests, m_busy is on again when the guard runs, and a due exam
        // waits for those replies.
        if (refreshAfter)
            refresh();
        return;
    }

    // The server's own message comes first. The local texts step in only when it is missing, empty
    // or not a string.
    const QJsonValue messageValue = envelope.value(QStringLiteral("message"));
    QString message = messageValue.isString() ? messageValue.toString() : QString();
    if (message.isEmpty()) {
        if (httpStatus == 404)
            message = QStringLiteral("后端需升级以支持人员招聘");
        else if (networkError)
            message = errorText;
        else
            message = QStringLiteral("服务器响应无效");
    }
    m_status = message;
    emit changed();
    emit notice(message, true);
}

// The path for actions whose reply data is not needed: success shows the text, then reloads the
// catalog and the player's own records.
void RecruitmentService::sendAction(const QString &path, const QJsonObject &body, const QString &successText)
{
    startAction(path, body, {}, successText, true);
}

// Lets one action through at a time. A call made while busy() holds is dropped, not queued, and
// leaves the status alone. The reply is kept so that handleReply can tell when this action ends.
void RecruitmentService::startAction(const QString &path, const QJsonObject &body, DataHandler onData,
                                     const QString &successText, bool refreshAfter)
{
    if (busy())
        return;
    m_actionReply = sendRequest(path, body, std::move(onData), successText, refreshAfter);
}

void RecruitmentService::refresh()
{
    // Tested once for the pair: the second request goes out while the first is still open.
    if (busy())
        return;
    sendRequest(QStringLiteral("catalog"), {}, [this](const QJsonObject &data) { m_catalog = data.toVariantMap(); },
                QString(), false);
    sendRequest(QStringLiteral("my"), {},
                [this](const QJsonObject &data) {
                    m_my = data.toVariantMap();
                    m_status = QStringLiteral("已更新 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
                },
                QString(), false);
}

// --- Market, applications and contracts ----------------------------------------

void RecruitmentService::loadPostings(const QString &stationType, const QString &dutyCategory, int page)
{
    // Only the latest call may fill the list. If page 1 and then page 2 are asked for, the counter
    // moves on by one, and a late reply for page 1 still lowers the pending count but leaves the
    // list alone.
    const quint64 generation = ++m_postingsGeneration;
    const QJsonObject body{
        {QStringLiteral("stationType"), stationType},
        {QStringLiteral("dutyCategory"), dutyCategory},
        {QStringLiteral("perPage"), kPerPage},
        {QStringLiteral("page"), qMax(1, page)},
    };
    sendRequest(QStringLiteral("market/postings"), body,
                [this, generation](const QJsonObject &data) {
                    if (generation != m_postingsGeneration)
                        return;
                    // A reply without an "items" array empties the list.
                    m_postings = data.value(QStringLiteral("items")).toArray().toVariantList();
                    // The page shown is the one the server reports, not the one asked for. Page
                    // and page size are kept at 1 or more and the total at 0 or more, whatever the
                    // reply holds.
                    m_postingsPage = qMax(1, wholeOr(data.value(QStringLiteral("page")), 1));
                    m_postingsTotal = qMax(0, wholeOr(data.value(QStringLiteral("total")), 0));
                    m_postingsPerPage = qMax(1, wholeOr(data.value(QStringLiteral("perPage")), kPerPage));
                },
                QString(), false);
}

void RecruitmentService::loadResumes(int page)
{
    // A counter of its own, so loading postings does not make a résumé reply stale.
    const quint64 generation = ++m_resumesGeneration;
    const QJsonObject body{
        {QStringLiteral("perPage"), kPerPage},
        {QStringLiteral("page"), qMax(1, page)},
    };
    sendRequest(QStringLiteral("market/resumes"), body,
                [this, generation](const QJsonObject &data) {
                    if (generation != m_resumesGeneration)
                        return;
                    m_resumes = data.value(QStringLiteral("items")).toArray().toVariantList();
                    m_resumesPage = qMax(1, wholeOr(data.value(QStringLiteral("page")), 1));
                    m_resumesTotal = qMax(0, wholeOr(data.value(QStringLiteral("total")), 0));
                    m_resumesPerPage = qMax(1, wholeOr(data.value(QStringLiteral("perPage")), kPerPage));
                },
                QString(), false);
}

void RecruitmentService::loadLedger(const QString &contractNo)
{
    const quint64 generation = ++m_ledgerGeneration;
    // Emptied before the request, so entries of the previous contract are not shown for the new
    // one while it loads or if it fails.
    m_ledger.clear();
    emit changed();
    sendRequest(QStringLiteral("contracts/ledger"), {{QStringLiteral("contractNo"), contractNo}},
                [this, generation](const QJsonObject &data) {
                    if (generation != m_ledgerGeneration)
                        return;
                    m_ledger = data.value(QStringLiteral("items")).toArray().toVariantList();
                    m_status = m_ledger.isEmpty() ? QStringLiteral("暂无薪资流水") : QStringLiteral("已读取薪资流水");
                },
                QString(), false);
}

void RecruitmentService::apply(const QString &postingKey)
{
    sendAction(QStringLiteral("applications/apply"), {{QStringLiteral("postingKey"), postingKey}},
               QStringLiteral("应聘已提交，等待单位审核"));
}

void RecruitmentService::decide(const QString &applicationKey, bool accept)
{
    // The flag picks both the word sent to the server and the text shown on success.
    sendAction(QStringLiteral("applications/decide"),
               {{QStringLiteral("applicationKey"), applicationKey},
                {QStringLiteral("decision"), accept ? QStringLiteral("accept") : QStringLiteral("reject")}},
               accept ? QStringLiteral("已同意") : QStringLiteral("已拒绝"));
}

void RecruitmentService::withdraw(const QString &applicationKey)
{
    sendAction(QStringLiteral("applications/withdraw"), {{QStringLiteral("applicationKey"), applicationKey}},
               QStringLiteral("已撤回"));
}

void RecruitmentService::closePosting(const QString &postingKey)
{
    sendAction(QStringLiteral("postings/close"), {{QStringLiteral("postingKey"), postingKey}},
               QStringLiteral("招聘已关闭"));
}

void RecruitmentService::sendOffer(const QString &postingKey, const QString &resumeKey)
{
    sendAction(QStringLiteral("applications/offer"),
               {{QStringLiteral("postingKey"), postingKey}, {QStringLiteral("resumeKey"), resumeKey}},
               QStringLiteral("邀约已发送"));
}

void RecruitmentService::terminate(const QString &contractNo, const QString &reason)
{
    sendAction(QStringLiteral("contracts/terminate"),
               {{QStringLiteral("contractNo"), contractNo}, {QStringLiteral("reason"), reason}},
               QStringLiteral("已解聘，工资与补偿结算结果请查看薪资流水；余额不足的部分记为欠款"));
}

void RecruitmentService::resign(const QString &contractNo)
{
    sendAction(QStringLiteral("contracts/resign"), {{QStringLiteral("contractNo"), contractNo}},
               QStringLiteral("已办理离职"));
}

void RecruitmentService::renew(const QString &contractNo, int months)
{
    sendAction(QStringLiteral("contracts/renew"),
               {{QStringLiteral("contractNo"), contractNo}, {QStringLiteral("months"), months}},
               QStringLiteral("续签邀请已发送，等待员工同意"));
}

void RecruitmentService::saveResume(const QVariantMap &resume)
{
    // The map is the whole request body, so its keys are the field names the server receives.
    sendAction(QStringLiteral("resume"), QJsonObject::fromVariantMap(resume), QStringLiteral("简历已保存"));
}

// --- Certificate exams -----------------------------------------------------------

void RecruitmentService::startExam(const QString &certificateId)
{
    // startAction tests this as well, but only after the result below would have been cleared; a
    // dropped call must leave the shown result in place.
    if (busy())
        return;
    m_examResult.clear();
    startAction(QStringLiteral("exams/start"),
                {{QStringLiteral("certificateId"), certificateId}, {QStringLiteral("surface"), QStringLiteral("launcher")}},
                [this](const QJsonObject &data) {
                    // Stored first, because followExamPaper reads the attempt key and the
                    // remaining time from it.
                    m_examPaper = data.toVariantMap();
                    followExamPaper();
                },
                QString(), false);
}

void RecruitmentService::submitExam(const QVariantMap &answers)
{
    // A result on hand means the attempt is already settled. The player's own hand-in and the
    // automatic one both pass through here.
    if (busy() || !m_examResult.isEmpty())
        return;
    const QString attemptKey = m_examPaper.value(QStringLiteral("attemptKey")).toString();
    if (attemptKey.isEmpty())
        return;
    startAction(QStringLiteral("exams/submit"),
                {{QStringLiteral("attemptKey"), attemptKey},
                 {QStringLiteral("answers"), QJsonObject::fromVariantMap(answers)}},
                [this](const QJsonObject &data) {
                    // Once the result carries an attempt key, examUnderWay() turns false and
                    // followExamPaper stops the countdown.
                    m_examResult = data.toVariantMap();
                    followExamPaper();
                },
                QString(), true);
}

void RecruitmentService::clearExam()
{
    // A paper or result still on its way would otherwise arrive after the clearing and fill the
    // page again.
    if (busy())
        return;
    m_examPaper.clear();
    m_examResult.clear();
    forgetExamAttempt();
    emit changed();
}

// True from the arrival of a paper with an attempt key until a result with one is stored. The two
// keys are not compared with each other.
bool RecruitmentService::examUnderWay() const
{
    return !m_examPaper.value(QStringLiteral("attemptKey")).toString().isEmpty()
        && m_examResult.value(QStringLiteral("attemptKey")).toString().isEmpty();
}

void RecruitmentService::setExamAnswers(const QVariantMap &answers)
{
    // These answers are what handInExamIfDue sends when time runs out. Outside an attempt they are
    // ignored, and an unchanged map sends no signal.
    if (!examUnderWay() || answers == m_examAnswers)
        return;
    m_examAnswers = answers;
    emit changed();
}

// Brings the countdown in line with the stored paper and result; the replies of startExam and
// submitExam call it after storing their data.
void RecruitmentService::followExamPaper()
{
    if (!examUnderWay()) {
        // Handed in (the result stays on screen) or gone: nothing is due.
        forgetExamAttempt();
        return;
    }
    const QString attempt = m_examPaper.value(QStringLiteral("attemptKey")).toString();
    // The same attempt arriving again keeps its answers and its first deadline.
    if (attempt == m_examAttempt)
        return;
    // The time the server gives the attempt runs from the paper's arrival to
    // a fixed moment; nothing on the player's side moves it later. A week at
    // most keeps the timer's interval in range.
    double seconds = m_examPaper.value(QStringLiteral("remainingSeconds")).toDouble();
    // A missing or non-numeric value already reads as 0; negative and non-finite ones join it
    // here, before the conversion to an integer.
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    // Rounded up to whole seconds: 90.2 becomes 91 and then 91000 ms. The cap of 604800 seconds
    // gives 604800000 ms, which fits a 32-bit interval.
    const qint64 leftMs = qint64(std::ceil(qMin(seconds, 7.0 * 24 * 3600))) * 1000;
    m_examAttempt = attempt;
    m_examAnswers.clear();
    m_examAutoSubmitted = false;
    // Also marks that an attempt is being followed, since 0 stands for none. With no time left the
    // deadline is now, while the timer still waits its one second.
    m_examDeadlineMs = QDateTime::currentMSecsSinceEpoch() + leftMs;
    // Looked at no sooner than a second after the paper came, as a countdown
    // that ticks each second would.
    m_examTimer.start(std::chrono::milliseconds(qMax<qint64>(1000, leftMs)));
}

// Drops the countdown and the collected answers only. The paper and result stay, so a finished
// exam can remain on screen; callers that want them gone clear them themselves.
void RecruitmentService::forgetExamAttempt()
{
    m_examTimer.stop();
    m_examAttempt.clear();
    m_examAnswers.clear();
    m_examDeadlineMs = 0;
    m_examAutoSubmitted = false;
}

// Called when the timer fires and after each reply of the current session, so it must do nothing
// unless every condition holds. The attempt key must match the followed one, so a different paper
// is not handed in on an old deadline.
void RecruitmentService::handInExamIfDue()
{
    // Due once the timer of the attempt under way has run out.
    if (m_examTimer.isActive() || m_examDeadlineMs == 0 || m_examAutoSubmitted || !examUnderWay()
        || m_examPaper.value(QStringLiteral("attemptKey")).toString() != m_examAttempt)
        return;
    // A request still open keeps it waiting; the reply that closes the last
    // one calls again.
    if (m_busy)
        return;
    // Set before sending, because a failed hand-in ends in handleReply, which calls here again;
    // without the mark it would be sent over and over. One automatic try is made per attempt.
    m_examAutoSubmitted = true;
    submitExam(m_examAnswers);
}

// --- Display texts ---------------------------------------------------------------

QString RecruitmentService::statusText(const QString &status) const
{
    // A status missing from the table is shown as it came.
    return statusTable().value(status, status);
}

QString RecruitmentService::nameOf(const QString &listKey, const QString &id) const
{
    // The first entry with the id wins. Ids are compared as text, so a numeric 5 matches "5".
    // Before the catalog has loaded the list is empty and the id itself is returned.
    const QVariantList entries = m_catalog.value(listKey).toList();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("id")).toString() == id)
            return map.value(QStringLiteral("name")).toString();
    }
    return id;
}

QString RecruitmentService::money(const QVariant &value) const
{
    // A number or numeric text, 0 when it is neither; shown whole when it is
    // whole and otherwise with two decimals rounded on its digits (2.999
    // gives 3.00), grouped by thousands.
    QString text = decimalTextOfJson(QJsonValue::fromVariant(value), true);
    if (text.isEmpty())
        return QStringLiteral("0");
    // 1234.5 takes the first branch and becomes 1234.50; 1234 has no fraction and stays whole.
    text = decimalTextHasFraction(text) ? roundDecimalText(text, 2) : truncateDecimalText(text, 0);
    // The sign is taken off so that grouping sees digits only, then put back: -1234 is grouped as
    // 1234.
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString grouped = groupDecimalAmount(negative ? text.mid(1) : text);
    return negative ? QLatin1Char('-') + grouped : grouped;
}

QString RecruitmentService::localTime(const QString &isoUtc) const
{
    // The trailing "Z" or offset in the text sets the zone: 2024-01-01T00:00:00Z shows as
    // 2024-01-01 08:00 on a machine eight hours ahead of UTC.
    const QDateTime moment = QDateTime::fromString(isoUtc.trimmed(), Qt::ISODateWithMs);
    if (isoUtc.trimmed().isEmpty() || !moment.isValid())
        return QStringLiteral("—");
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
