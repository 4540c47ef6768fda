// Revenue wallet ledger validation: every field of a page is checked, a page
// is taken whole or not at all, and a summary older than what is shown is
// refused.
#include "services/revenuewalletservice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Hands a ready-made data object straight to the wallet's page parser, so the tests need no
// network reply. With append false the page is taken as a first page, with true as the
// continuation of the loaded one.
struct RevenueWalletServiceProbe
{
    static bool parseLedgerPage(RevenueWalletService &wallet, const QJsonObject &data, bool append)
    {
        return wallet.parseLedgerPage(data, append);
    }
};

namespace {

// Builds a ledger entry that passes the checks as long as the amount's sign suits the direction:
// the default "income" takes 5 but not -5. The id and amount are QJsonValue so that a test can
// send either text or a number.
QJsonObject item(const QJsonValue &id, const QJsonValue &amount, const QString &direction = QStringLiteral("income"))
{
    return QJsonObject{{"id", id},
                       {"occurredAtUtc", "2025-01-18T08:00:00Z"},
                       {"amount", amount},
                       {"balanceAfter", "100"},
                       {"direction", direction},
                       {"description", "知识挑战奖励"},
                       {"source", "quiz"},
                       {"reference", "R-1"}};
}

// Builds a valid page and then bends it. The window fields agree with each other: 1737200000 is
// 2025-01-18T11:33:20Z, and the start lies 72 hours before it. Passing {} for the items gives an
// empty array, not the default single item.
QJsonObject page(const QJsonArray &items = {item("10", "5")}, const QJsonObject &changes = {},
                 const QStringList &removed = {})
{
    QJsonObject data{{"currency", "earned_grid_vouchers"},
                     {"ledgerEpoch", "1"},
                     {"walletRevision", 4},
                     {"windowEndUnixSeconds", 1737200000},
                     {"retentionHours", 72},
                     {"windowStartUtc", "2025-01-15T11:33:20Z"},
                     {"windowEndUtc", "2025-01-18T11:33:20Z"},
                     {"items", items},
                     {"hasMore", false},
                     {"summary", QJsonObject{{"income", "120"}, {"expense", "45.5"}}},
                     {"earnedVoucherBalance", "2480.50"},
                     {"ledgerCoverageStartedAtUtc", "2024-12-01T00:00:00Z"}};
    // Inserting replaces the whole value under a key. A changed "summary" of {"expense": "1"}
    // therefore has no income left, which the "income missing" row relies on.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        data.insert(it.key(), it.value());
    // Removal comes last, so a key named in both arguments ends up absent.
    for (const QString &key : removed)
        data.remove(key);
    return data;
}

// An Undefined epoch or revision leaves its key out, which gives a summary with no version or with
// only half of one.
QJsonObject summary(const QJsonValue &epoch, const QJsonValue &revision, const QString &balance)
{
    QJsonObject s{{"target", "earned_grid_vouchers"}, {"earnedVoucherBalance", balance}};
    if (!epoch.isUndefined())
        s.insert("ledgerEpoch", epoch);
    if (!revision.isUndefined())
        s.insert("walletRevision", revision);
    return s;
}

// applySummary refuses everything without a usable session, so the tests sign in before they feed
// the wallet.
void signIn(RevenueWalletService &wallet)
{
    wallet.setSession(QStringLiteral("1001"), QStringLiteral("token"), true);
}

// Makes as many items as asked for, not always a hundred. The ids run down from 1000 because a
// page must list them in falling order: 100 items end at id 901, 101 items at id 900.
QJsonArray hundredItems(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(item(1000 - i, "1"));
    return items;
}

} // namespace

// QTest runs a test once for each row that the slot of the same name ending in _data has added.
// Each test that needs a wallet builds its own, so no ledger or version carries over from one row
// or test to the next.
class tst_WalletLedger : public QObject
{
    Q_OBJECT

private slots:
    void ledgerIntegers_data();
    void ledgerIntegers();
    void utcTimestamps_data();
    void utcTimestamps();
    void pageChecks_data();
    void pageChecks();
    void acceptedPageIsMerged();
    void refusedPageChangesNothing();
    void nextPageContinuesTheIds_data();
    void nextPageContinuesTheIds();
    void nextPageMustMatchTheLoadedWindow_data();
    void nextPageMustMatchTheLoadedWindow();
    void summaryVersions();
    void newEpochDropsTheLoadedLedger();
    void summaryNeedsAUsableSession();
};

