#pragma once

#include <QJsonValue>
#include <QtGlobal>

// Reads a JSON value as an exact whole number inside [minimum, maximum]. Only
// a finite JSON number without fractional part qualifies; a string holding
// digits does not. The output is written only on success, so a caller treats
// a false result as invalid input and never rounds or clamps.
bool jsonToBoundedInteger(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &out);
