#pragma once

// Runs a Downloader the way the launcher does, without a window: the test
// thread is the main thread and ticks the director's scheduler itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/Downloader.h"

namespace downloadertest {

struct ProgressReport {
    std::string id;
    int64_t received;
    int64_t total;
    int64_t expected;
};

struct ErrorReport {
    std::string id;
    int code;
    int internal;
    std::string text;
    int64_t attemptBytes;  // the task's bytesReceivedThisAttempt() when it failed
};

// Ticks the scheduler until done() holds; false when the bound passed first.
// Each pass advances the scheduler by one downloader tick, so progress and
// outcomes are delivered as soon as the worker has them.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    engine::Scheduler* scheduler = engine::Director::instance()->getScheduler();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        scheduler->tick(0.1f);
    }
    return true;
}

// The downloader posts to the scheduler the director registers, so the
// director exists before any downloader is made.
inline const engine::network::DownloaderSettings& withDirector(
    const engine::network::DownloaderSettings& settings) {
    engine::Director::instance();
    return settings;
}

// A downloader whose handlers record everything they are given.
struct RecordingDownloader {
    explicit RecordingDownloader(const engine::network::DownloaderSettings& settings = {})
        : downloader(withDirector(settings)) {
        downloader.progressHandler = [this](const engine::network::DownloadTask& task, int64_t received,
                                            int64_t total, int64_t expected) {
            progress.push_back({task.identifier, received, total, expected});
        };
        downloader.errorHandler = [this](const engine::network::DownloadTask& task, int code, int internal,
                                         const std::string& text) {
            errors.push_back({task.identifier, code, internal, text, task.bytesReceivedThisAttempt()});
            if (onError) onError(task);
        };
        downloader.fileDoneHandler = [this](const engine::network::DownloadTask& task) {
            done.push_back(task.identifier);
        };
    }

    std::size_t finished() const { return errors.size() + done.size(); }
    bool waitFinished(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return pumpUntil([&] { return finished() >= count; }, limit);
    }
    std::vector<ProgressReport> progressOf(const std::string& id) const {
        std::vector<ProgressReport> found;
        for (const auto& report : progress) {
            if (report.id == id) found.push_back(report);
        }
        return found;
    }

    engine::network::Downloader downloader;
    std::vector<ProgressReport> progress;
    std::vector<ErrorReport> errors;
    std::vector<std::string> done;
    std::function<void(const engine::network::DownloadTask&)> onError;
};

}  // namespace downloadertest
