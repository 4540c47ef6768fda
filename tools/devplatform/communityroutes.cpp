// Community scenario routes of the development server: the scenario catalogue
// with search, sort, mission filters and facets, the detail, comment pages,
// comments, likes and purchases with gold or grid vouchers. Scenarios, their
// comments and the players' balances come from the seed ("communityScenes")
// and change in memory while the server runs.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/featurerequest.h"
#include "tools/devplatform/routegroups.h"

#include <QDateTime>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;
using namespace FeatureRequest;

// One top-level comment. Replies stay as the JSON they were seeded with and are handed out
// unchanged; a comment posted during the run starts with an empty array.
struct Comment
{
    qint64 id = 0;
    QString authorDisplay;
    QString content;
    QString createdAt;
    QJsonArray replies;
};

// One scenario, split into fixed JSON and live members. loadState takes likedBy, purchasedBy and
// comments out of the JSON, so a reply that copies fields does not carry the lists of user ids.
struct Scene
{
    QJsonObject fields; // as seeded, without the per-player and live members
    QSet<QString> likedBy;
    QSet<QString> purchasedBy;
    QList<Comment> comments; // newest first
    // JSON numbers are doubles, so an id is exact up to 2^53.
    qint64 id() const { return qint64(fields.value(QStringLiteral("id")).toDouble()); }
};

// The gold of a stored wallet is just the seeded start value: purchases charge the platform's
// gold, and the detail route overwrites this member in its own copy before showing it.
struct Wallet
{
    qint64 gold = 0;
    qint64 gridVoucher = 0;
};

// The handlers share one instance. The list of scenes does not grow or shrink after loading, so
// pointers to its elements stay valid while a request is handled.
struct CommunityState
{
    QList<Scene> scenes;
    QHash<QString, Wallet> wallets;  // grid vouchers; gold lives in the platform's wallet
    // Points at the platform's map and does not own it, so the platform has to outlive the routes.
    QHash<QString, qint64> *gold = nullptr;
    QHash<QString, QJsonObject> purchasesByKey; // user + "\n" + Idempotency-Key -> reply data
    // Both counters are raised before use: the first new comment gets 9001 and the first purchase
    // number is 70001.
    qint64 nextCommentId = 9000;
    qint64 nextPurchaseId = 70000;
};

// Builds the state from the "communityScenes" section; missing members give empty lists, empty
// texts and zeros. The seed itself is left unchanged, since the function works on copies.
std::shared_ptr<CommunityState> loadState(const QJsonObject &seed, QHash<QString, qint64> &gold)
{
    auto state = std::make_shared<CommunityState>();
    state->gold = &gold;
    const QJsonObject wallets = seed.value(QStringLiteral("wallets")).toObject();
    for (auto it = wallets.begin(); it != wallets.end(); ++it) {
        const QJsonObject wallet = it.value().toObject();
        // A balance that the platform already holds wins over the seeded one: with 500 present and
        // 100 seeded, 500 stays.
        if (!gold.contains(it.key()))
            gold.insert(it.key(), qint64(wallet.value(QStringLiteral("gold")).toDouble()));
        state->wallets.insert(it.key(), Wallet{qint64(wallet.value(QStringLiteral("gold")).toDouble()),
                                               qint64(wallet.value(QStringLiteral("gridVoucher")).toDouble())});
    }
    for (const QJsonValue &value : seed.value(QStringLiteral("scenes")).toArray()) {
        Scene scene;
        scene.fields = value.toObject();
        // take removes the member from fields while returning it, so the list ends up in the set
        // and nowhere else. A user listed twice counts once.
        for (const QJsonValue &user : scene.fields.take(QStringLiteral("likedBy")).toArray())
            scene.likedBy.insert(user.toString());
        for (const QJsonValue &user : scene.fields.take(QStringLiteral("purchasedBy")).toArray())
            scene.purchasedBy.insert(user.toString());
        // The seeded order is kept and nothing sorts it later, so the seed has to list comments
        // newest first.
        for (const QJsonValue &c : scene.fields.take(QStringLiteral("comments")).toArray()) {
            const QJsonObject comment = c.toObject();
            scene.comments.append(Comment{qint64(comment.value(QStringLiteral("id")).toDouble()),
                                          comment.value(QStringLiteral("authorDisplay")).toString(),
                                          comment.value(QStringLiteral("content")).toString(),
                                          comment.value(QStringLiteral("createdAt")).toString(),
                                          comment.value(QStringLiteral("replies")).toArray()});
        }
        state->scenes.append(scene);
    }
    return state;
}

