// The global operator new of the test program, failing from the size the test sets.
#include "allocation_limit.h"

#include <cstdint>
#include <cstdlib>
#include <new>

std::atomic<size_t> inputtest::g_failAllocationsFrom{SIZE_MAX};

void *operator new(size_t size)
{
    if (size >= inputtest::g_failAllocationsFrom)
        throw std::bad_alloc();
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, size_t) noexcept
{
    std::free(block);
}
