#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Knowledge quiz (quiz.cpp).
struct QuizState
{
    bool m_quizBusy = false;
    // The quiz's writes each carry their own in-flight mark, cleared only by
    // their own reply or the session's end: a reply of another quiz request
    // cannot let a second paper, hand-in or profile save go out meanwhile.
    bool m_quizPaperRequested = false;
    QString m_quizSubmittingAttemptId;
    bool m_quizProfileSaving = false;
    bool m_quizAvailable = false;
    QString m_quizStatus = QStringLiteral("尚未加载题库");
    QString m_quizError;
    bool m_quizIncomeSupported = false;
    QVariantMap m_quizProfile;
    QVariantMap m_quizAssignment;
    QVariantMap m_quizScoringPolicy;
    QVariantMap m_quizContexts;
    QVariantMap m_quizDefaults;
    QVariantList m_quizDomains;
    bool m_quizAllowDomainOverride = false;
    QVariantList m_quizQuestionCountOptions{5, 10, 20};
    int m_quizAttemptDurationSeconds = 900;
    QVariantMap m_quizPaper;
    QVariantMap m_quizLastResult;
    bool m_quizReviewBusy = false;
    QString m_quizReviewError;
    QString m_quizReviewAttemptId;
    QVariantList m_quizReview;
    QVariantList m_quizHistory;
    QVariantList m_quizRewards;
    QVariantList m_quizLeaderboard;
    int m_quizMyRank = 0;
    QString m_quizHistoryError;
    QString m_quizLeaderboardError;
    QString m_quizPendingSubmitAttemptId;
    QVariantMap m_quizPendingSubmitAnswers;
    qint64 m_quizGeneration = 0;
    // The sheet of the paper under way (quiz.cpp): the attempt it belongs
    // to, the answers, the question shown, the deadline and whether the
    // deadline has handed it in already. The countdown runs only while the
    // quiz page is shown: then the deadline is a fixed moment; while the page
    // is not shown the time left stands still here, and showing the page
    // again sets a new deadline from it.
    QString m_quizSheetAttemptId;
    QVariantMap m_quizAnswers;
    int m_quizQuestionIndex = 0;
    qint64 m_quizDeadlineMs = 0;
    qint64 m_quizPausedTimeLeftMs = 0;
    bool m_quizCountdownShown = false;
    bool m_quizAutoSubmitted = false;
    QString m_quizLastSubmittedAttemptId;
};