// Text that is not a whole number is treated like an unknown id. If two scenes share an id, the
// first one is found.
Scene *findScene(CommunityState &state, const QString &idText)
{
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    if (!ok)
        return nullptr;
    for (Scene &scene : state.scenes) {
        if (scene.id() == id)
            return &scene;
    }
    return nullptr;
}

// A missing or non-numeric member reads as 0 and a fraction is cut off. Callers build on the 0: a
// price that is not given means that the currency is not offered.
qint64 number(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1StringView(key)).toDouble());
}

// Counts replies as well: two comments with three and no replies give 5.
int commentCount(const Scene &scene)
{
    int count = int(scene.comments.size());
    for (const Comment &comment : scene.comments)
        count += int(comment.replies.size());
    return count;
}

// The scene as one player sees it in the catalogue.
QJsonObject listItem(const Scene &scene, const QString &userId)
{
    // A copy, so the per-player members added below do not reach the shared scene.
    QJsonObject item = scene.fields;
    // Has to be read before authorUserId is removed from the item a few lines below; the client
    // learns of the author through ownedByMe.
    const bool author = item.value(QStringLiteral("authorUserId")).toString() == userId;
    const bool purchased = scene.purchasedBy.contains(userId);
    // Free means that neither currency has a price; a scene with a price in one of them still has
    // to be bought.
    const bool free = number(scene.fields, "downloadPriceGold") == 0 && number(scene.fields, "downloadPriceVoucher") == 0;
    item.remove(QStringLiteral("authorUserId"));
    // The seeded likeCount is a base to which the known likers are added: 40 in the seed and three
    // users in likedBy show as 43.
    item.insert(QStringLiteral("likeCount"), qint64(scene.likedBy.size()) + number(scene.fields, "likeCount"));
    item.insert(QStringLiteral("likedByMe"), scene.likedBy.contains(userId));
    item.insert(QStringLiteral("commentCount"), commentCount(scene));
    item.insert(QStringLiteral("ownedByMe"), author);
    item.insert(QStringLiteral("purchasedByMe"), purchased);
    // The detail view derives canPurchase and purchaseRequired from this one value.
    item.insert(QStringLiteral("entitled"), author || purchased || free);
    QJsonArray currencies;
    // A currency is offered when its price is above 0, which matches the test in purchase that
    // refuses a listed price below 1.
    if (number(scene.fields, "downloadPriceGold") > 0)
        currencies.append(QStringLiteral("gold"));
    if (number(scene.fields, "downloadPriceVoucher") > 0)
        currencies.append(QStringLiteral("grid_voucher"));
    item.insert(QStringLiteral("availablePaymentCurrencies"), currencies);
    return item;
}

