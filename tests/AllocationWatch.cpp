#include "AllocationWatch.h"
#include "SanitizerBuild.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// Under AddressSanitizer the sanitizer owns malloc and its relatives: a
// replacement here would hand it blocks it never made, and the program would
// stop at start-up. There the watch counts through the sanitizer's own
// allocation hook instead, which sees the same allocations (every malloc,
// calloc, realloc, aligned and operator new allocation in the process, the
// framework's and the system libraries' included).

namespace
{
std::atomic<bool> armed { false };
pthread_t watchedThread {};
std::atomic<int> allocations { 0 };

void noteAllocation() noexcept
{
    if (armed.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), watchedThread))
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace allocationwatch
{
AllocationWatch::AllocationWatch()
{
    allocations = 0;
    watchedThread = pthread_self();
    armed = true;
}

AllocationWatch::~AllocationWatch()   { armed = false; }

int AllocationWatch::count() const    { return allocations.load(); }
} // namespace allocationwatch

#if SUITE_ADDRESS_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onSanitizerAllocation (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

// Installed before main(), so the watch counts from the first test on.
const bool hookInstalled = __sanitizer_install_malloc_and_free_hooks (&onSanitizerAllocation, &onSanitizerFree) != 0;
} // namespace

#else

// Every allocation in the process goes through these replacements (operator
// new included: the standard library's calls malloc), and the ones made on the
// armed thread are counted.

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, size_t size)
{
    noteAllocation();
    return __libc_realloc (block, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, size_t alignment, size_t size)
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    noteAllocation();
    void* block = __libc_memalign (alignment, size);
    if (block == nullptr && size != 0)
        return ENOMEM;
    *result = block;
    return 0;
}

#endif
