#pragma once

#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QString>

// Small rules of the Lumvex features that need no controller state.

// An id of the cloud listing: a JSON string unchanged or a whole JSON number
// in decimal, then read as an integer; 0 when it is none.
int lumvexIdOf(const QJsonValue &value);

// The address other devices should use: the first private IPv4 address, else
// the first non-loopback IPv4 address, else "127.0.0.1".
QString chooseLanAddress(const QList<QHostAddress> &addresses);

// The host name as other devices see it; "UnknownDevice" when it is empty.
QString deviceDisplayName();
