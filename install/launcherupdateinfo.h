#pragma once

#include <QByteArray>
#include <QString>

// The launcher's own update as the platform's version history describes it.
// Pure functions; they keep no state and may run on any thread.

// The result of reading a version-history reply. An empty record has the
// three flags false and every text empty.
struct LauncherUpdateInfo
{
    bool valid = false;      // the reply held a usable version history
    bool available = false;  // the newest active version is newer than the running one
    bool mandatory = false;  // the running version's own entry is marked inactive
    QString currentVersion;
    QString latestVersion;   // version text of the newest entry, as the server wrote it
    QString title;
    QString description;     // Markdown
    QString publishedAt;     // unchanged from the reply
    QString downloadUrl;
    QString sha256;          // unchanged from the reply; may be empty or malformed
};

// Reads the reply body of the version-history request for the running
// version. On failure the record is empty and `message` holds the reason.
LauncherUpdateInfo parseLauncherUpdateReply(const QByteArray &body, const QString &runningVersion,
                                            QString *message);

// The first run of digits separated by single dots in the text ("v3.5 beta"
// gives "3.5"); empty when the text holds no digit.
QString launcherVersionNumber(const QString &text);

// Compares two version numbers part by part as whole numbers of any length,
// trailing zero parts ignored (1.2 equals 1.2.0). Negative, zero or positive.
int compareLauncherVersionNumbers(const QString &a, const QString &b);

// Exactly 64 hexadecimal characters once trimmed, either letter case.
bool isSha256Text(const QString &text);
