// Jobs of reports: run at once on the caller's thread, or queued for a worker thread that paces them.
#include "fine_timer.h"
#include "input.h"
#include "input_jobs.h"
#include "input_modes.h"
#include "target_layout.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// How far the reports may fall behind their times before the times are put back: a wait that
// ended late, or a thread that did not run, is made up on the next pauses rather than added to
// the typing's length.
const Milliseconds kCatchUp(10);
// The last stretch of a pause is waited out by yielding: a timed wait may end a tick late.
const Milliseconds kTimerTick(2);
// Progress is worth showing this often; a report a millisecond would keep the window painting.
const Milliseconds kProgressEvery(40);

int32_t Send(tev_session *handle, const JobStep &step)
{
    const uint8_t *r = step.report;
    switch (step.kind) {
    case JobStep::kKeyboard:
        return tev_keyboard_hid(handle, r);
    case JobStep::kMouse:
        return tev_mouse_hid(handle, r);
    case JobStep::kMouseAbsolute:
        return tev_mouse_hid_abs(handle, r[0], uint16_t(r[1] | r[2] << 8), uint16_t(r[3] | r[4] << 8), r[5]);
    }
    return 0;
}

// Sends a step of a session's job; false when the TEV did not take it, which marks the session
// lost. A job without a session sends nothing and goes on.
bool Sent(tev_session *handle, const JobStep &step)
{
    if (!handle || Send(handle, step) == 0)
        return true;
    g_deviceController.MarkLost();
    return false;
}

struct Outcome {
    bool typing, cancelled;
    uint32_t characters, typed, skipped;
    bool lost;        // the TEV went away: the shell's line about that stays
    bool outOfMemory;  // its reports could not be built: nothing was sent
};

Outcome OutcomeOf(const InputJob &job, bool cancelled, size_t stepsDone, bool lost = false, bool outOfMemory = false)
{
    uint32_t typed = stepsDone ? job.steps[stepsDone - 1].typed : 0;
    return Outcome{job.typing, cancelled, job.characters, typed, job.skipped, lost, outOfMemory};
}

// Builds the job's reports if it has a builder; false when there was no memory for them.
bool Built(InputJob &job)
{
    if (!job.build)
        return true;
    try {
        job.build(job);
        job.build = nullptr;
        return true;
    } catch (const std::bad_alloc &) {
        job.steps = std::vector<JobStep>();
        job.build = nullptr;
        return false;
    }
}

std::string EndText(const Outcome &o)
{
    char text[128];
    if (o.lost)
        return "";
    if (o.outOfMemory) {
        snprintf(text, sizeof text, "Not enough memory to type %u characters; nothing typed", unsigned(o.characters));
        return text;
    }
    if (!o.typing)
        return o.cancelled ? "Cancelled" : "";
    if (o.cancelled)
        snprintf(text, sizeof text, "Typing cancelled at %u/%u", unsigned(o.typed), unsigned(o.characters));
    else if (o.skipped)
        snprintf(text, sizeof text, "Typed %u characters; %u skipped, which the %s layout cannot type",
                 unsigned(o.characters), unsigned(o.skipped), CurrentTargetLayout());
    else
        snprintf(text, sizeof text, "Typed %u characters", unsigned(o.characters));
    return text;
}

struct Queued {
    tev_session *handle;
    InputJob job;
};

class Worker {
public:
    explicit Worker(void (*wake)()) : wake_(wake), thread_([this] { Run(); }) {}
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        Cancel();
        thread_.join();
    }

    void Add(tev_session *handle, InputJob &&job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Queued{handle, std::move(job)});
        changed_.notify_all();
    }

    void Cancel()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Jobs that never began have sent nothing: they end without a report.
        for (const Queued &q : queue_)
            ended_.push_back(OutcomeOf(q.job, true, 0));
        if (!queue_.empty())
            Wake();
        queue_.clear();
        if (running_)
            cancel_ = true;
        changed_.notify_all();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !running_ && queue_.empty(); });
    }

    // The running job's progress text, or the last end's; the ends seen are counted in ended.
    std::string TakeNews(size_t *ended)
    {
        wakePending_ = false;
        std::lock_guard<std::mutex> lock(mutex_);
        *ended = ended_.size();
        std::string text = ended_.empty() ? std::string() : EndText(ended_.back());
        ended_.clear();
        if (running_ && done_ > 0) {
            const InputJob &job = running_->job;
            if (job.typing) {
                char progress[64];
                snprintf(progress, sizeof progress, "Typing %u/%u", unsigned(job.steps[done_ - 1].typed),
                         unsigned(job.characters));
                text = progress;
            } else if (!job.steps[done_ - 1].status.empty()) {
                text = job.steps[done_ - 1].status;
            }
        }
        return text;
    }

