#pragma once

#include <QString>

#include <functional>

// What stands where an install is about to put its new folder. An install
// replaces only the one application, pack or program it installs: its own
// earlier copy, whole or damaged, gives way; a folder it cannot tie to itself
// (a category of other applications, the player's own files) is refused, and
// nothing of it is moved or deleted.
enum class InstallTarget {
    Absent,  // nothing there
    Empty,   // a real, empty folder
    Same,    // a real folder that is the install's own earlier copy, even damaged
    Foreign, // anything else: a file, a link, a folder holding other things
};

// `isSame` is asked only about a real, non-empty folder (never a link).
InstallTarget classifyInstallTarget(const QString &target, const std::function<bool(const QString &folder)> &isSame);

inline bool installMayReplace(InstallTarget target)
{
    return target != InstallTarget::Foreign;
}

// The refusal every install gives for a foreign target, naming the folder and
// what the player can do about it.
QString foreignInstallTargetMessage(const QString &target);
