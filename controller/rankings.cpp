// Ranking lists: the complaint board, bank debt, author popularity, earned
// voucher balances, power sellers and city operators. Each kind has its own
// reply handler and status texts; a failure touches only its own kind.
#include "controller/rankings.h"

#include "controller/launchercontroller.h"
#include "controller/playercentrejson.h"
#include "controller/utilities.h"
#include "json/decimalamount.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <cmath>

using namespace PlayerCentreJson;

namespace {

const QString kSignInText = QStringLiteral("请先登录启动器账号");
const QString kComplaintUnavailable = QStringLiteral("95598 投诉榜暂不可用，请稍后刷新");

// What the handlers need from a finished reply, taken once so that the parsers work on plain bytes
// and need no network object.
struct ReplyRead
{
    int status = 0;
    bool networkError = false;
    QByteArray body;
};

ReplyRead readReply(QNetworkReply *reply)
{
    ReplyRead read;
    // Without an HTTP answer the attribute is empty and toInt gives 0, which isSuccessStatus
    // refuses like any other status outside 200 to 299.
    read.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body cut at the size cap is as bad as a broken connection.
    read.networkError = reply->error() != QNetworkReply::NoError || PlatformRequests::isReplyBodyTooLarge(reply);
    // Reading consumes the reply's buffer, so a second readReply on the same reply would find an
    // empty body.
    read.body = reply->readAll();
    return read;
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// The "data"."items" array of an envelope whose "code" is the JSON number 0.
bool strictItems(const QByteArray &body, QJsonObject *data, QJsonArray *items)
{
    // Text that is not valid JSON gives a null document, which fails the object test below just as
    // a top-level array does.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject envelope = document.object();
    const QJsonValue code = envelope.value(QStringLiteral("code"));
    // A missing code or the text "0" is refused here. The other envelope checks are different:
    // powerEnvelope lets a missing code pass, and applyAuthorRankingsReply reads it as -1.
    if (!code.isDouble() || code.toDouble() != 0.0)
        return false;
    const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
    if (!dataValue.isObject())
        return false;
    *data = dataValue.toObject();
    // *data is already filled when this check fails, so a caller may use the two outputs only
    // after a true result.
    const QJsonValue itemsValue = data->value(QStringLiteral("items"));
    if (!itemsValue.isArray())
        return false;
    *items = itemsValue.toArray();
    return true;
}

// "rank_position", else "rank", else the 1-based position.
int rowRank(const QJsonObject &item, int position)
{
    // The fallbacks are nested: rank_position 3 with rank 5 gives 3, rank 5 alone gives 5, and an
    // item with neither at position 7 gives 7.
    return intOr(item.value(QStringLiteral("rank_position")), intOr(item.value(QStringLiteral("rank")), position));
}

QString rowName(const QJsonObject &item)
{
    return stringOr(item.value(QStringLiteral("display_name")),
                    stringOr(item.value(QStringLiteral("displayName")), QStringLiteral("Player")));
}

QString cut(const QString &text, int length)
{
    // Trimming comes first, so leading blanks do not use up the length.
    return text.trimmed().left(length);
}

// A JSON string unchanged, or a whole number from 1 to 2^53 - 1 in digits.
QString balanceUserId(const QJsonObject &item)
{
    // The presence of user_id decides, not its value: if it is there but null, userId is not
    // consulted and the result is empty.
    const QJsonValue value = item.contains(QStringLiteral("user_id")) ? item.value(QStringLiteral("user_id"))
                                                                      : item.value(QStringLiteral("userId"));
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Up to this bound a double holds each whole number exactly, so the digits written are
        // those of the id. The 'f' format keeps 1234567 from turning into 1.23457e+06.
        if (std::isfinite(number) && number >= 1.0 && number <= 9007199254740991.0)
            return QString::number(number, 'f', 0);
    }
    // An empty id keeps the row in the list, but applyBalanceRankingsReply never matches it with
    // the player.
    return {};
}

} // namespace

