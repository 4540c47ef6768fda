#pragma once

#include <QByteArray>

// SHA-256 (64 lower-case hexadecimal characters) of the node editor build
// manifest this launcher trusts; set when the launcher is built.
QByteArray nodeEditorPinnedManifestDigest();
