// Knowledge quiz: the bootstrap that loads the page's data, the profile, the
// papers with their server-side scoring, the review of wrong answers, the
// history, the leaderboard and the reset at sign-out.
#include "controller/launchercontroller.h"

#include "controller/featurereply.h"
#include "controller/playercentrejson.h"
#include "json/decimaltext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

using PlayerCentreJson::decimalTextValue;
using PlayerCentreJson::intOr;

namespace {

const QString kSignInText = QStringLiteral("请先登录启动器账号");
// Marks a server that pays quiz income: compared with "rewardTarget" of the profile at bootstrap
// and with "target" of the reward after scoring.
const QString kIncomeTarget = QStringLiteral("earned_grid_vouchers");
const QString kUpgradeText = QStringLiteral("后端需升级以支持知识挑战收益电网券");
// The three contexts are both keys of m_quizContexts and values of "context" in requests and
// papers, so their spelling must match the server's.
const QString kRandomContext = QStringLiteral("launcher_random");
const QString kLifeSafetyContext = QStringLiteral("life_safety_challenge");
const QString kPracticeContext = QStringLiteral("practice");

// Switches assumed for contexts the server does not mention: the life-safety paper stays off until
// it is turned on, the other two are on. startQuiz repeats the same fallbacks for the two contexts
// it checks.
QVariantMap defaultQuizContexts()
{
    return {{kRandomContext, true}, {kLifeSafetyContext, false}, {kPracticeContext, true}};
}

QVariantList defaultQuestionCounts()
{
    return {5, 10, 20};
}

// Strict on type: the number 1 or the text "true" gives the fallback.
bool boolOr(const QJsonValue &value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace

// Returns true when the caller must stop. It also frees m_quizBusy, so a quiz whose session ended
// in the middle of a request does not stay busy.
bool LauncherController::refuseQuizWithoutSession()
{
    if (m_loggedIn)
        return false;
    m_quizBusy = false;
    m_quizError = kSignInText;
    m_quizStatus = kSignInText;
    emit quizChanged();
    return true;
}

// For a request that has ended in failure. Calls turned down before anything is sent use
// refuseQuiz instead, because the busy flag may then belong to another request.
void LauncherController::failQuiz(const QString &text)
{
    m_quizBusy = false;
    refuseQuiz(text);
}

void LauncherController::refuseQuiz(const QString &text)
{
    m_quizError = text;
    m_quizStatus = text;
    emit quizChanged();
}

bool LauncherController::isQuizReplyForCurrentUser(const QString &userId, const QString &sessionToken) const
{
    // The token only tells sessions apart; it is compared, never kept longer
    // than the request.
    return m_loggedIn && m_userId == userId && m_sessionToken == sessionToken;
}

// Claims pending income only while no game runs and no other claim is in flight, so one pending
// amount is not requested twice at once.
void LauncherController::claimQuizIncomeIfDue()
{
    if (m_quizIncomeSupported && !gameRunning() && decimalTextValue(m_earnedVoucherPending) > 0.0
        && !m_earnedVoucherClaimInFlight)
        claimEarnedVouchers({}, true, 0);
}

// --- Bootstrap and profile ---------------------------------------------------

void LauncherController::refreshQuiz()
{
    if (refuseQuizWithoutSession())
        return;
    if (quizBusy())
        return;
    // Each bootstrap takes a new number and only the newest one's reply is applied. resetQuizState
    // advances it as well, which makes a reply from before the reset outdated.
    const qint64 generation = ++m_quizGeneration;
    m_quizBusy = true;
    m_quizError.clear();
    m_quizStatus = QStringLiteral("正在同步题库、专业与成绩…");
    emit quizChanged();

    QNetworkReply *reply = postFeatureApi(QStringLiteral("quiz/bootstrap"), platformIdentityFields());
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation] { applyQuizBootstrapReply(reply, generation); });
}

