// The launcher's log file: time stamps, the first line of a run, every
// engine::log line from any thread, and running on without a file.
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "src/LauncherLog.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

using namespace std::chrono;
using testsupport::readFile;

namespace {

// The stamp takes 24 characters and a space follows it, so the text of a matching line begins at
// offset 25. The substr(25) calls in the tests below rely on that width.
const std::regex kStampedLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z .*)");

// getline drops the line feed and still returns a last line that lacks one: "a\nb" and "a\nb\n"
// both give two lines, and empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LauncherLog, TimeStampsAreUtcIso8601WithMilliseconds) {
    struct Case {
        system_clock::time_point when;
        const char* expected;
    };
    // The two dates in 2000 straddle the leap day: 951782399999 is the last millisecond of 28
    // February, and one millisecond plus a whole day (86400000) later it is 1 March.
    const Case cases[] = {
        {system_clock::time_point(seconds(0)), "1970-01-01T00:00:00.000Z"},
        {system_clock::time_point(milliseconds(1797336000123)), "2026-12-15T12:00:00.123Z"},
        {system_clock::time_point(milliseconds(951782399999)), "2000-02-28T23:59:59.999Z"},
        {system_clock::time_point(milliseconds(951782400000 + 86400000)), "2000-03-01T00:00:00.000Z"},
        // Before the epoch the milliseconds still count forwards within the second.
        {system_clock::time_point(milliseconds(-1)), "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(LauncherLog::timestamp(c.when), c.expected);
}

TEST(LauncherLog, EveryLineOfATextIsStamped) {
    system_clock::time_point when(milliseconds(1797336000123));
    const std::string p = "2026-12-15T12:00:00.123Z ";
    struct Case {
        std::string text;
        std::string expected;
    };
    // A missing final line feed is supplied and an empty line still gets its stamp, but empty text
    // yields nothing, not even a stamp.
    const Case cases[] = {
        {"one\n", p + "one\n"},
        {"one\ntwo\n", p + "one\n" + p + "two\n"},
        {"no line feed", p + "no line feed\n"},
        {"\n", p + "\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LauncherLog::stamped(c.text.data(), c.text.size(), when), c.expected) << c.text;
}

TEST(LauncherLog, StartsWithVersionAndFolderThenReceivesEveryLogLine) {
    testsupport::TempDir dir;
    std::string path = dir.file("state/lornfell/launcher.log");
    {
        // Nothing in the test creates state/lornfell, so an open log means the constructor made
        // the folders.
        LauncherLog log(path, "1.2.3.4", "/opt/Lornfell Launcher/");
        ASSERT_TRUE(log.isOpen());
        engine::log("hello %d", 7);
    }
    // Logged between the lifetimes of the two logs, so it must not reach the file. The four lines
    // expected below are a first line and one logged line for each run, which also means the
    // second run appends and does not truncate.
    engine::log("after the log file is gone");
    {
        LauncherLog again(path, "1.2.3.4", "/opt/Lornfell Launcher/");
        engine::log("second run");
    }
    std::vector<std::string> lines = linesOf(readFile(path));
    ASSERT_EQ(lines.size(), 4u) << readFile(path);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kStampedLine)) << line;
    EXPECT_EQ(lines[0].substr(25), "Lornfell launcher 1.2.3.4 in /opt/Lornfell Launcher/");
    EXPECT_EQ(lines[1].substr(25), "hello 7");
    EXPECT_EQ(lines[2].substr(25), "Lornfell launcher 1.2.3.4 in /opt/Lornfell Launcher/");
    EXPECT_EQ(lines[3].substr(25), "second run");
}

TEST(LauncherLog, WithoutAFileItSaysSoOnceOnStandardErrorAndLogsOn) {
    testsupport::TempDir dir;
    // A plain file named state keeps any folder from being created beneath it, so opening the log
    // has to fail.
    testsupport::writeFile(dir.file("state"), "a file where the folder should be");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        LauncherLog log(dir.file("state/lornfell/launcher.log"), "1.0.0.0", "/opt/");
        EXPECT_FALSE(log.isOpen());
        engine::log("still logged");
        engine::log("and again");
    }
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "still logged\nand again\n");
    EXPECT_EQ(linesOf(err).size(), 1u) << err;
    EXPECT_NE(err.find("state/lornfell"), std::string::npos) << err;
}

TEST(LauncherLogThreads, LinesLoggedFromSeveralThreadsStayWholeAndStamped) {
    testsupport::TempDir dir;
    std::string path = dir.file("launcher.log");
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    testing::internal::CaptureStdout();
    {
        // Small enough to rotate while the threads log.
        LauncherLog log(path, "1.0.0.0", "/opt/", 32 * 1024);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                // Thread t logs one letter 10 + 30 * t times, so thread 2 writes 70 times "c". The
                // first letter of a line thus tells how long the whole line must be.
                std::string body(10 + t * 30, static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i) engine::log("%s", body.c_str());
            });
        // Joined while the log still exists, so no thread is logging when its destructor runs.
        for (auto& thread : threads) thread.join();
    }
    testing::internal::GetCapturedStdout();
    // The threads send 133,200 stamped bytes against a limit of 32,768, so older lines may be gone
    // after several rotations. That is why the lines found are checked but not counted.
    std::vector<std::string> lines = linesOf(readFile(path + ".1") + readFile(path));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, kStampedLine)) << line;
        std::string body = line.substr(25);
        // The first line of a run starts with "L", which does not fit the letter arithmetic below.
        if (body.rfind("Lornfell launcher", 0) == 0) continue;
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body.size(), 10u + (body[0] - 'a') * 30) << line;
        // Text mixed in from another thread would bring a second letter, even where the length
        // happened to match.
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos) << line;
    }
}

}  // namespace
