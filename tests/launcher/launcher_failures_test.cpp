// The real launcher executable against the fault-injecting server and a full
// disk: every failure is explained in the log, a broken transfer resumes
// within the same run, and nothing is reported as success that was not one.
#include <signal.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FaultHttpServer.h"
#include "tests/support/FileHelpers.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using launchertest::recordedGameArguments;
using testsupport::FaultHttpServer;
using testsupport::FaultReply;
using testsupport::fileExists;

namespace {

constexpr const char* kPackagePath = "/vivizizov/1982/lorn_20230317.zip";
constexpr std::size_t kMebibyte = 1024 * 1024;

std::map<std::string, std::string> settingsFor(const FaultHttpServer& server, const std::string& sha256) {
    return {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(server.port())},
            {"LORNFELL_PACKAGE_SHA256", sha256}};
}

// The same with a retry pace of 50 ms, 100 ms, 200 ms ... instead of 1 s,
// 2 s, 4 s ...: the tests that wait for retries take a fraction of the time.
std::map<std::string, std::string> quickRetries(std::map<std::string, std::string> settings) {
    settings["LORNFELL_RETRY_BASE_MS"] = "50";
    return settings;
}

bool outputHas(const LauncherProcess& launcher, const std::string& text) {
    return launcher.output().find(text) != std::string::npos;
}

TEST(LauncherFailures, AMissingPackageIsLoggedWithItsUrlAndStatus) {
    FaultHttpServer server;  // knows no path: every request gets 404
    InstallFolder install;
    LauncherProcess launcher(install, {}, settingsFor(server, std::string(64, 'a')));
    const std::string line = "attempt 1 failed (download error 1): " + server.url(kPackagePath) +
                             ": HTTP status 404; next attempt in 1 s";
    EXPECT_TRUE(launcher.waitFor([&] { return outputHas(launcher, line); }, 30s)) << launcher.output();
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    EXPECT_FALSE(fileExists(install.path("lorn.zip")));
}

// Every connection is cut after 1.25 MiB (more than a quarter of the
// package, so the pace starts over each time), and the server names its
// range support in lower case as HTTP/2 does: the 4 MiB package still arrives
// in one run, each attempt continuing where the last one stopped.
TEST(LauncherFailures, AServerThatCutsEveryMebibyteStillDeliversThePackageInOneRun) {
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(4 * kMebibyte);
    ASSERT_GT(package.bytes.size(), 4 * kMebibyte);
    FaultHttpServer server;
    server.setHandler([&](const testsupport::RecordedRequest& request) {
        FaultReply reply = FaultReply::ok(package.bytes);
        if (request.path() != kPackagePath) return FaultReply::error(404);
        reply.acceptRanges = false;
        reply.headers = {{"accept-ranges", "bytes"}};
        if (request.method == "GET") reply.closeAfter = kMebibyte + kMebibyte / 4;
        return reply;
    });
    InstallFolder install;
    LauncherProcess launcher(install, {}, quickRetries(settingsFor(server, package.sha256)));
    ASSERT_EQ(launcher.wait(90s), 0) << launcher.output();

    EXPECT_FALSE(recordedGameArguments(install).empty()) << launcher.output();
    int gets = 0, ranged = 0;
    for (const auto& request : server.requestsFor(kPackagePath)) {
        if (request.method != "GET") continue;
        ++gets;
        ranged += request.hasHeader("Range");
    }
    EXPECT_EQ(gets, 4) << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "next attempt in 0.05 s")) << launcher.output();
    EXPECT_EQ(launcher.output().find("next attempt in 0.1 s"), std::string::npos) << launcher.output();
    EXPECT_EQ(ranged, gets - 1);
    EXPECT_FALSE(outputHas(launcher, "onError... 3"));
    EXPECT_TRUE(outputHas(launcher, "transfer closed with")) << launcher.output();
}

// A transfer that stalls is given up after the low-speed time (short here,
// 10 s by default), and the next attempt continues from the bytes it left.
TEST(LauncherFailures, AStalledTransferIsGivenUpAfterTheLowSpeedTimeAndResumed) {
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(256 * 1024);
    ASSERT_GT(package.bytes.size(), 100000u);
    FaultHttpServer server;
    int gets = 0;  // the server's threads ask one at a time: each request on its connection
    std::mutex mutex;
    server.setHandler([&](const testsupport::RecordedRequest& request) {
        if (request.path() != kPackagePath) return FaultReply::error(404);
        FaultReply reply = FaultReply::ok(package.bytes);
        std::lock_guard<std::mutex> lock(mutex);
        if (request.method == "GET" && ++gets == 1) reply.stallAfter = 100000;
        return reply;
    });
    InstallFolder install;
    auto settings = quickRetries(settingsFor(server, package.sha256));
    settings["LORNFELL_LOW_SPEED_TIME"] = "0.3";
    LauncherProcess launcher(install, {}, settings);
    ASSERT_EQ(launcher.wait(60s), 0) << launcher.output();

    EXPECT_FALSE(recordedGameArguments(install).empty()) << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "Low-speed time 0.3 s (from LORNFELL_LOW_SPEED_TIME)"))
        << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "attempt 1 failed (download error 1): " + server.url(kPackagePath) +
                                        ": transfer too slow: "))
        << launcher.output();
    const auto requests = server.requestsFor(kPackagePath);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("Range"), "bytes=100000-") << launcher.output();
}

