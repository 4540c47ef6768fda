#pragma once

#include <QString>

// Outcome of an install, extract, update or uninstall task. Produced on a
// worker thread, copied into the task's future and applied on the GUI thread.
struct InstallResult
{
    bool success = false;
    QString message; // user-facing; empty on success, never empty on failure

    static InstallResult succeeded() { return {true, {}}; }
    static InstallResult failed(const QString &message) { return {false, message}; }
};