void LauncherController::applyQuizBootstrapReply(QNetworkReply *reply, qint64 generation)
{
    const FeatureReply result = FeatureReply::read(reply);
    reply->deleteLater();
    // Nothing is cleared here, not even m_quizBusy: the flag may belong to a newer bootstrap or to
    // the next session.
    if (generation != m_quizGeneration)
        return;
    if (!result.passes()) {
        failQuiz(result.nonEmptyMessage(QStringLiteral("题库服务暂时不可用")));
        return;
    }

    const QJsonObject data = result.data();
    m_quizAvailable = boolOr(data.value(QStringLiteral("enabled")), false);
    m_quizProfile = data.value(QStringLiteral("profile")).toObject().toVariantMap();
    // Must be settled before the voucher data is applied, the status text chosen and
    // claimQuizIncomeIfDue called, since all three depend on it.
    m_quizIncomeSupported = m_quizProfile.value(QStringLiteral("rewardTarget")).toString() == kIncomeTarget;
    if (m_quizIncomeSupported)
        applyQuizVoucherReward(data);
    m_quizAssignment = data.value(QStringLiteral("assignment")).toObject().toVariantMap();
    m_quizScoringPolicy = data.value(QStringLiteral("scoringPolicy")).toObject().toVariantMap();
    m_quizContexts = data.value(QStringLiteral("contexts")).toObject().toVariantMap();
    m_quizDefaults = data.value(QStringLiteral("defaults")).toObject().toVariantMap();
    // Fills gaps only. A switch the server sent is kept, so life_safety_challenge stays true if it
    // came as true and becomes false only when it is absent.
    const QVariantMap defaults = defaultQuizContexts();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!m_quizContexts.contains(it.key()))
            m_quizContexts.insert(it.key(), it.value());
    }
    m_quizDomains = data.value(QStringLiteral("domains")).toArray().toVariantList();
    m_quizAllowDomainOverride = boolOr(data.value(QStringLiteral("allowDomainOverride")), false);
    m_quizQuestionCountOptions = data.value(QStringLiteral("questionCountOptions")).toArray().toVariantList();
    if (m_quizQuestionCountOptions.isEmpty())
        m_quizQuestionCountOptions = defaultQuestionCounts();
    // Held between one minute and two hours: 30 becomes 60, 10000 becomes 7200, and a missing
    // value gives 900. followQuizPaper falls back on it for papers without a limit of their own.
    m_quizAttemptDurationSeconds = qBound(60, intOr(data.value(QStringLiteral("attemptDurationSeconds")), 900), 7200);

    m_quizBusy = false;
    m_quizError.clear();
    if (!m_quizIncomeSupported)
        m_quizStatus = kUpgradeText;
    else
        m_quizStatus = m_quizAvailable ? QStringLiteral("题库已同步") : QStringLiteral("题库功能当前已由后台关闭");
    emit quizChanged();

    // The follow-up requests start after the bootstrap is finished and published, so their outcome
    // cannot be overwritten by the texts set above.
    claimQuizIncomeIfDue();
    refreshQuizLeaderboard(20);
    // An integer from a number or numeric text, the fraction cut off; 0 when
    // absent or unreadable.
    if (readJsonInteger(QJsonValue::fromVariant(m_quizProfile.value(QStringLiteral("totalAttempts"))),
                        std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                        JsonNumber::TruncateFraction | JsonNumber::NumberText)
            .valueOr(0)
        < 1) {
        // Published with the next quizChanged.
        m_quizHistory.clear();
        m_quizRewards.clear();
    } else {
        // With at least one attempt on the profile the list is fetched, and the old one stays
        // visible until the reply arrives.
        refreshQuizHistory();
    }
}

void LauncherController::saveQuizProfile(const QString &professionDomain, const QString &difficulty,
                                         bool errorQuizEnabled, bool randomQuizEnabled)
{
    if (refuseQuizWithoutSession())
        return;
    // Guarded by its own flag and not by quizBusy(), so preferences can be saved while another
    // quiz request is under way, but not twice at once.
    if (m_quizProfileSaving)
        return;
    QJsonObject body = platformIdentityFields();
    body.insert(QStringLiteral("professionDomain"), professionDomain);
    body.insert(QStringLiteral("difficulty"), difficulty);
    body.insert(QStringLiteral("errorQuizEnabled"), errorQuizEnabled);
    body.insert(QStringLiteral("randomQuizEnabled"), randomQuizEnabled);
    m_quizBusy = true;
    m_quizProfileSaving = true;
    m_quizError.clear();
    m_quizStatus = QStringLiteral("正在保存题库偏好…");
    emit quizChanged();

    const QString userId = m_userId;
    const QString token = m_sessionToken;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("quiz/profile"), body);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userId, token] { applyQuizProfileReply(reply, userId, token); });
}

