/*
 * Gives QML tests one object through which they script the fake launcher and language service and
 * read back what those recorded. Most methods pass straight on to one of the two fakes, which hold
 * the state; the harness itself keeps only the opened addresses and a temporary folder. From
 * construction to destruction it also stands in for the desktop's URL handlers, so an address with
 * a listed scheme ends up in its list.
 */
#include "fakeharness.h"

#include "fakelanguageservice.h"
#include "fakelauncher.h"
#include "recordingnetwork.h"

#include <QDesktopServices>
#include <QHash>
#include <QMetaObject>

FakeHarness::FakeHarness(FakeLauncher *launcher, FakeLanguageService *language, QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
    , m_language(language)
{
    // Qt calls the handler by this name with a QUrl, so recordOpenedUrl must remain a slot under
    // exactly that name.
    for (const QString &scheme : recordedSchemes())
        QDesktopServices::setUrlHandler(scheme, this, "recordOpenedUrl");
}

FakeHarness::~FakeHarness()
{
    // URL handlers are registered for the whole process, so they are taken back using the same
    // list that set them.
    for (const QString &scheme : recordedSchemes())
        QDesktopServices::unsetUrlHandler(scheme);
}

// A scheme missing from this list is not intercepted, and opening it would reach the system's real
// handler.
QStringList FakeHarness::recordedSchemes()
{
    return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("ftp"),
            QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("data"), QStringLiteral("about"),
            QStringLiteral("qrc"), QStringLiteral("tel"), QStringLiteral("smb"), QStringLiteral("ssh"),
            QStringLiteral("vbscript"), QStringLiteral("steam"), QStringLiteral("ms-settings"),
            QStringLiteral("calc"), QStringLiteral("search-ms")};
}

void FakeHarness::recordOpenedUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
}

QStringList FakeHarness::launcherCalls() const
{
    return m_launcher->calls();
}

QStringList FakeHarness::languageCalls() const
{
    return m_language->calls();
}

QStringList FakeHarness::lookups() const
{
    return m_language->lookups();
}

QStringList FakeHarness::networkRequests() const
{
    return recordedNetworkRequests();
}

void FakeHarness::clearRecords()
{
    clearRecordedNetworkRequests();
    m_launcher->clearCalls();
    m_language->clearRecords();
    m_openedUrls.clear();
}

// Values become text on the way, so one that QVariant cannot convert turns into an empty
// translation.
void FakeHarness::setTranslations(const QString &code, const QVariantMap &table)
{
    QHash<QString, QString> hash;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        hash.insert(it.key(), it.value().toString());
    m_language->setTranslations(code, hash);
}

void FakeHarness::setLanguages(const QVariantList &languages)
{
    m_language->setLanguageList(languages);
}

void FakeHarness::setCurrentLanguage(const QString &code)
{
    m_language->setCurrentLanguage(code);
}

void FakeHarness::bumpRevision()
{
    m_language->bumpRevision();
}

void FakeHarness::useShippedLanguagePacks(bool use)
{
    m_language->useShippedPacks(use);
}

void FakeHarness::setLanguageMarking(bool marking)
{
    m_language->setMarking(marking);
}

void FakeHarness::setPresets(const QVariantList &presets)
{
    m_launcher->overridePresets(presets);
}

void FakeHarness::clearPresets()
{
    m_launcher->clearPresetOverride();
}

// Returns only a path and creates no file; the path is empty if the temporary folder could not be
// made.
QString FakeHarness::temporaryFilePath(const QString &name)
{
    return m_temporaryDir.isValid() ? m_temporaryDir.filePath(name) : QString();
}

void FakeHarness::setLauncherState(const QVariantMap &values)
{
    m_launcher->setState(values);
}

void FakeHarness::emitLauncherSignal(const QString &name)
{
    // The lookup is by name and without arguments, so a signal that carries some needs a method of
    // its own, like the two below. An unknown name only logs a warning and the test runs on.
    if (!QMetaObject::invokeMethod(m_launcher, name.toLatin1().constData()))
        qWarning("FakeHarness: the fake controller has no signal %s()", qPrintable(name));
}

void FakeHarness::requestWindowSize(int width, int height)
{
    emit m_launcher->windowSizeRequested(width, height);
}

void FakeHarness::completeRegistration(const QString &username)
{
    emit m_launcher->registrationCompleted(username);
}

void FakeHarness::resetLauncher()
{
    m_launcher->reset();
}

bool FakeHarness::setLauncherValue(const QString &name, const QVariant &value)
{
    return m_launcher->setHomeValue(name, value);
}

void FakeHarness::resetLauncherValues()
{
    m_launcher->resetHomeValues();
}

// --- Update and version dialogs, creator-tools window

void FakeHarness::setLauncherUpdate(const QVariantMap &state)
{
    m_launcher->scriptLauncherUpdate(state);
}

void FakeHarness::setVersions(const QVariantList &versions)
{
    m_launcher->scriptVersions(versions);
}

void FakeHarness::setSession(const QVariantMap &state)
{
    m_launcher->scriptSession(state);
}

void FakeHarness::setCreatorAccess(bool studioVisible, const QString &status)
{
    m_launcher->scriptCreatorAccess(studioVisible, status);
}

void FakeHarness::requestCreatorApplication()
{
    emit m_launcher->creatorApplicationRequested();
}