// Takes the list as a whole: one bad item among those read rejects everything, whereas the debt
// and balance parsers only skip such an item. The caller then keeps its last good board instead of
// showing one with gaps.
ComplaintRankingsResult parseComplaintRankings(const QByteArray &body)
{
    ComplaintRankingsResult result;
    QJsonObject data;
    QJsonArray items;
    if (!strictItems(body, &data, &items))
        return result;
    for (const QJsonValue &element : items) {
        // Stops before looking at the next item, so a bad item beyond the row limit does not spoil
        // the result.
        if (result.rows.size() >= kComplaintRankingsMaxRows)
            break;
        const QJsonObject item = element.toObject();
        const QString name = cut(stringOr(item.value(QStringLiteral("sellerName"))), 60);
        const int count = intOr(item.value(QStringLiteral("complaintCount")), 0);
        // Returns a fresh result, because the rows gathered so far must not reach the caller.
        if (!element.isObject() || name.isEmpty() || count < 1)
            return {};
        const int complainants = intOr(item.value(QStringLiteral("complainantCount")), 0);
        // The rank is the place in the list, not a value from the reply: with no rows yet it is 0
        // + 1 = 1. The response rate is held between 0 and 100, so 130 shows as 100, and a
        // negative complainant count becomes 0.
        result.rows.append(QVariantMap{
            {QStringLiteral("rank"), int(result.rows.size()) + 1},
            {QStringLiteral("name"), name},
            {QStringLiteral("player"), cut(stringOr(item.value(QStringLiteral("playerName"))), 60)},
            {QStringLiteral("count"), count},
            {QStringLiteral("complainants"), complainants < 1 ? 0 : complainants},
            {QStringLiteral("responseRate"), qBound(0, intOr(item.value(QStringLiteral("responseRate")), 0), 100)},
            {QStringLiteral("topProblem"), cut(stringOr(item.value(QStringLiteral("topCategoryLabel"))), 40)},
        });
    }
    // Set only after the loop has accepted the items. An empty list also gets here, which lets the
    // handler tell "no complaints" from a failed read.
    result.ok = true;
    result.tickerText = stringOr(data.value(QStringLiteral("tickerText"))).trimmed().left(2000);
    return result;
}

// Keeps the usable rows and leaves out the rest. ok speaks for the envelope only, so it can be
// true with no rows at all.
RankingParseResult parseDebtRankings(const QByteArray &body)
{
    RankingParseResult result;
    QJsonObject data;
    QJsonArray items;
    if (!strictItems(body, &data, &items))
        return result;
    result.ok = true;
    int position = 0;
    for (const QJsonValue &element : items) {
        // Counts items looked at, not rows kept, which bounds the work even when many are bad. A
        // skipped item still uses its place: if the second of three is bad, the third falls back
        // to rank 3, not 2.
        if (++position > kRankingItemsExamined)
            break;
        if (!element.isObject())
            continue;
        const QJsonObject item = element.toObject();
        const QString debt = parseDecimalAmount(item.value(QStringLiteral("debt")), false);
        const int rank = rowRank(item, position);
        // An empty text means the amount could not be used. A sent rank of 0 or less drops the row
        // too, as the fallback to the position applies only when no rank can be read.
        if (debt.isEmpty() || rank < 1)
            continue;
        // Only ranks 1 to 10 carry a title; from rank 11 on both title fields are empty even if
        // the reply sends one.
        const bool titled = rank <= 10;
        // The amount goes out twice, as the plain decimal text and with its digits grouped for
        // display.
        result.rows.append(QVariantMap{
            {QStringLiteral("rank"), rank},
            {QStringLiteral("name"), rowName(item)},
            {QStringLiteral("debt"), debt},
            {QStringLiteral("debtText"), groupDecimalAmount(debt)},
            {QStringLiteral("titleZh"), titled ? stringOr(item.value(QStringLiteral("rank_title_zh"))) : QString()},
            {QStringLiteral("titleEn"), titled ? stringOr(item.value(QStringLiteral("rank_title_en"))) : QString()},
        });
    }
    return result;
}