void LauncherController::applyQuizProfileReply(QNetworkReply *reply, const QString &userId,
                                               const QString &sessionToken)
{
    const FeatureReply result = FeatureReply::read(reply);
    reply->deleteLater();
    if (!isQuizReplyForCurrentUser(userId, sessionToken))
        return;
    // Freed before the outcome is known, so that a failed save can be tried again.
    m_quizProfileSaving = false;
    if (!result.passes()) {
        failQuiz(result.nonEmptyMessage(QStringLiteral("题库偏好保存失败")));
        return;
    }
    const QJsonObject data = result.data();
    // The profile and assignment are replaced as a whole, so a reply without them leaves both
    // empty.
    m_quizProfile = data.value(QStringLiteral("profile")).toObject().toVariantMap();
    m_quizAssignment = data.value(QStringLiteral("assignment")).toObject().toVariantMap();
    // Unlike the profile, the override switch and the domains are optional in this reply; when
    // absent, the values from the bootstrap stay.
    if (data.contains(QStringLiteral("allowDomainOverride")))
        m_quizAllowDomainOverride = boolOr(data.value(QStringLiteral("allowDomainOverride")), false);
    if (data.contains(QStringLiteral("domains")))
        m_quizDomains = data.value(QStringLiteral("domains")).toArray().toVariantList();
    m_quizBusy = false;
    m_quizError.clear();
    m_quizStatus = QStringLiteral("题库偏好已保存");
    emit quizChanged();
}

// --- Papers and submission -----------------------------------------------------

void LauncherController::startQuiz(const QString &context, int count)
{
    if (refuseQuizWithoutSession())
        return;
    // Each paper is an attempt on the platform: one request at a time.
    if (m_quizPaperRequested)
        return;
    // From here on a refusal changes the texts only: a paper on screen, its result and a request
    // under way are left alone.
    if (!m_quizAvailable) {
        refuseQuiz(QStringLiteral("题库功能当前不可用"));
        return;
    }
    if (context == kLifeSafetyContext && !m_quizContexts.value(kLifeSafetyContext, false).toBool()) {
        refuseQuiz(QStringLiteral("专业保命题专项当前已由后台关闭"));
        return;
    }
    if (context == kPracticeContext && !m_quizContexts.value(kPracticeContext, true).toBool()) {
        refuseQuiz(QStringLiteral("练习模式当前已由后台关闭"));
        return;
    }

    QJsonObject body = platformIdentityFields();
    // An empty context asks for a random paper. An unknown one is not refused here but goes to the
    // server as it is.
    body.insert(QStringLiteral("context"), context.isEmpty() ? kRandomContext : context);
    // Between 1 and 50 questions: 0 is sent as 1 and 80 as 50.
    body.insert(QStringLiteral("count"), qBound(1, count, 50));
    // Taken from the stored profile and not from the caller; it is empty while no profile is
    // loaded.
    body.insert(QStringLiteral("difficulty"), m_quizProfile.value(QStringLiteral("difficulty")).toString());

    m_quizBusy = true;
    m_quizPaperRequested = true;
    m_quizError.clear();
    // The last result goes as soon as a new paper is requested, while the old paper itself stays
    // until the new one has arrived.
    m_quizLastResult.clear();
    m_quizReviewBusy = false;
    m_quizReviewError.clear();
    // Clearing the id also disowns a review still being loaded, because applyQuizReviewReply
    // compares it.
    m_quizReviewAttemptId.clear();
    m_quizReview.clear();
    if (context == kLifeSafetyContext)
        m_quizStatus = QStringLiteral("正在按玩家专业匹配已审核保命题…");
    else if (context == kPracticeContext)
        m_quizStatus = QStringLiteral("正在生成不记录成绩的练习题…");
    else
        m_quizStatus = QStringLiteral("正在按专业和难度组卷…");
    emit quizChanged();

    const QString userId = m_userId;
    const QString token = m_sessionToken;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("quiz/papers"), body);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, userId, token] { applyQuizPaperReply(reply, userId, token); });
}

