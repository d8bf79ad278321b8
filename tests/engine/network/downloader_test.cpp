// Downloads against the system's nginx: whole files, resumption from the
// temporary file, moving into place, several transfers at once, and the tick
// that runs only while there is work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/DownloadTask.h"
#include "engine/network/DownloaderCURL.h"
#include "tests/engine/network/DownloaderHarness.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"

using downloadertest::RecordingDownloader;
using engine::network::DownloadTask;
using testsupport::fileExists;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test gives a fresh nginx some patterned bytes to serve and downloads them into a fresh
// folder. Most go through a RecordingDownloader: createFileTask starts the work, waitFinished(n)
// pumps until n tasks have ended, and only then are results compared. A result is judged from
// several sides: the file on disk, the recorded callbacks, and in some tests nginx's access log,
// which shows the requests really made. Temporary files sit beside the target under its name plus
// ".tmp", so writing one beforehand sets up a resumption.
class DownloaderNginxTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(nginx.running()) << nginx.error(); }

    testsupport::NginxServer nginx;
    testsupport::TempDir dir{"downloader"};
};

TEST_F(DownloaderNginxTest, DownloadsIntoTheTargetThroughTheTemporaryFile) {
    struct Case {
        const char* name;
        std::size_t size;
    } cases[] = {{"empty", 0}, {"one-byte", 1}, {"several-chunks", 3 * 1024 * 1024 + 17}};
    // One recorder serves the three cases, so its counts keep growing across the loop and
    // waitFinished needs the running total: 1, 2, then 3.
    RecordingDownloader recorder;
    std::size_t expectedFinished = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size doubles as the seed of the pattern.
        const std::string body = patternBytes(c.size, static_cast<uint32_t>(c.size));
        const std::string url = nginx.serve(std::string("files/") + c.name, body);
        // The folder of the target does not exist yet: it is created.
        const std::string target = dir.file(std::string("sub/") + c.name + ".bin");

        auto task = recorder.downloader.createFileTask(url, target, c.name);
        ASSERT_TRUE(task);
        ASSERT_TRUE(recorder.waitFinished(++expectedFinished));

        ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
        EXPECT_EQ(recorder.done.back(), c.name);
        EXPECT_EQ(readFile(target), body);
        EXPECT_FALSE(fileExists(target + ".tmp"));
        // Each report's received value is an increment, so the increments must add up to the body
        // size; total is the running sum.
        int64_t sum = 0;
        for (const auto& report : recorder.progressOf(c.name)) {
            sum += report.received;
            EXPECT_EQ(report.expected, static_cast<int64_t>(c.size));
        }
        EXPECT_EQ(sum, static_cast<int64_t>(c.size));
        // An empty body may bring no report at all, and back() on an empty vector is undefined.
        if (c.size > 0) {
            EXPECT_EQ(recorder.progressOf(c.name).back().total, static_cast<int64_t>(c.size));
        }
    }
    // Each download asked for the headers first, then for the whole body.
    auto log = nginx.accessEntries();
    // Three cases with two requests each make six entries. They pair up as HEAD then GET because a
    // case is waited for before the next one starts.
    ASSERT_EQ(log.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < log.size(); i += 2) {
        EXPECT_EQ(log[i].method, "HEAD");
        EXPECT_EQ(log[i + 1].method, "GET");
        // An empty range with status 200 shows that the body was fetched from its start, not
        // resumed.
        EXPECT_EQ(log[i + 1].range, "");
        EXPECT_EQ(log[i + 1].status, 200);
    }
}

TEST_F(DownloaderNginxTest, ResumesFromTheBytesInTheTemporaryFile) {
    const std::string body = patternBytes(10000);
    const std::string url = nginx.serve("resume.bin", body);
    const std::string target = dir.file("resume.bin");
    // The first 4000 of 10000 bytes are already there, as an interrupted download would leave
    // them. They are real body bytes, since the joined file is later compared with the whole body.
    writeFile(target + ".tmp", body.substr(0, 4000));

    RecordingDownloader recorder;
    recorder.downloader.createFileTask(url, target, "resume");
    ASSERT_TRUE(recorder.waitFinished(1));

    ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
    EXPECT_EQ(readFile(target), body);
    ASSERT_FALSE(recorder.progress.empty());
    // The running total starts from the bytes already on disk, so even the first report is at 4000
    // or more.
    EXPECT_GE(recorder.progress.front().total, 4000);
    EXPECT_EQ(recorder.progress.back().total, 10000);
    int64_t sum = 0;
    for (const auto& report : recorder.progress) sum += report.received;
    // The received values count what came over the network: 10000 - 4000 = 6000.
    EXPECT_EQ(sum, 6000);
    auto log = nginx.accessEntries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "HEAD");
    // Entry 0 is the HEAD request, so entry 1 carries the range. It starts at offset 4000, the
    // first byte not yet held, and is open-ended; 206 means the server honoured it.
    EXPECT_EQ(log[1].range, "bytes=4000-");
    EXPECT_EQ(log[1].status, 206);
    EXPECT_EQ(log[1].bytesSent, 6000);
}

