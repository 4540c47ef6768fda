#include "report.h"

#include <unistd.h>

namespace driftane {

std::string jsonEscape(const std::string &bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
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
    const std::string line = text + '\n';
    // One call, no retry: the caller joins both streams into one pipe and
    // expects the line whole or not at all.
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
}

std::string errorLine(const std::string &code, const std::string &message)
{
    return "{\"status\":\"error\",\"code\":\"" + jsonEscape(code) + "\",\"message\":\"" + jsonEscape(message)
        + "\"}";
}

std::string successLine(const SuccessCounts &counts)
{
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

int emitError(int exitCode, const std::string &code, const std::string &message)
{
    writeStdLine(StdStream::Error, errorLine(code, message));
    return exitCode;
}

} // namespace driftane
