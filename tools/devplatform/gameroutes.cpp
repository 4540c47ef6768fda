// Game routes of the development server: the catalogue's content tables
// (with the game's own row), the release the signed-in account may use, the
// sample game's packages and content builds, and the game's web version page.
// The sample game is built on first use; a development-only route switches
// the offered release so the incremental update can be tried by hand.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"
#include "tools/devplatform/samplegame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

#ifndef TARSENN_GAME_LAUNCH_KEY
#error "TARSENN_GAME_LAUNCH_KEY must come from the build settings"
#endif
#ifndef TARSENN_CONTENT_TABLE_TOKEN
#error "TARSENN_CONTENT_TABLE_TOKEN must come from the build settings"
#endif
#ifndef TARSENN_CONTENT_DATABASE
#error "TARSENN_CONTENT_DATABASE must come from the build settings"
#endif

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

// Used both for the addresses contentSource hands out and for the routes that answer them, so the
// two cannot drift apart. It ends in a slash because the content hash is appended straight after
// it.
const QString kBuildsPath = QStringLiteral("/wp-json/tarsenn/v2/game-content/builds/");
// Shared in the same way by the "packageUrl" field and the package route; the bare file name of a
// package follows the last slash.
const QString kPackagePath = QStringLiteral("/wp-content/uploads/tarsenn-dev/game/");

// One instance is shared by the handlers that need the sample game, so whichever of them is called
// first pays for the build and the others reuse its result.
struct GameState
{
    // Must be set before the first call of sample(), which passes it to the build.
    QString folder;
    // Null means that no build was tried yet. A failed build leaves a non-null but invalid object
    // here.
    std::unique_ptr<SampleGame> game;
    QString error;

    // Builds the sample game the first time a route needs it.
    const SampleGame *sample()
    {
        // The test is on the pointer, not on validity, so a failed build is remembered too: later
        // calls return null at once instead of building again, and the failure is printed only
        // once. Another try needs a new GameState, which means a restart of the server.
        if (!game) {
            game = std::make_unique<SampleGame>(
                SampleGame::build(folder, QStringLiteral(TARSENN_GAME_LAUNCH_KEY), &error));
            if (!game->isValid())
                std::fprintf(stderr, "devplatform: the sample game could not be built: %s\n", qPrintable(error));
        }
        // Callers have to handle null. The returned pointer stays owned by this state and remains
        // good for as long as the state lives, since the game is never replaced once set.
        return game->isValid() ? game.get() : nullptr;
    }
};

// "Bearer abc" gives "abc". A missing header or another scheme gives an empty string, and so does
// "bearer abc", because the prefix is compared with its case.
QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray header = request.value("authorization");
    if (!header.startsWith("Bearer "))
        return QString();
    // 7 is the length of "Bearer " with its space; trimming drops further blanks around the token.
    return QString::fromUtf8(header.mid(7)).trimmed();
}

// Reads the whole file into memory before answering. A file that cannot be opened becomes a plain
// 404, so callers need not check that it exists.
QHttpServerResponse fileResponse(const QString &path, const QByteArray &contentType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(Status::NotFound);
    return QHttpServerResponse(contentType, file.readAll());
}

// Describes one content build by hash and base address. Because "baseUrl" ends in the hash and a
// slash, adding "manifest" or "objects/" and an object name gives a path that the routes below
// match.
QJsonObject contentSource(const DevPlatform &platform, const SampleGameRelease &release)
{
    const QString base = platform.origin().toString(QUrl::StripTrailingSlash) + kBuildsPath
        + QString::fromLatin1(release.contentSha256) + QLatin1Char('/');
    return QJsonObject{{QStringLiteral("baseUrl"), base},
                       {QStringLiteral("sha256"), QString::fromLatin1(release.contentSha256)}};
}

// Rows of the content table "application": the game's own row first, then
// the seed's further rows.
QJsonArray applicationRows(const DevPlatform &platform)
{
    // The version is read on each call, so this row follows a switch of the offered release
    // without a restart.
    QJsonArray rows{QJsonObject{
        {QStringLiteral("应用ID"), 1},
        {QStringLiteral("中文名"), QStringLiteral("Kestrafen")},
        {QStringLiteral("英文名"), QStringLiteral("PowerKestrafen")},
        {QStringLiteral("应用版本"), platform.offeredGameVersion()},
        {QStringLiteral("软件说明"), QStringLiteral("变电站模拟经营游戏（开发服务器示例）。")},
        {QStringLiteral("更新说明"), QStringLiteral("开发服务器的示例游戏。")},
        {QStringLiteral("维护开关"), QStringLiteral("0")},
        {QStringLiteral("应用开关"), QStringLiteral("1")},
        {QStringLiteral("数据API"), QString()},
        {QStringLiteral("根目录"), QStringLiteral("root")},
    }};
    // A seed without "catalog" or without this table yields an empty array through the chained
    // defaults, and the reply then holds the game's own row alone.
    const QJsonArray extra = platform.seed().raw().value(QStringLiteral("catalog")).toObject()
                                 .value(QStringLiteral("application")).toArray();
    // Seed rows are copied unchanged and not compared with the first one, so a seed row with the
    // same id would appear as a second entry.
    for (const QJsonValue &row : extra)
        rows.append(row);
    return rows;
}

} // namespace

