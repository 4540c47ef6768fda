// Runs the QML cases beside this file with the real translation service as
// "i18n", a controller as "launcher" and the launcher's QML module, in a
// settings folder of its own.
#include "controller/launchercontroller.h"
#include "platform/registrystore.h"
#include "platform/settingsfile.h"
#include "services/languageservice.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
        QCoreApplication::setApplicationName(QStringLiteral("KestrafenLauncher"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsFolder.path());
        SettingsFile::setFolder(m_settingsFolder.path());
        RegistryStore::setDefaultFilePath(m_settingsFolder.filePath(QStringLiteral("registry.ini")));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The creator-tools mode starts nothing in the background; the
        // language members are the same in both modes.
        m_language = std::make_unique<LanguageService>();
        m_launcher = std::make_unique<LauncherController>(m_language.get(), nullptr, true);
        engine->rootContext()->setContextProperty(QStringLiteral("i18n"), m_language.get());
        engine->rootContext()->setContextProperty(QStringLiteral("launcher"), m_launcher.get());
    }

    void cleanupTestCase()
    {
        m_launcher.reset();
        m_language.reset();
    }

private:
    QTemporaryDir m_settingsFolder;
    std::unique_ptr<LanguageService> m_language;
    std::unique_ptr<LauncherController> m_launcher;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_i18nbinding, Setup)

#include "tst_i18nbinding.moc"
