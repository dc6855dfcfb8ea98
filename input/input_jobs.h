// The job queue's reports: what a job sends, and how it is handed to the queue.
#pragma once

#include "input.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A run of reports with a pause after each: typed text, a hot key, a mouse test.
struct JobStep {
    enum Kind : uint8_t { kKeyboard, kMouse, kMouseAbsolute };
    Kind kind;
    // Keyboard: the report. Mouse: as tev_mouse_hid takes it. Absolute: buttons, x and y
    // little-endian, wheel.
    uint8_t report[kReportSize];
    uint32_t pauseMs;
    uint32_t typed;      // characters typed once this report has gone
    std::string status;  // shown in the status bar after the pause, when not empty
};
struct InputJob {
    std::vector<JobStep> steps;
    // When set, fills steps on the thread that runs the job, before its first report, so that a
    // long text's reports are not built on the window's thread. May throw std::bad_alloc: the
    // job then ends without a report.
    std::function<void(InputJob &)> build;
    // Sent at once, without pauses, when the job is cancelled after its first report: what
    // leaves nothing held (typing) or the pointer where the job would have left it.
    std::vector<JobStep> onCancel;
    // A typing job: the characters it types and those it leaves out, which the target layout
    // cannot type. Other jobs: 0 and 0.
    uint32_t characters = 0;
    uint32_t skipped = 0;
    bool typing = false;
};

// Runs the job now or queues it for the worker (see StartInputWorker).
void RunInputJob(tev_session *handle, InputJob &&job);
