#pragma once

// Stand-ins until the creator model import lands with its message wording.

#include <QString>

// The text a creator failure is shown with: a plain sentence in place of a
// technical one; the fallback when the message is blank.
QString plainCreatorMessage(const QString &message, const QString &fallback);
