#pragma once

#include <QMetaType>
#include <QString>

// Outcome of an install, extract, update or uninstall task. Produced on a
// worker thread and applied on the GUI thread; the message is user-facing and
// empty on success.
struct InstallResult
{
    bool success = false;
    QString message;

    static InstallResult ok() { return {true, {}}; }
    static InstallResult failure(const QString &message) { return {false, message}; }
};

Q_DECLARE_METATYPE(InstallResult)