// Text must be plain digits, without sign or blank, at most 19 of them and within 64 bits. JSON
// numbers must be whole, not negative and at most 2^53 - 1.
void tst_WalletLedger::ledgerIntegers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("digits") << QJsonValue("42") << true << qint64(42);
    QTest::newRow("leading zero") << QJsonValue("01") << true << qint64(1);
    QTest::newRow("largest 64-bit") << QJsonValue("9223372036854775807") << true << qint64(9223372036854775807LL);
    QTest::newRow("overflow") << QJsonValue("9223372036854775808") << false << qint64(0);
    // The value is just 1, so it is the length that gets this text refused; a leading zero alone
    // is fine, as "01" shows.
    QTest::newRow("20 digits") << QJsonValue("00000000000000000001") << false << qint64(0);
    QTest::newRow("minus") << QJsonValue("-1") << false << qint64(0);
    QTest::newRow("blank") << QJsonValue(" 1") << false << qint64(0);
    QTest::newRow("number") << QJsonValue(7) << true << qint64(7);
    QTest::newRow("largest number") << QJsonValue(9007199254740991.0) << true << qint64(9007199254740991LL);
    // From 2^53 on a double can no longer tell neighbouring integers apart: 9007199254740993 would
    // arrive as 9007199254740992. Such a number might not be the one that was sent.
    QTest::newRow("number beyond 2^53") << QJsonValue(9007199254740992.0) << false << qint64(0);
    QTest::newRow("fraction") << QJsonValue(1.5) << false << qint64(0);
    QTest::newRow("negative number") << QJsonValue(-1) << false << qint64(0);
    QTest::newRow("bool") << QJsonValue(true) << false << qint64(0);
}

// The output is compared only after a success, so the test fixes nothing about what a refused
// value leaves in it.
void tst_WalletLedger::ledgerIntegers()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, ok);
    QFETCH(qint64, expected);
    qint64 out = 0;
    QCOMPARE(RevenueWalletService::parseLedgerInteger(value, &out), ok);
    if (ok)
        QCOMPARE(out, expected);
}

// Only a text ending in a capital Z counts as UTC. "+00:00" names the same instant and is refused
// all the same.
void tst_WalletLedger::utcTimestamps_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("Z") << QJsonValue("2025-01-18T08:00:00Z") << true;
    QTest::newRow("Z with milliseconds") << QJsonValue("2025-01-18T08:00:00.250Z") << true;
    QTest::newRow("offset") << QJsonValue("2025-01-18T08:00:00+00:00") << false;
    QTest::newRow("lower-case z") << QJsonValue("2025-01-18T08:00:00z") << false;
    // The shape is right but February has no 30th day, so a check of the pattern alone would let
    // this through.
    QTest::newRow("invalid date") << QJsonValue("2025-02-30T08:00:00Z") << false;
    // This is the instant of the first row in Unix seconds, refused because it is not text.
    QTest::newRow("number") << QJsonValue(1737187200) << false;
}

// QTEST looks up the expected value in the "ok" column by itself, so that column needs no QFETCH.
void tst_WalletLedger::utcTimestamps()
{
    QFETCH(QJsonValue, value);
    QTEST(RevenueWalletService::isUtcTimestamp(value), "ok");
}

