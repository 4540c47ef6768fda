#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QVariantList>

// Parsers of the ranking replies. All are pure: they read the body or array
// and build row maps in the server's order, never sorting or renumbering.

struct RankingParseResult
{
    bool ok = false;   // the body had the expected envelope
    QVariantList rows; // may be empty even when ok
};

// The complaint board: at most 10 rows; one bad row among them fails the
// whole reply, rows after the tenth are not looked at.
struct ComplaintRankingsResult
{
    bool ok = false;
    QVariantList rows;
    QString tickerText;
};

constexpr int kComplaintRankingsMaxRows = 10;
constexpr int kRankingItemsExamined = 20;
constexpr int kAuthorRankingsMaxRows = 3;

// Only the first 20 elements are examined; bad ones are skipped.
RankingParseResult parseDebtRankings(const QByteArray &body);
RankingParseResult parseBalanceRankings(const QByteArray &body);
// Envelope already checked by the caller; "data" of the reply.
ComplaintRankingsResult parseComplaintRankings(const QByteArray &body);
// Every element becomes a row (a non-object gives a row of defaults).
QVariantList powerSellerRows(const QJsonArray &items);
QVariantList loadPlayerRows(const QJsonArray &items);
