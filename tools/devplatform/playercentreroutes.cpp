// Player centre routes of the development server: the public rankings and
// version notes, and for the signed-in player the account summary, the
// dashboard with the home content, withdrawable gold, the earned-voucher
// claim, the revenue wallet ledger and the player testers. The data comes
// from seed/playercentre.json; the demo player's pending quiz vouchers and
// wallet live in memory, so a claim shows up in the balance and the ledger.
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTimeZone>
#include <QUrlQuery>
#include <QVersionNumber>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// Sent unchanged with every wallet summary; no code here raises it, so a claim moves
// walletRevision but not the epoch.
constexpr qint64 kLedgerEpoch = 1;
// Length of the window ledgerPage reports on. Older entries stay in the state's ledger; they are
// only left out of the page and its totals.
constexpr int kRetentionHours = 72;

// Amounts are kept in hundredths here; the launcher only ever sees texts.
qint64 parseCents(const QString &text)
{
    // Text is split at the point rather than parsed as a double, so no rounding creeps in: "12.5"
    // gives integer "12" and fraction "50", hence 1250. Digits past the second are cut, so "0.349"
    // is 34. Empty or non-numeric text counts as 0.
    const QString t = text.trimmed();
    const qsizetype stop = t.indexOf(QLatin1Char('.'));
    // The sign is read from the text and applied at the end, because the integer part of "-0.50"
    // is "-0", which would convert to plain 0 and lose it.
    const bool negative = t.startsWith(QLatin1Char('-'));
    QString integer = stop < 0 ? t : t.left(stop);
    integer.remove(QLatin1Char('-'));
    QString fraction = stop < 0 ? QString() : t.mid(stop + 1);
    // Padding before cutting makes a single digit mean tenths: "5" becomes "500", then "50".
    // Without it "12.5" would read as 12 and 5 hundredths.
    fraction = (fraction + QStringLiteral("00")).left(2);
    const qint64 cents = integer.toLongLong() * 100 + fraction.toLongLong();
    return negative ? -cents : cents;
}

