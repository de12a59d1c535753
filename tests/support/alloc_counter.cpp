/*
 * Counts the heap allocations and frees made by each thread while counting is on, by replacing the
 * global operator new and delete and, when KESTRUN_COUNT_MALLOC is set, the C allocation functions
 * as well. Every replacement counts through the thread-local counters and then forwards to the
 * underlying allocator (glibc's __libc_ functions or the standard library's), so one request is
 * counted once. start() zeroes the counters and turns counting on; stop() turns it off and returns
 * the allocations. The frees stay readable through frees() until the next start(). heapInUse()
 * reads the allocator's own statistics and does not use the counters.
 */
#include "alloc_counter.h"
#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <new>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' allocator statistics (GCC ships no header declaring them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#if KESTRUN_COUNT_MALLOC
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#error "a sanitizer owns malloc: build without KESTRUN_COUNT_MALLOC"
#endif
// glibc's own allocator under its second names: the replacements below count and forward here
// (glibc documents this way of replacing malloc).
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}
// operator new forwards here rather than to the replaced malloc, so one new is counted once, not
// twice.
#define RAW_MALLOC __libc_malloc
#define RAW_FREE __libc_free
#else
#define RAW_MALLOC std::malloc
#define RAW_FREE std::free
#endif

namespace
{
// Plain thread-locals of the executable: static TLS, which touching never allocates.
thread_local bool counting = false;
// Each thread has its own counters, so allocations made on other threads never show in this
// thread's counts.
thread_local std::size_t allocations = 0;
thread_local std::size_t freed = 0;

void countAllocation()
{
    // Allocations made before start() or after stop() are not counted.
    if (counting)
        ++allocations;
}

void release(void* p)
{
    // Deleting or freeing null is not counted, so frees() gives the releases of real blocks only.
    if (p != nullptr && counting)
        ++freed;
    RAW_FREE(p);
}

void* rawAligned(std::size_t size, std::size_t alignment)
{
    // posix_memalign needs an alignment that is a multiple of sizeof(void*); on a 64-bit build a
    // requested 4 becomes 8.
    alignment = alignment < sizeof(void*) ? sizeof(void*) : alignment;
#if KESTRUN_COUNT_MALLOC
    return __libc_memalign(alignment, size);
#else
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
#endif
}

void* allocate(std::size_t size)
{
    countAllocation();
    // Zero bytes become one, so new returns a distinct non-null block instead of throwing when
    // malloc(0) gives null.
    if (void* p = RAW_MALLOC(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    countAllocation();
    if (void* p = rawAligned(size == 0 ? 1 : size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace alloc_counter
{
void start()
{
    allocations = 0;
    freed = 0;
    counting = true;
}

std::size_t stop()
{
    // The counters are left as they are, so frees() still reads this window's count after stop().
    counting = false;
    return allocations;
}

std::size_t frees()
{
    return freed;
}

std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's own allocator serves every allocation; glibc's arenas stay empty.
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks is the number of bytes held in use in glibc's arenas.
    return mallinfo2().uordblks;
#endif
}
} // namespace alloc_counter

#if KESTRUN_COUNT_MALLOC
extern "C"
{
    void* malloc(std::size_t size)
    {
        countAllocation();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        countAllocation();
        // A realloc of a live block counts as one allocation and one free; realloc(nullptr, n)
        // counts as the allocation only.
        if (p != nullptr && counting)
            ++freed;
        return __libc_realloc(p, size);
    }
    void free(void* p)
    {
        release(p);
    }
    void* memalign(std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        void* p = __libc_memalign(alignment, size);
        // As POSIX requires, a failure returns the error code and leaves *out unchanged.
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc(std::size_t size)
    {
        countAllocation();
        return __libc_memalign(4096, size);
    }
}
#endif

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        // The bad_alloc from allocate becomes the null result that the nothrow forms promise.
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, (std::size_t)a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, (std::size_t)a);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
// Aligned blocks come from posix_memalign or __libc_memalign, which plain free can release, so
// every delete shares release().
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