void LauncherController::applyQuizPaperReply(QNetworkReply *reply, const QString &userId,
                                             const QString &sessionToken)
{
    const FeatureReply result = FeatureReply::read(reply);
    reply->deleteLater();
    if (!isQuizReplyForCurrentUser(userId, sessionToken))
        return;
    // Freed before the reply is judged; otherwise one failed request would block every later
    // startQuiz.
    m_quizPaperRequested = false;
    // A paper without an attempt could never be submitted.
    if (!result.passes({{QLatin1StringView("attemptId"), QJsonValue::String}})) {
        failQuiz(result.nonEmptyMessage(QStringLiteral("组卷失败")));
        return;
    }
    const QJsonObject data = result.data();
    m_quizPaper = data.toVariantMap();
    // A submission that waited belongs to the paper this one replaces.
    m_quizPendingSubmitAttemptId.clear();
    m_quizPendingSubmitAnswers.clear();
    // Reads the attempt and its time limit from m_quizPaper, so it has to come after the paper is
    // stored. The time limit begins here, or waits here if the countdown is not shown.
    followQuizPaper();
    // A paper without an assignment keeps the one known from the bootstrap or profile.
    const QJsonObject assignment = data.value(QStringLiteral("assignment")).toObject();
    if (!assignment.isEmpty())
        m_quizAssignment = assignment.toVariantMap();
    m_quizBusy = false;
    m_quizError.clear();
    // Taken from the paper and not from the request, so the text fits what was delivered.
    // "poolLimited" changes the wording only; the shorter paper is used like any other.
    const QString context = data.value(QStringLiteral("context")).toString();
    if (context == kLifeSafetyContext) {
        m_quizStatus = boolOr(data.value(QStringLiteral("poolLimited")), false)
            ? QStringLiteral("当前专业保命题数量不足，已按可用题目组卷")
            : QStringLiteral("专业保命题专项已生成，请完成后提交");
    } else if (context == kPracticeContext) {
        m_quizStatus = QStringLiteral("练习题已生成，答错后将显示正确答案");
    } else {
        m_quizStatus = QStringLiteral("试卷已生成，请完成后提交");
    }
    emit quizChanged();
}

void LauncherController::submitQuiz(const QVariantMap &answers)
{
    // The attempt is tested before the session and the busy state, so a repeated call for a paper
    // already sent returns without changing a text.
    const QString attemptId = m_quizPaper.value(QStringLiteral("attemptId")).toString();
    if (attemptId.isEmpty()) {
        refuseQuiz(QStringLiteral("当前没有可提交的试卷"));
        return;
    }
    // Handed in already, or on its way: a paper is handed in once.
    if (attemptId == m_quizLastSubmittedAttemptId || attemptId == m_quizSubmittingAttemptId)
        return;
    if (refuseQuizWithoutSession())
        return;
    if (quizBusy()) {
        // The countdown hands the paper in once; another request in flight
        // must not swallow that. It goes out as soon as the quiz is idle.
        m_quizPendingSubmitAttemptId = attemptId;
        // The latest call wins: a second one during the wait replaces the stored answers.
        m_quizPendingSubmitAnswers = answers;
        emit quizChanged();
        return;
    }
    // This submission takes the place of any that waited, which must not go out a second time
    // after it.
    m_quizPendingSubmitAttemptId.clear();
    m_quizPendingSubmitAnswers.clear();
    QJsonObject body = platformIdentityFields();
    body.insert(QStringLiteral("answers"), QJsonObject::fromVariantMap(answers));
    m_quizBusy = true;
    // From now on another call for the same attempt returns early, until the reply clears the
    // mark.
    m_quizSubmittingAttemptId = attemptId;
    m_quizError.clear();
    m_quizStatus = QStringLiteral("正在由服务器判分…");
    emit quizChanged();

    const QString userId = m_userId;
    const QString token = m_sessionToken;
    // The id is a path segment: percent-encode it so that it cannot leave it.
    const QString path = QStringLiteral("quiz/attempts/%1/submit")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(attemptId)));
    QNetworkReply *reply = postFeatureApi(path, body);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, attemptId, userId, token] { applyQuizSubmitReply(reply, attemptId, userId, token); });
}

// Sends the waiting submission once the quiz is idle. While it is busy the submission stays stored
// for a later call, so calling this too early or too often does no harm.
void LauncherController::runPendingQuizSubmit()
{
    if (m_quizPendingSubmitAttemptId.isEmpty() || quizBusy())
        return;
    // Both values are taken and emptied in one step before submitQuiz runs, so one wait leads to
    // one sending. submitQuiz stores them afresh if it has to wait again.
    const QString attemptId = std::exchange(m_quizPendingSubmitAttemptId, QString());
    const QVariantMap answers = std::exchange(m_quizPendingSubmitAnswers, QVariantMap());
    // The paper was replaced or cleared during the wait, so its answers are dropped; the signal
    // tells listeners that nothing waits any more.
    if (m_quizPaper.value(QStringLiteral("attemptId")).toString() != attemptId) {
        emit quizChanged();
        return;
    }
    submitQuiz(answers);
}

