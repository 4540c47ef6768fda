#pragma once

class QQmlEngine;

// What the interface loads itself (images from platform replies) goes through
// a network manager that trusts the platform's extra roots for the platform's
// origin alone, as the launcher's own requests do; every other host keeps the
// default trust.
namespace QmlNetwork {
// Sets the engine's network factory; the factory outlives every engine.
void install(QQmlEngine &engine);
}
