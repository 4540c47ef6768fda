#pragma once

#include "install/packagedescriptor.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The release of the game that the platform offers the signed-in account: one
// record per answer of "launcher/game-release".
struct GameRelease
{
    QString releaseId;   // canonical decimal text of a positive integer
    QString channel;     // "stable" or "early"
    QString version;     // 2 to 4 dot-separated parts of digits
    QString updateNotes; // Markdown, may be empty
    PackageDescriptor package;
    QString error;       // empty when usable, else the user-facing reason

    bool isValid() const;
};

// "提前体验版" for "early", "正式版" for "stable", else empty (exact match).
QString releaseChannelLabel(const QString &channel);

// A whole JSON number of at least 1, or a text of digits without sign or
// leading zero that fits 64 bits, as decimal text; anything else empty.
QString normalizeReleaseId(const QJsonValue &value);

// Key by key: a string trimmed, or a number as the decimal text of its whole
// value ("0" for a fraction); the first non-empty one.
QString firstNonEmptyText(const QJsonObject &object, const QStringList &keys);

// Whether the first version is newer: both trimmed, one leading "v" or "V"
// dropped, parts compared as numbers from the left over the longer list (a
// missing or non-numeric part counts as 0).
bool isVersionNewer(const QString &first, const QString &second);

// Reads a release reply body; the first failed check names the error.
GameRelease parseGameRelease(const QJsonObject &body);
