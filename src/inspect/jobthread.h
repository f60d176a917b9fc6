// One thread that runs jobs one after the other, started with the first job.
// A job posted while another waits replaces it: only the newest request
// matters. The destructor drops a waiting job and waits for the running one.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orl {

class JobThread {
public:
    JobThread() = default;
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread();

    void Post(std::function<void()> job);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> next_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace orl
