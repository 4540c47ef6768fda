/*
 * Holds the contribution catalogue, one page of questions and the request marks;
 * resetQuizContributionState restores these defaults, except the generation, which only grows.
 */
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Quiz contributions (quizcontributions.cpp).
struct QuizContributionsState
{
    bool m_quizContributionBusy = false;
    bool m_quizContributionReady = false;
    QString m_quizContributionError;
    QVariantMap m_quizContributionCatalog;
    QVariantList m_quizContributions;
    int m_quizContributionPage = 1;
    int m_quizContributionTotal = 0;
    qint64 m_quizContributionGeneration = 0;
};
