/*
 * Feeds queued functions to a background thread. post appends under the mutex and signals; run
 * waits on the same mutex, takes the front job and calls it. The stop flag is set under that mutex
 * too, so a waiting thread cannot miss it.
 */
#include "engine/platform/FileUtilsWorker.h"

#include "engine/base/Scheduler.h"

namespace engine {

FileUtilsWorker& FileUtilsWorker::shared() {
    static FileUtilsWorker worker;
    return worker;
}

FileUtilsWorker::~FileUtilsWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // Not joinable when no job was ever posted.
    if (thread_.joinable()) thread_.join();
}

void FileUtilsWorker::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread(&FileUtilsWorker::run, this);
    }
    wake_.notify_one();
}

void FileUtilsWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Running the job unlocked keeps post from blocking behind it and lets a job post another
        // without deadlock.
        lock.unlock();
        job();
        lock.lock();
    }
}

void FileUtilsWorker::postToMainThread(Scheduler* scheduler, std::function<void()> function) {
    if (scheduler) scheduler->runOnMainThread(std::move(function));
}

}  // namespace engine
