// Terrain map routes of the development server: the signed-in player's maps
// from the seed ("terrainMaps": user id -> {"limit", "maps"}) and a stand-in
// for the platform's terrain download page, so the launcher's map buttons
// lead somewhere.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

using Status = QHttpServerResponse::StatusCode;

QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray value = request.value("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7)).trimmed();
}

} // namespace

void addTerrainMapRoutes(DevPlatform &platform)
{
    platform.http().route(
        QStringLiteral("/wp-json/kst/v1/maps"), QHttpServerRequest::Method::Get,
        [&platform](const QHttpServerRequest &request) {
            const QString userId = request.query().queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded);
            if (!platform.isSessionOpen(userId, bearerToken(request)))
                return DevPlatform::error(QStringLiteral("kst_session_required"), QStringLiteral("请先登录地图平台"),
                                          Status::Unauthorized);
            const QJsonObject library =
                platform.seed().raw().value(QStringLiteral("terrainMaps")).toObject().value(userId).toObject();
            return DevPlatform::json(QJsonObject{
                {QStringLiteral("maps"), library.value(QStringLiteral("maps")).toArray()},
                {QStringLiteral("limit"), library.value(QStringLiteral("limit")).toInt(5)},
            });
        });

    // The real page lets the player frame an area and download it; here it
    // only names the map it was opened for.
    platform.http().route(QStringLiteral("/terrain-download/"), QHttpServerRequest::Method::Get,
                          [](const QHttpServerRequest &request) {
                              const QString key = request.query().queryItemValue(QStringLiteral("map_key"),
                                                                                 QUrl::FullyDecoded);
                              const QString what = key.isEmpty()
                                  ? QStringLiteral("框选真实区域，创建一张新地图。")
                                  : QStringLiteral("地图 %1 的下载页面。").arg(key.toHtmlEscaped());
                              const QString html = QStringLiteral(
                                  "<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\">"
                                  "<title>地图平台（开发服务器）</title><h1>地图平台</h1><p>%1</p>"
                                  "<p>这是开发服务器的示意页面。</p></html>")
                                                       .arg(what);
                              return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
                          });
}
