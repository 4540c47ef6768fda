// The career pages' recruitment service and the feedback centre's members of
// the fake controller: calls are recorded with their arguments, the state
// comes from FakeHarness.
#include "fakelauncher.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {

// Gives the constructor and reset() the same baseline: idle, online, and page 1 of two empty lists
// with 40 entries a page. There is no examAnswers key in it, so a reset also drops what
// setExamAnswers() stored.
QVariantMap freshRecruitmentState()
{
    return {
        {QStringLiteral("busy"), false},
        {QStringLiteral("online"), true},
        {QStringLiteral("status"), QString()},
        {QStringLiteral("postingsPage"), 1},
        {QStringLiteral("postingsTotal"), 0},
        {QStringLiteral("postingsPerPage"), 40},
        {QStringLiteral("resumesPage"), 1},
        {QStringLiteral("resumesTotal"), 0},
        {QStringLiteral("resumesPerPage"), 40},
    };
}

// Turns a map into one line without spaces, so a map with a = 1 becomes {"a":1}. QVariantMap keeps
// its keys sorted, so the text does not depend on the order in which the page filled the map and
// can be compared exactly.
QString compactJson(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

} // namespace

// The launcher is both the QObject parent, which deletes this service with itself, and the target
// of each recorded call, so it must not be null.
FakeRecruitment::FakeRecruitment(FakeLauncher *launcher)
    : QObject(launcher)
    , m_launcher(launcher)
    , m_state(freshRecruitmentState())
{
}

// The prefix keeps these calls apart from the launcher's own in the shared log: refresh() arrives
// there as "recruitment.refresh".
void FakeRecruitment::record(const QString &call)
{
    m_launcher->record(QStringLiteral("recruitment.") + call);
}

void FakeRecruitment::refresh()
{
    record(QStringLiteral("refresh"));
    // As the service's own: the load it starts is announced at once.
    emit changed();
}

// Changes state without an entry in the call log, unlike submitExam(), which records the answers
// but leaves the state alone.
void FakeRecruitment::setExamAnswers(const QVariantMap &answers)
{
    m_state.insert(QStringLiteral("examAnswers"), answers);
    emit changed();
}

void FakeRecruitment::loadPostings(const QString &stationType, const QString &dutyCategory, int page)
{
    // Arguments are joined with "|" in declaration order: ("a", "b", 2) is recorded as
    // "loadPostings:a|b|2". No state changes here; a test supplies the result through script().
    record(QStringLiteral("loadPostings:%1|%2|%3").arg(stationType, dutyCategory).arg(page));
}

void FakeRecruitment::loadResumes(int page) { record(QStringLiteral("loadResumes:%1").arg(page)); }
void FakeRecruitment::apply(const QString &postingKey) { record(QStringLiteral("apply:") + postingKey); }

void FakeRecruitment::decide(const QString &applicationKey, bool accept)
{
    // The flag is spelled out as a word, so refusing "k1" reads "decide:k1|false".
    record(QStringLiteral("decide:%1|%2").arg(applicationKey, accept ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeRecruitment::withdraw(const QString &applicationKey) { record(QStringLiteral("withdraw:") + applicationKey); }
void FakeRecruitment::closePosting(const QString &postingKey) { record(QStringLiteral("closePosting:") + postingKey); }

void FakeRecruitment::sendOffer(const QString &postingKey, const QString &resumeKey)
{
    record(QStringLiteral("sendOffer:%1|%2").arg(postingKey, resumeKey));
}

void FakeRecruitment::terminate(const QString &contractNo, const QString &reason)
{
    record(QStringLiteral("terminate:%1|%2").arg(contractNo, reason));
}

void FakeRecruitment::resign(const QString &contractNo) { record(QStringLiteral("resign:") + contractNo); }

void FakeRecruitment::renew(const QString &contractNo, int months)
{
    record(QStringLiteral("renew:%1|%2").arg(contractNo).arg(months));
}

void FakeRecruitment::loadLedger(const QString &contractNo) { record(QStringLiteral("loadLedger:") + contractNo); }
// The whole map goes into the log entry as compact JSON, so a test can check each field from the
// recorded string alone.
void FakeRecruitment::saveResume(const QVariantMap &resume) { record(QStringLiteral("saveResume:") + compactJson(resume)); }
void FakeRecruitment::startExam(const QString &certificateId) { record(QStringLiteral("startExam:") + certificateId); }
void FakeRecruitment::submitExam(const QVariantMap &answers) { record(QStringLiteral("submitExam:") + compactJson(answers)); }
void FakeRecruitment::clearExam() { record(QStringLiteral("clearExam")); }

// Searches the catalogue list linearly and returns the name of the first entry whose id matches.
// An unknown list or id gives the id back, so the page still has something to show; a matching
// entry without a name gives an empty string instead.
QString FakeRecruitment::nameOf(const QString &listKey, const QString &id) const
{
    const QVariantList entries = catalog().value(listKey).toList();
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("id")).toString() == id)
            return map.value(QStringLiteral("name")).toString();
    }
    return id;
}

