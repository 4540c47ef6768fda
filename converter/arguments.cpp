/*
 * Turns the converter's arguments into checked handle numbers, or into an error code with a
 * message. The option and value pairs are first collected as text, and the mode is chosen only
 * after the whole walk, so the order of the pairs does not matter. A job handle selects the
 * standby form; otherwise input and output are required and the library is optional. Numbers are
 * parsed next and compared for distinctness last. No handle is opened or tested here.
 */
#include "arguments.h"

#include <limits>

namespace driftane {

namespace {

// Starts from a fresh result, so ok is false and the handles are zero even when the caller had
// already parsed some of them.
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

// Writes value only on success and message only on failure, so a refused text leaves the caller's
// number as it was.
bool parseHandleValue(const std::string &text, std::uint64_t &value, std::string &message)
{
    if (!text.empty() && text.front() == '-') {
        message = "Inherited handle must be an unsigned decimal integer";
        return false;
    }
    // Only the form the launcher writes: digits alone, no blank, sign or
    // leading zero, so one number has exactly one spelling.
    constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();
    // Twenty digits is the length of 18446744073709551615, the largest 64-bit value. The
    // leading-zero test also refuses a plain 0.
    bool canonical = !text.empty() && text.size() <= 20 && text.front() != '0';
    std::uint64_t parsed = 0;
    for (std::size_t i = 0; canonical && i < text.size(); ++i) {
        const char c = text[i];
        const unsigned digit = unsigned(c - '0');
        // The limit is tested before multiplying, so parsed cannot wrap. After 1844674407370955161
        // a digit 5 still fits, but for 6 the bound drops to 1844674407370955160 and the text is
        // refused. The character tests come first because digit is meaningless for a non-digit.
        if (c < '0' || c > '9' || parsed > (Largest - digit) / 10)
            canonical = false;
        else
            parsed = parsed * 10 + digit;
    }
    // The largest value passes the loop without overflow and is refused here.
    if (!canonical || parsed == Largest) {
        message = "Inherited handle is invalid or out of range";
        return false;
    }
    value = parsed;
    return true;
}

ArgumentResult parseHandleArguments(const std::vector<std::string> &arguments)
{
    struct Slot
    {
        std::string value;
        bool given = false; // an option counts once even when its value was empty
    };
    Slot inputSlot;
    Slot outputSlot;
    Slot librarySlot;
    Slot jobSlot;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string &option = arguments[i];
        Slot *slot = nullptr;
        if (option == "--input-handle")
            slot = &inputSlot;
        else if (option == "--output-handle")
            slot = &outputSlot;
        else if (option == "--library-handle")
            slot = &librarySlot;
        else if (option == "--job-handle")
            slot = &jobSlot;
        // An unknown option and a known one without a value end the same way. This also refuses
        // --self-test here, as it is no handle option.
        if (slot == nullptr || i + 1 >= arguments.size())
            return failure("invalid_arguments", UsageText);
        if (slot->given)
            return failure("duplicate_argument", "Each input/output argument may be supplied once");
        slot->given = true;
        slot->value = arguments[i + 1];
    }
    // The test uses given rather than the text, so an input option with an empty value still
    // counts as mixing the two forms.
    if (jobSlot.given) {
        // A standby: the job channel and the proven library, nothing else.
        if (inputSlot.given || outputSlot.given || !librarySlot.given)
            return failure("missing_or_mixed_argument", UsageText);
        ArgumentResult result;
        std::string message;
        if (!parseHandleValue(jobSlot.value, result.handles.job, message)
            || !parseHandleValue(librarySlot.value, result.handles.library, message))
            return failure("invalid_handle_argument", message);
        if (result.handles.job == result.handles.library)
            return failure("invalid_handle_argument", "Input and output handles must be distinct");
        result.ok = true;
        return result;
    }
    // Covers an empty argument list, a lone option of the pair and empty values. An empty library
    // value is caught later by parseHandleValue, since that slot was given.
    if (inputSlot.value.empty() || outputSlot.value.empty())
        return failure("missing_or_mixed_argument",
                       "Supply one complete inherited-handle pair; direct filesystem paths are not accepted");

    ArgumentResult result;
    std::string message;
    if (!parseHandleValue(inputSlot.value, result.handles.input, message)
        || !parseHandleValue(outputSlot.value, result.handles.output, message)
        || (librarySlot.given && !parseHandleValue(librarySlot.value, result.handles.library, message)))
        return failure("invalid_handle_argument", message);
    const HandlePair &h = result.handles;
    // Numbers are compared, not descriptors: 5 for both input and output is refused, while two
    // numbers that refer to the same file pass.
    if (h.input == h.output || (librarySlot.given && (h.library == h.input || h.library == h.output)))
        return failure("invalid_handle_argument", "Input and output handles must be distinct");
    result.ok = true;
    return result;
}

} // namespace driftane
