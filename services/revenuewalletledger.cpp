// Revenue wallet ledger validation: a ledger page or a wallet summary is taken
// only when every field has the expected type, form and range and the data is
// not older than what the wallet shows. A page is taken whole or not at all.
#include "services/revenuewalletservice.h"

#include "json/decimalamount.h"
#include "json/jsoninteger.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

namespace {

const QString kCurrency = QStringLiteral("earned_grid_vouchers");

// A missing key or a value of another type gives an empty text, so a required field fails its
// comparison while an optional one, such as an item's description, just stays empty.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key)).toString();
}

// With 72 expected, 72 and 72.0 pass, while 72.5 and the string "72" are refused.
bool isWholeNumber(const QJsonValue &value, double expected)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::floor(number) && number == expected;
}

struct LedgerVersion
{
    bool versioned = false;
    qint64 epoch = -1;
    qint64 revision = -1;
};

} // namespace

bool RevenueWalletService::parseLedgerInteger(const QJsonValue &value, qint64 *out)
{
    // The pattern keeps out signs and empty text before the conversion. Nineteen digits can still
    // overflow: 9223372036854775808 matches but fails at toLongLong.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    if (value.isString()) {
        const QString s = value.toString();
        if (!digits.match(s).hasMatch())
            return false;
        bool ok = false;
        const qint64 number = s.toLongLong(&ok);
        if (!ok)
            return false;
        *out = number;
        return true;
    }
    // Numbers stop at 2^53 - 1 because a JSON double no longer holds every whole number beyond
    // that; larger values must come as strings.
    qint64 number = 0;
    if (!jsonToBoundedInteger(value, 0, kJsonExactIntegerMax, number))
        return false;
    *out = number;
    return true;
}

bool RevenueWalletService::isUtcTimestamp(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString s = value.toString();
    // Qt's ISO parser also takes times with an offset or without a zone, so the suffix is checked
    // first.
    if (!s.endsWith(QLatin1Char('Z')))
        return false;
    return QDateTime::fromString(s, Qt::ISODateWithMs).isValid();
}

// Works in two stages: all fields and items are checked into local variables, then applySummary
// takes the version and balance, and only after that are the page members written. A false return
// therefore leaves the shown ledger as it was.
bool RevenueWalletService::parseLedgerPage(const QJsonObject &data, bool append)
{
    // The interface must never see a half-merged page; applyLedgerReply
    // announces the result once.
    const QSignalBlocker blocker(this);

    const QJsonObject summary = data.value(QStringLiteral("summary")).toObject();
    const QString income = formatSignedDecimalAmount(summary.value(QStringLiteral("income")), false);
    const QString expense = formatSignedDecimalAmount(summary.value(QStringLiteral("expense")), false);

    qint64 epoch = 0;
    qint64 revision = 0;
    qint64 windowEnd = 0;
    if (text(data, "currency") != kCurrency)
        return false;
    if (!parseLedgerInteger(data.value(QStringLiteral("ledgerEpoch")), &epoch) || epoch < 1)
        return false;
    if (!parseLedgerInteger(data.value(QStringLiteral("walletRevision")), &revision))
        return false;
    if (!parseLedgerInteger(data.value(QStringLiteral("windowEndUnixSeconds")), &windowEnd) || windowEnd < 1)
        return false;
    if (!isWholeNumber(data.value(QStringLiteral("retentionHours")), kRetentionHours))
        return false;
    const QJsonValue windowStartUtc = data.value(QStringLiteral("windowStartUtc"));
    const QJsonValue windowEndUtc = data.value(QStringLiteral("windowEndUtc"));
    if (!isUtcTimestamp(windowStartUtc) || !isUtcTimestamp(windowEndUtc))
        return false;
    const QJsonValue itemsValue = data.value(QStringLiteral("items"));
    if (!itemsValue.isArray() || itemsValue.toArray().size() > kMaxPageItems)
        return false;
    const QJsonValue hasMoreValue = data.value(QStringLiteral("hasMore"));
    if (!hasMoreValue.isBool())
        return false;
    if (income.isEmpty() || expense.isEmpty())
        return false;
    // A further page must continue the window and epoch already loaded; rows from another window
    // could leave gaps or repeats in the list.
    if (append && (windowEnd != m_windowEndUnixSeconds || epoch != m_ledgerEpoch))
        return false;
    const QJsonValue nextCursor = data.value(QStringLiteral("nextCursor"));
    if (hasMoreValue.toBool() && (!nextCursor.isString() || nextCursor.toString().isEmpty()))
        return false;

    // Ids are collected in a copy, so a page refused halfway leaves the set of seen ids untouched.
    QSet<qint64> workingIds;
    qint64 previousId = std::numeric_limits<qint64>::max();
    // Ids must fall strictly, also across pages: if the last loaded row is 120, the next page may
    // start with 119 but not with 120 or 121. A first page starts below the largest 64-bit value.
    if (append) {
        workingIds = m_seenItemIds;
        if (!m_items.isEmpty())
            previousId = m_items.constLast().toMap().value(QStringLiteral("id")).toLongLong();
    }

    QVariantList records;
    const QJsonArray items = itemsValue.toArray();
    for (const QJsonValue &element : items) {
        if (!element.isObject())
            return false;
        const QJsonObject item = element.toObject();
        qint64 id = 0;
        if (!parseLedgerInteger(item.value(QStringLiteral("id")), &id) || id < 1 || id >= previousId
            || workingIds.contains(id))
            return false;
        const QJsonValue occurredAt = item.value(QStringLiteral("occurredAtUtc"));
        if (!isUtcTimestamp(occurredAt))
            return false;
        const QString amount = formatSignedDecimalAmount(item.value(QStringLiteral("amount")), true);
        const QString balanceAfter = formatSignedDecimalAmount(item.value(QStringLiteral("balanceAfter")), false);
        if (amount.isEmpty() || balanceAfter.isEmpty())
            return false;
        // The sign must agree with the direction: -5 passes as an expense and fails as income. An
        // adjustment may have either sign, and an unknown direction refuses the page.
        const QString direction = text(item, "direction");
        const bool negative = amount.startsWith(QLatin1Char('-'));
        if (direction == QLatin1String("income")) {
            if (negative)
                return false;
        } else if (direction == QLatin1String("expense")) {
            if (!negative)
                return false;
        } else if (direction != QLatin1String("adjustment")) {
            return false;
        }
        workingIds.insert(id);
        previousId = id;
        records.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("balanceAfter"), balanceAfter},
            {QStringLiteral("direction"), direction},
            {QStringLiteral("occurredAtUtc"), occurredAt.toString()},
            {QStringLiteral("description"), text(item, "description")},
            {QStringLiteral("source"), text(item, "source")},
            {QStringLiteral("reference"), text(item, "reference")},
        });
    }

    // This is the last step that can refuse the page, and it must run before the members are
    // written: on a newer epoch it resets the ledger, which would wipe the new rows. Its changed
    // signal is held back by the blocker above.
    if (!applySummary(data))
        return false;

    if (append) {
        m_items.append(records);
    } else {
        m_items = records;
    }
    m_seenItemIds = workingIds;
    m_income = income;
    m_expense = expense;
    m_windowStart = windowStartUtc.toString();
    m_windowEnd = windowEndUtc.toString();
    m_windowEndUnixSeconds = windowEnd;
    m_coverageStartedAt = text(data, "ledgerCoverageStartedAtUtc");
    m_hasMore = hasMoreValue.toBool();
    m_cursor = nextCursor.toString();
    m_loaded = true;
    return true;
}

