#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class Scheduler;

// The background worker behind FileUtils' asynchronous forms: one thread,
// started on the first job, running jobs in the order they were posted. The
// worker belongs to the process; at exit it finishes the job in hand, drops
// the rest and is joined.
class FileUtilsWorker {
public:
    static FileUtilsWorker& shared();

    ~FileUtilsWorker();

    void post(std::function<void()> job);

    // Hands a function to the main thread through the scheduler's queue; it
    // runs during the scheduler's next tick.
    static void postToMainThread(Scheduler* scheduler, std::function<void()> function);

private:
    FileUtilsWorker() = default;
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace engine