QString FakeRecruitment::money(const QVariant &value) const
{
    bool ok = false;
    // A value that cannot be converted counts as 0, so the result is "0" and not an empty text.
    double number = value.toDouble(&ok);
    if (!ok)
        number = 0.0;
    // Whole amounts lose their decimals and others get two: 1200 becomes "1,200" and 12.5 becomes
    // "12.50". The isfinite() test is needed because infinity equals its own rounding and would
    // otherwise count as whole.
    const int decimals = std::isfinite(number) && number == std::round(number) ? 0 : 2;
    return QLocale(QLocale::Chinese, QLocale::China).toString(number, 'f', decimals);
}

QString FakeRecruitment::localTime(const QString &isoUtc) const
{
    // Text without a zone offset is read by Qt as local time, so inputs need a "Z" or an offset to
    // give the same result on each machine.
    const QDateTime moment = QDateTime::fromString(isoUtc.trimmed(), Qt::ISODateWithMs);
    if (isoUtc.trimmed().isEmpty() || !moment.isValid())
        return QStringLiteral("—");
    // The output is in UTC, whatever zone the machine uses: "2024-01-02T08:30:00+08:00" gives
    // "2024-01-02 00:30".
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString FakeRecruitment::statusText(const QString &status) const
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("active"), QStringLiteral("在职")},   {QStringLiteral("pending"), QStringLiteral("待处理")},
        {QStringLiteral("ended"), QStringLiteral("合同期满")}, {QStringLiteral("open"), QStringLiteral("招聘中")},
        {QStringLiteral("accepted"), QStringLiteral("已同意")}, {QStringLiteral("withdrawn"), QStringLiteral("已撤回")}};
    // A status without a label is returned unchanged, so an unlisted one shows up as its raw key.
    return labels.value(status, status);
}

void FakeRecruitment::script(const QVariantMap &values)
{
    // Merges into the current state: keys not named in values keep what they had. The signal comes
    // once, after the loop, so listeners never see a half-applied script.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_state.insert(it.key(), it.value());
    emit changed();
}

void FakeRecruitment::reset()
{
    // Replaces the whole map instead of merging, so keys added by script() that are not in the
    // baseline disappear.
    m_state = freshRecruitmentState();
    emit changed();
}

QObject *FakeLauncher::recruitment() const
{
    // Null plays the case of a missing service, even while the object itself still exists in
    // m_recruitment.
    return m_recruitmentAvailable ? m_recruitment : nullptr;
}

// The feedback calls go straight into m_calls under their bare names, without the prefix that the
// recruitment calls carry.
void FakeLauncher::refreshFeedback() { m_calls.append(QStringLiteral("refreshFeedback")); }
void FakeLauncher::refreshFeedbackConfig() { m_calls.append(QStringLiteral("refreshFeedbackConfig")); }

void FakeLauncher::submitFeedback(const QString &title, const QString &content, const QString &board)
{
    m_calls.append(QStringLiteral("submitFeedback:%1|%2|%3").arg(title, content, board));
}

void FakeLauncher::markFeedbackReplyRead(int replyId)
{
    m_calls.append(QStringLiteral("markFeedbackReplyRead:%1").arg(replyId));
}

void FakeLauncher::markPlatformMessageRead(int messageId)
{
    m_calls.append(QStringLiteral("markPlatformMessageRead:%1").arg(messageId));
}

void FakeLauncher::resetCareerFeedback()
{
    // Created once and reused by later resets, so a pointer already held by a page stays valid
    // from one test to the next.
    if (!m_recruitment)
        m_recruitment = new FakeRecruitment(this);
    m_recruitment->reset();
    m_recruitmentAvailable = true;
}
