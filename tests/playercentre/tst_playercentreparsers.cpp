// Parsers of the player centre replies: ranking rows, version notes, cloud
// save and loan texts, the game date, withdrawable gold and play time.
#include "controller/accountsummary.h"
#include "controller/playertesters.h"
#include "controller/rankings.h"
#include "controller/versionnotes.h"
#include "controller/withdrawablegold.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Wraps data as {"data": ..., "code": ...} in compact JSON. An undefined code leaves the key out
// altogether, which is how the "no code" reply is built; a null code would still be written, as
// null.
QByteArray envelope(const QJsonValue &code, const QJsonObject &data)
{
    QJsonObject body{{"data", data}};
    if (!code.isUndefined())
        body.insert("code", code);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Builds a reply with code 0 around the array. The array is inserted after the extra keys are
// copied, so an "items" key in extra would be replaced by it.
QByteArray items(const QJsonArray &array, const QJsonObject &extra = {})
{
    QJsonObject data = extra;
    data.insert("items", array);
    return envelope(0, data);
}

// An index past the end yields an empty map instead of an assertion, so a parser that returns too
// few rows shows up as a failed comparison and not as a crash.
QVariantMap row(const QVariantList &rows, int index)
{
    return rows.value(index).toMap();
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one named after it plus
// "_data", which fills its table; renaming one of a pair without the other breaks the link. QFETCH
// looks columns up by name and type, so both must match the addColumn calls. A failed QCOMPARE or
// QVERIFY returns from the slot at once, so later checks in it are not reached. The tests share no
// fields and can run in any order.
class tst_PlayerCentreParsers : public QObject
{
    Q_OBJECT

private slots:
    void rankingEnvelopes_data();
    void rankingEnvelopes();
    void debtRows();
    void onlyTwentyElementsAreExamined();
    void balanceRows();
    void balanceUserIds_data();
    void balanceUserIds();
    void complaintBoard();
    void complaintBadRowFailsTheReply_data();
    void complaintBadRowFailsTheReply();
    void powerAndLoadRows();
    void versionNotes_data();
    void versionNotes();
    void cloudAndLoanTexts_data();
    void cloudAndLoanTexts();
    void cloudGameDate_data();
    void cloudGameDate();
    void withdrawableGold_data();
    void withdrawableGold();
    void playTime_data();
    void playTime();
};

// The same body goes to both ranking parsers, so there is one expected result for each. They part
// only on the currency: the balance parser refuses a reply whose currency is something else or not
// a string, while the debt parser accepts it.
void tst_PlayerCentreParsers::rankingEnvelopes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("debtOk");
    QTest::addColumn<bool>("balanceOk");

    // An empty list is a valid reply, and so is one without a currency key.
    QTest::newRow("code 0 with items") << items({}) << true << true;
    // The code has to be the number 0; the text "0" is refused, as are a missing code and any
    // nonzero one tried here.
    QTest::newRow("code as the string 0") << envelope("0", {{"items", QJsonArray()}}) << false << false;
    QTest::newRow("no code") << envelope(QJsonValue::Undefined, {{"items", QJsonArray()}}) << false << false;
    QTest::newRow("code 5") << envelope(5, {{"items", QJsonArray()}}) << false << false;
    QTest::newRow("items not an array") << envelope(0, {{"items", "x"}}) << false << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << false << false;
    QTest::newRow("top-level array") << QByteArray("[]") << false << false;
    QTest::newRow("currency of the vouchers") << items({}, {{"currency", "earned_grid_vouchers"}}) << true << true;
    QTest::newRow("other currency") << items({}, {{"currency", "gold"}}) << true << false;
    QTest::newRow("currency not a string") << items({}, {{"currency", 1}}) << true << false;
}

void tst_PlayerCentreParsers::rankingEnvelopes()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, debtOk);
    QFETCH(bool, balanceOk);
    QCOMPARE(parseDebtRankings(body).ok, debtOk);
    QCOMPARE(parseBalanceRankings(body).ok, balanceOk);
}

