#pragma once

#include <QString>

// The text a creator failure is shown with: the trimmed message when it reads
// as plain language; a plain sentence in place of a technical one (GLB
// structures, JSON, digests, packages); fallback for an empty message.
QString plainCreatorMessage(const QString &message, const QString &fallback);