// Adds to the catalogue item what the purchase dialogue of one player needs. The caller passes a
// wallet whose gold has been refreshed from the platform.
QJsonObject detail(const Scene &scene, const QString &userId, const Wallet &wallet)
{
    QJsonObject item = listItem(scene, userId);
    // A scene that does not mention allowDownload counts as open, as it does in purchase.
    const bool open = item.value(QStringLiteral("allowDownload")).toBool(true);
    item.insert(QStringLiteral("purchaseAccessAllowed"), true);
    // The two flags differ when the author has closed the download: a player without access then
    // sees purchaseRequired true but canPurchase false.
    item.insert(QStringLiteral("canPurchase"), open && !item.value(QStringLiteral("entitled")).toBool());
    item.insert(QStringLiteral("purchaseRequired"), !item.value(QStringLiteral("entitled")).toBool());
    item.insert(QStringLiteral("viewerAuthenticated"), true);
    item.insert(QStringLiteral("viewerGoldBalance"), wallet.gold);
    item.insert(QStringLiteral("viewerGridVoucherBalance"), wallet.gridVoucher);
    return item;
}

// Lists each mission once, with type and title from the first scene that has its key. It looks at
// the whole catalogue, narrowed by mission type alone, so the choices in the filter do not shrink
// when the player searches or picks a mission.
QJsonArray missionFacets(const CommunityState &state, const QString &missionType)
{
    QJsonArray facets;
    QSet<QString> seen;
    for (const Scene &scene : state.scenes) {
        const QString key = scene.fields.value(QStringLiteral("missionKey")).toString();
        const QString type = scene.fields.value(QStringLiteral("missionType")).toString();
        if (seen.contains(key) || (!missionType.isEmpty() && type != missionType))
            continue;
        seen.insert(key);
        facets.append(QJsonObject{{QStringLiteral("missionKey"), key},
                                  {QStringLiteral("missionType"), type},
                                  {QStringLiteral("missionTitle"), scene.fields.value(QStringLiteral("missionTitle"))}});
    }
    return facets;
}

// Filters, sorts and then cuts out one page. The total is that of the filtered list before the
// cut, so the client can work out the number of pages.
QHttpServerResponse catalogue(CommunityState &state, const QString &userId, const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    // FullyDecoded turns percent escapes back into characters; without it a Chinese search text
    // could not match the names.
    const auto item = [&query](const char *key) {
        return query.queryItemValue(QLatin1StringView(key), QUrl::FullyDecoded);
    };
    // Values out of range are corrected, not refused: page 0 becomes 1 and per_page 500 becomes
    // 100.
    const int page = qMax(1, queryInt(request, QStringLiteral("page"), 1));
    const int perPage = qBound(1, queryInt(request, QStringLiteral("per_page"), 24), 100);
    const QString search = item("search").trimmed();
    const QString missionType = item("mission_type");
    const QString missionKey = item("mission_key");

    // Pointers into state.scenes save copying the scenes; they are used within this request alone.
    QList<const Scene *> matches;
    for (const Scene &scene : std::as_const(state.scenes)) {
        const QJsonObject &f = scene.fields;
        if (!missionType.isEmpty() && f.value(QStringLiteral("missionType")).toString() != missionType)
            continue;
        if (!missionKey.isEmpty() && f.value(QStringLiteral("missionKey")).toString() != missionKey)
            continue;
        // A hit in the name or in the description is enough, and upper and lower case are treated
        // alike.
        if (!search.isEmpty() && !f.value(QStringLiteral("displayName")).toString().contains(search, Qt::CaseInsensitive)
            && !f.value(QStringLiteral("description")).toString().contains(search, Qt::CaseInsensitive))
            continue;
        matches.append(&scene);
    }
    // Any other sort value, or none, means newest first.
    const bool popular = item("sort") == QLatin1String("popular");
    // The stable sort keeps the seed's order among equals, so scenes with the same like count do
    // not change places between two pages.
    std::stable_sort(matches.begin(), matches.end(), [popular, &userId](const Scene *a, const Scene *b) {
        // Compares the computed count, which includes the seeded base, so the order agrees with
        // the numbers shown.
        if (popular)
            return listItem(*a, userId).value(QStringLiteral("likeCount")).toDouble()
                > listItem(*b, userId).value(QStringLiteral("likeCount")).toDouble();
        // Times are compared as text, so the seed has to write them in one sortable form, such as
        // ISO 8601 with the same offset.
        return a->fields.value(QStringLiteral("createdAt")).toString()
            > b->fields.value(QStringLiteral("createdAt")).toString();
    });

    QJsonArray items;
    // Page 3 with 24 per page starts at index 48; of 50 matches it holds the last two. A page past
    // the end gives an empty list. The cast comes before the multiplication, so that a large page
    // number is not multiplied as int.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < matches.size() && items.size() < perPage; ++i)
        items.append(listItem(*matches.at(i), userId));
    return ok(QJsonObject{{QStringLiteral("items"), items},
                          {QStringLiteral("page"), page},
                          {QStringLiteral("perPage"), perPage},
                          {QStringLiteral("total"), matches.size()},
                          {QStringLiteral("facets"), missionFacets(state, missionType)},
                          {QStringLiteral("searchSupported"), true}});
}

