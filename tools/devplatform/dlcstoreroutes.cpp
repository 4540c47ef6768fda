// DLC store routes of the development server: the paged catalogue (all packs
// or the owned ones), orders (free claim, gold, and a checkout page standing
// in for the external payment methods), order queries, download grants and
// the packages themselves. The packages are ZIP files built at start from the
// seed ("dlcStore"), each with its "pack.json", so the launcher's verified
// install can be tried by hand.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/featurerequest.h"
#include "tools/devplatform/routegroups.h"

#include <QDateTime>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <zip.h>

#include <cstdio>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;
using namespace FeatureRequest;

// Shared by the route registration and the package address in downloadGrant(), which must agree
// for a granted download to be found.
const QString kFeatureBase = QStringLiteral("/wp-json/calder/v1/");

// One DLC pack with its finished package. The accessors read the seeded fields on each call; a
// missing number reads as 0 and a missing text as empty.
struct Pack
{
    QJsonObject fields; // the catalogue fields as seeded
    // The user ids that own the pack. Catalogue, orders and download grants all decide ownership
    // from this set.
    QSet<QString> ownedBy;
    QByteArray package; // the ZIP
    QString packageHash;
    // Hash of the pack.json bytes. The catalogue hands it out and an order must send it back,
    // which shows that the buyer saw the current content.
    QString manifestHash;

    qint64 id() const { return qint64(fields.value(QStringLiteral("id")).toDouble()); }
    QString packId() const { return fields.value(QStringLiteral("packId")).toString(); }
    QString version() const { return fields.value(QStringLiteral("version")).toString(); }
    qint64 priceGold() const { return qint64(fields.value(QStringLiteral("priceGold")).toDouble()); }
    qint64 priceMinor() const { return qint64(fields.value(QStringLiteral("priceMinor")).toDouble()); }
    // Both prices must be zero, so a pack seeded without any price is free as well.
    bool isFree() const { return priceGold() == 0 && priceMinor() == 0; }
    // Also the last segment of the download address. Pack "north" in version "1.2" gives
    // "north-1.2.zip".
    QString packageName() const { return packId() + QLatin1Char('-') + version() + QStringLiteral(".zip"); }
};

struct Order
{
    QString orderNo;
    QString userId;
    // The numeric id of the pack, not the text that Pack::packId() returns.
    qint64 packId = 0;
    QString status; // "pending", "paid", "owned", "cancelled"
};

// The store's data, shared by all its route handlers through one shared_ptr. It lives in memory,
// so orders and purchases last only as long as the process. Handlers run one after another on the
// server's thread, which is why nothing here is locked.
struct StoreState
{
    QList<Pack> packs;
    // Not owned: it points into the platform object, so gold spent here is also gone for the other
    // route groups.
    QHash<QString, qint64> *gold = nullptr; // the platform's wallet: user id -> gold
    QHash<QString, Order> orders;
    // The user id is part of the key, so two players who send the same Idempotency-Key do not
    // receive each other's orders.
    QHash<QString, QString> ordersByKey; // user + "\n" + Idempotency-Key -> order number
    int pageSize = 6;
    int nextOrder = 1;
};

// Returns 64 lower-case hex digits, or an empty string if the digest fails. Empty data still has a
// proper hash.
QString sha256Hex(const QByteArray &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// A ZIP of the given entries, in order, built in memory with libzip.
QByteArray buildZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        return {};
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // libzip takes over the source only when the open succeeds, so after a failure it has to be
    // freed here.
    if (!archive) {
        zip_source_free(target);
        return {};
    }
    // The extra reference keeps the buffer alive after the archive is closed, when the finished
    // bytes are read from it.
    zip_source_keep(target);
    for (const auto &[name, data] : entries) {
        // The source refers to the entry's bytes without copying them, and libzip reads them only
        // when the archive is closed. The entries must therefore stay unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // A successful zip_file_add owns the source; after a failure it is still ours to free.
        // Discarding the archive drops its own reference to the target, and the second free drops
        // the one kept above.
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            zip_source_free(target);
            return {};
        }
    }
    QByteArray result;
    if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
        // The length of the finished archive is found by seeking to its end. Going back to the
        // start is needed before reading.
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        if (size > 0) {
            result.resize(qsizetype(size));
            // A short read clears the result, so the caller sees an empty array and not a
            // truncated archive.
            if (zip_source_read(target, result.data(), zip_uint64_t(size)) != size)
                result.clear();
        }
        zip_source_close(target);
    } else {
        zip_discard(archive);
    }
    zip_source_free(target);
    return result;
}

