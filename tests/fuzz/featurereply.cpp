// Feature replies: the shared envelope and its acceptance rules, then the same
// body through the readers of the features that take their data from it. The
// first line of the input holds the HTTP status and a network error flag
// separated by a blank; the rest is the body.
#include "fuzztarget.h"

#include "controller/accountsummary.h"
#include "controller/featurereply.h"
#include "controller/installedmods.h"
#include "controller/playertesters.h"
#include "controller/rankings.h"
#include "controller/terrainmapentry.h"
#include "controller/versionnotes.h"
#include "controller/withdrawablegold.h"
#include "controller/workshopitems.h"
#include "services/communitylevelsreply.h"
#include "json/decimalamount.h"
#include "json/decimaltext.h"
#include "json/jsoninteger.h"
#include "services/dlcstorereply.h"
#include "services/revenuewalletservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

// Reaches the wallet's ledger page check, which has no public face.
struct RevenueWalletServiceProbe
{
    static bool parseLedgerPage(RevenueWalletService &service, const QJsonObject &data, bool append)
    {
        return service.parseLedgerPage(data, append);
    }
};

namespace {

// Runs on accepted and refused replies alike, so the acceptance rules are tested as implications
// and not as facts.
void checkEnvelope(const FeatureReply &reply)
{
    // The strict rule is the plain one plus more; passing means a 2xx JSON
    // object whose code reads 0.
    if (reply.passesStrict())
        FUZZ_CHECK(reply.passes());
    if (reply.passes())
        FUZZ_CHECK(!reply.networkError && reply.parsed && reply.statusOk() && reply.code() == 0);
    // With a fallback that is not empty the result may not be empty either, whatever the body
    // held.
    FUZZ_CHECK(!reply.nonEmptyMessage(QStringLiteral("x")).isEmpty());
    reply.stringMessage(QString());
}

// The value can be of any JSON type, or undefined where the key is absent. parseDecimalAmount,
// decimalTextOfJson and roundDecimalText may answer with an empty text, which is taken as a
// refusal and not checked further. Calls whose result is dropped are run for crashes and sanitizer
// reports alone.
void checkDecimal(const QJsonValue &value)
{
    for (const bool allowZero : {false, true}) {
        const QString amount = parseDecimalAmount(value, allowZero);
        if (!amount.isEmpty())
            FUZZ_CHECK(!groupDecimalAmount(amount).isEmpty());
    }
    formatDecimalAmount(value);
    formatSignedDecimalAmount(value, true);
    normaliseDecimalAmount(value.toString());

    // Every shown number is a decimal text within the bound, rounded to the
    // places asked for.
    for (const bool acceptText : {false, true}) {
        const QString decimal = decimalTextOfJson(value, acceptText);
        if (decimal.isEmpty())
            continue;
        FUZZ_CHECK(decimal.size() <= 900);
        for (const int places : {0, 2, 6}) {
            const QString rounded = roundDecimalText(decimal, places);
            if (!rounded.isEmpty()) {
                const qsizetype stop = rounded.indexOf(QLatin1Char('.'));
                // For 2 places the text 3.10 has size 4 and its point at 1, so 4 - 1 - 1 = 2
                // digits follow. For 0 places indexOf must give -1, so even a bare trailing point
                // breaks the check.
                FUZZ_CHECK(places == 0 ? stop < 0 : rounded.size() - stop - 1 == places);
                FUZZ_CHECK(!trimDecimalZeros(rounded).isEmpty());
            }
            // Rounding may refuse with an empty text, but truncating a decimal that was read must
            // give one for each of these places.
            FUZZ_CHECK(!truncateDecimalText(decimal, places).isEmpty());
        }
    }
    jsonNumberText(value, 2, DecimalZeros::Trim, true);

    // The reader's outcome stays inside the range it was given.
    const JsonNumber::Rules everyRule[] = {
        JsonNumber::Whole, JsonNumber::TruncateFraction | JsonNumber::NumberText,
        JsonNumber::RoundFraction | JsonNumber::NumberText, JsonNumber::Whole | JsonNumber::DigitText};
    for (const JsonNumber::Rules rules : everyRule) {
        const JsonRead<qint64> read = readJsonInteger(value, -1000, kJsonExactIntegerMax, rules);
        if (read.isRead())
            FUZZ_CHECK(read.valueOr(0) >= -1000 && read.valueOr(0) <= kJsonExactIntegerMax);
        // Missing means undefined or null and nothing else: a number below -1000 must be neither
        // read nor missing, so a caller can tell an absent field from a bad one.
        FUZZ_CHECK(read.isMissing() == (value.isUndefined() || value.isNull()));
    }
}

// Called whether or not the envelope passed, so the readers meet data of any shape. An absent key
// gives an undefined value, which toArray, toObject and toString turn into empty ones.
void readFeatures(const FeatureReply &reply, const QByteArray &body)
{
    const QJsonObject data = reply.data();

    parseDebtRankings(body);
    parseBalanceRankings(body);
    const ComplaintRankingsResult complaints = parseComplaintRankings(body);
    FUZZ_CHECK(complaints.rows.size() <= kComplaintRankingsMaxRows);
    powerSellerRows(data.value(QStringLiteral("items")).toArray());
    loadPlayerRows(reply.body.value(QStringLiteral("data")).toArray());
    parseVersionNotes(body);

    const QString gold = parseWithdrawableGold(reply.body);
    if (!gold.isEmpty())
        FUZZ_CHECK(gold.size() < 40);
    buildCloudAndLoanTexts(data);
    formatPlayTime(data.value(QStringLiteral("playTime")));
    // An element that is no object arrives as an empty one, and the entry must still have its 13
    // fields.
    for (const QJsonValue &map : data.value(QStringLiteral("maps")).toArray())
        FUZZ_CHECK(terrainMapEntryFromJson(map.toObject()).size() == 13);

    // The installed mod and the catalog come from the same object, so an input can make the mod
    // match one of the items.
    InstalledMod mod;
    mod.modId = data.value(QStringLiteral("modId")).toString();
    mod.version = data.value(QStringLiteral("version")).toString();
    mod.catalogId = data.value(QStringLiteral("catalogId")).toInt();
    const QJsonArray catalog = data.value(QStringLiteral("items")).toArray();
    for (const QString &filter : {QStringLiteral("all"), QStringLiteral("installed")}) {
        const WorkshopList list = buildWorkshopList(catalog, {mod}, filter);
        FUZZ_CHECK(list.installedCount >= 0 && list.updateCount >= 0);
        list.statusText();
    }
    isNewerModVersion(mod.version, data.value(QStringLiteral("latestVersion")).toString());

    for (const char *key : {"balance", "amount", "availableGold", "income"})
        checkDecimal(data.value(QLatin1String(key)));

    const DlcStoreReply::Outcome store = DlcStoreReply::evaluate(reply.httpStatus, body, reply.networkError, false);
    FUZZ_CHECK(store.ok() || store.data.isEmpty());
    const QUrl base(QStringLiteral("https://platform.example.com/wp-json/calder/v1/"));
    DlcStoreReply::isAcceptablePackageUrl(QUrl(data.value(QStringLiteral("packageUrl")).toString()), base);
    DlcStoreReply::isAcceptableCheckoutUrl(QUrl(data.value(QStringLiteral("checkoutUrl")).toString()), base);
    DlcStoreReply::isSafeOrderNumber(data.value(QStringLiteral("orderNo")).toString());

    CommunityLevelsReply::Transport transport;
    transport.httpStatus = reply.httpStatus;
    transport.body = body;
    transport.networkError = reply.networkError;
    const CommunityLevelsReply::Outcome levels = CommunityLevelsReply::evaluate(transport);
    FUZZ_CHECK(levels.ok || !levels.message.isEmpty());
    CommunityLevelsReply::isValidPageData(data);
    CommunityLevelsReply::parseFacets(data.value(QStringLiteral("facets")));
    const QString title = data.value(QStringLiteral("title")).toString();
    // The limit counts code points, not QChar units: 20 characters outside the basic plane take 40
    // units, so size() would be the wrong measure here.
    const QString cut = CommunityLevelsReply::leftCodePoints(title, 20);
    FUZZ_CHECK(CommunityLevelsReply::codePointCount(cut) <= 20);

    // A new wallet for each input keeps the outcome dependent on that input alone. The same page
    // is read twice, first with append false and then true, so the second reading meets the state
    // the first one left.
    RevenueWalletService wallet;
    wallet.applySummary(data);
    RevenueWalletServiceProbe::parseLedgerPage(wallet, data, false);
    RevenueWalletServiceProbe::parseLedgerPage(wallet, data, true);
}

void fuzzFeatureReply(const QByteArray &input)
{
    // The line "200 1" gives status 200 and a set flag. value() gives an empty field where one is
    // absent and toInt gives 0 for text that is no number, so "200" alone means no network error
    // and an empty line means status 0.
    const auto [line, body] = FuzzSupport::firstLine(input);
    const QList<QByteArray> fields = line.split(' ');
    const FeatureReply reply = FeatureReply::fromParts(fields.value(0).toInt(), fields.value(1).toInt() != 0, body);
    checkEnvelope(reply);
    readFeatures(reply, body);
}

} // namespace

TARSENN_FUZZ_TARGET("featurereply", fuzzFeatureReply)