// Most rows change one thing in the valid page. Those that pass {} for the items have an empty
// ledger, which is no reason for refusal: the "retention 72.0" row is accepted with no items.
void tst_WalletLedger::pageChecks_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("valid page") << page() << true;
    // These two rows mark the limit on both sides: 100 items are taken, 101 are not.
    QTest::newRow("100 items") << page(hundredItems(100)) << true;
    QTest::newRow("101 items") << page(hundredItems(101)) << false;
    QTest::newRow("other currency") << page({}, {{"currency", "gold"}}) << false;
    QTest::newRow("epoch 0") << page({}, {{"ledgerEpoch", 0}}) << false;
    QTest::newRow("epoch with minus") << page({}, {{"ledgerEpoch", "-1"}}) << false;
    QTest::newRow("revision missing") << page({}, {}, {"walletRevision"}) << false;
    QTest::newRow("window end 0") << page({}, {{"windowEndUnixSeconds", 0}}) << false;
    // JSON has a single number type, so 72.0 equals 72. Text is refused here, although the epoch
    // and the ids may come as text.
    QTest::newRow("retention 72.0") << page({}, {{"retentionHours", 72.0}}) << true;
    QTest::newRow("retention as text") << page({}, {{"retentionHours", "72"}}) << false;
    QTest::newRow("retention 48") << page({}, {{"retentionHours", 48}}) << false;
    QTest::newRow("retention missing") << page({}, {}, {"retentionHours"}) << false;
    QTest::newRow("window start with offset") << page({}, {{"windowStartUtc", "2025-01-15T11:33:20+00:00"}}) << false;
    QTest::newRow("hasMore not a bool") << page({}, {{"hasMore", 1}}) << false;
    // A page that promises more must say where the next one starts, so an empty cursor is refused
    // only together with hasMore; the valid page has no cursor at all.
    QTest::newRow("hasMore without cursor") << page({}, {{"hasMore", true}, {"nextCursor", ""}}) << false;
    QTest::newRow("hasMore with cursor") << page({}, {{"hasMore", true}, {"nextCursor", "10"}}) << true;
    QTest::newRow("income missing") << page({}, {{"summary", QJsonObject{{"expense", "1"}}}}) << false;
    QTest::newRow("negative expense") << page({}, {{"summary", QJsonObject{{"income", "1"}, {"expense", "-1"}}}})
                                      << false;
    QTest::newRow("balance missing") << page({}, {}, {"earnedVoucherBalance"}) << false;
    // Ids must fall strictly but may leave gaps: 9 to 7 is fine, while a repeated or rising id
    // refuses the page.
    QTest::newRow("ids 10, 9, 7") << page({item(10, "1"), item(9, "1"), item(7, "1")}) << true;
    QTest::newRow("ids 10, 10") << page({item(10, "1"), item(10, "1")}) << false;
    QTest::newRow("ids 10, 11") << page({item(10, "1"), item(11, "1")}) << false;
    QTest::newRow("id 0") << page({item(0, "1")}) << false;
    // The sign must suit the direction: an expense of 5 and an income of -5 are refused, while an
    // adjustment may go either way. Zero passes as income.
    QTest::newRow("expense without minus") << page({item(1, "5", "expense")}) << false;
    QTest::newRow("income with minus") << page({item(1, "-5", "income")}) << false;
    QTest::newRow("adjustment down") << page({item(1, "-5", "adjustment")}) << true;
    QTest::newRow("adjustment up") << page({item(1, "5", "adjustment")}) << true;
    QTest::newRow("income of zero") << page({item(1, "0", "income")}) << true;
    QTest::newRow("unknown direction") << page({item(1, "5", "gift")}) << false;
    QTest::newRow("element not an object") << page({item(2, "1"), "x"}) << false;
    // item() fixes the time and the balance, so this row and the next write their entry out by
    // hand.
    QTest::newRow("occurred with offset")
        << page({QJsonObject{{"id", 1}, {"occurredAtUtc", "2025-01-18T08:00:00+00:00"}, {"amount", "1"},
                             {"balanceAfter", "1"}, {"direction", "income"}}})
        << false;
    QTest::newRow("negative balance after")
        << page({QJsonObject{{"id", 1}, {"occurredAtUtc", "2025-01-18T08:00:00Z"}, {"amount", "1"},
                             {"balanceAfter", "-1"}, {"direction", "income"}}})
        << false;
}

// Every row starts with a fresh wallet and a first page, so a refused page must also leave the
// wallet not loaded.
void tst_WalletLedger::pageChecks()
{
    QFETCH(QJsonObject, data);
    QFETCH(bool, accepted);
    RevenueWalletService wallet;
    signIn(wallet);
    QCOMPARE(RevenueWalletServiceProbe::parseLedgerPage(wallet, data, false), accepted);
    QCOMPARE(wallet.loaded(), accepted);
}

