/*
 * Carries message state between dashboard refreshes, read requests and resets.
 */
#pragma once

#include <QVariantMap>

// Platform messages (platformmessages.cpp).
struct PlatformMessagesState
{
    QVariantMap m_platformLatestUnread;
    bool m_platformMessageReadBusy = false;
    int m_lastAnnouncedPlatformMessageId = 0;
};