// A bad debt row is dropped and the rest of the reply is kept. Of the eight elements, the first,
// second and seventh survive.
void tst_PlayerCentreParsers::debtRows()
{
    const RankingParseResult result = parseDebtRankings(items({
        QJsonObject{{"rank_position", 1}, {"display_name", "A"}, {"debt", "0012000.50"},
                    {"rank_title_zh", "债务之王"}, {"rank_title_en", "Debt Monarch"}},
        QJsonObject{{"rank_position", 12}, {"displayName", "B"}, {"debt", 5000},
                    {"rank_title_zh", "x"}, {"rank_title_en", "y"}},
        QJsonObject{{"debt", 0}},            // zero: skipped
        QJsonObject{{"debt", "0.00"}},       // zero text: skipped
        QJsonObject{{"debt", "-5"}},         // negative: skipped
        "not an object",                      // skipped
        QJsonObject{{"debt", "7"}},          // position 7, no rank keys
        QJsonObject{{"rank", 0}, {"debt", "7"}}, // rank below 1: skipped
    }));
    QVERIFY(result.ok);
    QCOMPARE(result.rows.size(), 3);
    // Comparing the whole map also pins the set of keys, so adding a key to the row breaks this
    // check. The raw debt text is kept with its leading zeros, while debtText loses them and gains
    // grouping: "0012000.50" becomes "12,000.50".
    QCOMPARE(row(result.rows, 0),
             (QVariantMap{{"rank", 1}, {"name", "A"}, {"debt", "0012000.50"}, {"debtText", "12,000.50"},
                          {"titleZh", "债务之王"}, {"titleEn", "Debt Monarch"}}));
    // The name is also read from the camel case key, and the debt may be a number as well as text.
    QCOMPARE(row(result.rows, 1).value("name").toString(), QStringLiteral("B"));
    // Titles sent by the server do not always reach the row: "x" and "y" at rank 12 come out
    // empty, while the pair at rank 1 above is kept.
    QCOMPARE(row(result.rows, 1).value("titleZh").toString(), QString());
    QCOMPARE(row(result.rows, 1).value("titleEn").toString(), QString());
    // Without a rank key the rank is the element's place in the reply counted from 1, skipped
    // elements included: 7 here, although this is the third row kept.
    QCOMPARE(row(result.rows, 2).value("rank").toInt(), 7);
    QCOMPARE(row(result.rows, 2).value("name").toString(), QStringLiteral("Player"));
}

// The limit of twenty applies to elements read, not to rows produced. The array holds 25 elements,
// the first of them unusable, so 19 rows result; a limit on rows would give 20.
void tst_PlayerCentreParsers::onlyTwentyElementsAreExamined()
{
    QJsonArray array;
    array.append("skipped but counted");
    // Each object has both amounts, so one array serves both parsers.
    for (int i = 0; i < 24; ++i)
        array.append(QJsonObject{{"debt", "10"}, {"balance", "10"}});
    QCOMPARE(parseDebtRankings(items(array)).rows.size(), 19);
    QCOMPARE(parseBalanceRankings(items(array)).rows.size(), 19);
}

