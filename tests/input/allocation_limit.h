// Allocations through operator new that fail from a given size on, for the tests of what a
// program does when memory runs out; the test program replaces the global operator new.
#pragma once

#include <atomic>
#include <cstddef>

namespace inputtest {

// operator new throws std::bad_alloc for blocks of this many bytes or more, on every thread.
extern std::atomic<size_t> g_failAllocationsFrom;

// Lets allocations of size bytes or more fail while it lives.
class FailAllocationsFrom {
public:
    explicit FailAllocationsFrom(size_t size) { g_failAllocationsFrom = size; }
    FailAllocationsFrom(const FailAllocationsFrom &) = delete;
    FailAllocationsFrom &operator=(const FailAllocationsFrom &) = delete;
    ~FailAllocationsFrom() { g_failAllocationsFrom = SIZE_MAX; }
};

}  // namespace inputtest