// Pages run over top-level comments. Their replies travel with them and do not count towards
// per_page.
QHttpServerResponse commentPage(const Scene &scene, const QHttpServerRequest &request)
{
    const int page = qMax(1, queryInt(request, QStringLiteral("page"), 1));
    const int perPage = qBound(1, queryInt(request, QStringLiteral("per_page"), 20), 100);
    QJsonArray items;
    for (qsizetype i = qsizetype(page - 1) * perPage; i < scene.comments.size() && items.size() < perPage; ++i) {
        const Comment &c = scene.comments.at(i);
        items.append(QJsonObject{{QStringLiteral("id"), c.id},
                                 {QStringLiteral("authorDisplay"), c.authorDisplay},
                                 {QStringLiteral("content"), c.content},
                                 {QStringLiteral("createdAt"), c.createdAt},
                                 {QStringLiteral("replies"), c.replies}});
    }
    // total includes replies and suits a label, while rootTotal is the number to page by: two
    // comments with three replies between them give 5 and 2.
    return ok(QJsonObject{{QStringLiteral("items"), items},
                          {QStringLiteral("page"), page},
                          {QStringLiteral("perPage"), perPage},
                          {QStringLiteral("total"), commentCount(scene)},
                          {QStringLiteral("rootTotal"), scene.comments.size()}});
}

// Falls back from the display name to the user name, and for a user without an account in the seed
// to a label made from the id.
QString displayNameOf(const DevPlatform &platform, const QString &userId)
{
    for (const DevAccount &account : platform.seed().accounts()) {
        if (account.userId == userId)
            return account.displayName.isEmpty() ? account.username : account.displayName;
    }
    return QStringLiteral("玩家 %1").arg(userId);
}

QHttpServerResponse postComment(const DevPlatform &platform, CommunityState &state, Scene &scene,
                                const QString &userId, const QHttpServerRequest &request)
{
    const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
    // An unreadable body becomes an empty text and so meets the same refusal as an empty comment.
    const QString content = body ? body->value(QStringLiteral("content")).toString().trimmed() : QString();
    // Counting UCS-4 code points makes an emoji outside the basic plane one character;
    // QString::size would count it as two.
    if (content.isEmpty() || content.toUcs4().size() > 2000)
        return refuse(400, QStringLiteral("评论内容需为 1 至 2000 字"), Status::BadRequest);
    // The name is stored as text, so a comment keeps the name its author had when posting.
    Comment comment{++state.nextCommentId, displayNameOf(platform, userId), content,
                    QDateTime::currentDateTime().toString(Qt::ISODate), QJsonArray()};
    // Prepending keeps the newest-first order that commentPage relies on.
    scene.comments.prepend(comment);
    return ok(QJsonObject{{QStringLiteral("id"), comment.id}, {QStringLiteral("commentCount"), commentCount(scene)}});
}

