// Replaces the global allocation functions of the test program, so that a test can count
// the allocations of the audio path, or make one of them fail. Besides operator new, malloc
// and its siblings are replaced as well: the framework's buffers allocate with malloc directly.
// A sanitizer's runtime replaces them itself, so its builds leave them alone.

#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define ZAZIROVIR_SANITIZER_OWNS_MALLOC 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ZAZIROVIR_SANITIZER_OWNS_MALLOC 1
#endif

#ifndef ZAZIROVIR_SANITIZER_OWNS_MALLOC
 #define ZAZIROVIR_SANITIZER_OWNS_MALLOC 0
#endif

extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* pointer, std::size_t size);
}

namespace
{
thread_local bool counting = false;
thread_local long count = 0;

thread_local long allocationsUntilFailure = 0; // 0: no failure armed
thread_local bool failed = false;

inline void noteAllocation() noexcept
{
    if (counting)
        ++count;
}

#if ! ZAZIROVIR_SANITIZER_OWNS_MALLOC
// True for the armed allocation: it fails.
bool armedFailureIsDue() noexcept
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0)
    {
        failed = true;
        return true;
    }

    return false;
}

// Only large blocks fail through malloc: the framework's sample buffers check for null and
// throw, but its small containers (arrays, string lists) write through a null block.
constexpr std::size_t smallestFailingMalloc = 4096;

bool mallocFailureIsDue (std::size_t size) noexcept
{
    return size >= smallestFailingMalloc && armedFailureIsDue();
}

void failIfArmed()
{
    if (armedFailureIsDue())
        throw std::bad_alloc();
}

void* allocate (std::size_t size)
{
    noteAllocation();
    failIfArmed();

    if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    failIfArmed();
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* pointer = std::aligned_alloc (align, rounded))
        return pointer;

    throw std::bad_alloc();
}
#endif
}

namespace allocation_counting
{
bool canCountAllocations() noexcept
{
    return ! ZAZIROVIR_SANITIZER_OWNS_MALLOC;
}

ScopedAllocationCount::ScopedAllocationCount()
{
    count = 0;
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    counting = false;
}

long ScopedAllocationCount::getCount() const noexcept
{
    return count;
}

ScopedAllocationFailure::ScopedAllocationFailure (long failingAllocation)
{
    failed = false;
    allocationsUntilFailure = failingAllocation;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    allocationsUntilFailure = 0;
}

bool ScopedAllocationFailure::hasFailed() const noexcept
{
    return failed;
}
}

#if ! ZAZIROVIR_SANITIZER_OWNS_MALLOC

extern "C"
{
// A failed one returns null and leaves a reallocated block as it was, as an exhausted heap does.
void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return mallocFailureIsDue (size) ? nullptr : __libc_malloc (size);
}

void* calloc (std::size_t count_, std::size_t size) noexcept
{
    noteAllocation();
    return mallocFailureIsDue (count_ * size) ? nullptr : __libc_calloc (count_, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    noteAllocation();
    return mallocFailureIsDue (size) ? nullptr : __libc_realloc (pointer, size);
}
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { std::free (pointer); }

#endif
