#pragma once

#include <QJsonValue>
#include <QString>

// Numbers that are shown are rounded on their decimal digits, never through
// floating point: a JSON number first becomes the shortest decimal text that
// reads back as it (the digits the platform wrote: 0.1 + 0.2 arrives as
// 0.30000000000000004), and that text is rounded or cut. So 2.999 shown with
// two decimals is 3.00 and 1.005 is 1.01, as a person reading the digits
// expects.
//
// A decimal text is an optional minus sign, 1 to 38 integer digits without
// leading zeros (one digit stays) and optionally a full stop and at least
// one digit; no plus sign, exponent, separator or blank. Every function gives
// the empty text for anything else, and for a magnitude of 1e38 or more: the
// bound of every number shown.

// The shortest decimal text of a finite number; "0" for either zero.
QString decimalTextOfNumber(double number);

// A text holding a decimal number, blanks around it ignored: an optional
// sign, digits with an optional fraction (".5" and "5." count), and an
// optional exponent applied exactly on the digits ("1e3" gives 1000, "-2.50"
// gives -2.50). At most 400 characters.
QString decimalTextOfText(const QString &text);

// A JSON number through decimalTextOfNumber; with acceptText, a JSON string
// through decimalTextOfText as well. Anything else is empty.
QString decimalTextOfJson(const QJsonValue &value, bool acceptText);

// The decimal text rounded to exactly `decimals` fraction digits (none and no
// full stop for 0), halves away from zero; a result of zero has no sign.
QString roundDecimalText(const QString &decimal, int decimals);

// The decimal text cut to at most `decimals` fraction digits (toward zero,
// none and no full stop for 0); a result of zero has no sign.
QString truncateDecimalText(const QString &decimal, int decimals);

// Trailing fraction zeros removed, then a trailing full stop; "-0" gives 0.
QString trimDecimalZeros(const QString &decimal);

// -1, 0 or 1 by the sign of a decimal text; 0 as well for an invalid one.
int decimalTextSign(const QString &decimal);

// Whether a decimal text has a fraction digit other than 0.
bool decimalTextHasFraction(const QString &decimal);

// How a number is printed with a fixed count of decimals.
enum class DecimalZeros {
    Keep, // exactly that many decimals: 3 with two gives 3.00
    Trim, // then trailing zeros and the full stop removed: 3.10 gives 3.1
};

// A JSON number rounded on its digits to `decimals` places and printed by
// `zeros`; with acceptText a JSON string holding a number as well. Empty for
// anything else.
QString jsonNumberText(const QJsonValue &value, int decimals, DecimalZeros zeros, bool acceptText = false);
