#pragma once

#include <QUrl>

// A base request may carry a session only over HTTPS without user
// information; plain HTTP is accepted for a loopback host alone.
bool isAcceptableSessionUrl(const QUrl &url);
