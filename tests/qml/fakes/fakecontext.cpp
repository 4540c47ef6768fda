/*
 * Creates the fakes as children of the engine, publishes them to QML and then switches on network
 * recording; the harness comes after the other two because it works through pointers to them.
 */
#include "fakecontext.h"

#include "fakeharness.h"
#include "fakelanguageservice.h"
#include "fakelauncher.h"
#include "recordingnetwork.h"

#include <QQmlContext>
#include <QQmlEngine>

void installFakeContext(QQmlEngine *engine)
{
    auto *language = new FakeLanguageService(engine);
    auto *launcher = new FakeLauncher(engine);
    auto *harness = new FakeHarness(launcher, language, engine);
    engine->rootContext()->setContextProperty(QStringLiteral("i18n"), language);
    engine->rootContext()->setContextProperty(QStringLiteral("launcher"), launcher);
    engine->rootContext()->setContextProperty(QStringLiteral("fakeHarness"), harness);
    installRecordingNetwork(engine);
}
