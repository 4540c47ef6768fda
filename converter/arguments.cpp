#include "arguments.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace driftane {

namespace {

ArgumentResult failure(const char *code, std::string message)
{
    ArgumentResult result;
    result.code = code;
    result.message = std::move(message);
    return result;
}

} // namespace

bool isSelfTestInvocation(const std::vector<std::string> &arguments)
{
    return arguments.size() == 1 && arguments.front() == "--self-test";
}

bool parseHandleValue(const std::string &text, std::uint64_t &value, std::string &message)
{
    if (!text.empty() && text.front() == '-') {
        message = "Inherited handle must be an unsigned decimal integer";
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    const bool wholeText = end != nullptr && end != text.c_str() && *end == '\0';
    if (errno == ERANGE || !wholeText || parsed == 0
        || parsed == std::numeric_limits<unsigned long long>::max()) {
        message = "Inherited handle is invalid or out of range";
        return false;
    }
    value = parsed;
    return true;
}

ArgumentResult parseHandleArguments(const std::vector<std::string> &arguments)
{
    std::string inputSlot;
    std::string outputSlot;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string &option = arguments[i];
        std::string *slot = nullptr;
        if (option == "--input-handle")
            slot = &inputSlot;
        else if (option == "--output-handle")
            slot = &outputSlot;
        if (slot == nullptr || i + 1 >= arguments.size())
            return failure("invalid_arguments", UsageText);
        if (!slot->empty())
            return failure("duplicate_argument", "Each input/output argument may be supplied once");
        *slot = arguments[i + 1];
    }
    if (inputSlot.empty() || outputSlot.empty())
        return failure("missing_or_mixed_argument",
                       "Supply one complete inherited-handle pair; direct filesystem paths are not accepted");

    ArgumentResult result;
    std::string message;
    if (!parseHandleValue(inputSlot, result.handles.input, message)
        || !parseHandleValue(outputSlot, result.handles.output, message))
        return failure("invalid_handle_argument", message);
    if (result.handles.input == result.handles.output)
        return failure("invalid_handle_argument", "Input and output handles must be distinct");
    result.ok = true;
    return result;
}

} // namespace driftane
