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

// The error line; a non-empty detail (a name or a figure the launcher shows
// inside its own sentence for the code) follows the message as "detail".
std::string errorLine(const std::string &code, const std::string &message, const std::string &detail = {});

// A name taken from the model file, fit for the detail member: valid UTF-8
// only, no control or direction-changing characters, outer blanks trimmed,
// at most 64 characters ("…" marks a cut).
std::string plainDetail(const std::string &bytes);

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
int emitError(int exitCode, const std::string &code, const std::string &message, const std::string &detail = {});

} // namespace driftane
