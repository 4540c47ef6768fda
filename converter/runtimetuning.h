#pragma once

namespace driftane {

// Heap settings for the one conversion a converter process runs: large
// blocks come from the heap rather than mappings of their own, and freed
// memory stays with the process. The library builds and drops many large
// arrays while it imports and post-processes a model; returned to the system
// and taken again, each of their pages is faulted and zeroed anew, and the
// cost of a page fault differs many times between machines (most of all in
// virtual machines). Call once, before the library is loaded.
void tuneAllocator();

} // namespace driftane

// The converter defines pow for the library it loads (the program exports
// it; see runtimetuning.cpp): pow(x, 0.5) of a number that is not negative
// is its square root, for everything else the C library's pow answers.
extern "C" double pow(double x, double y) noexcept;
