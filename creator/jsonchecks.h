#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

// Small readers and member-set tests that the creator's template, profile and
// model checks share. None of them writes a message; callers word failures.

// True when every member of object is in allowed. Otherwise false, with the
// first other member name in ascending key order in *unexpected.
bool hasOnlyAllowedKeys(const QJsonObject &object, const QSet<QString> &allowed, QString *unexpected = nullptr);

// True when object holds exactly the listed members, no more and no fewer.
bool hasExactKeys(const QJsonObject &object, const QStringList &names);

// A JSON number, finite, with minimum <= value <= maximum. The number is
// written to *out on success only.
bool readJsonNumberInRange(const QJsonValue &value, double minimum, double maximum, double *out = nullptr);

// The same, and the number has no fractional part.
bool readJsonIntegerInRange(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 *out = nullptr);

// readJsonNumberInRange without an output.
inline bool isJsonNumberInRange(const QJsonValue &value, double minimum, double maximum)
{
    return readJsonNumberInRange(value, minimum, maximum);
}

// A member read leniently as a whole number: the number when it is a finite
// whole JSON number that fits, else fallback.
qint64 jsonWholeNumber(const QJsonValue &value, qint64 fallback);