// Works like parseDebtRankings, with a check of the currency before any row is read.
RankingParseResult parseBalanceRankings(const QByteArray &body)
{
    RankingParseResult result;
    QJsonObject data;
    QJsonArray items;
    if (!strictItems(body, &data, &items))
        return result;
    // A reply that names no currency is accepted, but one that names a different currency is
    // refused whole, so that its amounts never appear as earned vouchers. ok is still false at
    // this return.
    if (data.contains(QStringLiteral("currency"))
        && stringOr(data.value(QStringLiteral("currency"))) != QLatin1String("earned_grid_vouchers"))
        return result;
    result.ok = true;
    int position = 0;
    for (const QJsonValue &element : items) {
        if (++position > kRankingItemsExamined)
            break;
        if (!element.isObject())
            continue;
        const QJsonObject item = element.toObject();
        const QString balanceText = formatDecimalAmount(item.value(QStringLiteral("balance")));
        const int rank = rowRank(item, position);
        if (balanceText.isEmpty() || rank < 1)
            continue;
        // Tries nuclear_level, then nuclearLevel, then level, and settles on 1.
        // applyBalanceRankingsReply may take this value over as the player's own level.
        const int level = intOr(item.value(QStringLiteral("nuclear_level")),
                                intOr(item.value(QStringLiteral("nuclearLevel")), intOr(item.value(QStringLiteral("level")), 1)));
        // balance keeps the value as sent, next to the formatted text for display.
        result.rows.append(QVariantMap{
            {QStringLiteral("rank"), rank},
            {QStringLiteral("userId"), balanceUserId(item)},
            {QStringLiteral("name"), rowName(item)},
            {QStringLiteral("level"), level},
            {QStringLiteral("balanceText"), balanceText},
            {QStringLiteral("balance"), item.value(QStringLiteral("balance")).toVariant()},
        });
    }
    return result;
}

// The figures (energy, income, profit) are decimal texts the page groups: a
// string as sent, a number with two decimals rounded on its digits and
// trimmed (jsonValueToDisplayText), never cut to a whole number.
QVariantList powerSellerRows(const QJsonArray &items)
{
    // Unlike the debt and balance parsers this drops nothing: an element that is not an object
    // reads as an empty one and still gives a row, with its position as rank and the default name.
    // There is no row limit here either.
    QVariantList rows;
    int position = 0;
    for (const QJsonValue &element : items) {
        ++position;
        const QJsonObject item = element.toObject();
        rows.append(QVariantMap{
            {QStringLiteral("rank"), intOr(item.value(QStringLiteral("rank")), position)},
            {QStringLiteral("sellerUserId"), jsonValueToString(item.value(QStringLiteral("sellerUserId")))},
            {QStringLiteral("sellerRoleProfileId"), stringOr(item.value(QStringLiteral("sellerRoleProfileId")))},
            {QStringLiteral("name"), stringOr(item.value(QStringLiteral("sellerDisplayName")), QStringLiteral("Kestrafen"))},
            {QStringLiteral("settledDeliveredKwh"), jsonValueToDisplayText(item.value(QStringLiteral("settledDeliveredKwh")))},
            {QStringLiteral("settledIncome"), jsonValueToDisplayText(item.value(QStringLiteral("settledIncome")))},
            {QStringLiteral("settledPeriods"), intOr(item.value(QStringLiteral("settledPeriods")), 0)},
            {QStringLiteral("lastSettledAt"), stringOr(item.value(QStringLiteral("lastSettledAt")))},
        });
    }
    return rows;
}

