#pragma once

#include <QJsonObject>
#include <QString>

constexpr qint64 kEarningsBodyLimit = 262144;

// The withdrawable community-mod gold of an earnings reply, or empty: the
// scope must be "community_mod_gold_v1" and "availableGold" a number from 0
// to 90071992547409 with at most two decimals.
QString parseWithdrawableGold(const QJsonObject &reply);
