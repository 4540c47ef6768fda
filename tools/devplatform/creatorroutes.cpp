// Creator routes of the development server: the creator status of the seed's
// creators ("creators": user id -> status record), the creator application
// with its portfolio images, and the build sessions that take a source
// package in parts. Everything submitted lives in memory for the run.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QCryptographicHash>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponse::StatusCode;

// Part size and part count together cap a source package at 128 MiB, or 134217728 bytes. The
// session route tells both to the client and tests the announced size against their product.
constexpr qint64 kPartSizeBytes = 1024 * 1024;
constexpr int kMaxParts = 128;
constexpr qint64 kMaxPortfolioBytes = 5 * 1024 * 1024;

// One upload from announcement to release. The session route fills in owner, token and the
// announced size and hash; the part route appends to partSha256 and received; the finalize route
// compares the two sides and sets releaseId.
struct BuildSession
{
    QString userId;
    QString token;
    QString modId;
    qint64 bytes = 0;
    QString sha256;
    // Its length is also the index of the next part expected.
    QJsonArray partSha256;
    QByteArray received;
    // Empty until the first successful finalize.
    QString releaseId;
};

// Shared by the handlers of this group through one shared pointer.
struct CreatorState
{
    QHash<QString, QJsonObject> applications; // user id -> submitted application
    QHash<qint64, QByteArray> images;          // image id -> bytes
    // Starting at 101 keeps 0 free, which is what toInteger gives for an id that is not a whole
    // number; such an id is therefore not found in images.
    qint64 nextImageId = 101;
    QHash<QString, BuildSession> sessions;      // build session id
    QHash<QString, QString> sessionByKey;       // Idempotency-Key -> session id
    int nextRelease = 1;
};

// Cuts off the seven characters of "Bearer ", matched with exactly this spelling. Another scheme
// or a missing header gives an empty token.
QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray value = request.value("Authorization");
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)).trimmed() : QString();
}

// The id is a claim by the client. Handlers pass it to isSessionOpen together with the bearer
// token before they act on it.
QString launcherUserId(const QHttpServerRequest &request)
{
    return request.query().queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded);
}

// Reply envelope of this group: code 0 marks success and the payload sits under data. refused uses
// the HTTP status as code and sends no data.
QHttpServerResponse ok(const QJsonObject &data)
{
    return DevPlatform::json(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("message"), QStringLiteral("ok")},
                                         {QStringLiteral("data"), data}});
}

QHttpServerResponse refused(const QString &message, Status status = Status::BadRequest)
{
    return DevPlatform::json(QJsonObject{{QStringLiteral("code"), int(status)}, {QStringLiteral("message"), message}},
                             status);
}

QHttpServerResponse sessionRequired()
{
    return refused(QStringLiteral("请先登录启动器账号"), Status::Unauthorized);
}

// A user who is not listed gets an empty object, which reads as no status and no permission to
// upload.
QJsonObject creatorRecord(const DevPlatform &platform, const QString &userId)
{
    return platform.seed().raw().value(QStringLiteral("creators")).toObject().value(userId).toObject();
}

// The one part of a multipart form body, without its headers.
QByteArray firstPartBody(const QByteArray &body)
{
    // The first line is the delimiter itself, with its leading dashes, so the boundary need not be
    // taken from the Content-Type header.
    const qsizetype lineEnd = body.indexOf("\r\n");
    if (lineEnd <= 0)
        return {};
    const QByteArray boundary = body.left(lineEnd);
    // The empty line ends the part's headers. In "--B", a header line of 23 characters, an empty
    // line and "DATA", lineEnd is 3, headersEnd is 28, the content starts at 32 and closing is 36,
    // so the length is 36 - 28 - 4 = 4.
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", lineEnd);
    // The line break in front of the closing delimiter belongs to the delimiter and is left out of
    // the content. headersEnd may be -1 here; the next test covers both searches.
    const qsizetype closing = body.indexOf("\r\n" + boundary, headersEnd);
    if (headersEnd < 0 || closing < 0)
        return {};
    return body.mid(headersEnd + 4, closing - headersEnd - 4);
}

} // namespace

