#pragma once

#include <QString>

// File names of the converter program and of the Assimp library shipped
// beside it, and the library's SHA-256 (lower-case hexadecimal) fixed when the
// launcher was built.
QString converterProgramName();
QString converterLibraryName();
QString pinnedAssimpDigest();

// The canonical path of the converter beside the launcher, when the Assimp
// library beside it is byte for byte the pinned build; otherwise empty, with
// the reason in error.
QString locateConverter(QString *error = nullptr);

// The same, looking in folder instead of the launcher's folder, against the
// given digest.
QString locateConverterIn(const QString &folder, const QString &pinnedDigest, QString *error = nullptr);
