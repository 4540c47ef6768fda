#pragma once

#include <QMetaType>
#include <QStringList>

// Outcome of the local game data cleanup after a player data reset. A report
// without warnings is a clean local stage.
struct GameSaveDataCleanupReport
{
    int filesRemoved = 0;
    int settingsRemoved = 0;
    qint64 bytesRemoved = 0;
    QStringList warnings;

    bool isClean() const { return warnings.isEmpty(); }
};

Q_DECLARE_METATYPE(GameSaveDataCleanupReport)