// Only registers handlers; the sample game is not built here. The handlers keep a reference to the
// platform, so it must outlive them.
void addGameRoutes(DevPlatform &platform)
{
    // Each handler that needs the state captures its own copy of this pointer, which keeps the
    // state alive after this function returns.
    auto state = std::make_shared<GameState>();
    state->folder = QDir(platform.stateDir()).filePath(QStringLiteral("sample-game"));

    platform.http().route(
        QStringLiteral("/wp-json/tarsenn/api/ReadALLContentsTable"), Method::Post,
        [&platform](const QHttpServerRequest &request) {
            // An empty optional must be answered here, since the checks below dereference the
            // body.
            const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
            if (!body)
                return DevPlatform::json(QJsonObject{{QStringLiteral("success"), false},
                                                     {QStringLiteral("message"), QStringLiteral("请求格式无效")}},
                                         Status::BadRequest);
            // Token and database name must both match; either one being wrong gives the same 403,
            // with no hint which it was.
            if (body->value(QStringLiteral("token")).toString() != QLatin1String(TARSENN_CONTENT_TABLE_TOKEN)
                || body->value(QStringLiteral("dbname")).toString() != QLatin1String(TARSENN_CONTENT_DATABASE))
                return DevPlatform::json(QJsonObject{{QStringLiteral("success"), false},
                                                     {QStringLiteral("message"), QStringLiteral("访问令牌无效")}},
                                         Status::Forbidden);
            const QString table = body->value(QStringLiteral("tablename")).toString();
            // Only "application" gets the game's own row in front. A table name the seed does not
            // know is no error: it is answered with success and an empty "data" array.
            const QJsonArray rows = table == QLatin1String("application")
                ? applicationRows(platform)
                : platform.seed().raw().value(QStringLiteral("catalog")).toObject().value(table).toArray();
            return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), rows}});
        });

    platform.http().route(
        QStringLiteral("/wp-json/calder/v1/launcher/game-release"), Method::Post,
        [&platform, state](const QHttpServerRequest &request) {
            const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
            // An unreadable body gets no 400 on this route. It leaves the id empty and is passed
            // on to the session check.
            const QString userId = body ? body->value(QStringLiteral("launcherUserId")).toString() : QString();
            // Checked before sample(), so a request refused here never starts the build.
            if (!platform.isSessionOpen(userId, bearerToken(request)))
                return DevPlatform::json(QJsonObject{{QStringLiteral("success"), false},
                                                     {QStringLiteral("code"), QStringLiteral("tarsenn_session_invalid")},
                                                     {QStringLiteral("message"), QStringLiteral("启动器会话无效，请重新登录")}},
                                         Status::Unauthorized);
            const SampleGame *game = state->sample();
            // Null for two reasons, a failed build or an offered version that the sample game does
            // not have; both end in the 503 below.
            const SampleGameRelease *release = game ? game->find(platform.offeredGameVersion()) : nullptr;
            if (!release)
                return DevPlatform::json(QJsonObject{{QStringLiteral("success"), false},
                                                     {QStringLiteral("code"), 1},
                                                     {QStringLiteral("message"), QStringLiteral("示例游戏包暂不可用")}},
                                         Status::ServiceUnavailable);

            const QString origin = platform.origin().toString(QUrl::StripTrailingSlash);
            // "packageUrl" carries only the file name, never the local folder; the package route
            // finds the file again by that name.
            QJsonObject data{
                {QStringLiteral("releaseId"), release->releaseId},
                {QStringLiteral("channel"), release->channel},
                {QStringLiteral("version"), release->version},
                {QStringLiteral("updateNotes"), release->updateNotes},
                {QStringLiteral("packageUrl"),
                 origin + kPackagePath + QFileInfo(release->packagePath).fileName()},
                {QStringLiteral("packageSha256"), QString::fromLatin1(release->packageSha256)},
                {QStringLiteral("packageSize"), release->packageSize},
                {QStringLiteral("content"), contentSource(platform, *release)},
            };
            // The release before the offered one is what an older install holds.
            const qsizetype index = release - game->releases().constData();
            // Position in the list decides what counts as previous, not the version text: offering
            // the entry at index 2 sends the content of index 1. The first entry has no
            // predecessor, so the field is left out.
            if (index > 0)
                data.insert(QStringLiteral("previousContent"), contentSource(platform, game->releases().at(index - 1)));
            return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true},
                                                 {QStringLiteral("code"), 0},
                                                 {QStringLiteral("data"), data}});
        });

    // Packages and content builds: GET, and HEAD for the launcher's probe.
    const auto getOrHead = Method::Get | Method::Head;
    // The requested name is only compared with the names of known packages and never joined to a
    // path, so no other file can be reached through it.
    platform.http().route(kPackagePath + QStringLiteral("<arg>"), getOrHead,
                          [state](const QString &name, const QHttpServerRequest &) {
                              const SampleGame *game = state->sample();
                              if (game) {
                                  for (const SampleGameRelease &release : game->releases()) {
                                      if (QFileInfo(release.packagePath).fileName() == name)
                                          return fileResponse(release.packagePath, "application/zip");
                                  }
                              }
                              // Reached both when the sample game could not be built and when no
                              // release has a package of this name.
                              return QHttpServerResponse(Status::NotFound);
                          });

    // Unlike the packages, manifests and objects are registered for GET only.
    platform.http().route(kBuildsPath + QStringLiteral("<arg>/manifest"), Method::Get,
                          [state](const QString &hash, const QHttpServerRequest &) {
                              const SampleGame *game = state->sample();
                              // The hash from the address serves as a lookup key; an empty folder
                              // means there is no such build, or no game at all.
                              const QString dir = game ? game->contentDirFor(hash.toLatin1()) : QString();
                              if (dir.isEmpty())
                                  return QHttpServerResponse(Status::NotFound);
                              return fileResponse(QDir(dir).filePath(QStringLiteral("manifest")), "application/json");
                          });
    platform.http().route(kBuildsPath + QStringLiteral("<arg>/objects/<arg>"), Method::Get,
                          [state](const QString &hash, const QString &object, const QHttpServerRequest &) {
                              // The object name does become part of a file path, so it must
                              // consist of 64 lowercase hex digits, which rules out slashes and
                              // dots. Uppercase digits are refused as well. Being static, the
                              // pattern is set up once and not per request.
                              static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
                              const SampleGame *game = state->sample();
                              const QString dir = game ? game->contentDirFor(hash.toLatin1()) : QString();
                              if (dir.isEmpty() || !hex.match(object).hasMatch())
                                  return QHttpServerResponse(Status::NotFound);
                              // A well-formed name without a file behind it still ends in 404,
                              // through fileResponse.
                              return fileResponse(QDir(dir).filePath(QStringLiteral("objects/") + object),
                                                  "application/octet-stream");
                          });

    // A fixed page that needs neither the platform nor the state, so it answers even when the
    // sample game cannot be built.
    platform.http().route(QStringLiteral("/OSTREL/root/application/PowerKestrafen/index.html"), getOrHead, [] {
        return QHttpServerResponse(
            "text/html; charset=utf-8",
            QByteArrayLiteral("<!doctype html><meta charset=\"utf-8\"><title>Kestrafen Web</title>"
                              "<p>Kestrafen Web 版本（开发服务器示例页）</p>"));
    });

    // Development only: which release is offered, and switching it.
    platform.http().route(QStringLiteral("/wp-json/tarsenn-dev/v1/game-release"), Method::Get, [&platform, state] {
        // Stays empty when the build failed; the reply then still names the offered version.
        QJsonArray versions;
        if (const SampleGame *game = state->sample()) {
            for (const SampleGameRelease &release : game->releases())
                versions.append(release.version);
        }
        return DevPlatform::json(QJsonObject{{QStringLiteral("offered"), platform.offeredGameVersion()},
                                             {QStringLiteral("versions"), versions}});
    });
    // Same path as the route above, told apart by the method alone.
    platform.http().route(QStringLiteral("/wp-json/tarsenn-dev/v1/game-release"), Method::Post,
                          [&platform, state](const QHttpServerRequest &request) {
                              const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
                              const QString version = body ? body->value(QStringLiteral("version")).toString() : QString();
                              const SampleGame *game = state->sample();
                              // Looked up before it is stored, so this route cannot set a version
                              // for which the release route would find nothing and answer 503.
                              if (!game || !game->find(version))
                                  return DevPlatform::error(QStringLiteral("tarsenn_unknown_version"),
                                                            QStringLiteral("No sample release has this version."),
                                                            Status::NotFound);
                              // Takes effect with the next request, because the catalogue row and
                              // the release route read the offered version each time. Nothing is
                              // rebuilt; "previousContent" moves along with the new position in
                              // the list.
                              platform.setOfferedGameVersion(version);
                              return DevPlatform::json(QJsonObject{{QStringLiteral("success"), true},
                                                                   {QStringLiteral("offered"), version}});
                          });
}
