#pragma once

#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QString>

// Small rules of the Lumvex features that need no controller state.

// An id of the cloud listing: a whole JSON number or a string of digits from
// 1 to the largest int; 0 when it is none.
int lumvexIdOf(const QJsonValue &value);

// The address other devices should use: the first private IPv4 address, else
// the first non-loopback IPv4 address, else "127.0.0.1".
QString chooseLanAddress(const QList<QHostAddress> &addresses);

// The host name as other devices see it; "UnknownDevice" when it is empty.
QString deviceDisplayName();
