// What a call leaves on the stack of the thread below the caller: zeroed, then searched.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace inputtest {

// The stack below the caller, zeroed by ScrubStack and searched by OnStackBelow; both are
// called through pointers the compiler cannot see through, so that neither is inlined and each
// has a frame of its own at the caller's depth.
inline const size_t kScrubbedStack = 256 * 1024;
inline uintptr_t g_scrubbed = 0;  // the lowest address ScrubStack zeroed

inline void ScrubStack()
{
    char below[kScrubbedStack];
    SecureZeroMemory(below, sizeof below);
    g_scrubbed = reinterpret_cast<uintptr_t>(below);
}

// Leaves a copy of text deep in a frame below the caller, as a function that does not wipe it
// does, where the search's own frame does not reach.
inline char LeaveOnStack(const char *text)
{
    volatile char frame[4096] = {};
    for (size_t i = 0; text[i] && i + 1 < sizeof frame; ++i)
        frame[i] = text[i];
    return frame[0];
}

// Whether text lies in the committed part of the stack that ScrubStack zeroed last.
inline bool OnStackBelow(const char *text)
{
    const char *end = text + strlen(text), *bottom = reinterpret_cast<const char *>(g_scrubbed);
    const char *top = bottom + kScrubbedStack;
    for (const char *at = bottom; at < top;) {
        MEMORY_BASIC_INFORMATION region;
        if (!VirtualQuery(at, &region, sizeof region))
            return false;
        const char *last = std::min(top, static_cast<const char *>(region.BaseAddress) + region.RegionSize);
        if (region.State == MEM_COMMIT && !(region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) &&
            std::search(at, last, text, end) != last)
            return true;
        at = last;
    }
    return false;
}

inline void (*volatile g_scrubStack)() = ScrubStack;
inline char (*volatile g_leaveOnStack)(const char *) = LeaveOnStack;
inline bool (*volatile g_onStackBelow)(const char *) = OnStackBelow;

}  // namespace inputtest