// Unlike a debt, a balance of zero keeps its row. Negative and non-numeric balances drop theirs
// without failing the reply.
void tst_PlayerCentreParsers::balanceRows()
{
    // The level is taken from nuclearLevel in the first element and from level in the second.
    const RankingParseResult result = parseBalanceRankings(items({
        QJsonObject{{"rank", 3}, {"userId", "9"}, {"display_name", "C"}, {"nuclearLevel", 4}, {"balance", "1234.5"}},
        QJsonObject{{"balance", 0}, {"level", 2}},
        QJsonObject{{"balance", "-1"}},
        QJsonObject{{"balance", "abc"}},
    }));
    QVERIFY(result.ok);
    QCOMPARE(result.rows.size(), 2);
    QCOMPARE(row(result.rows, 0),
             (QVariantMap{{"rank", 3}, {"userId", "9"}, {"name", "C"}, {"level", 4}, {"balanceText", "1,234.5"},
                          {"balance", "1234.5"}}));
    QCOMPARE(row(result.rows, 1).value("balanceText").toString(), QStringLiteral("0"));
    QCOMPARE(row(result.rows, 1).value("level").toInt(), 2);
    QCOMPARE(row(result.rows, 1).value("rank").toInt(), 2);
    // Compared as a number, which leaves open whether the row holds the zero as text or as a
    // number.
    QCOMPARE(row(result.rows, 1).value("balance").toDouble(), 0.0);
}

// A numeric id must be a positive whole number below 2^53, since from there on a double can no
// longer tell neighbouring integers apart. 9007199254740992 is 2^53 itself and is already refused.
// A text id passes through untouched, blanks included.
void tst_PlayerCentreParsers::balanceUserIds_data()
{
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QString>("userId");
    QTest::newRow("whole number") << QJsonObject{{"user_id", 42}} << "42";
    QTest::newRow("zero") << QJsonObject{{"user_id", 0}} << "";
    QTest::newRow("negative") << QJsonObject{{"user_id", -3}} << "";
    QTest::newRow("beyond 2^53") << QJsonObject{{"user_id", 9007199254740992.0}} << "";
    QTest::newRow("string unchanged") << QJsonObject{{"user_id", " 7 "}} << " 7 ";
    // The presence of user_id decides, not its usefulness: a null there gives an empty id and
    // userId is not tried.
    QTest::newRow("snake case wins") << QJsonObject{{"user_id", QJsonValue::Null}, {"userId", "8"}} << "";
    QTest::newRow("camel case alone") << QJsonObject{{"userId", "8"}} << "8";
}

void tst_PlayerCentreParsers::balanceUserIds()
{
    QFETCH(QJsonObject, item);
    QFETCH(QString, userId);
    // Supplies the amount here so that the table rows need to state nothing but the id keys.
    item.insert("balance", "1");
    const RankingParseResult result = parseBalanceRankings(items({item}));
    // An unusable id empties the field but does not cost the player the row.
    QCOMPARE(result.rows.size(), 1);
    QCOMPARE(row(result.rows, 0).value("userId").toString(), userId);
}

// Checks the cap of ten rows together with the trimming and clamping of fields. The first two
// elements carry the out-of-range numbers.
void tst_PlayerCentreParsers::complaintBoard()
{
    QJsonArray array;
    for (int i = 1; i <= 15; ++i)
        array.append(QJsonObject{{"sellerName", QStringLiteral("  公司%1  ").arg(i)},
                                 {"playerName", QString(70, QLatin1Char('p'))},
                                 {"complaintCount", 20 - i},
                                 {"complainantCount", i == 1 ? -3 : 2},
                                 {"responseRate", i == 1 ? 150 : (i == 2 ? -5 : 50)},
                                 {"topCategoryLabel", QString(50, QLatin1Char('t'))}});
    // An element that is not an object fails the whole reply when it is read, so ok being true
    // below shows that reading stops before this one.
    array.append("an invalid element after the tenth is never read");
    const ComplaintRankingsResult result =
        parseComplaintRankings(items(array, {{"tickerText", "  " + QString(2100, QLatin1Char('x'))}}));
    QVERIFY(result.ok);
    QCOMPARE(result.rows.size(), 10);
    const QVariantMap first = row(result.rows, 0);
    QCOMPARE(first.value("rank").toInt(), 1);
    QCOMPARE(first.value("name").toString(), QStringLiteral("公司1"));
    // Long texts are cut, not refused: 70 characters become 60 here, and the 50 of the category
    // label become 40.
    QCOMPARE(first.value("player").toString().size(), 60);
    // Out-of-range numbers are pulled to the nearest bound: -3 complainants become 0, a response
    // rate of 150 becomes 100 and one of -5 becomes 0.
    QCOMPARE(first.value("complainants").toInt(), 0);
    QCOMPARE(first.value("responseRate").toInt(), 100);
    QCOMPARE(first.value("topProblem").toString().size(), 40);
    QCOMPARE(row(result.rows, 1).value("responseRate").toInt(), 0);
    QCOMPARE(row(result.rows, 9).value("rank").toInt(), 10);
    QCOMPARE(result.tickerText.size(), 2000);
}

