// The real launcher's log file and its one-launcher-per-folder rule.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using testsupport::fileExists;
using testsupport::readFile;

namespace {

constexpr const char* kAnother = "Another launcher is running in ";

// No package host: the launcher shows the failure and stays open, idle.
std::map<std::string, std::string> idleSettings(const testsupport::TempDir& state) {
    return {{"LORNFELL_PACKAGE_HOST", ""}, {"XDG_STATE_HOME", state.path().string()}};
}

bool showsFailure(const LauncherProcess& launcher) {
    return launcher.output().find("安装失败:1") != std::string::npos;
}

// Every entry under the folder with its size and change time.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        lstat(entry.path().c_str(), &info);
        entries[entry.path().string()] =
            std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_nsec);
    }
    return entries;
}

TEST(LauncherLogFile, HoldsTheVersionAndFolderLineAndTheLauncherLinesWithTimeStamps) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    fs::create_directories(install.path("lorn"));
    testsupport::writeFile(install.path("lorn/lorn.exe"), "#!/bin/sh\n");
    chmod(install.path("lorn/lorn.exe").c_str(), 0755);

    LauncherProcess launcher(
        install, {"--source=FC"},
        {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:1"}, {"XDG_STATE_HOME", state.path().string()}});
    ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();

    std::string log = readFile(state.file("lornfell/launcher.log"));
    std::string first = log.substr(0, log.find('\n'));
    EXPECT_TRUE(
        std::regex_match(first, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z Lornfell launcher )"
                                           R"(\d+\.\d+\.\d+\.\d+ in .*)")))
        << first;
    EXPECT_EQ(first.substr(first.find(" in ") + 4), install.folder());
    EXPECT_NE(log.find("Z openGameExe file exist:" + install.folder() + "/lorn/lorn.exe\n"),
              std::string::npos)
        << log;
    // Standard output keeps its lines as they were: no time stamps, no first line.
    std::string output = launcher.output();
    EXPECT_NE(output.find("\nopenGameExe file exist:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Lornfell launcher "), std::string::npos) << output;
}

TEST(LauncherLogFile, AnUnusableStateFolderIsReportedOnceAndTheLauncherRunsOn) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    // A plain file where the state folder should be: no folder can be made
    // under it, whoever runs the test.
    testsupport::writeFile(state.file("home"), "");
    fs::create_directories(install.path("lorn"));
    testsupport::writeFile(install.path("lorn/lorn.exe"), "#!/bin/sh\n");
    chmod(install.path("lorn/lorn.exe").c_str(), 0755);

    LauncherProcess launcher(
        install, {"--source=FC"},
        {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:1"}, {"XDG_STATE_HOME", state.file("home")}});
    ASSERT_EQ(launcher.wait(30s), 0) << launcher.output();
    std::string output = launcher.output();
    std::size_t said = output.find("No log file");
    EXPECT_NE(said, std::string::npos) << output;
    EXPECT_EQ(output.find("No log file", said + 1), std::string::npos) << output;
    EXPECT_NE(output.find("openGameExe file exist:"), std::string::npos) << output;
}

TEST(LauncherSingleInstance, OfTwoStartedTogetherInOneFolderTheSecondExitsZeroAtOnce) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    LauncherProcess a(install, {}, idleSettings(state));
    LauncherProcess b(install, {}, idleSettings(state));
    // Whichever lost the race exits 0 quickly; the other keeps running.
    int statusA = -1, statusB = -1;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (statusA < 0 && statusB < 0 && std::chrono::steady_clock::now() < deadline) {
        statusA = a.wait(0ms);
        statusB = b.wait(0ms);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(statusA >= 0 || statusB >= 0) << a.output() << b.output();
    LauncherProcess& second = statusA >= 0 ? a : b;
    LauncherProcess& first = statusA >= 0 ? b : a;
    EXPECT_EQ(second.wait(0ms), 0);
    EXPECT_NE(second.output().find(kAnother + install.folder()), std::string::npos) << second.output();
    EXPECT_TRUE(first.waitFor([&] { return showsFailure(first); }, 20s)) << first.output();
    EXPECT_EQ(first.output().find(kAnother), std::string::npos);
    first.kill(SIGTERM);
    first.wait(10s);
}

TEST(LauncherSingleInstance, ASecondLauncherTouchesNoFileOfTheFolderAndLeavesItsLineInTheLog) {
    InstallFolder install;
    testsupport::TempDir state("lornfell-state");
    LauncherProcess first(install, {}, idleSettings(state));
    ASSERT_TRUE(first.waitFor([&] { return showsFailure(first); }, 20s)) << first.output();
    ASSERT_TRUE(fileExists(install.path(".lornfell.lock")));
    auto before = snapshot(install.folder());

    auto started = std::chrono::steady_clock::now();
    LauncherProcess second(install, {}, idleSettings(state));
    ASSERT_EQ(second.wait(10s), 0) << second.output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(snapshot(install.folder()), before);
    EXPECT_NE(second.output().find(kAnother + install.folder()), std::string::npos) << second.output();
    std::string log = readFile(state.file("lornfell/launcher.log"));
    EXPECT_NE(log.find("Z " + std::string(kAnother) + install.folder()), std::string::npos) << log;

    // The first one still runs; once it has gone the folder is free again.
    EXPECT_EQ(first.wait(0ms), -1);
    first.kill(SIGKILL);
    first.wait(10s);
    LauncherProcess third(install, {}, idleSettings(state));
    EXPECT_TRUE(third.waitFor([&] { return showsFailure(third); }, 20s)) << third.output();
    third.kill(SIGTERM);
    third.wait(10s);
}

TEST(LauncherSingleInstance, DifferentFoldersRunSideBySide) {
    InstallFolder one("One Launcher");
    InstallFolder two("Two Launcher");
    testsupport::TempDir state("lornfell-state");
    LauncherProcess a(one, {}, idleSettings(state));
    LauncherProcess b(two, {}, idleSettings(state));
    EXPECT_TRUE(a.waitFor([&] { return showsFailure(a); }, 20s)) << a.output();
    EXPECT_TRUE(b.waitFor([&] { return showsFailure(b); }, 20s)) << b.output();
    EXPECT_EQ(a.output().find(kAnother), std::string::npos);
    EXPECT_EQ(b.output().find(kAnother), std::string::npos);
    // Both write to the one log file.
    std::string log = readFile(state.file("lornfell/launcher.log"));
    EXPECT_NE(log.find(" in " + one.folder() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" in " + two.folder() + "\n"), std::string::npos) << log;
    a.kill(SIGTERM);
    b.kill(SIGTERM);
    a.wait(10s);
    b.wait(10s);
}

}  // namespace