// Each call flips the state, so sending the request twice takes the like back. The reply comes
// from listItem and thereby includes the seeded base count.
QHttpServerResponse toggleLike(Scene &scene, const QString &userId)
{
    if (scene.likedBy.contains(userId))
        scene.likedBy.remove(userId);
    else
        scene.likedBy.insert(userId);
    const QJsonObject item = listItem(scene, userId);
    return ok(QJsonObject{{QStringLiteral("likedByMe"), item.value(QStringLiteral("likedByMe"))},
                          {QStringLiteral("likeCount"), item.value(QStringLiteral("likeCount"))}});
}

// The checks run in a fixed order and the balance is touched after the last of them, so a refusal
// costs the player nothing. Price and revision come from the client as what the player agreed to;
// the amount charged must equal the listed price.
QHttpServerResponse purchase(CommunityState &state, Scene &scene, const QString &userId,
                             const QHttpServerRequest &request)
{
    // The user id is part of the key, so two players who send the same Idempotency-Key do not get
    // each other's reply.
    const QString key = userId + QLatin1Char('\n') + QString::fromLatin1(request.value("Idempotency-Key"));
    // A retry after a success gets the first reply again, with the same purchaseId, and is not
    // charged. Refusals are not stored, so the same key may be used again after topping up.
    if (!request.value("Idempotency-Key").isEmpty() && state.purchasesByKey.contains(key))
        return ok(state.purchasesByKey.value(key));

    const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
    if (!body)
        return refuse(400, QStringLiteral("购买请求无效"), Status::BadRequest);
    const QString currency = body->value(QStringLiteral("payment_currency")).toString();
    const qint64 price = number(*body, "expected_price");
    const qint64 revision = number(*body, "expected_revision");
    const qint64 sceneId = scene.id();

    QJsonObject data{{QStringLiteral("entitled"), true},
                     {QStringLiteral("purchasedByMe"), true},
                     {QStringLiteral("sceneId"), sceneId}};
    // Comes before the revision and price checks, so a player who owns the scene gets access even
    // with outdated details, and does not pay twice.
    if (scene.purchasedBy.contains(userId)) {
        data.insert(QStringLiteral("purchaseId"), ++state.nextPurchaseId);
        data.insert(QStringLiteral("alreadyPurchased"), true);
        return ok(data);
    }
    // The player confirmed the price for one revision; if the scene has changed since then, the
    // details have to be loaded and confirmed again.
    if (revision != number(scene.fields, "communityRevision"))
        return refuse(409, QStringLiteral("关卡已更新，请刷新详情后重新确认价格"), Status::Conflict);
    if (!scene.fields.value(QStringLiteral("allowDownload")).toBool(true))
        return refuse(403, QStringLiteral("作者已关闭此关卡的下载"), Status::Forbidden);
    // A player without a seeded wallet gets one with zero vouchers. The gold lookup below may
    // insert into a different map, so this reference stays valid.
    Wallet &wallet = state.wallets[userId];
    // Stays null for an unknown currency, which leads to the same refusal as a currency without a
    // price.
    qint64 *balance = nullptr;
    qint64 listed = 0;
    if (currency == QLatin1String("gold")) {
        balance = &(*state.gold)[userId];
        listed = number(scene.fields, "downloadPriceGold");
    } else if (currency == QLatin1String("grid_voucher")) {
        balance = &wallet.gridVoucher;
        listed = number(scene.fields, "downloadPriceVoucher");
    }
    if (!balance || listed < 1)
        return refuse(400, QStringLiteral("此关卡不支持该支付方式"), Status::BadRequest);
    // If the player agreed to 120 and the scene now lists 150, nothing is charged and the client
    // has to ask again.
    if (price != listed)
        return refuse(409, QStringLiteral("价格已变化，请刷新详情后重新确认"), Status::Conflict);
    // Here price equals listed and is at least 1, so the subtraction lowers the balance and cannot
    // take it below 0.
    if (*balance < price)
        return refuse(402, currency == QLatin1String("gold") ? QStringLiteral("金币不足，请先充值")
                                                             : QStringLiteral("电网券不足"),
                      Status::PaymentRequired);
    *balance -= price;
    // From here on listItem reports the scene as purchased and entitled for this player.
    scene.purchasedBy.insert(userId);
    data.insert(QStringLiteral("purchaseId"), ++state.nextPurchaseId);
    data.insert(QStringLiteral("alreadyPurchased"), false);
    if (!request.value("Idempotency-Key").isEmpty())
        state.purchasesByKey.insert(key, data);
    return ok(data);
}

} // namespace

