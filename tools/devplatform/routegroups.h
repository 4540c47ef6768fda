#pragma once

class DevPlatform;

// Route groups of the development server, one source file each. A new group
// adds its function here and one call in DevPlatform::registerRouteGroups().

// "/wp-json/": the REST index, used as a health check.
void addIndexRoutes(DevPlatform &platform);

// "/dev-images/<name>.png": the seed's pictures (covers, map thumbnails,
// icons, group QR pictures), drawn from their names.
void addImageRoutes(DevPlatform &platform);

// "/wp-json/tarsenn/api/" account operations, the player data reset and the
// development-only "/wp-json/tarsenn-dev/v1/second-device".
void addAccountRoutes(DevPlatform &platform);

// "/wp-json/tarsenn/v2/usage/events": one usage event per POST; the
// development-only "/wp-json/tarsenn-dev/v1/usage/events" lists them.
void addUsageRoutes(DevPlatform &platform);

// Launcher self-update: "/wp-json/tarsenn/api/Get_FficialData" (the version
// history) and the update package it names.
void addLauncherUpdateRoutes(DevPlatform &platform);

// Player centre: public rankings and version notes, and the signed-in
// player's account summary, dashboard (home content), earnings, earned
// voucher claim, revenue wallet ledger and player testers.
void addPlayerCentreRoutes(DevPlatform &platform);
// Game: the catalogue's content tables, "/wp-json/calder/v1/launcher/game-release",
// the sample game's packages and content builds, the web version page, and
// the development-only "/wp-json/tarsenn-dev/v1/game-release" that switches
// the offered release.
void addGameRoutes(DevPlatform &platform);

// Terrain maps: "/wp-json/kst/v1/maps" (the player's maps, with the open
// session) and the "/terrain-download/" page.
void addTerrainMapRoutes(DevPlatform &platform);

// Node editor: "/wp-json/calder/v1/node-editor/access", the website commands
// "/wp-json/calder/v1/node-editor/offline-commands" (and ".../ack"), the
// remote broker on "/node-editor/ws", and the development-only helpers under
// "/wp-json/tarsenn-dev/v1/node-editor/".
void addNodeEditorRoutes(DevPlatform &platform);

// Community scenarios: "/wp-json/calder/v1/community/scenes" (catalogue,
// detail, comments, like, purchase) with the seed's "communityScenes".
void addCommunityRoutes(DevPlatform &platform);

// DLC store: "/wp-json/calder/v1/dlc" (catalogue, orders, download grants,
// packages built at start from the seed's "dlcStore") and the stand-in
// checkout page "/dlc-checkout/".
void addDlcStoreRoutes(DevPlatform &platform);

// Workshop: "/wp-json/calder/v1/mods" (the catalogue), "mods/<id>/download"
// (grants, with the open session; paid mods charge the seed balance once),
// "mods/upload" (creators from the seed), the packages under
// "/wp-content/uploads/kestrafen-mods/" and the "/kestrafen-mod-dlc/" page.
void addWorkshopRoutes(DevPlatform &platform);
// Lumvex applications: the cloud listing "/wp-json/unity-ab/v1/categories" and
// "/wp-json/unity-ab/v1/bundles", and "/wp-json/unity-ab/v1/download-zip/<id>"
// with one small package built at start.
void addLumvexRoutes(DevPlatform &platform);

// Knowledge, career and community: the quiz under "/wp-json/calder/v1/quiz/",
// question contributions, "launcher/recruitment/" (market, applications,
// contracts, exams), forum feedback and the platform messages.
void addKnowledgeCareerRoutes(DevPlatform &platform);
// The platform message summary of the player for the dashboard reply.
class QJsonObject;
class QString;
QJsonObject devPlatformMessageSummary(const DevPlatform &platform, const QString &userId);
// Application catalogue: "/wp-json/tarsenn/api/Get_GetdeveloperData" (the menu
// classification) and the sample packages of the seed's catalogue rows under
// "/OSTREL/<root>/<table>/<EnglishName>.zip".
void addCatalogueRoutes(DevPlatform &platform);
// Creator: "/wp-json/calder/v1/mods/creator/status", the creator application
// ("mods/creator/apply", "mods/creator/portfolio" and the uploaded images under
// "/creator-portfolio/") and the source package build sessions
// ("mod-build-sessions" with their parts and finalize).
void addCreatorRoutes(DevPlatform &platform);