QVariantList loadPlayerRows(const QJsonArray &items)
{
    // Serves the score, profit and efficiency boards alike; each row carries the figures of all
    // three, and the order is that of the array passed in. As in powerSellerRows, each element
    // gives a row.
    QVariantList rows;
    int position = 0;
    for (const QJsonValue &element : items) {
        ++position;
        const QJsonObject item = element.toObject();
        rows.append(QVariantMap{
            {QStringLiteral("rank"), intOr(item.value(QStringLiteral("rank")), position)},
            {QStringLiteral("buyerUserId"), jsonValueToString(item.value(QStringLiteral("buyerUserId")))},
            {QStringLiteral("buyerRoleProfileId"), stringOr(item.value(QStringLiteral("buyerRoleProfileId")))},
            {QStringLiteral("name"), stringOr(item.value(QStringLiteral("buyerDisplayName")), QStringLiteral("城市经营者"))},
            {QStringLiteral("operatingScore"), intOr(item.value(QStringLiteral("operatingScore")), 0)},
            {QStringLiteral("netProfit"), jsonValueToDisplayText(item.value(QStringLiteral("netProfit")))},
            {QStringLiteral("settledEnergyKwh"), jsonValueToDisplayText(item.value(QStringLiteral("settledEnergyKwh")))},
            {QStringLiteral("effectiveEnergyRate"), doubleOf(item.value(QStringLiteral("effectiveEnergyRate")))},
            {QStringLiteral("supplyFulfillmentRate"), doubleOf(item.value(QStringLiteral("supplyFulfillmentRate")))},
            {QStringLiteral("billPaymentRate"), doubleOf(item.value(QStringLiteral("billPaymentRate")))},
            {QStringLiteral("completedOrders"), intOr(item.value(QStringLiteral("completedOrders")), 0)},
            {QStringLiteral("settledPeriods"), intOr(item.value(QStringLiteral("settledPeriods")), 0)},
            {QStringLiteral("lastSettledAt"), stringOr(item.value(QStringLiteral("lastSettledAt")))},
        });
    }
    return rows;
}

// --- Refreshes and reply handlers -------------------------------------------

void LauncherController::refreshComplaintRankings()
{
    // Raised before the offline check, so a reply still on its way from an earlier refresh cannot
    // replace the offline text.
    const quint64 generation = ++m_complaintRankingsGeneration;
    if (m_offlineMode) {
        m_complaintRankingsStatus = QStringLiteral("离线模式下无法读取 95598 投诉榜");
        emit onlineDataChanged();
        return;
    }
    // The loading text appears only while there are no rows. With rows on screen a refresh runs
    // quietly, and they stay until a good reply replaces them.
    if (m_complaintRankings.isEmpty()) {
        m_complaintRankingsStatus = QStringLiteral("正在读取 95598 投诉榜…");
        emit onlineDataChanged();
    }
    QNetworkReply *reply = getPlatformUrl(QStringLiteral("/wp-json/calder/v1/complaints/leaderboard?limit=10&period=30d"));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation] { applyComplaintRankingsReply(reply, generation); });
}

void LauncherController::applyComplaintRankingsReply(QNetworkReply *reply, quint64 generation)
{
    // The reply is deleted only once control is back in the event loop, so it can still be read
    // below, and the early return needs no cleanup of its own.
    reply->deleteLater();
    // The board is public: only a newer request of its own makes this stale.
    if (generation != m_complaintRankingsGeneration)
        return;
    const ReplyRead read = readReply(reply);
    // A network error or a status outside 2xx gives a default result whose ok is false, so
    // transport failures and bad bodies share the branch below.
    const ComplaintRankingsResult result = read.networkError || !isSuccessStatus(read.status)
        ? ComplaintRankingsResult{}
        : parseComplaintRankings(read.body);
    if (!result.ok) {
        // The last good rows and ticker stay.
        m_complaintRankingsStatus = read.status == 404 ? QStringLiteral("95598 投诉榜尚未开放，请更新服务端")
                                                       : kComplaintUnavailable;
        emit onlineDataChanged();
        return;
    }
    m_complaintRankings = result.rows;
    m_complaintTickerText = result.tickerText;
    m_complaintRankingsStatus = result.rows.isEmpty() ? QStringLiteral("近 30 天暂无有效投诉记录")
                                                      : QStringLiteral("按近 30 天有效投诉单数排序 · 数据来自 95598 工单");
    emit onlineDataChanged();
}

void LauncherController::refreshDebtRankings()
{
    const quint64 generation = ++m_debtRankingsGeneration;
    // The old rows go at once, before the session check, so neither a signed-out player nor one
    // waiting for the reply sees them. The complaint board keeps its rows instead.
    m_debtRankings.clear();
    if (!isOnlineSession()) {
        m_debtRankingsStatus = kSignInText;
        emit onlineDataChanged();
        return;
    }
    m_debtRankingsStatus = QStringLiteral("正在读取负债排行…");
    emit onlineDataChanged();
    // Copies of the user and the session at the time of sending; the handler compares them with
    // the current ones when the reply arrives.
    const QString userId = m_userId;
    const QString sessionToken = m_sessionToken;
    QNetworkReply *reply = getPlatformUrl(QStringLiteral("/wp-json/calder/v1/ranking/debt?limit=20"));
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, userId, sessionToken] {
        applyDebtRankingsReply(reply, generation, userId, sessionToken);
    });
}

