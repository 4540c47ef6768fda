// Workshop routes of the development server: the mod catalogue from the seed
// ("workshop": {"creators", "mods"}), download grants that charge a paid mod's
// gold once per player, the ".kstfmod" packages (built in memory at start, one
// small package per seeded mod), creator uploads and a stand-in for the
// platform's mod and DLC page.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QCryptographicHash>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <zip.h>

#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;

// The download route at the end of the grant handlers spells this path out again with its
// placeholder, so both texts must change together. Otherwise the addresses handed out in grants
// would lead to no route.
const QString kPackagePrefix = QStringLiteral("/wp-content/uploads/kestrafen-mods/");
// Uploads are held in memory; the real platform has its own limit.
constexpr qint64 kMaxUploadBytes = 64 * 1024 * 1024;

// One finished package, built once at start and only read afterwards. Empty bytes mean the archive
// could not be built; such a package never enters State.
struct ModPackage
{
    QString fileName;
    QByteArray bytes;
    QString sha256;
    // The same object that is written into the archive, so a grant reply can quote the manifest
    // without opening the ZIP.
    QJsonObject manifest;
};

// Everything the workshop routes share, held in memory for the life of the routes. The catalogue,
// creators and packages are filled before the first route is added and then only read; owned and
// grants grow as players download.
struct State
{
    // Holds only mods whose package was built, each with its package's hash already set.
    QJsonArray mods;
    QSet<QString> creators;
    QHash<int, ModPackage> packages;          // by catalogue id
    // The same packages under a second key, because the file route knows only the name from the
    // address. Copies of a QByteArray share their data, so the bytes are not stored twice.
    QHash<QString, ModPackage> packagesByFile; // by file name
    QHash<QString, QSet<int>> owned;           // user id -> paid mods bought
    // Holds successful replies only, and only for requests that sent an idempotency key. A refusal
    // is not remembered, so a player who was short of gold can retry with the same key after
    // topping up.
    QHash<QString, QJsonObject> grants;        // user id + idempotency key -> grant reply
};

// Gives an empty string when the header is absent or has another scheme. The match is
// case-sensitive, and 7 is the length of "Bearer " with its space: "Bearer abc" gives "abc".
QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray value = request.value("Authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7)).trimmed();
}

// The id is only what the caller claims to be. Handlers pass it to isSessionOpen together with the
// bearer token before they use it for anything else.
QString userIdOf(const QHttpServerRequest &request)
{
    return request.query().queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded);
}

// The code in the body and the HTTP status are separate: most refusals use the same number for
// both, but too little gold is code 1011 with status 200. Successful replies carry code 0.
QHttpServerResponse workshopError(int code, const QString &message, Status status)
{
    return DevPlatform::json(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}},
                             status);
}

// A small ZIP archive built in memory: the manifest, a readme and one device
// description per package.
QByteArray buildZip(const QList<QPair<QString, QByteArray>> &files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    // zip_open_from_source takes over one reference and zip_close releases it. This extra
    // reference keeps the buffer alive, so the finished archive can be read back below.
    zip_source_keep(buffer);
    // ZIP_TRUNCATE starts an empty archive whatever the source holds, which suits a buffer created
    // with no data.
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        zip_error_fini(&error);
        return {};
    }
    // libzip copies each entry's data only at zip_close; keep it alive.
    QList<QByteArray> keep;
    for (const auto &[name, data] : files) {
        // The list may move its elements as it grows, but each QByteArray's data stays where it is
        // on the heap, so pointers given to earlier sources remain valid. The final 0 below tells
        // libzip not to free that memory itself.
        keep.append(data);
        zip_source_t *source = zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(data.size()), 0);
        // The archive owns the source only once zip_file_add succeeds, so on failure it must be
        // freed here. A null source is accepted by zip_source_free, which lets both failures share
        // one branch.
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            zip_source_free(buffer);
            zip_error_fini(&error);
            return {};
        }
    }
    QByteArray result;
    // The archive is written into the buffer only here. After success the archive handle is gone
    // and must not be touched; after a failure it is still open, which is why the other branch
    // discards it.
    if (zip_close(archive) == 0) {
        zip_stat_t st;
        // The buffer now contains the whole ZIP. Its size has to be known first to make room in
        // the result, and the source must be opened before it can be read.
        if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
            result.resize(qsizetype(st.size));
            const zip_int64_t read = zip_source_read(buffer, result.data(), st.size);
            zip_source_close(buffer);
            // A short read would leave a damaged archive, so it is turned into the empty result
            // that callers take as failure.
            if (read != zip_int64_t(st.size))
                result.clear();
        }
    } else {
        zip_discard(archive);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return result;
}