void LauncherController::applyQuizSubmitReply(QNetworkReply *reply, const QString &attemptId, const QString &userId,
                                              const QString &sessionToken)
{
    const FeatureReply result = FeatureReply::read(reply);
    reply->deleteLater();
    if (!isQuizReplyForCurrentUser(userId, sessionToken))
        return;
    // Cleared on failure too, which lets the player hand the same paper in again.
    // m_quizLastSubmittedAttemptId, which bars that for good, is set further down after a success.
    if (m_quizSubmittingAttemptId == attemptId)
        m_quizSubmittingAttemptId.clear();
    if (!result.passes()) {
        failQuiz(result.nonEmptyMessage(QStringLiteral("提交判分失败")));
        return;
    }
    const QJsonObject data = result.data();
    // The attempt that was sent, not whichever paper is shown by now; a
    // result only stands beside its own paper.
    m_quizLastSubmittedAttemptId = attemptId;
    if (m_quizPaper.value(QStringLiteral("attemptId")).toString() == attemptId)
        m_quizLastResult = data.toVariantMap();
    // Handed in: its deadline has nothing left to do.
    if (attemptId == m_quizSheetAttemptId)
        m_quizDeadlineTimer.stop();
    // A reply that does not mention "recorded" counts as recorded. The detour through a variant
    // also reads the number 0 and the text "false" as false.
    const bool recorded = data.contains(QStringLiteral("recorded"))
        ? data.value(QStringLiteral("recorded")).toVariant().toBool()
        : true;
    // The profile after scoring is optional; without it the known one stays.
    const QJsonObject profile = data.value(QStringLiteral("profile")).toObject();
    if (!profile.isEmpty())
        m_quizProfile = profile.toVariantMap();
    const bool income = data.value(QStringLiteral("reward")).toObject().value(QStringLiteral("target")).toString()
        == kIncomeTarget;
    // An unrecorded practice result may carry no reward at all, and must not switch off the income
    // support found earlier.
    if (recorded)
        m_quizIncomeSupported = income;
    m_quizBusy = false;
    m_quizError.clear();
    if (!recorded) {
        m_quizStatus = QStringLiteral("练习完成，本次成绩、积分与电网券均未记录");
    } else if (!income) {
        m_quizStatus = kUpgradeText;
    } else {
        applyQuizVoucherReward(data);
        // A number (0 when absent), shown above 0 with exactly two decimals
        // rounded on its digits.
        const QString earned = decimalTextOfJson(data.value(QStringLiteral("earnedGridVouchers")), false);
        m_quizStatus = decimalTextSign(earned) > 0
            ? QStringLiteral("判分完成，已获得 %1 收益电网券，启动器将自动入账").arg(roundDecimalText(earned, 2))
            : QStringLiteral("判分完成，知识积分已结算");
    }
    emit quizChanged();

    // An unrecorded practice run leaves the history and ranking as they were, so there is nothing
    // to fetch or claim.
    if (!recorded)
        return;
    // The conditions of claimQuizIncomeIfDue, with the target from this reply; tested after
    // applyQuizVoucherReward has taken in the new amounts.
    if (income && !gameRunning() && decimalTextValue(m_earnedVoucherPending) > 0.0 && !m_earnedVoucherClaimInFlight)
        claimEarnedVouchers({}, true, 0);
    refreshQuizHistory();
    refreshQuizLeaderboard(20);
}

// Drops the paper with its sheet, timer and waiting submission. One already on its way stays
// marked in m_quizSubmittingAttemptId; when its reply comes there is no paper to match, so its
// result is not shown.
void LauncherController::clearQuizPaper()
{
    m_quizPaper.clear();
    resetQuizSheet();
    m_quizPendingSubmitAttemptId.clear();
    m_quizPendingSubmitAnswers.clear();
    m_quizLastSubmittedAttemptId.clear();
    m_quizLastResult.clear();
    m_quizError.clear();
    m_quizStatus = QStringLiteral("可以开始新的知识挑战");
    emit quizChanged();
}

// --- The sheet of the paper under way ----------------------------------------

