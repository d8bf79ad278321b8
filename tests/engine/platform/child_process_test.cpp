/*
 * Starts real processes and checks what they receive. The recording program learns its output path
 * from RECORD_ARGS_OUT, so that variable has to be set before the start, and the test then polls
 * for the file and compares it whole. The other tests cover a program path that does not exist and
 * the permission change made with chmod.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "engine/platform/ChildProcess.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// The started program writes its record asynchronously; wait for it.
std::string waitForFile(const std::string& path) {
    // Up to 500 tries of 10 ms give about five seconds; a timeout returns an empty string, which
    // fails the comparison.
    for (int i = 0; i < 500; ++i) {
        if (testsupport::fileExists(path)) return testsupport::readFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

TEST(ChildProcess, StartsDetachedWithTheArgumentsAsGivenAndOnlyStandardDescriptors) {
    TempDir dir;
    std::string out = dir.file("record.txt");
    setenv("RECORD_ARGS_OUT", out.c_str(), 1);

    // A descriptor the launcher holds open without close-on-exec must not leak.
    int leaked = open("/dev/null", O_RDONLY);
    // A failed open gives -1, and a number below 3 would be mistaken for a standard descriptor.
    ASSERT_GE(leaked, 3);
    std::vector<std::string> arguments = {"/games/lorn/lorn.exe", "/opt/launcher/lorn_launcher_zizez.exe",
                                          "--winid=66", "--token=a b \"c\"", "", "--source=s"};
    ASSERT_TRUE(engine::startDetachedProcess(RECORD_ARGS_PATH, arguments));
    close(leaked);

    std::string record = waitForFile(out);
    unsetenv("RECORD_ARGS_OUT");
    std::string expected;
    for (const std::string& argument : arguments) expected += "arg=" + argument + "\n";
    // The child leads its own session, so its session id equals its pid.
    expected += "sid_is_pid=1\nfd=0\nfd=1\nfd=2\n";
    EXPECT_EQ(record, expected);
}

TEST(ChildProcess, MissingProgramIsReportedNotStarted) {
    EXPECT_FALSE(engine::startDetachedProcess("/nonexistent/lorn.exe", {"/nonexistent/lorn.exe"}));
}

TEST(ChildProcess, OwnerExecuteBitIsAddedOnlyWhenMissing) {
    TempDir dir;
    std::string game = dir.file("lorn.exe");
    testsupport::writeFile(game, "#!/bin/sh\n");
    ASSERT_EQ(chmod(game.c_str(), 0640), 0);
    EXPECT_TRUE(engine::ensureOwnerExecutable(game));
    struct stat info;
    ASSERT_EQ(stat(game.c_str(), &info), 0);
    // 0640 plus the owner execute bit 0100 is 0740; group and others gain nothing.
    EXPECT_EQ(info.st_mode & 07777, 0740u);

    ASSERT_EQ(chmod(game.c_str(), 0755), 0);
    EXPECT_TRUE(engine::ensureOwnerExecutable(game));
    ASSERT_EQ(stat(game.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    EXPECT_FALSE(engine::ensureOwnerExecutable(dir.file("missing")));
    EXPECT_FALSE(engine::ensureOwnerExecutable(dir.folder()));
}

}  // namespace