// The pack's package: "pack.json" first, then its files.
void buildPackage(Pack &pack, const QJsonArray &files, const QJsonArray &missions)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    QJsonArray declared;
    for (const QJsonValue &value : files) {
        const QJsonObject file = value.toObject();
        const QByteArray content = file.value(QStringLiteral("content")).toString().toUtf8();
        const QString path = file.value(QStringLiteral("path")).toString();
        // The manifest lists each file with the hash and length of exactly the bytes that go into
        // the archive. The length counts UTF-8 bytes, so a text of one "é" has 2.
        declared.append(QJsonObject{{QStringLiteral("path"), path},
                                    {QStringLiteral("sha256"), sha256Hex(content)},
                                    {QStringLiteral("bytes"), content.size()}});
        entries.append({path.toUtf8(), content});
    }
    const QByteArray manifest = QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1},
                                                          {QStringLiteral("packId"), pack.packId()},
                                                          {QStringLiteral("contentVersion"), pack.version()},
                                                          {QStringLiteral("title"), pack.fields.value(QStringLiteral("title"))},
                                                          {QStringLiteral("files"), declared},
                                                          {QStringLiteral("missions"), missions}})
                                    .toJson(QJsonDocument::Indented);
    // The manifest can only be written once all files are hashed, yet it has to come first in the
    // archive, hence the prepend. It does not list itself, since it cannot contain its own hash.
    entries.prepend({QByteArrayLiteral("pack.json"), manifest});
    pack.package = buildZip(entries);
    pack.packageHash = sha256Hex(pack.package);
    // Hashed from the same bytes that were packed, so it can be compared with the pack.json taken
    // out of the ZIP. A change to any file changes that file's declared hash and with it this one.
    pack.manifestHash = sha256Hex(manifest);
}

// Builds the store from its seed section. A missing section gives a store without packs, whose
// routes still answer.
std::shared_ptr<StoreState> loadState(const QJsonObject &seed, QHash<QString, qint64> &gold)
{
    auto state = std::make_shared<StoreState>();
    state->gold = &gold;
    // At least 1, because catalogue() divides by the page size.
    state->pageSize = qMax(1, seed.value(QStringLiteral("pageSize")).toInt(6));
    const QJsonObject wallets = seed.value(QStringLiteral("wallets")).toObject();
    for (auto it = wallets.begin(); it != wallets.end(); ++it) {
        // The wallets are shared between groups, so a balance that another group has already set
        // is kept and the seeded one is ignored.
        if (!gold.contains(it.key()))
            gold.insert(it.key(), qint64(it.value().toObject().value(QStringLiteral("gold")).toDouble()));
    }
    for (const QJsonValue &value : seed.value(QStringLiteral("packs")).toArray()) {
        Pack pack;
        pack.fields = value.toObject();
        // Owners, files and missions are taken out of the fields because the remaining object is
        // sent to clients as the catalogue entry.
        for (const QJsonValue &user : pack.fields.take(QStringLiteral("ownedBy")).toArray())
            pack.ownedBy.insert(user.toString());
        const QJsonArray files = pack.fields.take(QStringLiteral("files")).toArray();
        const QJsonArray missions = pack.fields.take(QStringLiteral("missions")).toArray();
        buildPackage(pack, files, missions);
        // A failed build is reported with the pack's name but does not stop the server from
        // starting.
        if (pack.package.isEmpty())
            std::fprintf(stderr, "devplatform: could not build the package of DLC %s\n", qPrintable(pack.packId()));
        state->packs.append(pack);
    }
    return state;
}

