#pragma once

#include <QJsonObject>
#include <QString>

class QProcess;

// Where the fake programs and the development server were built, and small
// helpers for tests that start them.
namespace TestSupport {

QString fakeGamePath();
QString fakeUpdaterPath();
QString devPlatformPath();

// Runs the other-user client (otheruserclient/main.cpp) as user 65534 and
// returns what it printed, with a note added when it did not end cleanly
// afterwards; empty with *skipped set when this process cannot become
// another user (it is not root).
QByteArray runAsOtherUser(const QStringList &arguments, bool *skipped);

// The suppression file a sanitizer's option list names ("suppressions=" with
// the path bare or in quotes, as a checkout's path with blanks needs), or
// nothing; and the list with another file named there instead, in quotes.
// A program that runs as another user gets a copy it can read.
QString sanitizerSuppressionsFile(const QString &options);
QString withSanitizerSuppressionsFile(const QString &options, const QString &file);

// Copies a program (for example the fake game to "PowerKestrafen.exe" in a
// game folder) and makes the copy executable for its owner.
bool installProgramCopy(const QString &program, const QString &destination, QString *error = nullptr);

// Points HOME, the XDG folders and the launcher's settings folder into `root`,
// so a test's settings, sessions and data never touch the user's own.
void isolateHome(const QString &root);

// Points every INI settings file of this process and the registry stand-in into
// `folder`, gives the process the launcher's identity and switches the
// automatic update check off.
void isolateLauncherSettings(const QString &folder);

// Writes the switched-off automatic update check into the registry stand-in.
void disableAutomaticUpdateCheck();

// Starts the development server as a separate process on a free port with its
// state under `stateDir`, waits for it to print its origin and CA file, and
// points the launcher at it (TARSENN_PLATFORM_ORIGIN, TARSENN_PLATFORM_CA).
bool startDevPlatformProcess(QProcess &server, const QString &stateDir);

// Reads a JSON object file of at most 4 MiB; empty object with *error on failure.
QJsonObject readJsonObjectFile(const QString &path, QString *error = nullptr);

} // namespace TestSupport
