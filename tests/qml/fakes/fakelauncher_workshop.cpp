// The workshop members of the fake controller: each call is recorded with its
// arguments; the lists and flags come from FakeHarness::setLauncherState.
#include "fakelauncher.h"

#include <QUrl>

void FakeLauncher::installWorkshopMod(int catalogId, const QString &expectedPriceGold)
{
    m_calls.append(QStringLiteral("installWorkshopMod:%1|%2").arg(catalogId).arg(expectedPriceGold));
}

void FakeLauncher::toggleWorkshopFavorite(int catalogId)
{
    m_calls.append(QStringLiteral("toggleWorkshopFavorite:%1").arg(catalogId));
}

void FakeLauncher::deleteWorkshopMod(const QString &modFolder)
{
    m_calls.append(QStringLiteral("deleteWorkshopMod:%1").arg(modFolder));
}

void FakeLauncher::openWorkshopModsFolder()
{
    m_calls.append(QStringLiteral("openWorkshopModsFolder"));
}

void FakeLauncher::openWorkshopModFolder(const QString &modFolder)
{
    m_calls.append(QStringLiteral("openWorkshopModFolder:%1").arg(modFolder));
}

void FakeLauncher::openWorkshopWebPage()
{
    m_calls.append(QStringLiteral("openWorkshopWebPage"));
}

void FakeLauncher::uploadWorkshopMod(const QUrl &fileUrl)
{
    m_calls.append(QStringLiteral("uploadWorkshopMod:%1").arg(fileUrl.toString()));
}

// As the controller: only a visible workshop is closed, and that is announced.
void FakeLauncher::closeWorkshop()
{
    m_calls.append(QStringLiteral("closeWorkshop"));
    if (workshopVisible())
        setState({{QStringLiteral("workshopVisible"), false}});
}

void FakeLauncher::launchGame()
{
    m_calls.append(QStringLiteral("launchGame"));
}
