#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// Money and other amounts from the platform (prices, balances, vouchers) are
// kept as canonical decimal texts, exactly as the platform sent them, and
// never turned into floating point for arithmetic, comparison or a request.
// An amount text is 1 to 38 digits, optionally a full stop and 1 to 6 digits
// (its scale); no sign, exponent, separator or blank. Every function returns
// the empty text when the value is not a valid amount.

// A JSON string (trimmed) that matches the amount grammar, as received; or a
// JSON number from 0 to 2^53 - 1 rounded on its own digits to six decimals,
// halves away from zero, trailing zeros and point then removed (0.1234567
// gives 0.123457, 0.30000000000000004 gives 0.3). A zero amount (a number
// that rounds to 0 as well) is refused unless allowZero.
QString parseDecimalAmount(const QJsonValue &value, bool allowZero);

// parseDecimalAmount with zero allowed, grouped for display.
QString formatDecimalAmount(const QJsonValue &value);

// Leading integer zeros dropped (one digit stays) and a comma between groups
// of three integer digits; the fraction is kept unchanged. Does not validate.
QString groupDecimalAmount(const QString &text);

// With allowSign, a string starting with "-" or a negative number gives the
// display form of the rest with one minus sign in front; otherwise the same
// as formatDecimalAmount, so a signed value is refused.
QString formatSignedDecimalAmount(const QJsonValue &value, bool allowSign);

// Commas removed and, when there is a fraction, its trailing zeros and then a
// trailing full stop; for telling whether two display forms are equal.
QString normaliseDecimalAmount(const QString &text);

// Compares two amount texts (with or without grouping commas) exactly: -1, 0
// or 1. Returns 0 as well when either is not an amount, with *valid false.
int compareDecimalAmounts(const QString &left, const QString &right, bool *valid = nullptr);

// The amount with at least minScale decimals (zeros added, none taken away),
// ungrouped; empty for a text that is not an amount.
QString padDecimalAmount(const QString &text, int minScale);

// The amount as a JSON number literal for a request body: its own digits
// without leading integer or trailing fraction zeros, never passed through
// floating point; empty for a text that is not an amount.
QByteArray decimalAmountJsonLiteral(const QString &text);
