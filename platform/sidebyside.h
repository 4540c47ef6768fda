#pragma once

#include <QtGlobal>

#include <functional>

// Short jobs run side by side on the calling thread and on up to `helpers`
// threads of a pool that outlives the call: making threads anew for each
// batch costs milliseconds on a virtual machine (their stacks are fresh
// memory). The caller takes jobs too and waits only for jobs that a helper
// has begun, so a busy pool slows a batch down but never stalls it, also
// when a job runs a batch of its own. Returns once every job has run.
namespace SideBySide {

void run(qsizetype count, int helpers, const std::function<void(qsizetype index)> &job);

} // namespace SideBySide
