#include "runtimetuning.h"

#include <dlfcn.h>
#include <malloc.h>

namespace driftane {

void tuneAllocator()
{
    // The largest threshold glibc takes; setting one also stops it from
    // moving the threshold and trimming on its own.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // The heap grows in steps of this much beyond what is asked: fewer
    // calls, and no page is touched before it is used.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

} // namespace driftane

namespace {

using PowFunction = double (*)(double, double);

PowFunction libraryPow()
{
    static const PowFunction next = reinterpret_cast<PowFunction>(::dlsym(RTLD_NEXT, "pow"));
    return next;
}

} // namespace

// The library's degenerate-triangle check measures each triangle's sides
// and area with pow(x, 0.5), twelve calls per triangle, and the C library's
// general pow costs as much as the rest of that check together; how much
// depends on the processor's features. For x that is +0, positive, +inf or
// NaN the square root is the same number (both are correctly rounded); -0,
// negative numbers and every other exponent go to the C library, with its
// errno and exceptions.
extern "C" double pow(double x, double y) noexcept
{
    if (y == 0.5 && !__builtin_signbit(x))
        return __builtin_sqrt(x);
    return libraryPow()(x, y);
}
