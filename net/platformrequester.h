#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QNetworkReply;

// Sends one feature request for a child service: the API path below the
// feature family and the JSON body. Returns the reply, which the service owns
// from then on, or nullptr when nothing could be sent.
using PlatformRequester = std::function<QNetworkReply *(const QString &path, const QJsonObject &body)>;