void LauncherController::followQuizPaper()
{
    const QString attemptId = m_quizPaper.value(QStringLiteral("attemptId")).toString();
    if (attemptId.isEmpty()) {
        resetQuizSheet();
        return;
    }
    // The same attempt arriving again keeps its answers, position and clock; starting over here
    // would grant the time limit anew.
    if (attemptId == m_quizSheetAttemptId)
        return;
    // Stopped first, as it still runs for the previous paper and a practice paper would not
    // restart it.
    m_quizDeadlineTimer.stop();
    m_quizSheetAttemptId = attemptId;
    m_quizAnswers.clear();
    m_quizQuestionIndex = 0;
    m_quizAutoSubmitted = false;
    m_quizDeadlineMs = 0;
    m_quizPausedTimeLeftMs = 0;
    // A practice paper has no time limit. Any other has its limit from its
    // arrival, counted down while the quiz page is shown; no page, refresh or
    // restart of the page moves it.
    if (m_quizPaper.value(QStringLiteral("context")).toString() != kPracticeContext) {
        // The paper's own limit, else the bootstrap's, else 900 s; a zero or
        // unreadable value passes to the next. A week at most keeps the
        // timer's interval in range.
        double seconds = m_quizPaper.value(QStringLiteral("durationSeconds")).toDouble();
        // A missing or unreadable limit reads as 0 and is replaced: with 600 from the bootstrap,
        // the paper gets 600 s.
        if (!std::isfinite(seconds) || seconds <= 0.0)
            seconds = m_quizAttemptDurationSeconds > 0 ? m_quizAttemptDurationSeconds : 900;
        // Rounded up to whole seconds, and at least one: 90.2 s becomes 91 s, or 91000 ms.
        const qint64 limitMs = qint64(std::ceil(qBound(1.0, seconds, 7.0 * 24 * 3600))) * 1000;
        // While the countdown is hidden the full limit is put aside, and setQuizCountdownShown
        // starts it later.
        if (m_quizCountdownShown)
            runQuizCountdown(limitMs);
        else
            m_quizPausedTimeLeftMs = limitMs;
    }
    emit quizSheetChanged();
}

// Starts or resumes the clock. A timed paper has either m_quizDeadlineMs set, while it runs, or
// m_quizPausedTimeLeftMs, while it is paused, but not both; with both at 0 the paper is untimed.
// The two functions here keep that rule by clearing the other value.
void LauncherController::runQuizCountdown(qint64 timeLeftMs)
{
    m_quizPausedTimeLeftMs = 0;
    m_quizDeadlineMs = QDateTime::currentMSecsSinceEpoch() + timeLeftMs;
    m_quizDeadlineTimer.start(std::chrono::milliseconds(timeLeftMs));
}

// Turns the deadline back into time left: with the deadline 15000 ms ahead, 15000 is stored. Call
// it only while the clock runs; from a deadline of 0 it would make an untimed paper timed, with 1
// ms left.
void LauncherController::pauseQuizCountdown()
{
    m_quizDeadlineTimer.stop();
    // At least a millisecond: a paper whose time is not up yet stays timed.
    m_quizPausedTimeLeftMs = qMax<qint64>(1, m_quizDeadlineMs - QDateTime::currentMSecsSinceEpoch());
    m_quizDeadlineMs = 0;
}

void LauncherController::setQuizCountdownShown(bool shown)
{
    if (shown == m_quizCountdownShown)
        return;
    // Stored even when no paper is open, because followQuizPaper reads it when the next one
    // arrives.
    m_quizCountdownShown = shown;
    // A scored paper's countdown stands still where it stopped.
    const bool underWay = !m_quizSheetAttemptId.isEmpty()
        && m_quizLastResult.value(QStringLiteral("status")).toString() != QLatin1String("submitted");
    // An untimed practice paper has neither value set and passes both branches untouched.
    if (underWay && shown && m_quizPausedTimeLeftMs > 0) {
        runQuizCountdown(m_quizPausedTimeLeftMs);
    } else if (underWay && !shown && m_quizDeadlineMs > 0) {
        // Time that ran out while the page was still shown is handed in as
        // it would have been a moment later.
        if (m_quizDeadlineMs <= QDateTime::currentMSecsSinceEpoch()) {
            emit quizSheetChanged();
            // Neither pauses nor clears the deadline, so the paper still counts as expired.
            // m_quizAutoSubmitted makes a further call for it do nothing.
            handInQuizAtDeadline();
            return;
        }
        pauseQuizCountdown();
    }
    emit quizSheetChanged();
}

void LauncherController::resetQuizSheet()
{
    m_quizDeadlineTimer.stop();
    // The timer is stopped in any case, but listeners hear nothing when the sheet was already
    // blank.
    if (m_quizSheetAttemptId.isEmpty() && m_quizAnswers.isEmpty() && m_quizQuestionIndex == 0 && m_quizDeadlineMs == 0
        && m_quizPausedTimeLeftMs == 0)
        return;
    m_quizSheetAttemptId.clear();
    m_quizAnswers.clear();
    m_quizQuestionIndex = 0;
    m_quizDeadlineMs = 0;
    m_quizPausedTimeLeftMs = 0;
    m_quizAutoSubmitted = false;
    emit quizSheetChanged();
}

