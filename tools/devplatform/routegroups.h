#pragma once

class DevPlatform;

// Route groups of the development server, one source file each. A new group
// adds its function here and one call in DevPlatform::registerRouteGroups().

// "/wp-json/": the REST index, used as a health check.
void addIndexRoutes(DevPlatform &platform);
