/*
 * Answers GET requests for the API root with one JSON object that carries the seed's site name and
 * description, the server's origin and the API namespaces it announces.
 */
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>

void addIndexRoutes(DevPlatform &platform)
{
    // Built anew for each request from the platform, which is captured by reference and so must
    // outlive the routes.
    const auto index = [&platform] {
        const QString origin = platform.origin().toString(QUrl::StripTrailingSlash);
        const QJsonObject body{
            {QStringLiteral("name"), platform.seed().siteName()},
            {QStringLiteral("description"), platform.seed().siteDescription()},
            {QStringLiteral("url"), origin},
            {QStringLiteral("home"), origin},
            {QStringLiteral("namespaces"),
             QJsonArray{QStringLiteral("tarsenn/api"), QStringLiteral("tarsenn/v2"), QStringLiteral("calder/v1"),
                        QStringLiteral("unity-ab/v1")}},
            {QStringLiteral("status"), QStringLiteral("ok")},
        };
        return DevPlatform::json(body);
    };
    // Both spellings share one handler.
    platform.http().route(QStringLiteral("/wp-json/"), QHttpServerRequest::Method::Get, index);
    platform.http().route(QStringLiteral("/wp-json"), QHttpServerRequest::Method::Get, index);
}
