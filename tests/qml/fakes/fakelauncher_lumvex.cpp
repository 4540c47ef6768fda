// The Lumvex members of the fake controller: each call is recorded with its
// arguments; the lists and flags come from FakeHarness::setLauncherState.
#include "fakelauncher.h"

#include "app/imageaddress.h"
#include "net/platformorigin.h"

#include <QUrl>

// Stands in for the launcher's Lumvex calls by writing each to m_calls as its name, then a colon
// and any arguments. The two filter methods also store their arguments in m_state and emit
// lumvexChanged, so that bound views follow; the other recorded calls leave m_state alone.
// remoteImageUrl differs: it records nothing and returns what remoteImageAddress gives for the
// current platform origin.
void FakeLauncher::filterLumvexLocal(const QString &search, const QString &category, const QString &sortBy)
{
    // One arg() call with three strings fills the places in a single pass, so a search text that
    // itself holds "%2" is recorded as typed.
    m_calls.append(QStringLiteral("filterLumvexLocal:%1|%2|%3").arg(search, category, sortBy));
    // Kept as the controller keeps them, for the views that show them.
    m_state.insert(QStringLiteral("lumvexLocalSearch"), search);
    m_state.insert(QStringLiteral("lumvexLocalCategory"), category);
    // The record keeps an empty sort as it came, while the state falls back to "name": a search
    // for "a" with the rest empty is recorded as "filterLumvexLocal:a||".
    m_state.insert(QStringLiteral("lumvexLocalSort"), sortBy.isEmpty() ? QStringLiteral("name") : sortBy);
    emit lumvexChanged();
}

void FakeLauncher::filterLumvexCloud(const QString &search, int categoryId, const QString &platform)
{
    m_calls.append(QStringLiteral("filterLumvexCloud:%1|%2|%3").arg(search).arg(categoryId).arg(platform));
    m_state.insert(QStringLiteral("lumvexCloudSearch"), search);
    m_state.insert(QStringLiteral("lumvexCloudCategoryId"), categoryId);
    m_state.insert(QStringLiteral("lumvexCloudPlatform"), platform);
    // Comes after the three inserts, so a handler that reads the state finds search, category and
    // platform from the same call.
    emit lumvexChanged();
}

void FakeLauncher::importLumvexPackage(const QUrl &fileUrl)
{
    m_calls.append(QStringLiteral("importLumvexPackage:%1").arg(fileUrl.toString()));
}

void FakeLauncher::installPendingLumvexPackages()
{
    m_calls.append(QStringLiteral("installPendingLumvexPackages"));
}

void FakeLauncher::deleteLumvexApplication(const QString &path)
{
    m_calls.append(QStringLiteral("deleteLumvexApplication:%1").arg(path));
}

void FakeLauncher::openLumvexDataFolder()
{
    m_calls.append(QStringLiteral("openLumvexDataFolder"));
}

void FakeLauncher::openLumvexApplicationFolder(const QString &path)
{
    m_calls.append(QStringLiteral("openLumvexApplicationFolder:%1").arg(path));
}

void FakeLauncher::launchLumvexApplication(const QString &path)
{
    m_calls.append(QStringLiteral("launchLumvexApplication:%1").arg(path));
}

void FakeLauncher::lumvexResourcePrimaryAction(int resourceId)
{
    m_calls.append(QStringLiteral("lumvexResourcePrimaryAction:%1").arg(resourceId));
}

void FakeLauncher::cancelLumvexOperation()
{
    m_calls.append(QStringLiteral("cancelLumvexOperation"));
}

QString FakeLauncher::remoteImageUrl(const QVariant &value) const
{
    return remoteImageAddress(value, PlatformOrigin::current());
}