// Returns a pointer into state.packs. It stays usable because packs are only added while the state
// is loaded, before any request.
Pack *findPack(StoreState &state, const QString &idText)
{
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    for (Pack &pack : state.packs) {
        // Text that is not a number converts to 0, so without the ok test "abc" would find a pack
        // with id 0.
        if (ok && pack.id() == id)
            return &pack;
    }
    return nullptr;
}

// Adds what the seed cannot hold: whether this player owns the pack, and the manifest hash that
// createOrder() expects back.
QJsonObject catalogueItem(const Pack &pack, const QString &userId)
{
    QJsonObject item = pack.fields;
    item.insert(QStringLiteral("owned"), pack.ownedBy.contains(userId));
    item.insert(QStringLiteral("manifestHash"), pack.manifestHash);
    return item;
}

QHttpServerResponse catalogue(StoreState &state, const QString &userId, const QHttpServerRequest &request)
{
    // Only the exact value "1" selects the owned packs; with any other value or none, all packs
    // are listed.
    const bool ownedOnly = request.query().queryItemValue(QStringLiteral("owned")) == QLatin1String("1");
    QList<const Pack *> matches;
    for (const Pack &pack : std::as_const(state.packs)) {
        if (!ownedOnly || pack.ownedBy.contains(userId))
            matches.append(&pack);
    }
    // Zero and negative page numbers become page 1, which keeps the start index below from going
    // negative.
    const int page = qMax(1, queryInt(request, QStringLiteral("page"), 1));
    QJsonArray items;
    // With 14 matches and 6 per page, page 3 starts at index 12 and holds 2 items. A page past the
    // end stays empty. The cast comes before the multiplication, so a huge page number does not
    // overflow int.
    for (qsizetype i = qsizetype(page - 1) * state.pageSize; i < matches.size() && items.size() < state.pageSize; ++i)
        items.append(catalogueItem(*matches.at(i), userId));
    // Rounds up: 14 matches give (14 + 5) / 6 = 3 pages. An empty result still reports one page.
    const qsizetype pages = (matches.size() + state.pageSize - 1) / state.pageSize;
    return ok(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("totalPages"), qMax<qsizetype>(1, pages)}});
}

QJsonObject orderState(const DevPlatform &platform, const Order &order)
{
    QJsonObject data{{QStringLiteral("orderNo"), order.orderNo}, {QStringLiteral("status"), order.status}};
    // Only an unpaid order carries a checkout address. It uses the platform's origin, whose port
    // may have been chosen when listening began.
    if (order.status == QLatin1String("pending")) {
        QUrl checkout = platform.origin();
        checkout.setPath(QStringLiteral("/dlc-checkout/"));
        checkout.setQuery(QStringLiteral("order=") + order.orderNo);
        data.insert(QStringLiteral("checkoutUrl"), checkout.toString());
    }
    return data;
}

