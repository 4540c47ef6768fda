// Controller state that the game content, tutorial, terrain map and system
// requirements dialogs read, scripted by the tests.
#include "fakelauncher.h"

namespace {

// Copies scripted values into the fake launcher's members and tells bound QML about them, group by
// group. take() moves one key of the map into one member and reports whether the key was there.
// scriptGameContent() joins those reports, so that the map, environment and firewall groups each
// emit their change signal at most once per call, and only when one of their keys was given. The
// other methods do nothing but append their name, with the argument if there is one, to m_calls.
template <typename T>
bool take(const QVariantMap &state, const char *key, T &member)
{
    const auto it = state.constFind(QLatin1String(key));
    if (it == state.cend())
        return false;
    // A value that cannot convert to T gives a default-constructed T, and the key still counts as
    // taken.
    member = it->value<T>();
    return true;
}

} // namespace

void FakeLauncher::scriptGameContent(const QVariantMap &state)
{
    // Values that the home page reads too live with the home page's values.
    for (const char *shared : {"gameDashboard", "primaryEnabled", "nodeEditorVisible"}) {
        const auto it = state.constFind(QLatin1String(shared));
        if (it != state.cend())
            setHomeValue(QLatin1String(shared), *it);
    }

    bool maps = take(state, "terrainMaps", m_terrainMaps);
    // The right side of |= is evaluated whatever the left side holds. With || a map naming both
    // terrainMaps and terrainMapsBusy would stop after the first and leave m_terrainMapsBusy as it
    // was.
    maps |= take(state, "terrainMapsLimit", m_terrainMapsLimit);
    maps |= take(state, "terrainMapsBusy", m_terrainMapsBusy);
    maps |= take(state, "terrainMapsStatus", m_terrainMapsStatus);
    if (maps)
        emit terrainMapsChanged();

    bool environment = take(state, "environmentItems", m_environmentItems);
    environment |= take(state, "environmentCanRun", m_environmentCanRun);
    environment |= take(state, "environmentStatus", m_environmentStatus);
    environment |= take(state, "environmentCheckedAt", m_environmentCheckedAt);
    environment |= take(state, "environmentBusy", m_environmentBusy);
    if (environment)
        emit environmentChanged();

    bool firewall = take(state, "firewallBusy", m_firewallBusy);
    firewall |= take(state, "firewallStatus", m_firewallStatus);
    if (firewall)
        emit firewallChanged();
}

void FakeLauncher::refreshTerrainMaps()
{
    m_calls.append(QStringLiteral("refreshTerrainMaps"));
}

void FakeLauncher::openTerrainMap(const QString &mapKey)
{
    m_calls.append(QStringLiteral("openTerrainMap:%1").arg(mapKey));
}

void FakeLauncher::openTerrainWorkshop()
{
    m_calls.append(QStringLiteral("openTerrainWorkshop"));
}

void FakeLauncher::checkSystemRequirements()
{
    m_calls.append(QStringLiteral("checkSystemRequirements"));
}

void FakeLauncher::repairGameFirewall()
{
    m_calls.append(QStringLiteral("repairGameFirewall"));
}
