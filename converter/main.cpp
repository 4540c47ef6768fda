#include "arguments.h"
#include "conversion.h"
#include "report.h"
#include "runtimetuning.h"
#include "sandboxattestation.h"

#include <csignal>
#include <string>
#include <vector>

// Driftane converts one FBX model, read from a passed descriptor, into one GLB
// written to another, inside the sandbox the launcher prepared. It prints one
// JSON line and exits with a code that names the failure class.
int main(int argc, char *argv[])
{
    driftane::tuneAllocator();
    // A closed report pipe must not change the exit code.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    if (driftane::isSelfTestInvocation(arguments))
        return driftane::runSelfTest();

    const driftane::ArgumentResult parsed = driftane::parseHandleArguments(arguments);
    if (!parsed.ok)
        return driftane::emitError(2, parsed.code, parsed.message);
    return driftane::runConversion(parsed.handles, driftane::processInspector());
}
