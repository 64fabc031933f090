#pragma once

namespace allocation_counting
{
// False in sanitizer builds: their runtime owns malloc, so the counter stays out and counts
// nothing there.
bool canCountAllocations() noexcept;

constexpr const char* notCountingMessage = "a sanitizer owns the allocation functions, so this build counts no allocations";

// Counts the heap allocations (operator new in all its forms, malloc, calloc and realloc)
// that the calling thread makes while an object of this class lives on it.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    long getCount() const noexcept;
};
}
