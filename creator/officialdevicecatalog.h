#pragma once

#include <QVariantList>

// The game's official device categories, each with the device kind its
// simulation implements: 55 entries of nine members (primaryId, primaryName,
// primaryOrder, categoryId, categoryName, categoryOrder, deviceKind, role,
// label) in a fixed order. A version-1 mod package may declare devices of
// these categories only. Built into the program; a fresh copy every call.
QVariantList officialDeviceCatalog();
