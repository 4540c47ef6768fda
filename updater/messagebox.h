#pragma once

#include "updater/updaterrun.h"

// Tells the user about a failed update. The text always goes to standard
// error; a dialog is shown only where a display is reachable and dialogs are
// not switched off with TARSENN_UPDATER_NO_DIALOG=1, so an unattended run can
// never hang on a box nobody can close.
void showUpdaterMessage(updater::MessageKind kind, const QString &text);