// Handles a purchase in a fixed order: repeated request, body, manifest hash, then ownership and
// payment. No refusal follows the gold deduction, so a player is never charged for an order that
// is then turned down.
QHttpServerResponse createOrder(const DevPlatform &platform, StoreState &state, Pack &pack, const QString &userId,
                                const QHttpServerRequest &request)
{
    const QByteArray idempotencyKey = request.value("Idempotency-Key");
    const QString keySlot = userId + QLatin1Char('\n') + QString::fromLatin1(idempotencyKey);
    // A repeated key returns the first order in its present state, before the body is even read,
    // so a retry charges nothing twice. If that order was paid at the checkout in the meantime,
    // the answer says "paid".
    if (!idempotencyKey.isEmpty() && state.ordersByKey.contains(keySlot))
        return ok(orderState(platform, state.orders.value(state.ordersByKey.value(keySlot))));

    const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
    if (!body)
        return refuse(400, QStringLiteral("订单请求无效"), Status::BadRequest);
    const QString method = body->value(QStringLiteral("method")).toString();
    // A missing amount becomes -1, which matches no price; even a free claim must state 0
    // explicitly.
    const qint64 amount = qint64(body->value(QStringLiteral("expectedAmount")).toDouble(-1));
    if (body->value(QStringLiteral("manifestHash")).toString() != pack.manifestHash)
        return refuse(409, QStringLiteral("DLC 已更新，请刷新商城后重新确认"), Status::Conflict);

    Order order;
    // The counter is padded to at least five digits, so the first order ends in 00001. It does not
    // restart with a new day, and an order refused further down leaves a gap in the numbers.
    order.orderNo = QStringLiteral("DLC%1%2")
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd")))
                        .arg(state.nextOrder++, 5, 10, QLatin1Char('0'));
    order.userId = userId;
    order.packId = pack.id();
    // Ownership comes before the payment method, so a player who already has the pack gets an
    // "owned" order without being charged, whatever method was sent.
    if (pack.ownedBy.contains(userId)) {
        order.status = QStringLiteral("owned");
    } else if (method == QLatin1String("free")) {
        if (!pack.isFree() || amount != 0)
            return refuse(409, QStringLiteral("此 DLC 不是免费内容"), Status::Conflict);
        order.status = QStringLiteral("paid");
    } else if (method == QLatin1String("gold")) {
        // A gold price below 1 means the pack is not sold for gold. Without that test, a pack with
        // only a money price could be had for 0 gold.
        if (pack.priceGold() < 1 || amount != pack.priceGold())
            return refuse(409, QStringLiteral("价格已变化，请刷新商城后重新确认"), Status::Conflict);
        // A player without a wallet counts as having 0 gold. With 120 gold and a price of 50, the
        // purchase leaves 70.
        if (state.gold->value(userId) < amount)
            return refuse(402, QStringLiteral("金币不足，请先充值"), Status::PaymentRequired);
        (*state.gold)[userId] -= amount;
        order.status = QStringLiteral("paid");
    } else if (method == QLatin1String("alipay") || method == QLatin1String("wechat")) {
        // Money prices are compared in hundredths. The order stays pending and grants nothing
        // until checkout() marks it as paid.
        if (pack.priceMinor() < 1 || amount != pack.priceMinor())
            return refuse(409, QStringLiteral("价格已变化，请刷新商城后重新确认"), Status::Conflict);
        order.status = QStringLiteral("pending");
    } else {
        return refuse(400, QStringLiteral("不支持的支付方式"), Status::BadRequest);
    }
    // Free and gold orders give ownership at once; a pending one gives it in checkout().
    if (order.status == QLatin1String("paid"))
        pack.ownedBy.insert(userId);
    state.orders.insert(order.orderNo, order);
    // The key is stored only with an accepted order, so after a refusal the player can try again
    // with the same key.
    if (!idempotencyKey.isEmpty())
        state.ordersByKey.insert(keySlot, order.orderNo);
    return ok(orderState(platform, order));
}

// Gives an owner the package's address along with the sizes and hashes to check the download
// against. The last path segment has to equal packageName(), because the package route looks packs
// up by it.
QHttpServerResponse downloadGrant(const DevPlatform &platform, const Pack &pack, const QString &userId)
{
    if (!pack.ownedBy.contains(userId))
        return refuse(403, QStringLiteral("请先购买或领取此 DLC"), Status::Forbidden);
    // The launcher sends its session headers with the download; the query
    // names the player they belong to.
    QUrl packageUrl = platform.origin();
    packageUrl.setPath(kFeatureBase + QStringLiteral("dlc/packages/") + pack.packageName());
    packageUrl.setQuery(QUrlQuery{{QStringLiteral("launcherUserId"), userId}});
    return ok(QJsonObject{{QStringLiteral("packId"), pack.packId()},
                          {QStringLiteral("version"), pack.version()},
                          {QStringLiteral("packageUrl"), packageUrl.toString()},
                          {QStringLiteral("packageSize"), pack.package.size()},
                          {QStringLiteral("packageHash"), pack.packageHash},
                          {QStringLiteral("manifestHash"), pack.manifestHash}});
}

