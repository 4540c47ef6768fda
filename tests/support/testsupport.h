#pragma once

#include <QJsonObject>
#include <QString>

// Where the fake programs and the development server were built, and small
// helpers for tests that start them.
namespace TestSupport {

QString fakeGamePath();
QString fakeUpdaterPath();
QString devPlatformPath();

// Copies a program (for example the fake game to "PowerKestrafen.exe" in a
// game folder) and makes the copy executable for its owner.
bool installProgramCopy(const QString &program, const QString &destination, QString *error = nullptr);

// Reads a JSON object file of at most 4 MiB; empty object with *error on failure.
QJsonObject readJsonObjectFile(const QString &path, QString *error = nullptr);

} // namespace TestSupport