// Derives the file name, manifest and contents from one seed entry, so the same device id appears
// in all of them. A failed ZIP shows only as empty bytes; the hash and file name are set
// regardless, so callers must look at the bytes.
ModPackage buildPackage(const QJsonObject &mod)
{
    const QString modId = mod.value(QStringLiteral("modId")).toString();
    const QString version = mod.value(QStringLiteral("version")).toString();
    // Each run of characters other than ASCII letters and digits becomes one hyphen, so the id can
    // serve in file names and addresses: "acme.my__mod" becomes "acme-my-mod". The copy is needed
    // because replace changes the string in place.
    const QString deviceId = QString(modId).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                    QStringLiteral("-"));
    ModPackage package;
    package.manifest = QJsonObject{
        {QStringLiteral("modId"), modId},
        {QStringLiteral("displayName"), mod.value(QStringLiteral("displayName"))},
        {QStringLiteral("author"), mod.value(QStringLiteral("authorDisplayName"))},
        {QStringLiteral("description"), mod.value(QStringLiteral("description"))},
        {QStringLiteral("version"), version},
        {QStringLiteral("formatVersion"), 1},
        {QStringLiteral("devices"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), deviceId},
                                {QStringLiteral("name"), mod.value(QStringLiteral("displayName"))},
                                {QStringLiteral("definition"), QStringLiteral("devices/%1.device.json").arg(deviceId)}}}},
    };
    const QByteArray readme = QStringLiteral("%1 v%2\n\n%3\n\n（开发服务器生成的示例 Mod 包）\n")
                                  .arg(mod.value(QStringLiteral("displayName")).toString(), version,
                                       mod.value(QStringLiteral("description")).toString())
                                  .toUtf8();
    const QJsonObject device{{QStringLiteral("id"), deviceId},
                             {QStringLiteral("category"), QStringLiteral("sample")},
                             {QStringLiteral("ratedVoltageKv"), 10}};
    package.bytes = buildZip({
        {QStringLiteral("mod.manifest.json"), QJsonDocument(package.manifest).toJson()},
        {QStringLiteral("README.txt"), readme},
        {QStringLiteral("devices/%1.device.json").arg(deviceId), QJsonDocument(device).toJson()},
    });
    package.sha256 = QString::fromLatin1(QCryptographicHash::hash(package.bytes, QCryptographicHash::Sha256).toHex());
    package.fileName = QStringLiteral("%1-%2.kstfmod").arg(deviceId, version);
    return package;
}

// Overwrites any hash the seed entry has, so the catalogue shows the hash of the bytes really
// served. The grant reply uses the same string.
QJsonObject catalogueEntry(const QJsonObject &mod, const ModPackage &package)
{
    QJsonObject entry = mod;
    entry.insert(QStringLiteral("packageHash"), package.sha256);
    return entry;
}

// Scans the catalogue in order and returns the first match. When nothing matches, out is left as
// it was, so callers must check the result.
bool findMod(const State &state, int id, QJsonObject &out)
{
    for (const QJsonValue &value : state.mods) {
        if (value.toObject().value(QStringLiteral("id")).toInt() == id) {
            out = value.toObject();
            return true;
        }
    }
    return false;
}

// The parts of a multipart/form-data body, by name: (file name, body).
QHash<QString, QPair<QString, QByteArray>> formParts(const QHttpServerRequest &request)
{
    QHash<QString, QPair<QString, QByteArray>> parts;
    // A body of another type, or one without a boundary, yields no parts, and the upload handler
    // then reports a missing package.
    const QByteArray type = request.value("Content-Type");
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch match = boundaryPattern.match(QString::fromLatin1(type));
    if (!type.startsWith("multipart/form-data") || !match.hasMatch())
        return parts;
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    const QByteArray body = request.body();
    // Each round starts with at on a delimiter. With boundary X and a body of "--X", headers, data
    // and "--X--", at moves from 0 to 3, reads one part, lands on the next delimiter, and stops
    // because "--" follows it.
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            break;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps those two bytes out of the file data. If the headers have no end, this
        // result means nothing and the check below ends the loop.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd);
        if (headersEnd < 0 || next < 0)
            break;
        const QString headers = QString::fromUtf8(body.mid(at, headersEnd - at));
        static const QRegularExpression namePattern(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression filePattern(QStringLiteral("filename=\"([^\"]*)\""));
        const QString name = namePattern.match(headers).captured(1);
        const QString fileName = filePattern.match(headers).captured(1);
        // The 4 skips the blank line after the headers: with headersEnd at 50 and next at 60, the
        // data starts at 54 and is 6 bytes long. A repeated name replaces the earlier part.
        parts.insert(name, {fileName, body.mid(headersEnd + 4, next - headersEnd - 4)});
        // Steps over the line break only, so that at is on the delimiter again as the loop
        // expects.
        at = next + 2;
    }
    return parts;
}

} // namespace

