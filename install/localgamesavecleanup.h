#pragma once

#include "install/gamesavedatacleanupreport.h"

#include <QString>
#include <QStringList>

// The local stage of a player data reset: removes what the game keeps on
// this computer for one player (per-player files in the game's user data
// folder, per-player preference values) and resets the device-level game
// preferences. Nothing outside the given roots is touched and no link is
// followed; every skipped or failed item becomes a warning.

struct LocalGameSaveCleanupRequest
{
    QStringList folderRoots;   // the game's user data folders
    QStringList registryRoots; // registry keys of the game's preferences
    QString userId;
    QString username;
    QString sessionToken;
    // The registry store's file; empty for the process default.
    QString registryFilePath;
};

// The whole work; touches nothing but files and the registry store, so it
// may run on any thread.
GameSaveDataCleanupReport cleanupLocalGameData(const LocalGameSaveCleanupRequest &request);

// The text appended to the reset status: what was removed, and how many
// items could not be.
QString gameDataCleanupSummary(const GameSaveDataCleanupReport &report);

// "id_<id>", "u_<name>", "t_<12 hex digits of the token's digest>": the ways
// the game names a player in file and value names.
QStringList playerIdentityTokens(const QString &userId, const QString &username, const QString &sessionToken);
// The name is one token, or a token followed by "_", and ties the file to
// this player alone: no other account's token of that kind could stand at
// its start as well. "u_wang_2_world.bin" could be wang's or wang_2's, so
// neither player's reset deletes it; "id_42_slot1" is account 42's where ids
// are numbers; a session token's 12 digits are never ambiguous.
bool nameMatchesPlayerTokens(const QString &name, const QStringList &tokens);
// Whether a preference value is removed: device-level values always,
// per-player values of these tokens only.
bool matchesPlayerPreferenceKey(const QString &valueName, const QStringList &tokens);

// The game's user data folder under the user's home ("USERPROFILE" when set).
QStringList localGameDataRoots();
// The game's preference key.
QStringList localGameSettingsRoots();
