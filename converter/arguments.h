#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace driftane {

// The descriptors the launcher passes by number: the model to read, the GLB
// to write and, optionally, the model library it has already proven.
struct HandlePair
{
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t library = 0; // 0: not passed; the converter checks its own copy
    // A standby's job channel (with the library, without input and output):
    // the model and the GLB arrive over it later.
    std::uint64_t job = 0;
};

struct ArgumentResult
{
    bool ok = false;
    HandlePair handles;
    std::string code;    // set when !ok
    std::string message; // set when !ok
};

inline constexpr char UsageText[] =
    "Usage: Driftane.exe --input-handle <handle> --output-handle <handle> [--library-handle <handle>] | --job-handle "
    "<handle> --library-handle <handle> | --self-test";

// True for the diagnostic form: exactly one argument, "--self-test".
bool isSelfTestInvocation(const std::vector<std::string> &arguments);

// Applies the argument rules to everything after the program name. The first
// failure in the walk wins; later arguments are not looked at.
ArgumentResult parseHandleArguments(const std::vector<std::string> &arguments);

// One handle text as the launcher writes it: decimal digits only, without
// blanks, sign or leading zeros. 0 and the all-ones value are refused because
// neither can name a passed descriptor.
bool parseHandleValue(const std::string &text, std::uint64_t &value, std::string &message);

} // namespace driftane