// Checks everything before changing anything, then stores the balance together with its version.
// Refused summaries emit no signal.
bool RevenueWalletService::applySummary(const QJsonObject &summary)
{
    if (!m_usable)
        return false;
    if (text(summary, "currency") != kCurrency && text(summary, "target") != kCurrency)
        return false;
    const QString balance = formatSignedDecimalAmount(summary.value(QStringLiteral("earnedVoucherBalance")), false);
    if (balance.isEmpty())
        return false;

    LedgerVersion version;
    qint64 epoch = 0;
    qint64 revision = 0;
    if (parseLedgerInteger(summary.value(QStringLiteral("ledgerEpoch")), &epoch) && epoch >= 1
        && parseLedgerInteger(summary.value(QStringLiteral("walletRevision")), &revision)) {
        version = {true, epoch, revision};
    } else if (summary.contains(QStringLiteral("ledgerEpoch")) || summary.contains(QStringLiteral("walletRevision"))) {
        // A broken version must not pass as an unversioned summary.
        return false;
    }

    // Versions are ordered by epoch, then by revision. With epoch 3, revision 10 shown, 3/9 is
    // refused, 3/11 and 4/0 are taken, and 3/10 is taken only with the same balance.
    if (version.versioned) {
        if (version.epoch < m_ledgerEpoch)
            return false;
        if (version.epoch == m_ledgerEpoch && version.revision < m_walletRevision)
            return false;
        if (version.epoch == m_ledgerEpoch && version.revision == m_walletRevision && !m_balance.isEmpty()
            && normaliseDecimalAmount(m_balance) != normaliseDecimalAmount(balance))
            return false;
    } else if (m_walletRevision >= 0) {
        // An unversioned summary cannot be placed in time, so it is taken only until the session's
        // first versioned one arrives.
        return false;
    }

    // The first version of a session does not count as a new epoch, since the stored epoch is
    // still -1 then.
    if (version.versioned && m_ledgerEpoch >= 0 && version.epoch > m_ledgerEpoch) {
        // A new epoch: the loaded pages belong to a ledger that no longer exists.
        cancelInFlight();
        resetLedger();
        // The cancelled request can no longer replace its loading text, so the text is cleared
        // here.
        m_status.clear();
    }
    m_balance = balance;
    if (version.versioned) {
        m_ledgerEpoch = version.epoch;
        m_walletRevision = version.revision;
    }
    emit changed();
    return true;
}