// Follows one accepted page into the values the wallet shows. Amounts may arrive as a number
// (-3.5) or as text ("-1234"), and both come out as text, with thousands grouped: "-1,234". The
// balance keeps its decimals as sent, so "2480.50" becomes "2,480.50".
void tst_WalletLedger::acceptedPageIsMerged()
{
    RevenueWalletService wallet;
    signIn(wallet);
    QSignalSpy changed(&wallet, &RevenueWalletService::changed);
    const QJsonObject data = page({item(12, -3.5, "expense"), item(11, "-1234", "adjustment"), item(3, "20")},
                                  {{"hasMore", true}, {"nextCursor", "3"}});
    QVERIFY(RevenueWalletServiceProbe::parseLedgerPage(wallet, data, false));
    // The merge is announced once, by the reply handler.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(wallet.balance(), QStringLiteral("2,480.50"));
    QCOMPARE(wallet.income(), QStringLiteral("120"));
    QCOMPARE(wallet.expense(), QStringLiteral("45.5"));
    QCOMPARE(wallet.windowStart(), QStringLiteral("2025-01-15T11:33:20Z"));
    QCOMPARE(wallet.windowEnd(), QStringLiteral("2025-01-18T11:33:20Z"));
    QCOMPARE(wallet.coverageStartedAt(), QStringLiteral("2024-12-01T00:00:00Z"));
    QVERIFY(wallet.loaded());
    QVERIFY(wallet.hasMore());
    QCOMPARE(wallet.items().size(), 3);
    const QVariantMap first = wallet.items().first().toMap();
    QCOMPARE(first.keys().size(), 8);
    QCOMPARE(first.value("id").toLongLong(), 12);
    QCOMPARE(first.value("amount").toString(), QStringLiteral("-3.5"));
    QCOMPARE(first.value("balanceAfter").toString(), QStringLiteral("100"));
    QCOMPARE(wallet.items().at(1).toMap().value("amount").toString(), QStringLiteral("-1,234"));
}

// The second page opens with a good item and brings a new balance and revision; only its last
// item, an expense of 5 without a minus, is wrong. A parser that stored values while still reading
// would show item 8 or a balance of 9 here.
void tst_WalletLedger::refusedPageChangesNothing()
{
    RevenueWalletService wallet;
    signIn(wallet);
    QVERIFY(RevenueWalletServiceProbe::parseLedgerPage(wallet, page({item(10, "5")}), false));
    const QVariantList before = wallet.items();
    // The bad last item discards the page with its summary and cursor.
    const QJsonObject bad = page({item(8, "5"), item(7, "5", "expense")},
                                 {{"earnedVoucherBalance", "9"}, {"walletRevision", 9}});
    QVERIFY(!RevenueWalletServiceProbe::parseLedgerPage(wallet, bad, false));
    QCOMPARE(wallet.items(), before);
    QCOMPARE(wallet.balance(), QStringLiteral("2,480.50"));
}

// The loaded page ends with id 7, so the next page must begin below 7. A repeat of 7 or a step
// back to 8 would list entries twice or out of order.
void tst_WalletLedger::nextPageContinuesTheIds_data()
{
    QTest::addColumn<qint64>("firstNewId");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("6 follows 7") << qint64(6) << true;
    QTest::newRow("7 again") << qint64(7) << false;
    QTest::newRow("8 goes back") << qint64(8) << false;
}

void tst_WalletLedger::nextPageContinuesTheIds()
{
    QFETCH(qint64, firstNewId);
    QFETCH(bool, accepted);
    RevenueWalletService wallet;
    signIn(wallet);
    QVERIFY(RevenueWalletServiceProbe::parseLedgerPage(
        wallet, page({item(9, "1"), item(7, "1")}, {{"hasMore", true}, {"nextCursor", "7"}}), false));
    QCOMPARE(RevenueWalletServiceProbe::parseLedgerPage(wallet, page({item(firstNewId, "1")}), true), accepted);
    QCOMPARE(wallet.items().size(), accepted ? 3 : 2);
    // The appended page says hasMore is false, so taking it ends the paging. After a refusal the
    // first page's true must still stand, along with its two items.
    QCOMPARE(wallet.hasMore(), !accepted);
}

// The loaded page has window end 1737200000 and epoch 1. One second or one epoch of difference is
// enough to refuse the continuation.
void tst_WalletLedger::nextPageMustMatchTheLoadedWindow_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::newRow("other window end") << QJsonObject{{"windowEndUnixSeconds", 1737200001}};
    QTest::newRow("other epoch") << QJsonObject{{"ledgerEpoch", 2}};
}

