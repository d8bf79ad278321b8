#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/2d/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::FileUtils;
using testsupport::TempDir;

namespace {

// The downloader's worker and the extraction thread use the service while the
// main thread resolves resources and changes search paths.
TEST(FileUtilsThreads, PathStateAndFileOperationsFromSeveralThreads) {
    FileUtils* files = FileUtils::instance();
    TempDir tmp;
    std::string first = tmp.folder() + "first/", second = tmp.folder() + "second/";
    fs::create_directories(first);
    fs::create_directories(second);
    testsupport::writeFile(first + "shared.png", "s");
    testsupport::writeFile(second + "only-second.png", "o");

    // In place before any thread starts: each of the lists below puts first
    // in front, so shared.png always resolves there.
    files->setSearchPaths({first, second});

    constexpr int kWorkers = 3;
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;

    // Main-thread style: search paths change and caches are emptied while the
    // others resolve.
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
            files->setSearchPaths(round % 2 ? std::vector<std::string>{first}
                                            : std::vector<std::string>{first, second});
            files->clearPathCaches();
            if (files->getSearchPaths().front() != first) ++failures;
        }
    });
    for (int worker = 0; worker < kWorkers; ++worker) {
        threads.emplace_back([&, worker] {
            for (int round = 0; round < kRounds; ++round) {
                // Everyone races to create the same tree, and a tree of its own.
                if (!files->createDirectory(tmp.folder() + "common/a/b/c/")) ++failures;
                std::string own =
                    tmp.folder() + "w" + std::to_string(worker) + "/r" + std::to_string(round) + "/";
                if (!files->createDirectory(own) || !files->directoryExists(own)) ++failures;

                std::string part = own + "lorn.zip.tmp", done = own + "lorn.zip";
                if (!files->writeTextFile("payload", part)) ++failures;
                if (!files->fileExists(part) || files->fileSize(part) != 7) ++failures;
                if (!files->renameFile(part, done) || files->fileExists(part)) ++failures;
                if (files->readTextFile(done) != "payload") ++failures;
                if (!files->removeFile(done)) ++failures;

                // shared.png is in the first search path of both lists.
                if (files->resolvePath("shared.png") != first + "shared.png") ++failures;
                files->fileExists("only-second.png");
                files->getWritablePath();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(fs::is_directory(tmp.file("common/a/b/c")));

    files->setSearchPaths({});
    files->clearPathCaches();
}

// Asynchronous forms run on the background worker and report back through the
// director's scheduler, on the thread that ticks it.
TEST(FileUtilsThreads, AsynchronousFormsReportOnTheMainThread) {
    FileUtils* files = FileUtils::instance();
    engine::Scheduler* scheduler = engine::Director::instance()->getScheduler();
    TempDir tmp;
    std::string folder = tmp.folder() + "async/deep/";
    std::string path = tmp.folder() + "async/deep/file.txt";
    const std::thread::id mainThread = std::this_thread::get_id();

    int done = 0;
    bool onMainThread = true;
    auto mark = [&] {
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        ++done;
    };
    bool created = false, written = false, exists = false;
    std::string text;
    int64_t size = -1;

    // The worker runs jobs in order, so each step sees the one before it.
    files->createDirectory(folder, [&](bool ok) { created = ok, mark(); });
    files->writeTextFile("hello", path, [&](bool ok) { written = ok, mark(); });
    files->fileExists(path, [&](bool ok) { exists = ok, mark(); });
    files->readTextFile(path, [&](std::string read) { text = std::move(read), mark(); });
    files->fileSize(path, [&](int64_t bytes) { size = bytes, mark(); });

    // Bounded so that a lost callback fails the test instead of hanging it.
    for (int i = 0; i < 10000 && done < 5; ++i) {
        scheduler->tick(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(done, 5);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(created);
    EXPECT_TRUE(written);
    EXPECT_TRUE(exists);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(size, 5);
}

}  // namespace
