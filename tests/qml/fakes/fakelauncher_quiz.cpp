// The quiz members of the fake controller: each call is recorded with its
// arguments (maps as compact JSON, keys sorted) and changes nothing, so a
// test scripts the controller's answer itself.
#include "fakelauncher.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Records quiz calls as text and keeps the few answer sheet values that the interface sets itself.
// json() and flag() turn maps and booleans into stable text, so that a test can compare a recorded
// entry with a literal. The methods that append to m_calls leave m_state alone; the three setters
// at the end do the reverse, storing a value and emitting quizSheetChanged without a record.
QString json(const QVariantMap &map)
{
    // Compact form has no spaces or line breaks: a map with b = 2 and a = 1 becomes {"a":1,"b":2}.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void FakeLauncher::saveQuizProfile(const QString &professionDomain, const QString &difficulty,
                                   bool errorQuizEnabled, bool randomQuizEnabled)
{
    m_calls.append(QStringLiteral("saveQuizProfile:%1|%2|%3|%4")
                       .arg(professionDomain, difficulty, flag(errorQuizEnabled), flag(randomQuizEnabled)));
}

void FakeLauncher::startQuiz(const QString &context, int count)
{
    m_calls.append(QStringLiteral("startQuiz:%1|%2").arg(context).arg(count));
}

void FakeLauncher::submitQuiz(const QVariantMap &answers)
{
    m_calls.append(QStringLiteral("submitQuiz:%1").arg(json(answers)));
}

void FakeLauncher::clearQuizPaper()
{
    m_calls.append(QStringLiteral("clearQuizPaper"));
}

void FakeLauncher::loadQuizReview(const QString &attemptId)
{
    m_calls.append(QStringLiteral("loadQuizReview:%1").arg(attemptId));
}

void FakeLauncher::clearQuizReview()
{
    m_calls.append(QStringLiteral("clearQuizReview"));
}

void FakeLauncher::refreshQuizContributions(int page)
{
    m_calls.append(QStringLiteral("refreshQuizContributions:%1").arg(page));
}

void FakeLauncher::saveQuizContribution(const QVariantMap &question)
{
    m_calls.append(QStringLiteral("saveQuizContribution:%1").arg(json(question)));
}

void FakeLauncher::deleteQuizContribution(int id, int revision)
{
    m_calls.append(QStringLiteral("deleteQuizContribution:%1|%2").arg(id).arg(revision));
}

void FakeLauncher::setQuizCountdownShown(bool shown)
{
    // A missing key reads as false, so passing false before anything was stored returns here, with
    // nothing inserted and nothing announced.
    if (m_state.value(QStringLiteral("quizCountdownShown")).toBool() == shown)
        return;
    m_state.insert(QStringLiteral("quizCountdownShown"), shown);
    emit quizSheetChanged();
}

void FakeLauncher::setQuizAnswers(const QVariantMap &answers)
{
    // Stores the given map as a whole: an answer missing from it is dropped, not kept from the
    // call before. The signal follows even when the map is unchanged.
    m_state.insert(QStringLiteral("quizAnswers"), answers);
    emit quizSheetChanged();
}

void FakeLauncher::setQuizQuestionIndex(int index)
{
    m_state.insert(QStringLiteral("quizQuestionIndex"), index);
    emit quizSheetChanged();
}
