#pragma once

#include <functional>

// Lets tests stop a commit or a rollback between two file moves, the way a
// crash would. Production code never sets a hook.
namespace GameContentTestHooks {

enum class Step {
    CommitMove,  // after each rename (or piece patched in place) of a commit; count so far
    CommitPoint, // after the recovery record was deleted
    RollbackMove // after each restored entry of a rollback; count = entries so far
};

using Hook = std::function<void(Step step, int count)>;

// Not synchronised: set it before the run starts and clear it afterwards.
void setHook(Hook hook);

} // namespace GameContentTestHooks
