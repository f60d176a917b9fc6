/*
 * Passes jobs to one worker thread through a single slot, next_, which mutex_ guards together with
 * stop_.
 */
#include "inspect/jobthread.h"

#include <utility>

namespace orl {

JobThread::~JobThread() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        next_ = nullptr;
    }
    wake_.notify_all();
    // The lock is already released here, because Loop needs it to see stop_.
    if (thread_.joinable()) thread_.join();
}

void JobThread::Post(std::function<void()> job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    next_ = std::move(job);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    wake_.notify_one();
}

void JobThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || next_; });
            if (stop_) return;
            job = std::move(next_);
            // A moved-from std::function may still test true, which would end the next wait
            // without a job.
            next_ = nullptr;
        }
        job();
    }
}

}  // namespace orl
