#pragma once

#include <QStringList>

class QQmlEngine;

// Makes the engine's network access record every request instead of sending
// it; each request is answered from an empty "data:" address. Lets interface tests
// prove that a view fetched nothing from the network.
void installRecordingNetwork(QQmlEngine *engine);
QStringList recordedNetworkRequests();
void clearRecordedNetworkRequests();
