#pragma once

namespace allocation_counting
{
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