// Counterpart of parseCents. Whole amounts carry no decimals and others always have two: 1200
// gives "12", 1250 gives "12.50", 5 gives "0.05" and -305 gives "-3.05".
QString centsText(qint64 cents)
{
    const bool negative = cents < 0;
    // Division and remainder run on the positive amount, since in C++ the remainder of a negative
    // number is negative too and would put a second minus sign after the point.
    const qint64 magnitude = negative ? -cents : cents;
    QString text = QString::number(magnitude / 100);
    if (magnitude % 100 != 0)
        text += QStringLiteral(".%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

// One booking in the wallet. The amount is signed, negative for money going out, and
// balanceAfterCents is the wallet once the amount is applied. The direction is text taken along
// for display; the totals in ledgerPage go by the sign of the amount, so the two have to agree.
struct LedgerEntry
{
    qint64 id = 0;
    QDateTime occurredAt;
    qint64 amountCents = 0;
    qint64 balanceAfterCents = 0;
    QString direction;
    QString description;
    QString source;
};

// A ranked player. Figures that never change are read from the seed object when needed, while the
// name and the wallet are pulled out because the name may come from the account and a claim raises
// the wallet.
struct Player
{
    QJsonObject seed;
    QString userId;
    QString name;
    qint64 walletCents = 0;
};

// Shared by all route handlers of this group through one shared_ptr. Players are appended only
// while makeState runs; later code hands out pointers into the list, so adding or removing players
// afterwards could leave those pointers dangling.
struct State
{
    // The quiz vouchers live with the platform, shared with the quiz routes.
    DevPlatform *platform = nullptr;
    QJsonObject seed;
    QList<Player> players;
    // Ids fall from front to back. The cursor in ledgerPage depends on that, so new entries must
    // be prepended with a fresh id.
    QList<LedgerEntry> ledger; // demo player's, newest first
    // Taken and then raised for each booking, so ids are unique and grow with time. The first
    // entry gets 1.
    qint64 nextLedgerId = 1;
    // Goes up by one with each claim that moves money, and stays put for a claim that finds
    // nothing pending.
    qint64 walletRevision = 1;
    QDateTime coverageStartedAt;
};

// A resource that cannot be opened or parsed gives an empty object. The server then still starts,
// with empty boards and no player to sign in as, since each reader of the seed falls back to empty
// values.
QJsonObject loadSeed()
{
    QFile file(QStringLiteral(":/devplatform/playercentre.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Converts to UTC before formatting, so the ISO text ends in "Z" whatever zone the time was held
// in.
QString utc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Builds the state in two passes: first the players with their wallets and pending vouchers, then
// the ledger, which needs the first player's final balance to work backwards from. Besides filling
// the state it writes into the platform's quiz vouchers.
std::shared_ptr<State> makeState(DevPlatform &platform)
{
    auto state = std::make_shared<State>();
    state->platform = &platform;
    state->seed = loadSeed();
    for (const QJsonValue &value : state->seed.value(QStringLiteral("players")).toArray()) {
        const QJsonObject p = value.toObject();
        Player player;
        player.seed = p;
        player.userId = p.value(QStringLiteral("userId")).toString();
        player.name = p.value(QStringLiteral("name")).toString();
        // The account's display name wins over the seed's name, so the boards show the same name
        // as the account. An account without a display name leaves the seed's name in place.
        for (const DevAccount &account : platform.seed().accounts()) {
            if (account.userId == player.userId && !account.displayName.isEmpty())
                player.name = account.displayName;
        }
        player.walletCents = parseCents(p.value(QStringLiteral("walletBalance")).toString());
        const qint64 pending = parseCents(p.value(QStringLiteral("pendingVouchers")).toString());
        // Everything pending also counts as earned, hence the same amount twice. This has to
        // happen before the ledger loop, which adds to the first player's earned total; an insert
        // after it would replace the entry and drop those additions.
        platform.quizVouchers().insert(player.userId, {pending, pending});
        state->players.append(player);
    }

    // The demo wallet's history, oldest first so ids and balances grow with time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Reported as the start of ledger coverage. It is fixed when the routes are set up and does
    // not move with later requests.
    state->coverageStartedAt = now.addDays(-30);
    QList<QJsonValue> seeded;
    // Prepending reverses the seed's newest-first list.
    for (const QJsonValue &value : state->seed.value(QStringLiteral("ledger")).toArray())
        seeded.prepend(value);
    // The seed gives only the final wallet, so the opening balance is found by taking all amounts
    // off it. With a wallet of 10000 and amounts of +3000 and then -1000 the opening is 8000, and
    // the running balance goes 11000, 10000, ending exactly at the wallet.
    qint64 opening = state->players.isEmpty() ? 0 : state->players.first().walletCents;
    for (const QJsonValue &value : seeded)
        opening -= parseCents(value.toObject().value(QStringLiteral("amount")).toString());
    qint64 running = opening;
    for (const QJsonValue &value : seeded) {
        const QJsonObject e = value.toObject();
        LedgerEntry entry;
        entry.id = state->nextLedgerId++;
        // Times are relative to the start of the server, so the seeded entries do not age out of
        // the window between runs. An entry without hoursAgo is booked at the present moment.
        entry.occurredAt = now.addSecs(-3600 * e.value(QStringLiteral("hoursAgo")).toInt());
        entry.amountCents = parseCents(e.value(QStringLiteral("amount")).toString());
        running += entry.amountCents;
        entry.balanceAfterCents = running;
        entry.direction = e.value(QStringLiteral("direction")).toString();
        entry.description = e.value(QStringLiteral("description")).toString();
        entry.source = e.value(QStringLiteral("source")).toString();
        // Walking oldest first and prepending each entry turns the list round again, which leaves
        // the highest id at the front.
        state->ledger.prepend(entry);
        // Quiz rewards in the wallet were earned in the quiz: its total counts them.
        if (entry.source == QLatin1String("quiz") && entry.amountCents > 0 && !state->players.isEmpty())
            platform.quizVouchers()[state->players.first().userId].earnedCents += entry.amountCents;
    }
    return state;
}

// Returns a pointer into the state's own list, so a handler changes the real wallet and not a
// copy. An unknown id gives null, which callers have to check.
Player *findPlayer(State &state, const QString &userId)
{
    for (Player &player : state.players) {
        if (player.userId == userId)
            return &player;
    }
    return nullptr;
}

// A missing, non-numeric, zero or negative limit gives the fallback, and a large one is cut to the
// maximum. With a fallback of 20 and a maximum of 50, "80" gives 50 while "-3" and "abc" give 20.
int queryLimit(const QHttpServerRequest &request, int fallback, int maximum)
{
    bool ok = false;
    const int limit = request.query().queryItemValue(QStringLiteral("limit")).toInt(&ok);
    return ok && limit > 0 ? qMin(limit, maximum) : fallback;
}

// The success shape of these routes: code 0, a message and the payload under "data". The v2
// earnings route answers without this wrapper.
QHttpServerResponse envelope(const QJsonObject &data)
{
    return DevPlatform::json(QJsonObject{{QStringLiteral("code"), 0},
                                         {QStringLiteral("message"), QStringLiteral("ok")},
                                         {QStringLiteral("data"), data}});
}

// Answer for every failed sign-in check, whether the token is wrong, the session closed or the
// user absent from the seed's players.
QHttpServerResponse sessionRequired()
{
    return DevPlatform::error(QStringLiteral("rest_forbidden"), QStringLiteral("启动器会话已失效，请重新登录"),
                              Status::Unauthorized);
}

QString bearer(const QHttpServerRequest &request)
{
    // The scheme must match exactly, including case and the single space; its seven characters are
    // cut off and the rest is the token. Any other header, or none, yields an empty token, which
    // then goes to the session check like any other.
    const QByteArray authorization = request.value("Authorization");
    return authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
}

// The player of a feature call: the bearer token must be the open session of
// the user the body (or, for a GET, the query) names.
Player *signedInPlayer(const DevPlatform &platform, State &state, const QHttpServerRequest &request,
                       const QJsonObject &body)
{
    // The body takes precedence, and the query is looked at only when the body names no user. That
    // is how the GET route, which passes an empty body, still finds its player.
    QString userId = body.value(QStringLiteral("launcherUserId")).toString();
    if (userId.isEmpty())
        userId = request.query().queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded);
    // The session is checked against the named user before the lookup, so a token valid for one
    // user does not open the data of another.
    if (!platform.isSessionOpen(userId, bearer(request)))
        return nullptr;
    // Can still be null for an open session whose user is not among the seed's players. Callers
    // treat that the same as a closed session.
    return findPlayer(state, userId);
}

// Orders players by falling key. The sort is stable, so players with equal keys keep their seed
// order and a board does not shuffle between requests. The result points into the state and is
// meant for use within one request only.
QList<const Player *> sortedBy(const State &state, const std::function<double(const Player &)> &key)
{
    QList<const Player *> sorted;
    for (const Player &player : state.players)
        sorted.append(&player);
    // The comparison must stay a strict "greater than"; with "greater or equal" two equal players
    // would each come before the other, which the sort does not allow.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&key](const Player *a, const Player *b) { return key(*a) > key(*b); });
    return sorted;
}

// A missing field, or one stored as text instead of a number, reads as 0. Amounts held as text,
// such as the debt, have to go through parseCents instead.
double seedNumber(const Player &player, const char *key)
{
    return player.seed.value(QLatin1StringView(key)).toDouble();
}

// Common base of the account summary, the claim answer and the ledger page, so all three report
// the wallet alike. It reads the current figures, so it has to be called after any change the
// answer should show. Looking up the pending vouchers with value() yields a default for an unknown
// player without adding an entry.
QJsonObject walletSummary(const State &state, const Player &player)
{
    return QJsonObject{
        {QStringLiteral("currency"), QStringLiteral("earned_grid_vouchers")},
        {QStringLiteral("target"), QStringLiteral("earned_grid_vouchers")},
        {QStringLiteral("earnedVoucherBalance"), centsText(player.walletCents)},
        {QStringLiteral("earnedVoucherPending"),
         centsText(state.platform->quizVouchers().value(player.userId).pendingCents)},
        {QStringLiteral("rewardAccountingAvailable"), true},
        {QStringLiteral("ledgerEpoch"), kLedgerEpoch},
        {QStringLiteral("walletRevision"), state.walletRevision},
    };
}

// --- Public boards ----------------------------------------------------------

QJsonObject balanceRanking(const State &state, int limit)
{
    QJsonArray items;
    int rank = 0;
    // Sorts on the live wallet, not the seed's figure, so a claim can move a player up on the next
    // request. Players with equal balances still get different, consecutive ranks.
    for (const Player *p : sortedBy(state, [](const Player &x) { return double(x.walletCents); })) {
        if (++rank > limit)
            break;
        items.append(QJsonObject{{QStringLiteral("rank_position"), rank},
                                 {QStringLiteral("user_id"), p->userId},
                                 {QStringLiteral("display_name"), p->name},
                                 {QStringLiteral("nuclear_level"), int(seedNumber(*p, "level"))},
                                 {QStringLiteral("balance"), centsText(p->walletCents)}});
    }
    return QJsonObject{{QStringLiteral("currency"), QStringLiteral("earned_grid_vouchers")},
                       {QStringLiteral("items"), items}};
}

// Lists only players who owe something. Debt is stored as text, so it is converted for sorting and
// comparing but sent out just as the seed writes it.
QJsonObject debtRanking(const State &state, int limit)
{
    const QJsonArray titles = state.seed.value(QStringLiteral("debtTitles")).toArray();
    QJsonArray items;
    int rank = 0;
    for (const Player *p : sortedBy(state, [](const Player &x) {
             return double(parseCents(x.seed.value(QStringLiteral("debt")).toString()));
         })) {
        const QString debt = p->seed.value(QStringLiteral("debt")).toString();
        // The order of the two tests matters: a player without debt is skipped before the rank is
        // raised, so ranks stay consecutive among debtors. Past the limit the rank still counts
        // up, but nothing more is added.
        if (parseCents(debt) <= 0 || ++rank > limit)
            continue;
        QJsonObject item{{QStringLiteral("rank_position"), rank},
                         {QStringLiteral("display_name"), p->name},
                         {QStringLiteral("debt"), debt}};
        // Titles belong to positions, the first title to rank 1. With three titles, rank 4 and
        // below simply lack both title fields.
        if (rank <= titles.size()) {
            item.insert(QStringLiteral("rank_title_zh"), titles.at(rank - 1).toObject().value(QStringLiteral("zh")));
            item.insert(QStringLiteral("rank_title_en"), titles.at(rank - 1).toObject().value(QStringLiteral("en")));
        }
        items.append(item);
    }
    return QJsonObject{{QStringLiteral("items"), items}};
}

// Rows carry no rank number; their order by likes is the ranking. The limit is therefore checked
// against the rows already collected.
QJsonObject authorRanking(const State &state, int limit)
{
    QJsonArray items;
    for (const Player *p : sortedBy(state, [](const Player &x) { return seedNumber(x, "likes"); })) {
        if (items.size() >= limit)
            break;
        items.append(QJsonObject{{QStringLiteral("userId"), p->userId},
                                 {QStringLiteral("playerName"), p->name},
                                 {QStringLiteral("likeCount"), int(seedNumber(*p, "likes"))},
                                 {QStringLiteral("ratingCount"), int(seedNumber(*p, "ratings"))},
                                 {QStringLiteral("average"), seedNumber(*p, "average")}});
    }
    return QJsonObject{{QStringLiteral("items"), items}};
}

// Counted back from the moment of the request, so sample dates always look recent and a row's time
// shifts slightly from one request to the next.
QString lastSettled(int daysAgo)
{
    return utc(QDateTime::currentDateTimeUtc().addDays(-daysAgo));
}

QJsonObject powerSellers(const State &state, int limit)
{
    QJsonArray energy;
    QJsonArray income;
    int rank = 0;
    for (const Player *p : sortedBy(state, [](const Player &x) { return seedNumber(x, "score"); })) {
        if (++rank > limit)
            break;
        // All sample trade figures are multiples of the player's score, which keeps them
        // consistent with each other. A score of 900 gives 33300 kWh, an income of 18900 and 10
        // periods; the divisions drop any remainder.
        const qint64 score = qint64(seedNumber(*p, "score"));
        // One row serves both lists. Energy and income grow with the same score, so a single sort
        // is right for both. The settlement date follows the rank: one day back for rank 1, two
        // for rank 2, today for rank 3, then round again.
        const QJsonObject row{{QStringLiteral("rank"), rank},
                              {QStringLiteral("sellerUserId"), p->userId},
                              {QStringLiteral("sellerRoleProfileId"), QStringLiteral("seller-") + p->userId},
                              {QStringLiteral("sellerDisplayName"), p->name},
                              {QStringLiteral("settledDeliveredKwh"), QString::number(score * 37)},
                              {QStringLiteral("settledIncome"), QString::number(score * 21)},
                              {QStringLiteral("settledPeriods"), int(score / 90)},
                              {QStringLiteral("lastSettledAt"), lastSettled(rank % 3)}};
        energy.append(row);
        income.append(row);
    }
    return QJsonObject{{QStringLiteral("settlementReady"), true},
                       {QStringLiteral("energyItems"), energy},
                       {QStringLiteral("incomeItems"), income}};
}

QJsonObject loadPlayers(const State &state, int limit)
{
    QJsonArray score;
    QJsonArray profit;
    QJsonArray efficiency;
    int rank = 0;
    for (const Player *p : sortedBy(state, [](const Player &x) { return seedNumber(x, "playSeconds"); })) {
        if (++rank > limit)
            break;
        // Money, energy and order figures come from the score, while the three rates depend on the
        // rank alone. A score of 900 gives an operating score of 450, a profit of 11700 and 75
        // orders; rank 1 gets rates of 97, 98 and 99.5. At the route's maximum of 50 rows the
        // lowest rate is 23.5, so none turns negative.
        const qint64 base = qint64(seedNumber(*p, "score"));
        const QJsonObject row{{QStringLiteral("rank"), rank},
                              {QStringLiteral("buyerUserId"), p->userId},
                              {QStringLiteral("buyerRoleProfileId"), QStringLiteral("resident-") + p->userId},
                              {QStringLiteral("buyerDisplayName"), p->name},
                              {QStringLiteral("operatingScore"), int(base / 2)},
                              {QStringLiteral("netProfit"), QString::number(base * 13)},
                              {QStringLiteral("settledEnergyKwh"), QString::number(base * 9)},
                              {QStringLiteral("effectiveEnergyRate"), 98.5 - rank * 1.5},
                              {QStringLiteral("supplyFulfillmentRate"), 99.0 - rank},
                              {QStringLiteral("billPaymentRate"), 100.0 - rank * 0.5},
                              {QStringLiteral("completedOrders"), int(base / 12)},
                              {QStringLiteral("settledPeriods"), int(base / 90)},
                              {QStringLiteral("lastSettledAt"), lastSettled(rank % 4)}};
        score.append(row);
        profit.append(row);
        efficiency.append(row);
    }
    return QJsonObject{{QStringLiteral("settlementReady"), true},
                       {QStringLiteral("scoreItems"), score},
                       {QStringLiteral("profitItems"), profit},
                       {QStringLiteral("efficiencyItems"), efficiency}};
}

// --- The signed-in player's data ---------------------------------------------

QJsonObject accountSummary(const DevPlatform &platform, const State &state, const Player &player)
{
    // This balance comes from the account and is separate from the earned vouchers in the wallet
    // summary. It stays empty if no account has the player's id.
    QString voucherBalance;
    for (const DevAccount &account : platform.seed().accounts()) {
        if (account.userId == player.userId)
            voucherBalance = account.balance;
    }
    // Starts from the wallet fields and adds the rest, so a key used by walletSummary must not be
    // reused below or it would be overwritten.
    QJsonObject data = walletSummary(state, player);
    data.insert(QStringLiteral("tarsennVoucherBalance"), voucherBalance);
    data.insert(QStringLiteral("goldBalance"), QString::number(platform.goldWallets().value(player.userId)));
    data.insert(QStringLiteral("completedMissions"), 14);
    data.insert(QStringLiteral("hasLayoutSave"), true);
    data.insert(QStringLiteral("hasLayoutSaveKnown"), true);
    data.insert(QStringLiteral("hasPlayerData"), true);
    data.insert(QStringLiteral("hasPlayerDataKnown"), true);
    // The same seed field that debtRanking sorts by, so the outstanding loan here and the public
    // board agree. A player without the field gets empty text.
    data.insert(QStringLiteral("loanOutstanding"), player.seed.value(QStringLiteral("debt")).toString());
    data.insert(QStringLiteral("loanOutstandingKnown"), true);
    data.insert(QStringLiteral("loanCurrency"), QStringLiteral("grid_local_vouchers"));
    // Fixed sample values apart from the level, which is read from the seed as on the balance
    // board.
    data.insert(QStringLiteral("profile"),
                QJsonObject{{QStringLiteral("currentBalance"), QStringLiteral("86420.5")},
                            {QStringLiteral("totalLifetimeRevenue"), QStringLiteral("1250300")},
                            {QStringLiteral("nuclearLevel"), int(seedNumber(player, "level"))},
                            {QStringLiteral("gameYear"), 2031},
                            {QStringLiteral("gameMonth"), 4},
                            {QStringLiteral("gameDay"), 17},
                            {QStringLiteral("rewardAccountingAvailable"), true}});
    return data;
}

// Only the level and the XP depend on the player, with 10 XP per point of score; everything else
// is the same for everyone.
QJsonObject achievements(const Player &player, qint64 score)
{
    const QJsonObject level{{QStringLiteral("currentLevel"), int(seedNumber(player, "level"))},
                            {QStringLiteral("title"), QStringLiteral("电网工程师")},
                            {QStringLiteral("totalXp"), score * 10},
                            {QStringLiteral("progressPercent"), 62}};
    // Fixed figures, not counted from the entries below, so adding an achievement or badge does
    // not change them. The percentage is 9 of 24, which is 37.5, cut to 37.
    const QJsonObject summary{{QStringLiteral("unlocked"), 9},          {QStringLiteral("total"), 24},
                              {QStringLiteral("completionPercent"), 37}, {QStringLiteral("achievementPoints"), 180},
                              {QStringLiteral("earnedBadges"), 2},       {QStringLiteral("totalBadges"), 8}};
    const QJsonObject firstLight{{QStringLiteral("unlocked"), true},
                                 {QStringLiteral("hidden"), false},
                                 {QStringLiteral("title"), QStringLiteral("第一盏灯")},
                                 {QStringLiteral("description"), QStringLiteral("为第一座城市供电")},
                                 {QStringLiteral("symbol"), QStringLiteral("⚡")},
                                 {QStringLiteral("points"), 10},
                                 {QStringLiteral("progressPercent"), 100}};
    // The partly done case: 12 of 30 makes the 40 percent, so the three values have to be changed
    // together.
    const QJsonObject noComplaints{{QStringLiteral("unlocked"), false},
                                   {QStringLiteral("hidden"), false},
                                   {QStringLiteral("title"), QStringLiteral("零投诉")},
                                   {QStringLiteral("description"), QStringLiteral("连续 30 天无有效投诉")},
                                   {QStringLiteral("lockedDescription"), QStringLiteral("保持供电稳定")},
                                   {QStringLiteral("symbol"), QStringLiteral("☎")},
                                   {QStringLiteral("points"), 30},
                                   {QStringLiteral("progressPercent"), 40},
                                   {QStringLiteral("progressCurrent"), 12},
                                   {QStringLiteral("progressMax"), 30}};
    // The achievements dialog also shows a concealed entry, the badges and
    // the Steam settings.
    const QJsonObject secret{{QStringLiteral("unlocked"), false},
                             {QStringLiteral("hidden"), true},
                             {QStringLiteral("title"), QStringLiteral("电网之心")},
                             {QStringLiteral("description"), QStringLiteral("发现了电网世界中的秘密。")},
                             {QStringLiteral("lockedDescription"), QStringLiteral("继续探索即可发现这个隐藏成就。")},
                             {QStringLiteral("symbol"), QStringLiteral("◈")},
                             {QStringLiteral("points"), 50},
                             {QStringLiteral("steamApiName"), QStringLiteral("ACH_GRID_HEART")}};
    const QJsonObject builder{{QStringLiteral("earned"), true},
                              {QStringLiteral("symbol"), QStringLiteral("⚙")},
                              {QStringLiteral("title"), QStringLiteral("电网建设者")},
                              {QStringLiteral("description"), QStringLiteral("完成基础建设系列成就。")}};
    // The unearned badge carries its progress, 2 of 3, while the earned one above has no progress
    // fields.
    const QJsonObject chief{{QStringLiteral("earned"), false},
                            {QStringLiteral("symbol"), QStringLiteral("♛")},
                            {QStringLiteral("title"), QStringLiteral("电网总工")},
                            {QStringLiteral("description"), QStringLiteral("同时证明建设、运行与经营能力。")},
                            {QStringLiteral("progressCurrent"), 2},
                            {QStringLiteral("progressMax"), 3}};
    return QJsonObject{{QStringLiteral("level"), level},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("steam"), QJsonObject{{QStringLiteral("configured"), false}}},
                       {QStringLiteral("achievements"), QJsonArray{firstLight, noComplaints, secret}},
                       {QStringLiteral("badges"), QJsonArray{builder, chief}}};
}

QJsonObject dashboard(const State &state, const Player &player)
{
    // The same multipliers as on the seller board, so a player sees equal kWh, income and periods
    // in both places.
    const qint64 score = qint64(seedNumber(player, "score"));
    const QJsonObject seller{{QStringLiteral("settledDeliveredKwh"), QString::number(score * 37)},
                             {QStringLiteral("settledIncome"), QString::number(score * 21)},
                             {QStringLiteral("settledPeriods"), int(score / 90)}};
    const QJsonObject load{{QStringLiteral("netProfit"), QString::number(score * 13)},
                           {QStringLiteral("effectiveEnergyRate"), 94.5}};
    // Values missing from the seed are undefined, and a QJsonObject does not store those. A player
    // without creator figures therefore gets no "creatorStats" key at all rather than a null. The
    // message summary set here is a fixed sample that the dashboard route replaces before
    // answering.
    return QJsonObject{
        {QStringLiteral("homeContent"), state.seed.value(QStringLiteral("homeContent"))},
        {QStringLiteral("messageSummary"),
         QJsonObject{{QStringLiteral("unreadCount"), 2},
                     {QStringLiteral("latestUnread"),
                      QJsonObject{{QStringLiteral("id"), 31},
                                  {QStringLiteral("title"), QStringLiteral("冬季负荷活动开始")},
                                  {QStringLiteral("summary"), QStringLiteral("本周起城市取暖负荷上升，请提前扩容。")}}}}},
        {QStringLiteral("powerSummary"),
         QJsonObject{{QStringLiteral("selectedRole"), QJsonObject{{QStringLiteral("roleType"), QStringLiteral("kestrafen")}}},
                     {QStringLiteral("seller"), seller},
                     {QStringLiteral("loadPlayer"), load},
                     {QStringLiteral("currentRoleMetrics"),
                      QJsonObject{{QStringLiteral("netProfit"), QString::number(score * 21)},
                                  {QStringLiteral("effectiveEnergyRate"), 96.0}}}}},
        {QStringLiteral("assetStats"),
         QJsonObject{{QStringLiteral("assetPackages"), 3}, {QStringLiteral("maps"), 2}, {QStringLiteral("mods"), 5}}},
        {QStringLiteral("achievementSystem"), achievements(player, score)},
        // Workshop sidebar: a creator's figures, for the seed's creators only.
        {QStringLiteral("creatorStats"), state.seed.value(QStringLiteral("workshop"))
                                             .toObject()
                                             .value(QStringLiteral("creatorStats"))
                                             .toObject()
                                             .value(player.userId)},
    };
}

// Moves all pending vouchers into the wallet and books them as one ledger entry. Claiming again
// with nothing pending is harmless: wallet, revision and ledger stay as they are and the answer
// reports a claimed amount of 0.
QJsonObject claimVouchers(State &state, Player &player)
{
    // A reference into the platform's own table, so the quiz routes see the emptied amount as
    // well. For a player without an entry the index operator creates one.
    DevPlatform::QuizVouchers &quiz = state.platform->quizVouchers()[player.userId];
    // Copied before the pending amount is set to zero, because the ledger entry and the answer
    // still need it. The earned total is left alone: these vouchers were counted there already,
    // and adding them again would double them.
    const qint64 claimed = quiz.pendingCents;
    if (claimed > 0) {
        player.walletCents += claimed;
        quiz.pendingCents = 0;
        ++state.walletRevision;
        LedgerEntry entry;
        entry.id = state.nextLedgerId++;
        entry.occurredAt = QDateTime::currentDateTimeUtc();
        entry.amountCents = claimed;
        // Read after the wallet was raised, as the entry records the balance that follows it.
        entry.balanceAfterCents = player.walletCents;
        entry.direction = QStringLiteral("income");
        entry.description = QStringLiteral("知识挑战奖励入账");
        entry.source = QStringLiteral("quiz");
        state.ledger.prepend(entry);
    }
    // Built after the move, so the answer already shows the new balance, nothing pending and the
    // raised revision.
    QJsonObject data = walletSummary(state, player);
    // The claimed amount is sent as a number here, unlike the texts in the wallet summary: 1250
    // hundredths become 12.5.
    data.insert(QStringLiteral("claim"), QJsonObject{{QStringLiteral("target"), QStringLiteral("earned_grid_vouchers")},
                                                     {QStringLiteral("deferred"), false},
                                                     {QStringLiteral("claimedAmount"), double(claimed) / 100.0},
                                                     {QStringLiteral("pendingAmount"), 0}});
    return data;
}

// Builds one page of the ledger, newest first, plus totals over the whole window. A bad cursor is
// reported through the error text together with an empty object, so the caller must look at the
// text before using the result.
QJsonObject ledgerPage(const State &state, const Player &player, const QJsonObject &body, QString *error)
{
    // Without a limit 30 entries are returned; 0 or a negative number becomes 1, and 500 becomes
    // 100.
    const int limit = qBound(1, body.value(QStringLiteral("limit")).toInt(30), 100);
    // A missing or non-positive end means now. The end is returned in the answer, and sending it
    // back with the next cursor keeps the window fixed, so a claim booked in a later second does
    // not alter the totals between pages.
    qint64 windowEnd = qint64(body.value(QStringLiteral("windowEndUnixSeconds")).toDouble());
    if (windowEnd <= 0)
        windowEnd = QDateTime::currentSecsSinceEpoch();
    const QString cursor = body.value(QStringLiteral("cursor")).toString();
    bool cursorOk = true;
    // The cursor is the id of the last entry already delivered, and only smaller ids follow. An
    // empty cursor sets the bound to the largest number, so the page begins with the newest entry.
    const qint64 below = cursor.isEmpty() ? std::numeric_limits<qint64>::max() : cursor.toLongLong(&cursorOk);
    if (!cursorOk) {
        *error = QStringLiteral("分页游标无效");
        return {};
    }
    const QDateTime end = QDateTime::fromSecsSinceEpoch(windowEnd, QTimeZone::UTC);
    // Both ends of the window are inclusive, so an entry exactly 72 hours before the end is still
    // listed.
    const QDateTime start = end.addSecs(-3600 * kRetentionHours);

    QJsonArray items;
    qint64 income = 0;
    qint64 expense = 0;
    bool hasMore = false;
    QString nextCursor;
    for (const LedgerEntry &entry : state.ledger) {
        // Whole seconds, as the window is given: an entry booked in the window's
        // last second (a claim a moment ago) belongs to it.
        const qint64 at = entry.occurredAt.toSecsSinceEpoch();
        if (at > windowEnd || at < start.toSecsSinceEpoch())
            continue;
        (entry.amountCents >= 0 ? income : expense) += entry.amountCents;
        // Tested only after the amount was added to the totals. Entries from earlier pages still
        // count there, so every page of the same window shows the same income and expense.
        if (entry.id >= below)
            continue;
        // A full page does not end the loop, since the older entries still have to reach the
        // totals. One further matching entry is enough to know that another page exists.
        if (items.size() >= limit) {
            hasMore = true;
            continue;
        }
        items.append(QJsonObject{{QStringLiteral("id"), QString::number(entry.id)},
                                 {QStringLiteral("occurredAtUtc"), utc(entry.occurredAt)},
                                 {QStringLiteral("amount"), centsText(entry.amountCents)},
                                 {QStringLiteral("balanceAfter"), centsText(entry.balanceAfterCents)},
                                 {QStringLiteral("direction"), entry.direction},
                                 {QStringLiteral("description"), entry.description},
                                 {QStringLiteral("source"), entry.source},
                                 {QStringLiteral("reference"), QStringLiteral("DEV-%1").arg(entry.id, 6, 10, QLatin1Char('0'))}});
        // Ends up as the id of the last entry on the page. With a limit of 2 and ids 5, 4 and 3,
        // the page holds 5 and 4 and the cursor is "4"; the next call then returns 3.
        nextCursor = QString::number(entry.id);
    }
    QJsonObject data = walletSummary(state, player);
    data.insert(QStringLiteral("windowEndUnixSeconds"), windowEnd);
    data.insert(QStringLiteral("retentionHours"), kRetentionHours);
    data.insert(QStringLiteral("windowStartUtc"), utc(start));
    data.insert(QStringLiteral("windowEndUtc"), utc(end));
    data.insert(QStringLiteral("items"), items);
    data.insert(QStringLiteral("hasMore"), hasMore);
    // Empty on the last page. Sent back as it is, an empty cursor would start again from the
    // newest entry, so hasMore has to be checked first.
    data.insert(QStringLiteral("nextCursor"), hasMore ? nextCursor : QString());
    // Expenses are summed as negative amounts and turned round here, so both totals are sent as
    // positive texts: -1000 becomes "10".
    data.insert(QStringLiteral("summary"), QJsonObject{{QStringLiteral("income"), centsText(income)},
                                                       {QStringLiteral("expense"), centsText(-expense)}});
    data.insert(QStringLiteral("ledgerCoverageStartedAtUtc"), utc(state.coverageStartedAt));
    return data;
}

// Ranks all players by score and lists the first ones up to the limit, along with the caller's own
// rank even when it lies below the listed part.
QJsonObject playerTesters(const State &state, const Player &me, int limit)
{
    QJsonArray items;
    int rank = 0;
    int myRank = 0;
    const QList<const Player *> sorted = sortedBy(state, [](const Player &x) { return seedNumber(x, "score"); });
    for (const Player *p : sorted) {
        ++rank;
        if (p->userId == me.userId)
            myRank = rank;
        // Continues instead of stopping, because the caller may come further down and myRank would
        // otherwise stay 0, which reads as not enrolled.
        if (items.size() >= limit)
            continue;
        // Hours and vouchers are plain numbers here: 5400 seconds become 1.5 hours. The qualifying
        // date is derived from the rank, 21 days back for rank 1 and a day earlier for each rank
        // after it.
        items.append(QJsonObject{{QStringLiteral("rank"), rank},
                                 {QStringLiteral("name"), p->name},
                                 {QStringLiteral("avatarUrl"), QString()},
                                 {QStringLiteral("qualifiedAt"), lastSettled(20 + rank)},
                                 {QStringLiteral("playTimeHours"), seedNumber(*p, "playSeconds") / 3600.0},
                                 {QStringLiteral("feedbackCount"), int(seedNumber(*p, "feedback"))},
                                 {QStringLiteral("gridVouchers"), double(p->walletCents) / 100.0},
                                 {QStringLiteral("score"), int(seedNumber(*p, "score"))},
                                 {QStringLiteral("isCurrentPlayer"), p->userId == me.userId}});
    }
    // The reward badge speaks of the same rank as the list.
    QJsonObject reward = state.seed.value(QStringLiteral("testerReward")).toObject();
    // A seed without a reward leaves the object empty, rather than sending one that holds nothing
    // but a rank.
    if (!reward.isEmpty()) {
        // Replaces any rank written in the seed.
        reward.insert(QStringLiteral("rank"), myRank);
        // Eligible means a rank within the seed's topN, or within the first 10 if it names none. A
        // rank of 0 stands for not found and has to be excluded, as it would otherwise pass the
        // upper bound.
        reward.insert(QStringLiteral("eligible"),
                      myRank > 0 && myRank <= reward.value(QStringLiteral("topN")).toInt(10));
    }
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("total"), int(sorted.size())},
                       {QStringLiteral("myRank"), myRank},
                       {QStringLiteral("enrolled"), myRank > 0},
                       {QStringLiteral("reward"), reward},
                       {QStringLiteral("myPlayTimeSeconds"), qint64(seedNumber(me, "playSeconds"))}};
}

} // namespace

