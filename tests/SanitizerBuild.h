#pragma once

#include <cstddef>

// Whether this test program is built with AddressSanitizer (tools/test.sh
// --sanitize). The sanitizer owns the heap there: freed blocks wait in its
// quarantine before they are reused, so the resident size of the process says
// little about what a test left allocated; heapBytesInUse() does.
#if defined(__SANITIZE_ADDRESS__)
 #define SUITE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define SUITE_ADDRESS_SANITIZER 1
 #endif
#endif

#if SUITE_ADDRESS_SANITIZER
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// The bytes the program's heap blocks hold now (blocks freed are not counted).
inline double heapBytesInUse() { return (double) __sanitizer_get_current_allocated_bytes(); }
#endif