// Id 5 properly follows 9, so the order of the ids is not what gets the page refused.
void tst_WalletLedger::nextPageMustMatchTheLoadedWindow()
{
    QFETCH(QJsonObject, changes);
    RevenueWalletService wallet;
    signIn(wallet);
    QVERIFY(RevenueWalletServiceProbe::parseLedgerPage(wallet, page({item(9, "1")}), false));
    QVERIFY(!RevenueWalletServiceProbe::parseLedgerPage(wallet, page({item(5, "1")}, changes), true));
    QCOMPARE(wallet.items().size(), 1);
}

// One wallet goes through all steps in order, so each step is judged against the version and
// balance the earlier ones left; moving a step changes what it tests. The epoch outranks the
// revision: after (2, 5), the summary (1, 9) is old despite its higher revision. The same version
// is accepted again only with an equal amount, where 1000.5 equals 1000.50 but the shown text
// follows the newer spelling.
void tst_WalletLedger::summaryVersions()
{
    // The balance is what the wallet shows after the step; for a refused summary that is the text
    // from before it.
    struct Step
    {
        QJsonObject summary;
        bool accepted;
        QString balance;
    };
    const QJsonValue none = QJsonValue::Undefined;
    const QList<Step> steps{
        {summary(none, none, "10"), true, "10"},            // unversioned before any version
        {summary(2, 5, "1000.50"), true, "1,000.50"},
        {summary(2, 5, "1000.5"), true, "1,000.5"},        // same version, same amount
        {summary(2, 5, "1000.4"), false, "1,000.5"},       // same version, other amount
        {summary(2, 4, "900"), false, "1,000.5"},          // older revision
        {summary(1, 9, "900"), false, "1,000.5"},          // older epoch
        {summary(none, none, "900"), false, "1,000.5"},    // unversioned after a version
        {summary(0, 6, "900"), false, "1,000.5"},          // broken version keys
        {summary(none, 6, "900"), false, "1,000.5"},
        {summary(2, 6, "1100"), true, "1,100"},
        {QJsonObject{{"currency", "gold"}, {"earnedVoucherBalance", "1"}}, false, "1,100"},
        {summary(2, 7, "-1"), false, "1,100"},
    };
    RevenueWalletService wallet;
    signIn(wallet);
    for (int i = 0; i < steps.size(); ++i) {
        QCOMPARE(wallet.applySummary(steps.at(i).summary), steps.at(i).accepted);
        // The step's index is printed on failure, because several steps expect the same balance.
        QVERIFY2(wallet.balance() == steps.at(i).balance, qPrintable(QString::number(i)));
    }
}

// The page is loaded under epoch 2 with revision 4. A summary of epoch 3 wins even with revision
// 0, and the loaded items go because they belong to the old epoch. Afterwards (2, 9) is refused,
// so the wallet cannot fall back to it.
void tst_WalletLedger::newEpochDropsTheLoadedLedger()
{
    RevenueWalletService wallet;
    signIn(wallet);
    QVERIFY(RevenueWalletServiceProbe::parseLedgerPage(wallet, page({item(9, "1")}, {{"ledgerEpoch", 2}}), false));
    // The spy starts after the page is loaded, so it counts only what the summary causes: one
    // signal for both the new balance and the dropped ledger.
    QSignalSpy changed(&wallet, &RevenueWalletService::changed);
    QVERIFY(wallet.applySummary(summary(3, 0, "5")));
    QCOMPARE(changed.count(), 1);
    QVERIFY(wallet.items().isEmpty());
    QVERIFY(!wallet.loaded());
    QCOMPARE(wallet.balance(), QStringLiteral("5"));
    QVERIFY(!wallet.applySummary(summary(2, 9, "6")));
}

// Covers a wallet that never had a session and one whose session has an empty token. Both refuse a
// summary that is otherwise valid, and the balance stays empty.
void tst_WalletLedger::summaryNeedsAUsableSession()
{
    RevenueWalletService wallet;
    QVERIFY(!wallet.applySummary(summary(1, 1, "5")));
    wallet.setSession(QStringLiteral("1001"), QString(), true);
    QVERIFY(!wallet.applySummary(summary(1, 1, "5")));
    QVERIFY(wallet.balance().isEmpty());
}

// No application object is created, so these tests must not come to depend on an event loop.
QTEST_APPLESS_MAIN(tst_WalletLedger)
#include "tst_walletledger.moc"