void addCommunityRoutes(DevPlatform &platform)
{
    // Loaded once, when the routes are added. The handlers hold the shared pointer, so likes,
    // comments and purchases last until the server stops.
    auto state = loadState(platform.seed().raw().value(QStringLiteral("communityScenes")).toObject(),
                           platform.goldWallets());
    using Method = QHttpServerRequest::Method;
    const QString base = QStringLiteral("/wp-json/calder/v1/community/scenes");

    platform.http().route(base, Method::Get, [&platform, state](const QHttpServerRequest &request) {
        const QString userId = authenticatedUser(platform, request);
        return userId.isEmpty() ? sessionRequired() : catalogue(*state, userId, request);
    });

    // One scene and its sub-resources; unknown scenes answer 404.
    const auto withScene = [&platform, state](const QString &id, const QHttpServerRequest &request, auto handler) {
        // The session is checked before the lookup, so a caller without one gets the same answer
        // for known and unknown ids.
        const QString userId = authenticatedUser(platform, request);
        if (userId.isEmpty())
            return sessionRequired();
        Scene *scene = findScene(*state, id);
        if (!scene)
            return refuse(404, QStringLiteral("关卡不存在或已下架"), Status::NotFound);
        // The handler has to return a QHttpServerResponse, because the return type of this lambda
        // is deduced and must be the same in each branch.
        return handler(*scene, userId);
    };

    // The route keeps its own copy of withScene. The inner lambda may capture by reference, since
    // it runs before the outer call returns.
    platform.http().route(base + QStringLiteral("/<arg>"), Method::Get,
                          [state, withScene](const QString &id, const QHttpServerRequest &request) {
                              return withScene(id, request, [&](Scene &scene, const QString &userId) {
                                  // value returns a copy and adds nothing to the map, so looking
                                  // at a scene does not create a wallet.
                                  Wallet wallet = state->wallets.value(userId);
                                  // Gold can also change outside this feature, so the balance
                                  // shown is read from the platform's map at this moment.
                                  wallet.gold = state->gold->value(userId);
                                  return ok(detail(scene, userId, wallet));
                              });
                          });
    platform.http().route(base + QStringLiteral("/<arg>/comments"), Method::Get,
                          [withScene](const QString &id, const QHttpServerRequest &request) {
                              return withScene(id, request, [&](Scene &scene, const QString &) {
                                  return commentPage(scene, request);
                              });
                          });
    platform.http().route(base + QStringLiteral("/<arg>/comments"), Method::Post,
                          [&platform, state, withScene](const QString &id, const QHttpServerRequest &request) {
                              return withScene(id, request, [&](Scene &scene, const QString &userId) {
                                  return postComment(platform, *state, scene, userId, request);
                              });
                          });
    platform.http().route(base + QStringLiteral("/<arg>/like"), Method::Post,
                          [withScene](const QString &id, const QHttpServerRequest &request) {
                              return withScene(id, request,
                                               [&](Scene &scene, const QString &userId) { return toggleLike(scene, userId); });
                          });
    platform.http().route(base + QStringLiteral("/<arg>/purchase"), Method::Post,
                          [state, withScene](const QString &id, const QHttpServerRequest &request) {
                              return withScene(id, request, [&](Scene &scene, const QString &userId) {
                                  return purchase(*state, scene, userId, request);
                              });
                          });
}
