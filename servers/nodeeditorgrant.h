#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

// The platform's node-editor permission for one user, passed by value to the
// node editor server.
struct NodeEditorGrant
{
    QString userScope;
    QString grant;
    QDateTime expiresAt;
    QStringList modes;
    QUrl remoteWsUrl;
    QString remoteTicket;
    QDateTime remoteExpiresAt;
};