// Records what a body observer is told, and checks on each "stored" that
// the temporary file really holds the body up to there.
class RecordingObserver : public engine::network::BodyObserver {
public:
    // Offsets are positions in the whole file, not in the new part, so a resumed download starts
    // both counters at the bytes already on disk.
    RecordingObserver(std::string tempFile, std::string body, int64_t from)
        : tempFile_(std::move(tempFile)), body_(std::move(body)), stored_(from), seen_(from) {}
    // Bytes_ collects just what is passed in here, while seen_ also includes the starting offset
    // and is the upper bound for onStored.
    void onBytes(const char* data, std::size_t size) override {
        bytes_.append(data, size);
        seen_ += static_cast<int64_t>(size);
    }
    void onStored(int64_t offset) override {
        // Never behind the file, never ahead of what came, never backwards.
        EXPECT_GE(offset, stored_);
        EXPECT_LE(offset, seen_);
        // The file is read back by name, so bytes still waiting in a buffer of the writing process
        // do not count as stored.
        const std::string onDisk = readFile(tempFile_);
        // The file may be longer than the offset, but not shorter.
        EXPECT_GE(static_cast<int64_t>(onDisk.size()), offset);
        // Compares the first offset bytes of both strings. A file that is too short also fails
        // here, as compare cuts its length to what exists. EXPECT_TRUE keeps megabytes of binary
        // data out of the failure message.
        EXPECT_TRUE(onDisk.compare(0, offset, body_, 0, offset) == 0) << "stored " << offset;
        stored_ = offset;
        ++storedCalls_;
    }
    void onEnd(bool complete) override {
        // Counted rather than flagged, so that the test can demand exactly one end.
        ++ends_;
        complete_ = complete;
    }

    const std::string tempFile_;
    const std::string body_;
    std::string bytes_;
    int64_t stored_;
    int64_t seen_;
    int storedCalls_ = 0;
    int ends_ = 0;
    bool complete_ = false;
};

// A file download's body is shown to an observer as it arrives, and the
// observer is told how far the temporary file can be read back; a resumed
// download shows only its new bytes and says where it continues from.
TEST_F(DownloaderNginxTest, BodyObserverSeesTheBodyAndHowFarTheFileHoldsIt) {
    const std::string body = patternBytes(3 * 1024 * 1024 + 123, 7);
    const std::string url = nginx.serve("observed.bin", body);
    // The second round resumes at 1048581, an offset that is not a multiple of 1 MiB.
    for (const std::size_t resumeFrom : {std::size_t{0}, std::size_t{1024 * 1024 + 5}}) {
        SCOPED_TRACE(resumeFrom);
        const std::string target = dir.file("observed-" + std::to_string(resumeFrom) + ".bin");
        if (resumeFrom > 0) writeFile(target + ".tmp", body.substr(0, resumeFrom));
        // Declared before the recorder, and therefore destroyed after it, because the callback in
        // the settings writes to these locals by reference.
        std::shared_ptr<RecordingObserver> observer;
        // The -1 tells "never called" apart from a report of 0 bytes on disk.
        int64_t toldOnDisk = -1;
        engine::network::DownloaderSettings settings;
        settings.observeBody = [&](const std::string& tempFile, int64_t expected, int64_t onDisk) {
            EXPECT_EQ(tempFile, target + ".tmp");
            EXPECT_EQ(expected, static_cast<int64_t>(body.size()));
            toldOnDisk = onDisk;
            // The test keeps its own reference, so the observer can still be inspected once the
            // download has ended.
            observer = std::make_shared<RecordingObserver>(tempFile, body, onDisk);
            return observer;
        };
        RecordingDownloader recorder(settings);
        recorder.downloader.createFileTask(url, target, "observed");
        ASSERT_TRUE(recorder.waitFinished(1));
        ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
        ASSERT_TRUE(observer);
        EXPECT_EQ(toldOnDisk, static_cast<int64_t>(resumeFrom));
        // A resumed download must not replay old bytes: from 1048581 on, 2097270 of the 3145851
        // bytes are shown.
        EXPECT_TRUE(observer->bytes_ == body.substr(resumeFrom));
        EXPECT_EQ(observer->stored_, static_cast<int64_t>(body.size()));
        // At least two calls show that storing is reported along the way, not just once at the
        // end.
        EXPECT_GE(observer->storedCalls_, 2);
        EXPECT_EQ(observer->ends_, 1);
        EXPECT_TRUE(observer->complete_);
        EXPECT_EQ(readFile(target), body);
    }
}

