#pragma once

#include "controller/installedmods.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The workshop list: catalogue entries of the platform merged with the mods
// installed in the game's Mods folder, one item map per mod. Pure functions
// over their arguments.

struct WorkshopList
{
    QVariantList items;
    int installedCount = 0;
    int updateCount = 0;

    // "共 %1 项 · 已安装 %2 个", with " · %3 个可更新" when there are updates.
    QString statusText() const;
};

// Whether candidate is a newer version than current: both split at ".",
// compared number by number; a missing or non-numeric part counts as 0.
bool isNewerModVersion(const QString &candidate, const QString &current);

// A catalogue entry and an installed mod belong together when the entry's
// positive id is the mod's catalogue id, or its non-empty mod id equals the
// mod's ignoring case.
bool workshopEntryMatchesMod(const QJsonObject &entry, const InstalledMod &mod);

// One item with all 18 keys from an entry (may be empty), a mod (may be
// null) or both.
QVariantMap buildWorkshopItem(const QJsonObject &entry, const InstalledMod *mod);

// The list for a filter: "installed" lists the installed mods in their order,
// each with its first matching entry; any other filter lists the catalogue in
// its order. Elements that are not objects or are empty carry no mod and are
// left out.
WorkshopList buildWorkshopList(const QJsonArray &catalog, const QList<InstalledMod> &mods, const QString &filter);
