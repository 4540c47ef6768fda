#pragma once

#include <QByteArray>
#include <QString>

class SettingsFile;

// The settings record that remembers a completed server stage of a player
// data reset until the local cleanup of the same user has succeeded, across
// restarts and sign-outs. One record per settings file.
struct PlayerDataResetRecovery
{
    bool serverComplete = false;
    QString userId; // trimmed
    bool localCleanupPending = false;
};

PlayerDataResetRecovery readPlayerDataResetRecovery(SettingsFile &settings);
// Both flags set, the given id (trimmed) not empty and equal to the stored one.
bool matchesPlayerDataResetRecovery(const PlayerDataResetRecovery &record, const QString &userId);
// Writes the record for the user and reads it back; false when the id is
// empty or the settings could not be written.
bool savePlayerDataResetRecovery(SettingsFile &settings, const QString &userId);
// Removes the record when it belongs to the user; true when it is gone.
bool clearPlayerDataResetRecovery(SettingsFile &settings, const QString &userId);

// What the server said about the server stage.
struct PlayerDataResetServerReply
{
    bool accepted = false;
    // Accepted: the top-level "message", or the default text. Not accepted:
    // the status text to show.
    QString message;
    QString summary;      // "data"."summary", trimmed
    QString firstWarning; // first non-blank "data"."cleanupWarnings" entry
    bool partial = false;
};

// timedOut: the transfer or the deadline gave up waiting.
PlayerDataResetServerReply readPlayerDataResetReply(int httpStatus, bool networkOk, bool timedOut,
                                                    const QString &errorText, const QByteArray &body);
