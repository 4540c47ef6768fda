#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// Variables the launcher sets for the libraries inside its own process (a
// renderer's tuning) reach no program it starts: the game, a catalogue
// application, the updater and a browser see the environment as the user
// gave it.
namespace ProgramEnvironment {

// Sets the variable in this process and keeps it from the programs it starts.
void setOwn(const char *name, const QByteArray &value);

// This process's environment as it stands, without the variables above.
QProcessEnvironment forPrograms();

} // namespace ProgramEnvironment
