#pragma once

#include <optional>

// Whether the launcher runs as a packaged install (on its home system: with a
// package identity), which moves the data root and forbids the self-update.
// Linux has no such install form; tests may pretend otherwise.
namespace PackagedInstall {

bool isPackaged();
// Replaces the answer for the whole process; nothing restores the system's.
void setOverride(std::optional<bool> packaged);

}