// A server that cuts every transfer after a few bytes brings nothing worth
// starting the pace over for: the waits grow as for any failure.
TEST(LauncherFailures, AServerThatCutsEveryTransferEarlyIsAskedAtAGrowingPace) {
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(4 * kMebibyte);
    FaultHttpServer server;
    FaultReply reply = FaultReply::ok(package.bytes);
    reply.acceptRanges = false;
    reply.closeAfter = 1000;
    server.route(kPackagePath, reply);
    InstallFolder install;
    LauncherProcess launcher(install, {}, quickRetries(settingsFor(server, package.sha256)));
    EXPECT_TRUE(launcher.waitFor([&] { return outputHas(launcher, "next attempt in 0.2 s"); }, 30s))
        << launcher.output();
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    EXPECT_TRUE(outputHas(launcher, "attempt 1 failed (download error 1)")) << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "next attempt in 0.1 s")) << launcher.output();
}

// The headers tell the length: a disk that cannot hold the download and its
// extraction is found before a byte of the body comes. The failure is final,
// says how much is needed, and nothing the user had is touched.
TEST(LauncherFailures, TooLittleSpaceIsFoundBeforeTheDownloadAndIsFinal) {
    InstallFolder install("Lornfell Launcher", 4 * kMebibyte);
    if (!install.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    testsupport::writeFile(install.path("settings.ini"), "volume=3\n");
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(3 * kMebibyte);
    FaultHttpServer server;
    server.route(kPackagePath, FaultReply::ok(package.bytes));
    LauncherProcess launcher(install, {}, settingsFor(server, package.sha256));
    EXPECT_TRUE(launcher.waitFor([&] { return outputHas(launcher, "not retried"); }, 30s))
        << launcher.output();
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    EXPECT_TRUE(outputHas(
        launcher, "(file operation error 0): not enough disk space for the package: need at least 7 MiB"))
        << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "安装失败:0"));
    int gets = 0;
    for (const auto& request : server.requestsFor(kPackagePath)) gets += request.method == "GET";
    EXPECT_EQ(gets, 0);
    EXPECT_FALSE(fileExists(install.path("lorn.zip")));
    EXPECT_EQ(testsupport::readFile(install.path("settings.ini")), "volume=3\n");
}

// Without a length in the headers the download fills the disk anyway: it is
// named, never reported as success, retried at its pace, keeps its partial
// file for a later resume and removes nothing the user had.
TEST(LauncherFailures, ADownloadThatFillsTheDiskKeepsItsPartAndEverythingElse) {
    InstallFolder install("Lornfell Launcher", kMebibyte);
    if (!install.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    testsupport::writeFile(install.path("settings.ini"), "volume=3\n");
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(3 * kMebibyte);
    FaultHttpServer server;
    FaultReply reply = FaultReply::ok(package.bytes);
    reply.sendContentLength = false;
    server.route(kPackagePath, reply);
    LauncherProcess launcher(install, {}, settingsFor(server, package.sha256));
    const std::string reason =
        "Can't write file:" + install.path("lorn.zip.tmp") + ": No space left on device";
    EXPECT_TRUE(launcher.waitFor(
        [&] { return outputHas(launcher, "attempt 2 failed (file operation error 0)"); }, 30s))
        << launcher.output();
    launcher.kill(SIGTERM);
    launcher.wait(10s);
    EXPECT_TRUE(outputHas(launcher, reason)) << launcher.output();
    EXPECT_FALSE(outputHas(launcher, "onSuccess"));
    EXPECT_FALSE(outputHas(launcher, "安装完成"));
    EXPECT_FALSE(fileExists(install.path("lorn.zip")));
    EXPECT_TRUE(fileExists(install.path("lorn.zip.tmp")));
    EXPECT_GT(fs::file_size(install.path("lorn.zip.tmp")), 0u);
    EXPECT_EQ(testsupport::readFile(install.path("settings.ini")), "volume=3\n");
    EXPECT_FALSE(fs::exists(install.path("lorn")));
}

// Started together in one fresh folder, the second launcher steps aside: one
// download, one extraction, one game.
TEST(LauncherFailures, TwoLaunchersStartedTogetherInstallOnceAndStartTheGameOnce) {
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(256 * 1024);
    FaultHttpServer server;
    server.route(kPackagePath, FaultReply::ok(package.bytes));
    InstallFolder install;
    LauncherProcess a(install, {}, settingsFor(server, package.sha256));
    LauncherProcess b(install, {}, settingsFor(server, package.sha256));
    ASSERT_EQ(a.wait(60s), 0) << a.output();
    ASSERT_EQ(b.wait(60s), 0) << b.output();

    const std::string both = a.output() + b.output();
    auto count = [&](const std::string& text) {
        int n = 0;
        for (std::size_t at = both.find(text); at != std::string::npos; at = both.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Another launcher is running in " + install.folder()), 1) << both;
    EXPECT_EQ(count("onSuccess..."), 1) << both;
    EXPECT_EQ(count("openGameExe file exist:"), 1) << both;
    int gets = 0;
    for (const auto& request : server.requestsFor(kPackagePath)) gets += request.method == "GET";
    EXPECT_EQ(gets, 1);
    EXPECT_FALSE(recordedGameArguments(install).empty());
}

}  // namespace
