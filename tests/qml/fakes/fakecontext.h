#pragma once

class QQmlEngine;

// Installs a fresh FakeLauncher ("launcher"), FakeLanguageService ("i18n") and
// FakeHarness ("fakeHarness") in the engine's root context, owned by the
// engine so that each engine starts from a clean state.
void installFakeContext(QQmlEngine *engine);