private:
    void Wake()
    {
        if (!wakePending_.exchange(true))
            wake_();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            Queued q = std::move(queue_.front());
            queue_.pop_front();
            running_ = &q;
            done_ = 0;
            cancel_ = false;
            lost_ = false;
            // The news reads no step before the first has gone.
            lock.unlock();
            bool built = Built(q.job);
            lock.lock();
            bool cancelled = built && Execute(lock, q);
            ended_.push_back(OutcomeOf(q.job, cancelled, done_, lost_, !built));
            running_ = nullptr;
            changed_.notify_all();
            Wake();
        }
    }

    // Sends the job's reports, each once its time has come; true when it was cancelled.
    bool Execute(std::unique_lock<std::mutex> &lock, const Queued &q)
    {
        FineTimer fine;
        Clock::time_point due = Clock::now(), shown = due - kProgressEvery;
        for (const JobStep &step : q.job.steps) {
            if (Clock::now() < due - kTimerTick)
                changed_.wait_until(lock, due - kTimerTick, [&] { return cancel_.load(); });
            while (!cancel_ && Clock::now() < due) {
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
            if (cancel_) {
                lock.unlock();
                if (done_ > 0)
                    for (const JobStep &last : q.job.onCancel)
                        Send(q.handle, last);
                lock.lock();
                return true;
            }
            lock.unlock();
            bool taken = Sent(q.handle, step);
            Clock::time_point sent = Clock::now();
            lock.lock();
            // The TEV is gone: the rest would go nowhere, and so would the cancel reports.
            if (!taken) {
                lost_ = true;
                return true;
            }
            ++done_;
            if (sent - shown >= kProgressEvery) {
                shown = sent;
                Wake();
            }
            Milliseconds pause(step.pauseMs);
            due = std::max(due + pause, sent + pause - kCatchUp);
        }
        return false;
    }

    void (*wake_)();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::vector<Outcome> ended_;
    const Queued *running_ = nullptr;
    size_t done_ = 0;
    bool lost_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> wakePending_{false};
    std::thread thread_;  // last: it starts running at once
};

Worker *g_worker = nullptr;
// Jobs queued on the window's thread whose end it has not shown yet.
size_t g_pending = 0;

void RunNow(tev_session *handle, InputJob &job)
{
    if (!Built(job)) {
        g_inputStatusBar.show(EndText(OutcomeOf(job, false, 0, false, true)).c_str());
        return;
    }
    for (const JobStep &step : job.steps) {
        if (!Sent(handle, step))
            return;
        if (step.pauseMs)
            g_inputPlatform.pause(step.pauseMs);
        if (!step.status.empty())
            g_inputStatusBar.show(step.status.c_str());
    }
    std::string end = EndText(OutcomeOf(job, false, job.steps.size()));
    if (!end.empty())
        g_inputStatusBar.show(end.c_str());
}

}  // namespace

void StartInputWorker(void (*wake)())
{
    if (!g_worker)
        g_worker = new Worker(wake);
}

void StopInputWorker()
{
    delete g_worker;
    g_worker = nullptr;
    g_pending = 0;
}

void RunInputJob(tev_session *handle, InputJob &&job)
{
    if (!g_worker) {
        RunNow(handle, job);
        return;
    }
    ++g_pending;
    g_worker->Add(handle, std::move(job));
}

bool InputJobsPending()
{
    return g_pending > 0;
}

void CancelInputJobs()
{
    if (g_worker)
        g_worker->Cancel();
}

void FinishInputJobs()
{
    if (!g_worker)
        return;
    g_worker->Cancel();
    g_worker->WaitIdle();
}

bool ShowInputJobs()
{
    if (!g_worker)
        return true;
    size_t ended = 0;
    std::string text = g_worker->TakeNews(&ended);
    g_pending -= std::min(ended, g_pending);
    if (!text.empty())
        g_inputStatusBar.show(text.c_str());
    return g_pending == 0;
}
