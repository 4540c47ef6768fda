/*
 * Hands out the installed shell through an atomic pointer, or a SystemShell built on first need.
 */
#include "platform/shell.h"

#include "platform/systemshell.h"

#include <atomic>

namespace {
std::atomic<Shell *> installedShell { nullptr };
}

Shell &Shell::instance()
{
    if (Shell *shell = installedShell.load())
        return *shell;
    static SystemShell systemShell;
    return systemShell;
}

void Shell::setInstance(Shell *shell)
{
    installedShell.store(shell);
}
