#pragma once

#include "arguments.h"
#include "sandboxattestation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace driftane {

// Folder of the running executable, without a trailing separator (except
// for the root itself); false when it cannot be resolved.
bool converterDirectory(std::string &folder);

// The converter's own folder joined with the library's file name.
std::string libraryPathIn(const std::string &folder);

// Header of a complete glTF 2.0 binary container: magic, version 2, a total
// length equal to the size (20 bytes to 64 MiB), and a JSON first chunk.
bool glbHeaderValid(const std::vector<char> &bytes);

// One conversion: attest the sandbox, load the pinned library, read the
// input, import, check the scene, export, write the output and report. Returns
// the process exit code; prints exactly one line.
int runConversion(const HandlePair &handles, SandboxInspector &inspector);

// The diagnostic mode: prove the pinned library is present, intact and
// loadable and print its identity.
int runSelfTest();

} // namespace driftane
