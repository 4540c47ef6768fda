#pragma once

#include <assimp/cfileio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace driftane {

inline constexpr std::uint64_t MaxInputBytes = 128ull * 1024 * 1024;
inline constexpr std::uint64_t InputReadBudget = 256ull * 1024 * 1024;
inline constexpr std::uint64_t MaxGlbBytes = 64ull * 1024 * 1024;
inline constexpr unsigned MaxOpenInputStreams = 65;
inline constexpr std::size_t TransferBlock = 1024 * 1024;

// The whole FBX, copied once from the passed descriptor. Assimp reads it
// through fileSystem, which serves this one name, read-only, and nothing else.
// Lives at a fixed address while Assimp may call into it.
struct InputSnapshot
{
    explicit InputSnapshot(std::string name);
    InputSnapshot(const InputSnapshot &) = delete;
    InputSnapshot &operator=(const InputSnapshot &) = delete;

    std::string name;
    aiFileIO fileSystem{};
    std::vector<char> bytes;
    std::uint64_t bytesServed = 0;
    unsigned openStreams = 0;
    std::string error;
};

// Collects the one export stream Assimp may open, in memory, up to 64 MiB.
struct OutputSink
{
    explicit OutputSink(std::string name);
    OutputSink(const OutputSink &) = delete;
    OutputSink &operator=(const OutputSink &) = delete;

    std::string name;
    aiFileIO fileSystem{};
    std::vector<char> bytes;
    bool opened = false;
    bool closed = false;
    std::string error;
};

// Fills snapshot.bytes from the descriptor: a regular file of 1 byte to
// 128 MiB, read from offset 0 in 1 MiB blocks, refused when its size changed
// meanwhile. On failure the bytes are empty and snapshot.error says why.
void readInputSnapshot(InputSnapshot &snapshot, std::uint64_t handle);

// Writes the GLB through the descriptor, which must name an empty regular
// file, then sets the end of file and flushes.
bool writeInheritedOutput(std::uint64_t handle, const std::vector<char> &bytes, std::string &message);

// The callbacks, exposed for tests; Assimp reaches them through fileSystem.
namespace io {
aiFile *openInputStream(aiFileIO *fileSystem, const char *name, const char *mode);
void closeInputStream(aiFileIO *fileSystem, aiFile *file);
size_t readInputStream(aiFile *file, char *buffer, size_t size, size_t count);
aiReturn seekInputStream(aiFile *file, size_t offset, aiOrigin origin);
aiFile *openOutputStream(aiFileIO *fileSystem, const char *name, const char *mode);
void closeOutputStream(aiFileIO *fileSystem, aiFile *file);
size_t writeOutputStream(aiFile *file, const char *buffer, size_t size, size_t count);
size_t readOutputStream(aiFile *file, char *buffer, size_t size, size_t count);
aiReturn seekOutputStream(aiFile *file, size_t offset, aiOrigin origin);
void flushOutputStream(aiFile *file);
size_t tellStream(aiFile *file);
size_t streamSize(aiFile *file);
} // namespace io

} // namespace driftane
