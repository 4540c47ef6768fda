#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Feedback (feedback.cpp).
struct FeedbackState
{
    bool m_feedbackBusy = false;
    QString m_feedbackStatus;
    QVariantList m_feedbackItems;
    int m_feedbackUnreadCount = 0;
    QVariantMap m_feedbackLatestUnread;
    bool m_feedbackConfigBusy = false;
    bool m_feedbackConfigReady = false;
    QVariantMap m_feedbackConfig;
    qint64 m_feedbackConfigGeneration = 0;
    int m_lastAnnouncedFeedbackReplyId = 0;
};
