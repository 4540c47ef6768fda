#pragma once

#include <QFlags>
#include <QJsonValue>
#include <QtGlobal>

// The one reader of numbers that come from outside (platform replies, files,
// pages). Every caller states the range its use allows and names how its
// field is read (its rule, below); a value outside the range is refused,
// never clamped, and never cast from a floating-point value that may not fit.
// Inside the range the field's own rule decides: a fraction refused, cut off
// or rounded; digits or a number sent as text accepted or not.

// The largest whole number a JSON number holds exactly (2^53 - 1): the bound
// of counts, ids and sizes that have no tighter one of their own.
inline constexpr qint64 kJsonExactIntegerMax = 9007199254740991LL;

// The latest time a date type holds safely: 9999-12-31T23:59:59Z.
inline constexpr qint64 kJsonLatestEpochSeconds = 253402300799LL;

namespace JsonNumber {

// How one field's number is read. Without a fraction rule a fraction is
// refused; without a text rule a JSON string is refused.
enum Rule : unsigned {
    Whole = 0x0,
    // A fraction is cut off toward zero (7200.5 reads 7200, -2.5 reads -2).
    TruncateFraction = 0x1,
    // A fraction is rounded to the nearest whole number, halves away from
    // zero (2.5 reads 3).
    RoundFraction = 0x2,
    // A JSON string of an optional minus sign and 1 to 19 decimal digits,
    // blanks around it ignored, is read exactly.
    DigitText = 0x4,
    // A JSON string holding a decimal number ("12", " 7200.5 ", "-3", "1e3"),
    // blanks around it ignored, is read like a number with the same rules.
    NumberText = 0x8,
};
Q_DECLARE_FLAGS(Rules, Rule)

} // namespace JsonNumber

Q_DECLARE_OPERATORS_FOR_FLAGS(JsonNumber::Rules)

// What a read found: the key absent (or null), a value that was there but is
// refused by the range or the rule, or the number read. Keeping the first two
// apart lets a caller give absence its field's default while a refused value
// never counts for more than absence would.
template <typename T>
class JsonRead
{
public:
    enum class Outcome { Missing, Refused, Read };

    static JsonRead missing() { return JsonRead(Outcome::Missing, T{}); }
    static JsonRead refused() { return JsonRead(Outcome::Refused, T{}); }
    static JsonRead read(T number) { return JsonRead(Outcome::Read, number); }

    Outcome outcome() const { return m_outcome; }
    bool isRead() const { return m_outcome == Outcome::Read; }
    bool isMissing() const { return m_outcome == Outcome::Missing; }
    bool isRefused() const { return m_outcome == Outcome::Refused; }

    // The number read, or the fallback for a missing or refused value.
    T valueOr(T fallback) const { return isRead() ? m_value : fallback; }
    // The number read; whenMissing for an absent key or null; whenRefused for
    // a value that was there but does not read.
    T valueOr(T whenMissing, T whenRefused) const
    {
        return isRead() ? m_value : (isMissing() ? whenMissing : whenRefused);
    }

private:
    JsonRead(Outcome outcome, T value) : m_outcome(outcome), m_value(value) {}

    Outcome m_outcome;
    T m_value;
};

// A JSON value as a whole number inside [minimum, maximum] by the field's
// rules. An absent key and null are Missing; every other value that does not
// read (another type, not finite, outside the range, a fraction the rules do
// not allow, text the rules do not allow) is Refused.
JsonRead<qint64> readJsonInteger(const QJsonValue &value, qint64 minimum, qint64 maximum,
                                 JsonNumber::Rules rules);

// Reads a JSON value as an exact whole number inside [minimum, maximum]. Only
// a finite JSON number without fractional part qualifies; a string holding
// digits does not. The output is written only on success, so a caller treats
// a false result as invalid input and never rounds or clamps. The same as
// readJsonInteger with JsonNumber::Whole.
bool jsonToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out);

// As jsonToBoundedInteger, and also a JSON string of an optional minus sign
// and 1 to 19 decimal digits (blanks around it ignored), read exactly: the
// rules JsonNumber::Whole | JsonNumber::DigitText.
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
