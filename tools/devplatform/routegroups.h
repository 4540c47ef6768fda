#pragma once

class DevPlatform;

// Route groups of the development server, one source file each. A new group
// adds its function here and one call in DevPlatform::registerRouteGroups().

// "/wp-json/": the REST index, used as a health check.
void addIndexRoutes(DevPlatform &platform);

// "/wp-json/tarsenn/api/" account operations, the player data reset and the
// development-only "/wp-json/tarsenn-dev/v1/second-device".
void addAccountRoutes(DevPlatform &platform);

// "/wp-json/tarsenn/v2/usage/events": one usage event per POST; the
// development-only "/wp-json/tarsenn-dev/v1/usage/events" lists them.
void addUsageRoutes(DevPlatform &platform);

// Player centre: public rankings and version notes, and the signed-in
// player's account summary, dashboard (home content), earnings, earned
// voucher claim, revenue wallet ledger and player testers.
void addPlayerCentreRoutes(DevPlatform &platform);

// Terrain maps: "/wp-json/kst/v1/maps" (the player's maps, with the open
// session) and the "/terrain-download/" page.
void addTerrainMapRoutes(DevPlatform &platform);
