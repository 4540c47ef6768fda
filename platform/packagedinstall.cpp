/*
 * Keeps one process-wide atomic answer that reads as packaged only while the stored override is
 * true.
 */
#include "platform/packagedinstall.h"

#include <atomic>

namespace {
// -1: no override, else 0 or 1.
std::atomic_int overrideState { -1 };
}

namespace PackagedInstall {

bool isPackaged()
{
    const int state = overrideState.load();
    return state == 1;
}

void setOverride(std::optional<bool> packaged)
{
    overrideState.store(packaged ? int(*packaged) : -1);
}

}