// On this board one bad element fails the entire reply, where the debt and balance boards merely
// skip it.
void tst_PlayerCentreParsers::complaintBadRowFailsTheReply_data()
{
    QTest::addColumn<QJsonValue>("third");
    QTest::newRow("count 0") << QJsonValue(QJsonObject{{"sellerName", "C"}, {"complaintCount", 0}});
    QTest::newRow("blank name") << QJsonValue(QJsonObject{{"sellerName", "   "}, {"complaintCount", 3}});
    QTest::newRow("not an object") << QJsonValue("C");
}

void tst_PlayerCentreParsers::complaintBadRowFailsTheReply()
{
    QFETCH(QJsonValue, third);
    const QJsonObject good{{"sellerName", "A"}, {"complaintCount", 3}};
    QVERIFY(!parseComplaintRankings(items({good, good, third})).ok);
    // The same good rows pass without the third element, so the failure above comes from that
    // element alone.
    QVERIFY(parseComplaintRankings(items({good, good})).ok);
}

// These two functions take the bare array and return rows directly, with no envelope and no ok
// flag. An element that is not an object still yields a full row of defaults, so positions in the
// list are preserved.
void tst_PlayerCentreParsers::powerAndLoadRows()
{
    const QVariantList sellers = powerSellerRows({
        QJsonObject{{"rank", 5}, {"sellerUserId", 12}, {"settledIncome", 12.5}, {"settledDeliveredKwh", "1.25"}},
        "not an object",
    });
    QCOMPARE(sellers.size(), 2);
    QCOMPARE(row(sellers, 0).value("rank").toInt(), 5);
    QCOMPARE(row(sellers, 0).value("sellerUserId").toString(), QStringLiteral("12"));
    // Amounts keep their own digits: a fraction is never cut away.
    QCOMPARE(row(sellers, 0).value("settledIncome").toString(), QStringLiteral("12.5"));
    QCOMPARE(row(sellers, 0).value("settledDeliveredKwh").toString(), QStringLiteral("1.25"));
    QCOMPARE(row(sellers, 0).value("name").toString(), QStringLiteral("Kestrafen"));
    // The string element has no rank to offer and gets its position, 2.
    QCOMPARE(row(sellers, 1).value("rank").toInt(), 2);
    // The default row has its complete set of eight keys, so a reader of the rows need not test
    // for missing ones.
    QCOMPARE(row(sellers, 1).keys().size(), 8);

    const QVariantList buyers = loadPlayerRows({QJsonObject{{"effectiveEnergyRate", 97.5}, {"operatingScore", 1.5}}});
    QCOMPARE(row(buyers, 0).value("name").toString(), QStringLiteral("城市经营者"));
    QCOMPARE(row(buyers, 0).value("effectiveEnergyRate").toDouble(), 97.5);
    // The score must be whole: 1.5 falls back to 0 and is neither cut to 1 nor rounded to 2. The
    // rate above keeps its fraction.
    QCOMPARE(row(buyers, 0).value("operatingScore").toInt(), 0);
    QCOMPARE(row(buyers, 0).keys().size(), 13);
}

