#pragma once

#include <cstdint>
#include <string>

namespace driftane {

enum class StdStream { Output, Error };

// JSON string escaping, byte by byte: the seven short escapes, \u00xx for the
// other control bytes, every other byte (UTF-8 sequences included) unchanged.
std::string jsonEscape(const std::string &bytes);

// Writes text plus one line feed with a single write call. A missing or
// closed stream, or a short write, is ignored: the exit code still tells.
void writeStdLine(StdStream stream, const std::string &text);

std::string errorLine(const std::string &code, const std::string &message);

struct SuccessCounts
{
    std::uint64_t bytes = 0;
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::uint32_t nodes = 0;
    std::uint32_t meshes = 0;
};
std::string successLine(const SuccessCounts &counts);

std::string selfTestLine(const std::string &assimpVersion, const std::string &digestUpperHex);

// Prints the error line on standard error and hands back exitCode, which the
// entry point returns.
int emitError(int exitCode, const std::string &code, const std::string &message);

} // namespace driftane
