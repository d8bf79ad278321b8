// bench_download <url> <target file>
// Downloads url into the target with engine::network::Downloader, driving the
// director's scheduler from this thread as the frame loop would, and prints
// "<seconds> <bytes>" on success. The scheduler is ticked every millisecond
// with the downloader's own interval, so the finish is seen within about a
// millisecond of the worker handing it over; the measured time is the
// transfer, not the launcher's 0.1 s delivery cadence.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/2d/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/Downloader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <url> <target file>\n", argv[0]);
        return 2;
    }
    engine::Scheduler* scheduler = engine::Director::instance()->getScheduler();
    engine::network::Downloader downloader;
    bool finished = false;
    bool failed = false;
    int64_t bytes = 0;
    downloader.progressHandler = [&](const engine::network::DownloadTask&, int64_t, int64_t total, int64_t) {
        bytes = total;
    };
    downloader.errorHandler = [&](const engine::network::DownloadTask&, int code, int internal,
                                  const std::string& text) {
        std::fprintf(stderr, "download failed: %d %d %s\n", code, internal, text.c_str());
        finished = failed = true;
    };
    downloader.fileDoneHandler = [&](const engine::network::DownloadTask&) { finished = true; };

    const auto start = std::chrono::steady_clock::now();
    auto task = downloader.createFileTask(argv[1], argv[2], "bench");
    while (task && !finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scheduler->tick(0.1f);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!task || failed) return 1;
    std::printf("%.6f %lld\n", elapsed.count(), static_cast<long long>(bytes));
    return 0;
}
