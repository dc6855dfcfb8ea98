// A small timing harness for benchmarks that run where Google Benchmark is not built (Wine).
#pragma once

#include <chrono>
#include <cstdio>

namespace bench {

// Nanoseconds per call of body, over enough calls to last about half a second.
template <typename Body>
double NanosecondsPerCall(Body body)
{
    using Clock = std::chrono::steady_clock;
    long calls = 1;
    for (;;) {
        Clock::time_point start = Clock::now();
        for (long i = 0; i < calls; ++i)
            body();
        double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (elapsed > 5e8 || calls > (1L << 30))
            return elapsed / double(calls);
        calls *= 4;
    }
}

inline void Report(const char *name, double ns, const char *extra = "")
{
    printf("%-40s %12.1f ns/call %s\n", name, ns, extra);
}

}  // namespace bench
