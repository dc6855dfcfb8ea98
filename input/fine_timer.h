// The clock the input worker paces reports by, asked for its finest ticks while a job runs.
#pragma once

// While one lives, the platform's timers tick every millisecond where it has coarser ticks.
class FineTimer {
public:
    FineTimer();
    FineTimer(const FineTimer &) = delete;
    FineTimer &operator=(const FineTimer &) = delete;
    ~FineTimer();
};