void LauncherController::applyDebtRankingsReply(QNetworkReply *reply, quint64 generation, const QString &userId,
                                                const QString &sessionToken)
{
    reply->deleteLater();
    // The generation catches a newer refresh, the other tests a sign-out or a change of account or
    // session in between. A stale reply changes nothing and sends no signal.
    if (generation != m_debtRankingsGeneration || !isOnlineSession() || m_userId != userId
        || m_sessionToken != sessionToken)
        return;
    const ReplyRead read = readReply(reply);
    const RankingParseResult result = parseDebtRankings(read.body);
    // The body has been parsed whatever the status, so the transport checks must hold as well: an
    // error page with a well-formed body must not fill the board.
    if (!read.networkError && isSuccessStatus(read.status) && result.ok) {
        m_debtRankings = result.rows;
        m_debtRankingsStatus = result.rows.isEmpty() ? QStringLiteral("暂无负债排名")
                                                     : QStringLiteral("按未偿还贷款本金排序 · 前十名头衔由后台配置");
    } else {
        m_debtRankings.clear();
        // A 404 gets its own text, telling a server without this board from a passing failure.
        m_debtRankingsStatus = read.status == 404 ? QStringLiteral("负债榜尚未开放，请更新服务端")
                                                  : QStringLiteral("负债榜暂不可用，请稍后刷新");
    }
    emit onlineDataChanged();
}

void LauncherController::applyAuthorRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context)
{
    reply->deleteLater();
    if (!isCurrent(context))
        return;
    const ReplyRead read = readReply(reply);
    const QJsonObject envelope = QJsonDocument::fromJson(read.body).object();
    const QJsonValue items = envelope.value(QStringLiteral("data")).toObject().value(QStringLiteral("items"));
    // toInt(-1) makes a missing code count as a failure. The status is not tested by itself; Qt
    // reports 4xx and 5xx answers as reply errors, which networkError covers.
    const bool failed = read.networkError || envelope.value(QStringLiteral("code")).toInt(-1) != 0 || !items.isArray();
    if (failed) {
        // Only the text changes on failure; rows from an earlier reply stay, whereas the balance
        // and power boards are emptied.
        m_authorRankingsStatus = QStringLiteral("玩家人气榜暂不可用");
    } else {
        // A reload replaces the rows a former reply left.
        QVariantList rows;
        for (const QJsonValue &element : items.toArray()) {
            if (rows.size() >= kAuthorRankingsMaxRows)
                break;
            // Rows pass through with the field names the server sent, without checks; an element
            // that is not an object becomes an empty map.
            rows.append(element.toObject().toVariantMap());
        }
        m_authorRankings = rows;
        m_authorRankingsStatus = QStringLiteral("按点赞人数排序，同票比较综合评分");
    }
    emit onlineDataChanged();
}

// Fills the balance board and then looks for the signed-in player in it, to take over the rank
// and, if none is known yet, the level.
void LauncherController::applyBalanceRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context)
{
    reply->deleteLater();
    if (!isCurrent(context))
        return;
    const ReplyRead read = readReply(reply);
    const RankingParseResult result = parseBalanceRankings(read.body);
    if (!read.networkError && isSuccessStatus(read.status) && result.ok) {
        m_rankings = result.rows;
        m_rankingsStatus = result.rows.isEmpty() ? QStringLiteral("暂无收益电网券排名")
                                                 : QStringLiteral("账号收益钱包余额排名");
    } else {
        // With the rows gone the loop below finds nothing, so a failed reply leaves the player's
        // rank and level as they were.
        m_rankings.clear();
        m_rankingsStatus = QStringLiteral("收益电网券排行暂不可用，请稍后刷新");
    }
    // as_const keeps the loop from detaching the list, which could otherwise copy it.
    for (const QVariant &row : std::as_const(m_rankings)) {
        const QVariantMap map = row.toMap();
        const QString rowUserId = map.value(QStringLiteral("userId")).toString();
        // The empty test comes first because a row without an id would otherwise match an empty
        // m_userId.
        if (rowUserId.isEmpty() || rowUserId != m_userId)
            continue;
        m_playerRank = map.value(QStringLiteral("rank")).toInt();
        // The account summary's level wins when it came first.
        if (m_playerLevel <= 0)
            m_playerLevel = map.value(QStringLiteral("level")).toInt();
    }
    emit onlineDataChanged();
}

