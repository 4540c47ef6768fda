#pragma once

#include "creator/heldpathset.h"

#include <QString>

#include <functional>

// The file side of the creator local test: checking a freshly built source
// package and copying it into the test folder below the game (or the Steam
// test folder), and verifying that copy before a game start. Plain functions
// for worker threads; they touch no controller state.

struct CreatorLocalTestResult
{
    bool ok = false;
    QString errorCode;
    QString message;
    QString creatorId;
    QString modId;
    QString sha256;
    QString installedPath;
    QString displayName;
    QString version;
    QString minimumGameVersion;
    qint64 bytes = 0;
};

struct CreatorLocalTestStageRequest
{
    QString targetRoot;     // the game folder, or the Steam test folder in tools mode
    QString workspacePath;  // the open creator project
    QString packagePath;    // the package just built in its "releases" folder
    QString creatorId;
    QString modIdPrefix;    // "com.<namespace>."
    bool toolsMode = false;
    std::function<bool()> stillValid;
};

CreatorLocalTestResult makeLocalTestFailure(const QString &code, const QString &message);

bool isSafePathComponent(const QString &name);
// A plain absolute local path: a drive-letter path, or on this platform a
// path from the root; no network path, every component safe.
bool normalizeLocalTestPath(const QString &path, QString &out);
QString pathDriveRoot(const QString &path);
bool isSameLocalPath(const QString &a, const QString &b);
// The destination may be written or replaced: nothing there, or a plain file.
bool isReplaceableLocalTestTarget(const QString &path);
bool isValidCreatorIdentity(const QString &creatorId, const QString &prefix);
bool isValidLocalTestModId(const QString &modId, const QString &prefix);
// "PowerKestrafenData/CreatorTests/<creator id>/<mod id>" below the root.
QString creatorLocalTestFolder(const QString &root, const QString &creatorId, const QString &modId);
// Holds every folder from the volume root down to path, creating missing
// ones when asked.
bool holdLocalTestPath(HeldPathSet &held, const QString &path, bool createMissing);

CreatorLocalTestResult inspectCreatorLocalTestPackage(const QString &packagePath, const QString &creatorId,
                                                      const QString &prefix);
// ok with nothing else set when the installed game is new enough.
CreatorLocalTestResult checkCreatorLocalTestGameVersion(const QString &gameRoot, const QString &minimumGameVersion,
                                                        HeldPathSet &held);
CreatorLocalTestResult stageCreatorLocalTest(const CreatorLocalTestStageRequest &request);
CreatorLocalTestResult verifyCreatorLocalTestSnapshot(const QString &gameFolder, const QString &creatorId,
                                                      const QString &prefix, const QString &modId,
                                                      const QString &sha256);
