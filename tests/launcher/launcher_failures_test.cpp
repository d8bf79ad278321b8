// The real launcher executable against the fault-injecting server and a full
// disk: every failure is explained in the log, a broken transfer resumes
// within the same run, and nothing is reported as success that was not one.
#include <signal.h>

#include <filesystem>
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

// Every connection is cut after 1 MiB, and the server names its range
// support in lower case as HTTP/2 does: the 4 MiB package still arrives in
// one run, each attempt continuing where the last one stopped.
TEST(LauncherFailures, AServerThatCutsEveryMebibyteStillDeliversThePackageInOneRun) {
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(4 * kMebibyte);
    ASSERT_GT(package.bytes.size(), 4 * kMebibyte);
    FaultHttpServer server;
    server.setHandler([&](const testsupport::RecordedRequest& request) {
        FaultReply reply = FaultReply::ok(package.bytes);
        if (request.path() != kPackagePath) return FaultReply::error(404);
        reply.acceptRanges = false;
        reply.headers = {{"accept-ranges", "bytes"}};
        if (request.method == "GET") reply.closeAfter = kMebibyte;
        return reply;
    });
    InstallFolder install;
    LauncherProcess launcher(install, {}, settingsFor(server, package.sha256));
    ASSERT_EQ(launcher.wait(90s), 0) << launcher.output();

    EXPECT_FALSE(recordedGameArguments(install).empty()) << launcher.output();
    int gets = 0, ranged = 0;
    for (const auto& request : server.requestsFor(kPackagePath)) {
        if (request.method != "GET") continue;
        ++gets;
        ranged += request.hasHeader("Range");
    }
    EXPECT_EQ(gets, 5) << launcher.output();
    EXPECT_EQ(ranged, gets - 1);
    EXPECT_FALSE(outputHas(launcher, "onError... 3"));
    EXPECT_TRUE(outputHas(launcher, "transfer closed with")) << launcher.output();
}

// The install folder sits on a file system with 1 MiB to spare and the
// package needs 3: the download fails for want of space, says so, keeps
// trying at its pace and never claims an install.
TEST(LauncherFailures, AFullDiskIsNamedAndNeverReportedAsSuccess) {
    InstallFolder install("Lornfell Launcher", kMebibyte);
    if (!install.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(3 * kMebibyte);
    FaultHttpServer server;
    server.route(kPackagePath, FaultReply::ok(package.bytes));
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