// Damage is handled at two levels. A body without a usable document list gives an empty list,
// while a bad element or field inside the list keeps its entry and is replaced by empty text.
void tst_PlayerCentreParsers::versionNotes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariantList>("expected");
    const QVariantMap empty{{"version", ""}, {"title", ""}, {"time", ""}, {"description", ""}};
    QTest::newRow("one document")
        << QByteArray(R"({"data":{"updateDocuments":[{"version":"1.2","updateTitle":"T","updateTime":"2025-01-01","updateDescription":"- a"}]}})")
        << QVariantList{QVariantMap{{"version", "1.2"}, {"title", "T"}, {"time", "2025-01-01"}, {"description", "- a"}}};
    // A numeric version is not converted to "1.2"; it counts as absent.
    QTest::newRow("version as a number")
        << QByteArray(R"({"data":{"updateDocuments":[{"version":1.2,"updateTitle":"T"}]}})")
        << QVariantList{QVariantMap{{"version", ""}, {"title", "T"}, {"time", ""}, {"description", ""}}};
    QTest::newRow("an element that is a string") << QByteArray(R"({"data":{"updateDocuments":["x"]}})")
                                                 << QVariantList{empty};
    QTest::newRow("HTML error page") << QByteArray("<html>500</html>") << QVariantList();
    QTest::newRow("top-level array") << QByteArray("[]") << QVariantList();
    QTest::newRow("data not an object") << QByteArray(R"({"data":[]})") << QVariantList();
}

void tst_PlayerCentreParsers::versionNotes()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariantList, expected);
    QCOMPARE(parseVersionNotes(body), expected);
}

// A state counts as known only if its "Known" key is the boolean true and the flag itself is
// present; otherwise the text says that it is still to be confirmed. The loan has two separate
// failure texts: one for a reply without the loan key, another for a loan that is present but
// cannot be used.
void tst_PlayerCentreParsers::cloudAndLoanTexts_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<bool>("hasCloudSave");
    QTest::addColumn<QString>("cloudStatus");
    QTest::addColumn<QString>("cloudDetail");
    QTest::addColumn<QString>("loanPrincipal");
    QTest::addColumn<QString>("debtStatus");

    const QString unknownLayout = QStringLiteral("布局状态待确认");
    const QString unknownData = QStringLiteral("独立玩家数据状态待确认");
    const QString noLoanKey = QStringLiteral("后端需升级以显示银行负债");
    const QString loanUnavailable = QStringLiteral("负债资料暂不可用，请稍后刷新");

    QTest::newRow("nothing known") << QJsonObject() << false << unknownLayout << unknownData << "" << noLoanKey;
    // Neither loanCurrency nor loanOutstandingKnown is given here, yet the loan is shown, so both
    // keys are optional. They count against the loan when present with the wrong value, as in the
    // rows further down.
    QTest::newRow("layout saved")
        << QJsonObject{{"hasLayoutSaveKnown", true}, {"hasLayoutSave", true}, {"hasPlayerDataKnown", true},
                       {"hasPlayerData", false}, {"loanOutstanding", "12000"}}
        << true << "布局已保存" << "暂无独立玩家数据" << "12,000" << "";
    // A missing flag must not be read as false, or the player would be told that there is no cloud
    // layout.
    QTest::newRow("known but flag missing")
        << QJsonObject{{"hasLayoutSaveKnown", true}, {"hasPlayerDataKnown", true}, {"hasPlayerData", true}}
        << false << unknownLayout << "独立玩家数据已保存" << "" << noLoanKey;
    QTest::newRow("known given as 1")
        << QJsonObject{{"hasLayoutSaveKnown", 1}, {"hasLayoutSave", true}} << false << unknownLayout << unknownData
        << "" << noLoanKey;
    QTest::newRow("no cloud layout") << QJsonObject{{"hasLayoutSaveKnown", true}, {"hasLayoutSave", false}} << false
                                     << "暂无云布局" << unknownData << "" << noLoanKey;
    QTest::newRow("other loan currency")
        << QJsonObject{{"loanOutstanding", "100"}, {"loanCurrency", "gold"}} << false << unknownLayout << unknownData
        << "" << loanUnavailable;
    // A loan of zero is a real answer and shows as "0" with no status text, unlike an unknown
    // loan, whose principal is empty.
    QTest::newRow("loan currency of the game")
        << QJsonObject{{"loanOutstanding", 0}, {"loanCurrency", "grid_local_vouchers"}, {"loanOutstandingKnown", true}}
        << false << unknownLayout << unknownData << "0" << "";
    QTest::newRow("loan not known") << QJsonObject{{"loanOutstanding", "100"}, {"loanOutstandingKnown", false}}
                                    << false << unknownLayout << unknownData << "" << loanUnavailable;
    // Exponent notation is refused even though "1e3" would convert to 1000.
    QTest::newRow("malformed loan") << QJsonObject{{"loanOutstanding", "1e3"}} << false << unknownLayout
                                    << unknownData << "" << loanUnavailable;
}

