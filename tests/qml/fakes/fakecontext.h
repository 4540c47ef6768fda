#pragma once

class QQmlEngine;

// Installs a fresh FakeLauncher ("launcher"), FakeLanguageService ("i18n") and
// FakeHarness ("fakeHarness") in the engine's root context, owned by the
// engine so that each engine starts from a clean state, and makes the
// engine record network requests instead of sending them.
void installFakeContext(QQmlEngine *engine);
