#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class FakeLauncher;
class FakeLanguageService;

// Test-side handle on the fakes ("fakeHarness"): scripts their state, reads
// what they recorded, and records every address handed to the desktop shell
// (QDesktopServices) so a test can prove that nothing refused was opened.
class FakeHarness : public QObject
{
    Q_OBJECT

public:
    FakeHarness(FakeLauncher *launcher, FakeLanguageService *language, QObject *parent = nullptr);
    ~FakeHarness() override;

    Q_INVOKABLE QStringList launcherCalls() const;
    Q_INVOKABLE QStringList languageCalls() const;
    Q_INVOKABLE QStringList lookups() const;
    Q_INVOKABLE QStringList openedUrls() const { return m_openedUrls; }
    Q_INVOKABLE QStringList networkRequests() const;
    Q_INVOKABLE void clearRecords();

    Q_INVOKABLE void setTranslations(const QString &code, const QVariantMap &table);
    Q_INVOKABLE void setLanguages(const QVariantList &languages);
    Q_INVOKABLE void setCurrentLanguage(const QString &code);
    Q_INVOKABLE void bumpRevision();
    // Every looked-up text comes back between "⟦" and "⟧" (and a new
    // revision follows), so a test can tell a looked-up text from one that
    // bypassed the lookup.
    Q_INVOKABLE void setLanguageMarking(bool marking);
    // Languages with a shipped pack translate through the real lookup over it.
    Q_INVOKABLE void useShippedLanguagePacks(bool use);
    Q_INVOKABLE void setPresets(const QVariantList &presets);
    Q_INVOKABLE void clearPresets();

    // The fake controller's state: set values (each affected change signal
    // follows once), emit a signal without arguments, or start afresh.
    Q_INVOKABLE void setLauncherState(const QVariantMap &values);
    Q_INVOKABLE void emitLauncherSignal(const QString &name);
    Q_INVOKABLE void requestWindowSize(int width, int height);
    Q_INVOKABLE void completeRegistration(const QString &username);
    Q_INVOKABLE void resetLauncher();

    // Home page values of the fake controller (account, game state, online
    // data, testers, node editor, quiz, feedback): set one, emitting its
    // change signal, or go back to all empty.
    Q_INVOKABLE bool setLauncherValue(const QString &name, const QVariant &value);
    Q_INVOKABLE void resetLauncherValues();

    // Update and version dialogs, creator-tools window.
    Q_INVOKABLE void setLauncherUpdate(const QVariantMap &state);
    Q_INVOKABLE void setVersions(const QVariantList &versions);
    Q_INVOKABLE void setSession(const QVariantMap &state);
    Q_INVOKABLE void setCreatorAccess(bool studioVisible, const QString &status);
    Q_INVOKABLE void requestCreatorApplication();
    // Game content dialogs (fakeharness_gamecontent.cpp): sets any of the
    // controller properties those dialogs read, by their names, and emits
    // their change signals once.
    Q_INVOKABLE void setGameContentState(const QVariantMap &state);
    // Application catalogue (fakeharness_catalogue.cpp): any of the catalogue
    // properties by name; each change signal follows once.
    Q_INVOKABLE void setCatalogueState(const QVariantMap &state);
    // Community scenarios and store pages (fakeharness_scenariopages.cpp):
    // merge values into "launcher.levels" or "launcher.dlc" and emit their
    // "changed" once; emit the scenarios' commentPosted.
    Q_INVOKABLE void setLevelsState(const QVariantMap &state);
    Q_INVOKABLE void setDlcState(const QVariantMap &state);
    Q_INVOKABLE void emitCommentPosted(double sceneId, const QString &content);
    // Player centre and account dialogs (fakeharness_playercentre.cpp): the
    // revenue wallet's whole state, and the controller's signal that a player
    // name change went through.
    Q_INVOKABLE void setRevenueWallet(const QVariantMap &state);
    Q_INVOKABLE void completePlayerNameOperation(bool appliedImmediately, const QString &message);
    // The controller's report that no browser took an address.
    Q_INVOKABLE void failBrowserOpen(const QString &url);
    // Quiz dialogs (fakeharness_quiz.cpp): the contribution signals that
    // carry arguments.
    Q_INVOKABLE void emitQuizContributionSaved(const QVariantMap &question);
    Q_INVOKABLE void emitQuizContributionDeleted(int id);

    // Career pages (fakeharness_careerfeedback.cpp): the recruitment service's
    // properties by name (changed follows once), its notice signal, and
    // whether the controller offers the service at all (constant on the
    // controller: set it before the page is made).
    Q_INVOKABLE void setRecruitmentState(const QVariantMap &state);
    Q_INVOKABLE void emitRecruitmentNotice(const QString &text, bool error);
    Q_INVOKABLE void setRecruitmentAvailable(bool available);
    // Creator page and creator application dialog
    // (fakeharness_creatorpage.cpp): the fake controller's creator values by
    // name (each change signal follows once), the device configurations it
    // was asked to save, and the application service's state and submissions.
    // "platformTools" and "creatorApplicationPresent" are constant on the
    // controller: set them before the page or dialog is made.
    Q_INVOKABLE void setCreatorPageState(const QVariantMap &state);
    Q_INVOKABLE QVariantList creatorSaves() const;
    Q_INVOKABLE void setCreatorApplicationState(const QVariantMap &state);
    Q_INVOKABLE void emitCreatorApplicationSubmitted();
    Q_INVOKABLE QVariantList creatorApplicationSubmissions() const;

    // A path in a private folder that lives as long as the harness.
    Q_INVOKABLE QString temporaryFilePath(const QString &name);
    // Writes a small GLB model of boxes into that folder and returns its file
    // URL, or "" when it cannot be written. Each node is a map: "name",
    // "parent" (index of an earlier node; absent for a root), "mesh" (bool: a
    // box of its own), and optionally "translation", "rotation" (x, y, z, w)
    // and "scale".
    Q_INVOKABLE QString writeModelFile(const QString &name, const QVariantList &nodes);

    // Schemes whose opening is recorded instead of reaching a real handler.
    static QStringList recordedSchemes();

public slots:
    void recordOpenedUrl(const QUrl &url);

private:
    FakeLauncher *m_launcher;
    FakeLanguageService *m_language;
    QStringList m_openedUrls;
    QTemporaryDir m_temporaryDir;
};