TEST_F(DownloaderNginxTest, CompleteTemporaryFileIsMovedWithoutABodyRequest) {
    const std::string body = patternBytes(10000);
    const std::string url = nginx.serve("complete.bin", body);
    const std::string target = dir.file("complete.bin");
    // The temporary file already has the full length, so the size learned from the HEAD request
    // leaves nothing to fetch.
    writeFile(target + ".tmp", body);
    writeFile(target, "an older version");  // replaced

    RecordingDownloader recorder;
    recorder.downloader.createFileTask(url, target, "complete");
    ASSERT_TRUE(recorder.waitFinished(1));

    ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
    EXPECT_EQ(recorder.done.size(), 1u);
    EXPECT_EQ(readFile(target), body);
    EXPECT_FALSE(fileExists(target + ".tmp"));
    auto log = nginx.accessEntries();
    // A single entry proves that no GET followed, not even one for an empty range.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "HEAD");
}

TEST_F(DownloaderNginxTest, TargetThatCannotBeReplacedKeepsTheTemporaryFile) {
    const std::string body = patternBytes(5000);
    const std::string url = nginx.serve("blocked.bin", body);
    const std::string target = dir.file("blocked.bin");
    // A folder with something in it stands where the file should go.
    std::filesystem::create_directories(target + "/inside");

    RecordingDownloader recorder;
    recorder.downloader.createFileTask(url, target, "blocked");
    ASSERT_TRUE(recorder.waitFinished(1));

    ASSERT_EQ(recorder.errors.size(), 1u);
    // The download itself succeeds and the failure comes from the move, because a file cannot be
    // renamed over a directory.
    EXPECT_EQ(recorder.errors[0].code, DownloadTask::ErrorFileOperation);
    // The text is compared word for word, and its ending is the system's message for EISDIR.
    EXPECT_EQ(recorder.errors[0].text,
              "Can't renamefile from: " + target + ".tmp to: " + target + ": Is a directory");
    // The fetched bytes survive the failed move in full.
    EXPECT_EQ(readFile(target + ".tmp"), body);
}

TEST_F(DownloaderNginxTest, RunsManyTasksWithinTheConcurrencyLimit) {
    // With a limit of 2, seven tasks cannot all start at once, so later ones have to wait for a
    // free place. The checks cover completion and content, not how many ran together.
    for (int limit : {0, 2}) {
        SCOPED_TRACE(limit);
        engine::network::DownloaderSettings settings;
        settings.maxConcurrentTasks = limit;
        RecordingDownloader recorder(settings);
        std::vector<std::string> bodies;
        for (int i = 0; i < 7; ++i) {
            // Sizes run from 100000 to 106000 and seeds from 1 to 7, so a mix-up between parallel
            // transfers would show in the contents.
            bodies.push_back(patternBytes(100000 + i * 1000, i + 1));
            // The limit is part of the name so that the second round does not meet files left by
            // the first.
            const std::string name = "many-" + std::to_string(limit) + "-" + std::to_string(i);
            recorder.downloader.createFileTask(nginx.serve(name, bodies.back()), dir.file(name), name);
        }
        ASSERT_TRUE(recorder.waitFinished(bodies.size()));
        ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(readFile(dir.file("many-" + std::to_string(limit) + "-" + std::to_string(i))),
                      bodies[i]);
        }
    }
}