void LauncherController::setQuizAnswers(const QVariantMap &answers)
{
    // Only the paper under way takes answers; a scored one is frozen.
    if (m_quizSheetAttemptId.isEmpty() || m_quizPaper.value(QStringLiteral("attemptId")).toString() != m_quizSheetAttemptId
        || m_quizLastResult.value(QStringLiteral("status")).toString() == QLatin1String("submitted"))
        return;
    // Writing back the same answers raises no signal, so a listener that does so cannot start a
    // loop.
    if (answers == m_quizAnswers)
        return;
    // The map is replaced and not merged: callers pass the full set of answers, as one left out is
    // lost.
    m_quizAnswers = answers;
    emit quizSheetChanged();
}

void LauncherController::setQuizQuestionIndex(int index)
{
    if (m_quizSheetAttemptId.isEmpty())
        return;
    const int count = int(m_quizPaper.value(QStringLiteral("questions")).toList().size());
    // With 10 questions, 12 becomes 9 and -1 becomes 0; with none, the index is always 0.
    const int bounded = qBound(0, index, qMax(0, count - 1));
    if (bounded == m_quizQuestionIndex)
        return;
    m_quizQuestionIndex = bounded;
    emit quizSheetChanged();
}

void LauncherController::handInQuizAtDeadline()
{
    // Once per attempt, with the sheet as it stands; a submission already
    // running makes this one wait (submitQuiz), a scored paper needs none.
    if (m_quizSheetAttemptId.isEmpty() || m_quizAutoSubmitted
        || m_quizPaper.value(QStringLiteral("attemptId")).toString() != m_quizSheetAttemptId
        || m_quizLastResult.value(QStringLiteral("status")).toString() == QLatin1String("submitted"))
        return;
    // Set before the call, since submitQuiz emits signals and may only store the answers for
    // later; a repeated call meanwhile stops at the test above.
    m_quizAutoSubmitted = true;
    submitQuiz(m_quizAnswers);
}

// --- Review ------------------------------------------------------------------

void LauncherController::loadQuizReview(const QString &attemptId)
{
    // Static, so the pattern is compiled once. As only lower-case hex digits and hyphens pass, the
    // id can go into the request path below without encoding.
    static const QRegularExpression uuid(
        QStringLiteral("^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$"));
    const QString id = attemptId.trimmed().toLower();
    // A missing session is reported with the same text as a malformed id, and the review loaded
    // before stays.
    if (!m_loggedIn || !uuid.match(id).hasMatch()) {
        m_quizReviewError = QStringLiteral("错题记录标识无效");
        emit quizChanged();
        return;
    }
    m_quizReviewBusy = true;
    m_quizReviewError.clear();
    // Also serves as the mark of this request, by which the reply is recognised.
    m_quizReviewAttemptId = id;
    m_quizReview.clear();
    emit quizChanged();
    QNetworkReply *reply = postFeatureApi(QStringLiteral("quiz/attempts/%1/review").arg(id), platformIdentityFields());
    connect(reply, &QNetworkReply::finished, this, [this, reply, id] { applyQuizReviewReply(reply, id); });
}

void LauncherController::applyQuizReviewReply(QNetworkReply *reply, const QString &attemptId)
{
    const FeatureReply result = FeatureReply::read(reply);
    reply->deleteLater();
    // The id alone decides: another review, clearQuizReview, a new paper and resetQuizState all
    // change or clear it, so a late reply finds no match and is dropped.
    if (m_quizReviewAttemptId != attemptId)
        return;
    m_quizReviewBusy = false;
    if (result.passes({{QLatin1StringView("items"), QJsonValue::Array}})) {
        m_quizReview = result.data().value(QStringLiteral("items")).toArray().toVariantList();
        m_quizReviewError.clear();
    } else {
        m_quizReviewError = result.nonEmptyMessage(QStringLiteral("错题回顾加载失败"));
    }
    emit quizChanged();
}

void LauncherController::clearQuizReview()
{
    m_quizReviewBusy = false;
    m_quizReviewError.clear();
    m_quizReviewAttemptId.clear();
    m_quizReview.clear();
    emit quizChanged();
}

// --- History, leaderboard and reset --------------------------------------------

void LauncherController::refreshQuizHistory()
{
    // Returns silently, without the sign-in text other quiz calls show, as it also runs as a
    // follow-up of other replies.
    if (!m_loggedIn)
        return;
    const QString userId = m_userId;
    const QString token = m_sessionToken;
    // Sets no busy flag, so loading the history never holds up a paper or submission. If two loads
    // overlap, the reply that arrives last stands.
    QNetworkReply *reply = postFeatureApi(QStringLiteral("quiz/history"), platformIdentityFields());
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId, token] {
        const FeatureReply result = FeatureReply::read(reply);
        reply->deleteLater();
        if (!isQuizReplyForCurrentUser(userId, token))
            return;
        // A failed load keeps the list it had and says why.
        if (!result.passes({{QLatin1StringView("history"), QJsonValue::Array}})) {
            m_quizHistoryError = result.nonEmptyMessage(QStringLiteral("答题记录加载失败，请稍后刷新"));
            emit quizChanged();
            return;
        }
        m_quizHistory = result.data().value(QStringLiteral("history")).toArray().toVariantList();
        m_quizHistoryError.clear();
        emit quizChanged();
    });
}