void tst_PlayerCentreParsers::cloudAndLoanTexts()
{
    QFETCH(QJsonObject, data);
    const CloudAndLoanTexts texts = buildCloudAndLoanTexts(data);
    // QTEST compares the value with the named column of the current table row, so the expected
    // texts need no QFETCH.
    QTEST(texts.hasCloudSave, "hasCloudSave");
    QTEST(texts.cloudStatus, "cloudStatus");
    QTEST(texts.cloudDetail, "cloudDetail");
    QTEST(texts.loanPrincipal, "loanPrincipal");
    QTEST(texts.debtStatus, "debtStatus");
}

// The month is not zero-based: 0 is lifted to 1, but 13 stays 13. Nothing is checked against a
// calendar, and there is no upper clamp on the month. A year of 0 or less gives empty text.
void tst_PlayerCentreParsers::cloudGameDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded, month raised") << 2031 << 0 << 7 << "2031/01/07";
    QTest::newRow("month 13 stays") << 2031 << 13 << 31 << "2031/13/31";
    QTest::newRow("year 0") << 0 << 5 << 5 << "";
    QTest::newRow("negative year") << -1 << 5 << 5 << "";
}

void tst_PlayerCentreParsers::cloudGameDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QTEST(formatCloudGameDate(year, month, day), "expected");
}

// The result is display text in which "0" and "" differ: "0" is a confirmed empty balance, ""
// means that the reply could not be used. Amounts must come as a JSON number in whole cents, and
// trailing zeros are dropped, so 12.30 gives "12.3".
void tst_PlayerCentreParsers::withdrawableGold_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("expected");
    const QString scope = QStringLiteral("community_mod_gold_v1");
    QTest::newRow("12.34") << QJsonObject{{"earningsScope", scope}, {"availableGold", 12.34}} << "12.34";
    QTest::newRow("12.30") << QJsonObject{{"earningsScope", scope}, {"availableGold", 12.30}} << "12.3";
    QTest::newRow("0.05") << QJsonObject{{"earningsScope", scope}, {"availableGold", 0.05}} << "0.05";
    QTest::newRow("300") << QJsonObject{{"earningsScope", scope}, {"availableGold", 300}} << "300";
    QTest::newRow("zero") << QJsonObject{{"earningsScope", scope}, {"availableGold", 0}} << "0";
    // A true third decimal is refused, not rounded, so no amount is shown that the reply did not
    // contain.
    QTest::newRow("three decimals") << QJsonObject{{"earningsScope", scope}, {"availableGold", 12.345}} << "";
    // Within 0.00001 of whole cents, told on the number's own digits.
    QTest::newRow("0.1 + 0.2") << QJsonObject{{"earningsScope", scope}, {"availableGold", 0.1 + 0.2}} << "0.3";
    // This is 1233.99999999 cents, 0.00000001 away from 1234, so it is taken as floating-point
    // noise.
    QTest::newRow("just below whole cents") << QJsonObject{{"earningsScope", scope}, {"availableGold", 12.3399999999}}
                                            << "12.34";
    // This is 1234.000011 cents. The distance of 0.000011 lies just over the tolerance of 0.00001,
    // so the amount is refused.
    QTest::newRow("more than a thousandth of a cent")
        << QJsonObject{{"earningsScope", scope}, {"availableGold", 12.34000011}} << "";
    QTest::newRow("negative") << QJsonObject{{"earningsScope", scope}, {"availableGold", -1}} << "";
    QTest::newRow("string") << QJsonObject{{"earningsScope", scope}, {"availableGold", "12"}} << "";
    // The bound comes from counting in cents: 90071992547409 gold is 9007199254740900 cents, still
    // below 2^53, while one gold more is 9007199254741000 and exceeds it.
    QTest::newRow("largest") << QJsonObject{{"earningsScope", scope}, {"availableGold", 90071992547409.0}}
                             << "90071992547409";
    QTest::newRow("above the largest") << QJsonObject{{"earningsScope", scope}, {"availableGold", 90071992547410.0}}
                                       << "";
    // The scope must match exactly. An amount under another scope, or under none, is not shown
    // even if the number itself is valid.
    QTest::newRow("other scope") << QJsonObject{{"earningsScope", "all_gold"}, {"availableGold", 1}} << "";
    QTest::newRow("no scope") << QJsonObject{{"availableGold", 1}} << "";
}

