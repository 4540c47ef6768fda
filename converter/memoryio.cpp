/*
 * Keeps the model and the finished GLB in memory and gives Assimp C-style file callbacks that work
 * on those buffers instead of on disk. readInputSnapshot fills the input buffer before an import,
 * the input callbacks serve it, the output callbacks gather the export, and writeInheritedOutput
 * copies a finished buffer to its descriptor. Each open stream has its own position, while the
 * buffer and the error text belong to the snapshot or sink behind it. Where a callback refuses a
 * request because of a limit, the reason stays in the owner's error text.
 */
#include "memoryio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace driftane {

namespace {

// One open stream: its owner (a snapshot or a sink), the owner's bytes and
// the stream's own position.
struct StreamCursor
{
    // Untyped because both kinds of owner share this struct; the input callbacks cast it back to
    // InputSnapshot and the output ones to OutputSink, so a stream must stay with the callbacks
    // its opener gave it.
    void *owner = nullptr;
    std::vector<char> *bytes = nullptr;
    std::uint64_t position = 0;
};

StreamCursor *cursorOf(aiFile *file)
{
    return file != nullptr ? reinterpret_cast<StreamCursor *>(file->UserData) : nullptr;
}

bool multiplyOverflows(size_t a, size_t b, size_t &product)
{
    return __builtin_mul_overflow(a, b, &product);
}

// Stands in for writing on input streams: a result of 0 tells the caller that no element was
// written.
size_t writeNothing(aiFile *, const char *, size_t, size_t)
{
    return 0;
}

void flushNothing(aiFile *) {}

aiFile *newStream(void *owner, std::vector<char> *bytes)
{
    // Both allocations report failure as null rather than throwing, so no exception crosses the
    // library's callback; a cursor whose aiFile cannot be made is deleted again.
    auto *cursor = new (std::nothrow) StreamCursor{ owner, bytes, 0 };
    if (cursor == nullptr)
        return nullptr;
    auto *file = new (std::nothrow) aiFile{};
    if (file == nullptr) {
        delete cursor;
        return nullptr;
    }
    file->UserData = reinterpret_cast<aiUserData>(cursor);
    return file;
}

void freeStream(aiFile *file)
{
    delete cursorOf(file);
    delete file;
}

bool validDescriptor(std::uint64_t handle, int &fd)
{
    // Checked before narrowing: 4294967299 would otherwise turn into descriptor 3.
    if (handle > std::uint64_t(INT_MAX))
        return false;
    fd = int(handle);
    return true;
}

} // namespace

InputSnapshot::InputSnapshot(std::string inputName)
    : name(std::move(inputName))
{
    fileSystem.OpenProc = io::openInputStream;
    fileSystem.CloseProc = io::closeInputStream;
    fileSystem.UserData = reinterpret_cast<aiUserData>(this);
}

OutputSink::OutputSink(std::string outputName)
    : name(std::move(outputName))
{
    fileSystem.OpenProc = io::openOutputStream;
    fileSystem.CloseProc = io::closeOutputStream;
    fileSystem.UserData = reinterpret_cast<aiUserData>(this);
}

void readInputSnapshot(InputSnapshot &snapshot, std::uint64_t handle)
{
    snapshot.bytes.clear();
    int fd = -1;
    struct stat before{};
    if (!validDescriptor(handle, fd) || ::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 1
        || std::uint64_t(before.st_size) > MaxInputBytes) {
        snapshot.error = "Inherited FBX input must be a regular file between 1 byte and 128 MiB";
        return;
    }
    // An inherited descriptor shares its offset with the process it came from, so it may not stand
    // at 0.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        snapshot.error = "Unable to position the inherited FBX input handle";
        return;
    }
    try {
        snapshot.bytes.resize(std::size_t(before.st_size));
    } catch (const std::bad_alloc &) {
        snapshot.bytes.clear();
        snapshot.error = "Unable to read the complete inherited FBX input";
        return;
    }
    std::size_t filled = 0;
    while (filled < snapshot.bytes.size()) {
        const std::size_t want = std::min(TransferBlock, snapshot.bytes.size() - filled);
        const ssize_t n = ::read(fd, snapshot.bytes.data() + filled, want);
        if (n < 0 && errno == EINTR)
            continue;
        // An end of file here means the file has become shorter than fstat said, so the partial
        // copy is dropped.
        if (n <= 0) {
            snapshot.bytes.clear();
            snapshot.error = "Unable to read the complete inherited FBX input";
            return;
        }
        filled += std::size_t(n);
    }
    // The loop stops at the first size, so a file that grew meanwhile would go unseen without this
    // second look.
    struct stat after{};
    if (::fstat(fd, &after) != 0 || after.st_size != before.st_size) {
        snapshot.bytes.clear();
        snapshot.error = "Inherited FBX input changed while its immutable snapshot was read";
    }
}

