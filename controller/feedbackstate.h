#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Feedback (feedback.cpp).
struct FeedbackState
{
    // The list load; a post and a read mark each have their own in-flight
    // mark, which the list's reload never clears.
    bool m_feedbackBusy = false;
    bool m_feedbackPosting = false;
    bool m_feedbackMarking = false;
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
