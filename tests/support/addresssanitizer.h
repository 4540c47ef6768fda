#pragma once

// Defined when the program is built with AddressSanitizer, whose allocator
// takes the place of glibc's: it keeps freed blocks in a quarantine and maps
// memory its own way, so what a test checks of glibc's allocator does not
// hold there.
#if defined(__SANITIZE_ADDRESS__)
#define TARSENN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARSENN_ADDRESS_SANITIZER 1
#endif
#endif
