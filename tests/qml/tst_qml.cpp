#include "fakecontext.h"
#include "tests/support/eventwait.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

// Every test file gets its own engine and with it fresh fakes.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The offscreen platform reports no hover support; the desktops the
        // launcher runs on do, and the controls' looks depend on it.
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        installFakeContext(engine);
        // The limit of every wait for an event (tryCompare, tryVerify,
        // waitForRendering): generous enough for a loaded two-core machine.
        engine->rootContext()->setContextProperty(QStringLiteral("eventWaitMs"), TestSupport::kEventWaitMs);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tarsenn_qml, Setup)

#include "tst_qml.moc"
