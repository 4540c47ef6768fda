#pragma once

#include <QJsonValue>
#include <QtGlobal>

// The one reader of numbers that come from outside (platform replies, files,
// pages). Every caller states the range its use allows; a value outside it,
// a fraction or anything that is not a number is refused, never rounded or
// clamped, and never cast from a floating-point value that may not fit.

// The largest whole number a JSON number holds exactly (2^53 - 1): the bound
// of counts, ids and sizes that have no tighter one of their own.
inline constexpr qint64 kJsonExactIntegerMax = 9007199254740991LL;

// Reads a JSON value as an exact whole number inside [minimum, maximum]. Only
// a finite JSON number without fractional part qualifies; a string holding
// digits does not. The output is written only on success, so a caller treats
// a false result as invalid input and never rounds or clamps.
bool jsonToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out);

// As jsonToBoundedInteger, and also a JSON string of an optional minus sign
// and 1 to 19 decimal digits (blanks around it ignored), read exactly: for the
// fields the platform sends either way.
bool jsonNumberOrDigitsToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out);

// The number read by jsonToBoundedInteger, or the fallback when it is refused.
qint64 jsonIntegerOr(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 fallback);
int jsonIntOr(const QJsonValue &value, int minimum, int maximum, int fallback);

// As jsonIntegerOr through jsonNumberOrDigitsToBoundedInteger.
qint64 jsonNumberOrDigitsOr(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 fallback);

// A finite JSON number inside [minimum, maximum], kept as a real number (a
// rating, a share, a coordinate); otherwise the fallback. Never for money:
// amounts are decimal texts (decimalamount.h).
double jsonRealOr(const QJsonValue &value, double minimum, double maximum, double fallback);

// Seconds since the epoch as a finite JSON number above 0 and at most
// maxSeconds (at most the end of year 9999), in whole milliseconds (a finer
// fraction is dropped).
bool jsonSecondsToMilliseconds(const QJsonValue &value, qint64 maxSeconds, qint64 &outMs);