TEST_F(DownloaderNginxTest, TickPausesWhenTheWorkerHasEndedAndResumesWithANewTask) {
    engine::Scheduler* scheduler = engine::Director::instance()->getScheduler();
    // The back end is driven directly here, since the scheduler identifies the tick by its address
    // and key.
    engine::network::DownloaderCURL backEnd{engine::network::DownloaderSettings()};
    int finished = 0;
    backEnd.onTaskFinish = [&](const DownloadTask&, int code, int, const std::string& text,
                               std::vector<unsigned char>&) {
        EXPECT_EQ(code, 0) << text;
        ++finished;
    };
    // The tick is registered from construction on but held paused; pausing and being scheduled are
    // separate states.
    ASSERT_TRUE(scheduler->isScheduled(backEnd.schedulerKey(), &backEnd));
    EXPECT_TRUE(scheduler->isTargetPaused(&backEnd));  // nothing to do yet

    const std::string url = nginx.serve("tick.bin", patternBytes(20000));
    // The second round proves that a new task wakes the tick again after it has paused itself.
    for (int round = 1; round <= 2; ++round) {
        auto task = std::make_shared<DownloadTask>(url, dir.file("tick" + std::to_string(round)), "");
        task->platformTask = backEnd.createPlatformTask(task);
        // The tick must be running as soon as createPlatformTask returns, before anything is
        // pumped; otherwise nothing would deliver the result.
        EXPECT_FALSE(scheduler->isTargetPaused(&backEnd));
        ASSERT_TRUE(downloadertest::pumpUntil([&] { return finished == round; }));
        // Once the worker has gone, the next tick pauses itself.
        ASSERT_TRUE(downloadertest::pumpUntil([&] { return scheduler->isTargetPaused(&backEnd); }));
    }
}

}  // namespace

namespace {

// Keeps descriptors open (and the soft limit raised) for one test.
class OpenDescriptors {
public:
    explicit OpenDescriptors(rlim_t wanted) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        // The soft limit cannot go above the hard one. Returning here leaves raised_ false, which
        // makes usable() false and the destructor leave the limit alone.
        if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < wanted) return;
        // Starting from a copy keeps the hard limit as it was, so the old values can be restored.
        rlimit raised = saved_;
        if (raised.rlim_cur == RLIM_INFINITY || raised.rlim_cur < wanted) raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0) return;
        raised_ = true;
        // The system hands out the lowest free number, so after 1100 opens in a row the next
        // descriptor is at least 1100, well past 1023.
        while (fds_.size() < 1100) {
            int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            fds_.push_back(fd);
        }
    }
    ~OpenDescriptors() {
        for (int fd : fds_) ::close(fd);
        if (raised_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool usable() const { return raised_ && fds_.size() == 1100; }

private:
    rlimit saved_{};
    bool raised_ = false;
    std::vector<int> fds_;
};

}  // namespace

// With more than 1023 descriptors open, libcurl's sockets are numbered past
// what select() can watch; the transfer must still run to the end.
TEST_F(DownloaderNginxTest, DownloadsWhenSocketsAreNumberedPast1023) {
    // Declared before the recorder, so the descriptors stay held until the downloader is gone.
    OpenDescriptors held(2048);
    if (!held.usable()) GTEST_SKIP() << "the descriptor limit cannot be raised to 2048";
    // The probe confirms that new descriptors, and so the sockets opened next, really get numbers
    // above 1023.
    int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GT(probe, 1023);
    ::close(probe);

    const std::string body = patternBytes(2 * 1024 * 1024 + 5);
    const std::string url = nginx.serve("high-fd.bin", body);
    const std::string target = dir.file("high-fd.bin");
    RecordingDownloader recorder;
    recorder.downloader.createFileTask(url, target, "high");
    ASSERT_TRUE(recorder.waitFinished(1));
    ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
    EXPECT_EQ(readFile(target), body);
}

// The finished file replaces an old one with a single rename: the name never
// disappears, so a reader sees either the old file or the complete new one.
TEST_F(DownloaderNginxTest, FinishedFileReplacesTheOldOneWithoutRemovingIt) {
    const std::string body = patternBytes(20000);
    const std::string url = nginx.serve("replace.zip", body);
    const std::string target = dir.file("lorn.zip");
    writeFile(target, "old package");

    // Non-blocking, so that the read loop below ends when the queue is empty instead of waiting
    // for more events.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch begins after the old package is written. Creation and writes are not in the mask,
    // so filling the temporary file adds no events.
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_DELETE | IN_MOVED_TO), 0);
    RecordingDownloader recorder;
    recorder.downloader.createFileTask(url, target, "replace");
    ASSERT_TRUE(recorder.waitFinished(1));
    ASSERT_TRUE(recorder.errors.empty()) << recorder.errors[0].text;
    EXPECT_EQ(readFile(target), body);

    std::vector<std::string> events;
    // The buffer is read through inotify_event pointers and needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    ssize_t length;
    while ((length = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len ? event->name : "";
            events.push_back(((event->mask & IN_DELETE) ? "delete " : "moved-to ") + name);
            // Records vary in size: len counts the name together with its zero padding, so the
            // next record starts after header plus len.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // Removing the old file first would put "delete lorn.zip" in front and fail the comparison.
    EXPECT_EQ(events, std::vector<std::string>{"moved-to lorn.zip"});
}