bool writeInheritedOutput(std::uint64_t handle, const std::vector<char> &bytes, std::string &message)
{
    if (bytes.empty() || bytes.size() > MaxGlbBytes) {
        message = "Converted GLB is empty or exceeds the 64 MiB output limit";
        return false;
    }
    int fd = -1;
    struct stat st{};
    // An empty file is required, so nothing already stored can be overwritten or remain behind the
    // GLB.
    if (!validDescriptor(handle, fd) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        message = "Inherited GLB output must be a new empty regular file handle";
        return false;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        message = "Unable to position the inherited GLB output handle";
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t want = std::min(TransferBlock, bytes.size() - written);
        const ssize_t n = ::write(fd, bytes.data() + written, want);
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike in the read loop, a short write counts as failure here, so written moves on by
        // whole requests.
        if (n != ssize_t(want)) {
            message = "Unable to write the complete inherited GLB output";
            return false;
        }
        written += want;
    }
    // No flush to disk here: the written bytes are visible to the launcher at
    // once, and it flushes the file itself once the converter has ended.
    if (::ftruncate(fd, off_t(written)) != 0) {
        message = "Unable to finalize the inherited GLB output";
        return false;
    }
    return true;
}

namespace io {

aiFile *openInputStream(aiFileIO *fileSystem, const char *name, const char *mode)
{
    auto *snapshot = fileSystem != nullptr ? reinterpret_cast<InputSnapshot *>(fileSystem->UserData) : nullptr;
    if (snapshot == nullptr)
        return nullptr;
    // An error left by an earlier call also refuses the open, and it is kept rather than replaced,
    // so the earlier cause stays readable.
    if (name == nullptr || mode == nullptr || snapshot->bytes.empty() || !snapshot->error.empty() || mode[0] != 'r'
        || std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr
        || snapshot->openStreams >= MaxOpenInputStreams) {
        if (snapshot->error.empty())
            snapshot->error = "Assimp requested a forbidden memory-input mode or too many files";
        return nullptr;
    }
    // Exact bytes: any other file the model refers to is refused, so one
    // refused request ends the import.
    if (snapshot->name != name) {
        snapshot->error = "FBX external resource requests are forbidden in inherited-handle mode";
        return nullptr;
    }
    aiFile *file = newStream(snapshot, &snapshot->bytes);
    if (file == nullptr) {
        snapshot->error = "Insufficient memory for an FBX memory cursor";
        return nullptr;
    }
    file->ReadProc = readInputStream;
    file->WriteProc = writeNothing;
    file->TellProc = tellStream;
    file->FileSizeProc = streamSize;
    file->SeekProc = seekInputStream;
    file->FlushProc = flushNothing;
    ++snapshot->openStreams;
    return file;
}

void closeInputStream(aiFileIO *fileSystem, aiFile *file)
{
    if (file == nullptr)
        return;
    auto *snapshot = fileSystem != nullptr ? reinterpret_cast<InputSnapshot *>(fileSystem->UserData) : nullptr;
    if (snapshot != nullptr && snapshot->openStreams > 0)
        --snapshot->openStreams;
    freeStream(file);
}

// Works like fread: it hands out whole elements and returns their number. With 10 bytes left, size
// 4 and count 5, it copies 8 bytes, returns 2 and leaves the last 2 bytes unread. Bytes served add
// up over all streams of the snapshot, so reading the same part again costs budget again.
size_t readInputStream(aiFile *file, char *buffer, size_t size, size_t count)
{
    StreamCursor *cursor = cursorOf(file);
    size_t requested = 0;
    if (cursor == nullptr || cursor->owner == nullptr || buffer == nullptr || size == 0
        || multiplyOverflows(size, count, requested))
        return 0;
    auto *snapshot = static_cast<InputSnapshot *>(cursor->owner);
    // Capped at the budget so that the subtraction below cannot wrap.
    const std::uint64_t served = std::min(snapshot->bytesServed, InputReadBudget);
    // Tested against the size asked for, not the bytes that remain.
    if (requested > InputReadBudget - served) {
        snapshot->error = "FBX parsing exceeded the 256 MiB read budget";
        return 0;
    }
    const std::uint64_t total = snapshot->bytes.size();
    const std::uint64_t remaining = cursor->position < total ? total - cursor->position : 0;
    const std::uint64_t elements = std::min<std::uint64_t>(count, remaining / size);
    const std::uint64_t copied = elements * size;
    if (copied > 0)
        std::memcpy(buffer, snapshot->bytes.data() + cursor->position, std::size_t(copied));
    cursor->position += copied;
    snapshot->bytesServed += copied;
    return size_t(elements);
}

// Moves within the snapshot, up to and including its end; a refused seek leaves the position as it
// was. For aiOrigin_END the offset counts backwards from the end: with 100 bytes, an offset of 10
// gives 90.
aiReturn seekInputStream(aiFile *file, size_t offset, aiOrigin origin)
{
    StreamCursor *cursor = cursorOf(file);
    if (cursor == nullptr || cursor->owner == nullptr)
        return aiReturn_FAILURE;
    const std::uint64_t size = cursor->bytes->size();
    std::uint64_t target = 0;
    switch (origin) {
    case aiOrigin_SET:
        target = offset;
        break;
    case aiOrigin_CUR:
        // Compared by subtraction because position + offset could wrap; the first test keeps size
        // - position from going below 0.
        if (cursor->position > size || offset > size - cursor->position)
            return aiReturn_FAILURE;
        target = cursor->position + offset;
        break;
    case aiOrigin_END:
        if (offset > size)
            return aiReturn_FAILURE;
        target = size - offset;
        break;
    default:
        return aiReturn_FAILURE;
    }
    if (target > size)
        return aiReturn_FAILURE;
    cursor->position = target;
    return aiReturn_SUCCESS;
}

aiFile *openOutputStream(aiFileIO *fileSystem, const char *name, const char *mode)
{
    auto *sink = fileSystem != nullptr ? reinterpret_cast<OutputSink *>(fileSystem->UserData) : nullptr;
    if (sink == nullptr)
        return nullptr;
    // One stream per run, under the one expected name: no sidecar files.
    if (name == nullptr || mode == nullptr || sink->opened || sink->name != name
        || (std::strchr(mode, 'w') == nullptr && std::strchr(mode, 'a') == nullptr)) {
        sink->error = "Assimp attempted to create an unexpected export sidecar";
        return nullptr;
    }
    aiFile *file = newStream(sink, &sink->bytes);
    if (file == nullptr) {
        sink->error = "Insufficient memory for the GLB export stream";
        return nullptr;
    }
    file->ReadProc = readOutputStream;
    file->WriteProc = writeOutputStream;
    file->TellProc = tellStream;
    file->FileSizeProc = streamSize;
    file->SeekProc = seekOutputStream;
    file->FlushProc = flushOutputStream;
    // closeOutputStream leaves this set, so a second open fails even after the first stream has
    // been closed.
    sink->opened = true;
    return file;
}

void closeOutputStream(aiFileIO *fileSystem, aiFile *file)
{
    if (file == nullptr)
        return;
    auto *sink = fileSystem != nullptr ? reinterpret_cast<OutputSink *>(fileSystem->UserData) : nullptr;
    if (sink != nullptr)
        sink->closed = true;
    freeStream(file);
}

// Writes at the cursor and grows the buffer as needed. It takes the whole request or none of it: a
// refused write returns 0 and leaves the position and the bytes as they were.
size_t writeOutputStream(aiFile *file, const char *buffer, size_t size, size_t count)
{
    StreamCursor *cursor = cursorOf(file);
    if (cursor == nullptr || cursor->owner == nullptr)
        return 0;
    auto *sink = static_cast<OutputSink *>(cursor->owner);
    size_t length = 0;
    if (buffer == nullptr || size == 0 || multiplyOverflows(size, count, length)) {
        sink->error = "Assimp attempted an invalid or overflowing GLB export write";
        return 0;
    }
    // The first test guards the subtraction in the second. At 10 bytes below 64 MiB a write of 10
    // bytes still fits, one of 11 is refused.
    if (cursor->position > MaxGlbBytes || length > MaxGlbBytes - cursor->position) {
        sink->error = "Assimp GLB export exceeded the 64 MiB limit";
        return 0;
    }
    const std::uint64_t end = cursor->position + length;
    // A write inside the existing bytes replaces them in place and leaves the size alone. A gap
    // left by a seek past the end becomes zeros.
    if (sink->bytes.size() < end) {
        try {
            sink->bytes.resize(std::size_t(end), '\0');
        } catch (const std::bad_alloc &) {
            sink->error = "Insufficient memory for the GLB export stream";
            return 0;
        }
    }
    if (length > 0)
        std::memcpy(sink->bytes.data() + cursor->position, buffer, length);
    cursor->position = end;
    return count;
}

// Copies up to the last byte, unlike readInputStream: with 10 bytes left, size 4 and count 5, all
// 10 are copied and the position moves by 10, yet the result is 2 whole elements.
size_t readOutputStream(aiFile *file, char *buffer, size_t size, size_t count)
{
    StreamCursor *cursor = cursorOf(file);
    size_t requested = 0;
    if (cursor == nullptr || cursor->owner == nullptr || buffer == nullptr || size == 0
        || multiplyOverflows(size, count, requested))
        return 0;
    const std::uint64_t total = cursor->bytes->size();
    const std::uint64_t remaining = cursor->position < total ? total - cursor->position : 0;
    const std::uint64_t copied = std::min<std::uint64_t>(requested, remaining);
    if (copied > 0)
        std::memcpy(buffer, cursor->bytes->data() + cursor->position, std::size_t(copied));
    cursor->position += copied;
    return size_t(copied / size);
}

// A seek may pass the bytes written so far, up to 64 MiB, as a later write fills the gap.
// aiOrigin_END counts back from the present end of the buffer, so it cannot go past it.
aiReturn seekOutputStream(aiFile *file, size_t offset, aiOrigin origin)
{
    StreamCursor *cursor = cursorOf(file);
    if (cursor == nullptr || cursor->owner == nullptr)
        return aiReturn_FAILURE;
    auto *sink = static_cast<OutputSink *>(cursor->owner);
    const char *outOfRange = "Assimp requested an out-of-range GLB seek";
    std::uint64_t target = 0;
    switch (origin) {
    case aiOrigin_SET:
        target = offset;
        break;
    case aiOrigin_CUR: {
        const std::uint64_t position = std::min(cursor->position, MaxGlbBytes);
        if (offset > MaxGlbBytes - position) {
            sink->error = outOfRange;
            return aiReturn_FAILURE;
        }
        target = position + offset;
        break;
    }
    case aiOrigin_END:
        if (offset > sink->bytes.size()) {
            sink->error = outOfRange;
            return aiReturn_FAILURE;
        }
        target = sink->bytes.size() - offset;
        break;
    default:
        sink->error = "Assimp requested an invalid GLB seek origin";
        return aiReturn_FAILURE;
    }
    if (target > MaxGlbBytes) {
        sink->error = outOfRange;
        return aiReturn_FAILURE;
    }
    cursor->position = target;
    return aiReturn_SUCCESS;
}

// Writes land in the buffer at once, so a flush has only a check to make. A position past the
// bytes means a seek beyond the end with no write after it, so the buffer is shorter than the
// position suggests.
void flushOutputStream(aiFile *file)
{
    StreamCursor *cursor = cursorOf(file);
    if (cursor == nullptr || cursor->owner == nullptr)
        return;
    auto *sink = static_cast<OutputSink *>(cursor->owner);
    if (cursor->position > sink->bytes.size())
        sink->error = "Assimp GLB export stream could not be flushed consistently";
}

size_t tellStream(aiFile *file)
{
    StreamCursor *cursor = cursorOf(file);
    return cursor != nullptr ? size_t(cursor->position) : 0;
}

size_t streamSize(aiFile *file)
{
    StreamCursor *cursor = cursorOf(file);
    return cursor != nullptr && cursor->owner != nullptr ? cursor->bytes->size() : 0;
}

} // namespace io

} // namespace driftane
