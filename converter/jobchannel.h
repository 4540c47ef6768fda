#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A standby converter: started and checked ahead, it waits on a channel (a
// socket pair with the launcher) for exactly one job and exits after it.
// The job is one message: JobMagic followed by the job layer of the
// system-call filter (classic BPF instructions), with exactly two
// descriptors attached: the model to read and the GLB to write.

namespace driftane {

inline constexpr char JobMagic[8] = { 'D', 'R', 'F', 'T', 'J', 'O', 'B', '1' };
inline constexpr std::size_t JobDescriptors = 2;
inline constexpr std::size_t MaxJobFilterBytes = 8 * 4096; // 4096 instructions
// The byte a standby writes on its channel once it is ready for its job.
inline constexpr char ReadyByte = 'R';

struct ReceivedJob
{
    int input = -1;
    int output = -1;
    std::vector<char> filter; // the job layer
};

// Waits for the one message on channel and takes it apart. Exactly
// JobDescriptors descriptors, each a regular file, received close-on-exec,
// and a well-formed filter; anything else is refused and every descriptor
// that came with it is closed again. False with message on refusal; the
// channel is closed in every case, so no second job can follow.
bool receiveJob(int channel, ReceivedJob &job, std::string &message);

// Adds the job layer on top of the filter the process runs under (a further
// layer can only refuse more).
bool installJobFilter(const std::vector<char> &program, std::string &message);

// What the job layer must refuse, tried after it is in place: a further
// receive on the channel's number, and the model's bytes mapped as code.
// False with message where either is allowed.
bool proveJobLayer(int channel, int input, std::string &message);

} // namespace driftane
