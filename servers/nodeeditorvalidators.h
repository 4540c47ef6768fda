#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Small checks shared by the node editor server's message handling. None of
// them keeps state.

// A JSON number (not a string or bool), finite, whole and within both bounds;
// out receives it.
bool jsonIntegerInRange(const QJsonValue &value, int lower, int upper, int *out = nullptr);

// 4 to 49152 characters of standard Base64 with padding that decodes and
// encodes back to exactly the same text.
bool isCanonicalBase64(const QString &text);

// 1 to maxLength ASCII characters: a letter or digit first, then letters,
// digits, ".", "_", ":" or "-".
bool isSafeIdentifier(const QString &text, int maxLength);

// Exactly 64 hexadecimal characters, either letter case.
bool isSha256Hex(const QString &text);

// Exactly 64 characters of 0-9 and a-f.
bool isLowerSha256Hex(const QString &text);

// A number above 0 as whole seconds since the epoch; a string as ISO 8601
// (with or without milliseconds; without an offset it is local time); the
// result in UTC. Anything else, and numbers beyond the year 9999, give an
// invalid time.
QDateTime parseJsonTime(const QJsonValue &value);

// ISO 8601 text with or without milliseconds, in UTC; invalid otherwise.
QDateTime parseIsoTime(const QString &text);

// The object as compact UTF-8 JSON.
QByteArray toCompactJson(const QJsonObject &object);

// Length first, then every byte pair without an early exit, so the time taken
// does not tell how much of a secret matched.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