// The title is escaped here but the body is inserted as HTML, so callers must escape any text they
// put into it. Both are filled in by one arg() call, so a "%2" within the title is not replaced.
QHttpServerResponse page(const QString &title, const QString &body)
{
    const QString html = QStringLiteral("<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\"><title>%1</title>"
                                        "<h1>%1</h1>%2<p>这是开发服务器的示意收银台。</p></html>")
                             .arg(title.toHtmlEscaped(), body);
    return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
}

// The external payment: the page offers to pay or to cancel the order.
QHttpServerResponse checkout(StoreState &state, const QHttpServerRequest &request, const QString &action)
{
    const QString orderNo = request.query().queryItemValue(QStringLiteral("order"), QUrl::FullyDecoded);
    auto it = state.orders.find(orderNo);
    if (it == state.orders.end())
        return page(QStringLiteral("订单不存在"), QString());
    Order &order = *it;
    const QString escaped = orderNo.toHtmlEscaped();
    // The number is needed in two forms: HTML-escaped for the text and percent-encoded for the
    // links.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(orderNo));
    if (order.status == QLatin1String("pending") && action == QLatin1String("pay")) {
        order.status = QStringLiteral("paid");
        // Paying grants the pack to the player who placed the order, which is what later lets
        // downloadGrant() succeed for that player.
        for (Pack &pack : state.packs) {
            if (pack.id() == order.packId)
                pack.ownedBy.insert(order.userId);
        }
    } else if (order.status == QLatin1String("pending") && action == QLatin1String("cancel")) {
        order.status = QStringLiteral("cancelled");
    }
    // Tested after the changes above, so the page that pays or cancels already shows the new
    // status. The number is passed unescaped because page() escapes its title.
    if (order.status != QLatin1String("pending"))
        return page(QStringLiteral("订单 %1").arg(orderNo),
                    QStringLiteral("<p>订单状态：%1。请回到启动器点击“查询订单”。</p>").arg(order.status.toHtmlEscaped()));
    return page(QStringLiteral("收银台"),
                QStringLiteral("<p>订单 %1 等待付款。</p><p><a href=\"/dlc-checkout/pay?order=%2\">模拟支付完成</a>"
                               " · <a href=\"/dlc-checkout/cancel?order=%2\">取消订单</a></p>")
                    .arg(escaped, encoded));
}

// The store's introduction page that the launcher's store page opens in the
// browser: the seeded packs with their prices.
QHttpServerResponse introduction(const StoreState &state)
{
    // Each row states every price the pack has: 30 gold and 1250 hundredths read "30 金币 / ¥12.50".
    // A pack with neither is shown as free.
    QString rows;
    for (const Pack &pack : state.packs) {
        QStringList price;
        if (pack.priceGold() > 0)
            price << QStringLiteral("%1 金币").arg(pack.priceGold());
        if (pack.priceMinor() > 0)
            price << QStringLiteral("¥%1").arg(QString::number(pack.priceMinor() / 100.0, 'f', 2));
        // All values go into a single arg() call, so a percent sign followed by a digit in a
        // seeded title or description stays as written.
        rows += QStringLiteral("<li><b>%1</b> v%2 · %3<br>%4</li>")
                    .arg(pack.fields.value(QStringLiteral("title")).toString().toHtmlEscaped(), pack.version().toHtmlEscaped(),
                         price.isEmpty() ? QStringLiteral("免费") : price.join(QStringLiteral(" / ")),
                         pack.fields.value(QStringLiteral("description")).toString().toHtmlEscaped());
    }
    const QString html = QStringLiteral("<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\">"
                                        "<title>Kestrafen DLC</title><h1>Kestrafen DLC</h1><ul>%1</ul>"
                                        "<p>这是开发服务器的示意介绍页；在启动器的 DLC 商城中领取或购买。</p></html>")
                             .arg(rows);
    return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
}

} // namespace