// Fills the state from the seed and then adds the routes. The handlers share the state through a
// shared pointer that keeps it alive, but they hold the platform by reference, so it must outlive
// them.
void addWorkshopRoutes(DevPlatform &platform)
{
    auto state = std::make_shared<State>();
    const QJsonObject workshop = platform.seed().raw().value(QStringLiteral("workshop")).toObject();
    for (const QJsonValue &creator : workshop.value(QStringLiteral("creators")).toArray())
        state->creators.insert(creator.toString());
    for (const QJsonValue &value : workshop.value(QStringLiteral("mods")).toArray()) {
        const QJsonObject mod = value.toObject();
        const ModPackage package = buildPackage(mod);
        // A mod without a package is left out of the catalogue as well, so players are not offered
        // something that cannot be downloaded.
        if (package.bytes.isEmpty())
            continue;
        const int id = mod.value(QStringLiteral("id")).toInt();
        state->packages.insert(id, package);
        state->packagesByFile.insert(package.fileName, package);
        state->mods.append(catalogueEntry(mod, package));
    }

    platform.http().route(
        QStringLiteral("/wp-json/calder/v1/mods"), QHttpServerRequest::Method::Get,
        [state](const QHttpServerRequest &request) {
            const QUrlQuery query = request.query();
            const QString pricing = query.queryItemValue(QStringLiteral("pricing"));
            // A missing, unreadable or negative number ends up as 1 here, and likewise for the
            // page size, which is also capped at 200.
            const int page = qMax(1, query.queryItemValue(QStringLiteral("page")).toInt());
            const int perPage = qBound(1, query.queryItemValue(QStringLiteral("per_page")).toInt(), 200);
            QJsonArray matching;
            for (const QJsonValue &value : state->mods) {
                // A mod that doesn't say whether it is free counts as free, here and in the
                // download route. A pricing value other than "free" or "paid" filters nothing.
                const bool free = value.toObject().value(QStringLiteral("isFree")).toBool(true);
                if ((pricing == QLatin1String("free") && !free) || (pricing == QLatin1String("paid") && free))
                    continue;
                matching.append(value);
            }
            QJsonArray items;
            // With page 3 and 20 per page the loop starts at index 40; of 45 matching mods it
            // returns 5, while total still says 45. A page past the end gives an empty list. The
            // multiplication is done in qsizetype so a huge page number can't overflow an int.
            for (qsizetype i = qsizetype(page - 1) * perPage; i < matching.size() && items.size() < perPage; ++i)
                items.append(matching.at(i));
            return DevPlatform::json(QJsonObject{
                {QStringLiteral("code"), 0},
                {QStringLiteral("message"), QStringLiteral("ok")},
                {QStringLiteral("data"),
                 QJsonObject{{QStringLiteral("items"), items},
                             {QStringLiteral("page"), page},
                             {QStringLiteral("perPage"), perPage},
                             {QStringLiteral("total"), matching.size()}}},
            });
        });

    platform.http().route(
        QStringLiteral("/wp-json/calder/v1/mods/<arg>/download"), QHttpServerRequest::Method::Post,
        [&platform, state](int id, const QHttpServerRequest &request) {
            const QString userId = userIdOf(request);
            if (!platform.isSessionOpen(userId, bearerToken(request)))
                return workshopError(401, QStringLiteral("请先登录启动器账号"), Status::Unauthorized);
            QJsonObject mod;
            if (!findMod(*state, id, mod) || !state->packages.contains(id))
                return workshopError(404, QStringLiteral("Mod 不存在或已下架"), Status::NotFound);

            // A repeated request (after a time-out) gets the first answer and
            // is never charged twice.
            const QString key = userId + QLatin1Char('|') + QString::fromLatin1(request.value("Idempotency-Key"));
            if (!request.value("Idempotency-Key").isEmpty() && state->grants.contains(key))
                return DevPlatform::json(state->grants.value(key));

            const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
            // -1 stands for a missing body or price. It can't equal a positive price, so a paid
            // mod is not charged unless the caller names its price.
            const int expected = body ? body->value(QStringLiteral("expectedPriceGold")).toInt(-1) : -1;
            const bool free = mod.value(QStringLiteral("isFree")).toBool(true);
            const int price = free ? 0 : mod.value(QStringLiteral("priceGold")).toInt();
            QSet<int> &owned = state->owned[userId];
            int goldSpent = 0;
            // Refusals come before any change, so a failed purchase leaves wallet and ownership
            // untouched. With 500 gold and a price of 300, the first download leaves 200 and
            // reports 300 spent; a later one finds the mod owned and reports 0.
            if (price > 0 && !owned.contains(id)) {
                if (expected != price)
                    return workshopError(409, QStringLiteral("Mod 价格已变化，请刷新后重试"), Status::Conflict);
                // The player's one gold wallet, which every store charges.
                qint64 &gold = platform.goldWallets()[userId];
                if (gold < price)
                    return workshopError(1011, QStringLiteral("金币不足，可点击充值后重试"), Status::Ok);
                gold -= price;
                owned.insert(id);
                goldSpent = price;
            }

            const ModPackage package = state->packages.value(id);
            const QString version = mod.value(QStringLiteral("version")).toString();
            const QJsonObject reply{
                {QStringLiteral("code"), 0},
                {QStringLiteral("message"), QStringLiteral("ok")},
                {QStringLiteral("data"),
                 QJsonObject{
                     {QStringLiteral("packageUrl"),
                      platform.origin().resolved(QUrl(kPackagePrefix + package.fileName)).toString()},
                     {QStringLiteral("modId"), mod.value(QStringLiteral("modId"))},
                     {QStringLiteral("version"), version},
                     // The same text as the catalogue's: the launcher compares them to spot updates.
                     {QStringLiteral("packageHash"), package.sha256},
                     {QStringLiteral("packageSizeBytes"), package.bytes.size()},
                     {QStringLiteral("formatVersion"), 1},
                     {QStringLiteral("releaseId"), QStringLiteral("rel-%1-%2").arg(id).arg(version)},
                     {QStringLiteral("manifest"), package.manifest},
                     {QStringLiteral("goldSpent"), goldSpent},
                 }},
            };
            // Stored after the charge, so a repeat with this key returns the same goldSpent
            // without reaching the wallet.
            if (!request.value("Idempotency-Key").isEmpty())
                state->grants.insert(key, reply);
            return DevPlatform::json(reply);
        });

    platform.http().route(QStringLiteral("/wp-content/uploads/kestrafen-mods/<arg>"), QHttpServerRequest::Method::Get,
                          [state](const QString &fileName) {
                              // The name is only looked up among the packages built at start; no
                              // file on disk is read.
                              if (!state->packagesByFile.contains(fileName))
                                  return QHttpServerResponse(Status::NotFound);
                              return QHttpServerResponse("application/octet-stream",
                                                         state->packagesByFile.value(fileName).bytes);
                          });

    platform.http().route(
        QStringLiteral("/wp-json/calder/v1/mods/upload"), QHttpServerRequest::Method::Post,
        [&platform, state](const QHttpServerRequest &request) {
            const QString userId = userIdOf(request);
            if (!platform.isSessionOpen(userId, bearerToken(request)))
                return workshopError(401, QStringLiteral("请先登录启动器账号"), Status::Unauthorized);
            if (!state->creators.contains(userId))
                return workshopError(403, QStringLiteral("仅认证 Mod 创作者可上传，请先申请创作者"), Status::Forbidden);
            // Measures the whole request body, including the form's own headers and delimiters,
            // and runs before the parts are copied out. Exactly 64 MB still passes.
            if (request.body().size() > kMaxUploadBytes)
                return workshopError(413, QStringLiteral("Mod 包超过 64 MB，请精简后再上传"), Status::PayloadTooLarge);
            const auto parts = formParts(request);
            const auto package = parts.value(QStringLiteral("package"));
            // A plain form field without a file name is refused just like an empty file.
            if (package.first.isEmpty() || package.second.isEmpty())
                return workshopError(400, QStringLiteral("请选择要上传的 Mod 包"), Status::BadRequest);
            // ZIP files begin with the letters "PK". Nothing further is checked, and the upload is
            // not stored or added to the catalogue; the reply only confirms its file name.
            if (!package.second.startsWith("PK"))
                return workshopError(400, QStringLiteral("Mod 包不是有效的 ZIP 文件"), Status::BadRequest);
            return DevPlatform::json(QJsonObject{
                {QStringLiteral("code"), 0},
                {QStringLiteral("message"), QStringLiteral("ok")},
                {QStringLiteral("data"),
                 QJsonObject{{QStringLiteral("message"),
                              QStringLiteral("已收到 %1，等待审核").arg(package.first)}}},
            });
        });

    // The real page lists the platform's mods and downloadable content; here
    // it only says where the player landed.
    platform.http().route(QStringLiteral("/kestrafen-mod-dlc/"), QHttpServerRequest::Method::Get, [] {
        const QString html = QStringLiteral(
            "<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\">"
            "<title>Mod 与 DLC（开发服务器）</title><h1>Kestrafen Mod 与 DLC</h1>"
            "<p>这是开发服务器的示意页面；工坊内容请在启动器的创意工坊中浏览。</p></html>");
        return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
    });
}