void tst_PlayerCentreParsers::withdrawableGold()
{
    QFETCH(QJsonObject, reply);
    QTEST(parseWithdrawableGold(reply), "expected");
}

// Seconds are shown as hours rounded to one decimal, with a trailing ".0" dropped: 5400 / 3600
// gives 1.5, and 359999 / 3600 is about 99.9997 and gives 100. Unusable input shows the same "0
// 小时" as a very short time, so the text alone cannot tell them apart.
void tst_PlayerCentreParsers::playTime_data()
{
    QTest::addColumn<QJsonValue>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("5400") << QJsonValue(5400) << "1.5 小时";
    QTest::newRow("7200") << QJsonValue(7200) << "2 小时";
    QTest::newRow("359999 rounds up to 100") << QJsonValue(359999) << "100 小时";
    QTest::newRow("720000") << QJsonValue(720000) << "200 小时";
    QTest::newRow("text holding a number") << QJsonValue("5400") << "1.5 小时";
    // An undefined value is what QJsonObject returns for an absent key, so this row stands for a
    // reply without the play time.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "0 小时";
    QTest::newRow("negative") << QJsonValue(-60) << "0 小时";
    QTest::newRow("not a number") << QJsonValue("abc") << "0 小时";
    // The fraction of a second is cut off.
    QTest::newRow("7200.5") << QJsonValue(7200.5) << "2 小时";
    QTest::newRow("text 7200.5") << QJsonValue("7200.5") << "2 小时";
    // A number far too large for an integer count of seconds is treated as no play time and not
    // clamped to a maximum.
    QTest::newRow("1e300") << QJsonValue(1e300) << "0 小时";
    // The lower bound, one second, is a play time; below it there is none.
    QTest::newRow("one second as text") << QJsonValue("1") << "0 小时";
    QTest::newRow("one hour as text") << QJsonValue("3600") << "1 小时";
    QTest::newRow("zero as text") << QJsonValue("0") << "0 小时";
}

void tst_PlayerCentreParsers::playTime()
{
    QFETCH(QJsonValue, seconds);
    QTEST(formatPlayTime(seconds), "expected");
}

// This main creates no application object, so code that needs one, such as an event loop, cannot
// be tested here without another macro. The moc output is included below because the Q_OBJECT
// class is defined in this source file, and it must come after the class definition.
QTEST_APPLESS_MAIN(tst_PlayerCentreParsers)
#include "tst_playercentreparsers.moc"
