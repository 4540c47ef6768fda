/*
 * Builds one-line JSON reports as strings and writes them to a standard stream. Text that callers
 * supply goes through jsonEscape, which turns line feeds into \n, so a report stays on one line.
 * Errors go from emitError through errorLine to writeStdLine; success and self-test lines are only
 * returned, for the caller to write. No state is kept between calls.
 */
#include "report.h"

#include <unistd.h>

namespace driftane {

std::string jsonEscape(const std::string &bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // control bytes below.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

void writeStdLine(StdStream stream, const std::string &text)
{
    const int fd = stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    // The line feed is joined on first so that it travels in the same write as the text.
    const std::string line = text + '\n';
    // One call, no retry: the caller joins both streams into one pipe and
    // expects the line whole or not at all.
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
}

std::string errorLine(const std::string &code, const std::string &message, const std::string &detail)
{
    std::string line = "{\"status\":\"error\",\"code\":\"" + jsonEscape(code) + "\",\"message\":\"" + jsonEscape(message)
        + "\"";
    if (!detail.empty())
        line += ",\"detail\":\"" + jsonEscape(detail) + "\"";
    return line + "}";
}

std::string plainDetail(const std::string &bytes)
{
    constexpr std::size_t MaxCharacters = 64;
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < bytes.size() && characters < MaxCharacters) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start a
        // character.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2 to 4. C3
        // A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by length, to refuse overlong forms: C0 AF decodes to 0x2F, below 0x80.
        const char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
        // Marks that turn the text around or hide in it.
        const bool direction = (point >= 0x200B && point <= 0x200F) || (point >= 0x202A && point <= 0x202E)
            || (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
        if (!valid || point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            // Skips only the lead, so in C3 41 the letter A is still read.
            ++i;
            continue;
        }
        if (!control && !direction) {
            out.append(bytes, i, length);
            ++characters;
        }
        i += length;
    }
    if (i < bytes.size())
        out += "\xE2\x80\xA6"; // …
    const std::size_t first = out.find_first_not_of(' ');
    // Nothing but blanks gives an empty string, which errorLine leaves out as a detail.
    if (first == std::string::npos)
        return {};
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

std::string successLine(const SuccessCounts &counts)
{
    // The last three members are fixed text, not taken from counts.
    return "{\"status\":\"ok\",\"output\":\"inherited-handle\",\"bytes\":" + std::to_string(counts.bytes)
        + ",\"vertices\":" + std::to_string(counts.vertices) + ",\"triangles\":" + std::to_string(counts.triangles)
        + ",\"nodes\":" + std::to_string(counts.nodes) + ",\"meshes\":" + std::to_string(counts.meshes)
        + ",\"appContainer\":true,\"tempWriteDenied\":true,\"inputMode\":\"handle\"}";
}

std::string selfTestLine(const std::string &assimpVersion, const std::string &digestUpperHex)
{
    return "{\"status\":\"ok\",\"name\":\"Driftane\",\"version\":\"1.0\",\"assimp\":\"" + jsonEscape(assimpVersion)
        + "\",\"sha256\":\"" + jsonEscape(digestUpperHex) + "\",\"abi\":\"float\"}";
}

int emitError(int exitCode, const std::string &code, const std::string &message, const std::string &detail)
{
    writeStdLine(StdStream::Error, errorLine(code, message, detail));
    return exitCode;
}

} // namespace driftane