namespace {

// Good when no network error, a 2xx status, "code" missing or 0 and an object
// "data"; a body that is not an object counts as an empty object.
bool powerEnvelope(const ReplyRead &read, QJsonObject *data)
{
    // A body that cannot be parsed ends here as an empty object, which has no "data" and so fails
    // the check below.
    const QJsonObject envelope = QJsonDocument::fromJson(read.body).object();
    const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
    if (read.networkError || !isSuccessStatus(read.status) || envelope.value(QStringLiteral("code")).toInt(0) != 0
        || !dataValue.isObject())
        return false;
    *data = dataValue.toObject();
    return true;
}

} // namespace

void LauncherController::applyPowerSellerRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context)
{
    reply->deleteLater();
    if (!isCurrent(context))
        return;
    QJsonObject data;
    if (powerEnvelope(readReply(reply), &data)) {
        // One reply feeds both boards. A missing or mistyped array reads as an empty one, so that
        // board is emptied while the other still fills.
        m_powerSalesRankings = powerSellerRows(data.value(QStringLiteral("energyItems")).toArray());
        m_powerIncomeRankings = powerSellerRows(data.value(QStringLiteral("incomeItems")).toArray());
        // The pending status is tested first and wins even if settlementReady is true. The three
        // texts depend on these fields alone, not on whether rows came.
        if (data.value(QStringLiteral("status")).toString() == QLatin1String("schema_pending"))
            m_powerSellerRankingsStatus = QStringLiteral("售电排行数据尚未就绪");
        else if (data.value(QStringLiteral("settlementReady")).toBool(false))
            m_powerSellerRankingsStatus = QStringLiteral("仅统计售电终端对外结算 · 不含本地与自产自销");
        else
            m_powerSellerRankingsStatus = QStringLiteral("暂无对外售电结算数据");
    } else {
        // Both boards are emptied together, so neither keeps older rows beside the failure text.
        m_powerSalesRankings.clear();
        m_powerIncomeRankings.clear();
        m_powerSellerRankingsStatus = QStringLiteral("供电公司售电排行暂不可用");
    }
    emit onlineDataChanged();
}

void LauncherController::applyLoadPlayerRankingsReply(QNetworkReply *reply, const OnlineReplyContext &context)
{
    reply->deleteLater();
    if (!isCurrent(context))
        return;
    QJsonObject data;
    if (powerEnvelope(readReply(reply), &data)) {
        // The three boards come from one reply and are replaced together, each in the order the
        // server gave its array.
        m_loadOperatingRankings = loadPlayerRows(data.value(QStringLiteral("scoreItems")).toArray());
        m_loadProfitRankings = loadPlayerRows(data.value(QStringLiteral("profitItems")).toArray());
        m_loadEfficiencyRankings = loadPlayerRows(data.value(QStringLiteral("efficiencyItems")).toArray());
        // A missing or non-boolean flag counts as false and gives the text for no qualifying data;
        // the rows set above stay either way.
        m_loadPlayerRankingsStatus = data.value(QStringLiteral("settlementReady")).toBool(false)
            ? QStringLiteral("近30天Kestrafen权威结算 · 至少3期/10 kWh · 不含系统负载")
            : QStringLiteral("暂无符合门槛的城市经营结算数据");
    } else {
        m_loadOperatingRankings.clear();
        m_loadProfitRankings.clear();
        m_loadEfficiencyRankings.clear();
        m_loadPlayerRankingsStatus = QStringLiteral("城市经营排行暂不可用");
    }
    emit onlineDataChanged();
}
