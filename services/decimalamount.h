#pragma once

#include <QJsonValue>
#include <QString>

// Money-like values of the player centre and the revenue wallet are kept as
// canonical decimal texts and never turned into floating point for
// arithmetic. An amount text is 1 to 38 digits, optionally a full stop and 1
// to 6 digits; no sign, exponent, separator or blank. Every function returns
// the empty text when the value is not a valid amount.

// A JSON string (trimmed) that matches the amount grammar, as received; or a
// JSON number from 0 to 2^53 - 1, printed with at most six decimals and no
// trailing zeros. A zero amount is refused unless allowZero.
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
