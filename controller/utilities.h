#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariant>

class SettingsFile;

// Small rules that the controller's feature code applies again and again.
// None of them keeps state; all may run on any thread.

// A JSON bool as it is; a number true when it is a non-zero whole 32-bit value
// (a fraction or an out-of-range number counts as 0); a trimmed string true
// for "1" or "true" and false for "0" or "false" (words ignoring case);
// anything else gives the default.
bool jsonValueToBool(const QJsonValue &value, bool defaultValue);

// A JSON string unchanged; a number as its whole 64-bit value in decimal ("0"
// for a fraction or an out-of-range number); anything else empty.
QString jsonValueToString(const QJsonValue &value);

// A JSON string trimmed; a number rounded on its digits to two decimals,
// trailing zeros and point removed (empty from 1e38 on); anything else empty.
QString jsonValueToDisplayText(const QJsonValue &value);

// "%1 %2" with B, KB, MB or GB in steps of 1024, one decimal above B;
// "未知大小" for a negative count.
QString formatByteSize(qint64 bytes);

// An ISO 8601 date-time, or "yyyy-MM-dd HH:mm:ss" read as UTC; otherwise an
// invalid date-time, which callers treat as no time at all.
QDateTime parseServerDateTime(const QString &text);

// A file URL (or a "file://" text) as a cleaned local path; any other URL as
// its decoded text; an empty or invalid URL as the empty text.
QString localPathFromUrl(const QUrl &url);

// Any address forced to "https://" with its trailing slashes removed.
QString normalizeHttpsUrl(const QString &text);

// Copies the source tree into the target, replacing a target file only when
// the source file is strictly newer. Failures are skipped silently; target
// files without a source counterpart stay.
void copyNewerFiles(const QString &sourceFolder, const QString &targetFolder);

// The data root of a packaged install: "Tarsenn" under the writable generic
// data location, with the Lumvex runtime shell brought over from the program
// folder. Computed once per process.
QString packagedDataRoot();

// Stores one value of the settings file behind settings (an invalid value
// removes the key) and reports whether it reached the disk. A write that
// failed is dropped, so the settings keep saying what the disk holds.
bool storeSettingsValue(const SettingsFile &settings, const QString &key, const QVariant &value);

// The text for a failed write of the settings: when something stands where
// the file or its lock goes, the message naming it for the player to remove;
// otherwise the caller's own text.
QString settingsWriteFailure(const SettingsFile &settings, const QString &otherwise);