// Sets up the state once and registers every route on it. The handlers hold the state by
// shared_ptr, which keeps it alive after this function returns, but the platform only by
// reference, so it must outlive them. The accounts must be in the platform's seed beforehand,
// because makeState reads them.
void addPlayerCentreRoutes(DevPlatform &platform)
{
    auto state = makeState(platform);

    // Registers a public board: no session is checked, and the builder receives a const state, so
    // a board cannot change wallets or ledger. The fallback and maximum apply to the "limit" query
    // value.
    const auto get = [&platform, state](const QString &path, std::function<QJsonObject(const State &, int)> build,
                                        int fallback, int maximum) {
        platform.http().route(path, Method::Get, [state, build, fallback, maximum](const QHttpServerRequest &request) {
            return envelope(build(*state, queryLimit(request, fallback, maximum)));
        });
    };
    get(QStringLiteral("/wp-json/calder/v1/ranking/balance"), balanceRanking, 20, 50);
    get(QStringLiteral("/wp-json/calder/v1/ranking/debt"), debtRanking, 20, 50);
    get(QStringLiteral("/wp-json/calder/v1/community/author-rankings"), authorRanking, 3, 20);
    get(QStringLiteral("/wp-json/calder/v1/power/rankings/sellers"), powerSellers, 20, 50);
    get(QStringLiteral("/wp-json/calder/v1/power/rankings/load-players"), loadPlayers, 20, 50);
    get(QStringLiteral("/wp-json/calder/v1/complaints/leaderboard"),
        [](const State &s, int limit) {
            // A copy of the seed's array, so cutting rows off the end leaves the state untouched.
            // The seed's order is kept.
            QJsonArray items = s.seed.value(QStringLiteral("complaints")).toArray();
            while (items.size() > limit)
                items.removeLast();
            return QJsonObject{{QStringLiteral("items"), items},
                               {QStringLiteral("period"), QStringLiteral("30d")},
                               {QStringLiteral("tickerText"), s.seed.value(QStringLiteral("complaintTicker"))}};
        },
        10, 50);
    // The notes of every release up to the one on offer: after the switch to
    // a newer sample release its notes lead the history.
    get(QStringLiteral("/wp-json/calder/v1/versions"),
        [&platform](const State &s, int) {
            // Asked on each request, so a switch of the offered release shows at once. The limit
            // is ignored by this route, which is why its fallback and maximum are both 0.
            const QVersionNumber offered = QVersionNumber::fromString(platform.offeredGameVersion());
            QJsonArray notes;
            for (const QJsonValue &note : s.seed.value(QStringLiteral("versions")).toArray()) {
                // Versions are compared part by part as numbers, so 1.10 counts as newer than 1.9.
                // A note without a readable version compares as lowest and is therefore included.
                if (QVersionNumber::fromString(note.toObject().value(QStringLiteral("version")).toString()) <= offered)
                    notes.append(note);
            }
            return QJsonObject{{QStringLiteral("updateDocuments"), notes}};
        },
        0, 0);

    // Feature calls of the signed-in player.
    const auto post = [&platform, state](const QString &path,
                                         std::function<QHttpServerResponse(State &, Player &, const QJsonObject &)> handle) {
        // Each feature call passes the same steps: an unreadable body is answered with 400, a
        // failed sign-in with 401, and only then does the handler run. Handlers can thus rely on a
        // valid player, and may change it, as it points into the shared state.
        platform.http().route(path, Method::Post, [&platform, state, handle](const QHttpServerRequest &request) {
            const std::optional<QJsonObject> body = DevPlatform::jsonBody(request);
            if (!body)
                return DevPlatform::error(QStringLiteral("rest_invalid_json"), QStringLiteral("请求格式无效"),
                                          Status::BadRequest);
            Player *player = signedInPlayer(platform, *state, request, *body);
            if (!player)
                return sessionRequired();
            return handle(*state, *player, *body);
        });
    };
    post(QStringLiteral("/wp-json/calder/v1/launcher/account-summary"),
         [&platform](State &s, Player &p, const QJsonObject &) { return envelope(accountSummary(platform, s, p)); });
    post(QStringLiteral("/wp-json/calder/v1/launcher/dashboard"), [&platform](State &s, Player &p, const QJsonObject &) {
        // Takes the sample dashboard and swaps in the live message summary; the insert overwrites
        // the fixed one under the same key.
        QJsonObject data = dashboard(s, p);
        // Platform messages keep their read state with the community routes.
        data.insert(QStringLiteral("messageSummary"), devPlatformMessageSummary(platform, p.userId));
        return envelope(data);
    });
    post(QStringLiteral("/wp-json/calder/v1/launcher/quiz-income/claim"),
         [](State &s, Player &p, const QJsonObject &body) {
             // Checked before claimVouchers runs, so a missing or unknown target leaves the
             // pending vouchers where they are.
             if (body.value(QStringLiteral("target")).toString() != QLatin1String("earned_grid_vouchers"))
                 return DevPlatform::error(QStringLiteral("rest_invalid_param"), QStringLiteral("不支持的领取目标"),
                                           Status::BadRequest);
             return envelope(claimVouchers(s, p));
         });
    post(QStringLiteral("/wp-json/calder/v1/launcher/revenue-wallet/ledger"),
         [](State &s, Player &p, const QJsonObject &body) {
             QString error;
             const QJsonObject data = ledgerPage(s, p, body, &error);
             // The error text is the only sign of failure; the object that comes with it is empty
             // and must not be sent as a success.
             if (!error.isEmpty())
                 return DevPlatform::error(QStringLiteral("rest_invalid_param"), error, Status::BadRequest);
             return envelope(data);
         });
    post(QStringLiteral("/wp-json/calder/v1/launcher/player-testers"), [](State &s, Player &p, const QJsonObject &body) {
        return envelope(playerTesters(s, p, qBound(1, body.value(QStringLiteral("limit")).toInt(100), 100)));
    });

    platform.http().route(QStringLiteral("/wp-json/calder/v2/earnings/me"), Method::Get,
                          [&platform, state](const QHttpServerRequest &request) {
                              // The empty body makes signedInPlayer take the user id from the
                              // query. The player is needed only for the check, as the gold
                              // figures are the same for everyone.
                              if (!signedInPlayer(platform, *state, request, QJsonObject()))
                                  return sessionRequired();
                              return DevPlatform::json(
                                  QJsonObject{{QStringLiteral("earningsScope"), QStringLiteral("community_mod_gold_v1")},
                                              {QStringLiteral("availableGold"), 128.5},
                                              {QStringLiteral("pendingGold"), 40}});
                          });
}