void addCreatorRoutes(DevPlatform &platform)
{
    auto state = std::make_shared<CreatorState>();
    const QString base = QStringLiteral("/wp-json/calder/v1/");

    platform.http().route(base + QStringLiteral("mods/creator/status"), Method::Get,
                          [&platform, state](const QHttpServerRequest &request) {
                              const QString userId = launcherUserId(request);
                              if (!platform.isSessionOpen(userId, bearerToken(request)))
                                  return sessionRequired();
                              // A copy of the seeded record, so the members added below do not
                              // change the seed.
                              QJsonObject data = creatorRecord(platform, userId);
                              if (!data.contains(QStringLiteral("status")))
                                  data.insert(QStringLiteral("status"), QStringLiteral("none"));
                              // A submitted application turns any status except "approved" into
                              // "pending"; a creator approved in the seed stays approved after
                              // applying.
                              if (state->applications.contains(userId)
                                  && data.value(QStringLiteral("status")).toString() != QLatin1String("approved")) {
                                  data.insert(QStringLiteral("status"), QStringLiteral("pending"));
                                  data.insert(QStringLiteral("application"), state->applications.value(userId));
                              }
                              data.insert(QStringLiteral("applicationPolicy"),
                                          platform.seed().raw().value(QStringLiteral("creatorApplicationPolicy")).toObject());
                              return ok(data);
                          });

    platform.http().route(base + QStringLiteral("mods/creator/apply"), Method::Post,
                          [&platform, state](const QHttpServerRequest &request) {
                              const QString userId = launcherUserId(request);
                              if (!platform.isSessionOpen(userId, bearerToken(request)))
                                  return sessionRequired();
                              const auto body = DevPlatform::jsonBody(request);
                              // The length is counted in UTF-16 units, so ten Chinese characters
                              // of the basic plane are enough.
                              if (!body || body->value(QStringLiteral("message")).toString().size() < 10)
                                  return refused(QStringLiteral("申请内容不完整"));
                              QJsonObject application = *body;
                              QJsonArray images;
                              // An unknown image id refuses the application before anything is
                              // stored, so an earlier application of the same user stays as it
                              // was.
                              for (const QJsonValue &id : body->value(QStringLiteral("portfolioImageIds")).toArray()) {
                                  if (!state->images.contains(id.toInteger()))
                                      return refused(QStringLiteral("作品图片不存在，请重新上传"));
                                  // The address is made absolute with the server's origin, so the
                                  // client can load the image without knowing the base; id 101
                                  // becomes "/creator-portfolio/101" on that origin.
                                  images.append(QJsonObject{
                                      {QStringLiteral("id"), id.toInteger()},
                                      {QStringLiteral("url"),
                                       platform.origin().resolved(QUrl(QStringLiteral("/creator-portfolio/%1").arg(id.toInteger()))).toString()}});
                              }
                              application.insert(QStringLiteral("portfolioImages"), images);
                              // One application per user: a new one replaces the former. The
                              // status route returns it as stored here, with the submitted members
                              // and portfolioImages.
                              state->applications.insert(userId, application);
                              return ok(QJsonObject{{QStringLiteral("message"), QStringLiteral("申请已提交，审核通常需要 1–3 个工作日")}});
                          });

    platform.http().route(base + QStringLiteral("mods/creator/portfolio"), Method::Post,
                          [&platform, state](const QHttpServerRequest &request) {
                              if (!platform.isSessionOpen(launcherUserId(request), bearerToken(request)))
                                  return sessionRequired();
                              const QByteArray image = firstPartBody(request.body());
                              // An empty result also stands for a form body that firstPartBody
                              // could not take apart.
                              if (image.isEmpty() || image.size() > kMaxPortfolioBytes)
                                  return refused(QStringLiteral("作品图片无效或超过 5 MiB"));
                              const qint64 id = state->nextImageId++;
                              state->images.insert(id, image);
                              const QString url =
                                  platform.origin().resolved(QUrl(QStringLiteral("/creator-portfolio/%1").arg(id))).toString();
                              return ok(QJsonObject{{QStringLiteral("image"),
                                                     QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("url"), url}}}});
                          });

    // The qint64 parameter lets the route match numbers alone. The type of the upload is not kept,
    // hence the generic content type.
    platform.http().route(QStringLiteral("/creator-portfolio/<arg>"), Method::Get,
                          [state](qint64 id, const QHttpServerRequest &) {
                              if (!state->images.contains(id))
                                  return QHttpServerResponse(Status::NotFound);
                              return QHttpServerResponse("application/octet-stream", state->images.value(id));
                          });

    platform.http().route(
        base + QStringLiteral("mod-build-sessions"), Method::Post, [&platform, state](const QHttpServerRequest &request) {
            const QString userId = launcherUserId(request);
            if (!platform.isSessionOpen(userId, bearerToken(request)))
                return sessionRequired();
            const QJsonObject creator = creatorRecord(platform, userId);
            // A missing canUpload counts as false, so a user has to be given this right in the
            // seed.
            if (!creator.value(QStringLiteral("canUpload")).toBool())
                return refused(QStringLiteral("当前账号没有正式发布权限"), Status::Forbidden);
            const auto body = DevPlatform::jsonBody(request);
            // Lower case is required because finalize compares this text with the output of toHex,
            // which writes lower-case digits.
            static const QRegularExpression sha(QStringLiteral("^[0-9a-f]{64}$"));
            // A missing, non-numeric or fractional size becomes -1 and fails the range test below.
            const qint64 bytes = body ? body->value(QStringLiteral("sourceBytes")).toInteger(-1) : -1;
            // The test for a missing body comes first, since the later terms read from it.
            if (!body || !body->value(QStringLiteral("modId")).toString().startsWith(creator.value(QStringLiteral("modIdPrefix")).toString())
                || bytes < 1 || bytes > kPartSizeBytes * kMaxParts
                || !sha.match(body->value(QStringLiteral("sourceSha256")).toString()).hasMatch())
                return refused(QStringLiteral("发布内容信息无效"));
            const QString key = QString::fromUtf8(request.value("Idempotency-Key"));
            // A repeated Idempotency-Key finds the session opened before, so a retry after a lost
            // reply does not start a second one. The session keeps the values of the first request
            // and the parts it has received.
            QString id = key.isEmpty() ? QString() : state->sessionByKey.value(key);
            if (id.isEmpty()) {
                id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                BuildSession session;
                session.userId = userId;
                // The token is separate from the session id in the address; later requests have to
                // send it in the X-Mod-Upload-Token header.
                session.token = QUuid::createUuid().toString(QUuid::Id128);
                session.modId = body->value(QStringLiteral("modId")).toString();
                session.bytes = bytes;
                session.sha256 = body->value(QStringLiteral("sourceSha256")).toString();
                state->sessions.insert(id, session);
                if (!key.isEmpty())
                    state->sessionByKey.insert(key, id);
            }
            // The token is read back from the map, so a new and a repeated request take the same
            // path. With the part size given here, a package of 2500000 bytes goes out as two full
            // parts and one of 402848 bytes.
            return ok(QJsonObject{{QStringLiteral("buildSessionId"), id},
                                  {QStringLiteral("uploadToken"), state->sessions.value(id).token},
                                  {QStringLiteral("partSizeBytes"), kPartSizeBytes},
                                  {QStringLiteral("maxParts"), kMaxParts}});
        });

    platform.http().route(
        base + QStringLiteral("mod-build-sessions/<arg>/parts/<arg>"), Method::Put,
        [&platform, state](const QString &id, int index, const QHttpServerRequest &request) {
            if (!platform.isSessionOpen(launcherUserId(request), bearerToken(request)))
                return sessionRequired();
            // find gives an iterator to the stored session, so the changes below reach the map;
            // value would give a copy.
            auto it = state->sessions.find(id);
            if (it == state->sessions.end() || it->token != QString::fromUtf8(request.value("X-Mod-Upload-Token")))
                return refused(QStringLiteral("上传会话无效"), Status::Forbidden);
            const QByteArray part = request.body();
            const QString digest = QString::fromLatin1(QCryptographicHash::hash(part, QCryptographicHash::Sha256).toHex());
            // Parts have to arrive in order, starting at 0: after two accepted parts, 2 is the one
            // index that passes. Sending an accepted part again is refused. The digest is compared
            // as lower-case hex.
            if (index != it->partSha256.size() || part.isEmpty() || part.size() > kPartSizeBytes
                || digest != QString::fromLatin1(request.value("Content-SHA256")))
                return refused(QStringLiteral("分片顺序或校验值不正确"));
            // Digest and bytes are added together and after the checks, so a refused part leaves
            // the session ready for the same index.
            it->partSha256.append(digest);
            it->received += part;
            return ok(QJsonObject{{QStringLiteral("partIndex"), index}});
        });

    platform.http().route(
        base + QStringLiteral("mod-build-sessions/<arg>/finalize"), Method::Post,
        [&platform, state](const QString &id, const QHttpServerRequest &request) {
            if (!platform.isSessionOpen(launcherUserId(request), bearerToken(request)))
                return sessionRequired();
            auto it = state->sessions.find(id);
            if (it == state->sessions.end() || it->token != QString::fromUtf8(request.value("X-Mod-Upload-Token")))
                return refused(QStringLiteral("上传会话无效"), Status::Forbidden);
            const auto body = DevPlatform::jsonBody(request);
            // Hashes the joined parts, which shows that the whole package matches what was
            // announced, beyond the checks of the single parts.
            const QString digest =
                QString::fromLatin1(QCryptographicHash::hash(it->received, QCryptographicHash::Sha256).toHex());
            // The arrays are equal when they hold the same digests in the same order and number. A
            // failed check changes nothing, so missing parts can still be sent and finalize called
            // again.
            if (!body || body->value(QStringLiteral("partSha256")).toArray() != it->partSha256
                || it->received.size() != it->bytes || digest != it->sha256)
                return refused(QStringLiteral("发布内容不完整或校验失败"));
            // Set once: repeating finalize returns the same id and uses up no further number. The
            // first release of a run is "r-1".
            if (it->releaseId.isEmpty())
                it->releaseId = QStringLiteral("r-%1").arg(state->nextRelease++);
            return ok(QJsonObject{{QStringLiteral("releaseId"), it->releaseId}});
        });
}
