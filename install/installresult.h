#pragma once

#include <QMetaType>
#include <QString>

// Outcome of every install, extract, update and uninstall task. Produced on a
// worker thread and applied on the GUI thread; message is empty on success and
// never empty on failure.
struct InstallResult { bool success = false; QString message; };

Q_DECLARE_METATYPE(InstallResult)
