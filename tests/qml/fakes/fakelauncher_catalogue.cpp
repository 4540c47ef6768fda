// Controller state that the applications page and the catalogue dialogs
// read, scripted by the tests; the calls they make are recorded.
#include "fakelauncher.h"

// Merges the given keys, then emits at most one signal per group. A script with only
// "otherApplications" emits applicationCatalogChanged() alone, and an empty one emits nothing.
void FakeLauncher::scriptCatalogue(const QVariantMap &state)
{
    bool applications = false;
    bool catalog = false;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        m_catalogue.insert(it.key(), it.value());
        // This is the one key announced by the catalogue signal; any other, even an unknown one,
        // counts as applications state.
        if (it.key() == QLatin1String("otherApplications"))
            catalog = true;
        else
            applications = true;
    }
    if (applications)
        emit applicationsChanged();
    if (catalog)
        emit applicationCatalogChanged();
}

void FakeLauncher::resetCatalogue()
{
    // Assigning a new map drops scripted keys that are not listed here. Both signals follow,
    // because both groups of state are replaced.
    m_catalogue = QVariantMap{
        {QStringLiteral("applicationCategories"), QVariantList()},
        {QStringLiteral("activeApplicationCategory"), QStringLiteral("application")},
        {QStringLiteral("applicationsBusy"), false},
        {QStringLiteral("applicationsStatus"), QStringLiteral("正在同步应用目录…")},
        {QStringLiteral("applicationProgress"), 0},
        {QStringLiteral("applicationTransferText"), QString()},
        {QStringLiteral("otherApplications"), QVariantList()},
    };
    emit applicationsChanged();
    emit applicationCatalogChanged();
}

// Only records the request: activeApplicationCategory stays as it is until a test scripts the new
// value.
void FakeLauncher::selectApplicationCategory(const QString &table)
{
    m_calls.append(QStringLiteral("selectApplicationCategory:%1").arg(table));
}

void FakeLauncher::applicationPrimaryAction(const QString &englishName)
{
    m_calls.append(QStringLiteral("applicationPrimaryAction:%1").arg(englishName));
}

void FakeLauncher::uninstallCatalogApplication(const QString &englishName)
{
    m_calls.append(QStringLiteral("uninstallCatalogApplication:%1").arg(englishName));
}