// Each handler holds its own shared_ptr to the state, which therefore lives as long as the routes
// do. The platform is captured by reference; it owns the HTTP server that keeps the handlers.
void addDlcStoreRoutes(DevPlatform &platform)
{
    // The section is read once, here. A later change to the raw seed does not reach the store.
    auto state = loadState(platform.seed().raw().value(QStringLiteral("dlcStore")).toObject(), platform.goldWallets());
    using Method = QHttpServerRequest::Method;
    const QString base = kFeatureBase + QStringLiteral("dlc");

    platform.http().route(base, Method::Get, [&platform, state](const QHttpServerRequest &request) {
        const QString userId = authenticatedUser(platform, request);
        // An empty user id means that no session was recognised, so the handler answers before
        // touching the store.
        return userId.isEmpty() ? sessionRequired() : catalogue(*state, userId, request);
    });
    platform.http().route(base + QStringLiteral("/orders/<arg>"), Method::Get,
                          [&platform, state](const QString &orderNo, const QHttpServerRequest &request) {
                              const QString userId = authenticatedUser(platform, request);
                              if (userId.isEmpty())
                                  return sessionRequired();
                              const auto it = state->orders.constFind(orderNo);
                              // Another player's order gets the same answer as an unknown number,
                              // so the reply does not reveal that it exists.
                              if (it == state->orders.cend() || it->userId != userId)
                                  return refuse(404, QStringLiteral("订单不存在"), Status::NotFound);
                              return ok(orderState(platform, *it));
                          });
    platform.http().route(base + QStringLiteral("/packages/<arg>"), Method::Get,
                          [&platform, state](const QString &name, const QHttpServerRequest &request) {
                              if (authenticatedUser(platform, request).isEmpty())
                                  return sessionRequired();
                              // Packages are served from memory, and the requested name must equal
                              // a pack's file name exactly.
                              for (const Pack &pack : std::as_const(state->packs)) {
                                  if (pack.packageName() == name)
                                      return QHttpServerResponse("application/zip", pack.package);
                              }
                              return refuse(404, QStringLiteral("DLC 安装包不存在"), Status::NotFound);
                          });
    // The order query above has the words the other way round, orders/ and then a number. It is a
    // GET and this a POST, so the two patterns do not compete.
    platform.http().route(base + QStringLiteral("/<arg>/orders"), Method::Post,
                          [&platform, state](const QString &id, const QHttpServerRequest &request) {
                              const QString userId = authenticatedUser(platform, request);
                              if (userId.isEmpty())
                                  return sessionRequired();
                              // The pointer is not const because a completed order adds the player
                              // to the pack's owners.
                              Pack *pack = findPack(*state, id);
                              if (!pack)
                                  return refuse(404, QStringLiteral("DLC 不存在"), Status::NotFound);
                              return createOrder(platform, *state, *pack, userId, request);
                          });
    platform.http().route(base + QStringLiteral("/<arg>/download"), Method::Post,
                          [&platform, state](const QString &id, const QHttpServerRequest &request) {
                              const QString userId = authenticatedUser(platform, request);
                              if (userId.isEmpty())
                                  return sessionRequired();
                              const Pack *pack = findPack(*state, id);
                              if (!pack)
                                  return refuse(404, QStringLiteral("DLC 不存在"), Status::NotFound);
                              return downloadGrant(platform, *pack, userId);
                          });
    // This page and the checkout ones below are meant for a browser, so they lie outside the API
    // prefix and answer with HTML.
    platform.http().route(QStringLiteral("/powerkestrafen-dlc/"), Method::Get, [state] { return introduction(*state); });
    platform.http().route(QStringLiteral("/dlc-checkout/"), Method::Get, [state](const QHttpServerRequest &request) {
        return checkout(*state, request, QString());
    });
    // Paying and cancelling are GET routes because the checkout page offers them as ordinary
    // links.
    platform.http().route(QStringLiteral("/dlc-checkout/pay"), Method::Get,
                          [state](const QHttpServerRequest &request) { return checkout(*state, request, QStringLiteral("pay")); });
    platform.http().route(QStringLiteral("/dlc-checkout/cancel"), Method::Get, [state](const QHttpServerRequest &request) {
        return checkout(*state, request, QStringLiteral("cancel"));
    });
}
