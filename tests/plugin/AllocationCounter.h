#pragma once

namespace allocation_counting
{
// False in sanitizer builds: their runtime owns malloc, so the counter stays out and neither
// counts nor fails allocations there.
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

// Makes the calling thread's n-th allocation, counted from the construction of an object of
// this class, fail (once), as an exhausted heap would: operator new throws std::bad_alloc,
// malloc and its siblings return null (the framework's sample buffers then throw). Through
// malloc only blocks of 4 kB or more are counted and fail: the framework's small containers
// do not check theirs.
class ScopedAllocationFailure
{
public:
    explicit ScopedAllocationFailure (long failingAllocation);
    ~ScopedAllocationFailure();

    ScopedAllocationFailure (const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator= (const ScopedAllocationFailure&) = delete;

    bool hasFailed() const noexcept;
};
}