// Works like refreshQuizHistory, with an error text of its own: a failed ranking leaves
// m_quizError, the old rows and the old rank untouched.
void LauncherController::refreshQuizLeaderboard(int limit)
{
    if (!m_loggedIn)
        return;
    QJsonObject body = platformIdentityFields();
    body.insert(QStringLiteral("limit"), qBound(1, limit, 100));
    const QString userId = m_userId;
    const QString token = m_sessionToken;
    QNetworkReply *reply = postFeatureApi(QStringLiteral("quiz/leaderboard"), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, userId, token] {
        const FeatureReply result = FeatureReply::read(reply);
        reply->deleteLater();
        if (!isQuizReplyForCurrentUser(userId, token))
            return;
        if (!result.passes({{QLatin1StringView("items"), QJsonValue::Array}})) {
            m_quizLeaderboardError = result.nonEmptyMessage(QStringLiteral("知识排行榜加载失败，请稍后刷新"));
            emit quizChanged();
            return;
        }
        const QJsonObject data = result.data();
        m_quizLeaderboard = data.value(QStringLiteral("items")).toArray().toVariantList();
        // A missing or negative rank is stored as 0.
        m_quizMyRank = qMax(0, intOr(data.value(QStringLiteral("myRank")), 0));
        m_quizLeaderboardError.clear();
        emit quizChanged();
    });
}

void LauncherController::resetQuizState()
{
    resetQuizContributionState();

    // Disowns a bootstrap still under way. The other replies are held off by their user id and
    // token, or by the review id cleared below.
    ++m_quizGeneration;
    m_quizBusy = false;
    m_quizPaperRequested = false;
    m_quizSubmittingAttemptId.clear();
    m_quizProfileSaving = false;
    m_quizAvailable = false;
    m_quizStatus = QStringLiteral("尚未加载题库");
    m_quizError.clear();
    m_quizIncomeSupported = false;
    m_quizProfile.clear();
    m_quizAssignment.clear();
    m_quizScoringPolicy.clear();
    // Contexts, question counts and duration go back to the fallbacks the bootstrap uses, not to
    // empty values, so the quiz has usable options before the next load.
    m_quizContexts = defaultQuizContexts();
    m_quizDefaults.clear();
    m_quizDomains.clear();
    m_quizPaper.clear();
    m_quizLastSubmittedAttemptId.clear();
    m_quizLastResult.clear();
    m_quizHistory.clear();
    m_quizReviewBusy = false;
    m_quizReviewError.clear();
    m_quizReviewAttemptId.clear();
    m_quizReview.clear();
    m_quizRewards.clear();
    m_quizAllowDomainOverride = false;
    m_quizQuestionCountOptions = defaultQuestionCounts();
    m_quizAttemptDurationSeconds = 900;
    m_quizLeaderboard.clear();
    m_quizMyRank = 0;
    m_quizHistoryError.clear();
    m_quizLeaderboardError.clear();
    m_quizPendingSubmitAttemptId.clear();
    m_quizPendingSubmitAnswers.clear();
    // Stops the deadline timer and drops the answers, so a former player's paper cannot be handed
    // in later. Whether the countdown is shown is left as it is.
    resetQuizSheet();
    emit quizChanged();
}

// --- Session -----------------------------------------------------------------

void LauncherController::resetCommunityState()
{
    resetQuizState();
    resetFeedbackState();
    resetPlatformMessageState();
    emit platformMessageChanged();
    // With no owner recorded, followCommunitySession does not reset a second time for the same
    // sign-out.
    m_communityUserId.clear();
}

void LauncherController::followCommunitySession()
{
    // Sign-out resets by itself; this catches a session that ended another way
    // (found invalid, taken over) so the next player never sees this one's data.
    const QString current = m_loggedIn ? m_userId : QString();
    // Same player, or still nobody: the data loaded so far stays.
    if (current == m_communityUserId)
        return;
    // A first sign-in has no earlier owner and resets nothing; a direct change from one player to
    // another does.
    if (!m_communityUserId.isEmpty())
        resetCommunityState();
    // Comes after the reset, which clears this id.
    m_communityUserId = current;
}
